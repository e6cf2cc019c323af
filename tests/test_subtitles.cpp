/*
 * Checks the helpers that find a subtitle's codec, write the ffmpeg filter text that burns it in
 * and merge that text into an argument list. Most tests are tables: a slot ending in _data adds
 * the rows, and the slot of the same name runs once for each. Codec detection is tried without
 * ffprobe, with a fake one placed on PATH and with the real one. The filter text is compared as a
 * string and also given to the real ffmpeg, since only that shows the escaping is understood.
 * Tests that need the real tools are skipped where these are not installed.
 */
#include "app/engine/commands/subtitles.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace reelsmith;

// These let the types travel through Qt Test's data columns; the macros must stand at global
// scope, ahead of the first use.
Q_DECLARE_METATYPE(reelsmith::Platform)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// The cue runs from 0 to 5 seconds, so the first frame of a clip already shows its text. The burn
// test depends on that.
const QByteArray SUBRIP_TEXT = "1\n00:00:00,000 --> 00:00:05,000\nHELLO WORLD\n";

// Both programs have to be on PATH; findExecutable returns an empty string for one it does not
// find.
bool have_ffmpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

// The first frame of a small black picture, after video_filter when one is given.
QByteArray black_frame(const QString &video_filter, QString *log)
{
    // The lavfi source makes the picture itself, so no input file is needed. At 160x90 and one
    // byte a pixel, a complete gray frame is 14400 bytes.
    QStringList args{"-f", "lavfi", "-i", "color=c=black:s=160x90:d=1"};
    if (!video_filter.isEmpty())
        args << "-vf" << video_filter;
    return test::first_gray_frame(args, log);
}

} // namespace

class TestSubtitles : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the others and runs none of them if it fails.
    void initTestCase();

    void constant_sets();
    void text_codec_data();
    void text_codec();

    void detect_without_ffprobe_data();
    void detect_without_ffprobe();
    void detect_from_probe_answer_data();
    void detect_from_probe_answer();
    void detect_with_real_ffprobe_data();
    void detect_with_real_ffprobe();

    void escaped_path_data();
    void escaped_path();
    void relative_path_is_made_absolute();
    void subtitles_filter_data();
    void subtitles_filter();
    void special_file_names_burn_data();
    void special_file_names_burn();

    void append_video_filter_data();
    void append_video_filter();
    void extract_video_filter_data();
    void extract_video_filter();
    void bitmap_graph_data();
    void bitmap_graph();

private:
    // Shared by all tests, so file and folder names must not clash in a way that matters. The
    // folder is deleted together with the test object.
    QTemporaryDir _dir;
};

void TestSubtitles::initTestCase()
{
    QVERIFY(_dir.isValid());
    // An empty settings folder: no chosen FFmpeg folder, so the search goes to PATH.
    QVERIFY(QDir().mkpath(_dir.filePath("appdata")));
    // Must come before the detection tests: a tools folder chosen in the user's own settings could
    // otherwise be found in place of the PATH they prepare.
    test::use_settings_root(_dir.filePath("appdata"));
}

void TestSubtitles::constant_sets()
{
    // Sets compare without order, but a codec added or removed on one side only fails the test.
    QCOMPARE(TEXT_SUBTITLE_CODECS,
             (QSet<QString>{"text",
                            "webvtt",
                            "mov_text",
                            "ass",
                            "realtext",
                            "subrip",
                            "jacosub",
                            "ssa",
                            "subviewer1",
                            "srt",
                            "mpl2",
                            "microdvd",
                            "vplayer",
                            "subviewer"}));
    QCOMPARE(TEXT_SUBTITLE_EXTENSIONS, (QSet<QString>{".srt", ".ass", ".ssa", ".vtt"}));
    // No extension is in both sets, so an extension alone settles whether a file is handled as
    // text or as images.
    QCOMPARE(BITMAP_SUBTITLE_EXTENSIONS, (QSet<QString>{".sup", ".sub", ".idx"}));
}

