/*
 * Checks how start, end and duration texts become ffmpeg arguments, how such texts are read as
 * seconds, and which cuts are refused before ffmpeg starts. Argument lists and refusals are
 * compared as values, with IN and OUT standing for paths, so those tests touch no file. Two tests
 * run the real ffmpeg on media generated in a temporary directory and probe what was written. A
 * function ending in _data fills a table, and Qt Test runs the function of the same name once per
 * row.
 */
#include "app/engine/commands/trim_command.h"
#include "app/engine/system/user_error.h"
#include "support/test_support.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace reelsmith;

// The tests share no state, so their order does not matter. A _data slot is found by its name, so
// renaming a test means renaming its table too.
class TestTrimCommand : public QObject
{
    Q_OBJECT

private slots:
    void argument_list_data();
    void argument_list();
    void start_and_end_cut_the_range_between_them();
    void a_copy_cuts_sound_alone_pictures_alone_and_covers_data();
    void a_copy_cuts_sound_alone_pictures_alone_and_covers();
    void times_read_as_ffmpeg_reads_them_data();
    void times_read_as_ffmpeg_reads_them();
    void empty_cuts_are_refused_data();
    void empty_cuts_are_refused();
};

// Start, end and duration are each given or empty, which makes 2 x 2 x 2 = 8 rows. Each row runs
// with copy on and off, so there are 16 cases.
void TestTrimCommand::argument_list_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QStringList>("expected");

    // A copy keeps every picture, sound and subtitle stream: without the maps ffmpeg took one
    // stream of each kind, and a second sound track or the subtitles were lost.
    const QStringList maps{"-map", "0:v?", "-map", "0:a?", "-map", "0:s?"};
    const QStringList copy{"-c", "copy"};
    // The expected list is kept in two parts because the stream maps of a copy go between the
    // input and the output's times.
    struct Row
    {
        const char *name;
        QString start;
        QString end;
        QString duration;
        QStringList input;  // up to and with the input
        QStringList limits; // the output's times, after the input
    };
    // End beats duration, so the 30 of the first row appears nowhere in its list. An end goes
    // before the input only beside a start; alone it follows the input as a limit of the output.
    const Row rows[] = {
        {"start end duration",
         "00:01:30",
         "00:05:00",
         "30",
         {"-ss", "00:01:30", "-to", "00:05:00", "-i", "IN"},
         {}},
        {"start end",
         "00:01:30",
         "00:05:00",
         "",
         {"-ss", "00:01:30", "-to", "00:05:00", "-i", "IN"},
         {}},
        {"start duration", "5", "", "30", {"-ss", "5", "-i", "IN"}, {"-t", "30"}},
        {"start only", "5", "", "", {"-ss", "5", "-i", "IN"}, {}},
        {"end duration", "", "00:05:00", "30", {"-i", "IN"}, {"-to", "00:05:00"}},
        {"end only", "", "00:05:00", "", {"-i", "IN"}, {"-to", "00:05:00"}},
        {"duration only", "", "", "30", {"-i", "IN"}, {"-t", "30"}},
        {"nothing", "", "", "", {"-i", "IN"}, {}},
    };
    for (const Row &row : rows) {
        // With copy on the order is input, maps, limits, codec, output. The row "start duration"
        // becomes -ss 5 -i IN, the six map arguments, then -t 30 -c copy OUT.
        QTest::addRow("%s, copy on", row.name)
            << row.start << row.end << row.duration << true
            << (row.input + maps + row.limits + copy + QStringList{"OUT"});
        QTest::addRow("%s, copy off", row.name) << row.start << row.end << row.duration << false
                                                << (row.input + row.limits + QStringList{"OUT"});
    }
}

// The whole list is compared, so a wrong order fails as well as a missing option. ffmpeg applies
// options to the file named after them, which makes the order part of the meaning.
void TestTrimCommand::argument_list()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, duration);
    QFETCH(bool, copy);
    QFETCH(QStringList, expected);
    const QStringList args = build_trim_command({.input_path = "IN",
                                                 .output_path = "OUT",
                                                 .start_time = start,
                                                 .end_time = end,
                                                 .duration = duration,
                                                 .copy_codec = copy});
    QCOMPARE(args, expected);
}

// With "-ss" before "-i" ffmpeg restarts the output's timestamps at 0; an "-to" placed after the
// input then acted as a duration, so Start 00:00:01 and End 00:00:03 gave 3 s instead of 2 s.
void TestTrimCommand::start_and_end_cut_the_range_between_them()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("ffmpeg is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("clip.mp4"));
    const QString output = dir.filePath(QStringLiteral("cut.mp4"));
    // The source must be long enough to show the mistake: a wrong cut of 3 s from 1 s ends at 4 s,
    // which a 6 s clip still holds.
    QVERIFY(test::make_clip(input, 6.0));

    // Re-encoding lets the cut begin at the asked frame; a copy of the pictures depends on where
    // the key frames are.
    const QStringList args = build_trim_command({.input_path = input,
                                                 .output_path = output,
                                                 .start_time = "00:00:01",
                                                 .end_time = "00:00:03",
                                                 .copy_codec = false});
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-hide_banner"} + args);
    QVERIFY(ffmpeg.waitForFinished(120000));
    QVERIFY2(ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0,
             ffmpeg.readAll().constData());

    const double length = test::probe_duration(output);
    // The margin of 0.3 s allows for rounding to whole frames and packets and still tells 2 s from
    // a wrong 3 s, which is off by 1.0.
    QVERIFY2(qAbs(length - 2.0) <= 0.3, qPrintable(QString::number(length)));
}

