/*
 * Checks the application's style sheet in two ways: by reading its text for palette values, group
 * order and single rules, and by painting real widgets off screen and sampling their pixels.
 * initTestCase has to come first, because it installs GLOBAL_STYLE on the application and the
 * painted widgets take their look from there. The helpers reduce a grabbed image to one colour or
 * to a list of row widths, which the tests compare with palette constants or with the outline of a
 * triangle. For the table-driven tests of painted controls, make_control builds the widget that a
 * row names.
 */
#include "app/styles.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include <memory>

using namespace reelsmith;

// Qt Test calls the private slots in the order declared here. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row. A new
// slot must therefore keep that naming to get its data.
class TestStyles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void palette_values_are_hex_and_radii_px();
    void global_style_groups_in_order();
    void drop_zone_style_can_derive_its_drag_over_look();
    void disabled_primary_button_is_flat();
    void checked_check_box_is_a_filled_accent_square();
    void unknown_class_gets_plain_look();
    void disabled_and_arrow_rules_data();
    void disabled_and_arrow_rules();
    void disabled_combo_box_rule_follows_its_hover_rule();
    void arrow_images_are_triangles_data();
    void arrow_images_are_triangles();
    void arrows_are_drawn_data();
    void arrows_are_drawn();
    void disabled_controls_look_muted_data();
    void disabled_controls_look_muted();
    void checked_disabled_check_box_is_muted();
};

namespace {

// A point inside the widget's background, clear of its border, corners and centred text.
QColor colour_at_centre(QWidget &widget)
{
    // grab() polishes and paints the widget without showing it, so no window has to appear. The
    // pixel read below lies 14 px from the left edge, not in the horizontal middle, where the
    // button text would be hit.
    const QImage image = widget.grab().toImage();
    return image.pixelColor(14, image.height() / 2);
}

// The largest difference in one channel, not a sum, and alpha is ignored. For example (10, 20, 30)
// and (14, 18, 30) differ by 4, 2 and 0, so the distance is 4. The tolerances 8 and 12 used below
// are on this scale.
int distance(const QColor &a, const QColor &b)
{
    return qMax(qAbs(a.red() - b.red()),
                qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
}

// The brightest pixel of the image inside area: the colour of fully covered text.
QColor brightest(const QImage &image, const QRect &area)
{
    // Black is the starting value, so an area without a lighter pixel gives black. This finds the
    // text colour only for light text on a darker background: smoothed glyph edges blend towards
    // the background and lose to a fully covered pixel.
    QColor best(Qt::black);
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops. The area has to lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.lightness() > best.lightness())
                best = colour;
        }
    }
    return best;
}

// For each row of area, how many of its pixels are within 8 levels of colour; rows without any
// are left out, so a triangle gives a run of widths that grows or shrinks by rows.
QList<int> row_widths(const QImage &image, const QRect &area, const QColor &colour)
{
    QList<int> widths;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Matching pixels are counted wherever they stand in the row, so other things of the same
        // colour inside area would widen the count. Callers pick an area that holds little but the
        // arrow.
        int count = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            count += distance(image.pixelColor(x, y), colour) <= 8 ? 1 : 0;
        if (count > 0)
            widths << count;
    }
    return widths;
}

// Joins the widths for failure messages, for example "9 7 5 3", so that a failed run shows the
// shape that was found.
QString widths_text(const QList<int> &widths)
{
    QStringList parts;
    for (const int width : widths)
        parts << QString::number(width);
    return parts.join(u' ');
}

