/*
 * Checks how a resolution, typed or preset, turns into the ffmpeg argument list of a resize. The
 * size text goes through resize_target_size, which weighs the typed sides against the preset, then
 * build_resize_command puts it into a scale filter, and apply_scale_algorithm can add a scaler
 * flag. The answer of resize_needs_even_sides for the output's extension is what the last argument
 * of build_resize_command is fed with. Table tests compare whole argument lists as text, while one
 * test runs ffmpeg and measures the written picture.
 */
#include "app/engine/catalogues/catalogues.h"
#include "app/engine/commands/resize_command.h"
#include "app/engine/system/user_error.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace reelsmith;

// Qt Test fills the rows of a slot from the slot of the same name plus _data and then calls it
// once per row, so both names of a pair must change together.
class TestResizeCommand : public QObject
{
    Q_OBJECT

private slots:
    void scale_filter_data();
    void scale_filter();
    void size_and_algorithm_data();
    void size_and_algorithm();
    void automatic_sides_made_even_data();
    void automatic_sides_made_even();
    void formats_that_need_even_sides_data();
    void formats_that_need_even_sides();
    void every_format_gets_a_playable_size_data();
    void every_format_gets_a_playable_size();
};

// These rows leave out the even-sides argument, so a derived side keeps its -1.
void TestResizeCommand::scale_filter_data()
{
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("filter");

    QTest::newRow("preset") << "1920x1080"
                            << "scale=1920:1080";
    QTest::newRow("typed") << "1280:720"
                           << "scale=1280:720";
    QTest::newRow("typed, derived width") << "-1:720"
                                          << "scale=-1:720";
    QTest::newRow("typed expressions") << "iw/2:ih/2"
                                       << "scale=iw/2:ih/2";
    QTest::newRow("blanks around the sides removed") << " 640 x 360 "
                                                     << "scale=640:360";
    // The text is split at both x and the colon, giving "1280", "" and "720". That is no width and
    // height pair, so it reaches the filter as typed.
    QTest::newRow("three parts: passed unchanged") << "1280x:720"
                                                   << "scale=1280x:720";
    QTest::newRow("upper-case X: one part, unchanged") << "1920X1080"
                                                       << "scale=1920X1080";
}

void TestResizeCommand::scale_filter()
{
    QFETCH(QString, resolution);
    QFETCH(QString, filter);
    // Comparing the complete list also catches an added option or a changed order, not just a
    // wrong filter.
    QCOMPARE(build_resize_command("IN", "OUT", resolution),
             (QStringList{"-i", "IN", "-filter_complex", "[0:v:0]" + filter, "OUT"}));
}

// With even sides asked for, a side that is exactly -1 becomes -2, which tells ffmpeg to keep the
// shape but round that side to a multiple of 2. For a 16:9 input 500 wide, the height would be
// 281.25: -1 gives the odd 281, -2 gives 282.
void TestResizeCommand::automatic_sides_made_even_data()
{
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("filter");

    QTest::newRow("derived height") << "500:-1"
                                    << "scale=500:-2";
    QTest::newRow("derived width, blanks removed") << " -1 : 281 "
                                                   << "scale=-2:281";
    QTest::newRow("both derived: the input's size") << "-1:-1"
                                                    << "scale=-2:-2";
    // The user's own numbers, odd ones included, and other divisors stay as typed.
    QTest::newRow("typed odd width stays") << "501:-1"
                                           << "scale=501:-2";
    // -4 already asks ffmpeg for a multiple of 4, which is even, so there is nothing to replace.
    QTest::newRow("typed divisor stays") << "-4:360"
                                         << "scale=-4:360";
    // The whole side has to equal -1. Replacing the characters wherever they occur would turn iw-1
    // into iw-2 and change the user's size.
    QTest::newRow("an expression holding -1 stays") << "iw-1:ih"
                                                    << "scale=iw-1:ih";
    QTest::newRow("preset unchanged") << "854x480"
                                      << "scale=854:480";
    // Split at x and the colon this has three parts, so even the last one, a plain -1, is left
    // alone.
    QTest::newRow("three parts: passed unchanged") << "-1x:-1"
                                                   << "scale=-1x:-1";
}

