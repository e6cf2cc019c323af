/*
 * Checks how screenshots are planned before ffmpeg is started: the arguments for a single frame
 * and, for a series, the rate, the numbered file names, a bound on the number of images and the
 * search for images that would be replaced. The rate text goes into ffmpeg's fps filter and the
 * name pattern ends the command; the bound tells the search how many names to look at. One test
 * runs ffmpeg to hold the bound against real output, another builds small folders for the search,
 * and the others compare plain values.
 */
#include "app/engine/commands/screenshot_command.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

using namespace reelsmith;

// Several slots carry the name of the function they test. Inside the class that name means the
// slot, which hides the function brought in by the using directive, so those calls need the
// reelsmith:: in front. The slots share no state.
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
    void series_image_limit_data();
    void series_image_limit();
    void the_limit_covers_what_ffmpeg_writes_data();
    void the_limit_covers_what_ffmpeg_writes();
    void first_taken_series_image_data();
    void first_taken_series_image();
};

void TestScreenshotCommand::single_frame_arguments_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("expected");
    // -ss before -i seeks in the input instead of decoding up to the time. -frames:v 1 ends after
    // one picture, and -abort_on empty_output turns a run that yields no picture, such as a time
    // past the end, into a failure rather than a success without a file.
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
    // The digits are the fewest that read back as the same double: sixteen threes here, seventeen
    // digits for 1/7.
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

