#include "app/ffmpeg_backend/screenshot_command.h"

#include <QTest>

#include <charconv>
#include <cstring>

using namespace reelsmith;

class TestScreenshotCommand : public QObject
{
    Q_OBJECT

private slots:
    void single_frame_arguments_data();
    void single_frame_arguments();
    void interval_rate_text_data();
    void interval_rate_text();
    void interval_rate_text_for_every_interval();
    void numbered_image_pattern_data();
    void numbered_image_pattern();
};

void TestScreenshotCommand::single_frame_arguments_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain name") << "/m/out/Holiday.png"
                                << QStringList{"-ss",
                                               "00:00:03.500",
                                               "-i",
                                               "/m/Holiday.mkv",
                                               "-frames:v",
                                               "1",
                                               "-update",
                                               "1",
                                               "-abort_on",
                                               "empty_output",
                                               "/m/out/Holiday.png"};
    // "-update 1" has the name written as it is, "%d" included; it is not escaped.
    QTest::newRow("a number pattern in the name is not touched")
        << "/m/out/take%d.png"
        << QStringList{"-ss",
                       "00:00:03.500",
                       "-i",
                       "/m/Holiday.mkv",
                       "-frames:v",
                       "1",
                       "-update",
                       "1",
                       "-abort_on",
                       "empty_output",
                       "/m/out/take%d.png"};
}

void TestScreenshotCommand::single_frame_arguments()
{
    QFETCH(QString, output);
    QFETCH(QStringList, expected);
    QCOMPARE(build_screenshot_command(
                 QStringLiteral("/m/Holiday.mkv"), output, QStringLiteral("00:00:03.500")),
             expected);
}

void TestScreenshotCommand::interval_rate_text_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("1: a fractional part even for a whole number") << 1 << "1.0";
    QTest::newRow("2") << 2 << "0.5";
    QTest::newRow("3") << 3 << "0.3333333333333333";
    QTest::newRow("5") << 5 << "0.2";
    QTest::newRow("7") << 7 << "0.14285714285714285";
    QTest::newRow("60") << 60 << "0.016666666666666666";
    QTest::newRow("3600: no exponent form") << 3600 << "0.0002777777777777778";
}

void TestScreenshotCommand::interval_rate_text()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(reelsmith::interval_rate_text(seconds), text);
}

void TestScreenshotCommand::interval_rate_text_for_every_interval()
{
    for (int seconds = 1; seconds <= 3600; ++seconds) {
        const QByteArray text = reelsmith::interval_rate_text(seconds).toLatin1();
        const QByteArray context = QByteArray::number(seconds) + ": " + text;
        QVERIFY2(text.contains('.'), context.constData());
        QVERIFY2(!text.contains('e') && !text.contains('E'), context.constData());
        double back = 0.0;
        const auto result = std::from_chars(text.constData(), text.constData() + text.size(), back);
        QVERIFY2(result.ec == std::errc() && result.ptr == text.constData() + text.size(),
                 context.constData());
        QVERIFY2(back == 1.0 / double(seconds), context.constData());
        // Shortest: one digit less no longer reads back (unless the text is "x.0").
        if (!text.endsWith(".0")) {
            const QByteArray shorter = text.left(text.size() - 1);
            double cut = 0.0;
            std::from_chars(shorter.constData(), shorter.constData() + shorter.size(), cut);
            QVERIFY2(cut != 1.0 / double(seconds), context.constData());
        }
    }
}

void TestScreenshotCommand::numbered_image_pattern_data()
{
    QTest::addColumn<QString>("planned");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("first");

    QTest::newRow("interval") << "/m/Reelsmith Output/Holiday.png" << 4 << false
                              << "/m/Reelsmith Output/Holiday_%04d.png"
                              << "/m/Reelsmith Output/Holiday_0001.png";
    QTest::newRow("all frames") << "/m/Reelsmith Output/Holiday.jpg" << 6 << false
                                << "/m/Reelsmith Output/Holiday_%06d.jpg"
                                << "/m/Reelsmith Output/Holiday_000001.jpg";
    QTest::newRow("dots in the folder and the stem")
        << "/m/v1.2/Holiday.2024.png" << 4 << false << "/m/v1.2/Holiday.2024_%04d.png"
        << "/m/v1.2/Holiday.2024_0001.png";
    QTest::newRow("a name of a leading dot only has no extension")
        << "/m/.hidden" << 4 << false << "/m/.hidden_%04d"
        << "/m/.hidden_0001";
    QTest::newRow("windows separators")
        << "C:\\m\\out.d\\Holiday.png" << 4 << true << "C:\\m\\out.d\\Holiday_%04d.png"
        << "C:\\m\\out.d\\Holiday_0001.png";
    // A video named take%d.mp4 would otherwise write take1_0001.png ...
    QTest::newRow("a percent sign in the name is written twice")
        << "/m/out/take%d 100%.png" << 4 << false << "/m/out/take%%d 100%%_%04d.png"
        << "/m/out/take%d 100%_0001.png";
    QTest::newRow("a percent sign in the folder is written twice")
        << "/m/50% off/Holiday.png" << 6 << false << "/m/50%% off/Holiday_%06d.png"
        << "/m/50% off/Holiday_000001.png";
    // Taken as the pattern, a "%03d" of the name wrote clip001.png ... over existing images, and
    // one of the folder wrote the images into the folder run00001 instead.
    QTest::newRow("%0 in the file name is part of the name")
        << "/m/out/clip%03d.png" << 4 << false << "/m/out/clip%%03d_%04d.png"
        << "/m/out/clip%03d_0001.png";
    QTest::newRow("%0 in the folder is part of its name")
        << "/m/run%05d/Holiday.png" << 6 << false << "/m/run%%05d/Holiday_%06d.png"
        << "/m/run%05d/Holiday_000001.png";
}

void TestScreenshotCommand::numbered_image_pattern()
{
    QFETCH(QString, planned);
    QFETCH(int, digits);
    QFETCH(bool, windows);
    QFETCH(QString, pattern);
    QFETCH(QString, first);
    const Platform platform = windows ? Platform::Windows : Platform::Posix;
    QCOMPARE(reelsmith::numbered_image_pattern(planned, digits, platform), pattern);
    QCOMPARE(first_numbered_image(planned, digits, platform), first);
}

QTEST_GUILESS_MAIN(TestScreenshotCommand)
#include "test_screenshot_command.moc"