// A control of the kind the table rows name, already given its size.
std::unique_ptr<QWidget> make_control(const QString &kind)
{
    // Stays null for a kind without a branch below. The tests use the result at once, so a new
    // kind in a table needs its own branch here.
    std::unique_ptr<QWidget> widget;
    if (kind == QLatin1String("combo box")) {
        auto *combo = new QComboBox;
        combo->addItem(QStringLiteral("No subtitle track"));
        widget.reset(combo);
    } else if (kind == QLatin1String("spin box")) {
        auto *spin = new QSpinBox;
        spin->setRange(1, 3600);
        spin->setValue(5);
        spin->setSuffix(QStringLiteral(" sec"));
        widget.reset(spin);
    } else if (kind == QLatin1String("line edit")) {
        widget.reset(new QLineEdit(QStringLiteral("Hello World")));
    } else if (kind == QLatin1String("check box")) {
        // On the page's dark background: a check box has none of its own.
        widget = std::make_unique<QWidget>();
        // The name lets the sheet below address this widget alone by #backdrop, so the check box
        // inside keeps the look it gets from the application's sheet.
        widget->setObjectName(QStringLiteral("backdrop"));
        widget->setAttribute(Qt::WA_StyledBackground);
        widget->setStyleSheet(
            QStringLiteral("#backdrop { background-color: %1; }").arg(BG_DARKEST));
        // The backdrop is the parent and deletes the check box with itself. Disabling the backdrop
        // also disables the child, so callers can call setEnabled() on the returned widget
        // whatever its kind.
        auto *box = new QCheckBox(QStringLiteral("Burn subtitles into the video image"),
                                  widget.get());
        box->resize(300, 40);
    }
    if (widget)
        widget->resize(300, 40);
    return widget;
}

} // namespace

void TestStyles::initTestCase()
{
    // Set on the application rather than on single widgets, so the widgets that later tests create
    // are styled without further work. Qt Test calls this slot once, before the tests.
    qApp->setStyleSheet(GLOBAL_STYLE);
}

void TestStyles::palette_values_are_hex_and_radii_px()
{
    // Upper-case digits are required because the pixel tests compare these constants with
    // name().toUpper(). A value such as "#ff00aa" would be the right colour but fail those string
    // comparisons.
    const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    for (const QString &colour : {BG_DARKEST, BG_DARK, BG_CARD, BG_ELEVATED, BG_HOVER, BG_INPUT,
                                  BORDER, BORDER_FOCUS, ACCENT, ACCENT_HOVER, ACCENT2, ACCENT3,
                                  WARN, DANGER, TEXT_PRIMARY, TEXT_SECONDARY, TEXT_MUTED,
                                  TEXT_ACCENT})
        QVERIFY2(hex.match(colour).hasMatch(), qPrintable(colour));
    // These two roles must stay the same colour as ACCENT; changing only one of the three
    // constants fails here.
    QCOMPARE(TEXT_ACCENT, ACCENT);
    QCOMPARE(BORDER_FOCUS, ACCENT);
    // Whole pixels only: "8px" matches, while "8", "0.5em" and "8 px" do not.
    const QRegularExpression radius(QStringLiteral("^\\d+px$"));
    for (const QString &value : {RADIUS, RADIUS_SM, RADIUS_LG})
        QVERIFY(radius.match(value).hasMatch());
}

void TestStyles::global_style_groups_in_order()
{
    const QStringList groups{"Global", "Labels", "Buttons", "Line edits and spin boxes",
                             "Combo boxes", "Text editors", "Check boxes and radio buttons",
                             "Sliders", "Progress bars", "Tabs", "Group boxes", "List widgets",
                             "Tables", "Scroll bars", "Splitters"};
    // indexOf() gives -1 for a heading that is not found. Starting at -1 and asking for a strictly
    // greater position catches both an absent heading, even the first, and one that stands before
    // its predecessor.
    qsizetype previous = -1;
    for (const QString &group : groups) {
        const qsizetype at = GLOBAL_STYLE.indexOf(QStringLiteral("/* %1 */").arg(group));
        QVERIFY2(at > previous, qPrintable(group));
        previous = at;
    }
    QVERIFY(GLOBAL_STYLE.contains(_scrollbar()));
    // Looks for a placeholder left unfilled, such as {BG_CARD}. Real rule bodies do not match,
    // since the pattern allows only capitals, digits and underscores between the braces.
    QVERIFY(!GLOBAL_STYLE.contains(QRegularExpression(QStringLiteral("\\{[A-Z_0-9]+\\}"))));
}

