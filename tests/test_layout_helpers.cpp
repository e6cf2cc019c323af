/*
 * Checks the widgets that pages are assembled from: a row of caption and input, a section heading,
 * a combo box filled from label and value pairs, a card and a button that wraps its text. The
 * simpler tests build one widget and compare its properties. The two pop-up list tests put an
 * ordinary QComboBox and a made one into the same StyledForm and require both to measure and paint
 * alike. StyledForm sets the application-wide style sheet, which is shared state, and clears it
 * again when the test ends.
 */
#include "app/styles.h"
#include "app/widgets/common.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

using namespace reelsmith;

// Qt Test runs these slots in the order declared here, except that initTestCase goes first
// wherever it stands. A slot with _data added to a test's name fills the table whose rows that
// test is run on.
class TestLayoutHelpers : public QObject
{
    Q_OBJECT

private slots:
    void wrapping_button_wraps_only_what_does_not_fit();
    void initTestCase();

    void param_row_layout();
    void param_row_long_caption_keeps_column_width();
    void section_header_data();
    void section_header();
    void make_combo_data();
    void make_combo();
    void make_combo_parent();
    void make_combo_builds_its_list_when_first_needed();
    void make_combo_list_opens_as_one_built_at_once();
    void card();
};

void TestLayoutHelpers::initTestCase()
{
    // Points the standard locations at test folders, so that code asking for them does not reach
    // the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestLayoutHelpers::param_row_layout()
{
    // Declared before the row so that it is destroyed after it; the other way round it would
    // delete a child that lives on the stack.
    QWidget form;
    auto *edit = new QLineEdit();
    ParamRow row(QStringLiteral("Codec"), edit, &form);

    QCOMPARE(row.parent(), &form);
    QCOMPARE(edit->parent(), &row);
    QCOMPARE(row.label->parent(), &row);
    QCOMPARE(row.label->text(), QStringLiteral("Codec"));
    // Equal minimum and maximum pin the caption column, so inputs in rows below each other start
    // at the same place.
    QCOMPARE(row.label->minimumWidth(), 140);
    QCOMPARE(row.label->maximumWidth(), 140);
    QCOMPARE(row.label->styleSheet(),
             QStringLiteral("color: %1; font-weight: 600; min-width: 130px; background: "
                            "transparent;")
                 .arg(TEXT_SECONDARY));

    auto *layout = qobject_cast<QHBoxLayout *>(row.layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->spacing(), 12);
    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->indexOf(row.label), 0);
    // Stretch 0 against 1 gives the spare width to the input.
    QCOMPARE(layout->stretch(0), 0);
    QCOMPARE(layout->indexOf(edit), 1);
    QCOMPARE(layout->stretch(1), 1);
}

void TestLayoutHelpers::param_row_long_caption_keeps_column_width()
{
    auto *combo = new QComboBox();
    ParamRow row(QStringLiteral("Output"), combo);
    const QString style = row.label->styleSheet();
    // The row has no parent, so it is a window of this width: 140 for the caption, 12 for the gap
    // and 448 left for the input.
    row.resize(600, 40);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));

    row.set_label(QStringLiteral("Output Folder for every converted file of this batch"));

    QCOMPARE(row.label->text(),
             QStringLiteral("Output Folder for every converted file of this batch"));
    // Retries while events run, as a layout reacts to a changed text through a posted event.
    QTRY_COMPARE(row.label->width(), 140);
    QCOMPARE(row.label->styleSheet(), style);
    // The input widget still takes the remaining width.
    QCOMPARE(combo->width(), 600 - 140 - 12);
}

void TestLayoutHelpers::section_header_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("words") << "Audio Settings"
                           << "AUDIO SETTINGS";
    QTest::newRow("digits and punctuation unchanged") << "Step 2: Trim (fast) - 50%"
                                                      << "STEP 2: TRIM (FAST) - 50%";
    // The ß turns into two letters, so five characters become six; upper-casing one character at a
    // time would fail here.
    QTest::newRow("non-ASCII letters") << "Größe"
                                       << "GRÖSSE";
}

void TestLayoutHelpers::section_header()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QWidget page;
    SectionHeader header(text, &page);
    QCOMPARE(header.parent(), &page);
    QCOMPARE(header.text(), shown);
    QCOMPARE(header.property("class").toString(), QStringLiteral("section"));
    QCOMPARE(header.styleSheet(),
             QStringLiteral("color: %1; font-size: 10px; font-weight: 800; letter-spacing: 2px; "
                            "padding: 8px 0 4px 0; background: transparent;")
                 .arg(TEXT_MUTED));
}

