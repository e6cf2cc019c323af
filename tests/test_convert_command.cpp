/*
 * Checks the ffmpeg argument list that build_convert_command makes from a ConvertOptions, together
 * with the codec tables it goes by. The table-driven tests compare whole argument lists, or the
 * message of the UserError thrown instead, and need no ffmpeg. One test runs ffmpeg and compares
 * pixels of the results. The last two hold REFUSED_CODECS_BY_EXTENSION against written-out lists
 * and then try the catalogues' combinations against it, so table, builder and labels must agree.
 * Order counts throughout, because ffmpeg applies output options to the file named after them.
 */
#include "app/engine/catalogues/catalogues.h"
#include "app/engine/commands/container_codecs.h"
#include "app/engine/commands/convert_command.h"
#include "app/engine/system/user_error.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace reelsmith;

// Lets a ConvertOptions be stored in a test table column and fetched again. The macro has to stand
// outside any namespace and needs the fully qualified type name.
Q_DECLARE_METATYPE(reelsmith::ConvertOptions)

namespace {

// The input path shared by the tables. It shows up again in the expected lists, after -i and, when
// an embedded text track is burnt, inside the subtitles filter.
const QString IN = QStringLiteral("/in/clip.mkv");

} // namespace

// The slots run in the order of their declaration. Those with a _data partner run once per row of
// its table; the others run once and stop at their first failed check.
class TestConvertCommand : public QObject
{
    Q_OBJECT

private slots:
    void extension_sets();
    void automatic_codecs_data();
    void automatic_codecs();
    void argument_list_data();
    void argument_list();
    void typed_video_filter_and_burnt_subtitles_both_reach_the_picture();
    void an_odd_size_in_4_2_0_is_brought_to_the_even_size_below_data();
    void an_odd_size_in_4_2_0_is_brought_to_the_even_size_below();
    void refused_codecs_are_the_measured_ones_data();
    void refused_codecs_are_the_measured_ones();
    void every_pair_outside_the_table_is_accepted();
};

void TestConvertCommand::extension_sets()
{
    // The extra parentheses keep the commas of the braced list from being read as further macro
    // arguments. The set also holds .m4a and .wma, which the catalogue of output formats does not
    // offer.
    QCOMPARE(AUDIO_ONLY_EXTENSIONS,
             (QSet<QString>{".mp3", ".aac", ".flac", ".wav", ".ogg", ".opus", ".m4a", ".wma"}));
    QCOMPARE(VIDEO_ONLY_EXTENSIONS, QSet<QString>{".gif"});
    QCOMPARE(DEFAULT_VIDEO_CODEC_BY_EXTENSION,
             (QMap<QString, QString>{{".avi", "mpeg4"},
                                     {".flv", "libx264"},
                                     {".mkv", "libx264"},
                                     {".mov", "libx264"},
                                     {".mp4", "libx264"},
                                     {".ts", "libx264"},
                                     {".webm", "libvpx-vp9"},
                                     {".wmv", "mpeg4"}}));
    // .wmv has a video default but no entry here, and .gif is in neither map. For such formats the
    // automatic choice is empty and the command gets no codec option for that stream.
    QCOMPARE(DEFAULT_AUDIO_CODEC_BY_EXTENSION,
             (QMap<QString, QString>{{".aac", "aac"},
                                     {".avi", "libmp3lame"},
                                     {".flac", "flac"},
                                     {".flv", "aac"},
                                     {".m4a", "aac"},
                                     {".mkv", "aac"},
                                     {".mov", "aac"},
                                     {".mp3", "libmp3lame"},
                                     {".mp4", "aac"},
                                     {".ogg", "libvorbis"},
                                     {".opus", "libopus"},
                                     {".ts", "aac"},
                                     {".wav", "pcm_s16le"},
                                     {".webm", "libopus"},
                                     {".wma", "wmav2"}}));
}

void TestConvertCommand::automatic_codecs_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("audio");

    QTest::newRow(".mp4") << ".mp4"
                          << "libx264"
                          << "aac";
    QTest::newRow(".wmv: no audio default") << ".wmv"
                                            << "mpeg4"
                                            << "";
    QTest::newRow(".mp3: audio only") << ".mp3"
                                      << ""
                                      << "libmp3lame";
    QTest::newRow(".gif: video only, no default") << ".gif"
                                                  << ""
                                                  << "";
    QTest::newRow("unknown extension") << ".xyz"
                                       << ""
                                       << "";
    QTest::newRow("no extension") << ""
                                  << ""
                                  << "";
}

void TestConvertCommand::automatic_codecs()
{
    // An empty result means that there is no automatic encoder. It does not tell why: .mp3 has no
    // video encoder because it holds sound only, .xyz because the extension is unknown.
    QFETCH(QString, extension);
    QFETCH(QString, video);
    QFETCH(QString, audio);
    QCOMPARE(_auto_video_codec(extension), video);
    QCOMPARE(_auto_audio_codec(extension), audio);
}