void TestStyles::drop_zone_style_can_derive_its_drag_over_look()
{
    // Exactly one occurrence of the border colour and of "dashed" means that a text replacement
    // changes the border and nothing else. The count goes by value, so another palette colour
    // equal to BORDER used in this style would fail too.
    QCOMPARE(DROP_ZONE_STYLE.count(BORDER), 1);
    QCOMPARE(DROP_ZONE_STYLE.count(QStringLiteral("dashed")), 1);
    QVERIFY(DROP_ZONE_STYLE.contains(QStringLiteral("2px dashed %1").arg(BORDER)));
    QVERIFY(CARD_STYLE.contains(QStringLiteral("#card")));
    QVERIFY(LOG_STYLE.contains(QStringLiteral("#logPanel")));
    QVERIFY(LOG_STYLE.contains(QStringLiteral("#0A0D11")));
}

void TestStyles::disabled_primary_button_is_flat()
{
    QPushButton button(QStringLiteral("Start"));
    // The class property is set before the button is first polished. A style sheet's property
    // selectors are evaluated at that point, and a later change would need the widget to be
    // polished again.
    button.setProperty("class", "primary");
    button.resize(200, 40);
    button.setEnabled(false);
    button.ensurePolished();
    // A single sample is enough to tell the flat fill from the gradient, as the disabled fill must
    // equal BG_ELEVATED exactly. name() gives lower-case hex, hence toUpper().
    QCOMPARE(colour_at_centre(button).name().toUpper(), BG_ELEVATED);

    QPushButton enabled(QStringLiteral("Start"));
    enabled.setProperty("class", "primary");
    enabled.resize(200, 40);
    // Columns 4 and 195 lie 4 px inside either end of the 200 px button, and row 20 is its middle.
    // Different colours there show that the enabled button still has its gradient, so the flat
    // look belongs to the disabled state.
    const QImage image = enabled.grab().toImage();
    // The gradient runs from ACCENT on the left to a lighter violet on the right.
    QVERIFY(image.pixelColor(4, 20) != image.pixelColor(195, 20));
}

void TestStyles::checked_check_box_is_a_filled_accent_square()
{
    // No label is set, so the small 30 x 30 widget shows just the indicator.
    QCheckBox box;
    box.setChecked(true);
    box.resize(30, 30);
    const QImage image = box.grab().toImage();
    // The indicator is 18 + 2 * 2 px wide at the left; its middle is filled with ACCENT.
    QCOMPARE(image.pixelColor(11, image.height() / 2).name().toUpper(), ACCENT);
}

void TestStyles::unknown_class_gets_plain_look()
{
    QPushButton odd(QStringLiteral("x"));
    odd.setProperty("class", "shiny");
    odd.resize(120, 40);
    QPushButton plain(QStringLiteral("x"));
    plain.resize(120, 40);
    // The first comparison shows that a class value without a rule changes nothing. The second
    // pins the shared colour, so the two buttons cannot pass by being wrong in the same way.
    QCOMPARE(colour_at_centre(odd), colour_at_centre(plain));
    QCOMPARE(colour_at_centre(plain).name().toUpper(), BG_ELEVATED);
}

void TestStyles::disabled_and_arrow_rules_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    const auto row = [](const char *name, const QString &selector, const char *property,
                        const QString &value) {
        // The expected value is lower-cased and later compared exactly, so what style_rule()
        // returns has to be in lower case as well.
        QTest::newRow(name) << selector << QString::fromLatin1(property) << value.toLower();
    };
    row("check box text", "QCheckBox:disabled", "color", TEXT_MUTED);
    row("check box indicator border", "QCheckBox::indicator:disabled", "border-color", BORDER);
    row("checked check box fill", "QCheckBox::indicator:checked:disabled", "background-color",
        TEXT_MUTED);
    row("combo box text", "QComboBox:disabled", "color", TEXT_MUTED);
    row("combo box border", "QComboBox:disabled", "border-color", BORDER);
    // A selector list is passed as one string, with the commas and order it has in the sheet,
    // because these widgets share a rule.
    row("line edit and spin box text",
        "QLineEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled",
        "color",
        TEXT_MUTED);
    row("combo arrow", "QComboBox::down-arrow", "image", "url(:/theme/arrow_down.svg)");
    row("combo arrow width", "QComboBox::down-arrow", "width", "10px");
    row("combo arrow height", "QComboBox::down-arrow", "height", "6px");
    row("disabled combo arrow", "QComboBox::down-arrow:disabled", "image",
        "url(:/theme/arrow_down_disabled.svg)");
    row("spin up arrow", "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow", "image",
        "url(:/theme/arrow_up.svg)");
    row("spin down arrow", "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow", "image",
        "url(:/theme/arrow_down.svg)");
    row("spin up button", "QSpinBox::up-button, QDoubleSpinBox::up-button",
        "subcontrol-position", "top right");
    row("spin down button", "QSpinBox::down-button, QDoubleSpinBox::down-button",
        "subcontrol-position", "bottom right");
}

