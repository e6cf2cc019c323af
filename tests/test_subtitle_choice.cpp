/*
 * Tests how subtitle tracks are listed and how the user's choice becomes something to burn. Probe
 * results are built from JSON in ffprobe's form and go to subtitle_track_options for the list, or
 * to a SubtitleChoice together with the chosen row and the external path. From there selection_for
 * gives a selection, nothing, or a UserError with the refusal text, while file_to_detect names the
 * external file whose codec is wanted, or gives an empty string. initTestCase writes the one real
 * subtitle file; the tables refer to it as SRT and to its folder as DIR, and the test bodies put
 * in the real paths.
 */
#include "app/engine/commands/subtitle_choice.h"
#include "app/engine/media/probe.h"
#include "app/engine/system/user_error.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <vector>

using namespace reelsmith;

// Lets these types be used as table columns with addColumn and QFETCH. The macro has to stand
// outside any namespace, hence the full names.
Q_DECLARE_METATYPE(std::optional<reelsmith::SubtitleSelection>)
Q_DECLARE_METATYPE(std::optional<reelsmith::SubtitleTrackRow>)
Q_DECLARE_METATYPE(std::optional<reelsmith::MediaInfo>)

namespace {

// Handed to the choice as video_refusal and expected back as the error's message, so the tests
// show that the caller's text is passed on unchanged.
const QString VIDEO_REFUSAL = QStringLiteral("Subtitle burn-in requires a video output format.");

// A probed input with a video stream and one subtitle stream. The subtitle is stream 1 of the file
// but track 0 among the subtitles, so embedded(0) selects it. The codec is pasted into the JSON as
// it is and must not contain quotes or backslashes.
std::optional<MediaInfo> one_track_info(const char *codec)
{
    return test::probe_result_with_streams(QByteArray(R"([{"index": 0, "codec_type": "video"},
                                            {"index": 1, "codec_type": "subtitle",
                                             "codec_name": ")") +
                                           codec + "\"}]");
}

// The index counts subtitle streams from 0, while texts shown to the user count from 1:
// embedded(1) is "Subtitle track 2". The codec stays unset, so the one in an expected selection
// has to come from a probe result.
SubtitleTrackRow embedded(int index)
{
    return {.type = QStringLiteral("embedded"), .index = index};
}

const SubtitleTrackRow EXTERNAL_ROW{.type = QStringLiteral("external")};

} // namespace

class TestSubtitleChoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void track_options_name_codec_language_title_and_kind_data();
    void track_options_name_codec_language_title_and_kind();
    void track_options_frame_the_streams_with_the_fixed_rows();

    void burning_possible_data();
    void burning_possible();

    void selection_data();
    void selection();
    void file_to_detect_data();
    void file_to_detect();

private:
    // Removed with its contents when the test object is destroyed, so the folder and the file in
    // it outlast the single tests.
    QTemporaryDir _dir;
    QString _srt;
};

void TestSubtitleChoice::initTestCase()
{
    // If a check in initTestCase fails, Qt Test skips the tests, so they do not run without the
    // file.
    QVERIFY(_dir.isValid());
    _srt = _dir.filePath(QStringLiteral("subs.srt"));
    QFile file(_srt);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One complete SRT cue. The QFile closes at the end of this function, which flushes the text
    // to disk before a test looks for the file.
    file.write("1\n00:00:00,000 --> 00:00:01,000\nHi\n");
}

void TestSubtitleChoice::track_options_name_codec_language_title_and_kind_data()
{
    QTest::addColumn<QByteArray>("stream"); // one subtitle stream of ffprobe's JSON
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("codec"); // the row's codec

    QTest::newRow("subrip with language and title")
        << QByteArray(R"({"codec_type": "subtitle", "codec_name": "subrip",
                          "tags": {"language": "eng", "title": "Forced"}})")
        << "Embedded 1: subrip (eng) - Forced - text"
        << "subrip";
    // Without tags the language is shown as "und", and the title is left out together with its
    // dash.
    QTest::newRow("PGS without tags")
        << QByteArray(R"({"codec_type": "subtitle", "codec_name": "hdmv_pgs_subtitle"})")
        << "Embedded 1: hdmv_pgs_subtitle (und) - image-based"
        << "hdmv_pgs_subtitle";
    // Tag names are also accepted in capitals. The codec is lower-cased both in the text and in
    // the row: "ASS" becomes "ass".
    QTest::newRow("upper-case tag names, codec lower-cased")
        << QByteArray(R"({"codec_type": "subtitle", "codec_name": "ASS",
                          "tags": {"LANGUAGE": "ger", "TITLE": "Signs"}})")
        << "Embedded 1: ass (ger) - Signs - text"
        << "ass";
    // An empty tag counts as absent: language "" gives way to LANGUAGE "fre", and title "" to
    // TITLE "X".
    QTest::newRow("empty lower-case tags fall back to the upper-case ones")
        << QByteArray(R"({"codec_type": "subtitle", "codec_name": "webvtt",
                          "tags": {"language": "", "LANGUAGE": "fre", "title": "", "TITLE": "X"}})")
        << "Embedded 1: webvtt (fre) - X - text"
        << "webvtt";
    // A stream without a codec name is still listed, as "unknown", and is described as image-based
    // rather than text.
    QTest::newRow("no codec name") << QByteArray(R"({"codec_type": "subtitle", "tags": {}})")
                                   << "Embedded 1: unknown (und) - image-based"
                                   << "unknown";
}

