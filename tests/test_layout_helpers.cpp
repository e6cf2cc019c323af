#include "app/styles.h"
#include "app/widgets/common.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

using namespace reelsmith;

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
    void card();
};

void TestLayoutHelpers::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestLayoutHelpers::param_row_layout()
{
    QWidget form;
    auto *edit = new QLineEdit();
    ParamRow row(QStringLiteral("Codec"), edit, &form);

    QCOMPARE(row.parent(), &form);
    QCOMPARE(edit->parent(), &row);
    QCOMPARE(row.label->parent(), &row);
    QCOMPARE(row.label->text(), QStringLiteral("Codec"));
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
    QCOMPARE(layout->stretch(0), 0);
    QCOMPARE(layout->indexOf(edit), 1);
    QCOMPARE(layout->stretch(1), 1);
}

void TestLayoutHelpers::param_row_long_caption_keeps_column_width()
{
    auto *combo = new QComboBox();
    ParamRow row(QStringLiteral("Output"), combo);
    const QString style = row.label->styleSheet();
    row.resize(600, 40);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));

    row.set_label(QStringLiteral("Output Folder for every converted file of this batch"));

    QCOMPARE(row.label->text(),
             QStringLiteral("Output Folder for every converted file of this batch"));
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
    QTest::addColumn<int>("pick");
    QTest::addColumn<QString>("value");

    const OptionList rates{{QStringLiteral("Original"), QString()},
                           {QStringLiteral("22050 Hz"), QStringLiteral("22050")},
                           {QStringLiteral("44100 Hz"), QStringLiteral("44100")},
                           {QStringLiteral("48000 Hz"), QStringLiteral("48000")}};
    QTest::newRow("first entry is the default, its empty value a string") << rates << -1 << "";
    QTest::newRow("picking 44100 Hz yields 44100") << rates << 2 << "44100";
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
    QCOMPARE(combo->currentData().typeId(), int(QMetaType::QString));
    QCOMPARE(combo->currentData().toString(), value);
}

void TestLayoutHelpers::make_combo_parent()
{
    QComboBox *combo = reelsmith::make_combo({{QStringLiteral("Only"), QStringLiteral("x")}});
    QCOMPARE(combo->parent(), nullptr);
    QCOMPARE(combo->currentText(), QStringLiteral("Only"));
    delete combo;

    QComboBox *empty = reelsmith::make_combo({});
    QCOMPARE(empty->count(), 0);
    QCOMPARE(empty->currentIndex(), -1);
    delete empty;
}

void TestLayoutHelpers::card()
{
    QWidget page;
    Card card(&page);
    QCOMPARE(card.parent(), &page);
    QCOMPARE(card.objectName(), QStringLiteral("card"));
    QCOMPARE(card.styleSheet(), CARD_STYLE);
    QVERIFY(card.styleSheet().contains(QLatin1String("#card")));
    QCOMPARE(card.layout(), nullptr);
}

void TestLayoutHelpers::wrapping_button_wraps_only_what_does_not_fit()
{
    WrappingButton button;
    button.setText(QStringLiteral("short"));
    QCOMPARE(button.wrapped_text(400), QStringLiteral("short"));

    const QString long_text = QStringLiteral("a rather long status text that cannot fit on one line");
    button.setText(long_text);
    const QString painted = button.wrapped_text(120);
    QVERIFY(painted.contains(u'\n'));
    QCOMPARE(QString(painted).replace(u'\n', u' '), long_text);
    QCOMPARE(button.text(), long_text);
    for (const QString &line : painted.split(u'\n'))
        QVERIFY2(button.fontMetrics().horizontalAdvance(line) <= 120, qPrintable(line));
    QVERIFY(button.heightForWidth(120) > button.heightForWidth(1000));
}

QTEST_MAIN(TestLayoutHelpers)
#include "test_layout_helpers.moc"