void TestStyles::disabled_and_arrow_rules()
{
    QFETCH(QString, selector);
    QFETCH(QString, property);
    QFETCH(QString, value);
    const QHash<QString, QString> declarations = test::style_rule(GLOBAL_STYLE, selector);
    // Checked first, so that a rule that was not found is reported by its selector instead of as a
    // wrong value. A property absent from a found rule yields an empty string and fails the
    // comparison below.
    QVERIFY2(!declarations.isEmpty(), qPrintable(selector));
    QCOMPARE(declarations.value(property), value);
}

// A disabled combo box under the pointer kept the hover border: the later rule wins.
void TestStyles::disabled_combo_box_rule_follows_its_hover_rule()
{
    // The leading newline ties the match to a selector at the start of a line, so the same words
    // further along in a selector list are not taken for the rule.
    const qsizetype hover = GLOBAL_STYLE.indexOf(QStringLiteral("\nQComboBox:hover {"));
    // Without this check, a hover rule that is not found would give -1 and the disabled rule would
    // count as following it.
    QVERIFY(hover >= 0);
    QVERIFY(GLOBAL_STYLE.indexOf(QStringLiteral("\nQComboBox:disabled {")) > hover);
}

void TestStyles::arrow_images_are_triangles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<bool>("down");
    QTest::newRow("down") << ":/theme/arrow_down.svg" << TEXT_SECONDARY << true;
    QTest::newRow("up") << ":/theme/arrow_up.svg" << TEXT_SECONDARY << false;
    QTest::newRow("down, disabled") << ":/theme/arrow_down_disabled.svg" << TEXT_MUTED << true;
    QTest::newRow("up, disabled") << ":/theme/arrow_up_disabled.svg" << TEXT_MUTED << false;
}

void TestStyles::arrow_images_are_triangles()
{
    QFETCH(QString, path);
    QFETCH(QString, colour);
    QFETCH(bool, down);
    // Read as the style sheet reads it: through the image plugin for SVG.
    QImageReader reader(path);
    // Four times the 10 x 6 px that the style sheet gives the combo arrow, so that single pixels
    // lie clearly inside or outside the triangle.
    reader.setScaledSize(QSize(40, 24));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    // Rows to sample near the broad side and near the tip. The up arrow mirrors the down arrow in
    // the 24 rows, 0 to 23: 23 - 1 = 22 and 23 - 19 = 4.
    const int wide = down ? 1 : 22;
    const int narrow = down ? 19 : 4;
    // Column 20 is the middle, which the triangle covers at both heights. name() leaves alpha out,
    // so opacity needs its own checks below.
    QCOMPARE(image.pixelColor(20, wide).name().toUpper(), colour);
    QCOMPARE(image.pixelColor(20, narrow).name().toUpper(), colour);
    QCOMPARE(image.pixelColor(20, narrow).alpha(), 255);
    // Near the left edge the broad side is opaque and the tip's row is transparent, on the right
    // as well (37 = 39 - 2). A filled rectangle would pass the colour checks but not these.
    QCOMPARE(image.pixelColor(2, wide).alpha(), 255);
    QCOMPARE(image.pixelColor(2, narrow).alpha(), 0);
    QCOMPARE(image.pixelColor(37, narrow).alpha(), 0);
}