// Covers each whole second up to an hour, where the table above picks samples. The slot has no
// rows, so a failure is told apart by the context text, which holds the seconds and the result.
void TestScreenshotCommand::interval_rate_text_for_every_interval()
{
    for (int seconds = 1; seconds <= 3600; ++seconds) {
        const QByteArray text = reelsmith::interval_rate_text(seconds).toLatin1();
        const QByteArray context = QByteArray::number(seconds) + ": " + text;
        QVERIFY2(text.contains('.'), context.constData());
        QVERIFY2(!text.contains('e') && !text.contains('E'), context.constData());
        double back = 0.0;
        // from_chars does not depend on the locale. Its end pointer has to reach the end of the
        // text, or trailing characters it could not read would pass unnoticed.
        const auto result = std::from_chars(text.constData(), text.constData() + text.size(), back);
        QVERIFY2(result.ec == std::errc() && result.ptr == text.constData() + text.size(),
                 context.constData());
        QVERIFY2(back == 1.0 / double(seconds), context.constData());
        // Shortest: one digit less no longer reads back (unless the text is "x.0").
        if (!text.endsWith(".0")) {
            // For 3 seconds, 0.333333333333333 with fifteen threes is another double than 1/3. The
            // text 1.0 is left out because its cut form, "1.", still reads as 1.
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

    // The number goes between stem and extension, padded to the given digits: 4 makes image 1
    // _0001, 6 makes it _000001.
    QTest::newRow("interval") << "/m/Reelsmith Output/Holiday.png" << 4 << false
                              << "/m/Reelsmith Output/Holiday_%04d.png"
                              << "/m/Reelsmith Output/Holiday_0001.png";
    QTest::newRow("all frames") << "/m/Reelsmith Output/Holiday.jpg" << 6 << false
                                << "/m/Reelsmith Output/Holiday_%06d.jpg"
                                << "/m/Reelsmith Output/Holiday_000001.jpg";
    // The last dot of the file name starts the extension; the dot in v1.2 belongs to the folder
    // and the one before 2024 to the stem.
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
    // ffmpeg expands the whole path, not just the file name, so the folder needs the doubling too.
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
    // Both results come from the same planned path and have to agree: ffmpeg turns %% into % and
    // %04d into 0001, so its first file is the name the second function returns.
    QCOMPARE(reelsmith::numbered_image_pattern(planned, digits, platform), pattern);
    QCOMPARE(first_numbered_image(planned, digits, platform), first);
}

void TestScreenshotCommand::series_image_limit_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("limit"); // -1: none

    // The limits in this table equal duration times rate, rounded up, plus 2: here 4 * 1 = 4, and
    // 4 + 2 = 6.
    QTest::newRow("4 s every second") << 4.0 << 1.0 << qint64(6);
    // 5 * 0.5 = 2.5, which counts as 3 images, plus 2.
    QTest::newRow("a fraction of an image is rounded up") << 5.0 << 0.5 << qint64(5);
    QTest::newRow("shorter than one interval") << 1.0 << 1.0 / 3.0 << qint64(3);
    QTest::newRow("all frames at 25 per second") << 8.92 << 25.0 << qint64(225);
    // Zero stands for unknown. No bound can be worked out from it, so the result is an empty
    // optional rather than a small number that would cut the search short.
    QTest::newRow("unknown duration") << 0.0 << 1.0 << qint64(-1);
    QTest::newRow("unknown frame rate") << 4.0 << 0.0 << qint64(-1);
    // NaN fails each ordered comparison, so a check for duration <= 0 alone would let it through.
    QTest::newRow("a duration that is no number")
        << std::numeric_limits<double>::quiet_NaN() << 1.0 << qint64(-1);
    QTest::newRow("an endless duration")
        << std::numeric_limits<double>::infinity() << 1.0 << qint64(-1);
}

void TestScreenshotCommand::series_image_limit()
{
    QFETCH(double, duration);
    QFETCH(double, rate);
    QFETCH(qint64, limit);
    const std::optional<qint64> expected = limit < 0 ? std::nullopt : std::optional<qint64>(limit);
    QCOMPARE(reelsmith::series_image_limit(duration, rate), expected);
}

void TestScreenshotCommand::the_limit_covers_what_ffmpeg_writes_data()
{
    QTest::addColumn<QString>("source");    // lavfi video source
    QTest::addColumn<int>("interval");      // 0: all frames
    QTest::addColumn<QString>("container"); // extension of the clip
    QTest::addColumn<bool>("steady");       // one frame rate throughout: the limit is close

    QTest::newRow("1 s every 3 s")
        << "testsrc=size=64x48:rate=25:duration=1" << 3 << ".mp4" << true;
    QTest::newRow("2.5 s every 2 s")
        << "testsrc=size=64x48:rate=25:duration=2.5" << 2 << ".mp4" << true;
    QTest::newRow("5 s every 2 s")
        << "testsrc=size=64x48:rate=25:duration=5" << 2 << ".mp4" << true;
    QTest::newRow("6.6 s every second")
        << "testsrc=size=64x48:rate=25:duration=6.6" << 1 << ".mp4" << true;
    QTest::newRow("7 s every 2 s")
        << "testsrc=size=64x48:rate=25:duration=7" << 2 << ".mp4" << true;
    // 30000/1001 is about 29.97 per second, so 2.3 s come to about 68.9, which is no whole number
    // of images.
    QTest::newRow("all frames, 2.3 s at 30000/1001")
        << "testsrc=size=64x48:rate=30000/1001:duration=2.3" << 0 << ".mp4" << true;
    // Frames three times as far apart after the first second: each is written once, so the
    // limit, counted at the highest rate, is well above what is written.
    QTest::newRow("all frames, a rate that changes")
        << "testsrc=size=64x48:rate=25:duration=3,setpts='if(lt(N,25),PTS,PTS*3)'" << 0 << ".mkv"
        << false;
}

// The limit is how many names a series checks before it starts: an image ffmpeg writes past it
// would replace an existing file unchecked.
void TestScreenshotCommand::the_limit_covers_what_ffmpeg_writes()
{
    QFETCH(QString, source);
    QFETCH(int, interval);
    QFETCH(QString, container);
    QFETCH(bool, steady);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString clip = dir.filePath(QStringLiteral("clip") + container);
    // vfr keeps the source's timestamps. A constant rate would fill the wider gaps of the last row
    // with repeated frames, and the case of a changing rate would be gone.
    QCOMPARE(test::run_program(QStringLiteral("ffmpeg"),
                               {"-v",
                                "error",
                                "-f",
                                "lavfi",
                                "-i",
                                source,
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-pix_fmt",
                                "yuv420p",
                                "-fps_mode",
                                "vfr",
                                clip}),
             0);
    const double duration = test::probe_duration(clip);
    QVERIFY(duration > 0.0);
    double rate = 1.0 / interval;
    if (interval == 0) {
        const QStringList fraction =
            test::probe_entry(clip, QStringLiteral("stream=r_frame_rate"), QStringLiteral("v:0"))
                .split(u'/');
        QCOMPARE(fraction.size(), 2);
        rate = fraction[0].toDouble() / fraction[1].toDouble();
    }
    const std::optional<qint64> limit = reelsmith::series_image_limit(duration, rate);
    QVERIFY(limit);

    const QString planned = dir.filePath(QStringLiteral("out/clip.png"));
    // ffmpeg does not create a missing folder. Keeping the images apart from the clip also lets
    // the count below take each file in it for an image.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    QStringList args{"-v", "error", "-i", clip};
    // An interval thins the frames out with the fps filter; without one, passthrough writes each
    // decoded frame once, neither repeating nor dropping any.
    if (interval > 0)
        args << "-vf" << QStringLiteral("fps=") + reelsmith::interval_rate_text(interval);
    else
        args << "-fps_mode"
             << "passthrough";
    args << reelsmith::numbered_image_pattern(planned, interval > 0 ? 4 : 6);
    QCOMPARE(test::run_program(QStringLiteral("ffmpeg"), args), 0);
    // Numbers start at 1, so with n files the last name is number n, and the comparison below
    // means that no name beyond the limit was used.
    const qint64 written = QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files).size();
    QVERIFY2(written <= *limit,
             qPrintable(QStringLiteral("%1 images written, %2 checked").arg(written).arg(*limit)));
    // Not wildly more than ffmpeg writes, either.
    if (steady)
        QVERIFY(*limit <= written + 3);
}