// A copy maps each kind of stream only where the file has one ("?"), so files without sound or
// without pictures still cut, and a cover picture stays one.
void TestTrimCommand::a_copy_cuts_sound_alone_pictures_alone_and_covers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sources"); // ffmpeg's arguments that make the file, before its name
    QTest::addColumn<QStringList>("streams"); // codec|kind|cover, as ffprobe lists them

    // These texts are joined and later split at single blanks. The blank at the end separates the
    // tone from what follows; a blank too many would become an empty argument.
    const QString tone = QStringLiteral("-f lavfi -i sine=frequency=440:duration=4 ");
    // The one red picture is mapped after the tone, so the sound comes first in the expected
    // streams. The attached_pic disposition marks it as a cover, which ffprobe reports as the
    // final 1.
    const QString cover =
        QStringLiteral("-f lavfi -i color=c=red:s=64x64:d=1 -map 0 -map 1 -frames:v 1 -c:v png "
                       "-disposition:v:0 attached_pic");
    QTest::newRow("sound alone") << "tone.m4a" << tone + "-c:a aac" << QStringList{"aac|audio|0"};
    QTest::newRow("pictures alone")
        << "silent.mp4"
        << "-f lavfi -i testsrc=size=160x120:rate=25:duration=4 " + test::H264_ARGS.join(u' ')
        << QStringList{"h264|video|0"};
    QTest::newRow("M4A with a cover")
        << "covered.m4a" << tone + cover << QStringList{"aac|audio|0", "png|video|1"};
    QTest::newRow("MP3 with a cover")
        << "covered.mp3" << tone + cover << QStringList{"mp3|audio|0", "png|video|1"};
}

void TestTrimCommand::a_copy_cuts_sound_alone_pictures_alone_and_covers()
{
    QFETCH(QString, name);
    QFETCH(QString, sources);
    QFETCH(QStringList, streams);
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("ffmpeg is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(name);
    const QString output = dir.filePath(QStringLiteral("cut-") + name);
    QString log;
    QVERIFY2(test::run_program(QStringLiteral("ffmpeg"),
                               QStringList{"-y", "-hide_banner", "-loglevel", "error"} +
                                   sources.split(u' ') + QStringList{input},
                               &log) == 0,
             qPrintable(log));

    const QStringList args = build_trim_command(
        {.input_path = input, .output_path = output, .start_time = "1", .end_time = "3"});
    QVERIFY2(test::run_program(
                 QStringLiteral("ffmpeg"), QStringList{"-y", "-hide_banner"} + args, &log) == 0,
             qPrintable(log));
    const QString entries =
        QStringLiteral("stream=codec_name,codec_type:stream_disposition=attached_pic");
    // The input is checked first, so a file that was generated wrongly is not mistaken for a bad
    // cut. The output must then show the same codecs, order and cover flags.
    QCOMPARE(test::probe_streams(input, entries), streams);
    QCOMPARE(test::probe_streams(output, entries), streams);
}

// Each row was checked against ffmpeg 5.1's "-t" (frames of a 10 fps source, or its "Invalid
// duration" refusal).
void TestTrimCommand::times_read_as_ffmpeg_reads_them_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds"); // negative infinity: not a time for ffmpeg

    // Negative times such as -1 are valid results, so no ordinary number can mark a refusal; an
    // infinity can.
    const double invalid = -std::numeric_limits<double>::infinity();
    QTest::newRow("seconds") << "2" << 2.0;
    QTest::newRow("seconds with a fraction") << "2.5" << 2.5;
    QTest::newRow("minutes and seconds") << "0:02" << 2.0;
    QTest::newRow("one-digit clock parts") << "1:5" << 65.0;
    QTest::newRow("hours, minutes, seconds") << "0:0:2" << 2.0;
    QTest::newRow("the placeholder's form") << "00:01:30.250" << 90.25;
    QTest::newRow("four-digit hours") << "1234:00:00" << 1234.0 * 3600;
    QTest::newRow("unit s") << "2s" << 2.0;
    QTest::newRow("unit ms") << "2500ms" << 2.5;
    QTest::newRow("unit us") << "1500000us" << 1.5;
    QTest::newRow("negative") << "-1" << -1.0;
    QTest::newRow("negative clock") << "-0:05" << -5.0;
    // Beside a minutes part the seconds must stay below 60, so 1:60 is refused and not read as
    // 120.
    QTest::newRow("sixty seconds on a clock") << "1:60" << invalid;
    QTest::newRow("five-digit hours") << "12345:00:00" << invalid;
    QTest::newRow("two fractions") << "2.5.1" << invalid;
    QTest::newRow("words") << "abc" << invalid;
    QTest::newRow("unknown unit") << "2min" << invalid;
    QTest::newRow("empty") << "" << invalid;
}