void TestStyles::arrows_are_drawn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("enabled");
    // top and bottom are the first and last rows to search in the 40 px high control, both
    // inclusive. The spin box is split into 0 to 19 for its up arrow and 20 to 39 for its down
    // arrow, so neither can stand in for the other.
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<bool>("down");
    QTest::addColumn<QString>("colour");
    QTest::newRow("combo box") << "combo box" << true << 0 << 39 << true << TEXT_SECONDARY;
    QTest::newRow("combo box, disabled") << "combo box" << false << 0 << 39 << true << TEXT_MUTED;
    QTest::newRow("spin box, up") << "spin box" << true << 0 << 19 << false << TEXT_SECONDARY;
    QTest::newRow("spin box, down") << "spin box" << true << 20 << 39 << true << TEXT_SECONDARY;
    QTest::newRow("spin box, disabled up") << "spin box" << false << 0 << 19 << false << TEXT_MUTED;
}

// The combo box's arrow was a flat grey bar (a border trick Qt's sheets do not draw) and spin
// boxes had no arrows at all.
void TestStyles::arrows_are_drawn()
{
    QFETCH(QString, kind);
    QFETCH(bool, enabled);
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(bool, down);
    QFETCH(QString, colour);
    const std::unique_ptr<QWidget> widget = make_control(kind);
    widget->setEnabled(enabled);
    const QImage image = widget->grab().toImage();
    // For a width of 300 these are columns 270 to 297, which leaves out the last two columns at
    // the border. The + 1 turns the inclusive rows into a height: 0 to 19 is 20 rows.
    const QRect area(image.width() - 30, top, 28, bottom - top + 1);
    const QList<int> widths = row_widths(image, area, QColor(colour));
    const QString shape = widths_text(widths);
    // Besides ruling out a thin bar, this keeps first() and last() below from being called on an
    // empty list. The range 3 to 8 leaves room around the 6 px image for smoothed rows that miss
    // the colour.
    QVERIFY2(widths.size() >= 3, qPrintable(shape));
    QVERIFY2(widths.size() <= 8, qPrintable(shape));
    // Wide at one end, a point at the other.
    const int wide = down ? widths.first() : widths.last();
    // A down arrow with widths "9 7 5 3" has wide 9 and point 3 and passes. A bar such as "9 9 9"
    // fails, since its last row is not narrow.
    const int point = down ? widths.last() : widths.first();
    QVERIFY2(wide >= 7 && point <= 3, qPrintable(shape));
}

void TestStyles::disabled_controls_look_muted_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("text_left");
    // Where the text begins: right of the check box's indicator, inside the fields' padding.
    QTest::newRow("check box") << "check box" << 30;
    for (const char *kind : {"combo box", "spin box", "line edit"})
        QTest::newRow(kind) << QString::fromLatin1(kind) << 8;
}

// Check boxes, combo boxes and spin boxes ignored clicks when disabled but looked as usual.
void TestStyles::disabled_controls_look_muted()
{
    QFETCH(QString, kind);
    QFETCH(int, text_left);
    const std::unique_ptr<QWidget> widget = make_control(kind);
    // Clear of the arrows at the right.
    const QRect text_area(text_left, 4, 160, 32);
    // The enabled look is measured first on the same widget. It proves that the area really holds
    // text in TEXT_PRIMARY, so the muted colour found later comes from disabling.
    const QColor enabled = brightest(widget->grab().toImage(), text_area);
    QVERIFY2(distance(enabled, QColor(TEXT_PRIMARY)) <= 12, qPrintable(enabled.name()));
    widget->setEnabled(false);
    const QColor disabled = brightest(widget->grab().toImage(), text_area);
    QVERIFY2(distance(disabled, QColor(TEXT_MUTED)) <= 12, qPrintable(disabled.name()));
}

void TestStyles::checked_disabled_check_box_is_muted()
{
    QCheckBox box;
    box.setChecked(true);
    box.setEnabled(false);
    box.resize(30, 30);
    const QImage image = box.grab().toImage();
    // The same spot as in the enabled test, the middle of the 22 px indicator, now has to show
    // TEXT_MUTED in place of ACCENT.
    QCOMPARE(image.pixelColor(11, image.height() / 2).name().toUpper(), TEXT_MUTED);
}

// Creates a QApplication before the tests run, which widgets and the qApp call in initTestCase
// need.
QTEST_MAIN(TestStyles)
#include "test_styles.moc"