void TestScreenshotCommand::first_taken_series_image_data()
{
    QTest::addColumn<QStringList>("entries"); // "dir:" a folder, "link:" a dangling link
    QTest::addColumn<int>("digits");
    QTest::addColumn<qint64>("limit"); // -1: none
    QTest::addColumn<QString>("taken");

    QTest::newRow("nothing there") << QStringList{} << 4 << qint64(6) << "";
    // An earlier series every second, its first image deleted: a series every 2 s replaced the
    // second one when only the first name was looked at.
    QTest::newRow("the second image of an earlier series")
        << QStringList{"H_0002.png", "H_0003.png"} << 4 << qint64(6) << "H_0002.png";
    // The limit itself is included: with 6, number 6 is still checked, and number 7 in the next
    // row is not.
    QTest::newRow("the last image that may be written")
        << QStringList{"H_0006.png"} << 4 << qint64(6) << "H_0006.png";
    QTest::newRow("an image past the series is left alone")
        << QStringList{"H_0007.png"} << 4 << qint64(6) << "";
    // A plain existence check follows the link and finds no target, yet the name is in use.
    QTest::newRow("a dangling link")
        << QStringList{"link:H_0003.png"} << 4 << qint64(6) << "H_0003.png";
    QTest::newRow("a folder") << QStringList{"dir:H_000001.png"} << 6 << qint64(6)
                              << "H_000001.png";
    // With four digits image 1 is written as 0001 and nothing else, so more or fewer zeros, a
    // sign, another extension, stem or letter case and a further suffix do not match.
    QTest::newRow("names the series never writes") << QStringList{"H.png",
                                                                  "H_01.png",
                                                                  "H_00001.png",
                                                                  "H_0001.jpg",
                                                                  "h_0001.png",
                                                                  "Other_0001.png",
                                                                  "H_0001.png.bak",
                                                                  "H_000001.png",
                                                                  "H_-001.png"}
                                                   << 4 << qint64(6) << "";
    // Unknown length: every number counts, found by listing the folder.
    QTest::newRow("no limit: any number")
        << QStringList{"H.png", "H_0500.png"} << 4 << qint64(-1) << "H_0500.png";
    // %04d pads to at least four digits and does not cut longer numbers, so image 123456 has this
    // name. H_00001 in a later row is different: its extra zero is never written.
    QTest::newRow("no limit: past the digits of the pattern")
        << QStringList{"H_123456.png"} << 4 << qint64(-1) << "H_123456.png";
    // The smallest number wins whatever the order of the entries, and the dangling link counts
    // here too: 40 comes before 100 and 900.
    QTest::newRow("no limit: the smallest number")
        << QStringList{"H_0900.png", "link:H_0040.png", "H_0100.png"} << 4 << qint64(-1)
        << "H_0040.png";
    QTest::newRow("no limit: nothing of the series")
        << QStringList{"H.png", "H_01.png", "H_00001.png", "Other_0001.png"} << 4 << qint64(-1)
        << "";
    QTest::newRow("a long series: inside it")
        << QStringList{"H_15000.png"} << 4 << qint64(20000) << "H_15000.png";
    // The name fits the pattern, but 25000 is past the limit of 20000, so the series does not
    // reach it.
    QTest::newRow("a long series: past it")
        << QStringList{"H_25000.png"} << 4 << qint64(20000) << "";
}

// Builds the folder a row describes, then asks for the first name in use. H.png is the planned
// name the numbered ones are made from; it need not exist and is not itself reported.
void TestScreenshotCommand::first_taken_series_image()
{
    QFETCH(QStringList, entries);
    QFETCH(int, digits);
    QFETCH(qint64, limit);
    QFETCH(QString, taken);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &entry : entries) {
        if (entry.startsWith(QLatin1String("dir:"))) {
            QVERIFY(QDir(dir.path()).mkdir(entry.mid(4)));
        } else if (entry.startsWith(QLatin1String("link:"))) {
            // The target is never created, so the link dangles.
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("missing/target")),
                                dir.filePath(entry.mid(5))));
        } else {
            QVERIFY(test::write_file(dir.filePath(entry), "earlier image"));
        }
    }
    const std::optional<qint64> bound = limit < 0 ? std::nullopt : std::optional<qint64>(limit);
    QCOMPARE(
        reelsmith::first_taken_series_image(dir.filePath(QStringLiteral("H.png")), digits, bound),
        taken.isEmpty() ? QString() : dir.filePath(taken));
}

// No widgets are used, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestScreenshotCommand)
#include "test_screenshot_command.moc"