void TestLayoutHelpers::make_combo_data()
{
    QTest::addColumn<OptionList>("options");
    // The index to select, or -1 to leave the combo as it was made.
    QTest::addColumn<int>("pick");
    QTest::addColumn<QString>("value");

    const OptionList rates{{QStringLiteral("Original"), QString()},
                           {QStringLiteral("22050 Hz"), QStringLiteral("22050")},
                           {QStringLiteral("44100 Hz"), QStringLiteral("44100")},
                           {QStringLiteral("48000 Hz"), QStringLiteral("48000")}};
    QTest::newRow("first entry is the default, its empty value a string") << rates << -1 << "";
    QTest::newRow("picking 44100 Hz yields 44100") << rates << 2 << "44100";
    // Index 0 and 1 both yield veryfast, so an entry has to be picked by index and not by
    // searching for its value.
    const OptionList shared{{QStringLiteral("Fast"), QStringLiteral("veryfast")},
                            {QStringLiteral("Very fast"), QStringLiteral("veryfast")},
                            {QStringLiteral("Slow"), QStringLiteral("slow")}};
    QTest::newRow("two labels sharing a value: first") << shared << 0 << "veryfast";
    QTest::newRow("two labels sharing a value: second") << shared << 1 << "veryfast";
}

void TestLayoutHelpers::make_combo()
{
    QFETCH(OptionList, options);
    QFETCH(int, pick);
    QFETCH(QString, value);

    QWidget page;
    // The qualifier is needed: inside this class the bare name finds the test slot make_combo
    // first.
    QComboBox *combo = reelsmith::make_combo(options, &page);

    QCOMPARE(combo->parent(), &page);
    QVERIFY(!combo->isEditable());
    QCOMPARE(combo->count(), int(options.size()));
    for (int i = 0; i < combo->count(); ++i) {
        QCOMPARE(combo->itemText(i), options.at(i).first);
        QCOMPARE(combo->itemData(i, Qt::UserRole).toString(), options.at(i).second);
    }
    QCOMPARE(combo->currentIndex(), 0);
    if (pick >= 0)
        combo->setCurrentIndex(pick);
    // An invalid QVariant also converts to an empty string, so the type is checked before the
    // text.
    QCOMPARE(combo->currentData().typeId(), int(QMetaType::QString));
    QCOMPARE(combo->currentData().toString(), value);
}

void TestLayoutHelpers::make_combo_parent()
{
    QComboBox *combo = reelsmith::make_combo({{QStringLiteral("Only"), QStringLiteral("x")}});
    // Without a parent the caller owns the combo, hence the delete.
    QCOMPARE(combo->parent(), nullptr);
    QCOMPARE(combo->currentText(), QStringLiteral("Only"));
    delete combo;

    QComboBox *empty = reelsmith::make_combo({});
    QCOMPARE(empty->count(), 0);
    QCOMPARE(empty->currentIndex(), -1);
    delete empty;
}

namespace {

// The application sheet for as long as it lives, and a window with a sheet of its own around the
// combos, as the main window's frame around its pages has.
struct StyledForm
{
    StyledForm()
    {
        // Set before the frame and the rows exist, so that they are created under the application
        // sheet.
        qApp->setStyleSheet(GLOBAL_STYLE);
        window.resize(500, 300);
        auto *frame = new QFrame(&window);
        frame->setObjectName(QStringLiteral("content"));
        frame->setStyleSheet(
            QStringLiteral("QFrame#content { background-color: %1; }").arg(BG_DARKEST));
        (new QVBoxLayout(&window))->addWidget(frame);
        form = new QWidget(frame);
        layout = new QVBoxLayout(form);
        (new QVBoxLayout(frame))->addWidget(form);
    }
    // Runs before the members are destroyed, and leaves later tests without a sheet.
    ~StyledForm() { qApp->setStyleSheet(QString()); }

    // A combo with the given items, put into a row after it was made, as the pages do.
    template <typename Make> QComboBox *add_row(Make make)
    {
        // The combo starts as a child of the form and is then moved into the row; that change of
        // parent is one of the events the list tests are about.
        QComboBox *combo = make(form);
        layout->addWidget(new ParamRow(QStringLiteral("Format"), combo, form));
        return combo;
    }

    QWidget window;
    // Both pointers are borrowed: the window owns the form and its layout through the frame.
    QWidget *form = nullptr;
    QVBoxLayout *layout = nullptr;
};

// Only one label starts with W, which the key search below relies on.
const OptionList FORMATS{{QStringLiteral("MP4 (.mp4)"), QStringLiteral(".mp4")},
                         {QStringLiteral("MKV (.mkv)"), QStringLiteral(".mkv")},
                         {QStringLiteral("WebM (.webm)"), QStringLiteral(".webm")}};

// The yardstick: the same items in a QComboBox that make_combo had no part in.
QComboBox *plain_combo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    for (const auto &[label, value] : FORMATS)
        combo->addItem(label, value);
    return combo;
}