void TestResizeCommand::automatic_sides_made_even()
{
    QFETCH(QString, resolution);
    QFETCH(QString, filter);
    QCOMPARE(build_resize_command("IN", "OUT", resolution, true),
             (QStringList{"-i", "IN", "-filter_complex", "[0:v:0]" + filter, "OUT"}));
}

// What ffmpeg 5.1 writes without codec options, measured on a 4:2:0 input scaled to 500x281.
void TestResizeCommand::formats_that_need_even_sides_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("even");

    // The expected answers are written out here instead of being taken from the code under test,
    // so a wrong answer there cannot confirm itself.
    const QHash<QString, bool> measured{
        {".mp4", true},   // H.264: "height not divisible by 2"
        {".mkv", true},   // H.264
        {".mov", true},   // H.264
        {".webm", true},  // VP9 4:2:0
        {".avi", true},   // MPEG-4 4:2:0
        {".flv", true},   // FLV1 4:2:0
        {".ts", true},    // MPEG-2 4:2:0
        {".ogg", true},   // Theora 4:2:0
        {".gif", false},  // palette picture of any size
        {".mp3", false},  // an RGB PNG cover
        {".flac", false}, // the picture is dropped
        {".aac", false},  // no picture encoder
        {".wav", false},
        {".opus", false},
    };
    // Walking the catalogue rather than the table makes a newly added output format fail here
    // until its measured answer is entered above.
    for (const auto &[label, value] : OUTPUT_FORMATS) {
        QVERIFY2(measured.contains(value), qPrintable(value));
        QTest::newRow(qPrintable(label)) << value << measured.value(value);
    }
    // The extension is matched without regard to case.
    QTest::newRow("upper case") << ".MP4" << true;
    QTest::newRow("outside the catalogue") << ".png" << false;
}

void TestResizeCommand::formats_that_need_even_sides()
{
    QFETCH(QString, extension);
    QFETCH(bool, even);
    QCOMPARE(resize_needs_even_sides(extension), even);
}

// The page's sizes run through the real ffmpeg into every format that holds a picture: the
// automatic side of a 4:2:0 output is even and within 2 px of the input's shape, presets are
// exact. "-1" made 98 wide from 320x180 into 98x55, which H.264 refused.
void TestResizeCommand::every_format_gets_a_playable_size_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("resolution");
    // The sides are kept as fractions because the derived ones are not whole: 98 wide gives 55.125
    // high, and 58 high gives about 103.11 wide.
    QTest::addColumn<double>("exact_width");
    QTest::addColumn<double>("exact_height");

    struct Size
    {
        const char *name;
        QString resolution;
        double width;
        double height;
    };
    const Size sizes[] = {
        {"preset 426x240", "426x240", 426, 240},
        {"98 wide, height derived", "98:-1", 98, 98 * 180.0 / 320.0},
        {"58 high, width derived", "-1:58", 58 * 320.0 / 180.0, 58},
    };
    // These outputs have no picture whose size could be measured. MP3 is not among them, since its
    // cover picture is scaled too.
    const QSet<QString> without_picture{".flac", ".aac", ".wav", ".opus"};
    for (const auto &[label, extension] : OUTPUT_FORMATS) {
        if (without_picture.contains(extension))
            continue;
        for (const Size &size : sizes) {
            QTest::addRow("%s, %s", qPrintable(extension), size.name)
                << extension << size.resolution << size.width << size.height;
        }
    }
}

