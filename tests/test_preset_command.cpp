/*
 * Checks the ffmpeg argument list that build_preset_command makes from a PresetCommandOptions,
 * without running ffmpeg. Each row holds the options, the whole expected list and the text of a
 * refusal, and argument_list compares the result item by item, so the order of arguments counts
 * too. The rows go from plain stream mapping to burning text subtitles, burning image subtitles
 * and cropping odd picture sizes, then combine these.
 */
#include "app/engine/commands/preset_command.h"
#include "app/engine/system/user_error.h"
#include "support/test_support.h"

#include <QTest>

using namespace reelsmith;

// Makes the struct a Qt metatype, so that addColumn and QFETCH can carry it. The macro has to
// stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(reelsmith::PresetCommandOptions)

namespace {

const QString IN = QStringLiteral("/in/clip.mkv");
// Three filters in one chain: fit into 1080x1920 keeping the shape, centre with borders, square
// pixels. A 1000x1000 picture becomes 1080x1080 with (1920-1080)/2 = 420 rows above and below.
const QString FIT = QStringLiteral(
    "scale=1080:1920:force_original_aspect_ratio=decrease,pad=1080:1920:(ow-iw)/2:(oh-ih)/2,"
    "setsar=1");
// The -vf sits between other options, so a row can tell a filter edited in place from one taken
// out or added at the end.
const QStringList FIT_PRESET{"-c:v", "libx264", "-vf", FIT, "-r", "30", "-c:a", "aac"};

} // namespace

class TestPresetCommand : public QObject
{
    Q_OBJECT

private slots:
    void argument_list_data();
    void argument_list();
};