void TestSubtitles::text_codec_data()
{
    QTest::addColumn<std::optional<QString>>("codec");
    QTest::addColumn<bool>("text");

    QTest::newRow("subrip") << std::optional<QString>("subrip") << true;
    QTest::newRow("SubRip in mixed case") << std::optional<QString>("SubRip") << true;
    QTest::newRow("SUBRIP") << std::optional<QString>("SUBRIP") << true;
    QTest::newRow("mov_text") << std::optional<QString>("mov_text") << true;
    QTest::newRow("webvtt") << std::optional<QString>("webvtt") << true;
    QTest::newRow("PGS is image-based") << std::optional<QString>("hdmv_pgs_subtitle") << false;
    QTest::newRow("DVD is image-based") << std::optional<QString>("dvd_subtitle") << false;
    // An empty and an absent name are valid input and both count as not text.
    QTest::newRow("empty name") << std::optional<QString>("") << false;
    QTest::newRow("absent name") << std::optional<QString>() << false;
}

void TestSubtitles::text_codec()
{
    QFETCH(std::optional<QString>, codec);
    QFETCH(bool, text);
    QCOMPARE(is_text_subtitle_codec(codec), text);
}

void TestSubtitles::detect_without_ffprobe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("codec");

    QTest::newRow(".srt") << "a.srt"
                          << "subrip";
    QTest::newRow(".ass") << "a.ass"
                          << "ass";
    QTest::newRow(".ssa") << "a.ssa"
                          << "ssa";
    QTest::newRow(".vtt") << "a.vtt"
                          << "webvtt";
    // The extension is matched without regard to case.
    QTest::newRow(".SUP in upper case") << "a.SUP"
                                        << "hdmv_pgs_subtitle";
    QTest::newRow(".sub") << "a.sub"
                          << "dvd_subtitle";
    QTest::newRow(".idx") << "a.idx"
                          << "dvd_subtitle";
    // An unknown extension gives an empty string, not an error, and so does a name without one.
    QTest::newRow(".txt") << "a.txt"
                          << "";
    QTest::newRow("no extension") << "subtitles"
                                  << "";
}

// No ffprobe anywhere: the extension decides, and the answer comes at once.
void TestSubtitles::detect_without_ffprobe()
{
    QFETCH(QString, name);
    QFETCH(QString, codec);
    const QString empty = _dir.filePath("no-tools");
    QVERIFY(QDir().mkpath(empty));
    // PATH now names only an empty folder, and the settings name no other, so the search for
    // ffprobe finds nothing.
    const test::EnvironmentGuard path("PATH", QFile::encodeName(empty));
    const QString file = _dir.filePath(name);
    // Each row gets the same SubRip text. That a.SUP is still reported as PGS shows that the
    // content is not looked at here.
    QVERIFY(test::write_file(file, SUBRIP_TEXT));
    QCOMPARE(detect_subtitle_codec(file), codec);
}

void TestSubtitles::detect_from_probe_answer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("codec");

    // The name ends in .sup, which alone would give PGS, so "ass" can come only from the probe.
    // The video stream is passed over and the second subtitle stream ignored.
    QTest::newRow("first subtitle stream, lower-cased, whatever the extension")
        << "a.sup"
        << R"({"streams": [{"codec_type": "video", "codec_name": "h264"},
                           {"codec_type": "subtitle", "codec_name": "ASS"},
                           {"codec_type": "subtitle", "codec_name": "hdmv_pgs_subtitle"}]})"
        << 0 << "ass";
    // By its extension this file would be subrip. The empty result shows that a subtitle stream,
    // once found, rules out the guess even when it has no codec name.
    QTest::newRow("subtitle stream without a codec name")
        << "a.srt"
        << R"({"streams": [{"codec_type": "subtitle"}]})" << 0 << "";
    QTest::newRow("no subtitle stream: by extension")
        << "a.vtt"
        << R"({"streams": [{"codec_type": "video", "codec_name": "h264"}]})" << 0 << "webvtt";
    // The exit status of 1 marks the probe as failed, so .idx decides.
    QTest::newRow("failed probe: by extension") << "a.idx"
                                                << "{}" << 1 << "dvd_subtitle";
}

void TestSubtitles::detect_from_probe_answer()
{
    QFETCH(QString, name);
    QFETCH(QString, answer);
    QFETCH(int, exit_code);
    QFETCH(QString, codec);
    // The row's name becomes part of the folder name, and a colon in it would split the PATH entry
    // in two. "failed probe: by extension" becomes "fake-failed probe_ by extension".
    const QString folder =
        _dir.filePath(QStringLiteral("fake-%1").arg(QTest::currentDataTag()).replace(':', '_'));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(!test::write_fake_ffprobe(folder, answer.toUtf8(), exit_code).isEmpty());
    const test::EnvironmentGuard path("PATH", QFile::encodeName(folder));
    // This test writes no subtitle file: the codec follows from the fake's answer or from the
    // name.
    QCOMPARE(detect_subtitle_codec(_dir.filePath(name)), codec);
}

