#include "app/styles.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace reelsmith;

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
};

namespace {

// A point inside the widget's background, clear of its border, corners and centred text.
QColor colour_at_centre(QWidget &widget)
{
    const QImage image = widget.grab().toImage();
    return image.pixelColor(14, image.height() / 2);
}

} // namespace

void TestStyles::initTestCase()
{
    qApp->setStyleSheet(GLOBAL_STYLE);
}

void TestStyles::palette_values_are_hex_and_radii_px()
{
    const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    for (const QString &colour : {BG_DARKEST, BG_DARK, BG_CARD, BG_ELEVATED, BG_HOVER, BG_INPUT,
                                  BORDER, BORDER_FOCUS, ACCENT, ACCENT_HOVER, ACCENT2, ACCENT3,
                                  WARN, DANGER, TEXT_PRIMARY, TEXT_SECONDARY, TEXT_MUTED,
                                  TEXT_ACCENT})
        QVERIFY2(hex.match(colour).hasMatch(), qPrintable(colour));
    QCOMPARE(TEXT_ACCENT, ACCENT);
    QCOMPARE(BORDER_FOCUS, ACCENT);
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
    qsizetype previous = -1;
    for (const QString &group : groups) {
        const qsizetype at = GLOBAL_STYLE.indexOf(QStringLiteral("/* %1 */").arg(group));
        QVERIFY2(at > previous, qPrintable(group));
        previous = at;
    }
    QVERIFY(GLOBAL_STYLE.contains(_scrollbar()));
    QVERIFY(!GLOBAL_STYLE.contains(QRegularExpression(QStringLiteral("\\{[A-Z_0-9]+\\}"))));
}

void TestStyles::drop_zone_style_can_derive_its_drag_over_look()
{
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
    button.setProperty("class", "primary");
    button.resize(200, 40);
    button.setEnabled(false);
    button.ensurePolished();
    QCOMPARE(colour_at_centre(button).name().toUpper(), BG_ELEVATED);

    QPushButton enabled(QStringLiteral("Start"));
    enabled.setProperty("class", "primary");
    enabled.resize(200, 40);
    const QImage image = enabled.grab().toImage();
    // The gradient runs from ACCENT on the left to a lighter violet on the right.
    QVERIFY(image.pixelColor(4, 20) != image.pixelColor(195, 20));
}

void TestStyles::checked_check_box_is_a_filled_accent_square()
{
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
    QCOMPARE(colour_at_centre(odd), colour_at_centre(plain));
    QCOMPARE(colour_at_centre(plain).name().toUpper(), BG_ELEVATED);
}

QTEST_MAIN(TestStyles)
#include "test_styles.moc"