void TestPresetCommand::argument_list_data()
{
    QTest::addColumn<PresetCommandOptions>("options");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("refusal");

    // Adds a row that must succeed: argument_list reads the empty refusal as "no error expected".
    // Options that a row leaves out keep their defaults.
    const auto row =
        [](const char *name, const PresetCommandOptions &options, const QStringList &args) {
            QTest::newRow(name) << options << args << QString();
        };
    const QStringList x264{"-c:v", "libx264", "-crf", "22"};

    // video_stream_index counts all streams of the input, hence "0:1" and not "0:v:1". The "?"
    // lets a file without audio pass, and -sn keeps ffmpeg from picking a subtitle stream.
    row("main video stream past cover art",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .preset_args = x264,
         .video_stream_index = 1},
        QStringList{"-i", IN, "-map", "0:1", "-map", "0:a?", "-sn"} + x264 +
            QStringList{"/o/clip.mp4"});
    // Without video_stream_index the map falls back to the first video stream. It has no "?", so
    // ffmpeg fails on an input without video.
    row("no probe result: first video stream",
        {.input_path = IN, .output_path = "/o/clip.mp4", .preset_args = x264},
        QStringList{"-i", IN, "-map", "0:v:0", "-map", "0:a?", "-sn"} + x264 +
            QStringList{"/o/clip.mp4"});
    // The video index is given but not used. A single audio stream is mapped, as an MP3 file holds
    // just one.
    row("audio preset maps the first audio stream only",
        {.input_path = IN,
         .output_path = "/o/clip.mp3",
         .preset_args = {"-vn", "-c:a", "libmp3lame"},
         .video_stream_index = 1},
        {"-i", IN, "-map", "0:a:0?", "-sn", "-vn", "-c:a", "libmp3lame", "/o/clip.mp3"});
    // GIF carries no sound, so there is not even an optional audio map.
    row("GIF preset maps no audio",
        {.input_path = IN, .output_path = "/o/clip.gif", .preset_args = {"-loop", "0"}},
        {"-i", IN, "-map", "0:v:0", "-sn", "-loop", "0", "/o/clip.gif"});
    // The flag alone asks for nothing: without subtitle_path or subtitle_stream_index the list is
    // the same as with the flag off, and no error is raised.
    row("burning without path or track changes nothing",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .preset_args = x264,
         .burn_subtitles = true},
        QStringList{"-i", IN, "-map", "0:v:0", "-map", "0:a?", "-sn"} + x264 +
            QStringList{"/o/clip.mp4"});
    // Here a subtitle file is given, so the request is real and cannot be met without a picture.
    // The row bypasses the lambda because it expects a UserError with this text; its empty list is
    // not compared.
    QTest::newRow("burning for an audio preset is refused")
        << PresetCommandOptions{.input_path = IN,
                                .output_path = "/o/clip.mp3",
                                .preset_args = {"-vn"},
                                .burn_subtitles = true,
                                .subtitle_path = "/s/a.srt"}
        << QStringList() << "Subtitle burn-in requires a video output preset.";

    // Text burning.
    row("text: subtitles go in front of the preset's own -vf, which stays in place",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .preset_args = FIT_PRESET,
         .burn_subtitles = true,
         .subtitle_stream_index = 1,
         .video_stream_index = 0},
        {"-i",
         IN,
         "-map",
         "0:0",
         "-map",
         "0:a?",
         "-sn",
         "-c:v",
         "libx264",
         "-vf",
         "subtitles=filename='/in/clip.mkv':si=1," + FIT,
         "-r",
         "30",
         "-c:a",
         "aac",
         "/o/clip.mp4"});
    // The new -vf must come before the output path, since ffmpeg applies options to the file named
    // after them. An external file gets no "si", unlike a track inside the input.
    row("text: a preset without a video filter gets -vf at the end",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .preset_args = x264,
         .burn_subtitles = true,
         .subtitle_path = "/s/a.srt"},
        QStringList{"-i", IN, "-map", "0:v:0", "-map", "0:a?", "-sn"} + x264 +
            QStringList{"-vf", "subtitles=filename='/s/a.srt'", "/o/clip.mp4"});
    // -filter:v is another spelling of -vf. ffmpeg uses just one such option per stream, so a
    // separate -vf would compete with the preset's filter; the subtitles join the existing chain
    // instead. The codec name in mixed case still counts as text.
    row("text: a preset's -filter:v is extended",
        {.input_path = IN,
         .output_path = "/o/clip.gif",
         .preset_args = {"-filter:v", "fps=10"},
         .burn_subtitles = true,
         .subtitle_path = "/s/a.vtt",
         .subtitle_codec = "WebVTT"},
        {"-i",
         IN,
         "-map",
         "0:v:0",
         "-sn",
         "-filter:v",
         "subtitles=filename='/s/a.vtt',fps=10",
         "/o/clip.gif"});

    // Image-based burning.
    row("image: the preset's -vf moves behind the overlay",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .preset_args = FIT_PRESET,
         .burn_subtitles = true,
         .subtitle_stream_index = 0,
         .video_stream_index = 0,
         .subtitle_codec = "hdmv_pgs_subtitle"},
        {"-i",
         IN,
         "-filter_complex",
         test::subtitle_overlay_graph("0:s:0", "0:0") + ";[subtitle_overlay]" + FIT +
             "[burned_video]",
         "-map",
         "[burned_video]",
         "-map",
         "0:a?",
         "-sn",
         "-c:v",
         "libx264",
         "-r",
         "30",
         "-c:a",
         "aac",
         "/o/clip.mp4"});
    // The .sup file is the second input, so its track is "1:s:0" while the picture stays in input
    // 0. With no preset filter to run afterwards, the overlay's own output label is mapped
    // directly.
    row("image: external .sup without a probe result",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .preset_args = x264,
         .burn_subtitles = true,
         .subtitle_path = "/s/movie.sup",
         .subtitle_codec = "hdmv_pgs_subtitle"},
        QStringList{"-i",
                    IN,
                    "-i",
                    "/s/movie.sup",
                    "-filter_complex",
                    test::subtitle_overlay_graph("1:s:0", "0:v:0"),
                    "-map",
                    "[subtitle_overlay]",
                    "-map",
                    "0:a?",
                    "-sn"} +
            x264 + QStringList{"/o/clip.mp4"});
    // The two indexes count differently: subtitle index 1 is the second subtitle stream ("0:s:1"),
    // while video index 2 is the third stream of any kind ("0:2"). The GIF gets no audio map here
    // either.
    row("image: an empty codec name, second track, GIF output",
        {.input_path = IN,
         .output_path = "/o/clip.gif",
         .preset_args = {"-loop", "0"},
         .burn_subtitles = true,
         .subtitle_stream_index = 1,
         .video_stream_index = 2,
         .subtitle_codec = ""},
        {"-i",
         IN,
         "-filter_complex",
         test::subtitle_overlay_graph("0:s:1", "0:2"),
         "-map",
         "[subtitle_overlay]",
         "-sn",
         "-loop",
         "0",
         "/o/clip.gif"});

    // An odd-sized picture in a 4:2:0 preset that keeps the size: x264 failed with "width not
    // divisible by 2" and the job ended in "ffmpeg exited with code 1".
    const QString crop = QStringLiteral("crop=trunc(iw/2)*2:trunc(ih/2)*2");
    // In 4:2:0 the colour planes have half the width and half the height of the picture, which is
    // why both sides must be even.
    const QStringList yuv420{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "flac"};
    // The part before the preset's options, shared by the rows below that map video stream 0
    // directly. Rows with an overlay or an audio preset write their own.
    const QStringList mapped{"-i", IN, "-map", "0:0", "-map", "0:a?", "-sn"};
    // trunc(641/2)*2 = 640 and trunc(361/2)*2 = 360, so one column and one row are lost.
    row("odd size, 4:2:0, no -s: cropped to the even size below",
        {.input_path = IN,
         .output_path = "/o/clip.mkv",
         .preset_args = yuv420,
         .video_stream_index = 0,
         .video_size = QSize(641, 361)},
        mapped + yuv420 + QStringList{"-vf", crop, "/o/clip.mkv"});
    // One odd side is enough to add the filter. The same expression serves both sides, as an even
    // one passes unchanged: trunc(360/2)*2 = 360.
    row("odd width only",
        {.input_path = IN,
         .output_path = "/o/clip.mkv",
         .preset_args = yuv420,
         .video_stream_index = 0,
         .video_size = QSize(641, 360)},
        mapped + yuv420 + QStringList{"-vf", crop, "/o/clip.mkv"});
    // The crop alone left a side of one pixel at none: "Invalid too big or non positive size".
    row("a side of one pixel: padded to two, then cropped",
        {.input_path = IN,
         .output_path = "/o/clip.mkv",
         .preset_args = yuv420,
         .video_stream_index = 0,
         .video_size = QSize(321, 1)},
        mapped + yuv420 +
            QStringList{"-vf", "pad=w='max(iw,2)':h='max(ih,2)'," + crop, "/o/clip.mkv"});
    // With both sides even no -vf is added, not even one without effect.
    row("even size: the preset's options unchanged",
        {.input_path = IN,
         .output_path = "/o/clip.mkv",
         .preset_args = yuv420,
         .video_stream_index = 0,
         .video_size = QSize(640, 360)},
        mapped + yuv420 + QStringList{"/o/clip.mkv"});
    // -s scales the picture after the filters, so the encoder gets 1280x720 whatever the source
    // size.
    row("odd size, 4:2:0 with -s: the preset's own size is even",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .preset_args = {"-pix_fmt", "yuv420p", "-s", "1280x720"},
         .video_stream_index = 0,
         .video_size = QSize(641, 361)},
        mapped + QStringList{"-pix_fmt", "yuv420p", "-s", "1280x720", "/o/clip.mp4"});
    // The crop is tied to the 4:2:0 pixel format: the same 641x361 source gets no filter here.
    row("odd size, 4:2:2: unchanged",
        {.input_path = IN,
         .output_path = "/o/clip.mov",
         .preset_args = {"-c:v", "prores_ks", "-pix_fmt", "yuv422p10le"},
         .video_stream_index = 0,
         .video_size = QSize(641, 361)},
        mapped + QStringList{"-c:v", "prores_ks", "-pix_fmt", "yuv422p10le", "/o/clip.mov"});
    // The crop is added because the source is odd, even though this chain already ends at
    // 1080x1920. It does no harm there, since trunc(1080/2)*2 = 1080. It joins the existing -vf
    // and does not add a second one.
    row("odd size, the preset's chain ends in the crop",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .preset_args = {"-pix_fmt", "yuv420p", "-vf", FIT},
         .video_stream_index = 0,
         .video_size = QSize(641, 361)},
        mapped + QStringList{"-pix_fmt", "yuv420p", "-vf", FIT + ',' + crop, "/o/clip.mp4"});
    // Both filters share one -vf, and their order matters: the subtitles are drawn on the full
    // picture, and the crop comes last so that the encoder gets even sides.
    row("odd size with text burning: subtitles first, crop last",
        {.input_path = IN,
         .output_path = "/o/clip.mkv",
         .preset_args = yuv420,
         .burn_subtitles = true,
         .subtitle_path = "/s/a.srt",
         .video_stream_index = 0,
         .video_size = QSize(641, 361)},
        mapped + yuv420 +
            QStringList{"-vf", "subtitles=filename='/s/a.srt'," + crop, "/o/clip.mkv"});
    // ffmpeg does not accept -vf for a stream that comes out of -filter_complex, so the crop is
    // chained inside the graph. It reads [subtitle_overlay] and its result gets a new label,
    // [burned_video], which is the one to map.
    row("odd size with picture subtitles: the crop runs after the overlay",
        {.input_path = IN,
         .output_path = "/o/clip.mkv",
         .preset_args = yuv420,
         .burn_subtitles = true,
         .subtitle_stream_index = 0,
         .video_stream_index = 0,
         .subtitle_codec = "hdmv_pgs_subtitle",
         .video_size = QSize(641, 361)},
        QStringList{"-i",
                    IN,
                    "-filter_complex",
                    test::subtitle_overlay_graph("0:s:0", "0:0") + ";[subtitle_overlay]" + crop +
                        "[burned_video]",
                    "-map",
                    "[burned_video]",
                    "-map",
                    "0:a?",
                    "-sn"} +
            yuv420 + QStringList{"/o/clip.mkv"});
    // The pixel format and the odd size would call for a crop, but the output has no video, so no
    // -vf may appear.
    row("odd size, audio preset: no picture to crop",
        {.input_path = IN,
         .output_path = "/o/clip.mp3",
         .preset_args = {"-vn", "-pix_fmt", "yuv420p"},
         .video_stream_index = 0,
         .video_size = QSize(641, 361)},
        {"-i", IN, "-map", "0:a:0?", "-sn", "-vn", "-pix_fmt", "yuv420p", "/o/clip.mp3"});
}

void TestPresetCommand::argument_list()
{
    QFETCH(PresetCommandOptions, options);
    QFETCH(QStringList, expected);
    QFETCH(QString, refusal);
    // Kept for the last check, that building the command leaves the caller's preset arguments as
    // they were.
    const QStringList preset_args = options.preset_args;
    try {
        const QStringList args = build_preset_command(options);
        // Reached when nothing was thrown, so a row that expects a refusal fails here and shows
        // the list that was built.
        QVERIFY2(refusal.isEmpty(), qPrintable("not refused: " + args.join(' ')));
        QCOMPARE(args, expected);
    } catch (const UserError &error) {
        // A row that expects success has an empty refusal, so an unexpected UserError fails here
        // with its message shown.
        QCOMPARE(error.message(), refusal);
    }
    // Runs after a refusal as well as after a success, so both paths are checked for changes to
    // the options.
    QCOMPARE(options.preset_args, preset_args);
}

QTEST_GUILESS_MAIN(TestPresetCommand)
#include "test_preset_command.moc"