void TestSubtitles::detect_with_real_ffprobe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("codec");

    QTest::newRow("SubRip file") << "real.srt" << SUBRIP_TEXT << "subrip";
    // The probe wins over the extension, which would have said PGS.
    QTest::newRow("SubRip text named .sup") << "named.sup" << SUBRIP_TEXT << "subrip";
    // ffprobe finds no subtitles in these 64 equal bytes, so the upper-case extension decides.
    QTest::newRow("unreadable .SUP")
        << "broken.SUP" << QByteArray(64, '\x07') << "hdmv_pgs_subtitle";
    // ffprobe reads a text file as ANSI art video: no subtitle stream, and .txt is no guess.
    QTest::newRow("text file .txt") << "notes.txt" << QByteArray("just notes\n") << "";
}

void TestSubtitles::detect_with_real_ffprobe()
{
    // Reports the row as skipped, not failed, on a machine without the tools.
    if (!have_ffmpeg())
        QSKIP("ffmpeg and ffprobe are not installed");
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, codec);
    const QString file = _dir.filePath(name);
    QVERIFY(test::write_file(file, content));
    QCOMPARE(detect_subtitle_codec(file), codec);
}

void TestSubtitles::escaped_path_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    // ffmpeg reads the text twice: first the graph, where the quotes are removed, then the
    // filter's options, where the remaining backslashes are resolved. A colon inside the quotes
    // therefore needs one backslash. An apostrophe cannot stand inside quotes, so the quote is
    // closed, the apostrophe is written with three backslashes and the quote is opened again. In
    // these C++ literals each backslash appears doubled.
    const Platform posix = Platform::Posix;
    const Platform windows = Platform::Windows;
    QTest::newRow("posix: colon") << posix << "/media/a:b.srt"
                                  << "/media/a\\:b.srt";
    // "\'" inside filename='...' ended the quote and ffmpeg failed to parse the options.
    QTest::newRow("posix: apostrophe closes, escapes and reopens the quote")
        << posix << "/subs/it's.srt"
        << "/subs/it'\\\\\\''s.srt";
    QTest::newRow("posix: apostrophe and colon") << posix << "/subs/it's a:b.srt"
                                                 << "/subs/it'\\\\\\''s a\\:b.srt";
    // A backslash is part of a file name here; turned into "/" it named another file.
    QTest::newRow("posix: backslash is doubled") << posix << "/subs/back\\slash.srt"
                                                 << "/subs/back\\\\slash.srt";
    // "./" is dropped, "x/.." cancels out and the double slash shrinks to one. Comma, semicolon
    // and brackets separate filters in a graph, but the surrounding quotes already protect them.
    QTest::newRow("posix: tidied, other characters untouched")
        << posix << "/subs/./x/..//a b, c; [d].srt"
        << "/subs/a b, c; [d].srt";
    // The backslash in front of the colon is still there in the result, so separators have to be
    // turned into slashes before the colon is escaped.
    QTest::newRow("windows: drive colon escaped, backslashes become slashes")
        << windows << "C:\\Subs\\it's.srt"
        << "C\\:/Subs/it'\\\\\\''s.srt";
    QTest::newRow("windows: tidied") << windows << "D:/Films/../Subs\\\\x.srt"
                                     << "D\\:/Subs/x.srt";
    // The two leading slashes mark a network share and are kept, although double slashes elsewhere
    // are reduced to one.
    QTest::newRow("windows: network share") << windows << "\\\\server\\share\\s.srt"
                                            << "//server/share/s.srt";
}

void TestSubtitles::escaped_path()
{
    QFETCH(Platform, platform);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // The platform is an argument, so both sets of rules are tested on whichever system runs this.
    QCOMPARE(_escape_subtitles_filter_path(path, platform), expected);
}

void TestSubtitles::relative_path_is_made_absolute()
{
    // The current folder is expected unescaped, so this holds for a working folder whose path has
    // no colon, apostrophe or backslash.
    QCOMPARE(_escape_subtitles_filter_path("subs.srt", Platform::Posix),
             QDir::currentPath() + "/subs.srt");
}