void TestSubtitleChoice::track_options_name_codec_language_title_and_kind()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, text);
    QFETCH(QString, codec);

    // The video stream in front shows that numbering skips other kinds: the subtitle is second in
    // the array, yet the expected row has index 0 and its text says "Embedded 1".
    const std::vector<SubtitleTrackOption> options = subtitle_track_options(
        test::probe_result_with_streams("[{\"codec_type\": \"video\"}, " + stream + "]"));
    const std::vector<SubtitleTrackOption> expected{
        {.text = "No subtitle track"},
        {.text = text, .row = SubtitleTrackRow{.type = "embedded", .index = 0, .codec = codec}},
        {.text = "External subtitle file", .row = EXTERNAL_ROW},
    };
    // Compares the whole list, so an extra row, a lost one or a changed order fails as well as a
    // wrong text.
    QCOMPARE(options, expected);
}

void TestSubtitleChoice::track_options_frame_the_streams_with_the_fixed_rows()
{
    // The streams in ffprobe's order, numbered among the subtitle streams only.
    const std::vector<SubtitleTrackOption> options =
        subtitle_track_options(test::two_subtitle_tracks_info());
    // A wrong size ends the test here, before the fixed positions below are read.
    QCOMPARE(options.size(), std::size_t(4));
    QCOMPARE(options[0], SubtitleTrackOption{.text = "No subtitle track"});
    QCOMPARE(options[1].text, QStringLiteral("Embedded 1: subrip (eng) - Forced - text"));
    QCOMPARE(options[2].text, QStringLiteral("Embedded 2: hdmv_pgs_subtitle (und) - image-based"));
    // The second subtitle has index 1 in its row and number 2 in its text. Both have to move
    // together if the numbering changes.
    QCOMPARE(options[2].row,
             std::optional<SubtitleTrackRow>(
                 {.type = "embedded", .index = 1, .codec = "hdmv_pgs_subtitle"}));
    QCOMPARE(options[3].row, std::optional<SubtitleTrackRow>(EXTERNAL_ROW));

    // Before any input, or after a failed probe: the two fixed rows only.
    const std::vector<SubtitleTrackOption> fixed{
        {.text = "No subtitle track"},
        {.text = "External subtitle file", .row = EXTERNAL_ROW},
    };
    QCOMPARE(subtitle_track_options(std::nullopt), fixed);
    // An input that was probed but has no subtitle streams gives the same list as no probe at all.
    QCOMPARE(
        subtitle_track_options(test::probe_result_with_streams(R"([{"codec_type": "video"}])")),
        fixed);
}

void TestSubtitleChoice::burning_possible_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("possible");

    QTest::newRow(".mp4") << ".mp4" << true;
    QTest::newRow(".mkv") << ".mkv" << true;
    QTest::newRow(".gif: a picture without sound") << ".gif" << true;
    // Sound-only formats cannot carry burned-in subtitles. The rows below show that letter case
    // does not matter and that a full path is accepted, in which case its ending decides.
    QTest::newRow(".flac") << ".flac" << false;
    QTest::newRow(".MP3, any letter case") << ".MP3" << false;
    QTest::newRow("a whole output path") << "/out/song.m4a" << false;
}

void TestSubtitleChoice::burning_possible()
{
    QFETCH(QString, extension);
    QFETCH(bool, possible);
    QCOMPARE(subtitle_burning_possible(extension), possible);
}