void TestResizeCommand::every_format_gets_a_playable_size()
{
    QFETCH(QString, extension);
    QFETCH(QString, resolution);
    QFETCH(double, exact_width);
    QFETCH(double, exact_height);

    // Static, so that all rows share one folder and the input clip in it; it is removed when the
    // program ends.
    static QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath("wide.mp4");
    // The first row to run makes the clip and later rows reuse it, so any row can also be run
    // alone.
    if (!QFile::exists(input)) {
        QVERIFY(test::make_clip(
            input, 0.4, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-shortest"}, true, "320x180"));
    }
    // The row's tag makes the name unique per format and size, and the extension at the end lets
    // ffmpeg choose the container.
    const QString output =
        dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + extension);
    const bool even = resize_needs_even_sides(extension);
    QString log;
    // Both typed sides are empty, so resize_target_size falls back to the third argument, even for
    // sizes such as 98:-1.
    QCOMPARE(test::run_program("ffmpeg",
                               QStringList{"-y", "-hide_banner"} +
                                   build_resize_command(
                                       input, output, resize_target_size("", "", resolution), even),
                               &log),
             0);
    // A transport stream reports its stream twice, once more under its program.
    const QStringList size =
        test::probe_entry(output, "stream=width,height", "v:0").split(u'\n').mid(0, 2);
    QCOMPARE(size.size(), 2);
    const int width = size.at(0).toInt();
    const int height = size.at(1).toInt();
    // For 98:-1 the exact height 55.125 becomes 56, and for -1:58 the exact width 103.11 becomes
    // 104, both within the 2 px allowed.
    if (even) {
        QVERIFY2(width % 2 == 0 && height % 2 == 0, qPrintable(size.join(u'x')));
        QVERIFY2(std::abs(width - exact_width) <= 2 && std::abs(height - exact_height) <= 2,
                 qPrintable(size.join(u'x')));
    } else {
        // Without the even rule the derived side is simply the nearest whole number, so 98x55 and
        // 103x58 are expected, odd sides included.
        QCOMPARE(width, int(std::lround(exact_width)));
        QCOMPARE(height, int(std::lround(exact_height)));
    }
}

void TestResizeCommand::size_and_algorithm_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("algorithm");
    // The whole list, or the refusal's message.
    QTest::addColumn<QStringList>("expected");

    const auto args = [](const QString &filter) {
        return QStringList{"-i", "IN", "-filter_complex", "[0:v:0]" + filter, "OUT"};
    };
    // A single-element list holding the message, the same form in which the test stores a caught
    // refusal, so both outcomes fit one column.
    const QStringList refused{"Select a resolution preset or enter custom width/height."};

    QTest::newRow("preset, default scaler") << ""
                                            << ""
                                            << "1280x720"
                                            << "" << args("scale=1280:720");
    QTest::newRow("preset with lanczos") << ""
                                         << ""
                                         << "1280x720"
                                         << "lanczos" << args("scale=1280:720:flags=lanczos");
    // The -1 stays because this test does not ask for even sides.
    QTest::newRow("typed width and -1 win over the preset") << "1280"
                                                            << "-1"
                                                            << "1920x1080"
                                                            << "" << args("scale=1280:-1");
    QTest::newRow("typed -1 and height with neighbor")
        << "-1"
        << "120"
        << ""
        << "neighbor" << args("scale=-1:120:flags=neighbor");
    QTest::newRow("blanks around typed sides removed")
        << " 320 "
        << "\t240 "
        << ""
        << "bicubic" << args("scale=320:240:flags=bicubic");
    // Typed sides count only as a pair; one alone is ignored in favour of the preset, and refused
    // when there is none.
    QTest::newRow("only a typed width: the preset wins") << "1280"
                                                         << ""
                                                         << "1920x1080"
                                                         << "" << args("scale=1920:1080");
    QTest::newRow("only a typed height, no preset") << ""
                                                    << "720"
                                                    << ""
                                                    << "" << refused;
    // Sides made of blanks count as empty, and naming a scaler does not make up for a missing
    // size.
    QTest::newRow("blank typed sides, no preset") << "  "
                                                  << " "
                                                  << ""
                                                  << "spline" << refused;
    // Joined with a colon the sides read 1280x:720, which again splits into three parts and passes
    // through as it is.
    QTest::newRow("typed text with an x: three parts, unchanged") << "1280x"
                                                                  << "720"
                                                                  << ""
                                                                  << "" << args("scale=1280x:720");
}

void TestResizeCommand::size_and_algorithm()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, preset);
    QFETCH(QString, algorithm);
    QFETCH(QStringList, expected);

    QStringList result;
    // Only a UserError becomes a result to compare; an exception of another type is not caught
    // here. On success the scaler is added last, because it extends the filter text already built:
    // lanczos appends :flags=lanczos, an empty name appends nothing.
    try {
        const QString size = resize_target_size(width, height, preset);
        result = apply_scale_algorithm(build_resize_command("IN", "OUT", size), algorithm);
    } catch (const UserError &error) {
        result = QStringList{error.message()};
    }
    QCOMPARE(result, expected);
}

QTEST_GUILESS_MAIN(TestResizeCommand)
#include "test_resize_command.moc"