void TestSubtitles::subtitles_filter_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("subtitle_path");
    QTest::addColumn<std::optional<int>>("index");
    QTest::addColumn<QString>("expected");

    // An empty subtitle path means that the subtitles are inside the input itself. si counts
    // subtitle streams from 0, so si=2 is the third of them.
    QTest::newRow("embedded track 2 of the input")
        << "/in/clip.mkv"
        << "" << std::optional<int>(2) << "subtitles=filename='/in/clip.mkv':si=2";
    // With an external path the input is not mentioned, and without an index the si option is left
    // out.
    QTest::newRow("external file, no index")
        << "/in/clip.mkv"
        << "/subs/a.srt" << std::optional<int>() << "subtitles=filename='/subs/a.srt'";
    QTest::newRow("external file with an index")
        << "/in/clip.mkv"
        << "/subs/a.mkv" << std::optional<int>(0) << "subtitles=filename='/subs/a.mkv':si=0";
    // The input's path goes through the same escaping as an external file's.
    QTest::newRow("escaped input path")
        << "/in/it's a:b.mkv"
        << "" << std::optional<int>(1) << "subtitles=filename='/in/it'\\\\\\''s a\\:b.mkv':si=1";
}

void TestSubtitles::subtitles_filter()
{
    QFETCH(QString, input);
    QFETCH(QString, subtitle_path);
    QFETCH(std::optional<int>, index);
    QFETCH(QString, expected);
    QCOMPARE(build_subtitles_filter(input, subtitle_path, index), expected);
}

void TestSubtitles::special_file_names_burn_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("apostrophe and colon") << "it's a:b.srt";
    QTest::newRow("backslash") << "back\\slash.srt";
    QTest::newRow("blanks, comma, semicolon, brackets") << "a b, c; [d].srt";
}