void TestTrimCommand::times_read_as_ffmpeg_reads_them()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    const std::optional<double> parsed = parse_ffmpeg_time(text);
    // An empty optional is the one accepted answer here. If a value came back, the failure message
    // shows it.
    if (std::isinf(seconds)) {
        QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(0))));
    } else {
        QVERIFY(parsed);
        QCOMPARE(*parsed, seconds);
    }
}

// A start past the end gave "Done!" and a 262-byte MP4 without streams; an end before the start
// failed only inside ffmpeg ("-to value smaller than -ss").
void TestTrimCommand::empty_cuts_are_refused_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<double>("file_duration"); // 0: the probe failed
    QTest::addColumn<QString>("refusal");      // "": the cut runs

    // A known length is quoted with hours and milliseconds, 10.0 as 00:00:10.000. The times
    // themselves are repeated as typed, so 0:20 is not rewritten as 00:00:20.
    const QString lasts = QStringLiteral(" (the file lasts 00:00:10.000).");
    QTest::newRow("start past the end")
        << "00:00:20"
        << ""
        << "" << 10.0 << "Start time 00:00:20 is at or past the end" + lasts;
    // The boundary counts as empty: from 10 s to 10 s nothing is left. At 9.9 s, in a later row,
    // 0.1 s remains and the cut runs.
    QTest::newRow("start at the end")
        << "10"
        << ""
        << "" << 10.0 << "Start time 10 is at or past the end" + lasts;
    QTest::newRow("start past the end, end after it")
        << "0:20"
        << "0:30"
        << "" << 10.0 << "Start time 0:20 is at or past the end" + lasts;
    QTest::newRow("start past the end, with a duration")
        << "15.5"
        << ""
        << "5" << 10.0 << "Start time 15.5 is at or past the end" + lasts;
    QTest::newRow("start just before the end") << "9.9"
                                               << ""
                                               << "" << 10.0 << "";
    QTest::newRow("end before the start")
        << "00:00:05"
        << "00:00:03"
        << "" << 10.0 << "End time 00:00:03 is not after the start time 00:00:05" + lasts;
    // The times are compared as seconds, not as text: 5 and 0:05 are both 5.0, which leaves a cut
    // of length 0.
    QTest::newRow("end equal to the start, written otherwise")
        << "5"
        << "0:05"
        << "" << 10.0 << "End time 0:05 is not after the start time 5" + lasts;
    // Without a start the end is measured from 0, and the message names the start of the file
    // because there is no typed time to quote.
    QTest::newRow("end at 0 without a start")
        << ""
        << "0"
        << "" << 10.0 << "End time 0 is not after the start of the file" + lasts;
    QTest::newRow("end past the end of the file") << "2"
                                                  << "00:01:00"
                                                  << "" << 10.0 << "";
    QTest::newRow("duration 0") << "2"
                                << ""
                                << "0" << 10.0 << "Duration 0 is not above 0 seconds" + lasts;
    QTest::newRow("negative duration")
        << ""
        << ""
        << "-3" << 10.0 << "Duration -3 is not above 0 seconds" + lasts;
    // An end makes the duration irrelevant, as in the argument list, so its 0 must not cause a
    // refusal: the cut is 2 s to 4 s.
    QTest::newRow("the end wins over a duration of 0") << "2"
                                                       << "4"
                                                       << "0" << 10.0 << "";
    QTest::newRow("a whole copy") << ""
                                  << ""
                                  << "" << 10.0 << "";
    // Without a probed length only what needs none is refused.
    QTest::newRow("unknown length: start far out runs") << "00:20:00"
                                                        << ""
                                                        << "" << 0.0 << "";
    // Comparing the two times needs no file length; the message then ends without the part in
    // brackets.
    QTest::newRow("unknown length: end before the start")
        << "8"
        << "3"
        << "" << 0.0 << "End time 3 is not after the start time 8.";
    QTest::newRow("unknown length: duration 0")
        << ""
        << ""
        << "0ms" << 0.0 << "Duration 0ms is not above 0 seconds.";
    // What ffmpeg would not read either is left for it to report.
    QTest::newRow("unreadable start") << "soon"
                                      << "1"
                                      << "" << 10.0 << "";
    QTest::newRow("unreadable end") << "5"
                                    << "later"
                                    << "" << 10.0 << "";
}

// refuse_empty_trim() reports through an exception and returns normally for a cut that may run.
// The message then stays empty, which is what such rows expect. An exception of another type is
// not caught here and fails the test.
void TestTrimCommand::empty_cuts_are_refused()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, duration);
    QFETCH(double, file_duration);
    QFETCH(QString, refusal);

    QString message;
    try {
        refuse_empty_trim({.input_path = "IN",
                           .output_path = "OUT",
                           .start_time = start,
                           .end_time = end,
                           .duration = duration},
                          file_duration);
    } catch (const UserError &error) {
        message = error.message();
    }
    QCOMPARE(message, refusal);
}

QTEST_GUILESS_MAIN(TestTrimCommand)
#include "test_trim_command.moc"