void TestSubtitleChoice::selection_data()
{
    QTest::addColumn<bool>("burn");
    QTest::addColumn<bool>("video_output");
    QTest::addColumn<std::optional<SubtitleTrackRow>>("row");
    QTest::addColumn<QString>("file"); // external path; SRT: a real .srt, DIR: a folder
    // listed and file_info are separate because the input being checked need not be the one that
    // filled the list. The rows below cover them differing and either or both being empty.
    QTest::addColumn<std::optional<MediaInfo>>("listed");    // what the list was filled from
    QTest::addColumn<std::optional<MediaInfo>>("file_info"); // the probe of the input checked
    // An empty selection has two meanings, told apart by the last column. With an empty refusal
    // the call returns nothing to burn; with a text it must throw a UserError with that message.
    QTest::addColumn<std::optional<SubtitleSelection>>("selection");
    QTest::addColumn<QString>("refusal");

    const std::optional<SubtitleSelection> none;
    const std::optional<MediaInfo> unprobed;
    const std::optional<MediaInfo> two_tracks = test::two_subtitle_tracks_info();
    const std::optional<SubtitleTrackRow> no_row;
    const std::optional<SubtitleTrackRow> external = EXTERNAL_ROW;

    // The output has no video and the external path is empty, each of which is refused when burn
    // is on. With burn off neither is reported, so that flag is decided first.
    QTest::newRow("unchecked: nothing to burn, whatever else")
        << false << false << external << "" << two_tracks << unprobed << none << "";
    QTest::newRow("no track chosen")
        << true << true << no_row << "" << two_tracks << unprobed << none
        << "Select a subtitle track or external subtitle file to burn.";
    // The output is refused before the missing track.
    QTest::newRow("output without video, no track chosen")
        << true << false << no_row << "" << unprobed << unprobed << none << VIDEO_REFUSAL;
    // The file exists here, so the output format alone causes the refusal.
    QTest::newRow("output without video, external file")
        << true << false << external << "SRT" << unprobed << unprobed << none << VIDEO_REFUSAL;
    QTest::newRow("external, path empty")
        << true << true << external << "" << two_tracks << unprobed << none
        << "Select an external subtitle file to burn.";
    QTest::newRow("external file missing")
        << true << true << external << "/no/such.srt" << two_tracks << unprobed << none
        << "External subtitle file does not exist.";
    // The folder does exist, but it gets the same refusal as a path that does not: existence is
    // not enough, it has to be a file.
    QTest::newRow("external path names a folder")
        << true << true << external << "DIR" << two_tracks << unprobed << none
        << "External subtitle file does not exist.";
    // The codec in the result is the one the test body passes to selection_for, and the stream
    // index stays empty. A selection thus holds a path or an index, not both.
    QTest::newRow("external file: its detected codec")
        << true << true << external << "SRT" << two_tracks << unprobed
        << std::optional<SubtitleSelection>(
               {.subtitle_path = "SRT", .subtitle_stream_index = {}, .subtitle_codec = "subrip"})
        << "";
    // file_info is empty, so track index 1 is looked up in the listed input, and the codec comes
    // from that input's second subtitle.
    QTest::newRow("embedded track 2 of the listed input")
        << true << true << std::optional<SubtitleTrackRow>(embedded(1)) << "" << two_tracks
        << unprobed
        << std::optional<SubtitleSelection>({.subtitle_path = "",
                                             .subtitle_stream_index = 1,
                                             .subtitle_codec = "hdmv_pgs_subtitle"})
        << "";

    // In a batch the list comes from the first input, but every input must hold the chosen
    // track, and its own codec decides between text and picture burning.
    QTest::newRow("embedded track 2, this input has one track")
        << true << true << std::optional<SubtitleTrackRow>(embedded(1)) << "" << two_tracks
        << one_track_info("subrip") << none << "Subtitle track 2 was not found in the input file.";
    // Both inputs have a track 1, but the codecs differ. The result takes "dvd_subtitle" from the
    // input being checked, not "subrip" from the listed one, so file_info has priority when
    // present.
    QTest::newRow("embedded track 1, codec of this input, lower-cased")
        << true << true << std::optional<SubtitleTrackRow>(embedded(0)) << "" << two_tracks
        << one_track_info("DVD_SUBTITLE")
        << std::optional<SubtitleSelection>(
               {.subtitle_path = "", .subtitle_stream_index = 0, .subtitle_codec = "dvd_subtitle"})
        << "";
    QTest::newRow("embedded track 1, an input not probed is checked against the listed one")
        << true << true << std::optional<SubtitleTrackRow>(embedded(0)) << "" << two_tracks
        << unprobed
        << std::optional<SubtitleSelection>(
               {.subtitle_path = "", .subtitle_stream_index = 0, .subtitle_codec = "subrip"})
        << "";
    // With no probe result to look in, even the first track counts as not found. The message shows
    // index 0 as track 1.
    QTest::newRow("embedded track 1, nothing listed and nothing probed")
        << true << true << std::optional<SubtitleTrackRow>(embedded(0)) << "" << unprobed
        << unprobed << none << "Subtitle track 1 was not found in the input file.";
}