// ffmpeg itself reads the filter text: the subtitle file is found and its text is drawn.
void TestSubtitles::special_file_names_burn()
{
    if (!have_ffmpeg())
        QSKIP("ffmpeg and ffprobe are not installed");
    QFETCH(QString, name);
    const QString folder = _dir.filePath(QStringLiteral("burn-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString subtitle = folder + '/' + name;
    QVERIFY(test::write_file(subtitle, SUBRIP_TEXT));

    QString log;
    // The picture without subtitles is what the burned one is compared with.
    const QByteArray plain = black_frame(QString(), &log);
    // A frame of any other size means that ffmpeg did not deliver one, and its log is shown as the
    // reason.
    QVERIFY2(plain.size() == 160 * 90, qPrintable(log));
    // clip.mkv is never created: with a subtitle path given, the filter does not refer to the
    // input.
    const QString filter = build_subtitles_filter(folder + "/clip.mkv", subtitle);
    const QByteArray burnt = black_frame(filter, &log);
    QVERIFY2(burnt.size() == 160 * 90, qPrintable(filter + '\n' + log));
    const int changed = test::differing_pixels(plain, burnt);
    // A filter that draws nothing would leave 0 of the 14400 pixels different. How many the text
    // changes depends on the font, so only a lower bound is checked.
    QVERIFY2(changed >= 30, qPrintable(QString::number(changed)));
}

void TestSubtitles::append_video_filter_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");

    // Filters run from left to right, so the subtitles are drawn on the picture at its original
    // size and then scaled along with it.
    QTest::newRow("in front of an existing -vf")
        << QStringList{"-c:v", "libx264", "-vf", "scale=1280:-1", "-crf", "20"} << "SUBS"
        << QStringList{"-c:v", "libx264", "-vf", "SUBS,scale=1280:-1", "-crf", "20"};
    QTest::newRow("no video filter: appended") << QStringList{"-c:v", "libx264"} << "SUBS"
                                               << QStringList{"-c:v", "libx264", "-vf", "SUBS"};
    // A trailing -vf has no value to extend and counts as absent, so a full pair is added after
    // it.
    QTest::newRow("-vf as the last element: a second pair")
        << QStringList{"-c:v", "libx264", "-vf"} << "SUBS"
        << QStringList{"-c:v", "libx264", "-vf", "-vf", "SUBS"};
    QTest::newRow("-filter:v extended")
        << QStringList{"-filter:v", "fps=10"} << "SUBS" << QStringList{"-filter:v", "SUBS,fps=10"};
    // The search is by option name first and position second: -vf is taken although -filter:v
    // stands before it.
    QTest::newRow("-vf preferred over an earlier -filter:v")
        << QStringList{"-filter:v", "fps=10", "-vf", "hflip"} << "SUBS"
        << QStringList{"-filter:v", "fps=10", "-vf", "SUBS,hflip"};
    QTest::newRow("-vf without a value: -filter:v extended")
        << QStringList{"-filter:v", "fps=10", "-vf"} << "SUBS"
        << QStringList{"-filter:v", "SUBS,fps=10", "-vf"};
    // Later occurrences keep their values, even though they are the same option.
    QTest::newRow("only the first -vf") << QStringList{"-vf", "a", "-vf", "b"} << "SUBS"
                                        << QStringList{"-vf", "SUBS,a", "-vf", "b"};
    // Nothing is joined for an empty filter; otherwise the value would become ",a".
    QTest::newRow("empty filter: unchanged")
        << QStringList{"-vf", "a"} << "" << QStringList{"-vf", "a"};
}

void TestSubtitles::append_video_filter()
{
    QFETCH(QStringList, args);
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(_append_video_filter(args, filter), expected);
}

void TestSubtitles::extract_video_filter_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("rest");
    QTest::addColumn<QString>("filter");

    // The option leaves together with its value, so six arguments become four and the order of the
    // rest is kept. As when appending, -vf is preferred.
    QTest::newRow("-vf taken before an earlier -filter:v")
        << QStringList{"-filter:v", "fps=10", "-crf", "20", "-vf", "scale=1280:-1"}
        << QStringList{"-filter:v", "fps=10", "-crf", "20"} << "scale=1280:-1";
    QTest::newRow("-filter:v alone") << QStringList{"-c:v", "x", "-filter:v", "fps=10", "-an"}
                                     << QStringList{"-c:v", "x", "-an"} << "fps=10";
    QTest::newRow("only the first -vf")
        << QStringList{"-vf", "a", "-vf", "b"} << QStringList{"-vf", "b"} << "a";
    // An empty filter text says that there was none to take, and the arguments come back as they
    // were.
    QTest::newRow("none") << QStringList{"-c:v", "x"} << QStringList{"-c:v", "x"} << "";
    // Without a value there is nothing to take out, so the lone -vf stays in the list.
    QTest::newRow("-vf without a value")
        << QStringList{"-crf", "20", "-vf"} << QStringList{"-crf", "20", "-vf"} << "";
}

void TestSubtitles::extract_video_filter()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, rest);
    QFETCH(QString, filter);
    // The remaining arguments come first in the returned pair and the filter text second.
    const auto [actual_rest, actual_filter] = _extract_video_filter(args);
    QCOMPARE(actual_rest, rest);
    QCOMPARE(actual_filter, filter);
}

void TestSubtitles::bitmap_graph_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("graph");
    QTest::addColumn<QString>("label");

    // With nothing after the overlay, its own output label is the end of the graph.
    QTest::newRow("no video filter")
        << "0:0"
        << "0:s:1"
        << "" << test::subtitle_overlay_graph("0:s:1", "0:0") << "[subtitle_overlay]";
    // The filter takes the overlay's output as its input, so picture and subtitles are scaled
    // together, and the graph now ends in a second label.
    QTest::newRow("video filter after the overlay")
        << "0:v:0"
        << "1:s:0"
        << "scale=1280:-1"
        << test::subtitle_overlay_graph("1:s:0", "0:v:0") +
               ";[subtitle_overlay]scale=1280:-1[burned_video]"
        << "[burned_video]";
}

void TestSubtitles::bitmap_graph()
{
    QFETCH(QString, video);
    QFETCH(QString, subtitle);
    QFETCH(QString, filter);
    QFETCH(QString, graph);
    QFETCH(QString, label);
    // The name of the last output is returned beside the graph because it depends on whether a
    // filter follows the overlay.
    const auto [actual_graph, actual_label] = _build_bitmap_subtitle_graph(video, subtitle, filter);
    QCOMPARE(actual_graph, graph);
    QCOMPARE(actual_label, label);
}

// Starts a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestSubtitles)
#include "test_subtitles.moc"