void TestConvertCommand::argument_list_data()
{
    QTest::addColumn<ConvertOptions>("options");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("refusal");

    // Adds a row that must be accepted. The values go in the order of the three columns, and the
    // empty refusal is what marks the row as accepted in argument_list().
    const auto row = [](const char *name, const ConvertOptions &options, const QStringList &args) {
        QTest::newRow(name) << options << args << QString();
    };
    // Adds a row that must be refused with exactly this message. The expected list is left empty,
    // as the exception comes before any comparison of arguments.
    const auto refused = [](const char *name, const ConvertOptions &options, const char *text) {
        QTest::newRow(name) << options << QStringList() << QString::fromUtf8(text);
    };

    row("everything automatic, mkv to mp4",
        {.input_path = "in.mkv", .output_path = "/o/in.mp4"},
        {"-i", "in.mkv", "-sn", "-c:v", "libx264", "-c:a", "aac", "/o/in.mp4"});

    // Both codecs on automatic, for every output format of the catalogue.
    const struct
    {
        // Kept as a plain C string because addRow below puts it into a printf-style %s.
        const char *extension;
        QStringList video;
        QStringList audio;
    } defaults[] = {
        {".mp4", {"-c:v", "libx264"}, {"-c:a", "aac"}},
        {".mkv", {"-c:v", "libx264"}, {"-c:a", "aac"}},
        {".mov", {"-c:v", "libx264"}, {"-c:a", "aac"}},
        {".flv", {"-c:v", "libx264"}, {"-c:a", "aac"}},
        {".ts", {"-c:v", "libx264"}, {"-c:a", "aac"}},
        {".webm", {"-c:v", "libvpx-vp9"}, {"-c:a", "libopus"}},
        {".avi", {"-c:v", "mpeg4"}, {"-c:a", "libmp3lame"}},
        {".mp3", {"-vn"}, {"-c:a", "libmp3lame"}},
        {".aac", {"-vn"}, {"-c:a", "aac"}},
        {".flac", {"-vn"}, {"-c:a", "flac"}},
        {".wav", {"-vn"}, {"-c:a", "pcm_s16le"}},
        {".ogg", {"-vn"}, {"-c:a", "libvorbis"}},
        {".opus", {"-vn"}, {"-c:a", "libopus"}},
        {".gif", {}, {"-an"}},
    };
    // A stream that the format cannot hold is switched off with -vn or -an in place of a codec
    // option. For .gif the video part is empty as well, so its whole list is -i, the input, -sn,
    // -an and the output.
    for (const auto &format : defaults) {
        const QString output = QStringLiteral("/o/clip") + format.extension;
        QTest::addRow("automatic codecs for %s", format.extension)
            << ConvertOptions{.input_path = IN, .output_path = output}
            << QStringList{"-i", IN, "-sn"} + format.video + format.audio + QStringList{output}
            << QString();
    }

    // The lower-case form serves only the lookup, where .MP4 finds the defaults of .mp4; the
    // output path itself is passed on as it was given.
    row("extension compared in lower case",
        {.input_path = IN, .output_path = "/o/CLIP.MP4"},
        {"-i", IN, "-sn", "-c:v", "libx264", "-c:a", "aac", "/o/CLIP.MP4"});
    // Without a known extension the choice of encoders is left to ffmpeg, so neither -c:v nor -c:a
    // is written, and neither stream is switched off.
    row("unknown extension: no codec options",
        {.input_path = IN, .output_path = "/o/clip.xyz"},
        {"-i", IN, "-sn", "/o/clip.xyz"});
    // Sets the options that become arguments of their own, so the list shows their fixed order:
    // codecs, bitrates, size, rates, channels, preset, CRF, then the typed arguments just before
    // the output path. The quoted title arrives as a single argument, "title=My Movie", without
    // its quotes.
    row("every option, in order",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .video_codec = "libx265",
         .audio_codec = "libopus",
         .video_bitrate = "5000k",
         .audio_bitrate = "192k",
         .resolution = "1280x720",
         .frame_rate = "29.97",
         .sample_rate = "48000",
         .channels = "2",
         .preset = "medium",
         .crf = "23",
         .extra_args = "-metadata title='My Movie' -map 0"},
        {"-i",     IN,        "-sn",        "-c:v",      "libx265",
         "-c:a",   "libopus", "-b:v",       "5000k",     "-b:a",
         "192k",   "-s",      "1280x720",   "-r",        "29.97",
         "-ar",    "48000",   "-ac",        "2",         "-preset",
         "medium", "-crf",    "23",         "-metadata", "title=My Movie",
         "-map",   "0",       "/o/clip.mp4"});
    // The builder does not check values: even the CRF text "abc" is handed on. Copy also stays
    // copy here because nothing is burnt into the picture; compare the rows below where burning
    // replaces it.
    row("copy is passed on with a size, rate and CRF unchecked",
        {.input_path = IN,
         .output_path = "/o/clip.mkv",
         .video_codec = "copy",
         .audio_codec = "copy",
         .resolution = "1280x720",
         .frame_rate = "25",
         .crf = "abc"},
        {"-i",
         IN,
         "-sn",
         "-c:v",
         "copy",
         "-c:a",
         "copy",
         "-s",
         "1280x720",
         "-r",
         "25",
         "-crf",
         "abc",
         "/o/clip.mkv"});
    // With -vn the options for the picture are left out: -b:v, -s, -r, -preset and -crf. Those for
    // the sound, -b:a, -ar and -ac, stay. The chosen video copy is not written either.
    row(".mp3 with video copy: -vn and no video options",
        {.input_path = IN,
         .output_path = "/o/clip.mp3",
         .video_codec = "copy",
         .video_bitrate = "5000k",
         .audio_bitrate = "320k",
         .resolution = "1280x720",
         .frame_rate = "30",
         .sample_rate = "44100",
         .channels = "1",
         .preset = "slow",
         .crf = "18"},
        {"-i",
         IN,
         "-sn",
         "-vn",
         "-c:a",
         "libmp3lame",
         "-b:a",
         "320k",
         "-ar",
         "44100",
         "-ac",
         "1",
         "/o/clip.mp3"});
    // The reverse of the .mp3 row: -an drops the audio codec, -b:a, -ar and -ac, while the frame
    // rate still applies to the picture.
    row(".gif with aac and an audio bitrate: -an and no audio options",
        {.input_path = IN,
         .output_path = "/o/clip.gif",
         .audio_codec = "aac",
         .audio_bitrate = "128k",
         .frame_rate = "15",
         .sample_rate = "44100",
         .channels = "2"},
        {"-i", IN, "-sn", "-an", "-r", "15", "/o/clip.gif"});
    row("whitespace-only extra arguments add nothing",
        {.input_path = IN, .output_path = "/o/clip.mkv", .extra_args = "  \t\n"},
        {"-i", IN, "-sn", "-c:v", "libx264", "-c:a", "aac", "/o/clip.mkv"});
    // The message is the one that split_command_args throws; the builder lets it through
    // unchanged.
    refused("extra arguments with an open quote",
            {.input_path = IN, .output_path = "/o/clip.mkv", .extra_args = "-metadata title='x"},
            "No closing quotation");

    // Burning without a path or a track is no request at all.
    row("burning without path or track changes nothing",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .video_codec = "copy",
         .burn_subtitles = true},
        {"-i", IN, "-sn", "-c:v", "copy", "-c:a", "aac", "/o/clip.mp4"});
    // The track number alone does not ask for burning; burn_subtitles has to be set as well. The
    // result is the same as with no subtitle options at all.
    row("a track without the burn flag changes nothing",
        {.input_path = IN, .output_path = "/o/clip.mp4", .subtitle_stream_index = 1},
        {"-i", IN, "-sn", "-c:v", "libx264", "-c:a", "aac", "/o/clip.mp4"});
    refused("burning into an audio-only output",
            {.input_path = IN,
             .output_path = "/o/clip.mp3",
             .burn_subtitles = true,
             .subtitle_path = "/s/a.srt"},
            "Subtitle burn-in requires a video output format.");
    // This row has two faults, an output without a picture and an open quote. Only the first one
    // reached is reported, so the message shows which check runs first.
    refused("burning is refused before the extra arguments are split",
            {.input_path = IN,
             .output_path = "/o/clip.wav",
             .extra_args = "'open",
             .burn_subtitles = true,
             .subtitle_stream_index = 0},
            "Subtitle burn-in requires a video output format.");

    // Encoders that the container cannot hold are refused before ffmpeg runs: WebM with H.264
    // ran and failed with "Only VP8 or VP9 or AV1 video ... are supported for WebM".
    const auto refused_as = [](const char *name, const ConvertOptions &options, const char *text) {
        // Does the same as refused() but appends the closing sentence that the container refusals
        // share, so the rows below give only the part that differs.
        QTest::newRow(name) << options << QStringList()
                            << QString::fromUtf8(text) +
                                   QStringLiteral(" Choose another codec or format.");
    };
    refused_as("WebM with H.264",
               {.input_path = IN, .output_path = "/o/clip.webm", .video_codec = "libx264"},
               "WebM (.webm) cannot hold H.264 (libx264) video.");
    // Only the audio was chosen. The automatic libvpx-vp9 fits WebM, so the refusal names the
    // sound. The names in the message are catalogue labels, which is why AAC has no encoder in
    // brackets.
    refused_as("WebM with its automatic video and AAC",
               {.input_path = IN, .output_path = "/o/clip.webm", .audio_codec = "aac"},
               "WebM (.webm) cannot hold AAC audio.");
    // libx265 and ac3 are both in the refused lists of .webm. The video is checked first, and a
    // single message is thrown.
    refused_as("both refused: the video encoder is named",
               {.input_path = IN,
                .output_path = "/o/clip.webm",
                .video_codec = "libx265",
                .audio_codec = "ac3"},
               "WebM (.webm) cannot hold H.265/HEVC (libx265) video.");
    refused_as("MP4 with WAV audio",
               {.input_path = IN, .output_path = "/o/clip.mp4", .audio_codec = "pcm_s16le"},
               "MP4 (.mp4) cannot hold WAV (pcm_s16le) audio.");
    // With libsvtav1 the refused MOV output left ffmpeg running for ever.
    refused_as("MOV with AV1 (libsvtav1)",
               {.input_path = IN, .output_path = "/o/clip.mov", .video_codec = "libsvtav1"},
               "MOV (.mov) cannot hold AV1 (libsvtav1) video.");
    // The table refuses the named video encoders for .gif. The automatic choice works because it
    // writes no -c:v at all.
    refused_as("GIF with a named video encoder",
               {.input_path = IN, .output_path = "/o/clip.gif", .video_codec = "mpeg4"},
               "GIF (.gif) cannot hold MPEG-4 video.");
    refused_as("OGG with MP3",
               {.input_path = IN, .output_path = "/o/clip.ogg", .audio_codec = "libmp3lame"},
               "OGG (.ogg) cannot hold MP3 (libmp3lame) audio.");
    // Both the VP9 encoder and the open quote would be refused; getting the container message
    // shows that the typed text is split later.
    refused_as("the container is checked before the extra arguments are split",
               {.input_path = IN,
                .output_path = "/o/clip.flv",
                .video_codec = "libvpx-vp9",
                .extra_args = "'open"},
               "FLV (.flv) cannot hold VP9 (libvpx-vp9) video.");
    // Only encoders that are really written are checked. With -vn in the list the ffv1 setting has
    // no effect, so it must not cause a refusal.
    row("an audio-only format ignores the video encoder",
        {.input_path = IN, .output_path = "/o/clip.mp3", .video_codec = "ffv1"},
        {"-i", IN, "-sn", "-vn", "-c:a", "libmp3lame", "/o/clip.mp3"});
    row("the picture-only format ignores the audio encoder",
        {.input_path = IN, .output_path = "/o/clip.gif", .audio_codec = "pcm_s16le"},
        {"-i", IN, "-sn", "-an", "/o/clip.gif"});
    // The builder has only the word copy and not the codec of the source stream, so it cannot tell
    // whether WebM can hold it. Copy is in none of the refused lists and passes.
    row("stream copy is left to ffmpeg",
        {.input_path = IN,
         .output_path = "/o/clip.webm",
         .video_codec = "copy",
         .audio_codec = "copy"},
        {"-i", IN, "-sn", "-c:v", "copy", "-c:a", "copy", "/o/clip.webm"});
    // The refused lists for .mkv are empty, so even encoders that several other formats refuse,
    // such as prores_ks, go through.
    row("MKV holds every encoder",
        {.input_path = IN,
         .output_path = "/o/clip.mkv",
         .video_codec = "prores_ks",
         .audio_codec = "alac"},
        {"-i", IN, "-sn", "-c:v", "prores_ks", "-c:a", "alac", "/o/clip.mkv"});

    // Text burning.
    row("text: embedded track 1 with video copy into .mp4",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .video_codec = "copy",
         .burn_subtitles = true,
         .subtitle_stream_index = 1},
        {"-i",
         IN,
         "-sn",
         "-c:v",
         "libx264",
         "-vf",
         "subtitles=filename='/in/clip.mkv':si=1",
         "-c:a",
         "aac",
         "/o/clip.mp4"});
    // A filter needs decoded pictures, which ffmpeg does not have with stream copy. Copy is
    // therefore replaced by the automatic encoder of the format, libvpx-vp9 here and not a fixed
    // libx264.
    row("text: video copy into .webm takes the format's codec",
        {.input_path = IN,
         .output_path = "/o/clip.webm",
         .video_codec = "copy",
         .burn_subtitles = true,
         .subtitle_path = "/s/a.srt"},
        {"-i",
         IN,
         "-sn",
         "-c:v",
         "libvpx-vp9",
         "-vf",
         "subtitles=filename='/s/a.srt'",
         "-c:a",
         "libopus",
         "/o/clip.webm"});
    // An unknown extension has no automatic encoder to take the place of copy, so libx264 steps
    // in. The audio keeps the rule for unknown formats and gets no -c:a.
    row("text: video copy into an unknown format takes libx264",
        {.input_path = IN,
         .output_path = "/o/clip.xyz",
         .video_codec = "copy",
         .burn_subtitles = true,
         .subtitle_path = "/s/a.srt"},
        {"-i",
         IN,
         "-sn",
         "-c:v",
         "libx264",
         "-vf",
         "subtitles=filename='/s/a.srt'",
         "/o/clip.xyz"});
    // The codec name decides between the subtitles filter for text and an overlay for images. It
    // is compared without regard to case, so ASS is still taken as text.
    row("text: codec name in upper case",
        {.input_path = IN,
         .output_path = "/o/clip.mkv",
         .burn_subtitles = true,
         .subtitle_path = "/s/a.ass",
         .subtitle_codec = "ASS"},
        {"-i",
         IN,
         "-sn",
         "-c:v",
         "libx264",
         "-vf",
         "subtitles=filename='/s/a.ass'",
         "-c:a",
         "aac",
         "/o/clip.mkv"});
    // The filter stands where the video options go, before -an. There is no -c:v, because .gif has
    // no automatic encoder and ffmpeg picks its own.
    row("text: into .gif",
        {.input_path = IN,
         .output_path = "/o/clip.gif",
         .burn_subtitles = true,
         .subtitle_stream_index = 0},
        {"-i", IN, "-sn", "-vf", "subtitles=filename='/in/clip.mkv':si=0", "-an", "/o/clip.gif"});
    // ffmpeg uses only the last of two "-vf" options: the typed one used to replace the
    // subtitles filter, and the job succeeded without subtitles.
    row("text: a typed -vf is merged behind the subtitles filter",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .crf = "20",
         .extra_args = "-tune film -vf scale=1280:-1 -g 50",
         .burn_subtitles = true,
         .subtitle_stream_index = 1},
        {"-i",
         IN,
         "-sn",
         "-c:v",
         "libx264",
         "-vf",
         "subtitles=filename='/in/clip.mkv':si=1,scale=1280:-1",
         "-c:a",
         "aac",
         "-crf",
         "20",
         "-tune",
         "film",
         "-g",
         "50",
         "/o/clip.mp4"});
    // -filter:v is ffmpeg's longer spelling of -vf. Option and value are taken out of the typed
    // arguments and the value joins the chain after a comma, so that a single -vf is left in the
    // command.
    row("text: a typed -filter:v is merged too",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .extra_args = "-filter:v hflip",
         .burn_subtitles = true,
         .subtitle_path = "/s/a.srt"},
        {"-i",
         IN,
         "-sn",
         "-c:v",
         "libx264",
         "-vf",
         "subtitles=filename='/s/a.srt',hflip",
         "-c:a",
         "aac",
         "/o/clip.mp4"});
    // The typed -vf is the last word, so there is no filter to join to the chain. The typed words
    // then stay as they are, -g 50 included.
    row("text: a typed -vf without a value is not merged",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .extra_args = "-g 50 -vf",
         .burn_subtitles = true,
         .subtitle_path = "/s/a.srt"},
        {"-i",
         IN,
         "-sn",
         "-c:v",
         "libx264",
         "-vf",
         "subtitles=filename='/s/a.srt'",
         "-c:a",
         "aac",
         "-g",
         "50",
         "-vf",
         "/o/clip.mp4"});
    // With no filter of the builder's own there is nothing to merge, and the typed arguments keep
    // their usual place after the codec options.
    row("no burning: a typed -vf stays where it was typed",
        {.input_path = IN, .output_path = "/o/clip.mp4", .extra_args = "-vf scale=1280:-1"},
        {"-i", IN, "-sn", "-c:v", "libx264", "-c:a", "aac", "-vf", "scale=1280:-1", "/o/clip.mp4"});

    // Image-based burning.
    row("image: embedded track 0 over stream 0 with a typed -vf after the overlay",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .extra_args = "-vf scale=1280:-1",
         .burn_subtitles = true,
         .subtitle_stream_index = 0,
         .subtitle_codec = "hdmv_pgs_subtitle",
         .video_stream_index = 0},
        {"-i",
         IN,
         "-filter_complex",
         test::subtitle_overlay_graph("0:s:0", "0:0") +
             ";[subtitle_overlay]scale=1280:-1[burned_video]",
         "-map",
         "[burned_video]",
         "-map",
         "0:a?",
         "-sn",
         "-c:v",
         "libx264",
         "-c:a",
         "aac",
         "/o/clip.mp4"});
    // The external file is the second input, so its subtitles are 1:s:0 in the graph. Without a
    // known video stream index the graph takes 0:v:0, the first video stream. Explicit -map
    // options switch off ffmpeg's own stream selection, so the audio has to be mapped too; the
    // question mark keeps an input without sound from being an error.
    row("image: external .sup without a probe result",
        {.input_path = IN,
         .output_path = "/o/clip.mkv",
         .burn_subtitles = true,
         .subtitle_path = "/s/movie.sup",
         .subtitle_codec = "hdmv_pgs_subtitle"},
        {"-i",
         IN,
         "-i",
         "/s/movie.sup",
         "-filter_complex",
         test::subtitle_overlay_graph("1:s:0", "0:v:0"),
         "-map",
         "[subtitle_overlay]",
         "-map",
         "0:a?",
         "-sn",
         "-c:v",
         "libx264",
         "-c:a",
         "aac",
         "/o/clip.mkv"});
    // The two numbers count differently: 0:s:2 is the third subtitle stream, while 0:1 is the
    // second stream of the file, whatever its kind. The picture comes out of a filter graph, so it
    // cannot be copied and libx264 takes the place of copy.
    row("image: an empty codec name counts as image-based; copy is re-encoded",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .video_codec = "copy",
         .burn_subtitles = true,
         .subtitle_stream_index = 2,
         .subtitle_codec = "",
         .video_stream_index = 1},
        {"-i",
         IN,
         "-filter_complex",
         test::subtitle_overlay_graph("0:s:2", "0:1"),
         "-map",
         "[subtitle_overlay]",
         "-map",
         "0:a?",
         "-sn",
         "-c:v",
         "libx264",
         "-c:a",
         "aac",
         "/o/clip.mp4"});
    // ffmpeg does not accept a plain video filter on a stream that comes from a complex graph. The
    // typed fps=10 is therefore added to the graph itself, and -map names the new last label,
    // burned_video in place of subtitle_overlay. The rest, -g 5, stays at the end.
    row("image: a typed -filter:v goes after the overlay",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .extra_args = "-filter:v fps=10 -g 5",
         .burn_subtitles = true,
         .subtitle_stream_index = 0,
         .subtitle_codec = "dvd_subtitle"},
        {"-i",
         IN,
         "-filter_complex",
         test::subtitle_overlay_graph("0:s:0", "0:v:0") + ";[subtitle_overlay]fps=10[burned_video]",
         "-map",
         "[burned_video]",
         "-map",
         "0:a?",
         "-sn",
         "-c:v",
         "libx264",
         "-c:a",
         "aac",
         "-g",
         "5",
         "/o/clip.mp4"});
    // The crop gives 320x240: trunc(321/2)*2 is 320 and trunc(241/2)*2 is 240. It is one more step
    // of the graph, reading the overlay's label and ending in burned_video, just like a typed
    // filter.
    row("image: an odd 4:2:0 picture is cropped after the overlay",
        {.input_path = IN,
         .output_path = "/o/clip.mp4",
         .burn_subtitles = true,
         .subtitle_stream_index = 0,
         .subtitle_codec = "dvd_subtitle",
         .video_size = QSize(321, 241),
         .video_pixel_format = "yuv420p"},
        {"-i",
         IN,
         "-filter_complex",
         test::subtitle_overlay_graph("0:s:0", "0:v:0") +
             ";[subtitle_overlay]crop=trunc(iw/2)*2:trunc(ih/2)*2[burned_video]",
         "-map",
         "[burned_video]",
         "-map",
         "0:a?",
         "-sn",
         "-c:v",
         "libx264",
         "-c:a",
         "aac",
         "/o/clip.mp4"});
    // The "0:a?" mapping is left out because the format holds no sound, and -an stays in the list
    // as in the other .gif rows. Nothing follows the overlay, so its own label is mapped.
    row("image: into .gif maps no audio",
        {.input_path = IN,
         .output_path = "/o/clip.gif",
         .burn_subtitles = true,
         .subtitle_stream_index = 0,
         .subtitle_codec = "dvd_subtitle"},
        {"-i",
         IN,
         "-filter_complex",
         test::subtitle_overlay_graph("0:s:0", "0:v:0"),
         "-map",
         "[subtitle_overlay]",
         "-sn",
         "-an",
         "/o/clip.gif"});
}