QComboBox *made_combo(QWidget *parent)
{
    return reelsmith::make_combo(FORMATS, parent);
}

// The pop-up's container is a direct child widget of its combo, and a combo that is not editable
// has no other. Calling view() to find out would create the list.
bool has_list(const QComboBox *combo)
{
    return !combo->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty();
}

} // namespace

void TestLayoutHelpers::make_combo_builds_its_list_when_first_needed()
{
    // Every style, font or palette change of a combo box (its move into a row, the style sheet's
    // polish) used to build its pop-up list, so that start-up built the lists of every page.
    StyledForm styled;
    QComboBox *plain = styled.add_row(plain_combo);
    QComboBox *combo = styled.add_row(made_combo);
    styled.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&styled.window));
    // Shows that the form does provoke a plain combo into building its list; otherwise the next
    // check would prove nothing.
    QVERIFY(has_list(plain));
    QVERIFY(!has_list(combo));
    // The changes held back leave no size behind: it is the size of a combo that took them.
    QCOMPARE(combo->sizeHint(), plain->sizeHint());
    QCOMPARE(combo->size(), plain->size());
    QCOMPARE(combo->font(), plain->font());

    combo->showPopup();
    QVERIFY(has_list(combo));
    QTRY_VERIFY(combo->view()->window()->isVisible());
    QCOMPARE(combo->view()->model()->rowCount(), int(FORMATS.size()));
    combo->hidePopup();
    // Typing searches the items without the list being shown first.
    QComboBox *typed = styled.add_row(made_combo);
    QCoreApplication::processEvents();
    // Selection jumps from index 0 to 2, the only label starting with this letter.
    QTest::keyClick(typed, Qt::Key_W);
    QCOMPARE(typed->currentText(), QStringLiteral("WebM (.webm)"));
}

void TestLayoutHelpers::make_combo_list_opens_as_one_built_at_once()
{
    // A list built only when opened took the combo's palette for its frame: its rounded corners
    // showed what lay under the list instead of the frame a list built with the combo has.
    StyledForm styled;
    QComboBox *plain = styled.add_row(plain_combo);
    QComboBox *combo = styled.add_row(made_combo);
    styled.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&styled.window));
    // Opens the list, paints its window into an image and closes it again. The picture has to be
    // taken before hidePopup.
    const auto opened = [](QComboBox *box) {
        box->showPopup();
        QWidget *list = box->view()->window();
        QCoreApplication::processEvents();
        const QImage picture = list->grab().toImage();
        box->hidePopup();
        return picture;
    };
    // The first round covers the opening that builds the made combo's list, the second the reuse
    // of that list.
    for (int round = 0; round < 2; ++round) {
        const QImage expected = opened(plain);
        const QImage seen = opened(combo);
        // Two null images compare equal, so a failed grab must be ruled out first.
        QVERIFY(!seen.isNull());
        QCOMPARE(seen.size(), expected.size());
        QVERIFY2(seen == expected, round == 0 ? "first opening" : "second opening");
    }
    // Compared as well because a picture shows only the colours that happen to be painted.
    QCOMPARE(combo->view()->window()->palette(), plain->view()->window()->palette());
    QCOMPARE(combo->view()->window()->font(), plain->view()->window()->font());
}

void TestLayoutHelpers::card()
{
    QWidget page;
    Card card(&page);
    QCOMPARE(card.parent(), &page);
    QCOMPARE(card.objectName(), QStringLiteral("card"));
    QCOMPARE(card.styleSheet(), CARD_STYLE);
    // The sheet selects by object name, so it applies only while the name checked above stays the
    // same.
    QVERIFY(card.styleSheet().contains(QLatin1String("#card")));
    QCOMPARE(card.layout(), nullptr);
}

void TestLayoutHelpers::wrapping_button_wraps_only_what_does_not_fit()
{
    WrappingButton button;
    button.setText(QStringLiteral("short"));
    QCOMPARE(button.wrapped_text(400), QStringLiteral("short"));

    const QString long_text =
        QStringLiteral("a rather long status text that cannot fit on one line");
    button.setText(long_text);
    const QString painted = button.wrapped_text(120);
    QVERIFY(painted.contains(u'\n'));
    // Breaks replace blanks one for one, so turning them back must restore the text. The copy is
    // there because replace edits in place.
    QCOMPARE(QString(painted).replace(u'\n', u' '), long_text);
    QCOMPARE(button.text(), long_text);
    for (const QString &line : painted.split(u'\n'))
        QVERIFY2(button.fontMetrics().horizontalAdvance(line) <= 120, qPrintable(line));
    QVERIFY(button.heightForWidth(120) > button.heightForWidth(1000));
}

// Creates the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestLayoutHelpers)
#include "test_layout_helpers.moc"