void TestSubtitleChoice::selection()
{
    QFETCH(bool, burn);
    QFETCH(bool, video_output);
    QFETCH(std::optional<SubtitleTrackRow>, row);
    QFETCH(QString, file);
    QFETCH(std::optional<MediaInfo>, listed);
    QFETCH(std::optional<MediaInfo>, file_info);
    QFETCH(std::optional<SubtitleSelection>, selection);
    QFETCH(QString, refusal);

    // The replacement is case-sensitive, so "/no/such.srt" keeps its name and still points to no
    // file.
    file.replace(QStringLiteral("SRT"), _srt);
    file.replace(QStringLiteral("DIR"), _dir.path());
    // The expected path holds the same mark as the input and needs the same replacement, or the
    // comparison would be with the bare word SRT.
    if (selection)
        selection->subtitle_path.replace(QStringLiteral("SRT"), _srt);

    const SubtitleChoice choice{.burn = burn,
                                .video_output = video_output,
                                .video_refusal = VIDEO_REFUSAL,
                                .row = row,
                                .external_path = file,
                                .listed_info = listed};
    try {
        // "subrip" stands for what detect_subtitle_codec said of the external file.
        QCOMPARE(choice.selection_for(file_info, QStringLiteral("subrip")), selection);
        // Reached only when the call did not throw. For a row that expects a refusal, an empty
        // result would pass the comparison above, so this line makes it fail.
        QVERIFY2(refusal.isEmpty(), "no refusal");
    } catch (const UserError &error) {
        // A throw in a row without a refusal fails here too, because the error's message is then
        // compared with an empty string.
        QCOMPARE(error.message(), refusal);
    }
}

// The file is named only if burning is on, the output has video, the external row is chosen and
// the path is a file. Each later row breaks one of these conditions and leaves the others true, so
// it shows that the condition counts on its own.
void TestSubtitleChoice::file_to_detect_data()
{
    QTest::addColumn<bool>("burn");
    QTest::addColumn<bool>("video_output");
    QTest::addColumn<std::optional<SubtitleTrackRow>>("row");
    QTest::addColumn<QString>("file"); // SRT stands for a real .srt, DIR for a folder
    QTest::addColumn<bool>("detected");

    const std::optional<SubtitleTrackRow> external = EXTERNAL_ROW;
    QTest::newRow("external file") << true << true << external << "SRT" << true;
    QTest::newRow("unchecked") << false << true << external << "SRT" << false;
    QTest::newRow("output without video") << true << false << external << "SRT" << false;
    QTest::newRow("no track chosen")
        << true << true << std::optional<SubtitleTrackRow>() << "SRT" << false;
    // The external path is still filled in while an embedded track is chosen. The row decides, so
    // the leftover path must not lead to a detection.
    QTest::newRow("embedded track")
        << true << true << std::optional<SubtitleTrackRow>(embedded(0)) << "SRT" << false;
    QTest::newRow("path empty") << true << true << external << "" << false;
    QTest::newRow("file missing") << true << true << external << "/no/such.srt" << false;
    QTest::newRow("a folder") << true << true << external << "DIR" << false;
}

void TestSubtitleChoice::file_to_detect()
{
    QFETCH(bool, burn);
    QFETCH(bool, video_output);
    QFETCH(std::optional<SubtitleTrackRow>, row);
    QFETCH(QString, file);
    QFETCH(bool, detected);

    file.replace(QStringLiteral("SRT"), _srt);
    file.replace(QStringLiteral("DIR"), _dir.path());
    // video_refusal and listed_info keep their defaults, since nothing is expected to be refused
    // here: an unusable choice gives an empty string where selection_for would throw.
    const SubtitleChoice choice{
        .burn = burn, .video_output = video_output, .row = row, .external_path = file};
    // Qt treats a null QString and an empty one as equal, so either passes for "nothing to
    // detect".
    QCOMPARE(choice.file_to_detect(), detected ? _srt : QString());
}

// Creates a QCoreApplication only, so this test runs without a display. A test that needs widgets
// would require QTEST_MAIN instead.
QTEST_GUILESS_MAIN(TestSubtitleChoice)
#include "test_subtitle_choice.moc"