// Runs one row in either direction: an accepted row compares the arguments, a refused one the
// message. A refusal in a row meant to be accepted is caught as well, since its message is then
// compared with an empty text and the failure shows it.
void TestConvertCommand::argument_list()
{
    QFETCH(ConvertOptions, options);
    QFETCH(QStringList, expected);
    QFETCH(QString, refusal);
    try {
        const QStringList args = build_convert_command(options);
        // Checked before the lists are compared, so that a missing refusal is reported as such,
        // with the command that was built, and not as a difference from an empty list.
        QVERIFY2(refusal.isEmpty(), qPrintable("not refused: " + args.join(' ')));
        QCOMPARE(args, expected);
    } catch (const UserError &error) {
        QCOMPARE(error.message(), refusal);
    }
}

// ffmpeg keeps only the last "-vf": a typed scale filter used to drop the subtitles filter, and
// the job reported success with no subtitles in the picture.
void TestConvertCommand::typed_video_filter_and_burnt_subtitles_both_reach_the_picture()
{
    // Without ffmpeg this test is skipped and not failed, so the text comparisons can still run on
    // such a machine.
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("ffmpeg is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath("clip.mkv");
    QVERIFY(test::make_clip(input, 0.4, {}, true, "160x90"));
    // The apostrophe is there on purpose: the filter puts the file name between single quotes, so
    // a name with one in it works only if the builder escapes it in the way ffmpeg reads it.
    const QString subtitle = dir.filePath("it's.srt");
    QFile file(subtitle);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The cue lasts from 0 to 5 seconds, so it is showing in the first frame, which is the one
    // compared below.
    file.write("1\n00:00:00,000 --> 00:00:05,000\nHELLO WORLD\n");
    // Closing writes the buffered text to disk before ffmpeg opens the file.
    file.close();

    // Indexed by the burn flag: 0 holds the frame without subtitles, 1 the frame with them.
    QByteArray frames[2];
    // Both runs get the same options, the subtitle path included, and differ only in the flag and
    // the output name. What differs between the frames beyond encoding can then be put down to the
    // burning.
    for (const bool burn : {false, true}) {
        const QString output = dir.filePath(burn ? "burnt.mp4" : "plain.mp4");
        const QStringList args = build_convert_command({.input_path = input,
                                                        .output_path = output,
                                                        .preset = "ultrafast",
                                                        .extra_args = "-vf scale=320:180",
                                                        .burn_subtitles = burn,
                                                        .subtitle_path = subtitle});
        QString log;
        // -y keeps ffmpeg from asking before it overwrites a file. The program's log becomes the
        // failure message, as the exit code alone would not say what went wrong.
        QVERIFY2(test::run_program("ffmpeg", QStringList{"-y", "-hide_banner"} + args, &log) == 0,
                 qPrintable(log));
        // The typed filter asks for 320x180 and the clip is made with 160x90, so this size shows
        // that the typed filter took effect, also in the run with burnt subtitles.
        QCOMPARE(test::probe_entry(output, "stream=width,height", "v:0"), QString("320\n180"));
        frames[burn] = test::first_gray_frame({"-i", output}, &log);
        // A gray frame has one byte per pixel, so 320 * 180 = 57600 bytes are one complete frame.
        // The comparison below needs both frames at that size.
        QVERIFY2(frames[burn].size() == 320 * 180, qPrintable(log));
    }
    const int changed = test::differing_pixels(frames[0], frames[1]);
    // The frames have to differ in at least 30 pixels; on failure the number found is shown. If
    // the subtitles filter were lost, both runs would have the same filters and this check is what
    // would notice.
    QVERIFY2(changed >= 30, qPrintable(QString::number(changed)));
}

void TestConvertCommand::an_odd_size_in_4_2_0_is_brought_to_the_even_size_below_data()
{
    QTest::addColumn<ConvertOptions>("options");
    // The arguments between "-sn" and the output path.
    QTest::addColumn<QStringList>("expected");

    // trunc(iw/2)*2 rounds a side down to the next even number: 321 becomes 320, 320 stays 320,
    // and 1 would become 0. That last case is why one row below pads first.
    const QString crop = "crop=trunc(iw/2)*2:trunc(ih/2)*2";
    const QStringList x264{"-c:v", "libx264"};
    const QStringList aac{"-c:a", "aac"};
    // Fills in what a row leaves open: .mp4 output, 321x241 and yuv420p. A row then names only
    // what matters to it. The options are taken by value, so the changes stay in the copy, and the
    // input path is set in any case.
    const auto odd = [](ConvertOptions options) {
        options.input_path = IN;
        if (options.output_path.isEmpty())
            options.output_path = "/o/clip.mp4";
        if (!options.video_size)
            options.video_size = QSize(321, 241);
        // An empty format is replaced here, so a row that needs an unknown one has to pass some
        // other text, as the row with "none" does.
        if (options.video_pixel_format.isEmpty())
            options.video_pixel_format = "yuv420p";
        return options;
    };

    QTest::newRow("automatic x264 into .mp4: cropped")
        << odd({}) << x264 + QStringList{"-vf", crop} + aac;
    // One odd side is enough, and yuvj420p, the full-range form of the same layout, counts as
    // 4:2:0 too. The crop leaves the even height of 240 alone.
    QTest::newRow("automatic x264 into .mkv, odd width only, yuvj420p: cropped")
        << odd({.output_path = "/o/clip.mkv",
                .video_size = QSize(321, 240),
                .video_pixel_format = "yuvj420p"})
        << x264 + QStringList{"-vf", crop} + aac;
    // The rule holds for libx265 as well and for an encoder that was chosen by name. Here only the
    // height changes, from 241 to 240.
    QTest::newRow("x265 typed into .mov, odd height only: cropped")
        << odd({.output_path = "/o/clip.mov",
                .video_codec = "libx265",
                .video_size = QSize(320, 241)})
        << QStringList{"-c:v", "libx265", "-vf", crop} + aac;
    // The crop alone would turn a width of 1 into 0. The pad first raises it to max(1,2) = 2 and
    // leaves the height at 241; the crop then gives 2x240.
    QTest::newRow("a side of one pixel is padded to two first")
        << odd({.video_size = QSize(1, 241)})
        << x264 + QStringList{"-vf", "pad=w='max(iw,2)':h='max(ih,2)'," + crop} + aac;
    // A typed -pix_fmt counts for more than the format of the input, because it is what the
    // encoder will get. The option itself stays among the typed arguments.
    QTest::newRow("4:2:0 typed for a 4:4:4 input: cropped")
        << odd({.extra_args = "-pix_fmt yuv420p", .video_pixel_format = "yuv444p"})
        << x264 + QStringList{"-vf", crop} + aac + QStringList{"-pix_fmt", "yuv420p"};
    // In 4:4:4 each pixel has its own colour sample, so an odd side is no trouble for the encoder
    // and no column or row needs to be given up.
    QTest::newRow("odd 4:4:4 input: unchanged")
        << odd({.video_pixel_format = "yuv444p"}) << x264 + aac;
    QTest::newRow("4:4:4 typed for a 4:2:0 input: unchanged")
        << odd({.extra_args = "-pix_fmt yuv444p"})
        << x264 + aac + QStringList{"-pix_fmt", "yuv444p"};
    QTest::newRow("unknown pixel format: unchanged")
        << odd({.video_pixel_format = "none"}) << x264 + aac;
    QTest::newRow("even size: unchanged") << odd({.video_size = QSize(320, 240)}) << x264 + aac;
    // With -s the output no longer has the size of the input, so the odd 321x241 says nothing
    // about what the encoder gets.
    QTest::newRow("resolution chosen: unchanged")
        << odd({.resolution = "1280x720"}) << x264 + aac + QStringList{"-s", "1280x720"};
    QTest::newRow("-s typed: unchanged")
        << odd({.extra_args = "-s 640x480"}) << x264 + aac + QStringList{"-s", "640x480"};
    // A crop in a second -vf would be overridden by the typed one, as ffmpeg uses the last. The
    // typed filter is passed on alone, even though hflip keeps the odd size.
    QTest::newRow("typed -vf without burning: unchanged")
        << odd({.extra_args = "-vf hflip"}) << x264 + aac + QStringList{"-vf", "hflip"};
    QTest::newRow("typed -filter_complex: unchanged")
        << odd({.extra_args = "-filter_complex [0:v]hflip"})
        << x264 + aac + QStringList{"-filter_complex", "[0:v]hflip"};
    // The output is odd 4:2:0 here too, but the crop is not added for this encoder; the VP9 row
    // below shows the same.
    QTest::newRow("MPEG-4 into .avi: unchanged")
        << odd({.output_path = "/o/clip.avi"})
        << QStringList{"-c:v", "mpeg4", "-c:a", "libmp3lame"};
    QTest::newRow("VP9 into .webm: unchanged")
        << odd({.output_path = "/o/clip.webm"})
        << QStringList{"-c:v", "libvpx-vp9", "-c:a", "libopus"};
    // Copied pictures are never decoded, so there is nothing that a filter could crop.
    QTest::newRow("video copy: unchanged")
        << odd({.video_codec = "copy"}) << QStringList{"-c:v", "copy"} + aac;
    QTest::newRow("sound only: unchanged")
        << odd({.output_path = "/o/clip.mp3"}) << QStringList{"-vn", "-c:a", "libmp3lame"};
    QTest::newRow("text subtitles: the crop follows them in the same -vf")
        << odd({.burn_subtitles = true, .subtitle_path = "/s/a.srt"})
        << x264 + QStringList{"-vf", "subtitles=filename='/s/a.srt'," + crop} + aac;
    // The crop has to come last, because a typed filter may change the size after the subtitles
    // are drawn. All three share one -vf, in the order subtitles, typed filter, crop.
    QTest::newRow("text subtitles and a typed -vf: the crop ends the chain")
        << odd({.extra_args = "-vf hflip", .burn_subtitles = true, .subtitle_path = "/s/a.srt"})
        << x264 + QStringList{"-vf", "subtitles=filename='/s/a.srt',hflip," + crop} + aac;
}

void TestConvertCommand::an_odd_size_in_4_2_0_is_brought_to_the_even_size_below()
{
    QFETCH(ConvertOptions, options);
    QFETCH(QStringList, expected);
    // Adds the parts that the rows leave out: the input and -sn in front, the output path at the
    // end. The path comes from the row's options, so rows with another format need no extra
    // column.
    const QStringList whole =
        QStringList{"-i", IN, "-sn"} + expected + QStringList{options.output_path};
    QCOMPARE(build_convert_command(options), whole);
}

void TestConvertCommand::refused_codecs_are_the_measured_ones_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("video");
    QTest::addColumn<QStringList>("audio");

    // What tools/measure_container_codecs found with Debian's ffmpeg 5.1: every format of the
    // catalogue with every named encoder, refused when ffmpeg failed. The refusals factor by
    // stream kind (no pair failed only in combination).
    const QStringList all_video{"libx264",
                                "libx265",
                                "libvpx-vp9",
                                "libaom-av1",
                                "libsvtav1",
                                "mpeg4",
                                "prores_ks",
                                "dnxhd",
                                "ffv1"};
    // The lists follow the order of the catalogue, and the comparison is by position, so the table
    // has to keep that order as well.
    QTest::newRow(".mp4") << ".mp4" << QStringList{"prores_ks", "dnxhd", "ffv1"}
                          << QStringList{"flac", "pcm_s16le"};
    QTest::newRow(".mkv") << ".mkv" << QStringList() << QStringList();
    // What is left for WebM is VP9 and AV1 for the picture, and Opus and Vorbis for the sound.
    QTest::newRow(".webm")
        << ".webm" << QStringList{"libx264", "libx265", "mpeg4", "prores_ks", "dnxhd", "ffv1"}
        << QStringList{"aac", "libmp3lame", "flac", "pcm_s16le", "ac3", "eac3", "alac"};
    QTest::newRow(".avi") << ".avi" << QStringList() << QStringList{"libopus", "alac"};
    QTest::newRow(".mov") << ".mov" << QStringList{"libvpx-vp9", "libaom-av1", "libsvtav1"}
                          << QStringList{"libopus", "flac"};
    // FLV is left with libx264 for the picture and with aac and libmp3lame for the sound.
    QTest::newRow(".flv")
        << ".flv"
        << QStringList{"libx265",
                       "libvpx-vp9",
                       "libaom-av1",
                       "libsvtav1",
                       "mpeg4",
                       "prores_ks",
                       "dnxhd",
                       "ffv1"}
        << QStringList{"libopus", "libvorbis", "flac", "pcm_s16le", "ac3", "eac3", "alac"};
    QTest::newRow(".ts") << ".ts" << QStringList() << QStringList();
    // An audio-only format has no refused video encoders, because -vn is written and a chosen one
    // is not used. Of the audio encoders only libmp3lame is left.
    QTest::newRow(".mp3")
        << ".mp3" << QStringList()
        << QStringList{"aac", "libopus", "libvorbis", "flac", "pcm_s16le", "ac3", "eac3", "alac"};
    QTest::newRow(".aac")
        << ".aac" << QStringList()
        << QStringList{
               "libmp3lame", "libopus", "libvorbis", "flac", "pcm_s16le", "ac3", "eac3", "alac"};
    QTest::newRow(".flac")
        << ".flac" << QStringList()
        << QStringList{
               "aac", "libmp3lame", "libopus", "libvorbis", "pcm_s16le", "ac3", "eac3", "alac"};
    QTest::newRow(".wav") << ".wav" << QStringList() << QStringList{"libopus", "alac"};
    QTest::newRow(".ogg") << ".ogg" << QStringList()
                          << QStringList{"aac", "libmp3lame", "pcm_s16le", "ac3", "eac3", "alac"};
    QTest::newRow(".opus") << ".opus" << QStringList()
                           << QStringList{"aac", "libmp3lame", "pcm_s16le", "ac3", "eac3", "alac"};
    // The mirror case: the named video encoders are all refused, and the audio list is empty
    // because -an is written for this format.
    QTest::newRow(".gif") << ".gif" << all_video << QStringList();
}

void TestConvertCommand::refused_codecs_are_the_measured_ones()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, video);
    QFETCH(QStringList, audio);
    // value() returns a default-constructed entry if the extension has no row, so the lookup
    // itself does not fail.
    const RefusedCodecs refused = REFUSED_CODECS_BY_EXTENSION.value(extension);
    QCOMPARE(refused.video, video);
    QCOMPARE(refused.audio, audio);
    // The table has no rows beyond the catalogue's formats.
    for (const QString &key : REFUSED_CODECS_BY_EXTENSION.keys()) {
        // Catalogue entries are pairs of label and value, so second is the extension. A key that
        // no format has is reported by name.
        QVERIFY2(std::any_of(OUTPUT_FORMATS.cbegin(),
                             OUTPUT_FORMATS.cend(),
                             [&key](const auto &format) { return format.second == key; }),
                 qPrintable(key));
    }
}

// Every format with every row of both codec lists, the automatic and stream-copy rows included:
// a pair is refused exactly when an encoder it writes is in the table, and then the refusal names
// that encoder's label and the format's.
void TestConvertCommand::every_pair_outside_the_table_is_accepted()
{
    // By the lists in test_catalogues.cpp these loops make 14 * 11 * 11 = 1694 commands. A failed
    // check leaves the slot at once, so the messages carry the pair being tried.
    for (const auto &[format_label, extension] : OUTPUT_FORMATS) {
        const RefusedCodecs refused = REFUSED_CODECS_BY_EXTENSION.value(extension);
        for (const auto &[video_label, video] : VIDEO_CODECS) {
            for (const auto &[audio_label, audio] : AUDIO_CODECS) {
                const QString output = QStringLiteral("/o/clip") + extension;
                // Works out the encoder that the command should write: none if the format has no
                // picture, the automatic one for an empty catalogue value, else the chosen one.
                // For .mp3 with libx264 this is empty, so the choice cannot count as refused.
                const QString written_video = !_has_video_output(extension) ? QString()
                                              : video.isEmpty() ? _auto_video_codec(extension)
                                                                : video;
                const QString written_audio = !_has_audio_output(extension) ? QString()
                                              : audio.isEmpty() ? _auto_audio_codec(extension)
                                                                : audio;
                const bool video_refused = refused.video.contains(written_video);
                const bool audio_refused = refused.audio.contains(written_audio);
                const QString pair = extension + u' ' + video + u'+' + audio;
                // The automatic choices of a format are never refused by it.
                QVERIFY2(!video.isEmpty() || !audio.isEmpty() || (!video_refused && !audio_refused),
                         qPrintable("automatic codecs refused: " + pair));
                // The two ways out are checked against the same flags: a normal return requires
                // both to be false, a UserError at least one to be true. A pair handled wrongly
                // therefore fails in one place or the other.
                try {
                    const QStringList args = build_convert_command({.input_path = IN,
                                                                    .output_path = output,
                                                                    .video_codec = video,
                                                                    .audio_codec = audio});
                    QVERIFY2(!video_refused && !audio_refused, qPrintable("accepted: " + pair));
                    QCOMPARE(args.last(), output);
                } catch (const UserError &error) {
                    QVERIFY2(video_refused || audio_refused, qPrintable("refused: " + pair));
                    // The video label wins when both are refused, as in the builder. For .webm
                    // with libx265 and ac3 the message must begin with "WebM (.webm) cannot hold
                    // H.265/HEVC (libx265)".
                    const QString named = video_refused ? video_label : audio_label;
                    // Only the beginning is compared; the stream kind and the advice that follow
                    // are covered by the rows of argument_list().
                    QVERIFY2(error.message().startsWith(format_label + " cannot hold " + named),
                             qPrintable(pair + ": " + error.message()));
                }
            }
        }
    }
}

// A QCoreApplication is enough here, since the builder works on texts and ffmpeg runs as a
// separate program.
QTEST_GUILESS_MAIN(TestConvertCommand)
#include "test_convert_command.moc"
