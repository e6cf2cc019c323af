/*
 * Qt Test cases that pin the text handed to ffmpeg for a filter conversion: the catalogue entries,
 * the chains joined from them, the argument lists around those chains, and the temporary file that
 * links the two stabilizing passes. A slot ending in _data fills a table, and the slot of the same
 * name then runs once for each row, fetching the columns by name. The builders are checked as text
 * and lists, so ffmpeg is not run and the media paths need not exist. The last two tests do touch
 * the disk, inside temporary folders, and change the TMPDIR variable and the working directory
 * while they run.
 */
#include "app/engine/commands/filter_catalogue.h"
#include "app/engine/commands/filters_command.h"
#include "app/engine/system/user_error.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace reelsmith;

// Lets a Platform travel through the test table, which stores its cells as meta-typed values. The
// macro has to stand outside any namespace, hence the fully qualified name, and before the first
// addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(reelsmith::Platform)

class TestFilterCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the tests through the private slots, so a new test must be declared here to
    // run. A _data slot is not a test itself; it is called before the slot whose name it extends.
    void catalogues();
    void chain_data();
    void chain();
    void analysis_chain_data();
    void analysis_chain();
    void argument_list_data();
    void argument_list();
    void analysis_command();
    void transforms_file_is_new_and_private();
    void transforms_file_that_cannot_be_created();
};

// Compares every entry as label=value, order included. Labels hold no equals sign, so the first
// one ends the label: "Blur (boxblur)=boxblur=2:1" is the value boxblur=2:1. An entry may hold
// several filters joined by commas, as Rotate 180° does with two quarter turns.
void TestFilterCatalogue::catalogues()
{
    QCOMPARE(test::option_items(VIDEO_FILTERS),
             (QStringList{
                 "Deinterlace (yadif)=yadif",
                 "Denoise (hqdn3d)=hqdn3d",
                 "Sharpen (unsharp)=unsharp=5:5:1.0:5:5:0.0",
                 "Blur (boxblur)=boxblur=2:1",
                 "Mirror Horizontal=hflip",
                 "Mirror Vertical=vflip",
                 "Rotate 90° CW=transpose=1",
                 "Rotate 90° CCW=transpose=2",
                 "Rotate 180°=transpose=1,transpose=1",
                 "Grayscale=colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3",
                 "Sepia=colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:.534:.131",
                 "Vignette=vignette",
                 "Fade In (2s)=fade=t=in:st=0:d=2",
                 "Vintage=curves=vintage",
                 "Negate/Invert=negate",
                 "Edge Detection=edgedetect",
                 "Stabilize (vidstabdetect)=vidstabdetect",
             }));
    // The Fade Out value must stay equal to the fade_out text in chain_data(), because the rows
    // there expect a checked filter with exactly this text to get a new start time.
    QCOMPARE(test::option_items(AUDIO_FILTERS),
             (QStringList{
                 "Normalize Volume=loudnorm",
                 "Increase Volume (+10dB)=volume=10dB",
                 "Decrease Volume (-10dB)=volume=-10dB",
                 "Bass Boost=bass=g=10",
                 "Treble Boost=treble=g=5",
                 "Echo=aecho=0.8:0.88:60:0.4",
                 "Fade In (3s)=afade=t=in:st=0:d=3",
                 "Fade Out (3s)=afade=t=out:st=0:d=3",
                 "Tempo x1.5=atempo=1.5",
                 "Tempo x2.0=atempo=2.0",
                 "Tempo x0.5=atempo=0.5",
                 "High Pass (200Hz)=highpass=f=200",
                 "Low Pass (3000Hz)=lowpass=f=3000",
                 "Noise Reduction=afftdn=nf=-25",
                 "Stereo to Mono=pan=mono|c0=0.5*c0+0.5*c1",
             }));
    // The degree sign is U+00B0, not a look-alike.
    QCOMPARE(VIDEO_FILTERS.at(6).first.at(9), QChar(0x00B0));
}

// Table for build_filter_chain(): checked filters come first in the given order, then the trimmed
// custom text, all joined by commas. Two checked values are rewritten on the way, the fade out by
// the input's length and the stabilizer by the transforms path.
void TestFilterCatalogue::chain_data()
{
    // The order of the columns is the order in which each row streams its cells, and the types
    // must match exactly. A duration is therefore written 8.0; a plain 8 would be an int and stop
    // the test run.
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QString>("custom");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("transforms");
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("chain");

    // Used as text only; no such file is created. It has the shape of the names that
    // create_transforms_file() gives.
    const QString out = QStringLiteral("/tmp/reelsmith_transforms_a1B2c3.trf");
    const Platform posix = Platform::Posix;
    const QString fade_out = QStringLiteral("afade=t=out:st=0:d=3");

    // A transforms path by itself adds nothing; it matters once the stabilizer is checked.
    QTest::newRow("nothing") << QStringList{} << "" << 8.0 << out << posix << "";
    // Without the trimming, the blanks would count as a filter and end up in the chain.
    QTest::newRow("custom text of blanks only counts as empty")
        << QStringList{} << "  \t " << 8.0 << out << posix << "";
    QTest::newRow("custom text alone, blanks around dropped")
        << QStringList{} << " eq=contrast=1.2 " << 8.0 << out << posix << "eq=contrast=1.2";
    QTest::newRow("checked rows in the given order, then the custom text")
        << QStringList{"hflip", "colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3"}
        << "eq=contrast=1.2" << 8.0 << out << posix
        << "hflip,colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3,eq=contrast=1.2";
    // The commas are ffmpeg's own separators between filters. Escaping them would turn two
    // filters, eq and hue, into one broken argument.
    QTest::newRow("custom text with commas adds several filters, unescaped")
        << QStringList{"yadif"} << "eq=gamma=1.1,hue=s=0" << 0.0 << out << posix
        << "yadif,eq=gamma=1.1,hue=s=0";
    // Repeated filters must not be merged: one quarter turn plus two gives three transpose steps,
    // a turn of 270 degrees.
    QTest::newRow("rotate 90 and rotate 180 in catalogue order")
        << QStringList{"transpose=1", "transpose=1,transpose=1"} << "" << 8.0 << out << posix
        << "transpose=1,transpose=1,transpose=1";

    // Fade Out faded over the first three seconds and left the rest of the file silent.
    QTest::newRow("fade out: 3 s before the end of an 8 s input")
        << QStringList{fade_out} << "" << 8.0 << out << posix << "afade=t=out:st=5:d=3";
    // 10.5 - 3 = 7.5, written without padding zeros.
    QTest::newRow("fade out: fractional length, plain decimal")
        << QStringList{fade_out} << "" << 10.5 << out << posix << "afade=t=out:st=7.5:d=3";
    // 10.005333 - 3 has no exact binary form, so the start is rounded to microseconds. Qt's
    // default number format, with six significant digits, would cut it to 7.00533.
    QTest::newRow("fade out: ffprobe's microseconds kept, no float noise")
        << QStringList{fade_out} << "" << 10.005333 << out << posix
        << "afade=t=out:st=7.005333:d=3";
    QTest::newRow("fade out: a long input, no exponent")
        << QStringList{fade_out} << "" << 7203.04 << out << posix << "afade=t=out:st=7200.04:d=3";
    // The boundary case: 3 - 3 = 0, which is the start time the entry already has.
    QTest::newRow("fade out: exactly 3 s keeps the row's text")
        << QStringList{fade_out} << "" << 3.0 << out << posix << fade_out;
    // 2 - 3 would give a start of -1, so the fade stays at 0 and the input ends before the fade is
    // complete.
    QTest::newRow("fade out: shorter input keeps the row's text")
        << QStringList{fade_out} << "" << 2.0 << out << posix << fade_out;
    // A duration of 0 stands for a length that is not known, so no start time can be worked out.
    QTest::newRow("fade out: unknown length keeps the row's text")
        << QStringList{fade_out} << "" << 0.0 << out << posix << fade_out;
    // The text is the same as the catalogue's, but it comes in as custom text, and that is passed
    // on without the rewrite.
    QTest::newRow("fade out typed by hand stays as typed")
        << QStringList{} << fade_out << 8.0 << out << posix << fade_out;
    QTest::newRow("fade in is not touched")
        << QStringList{"afade=t=in:st=0:d=3", fade_out} << "" << 8.0 << out << posix
        << "afade=t=in:st=0:d=3,afade=t=out:st=5:d=3";

    // vidstabdetect alone only analysed the motion: the output was a plain re-encode. The
    // output's pass transforms with what the analysis pass wrote.
    QTest::newRow("stabilize: the output's pass reads the transforms file")
        << QStringList{"vidstabdetect"} << "" << 8.0 << out << posix
        << "vidstabtransform=input='/tmp/reelsmith_transforms_a1B2c3.trf'";
    QTest::newRow("stabilize: in its place among the others, custom text last")
        << QStringList{"hflip", "vidstabdetect"} << "vflip" << 8.0 << out << posix
        << "hflip,vidstabtransform=input='/tmp/reelsmith_transforms_a1B2c3.trf',vflip";
    // The path is /tmp/a:b/it's\x.trf. Inside the quotes the colon gets one backslash and the
    // backslash is doubled. A quote cannot be escaped within quotes, so the quoted part is closed,
    // three backslashes and a quote follow, and a new quoted part opens. Two escapes are needed
    // because ffmpeg unescapes twice, once for the filter graph and once for the filter's options.
    QTest::newRow("stabilize: colon, quote and backslash escaped as in subtitle paths")
        << QStringList{"vidstabdetect"} << "" << 8.0 << "/tmp/a:b/it's\\x.trf" << posix
        << "vidstabtransform=input='/tmp/a\\:b/it'\\\\\\''s\\\\x.trf'";
    // On Windows the backslash separates folders and can become a forward slash. On Posix it may
    // be part of a file name, so the row above keeps it and doubles it instead.
    QTest::newRow("stabilize: Windows path, drive colon escaped, forward slashes")
        << QStringList{"vidstabdetect"} << "" << 8.0 << "C:\\Users\\me\\AppData\\Local\\Temp\\t.trf"
        << Platform::Windows << "vidstabtransform=input='C\\:/Users/me/AppData/Local/Temp/t.trf'";
    // With nowhere to read the motion data from, a vidstabtransform would have no input, so the
    // entry is left as it is.
    QTest::newRow("stabilize without a transforms file keeps the row's text")
        << QStringList{"vidstabdetect"} << "" << 8.0 << "" << posix << "vidstabdetect";
    QTest::newRow("stabilize typed by hand stays as typed")
        << QStringList{} << "vidstabdetect" << 8.0 << out << posix << "vidstabdetect";
}

void TestFilterCatalogue::chain()
{
    QFETCH(QStringList, filters);
    QFETCH(QString, custom);
    QFETCH(double, duration);
    QFETCH(QString, transforms);
    QFETCH(Platform, platform);
    QFETCH(QString, chain);
    // Designated initializers must follow the order in which the struct declares its members, so
    // keep this order when adding a field.
    QCOMPARE(build_filter_chain({.filters = filters,
                                 .custom_text = custom,
                                 .input_duration = duration,
                                 .transforms_path = transforms},
                                platform),
             chain);
}

// Table for build_stabilize_analysis_chain(), the chain of the first pass. An empty result means
// that there is nothing to analyse.
void TestFilterCatalogue::analysis_chain_data()
{
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QString>("custom");
    QTest::addColumn<QString>("transforms");
    QTest::addColumn<QString>("chain");

    // The blank in the name shows that the quotes around the path are enough and that blanks need
    // no escape.
    const QString trf = QStringLiteral("/tmp/t 1.trf");
    // The first pass writes the file through result=, and the output's pass reads it through
    // input=. Both must name the same path, escaped alike.
    QTest::newRow("stabilizer alone")
        << QStringList{"vidstabdetect"} << "" << trf << "vidstabdetect=result='/tmp/t 1.trf'";
    // The analysis must see the frames that the output's pass transforms: a rotation before the
    // stabilizer changes the motion it measures, the custom text after it does not.
    QTest::newRow("the filters before it, none after it")
        << QStringList{"transpose=1", "vidstabdetect"} << "eq=contrast=1.2" << trf
        << "transpose=1,vidstabdetect=result='/tmp/t 1.trf'";
    // The custom text names vidstabdetect here, but a typed stabilizer does not ask for the extra
    // pass. This matches chain_data(), where the typed one stays as typed.
    QTest::newRow("no stabilizer: no analysis")
        << QStringList{"hflip"} << "vidstabdetect" << trf << "";
    // Agrees with the row in chain_data() where the missing path keeps the entry's text: neither
    // chain then refers to a file.
    QTest::newRow("no transforms file: no analysis") << QStringList{"vidstabdetect"} << ""
                                                     << ""
                                                     << "";
}

void TestFilterCatalogue::analysis_chain()
{
    QFETCH(QStringList, filters);
    QFETCH(QString, custom);
    QFETCH(QString, transforms);
    QFETCH(QString, chain);
    const FilterChainOptions options{
        .filters = filters, .custom_text = custom, .transforms_path = transforms};
    QCOMPARE(build_stabilize_analysis_chain(options, Platform::Posix), chain);
    // uses_stabilizer() looks at the checked filters alone. It is true for the row without a
    // transforms file although that chain is empty, and false for the row where vidstabdetect is
    // custom text.
    QCOMPARE(uses_stabilizer(filters), filters.contains(QStringLiteral("vidstabdetect")));
}

// Table for build_filters_command(). The list runs: input, -vf, -af, the extra arguments, output.
// Most rows settle when format=yuv420p is appended, which depends on the video encoder that will
// be in effect: a typed one first, then a typed muxer's default, then the default of the output's
// extension.
void TestFilterCatalogue::argument_list_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("output");
    // The whole list, or the refusal's message.
    QTest::addColumn<QStringList>("expected");

    // An empty chain leaves out its option altogether; -vf followed by an empty string would be an
    // argument of its own.
    QTest::newRow("no filters: a plain conversion")
        << ""
        << ""
        << ""
        << "OUT.webm" << QStringList{"-i", "IN", "OUT.webm"};
    QTest::newRow("video and audio chains")
        << "yadif"
        << "loudnorm"
        << ""
        << "OUT.webm" << QStringList{"-i", "IN", "-vf", "yadif", "-af", "loudnorm", "OUT.webm"};
    QTest::newRow("audio chain only")
        << ""
        << "volume=10dB"
        << ""
        << "OUT.mp4" << QStringList{"-i", "IN", "-af", "volume=10dB", "OUT.mp4"};
    // The quotes group My Movie into one argument and are then removed, as a shell would do. The
    // blanks at both ends yield no empty arguments.
    QTest::newRow("extra arguments split like a shell line, before the output")
        << "hflip"
        << ""
        << "  -c:v libvpx-vp9 -metadata title='My Movie'  "
        << "OUT.mkv"
        << QStringList{"-i",
                       "IN",
                       "-vf",
                       "hflip",
                       "-c:v",
                       "libvpx-vp9",
                       "-metadata",
                       "title=My Movie",
                       "OUT.mkv"};
    QTest::newRow("extra arguments of blanks only add nothing")
        << ""
        << ""
        << "   "
        << "OUT.mp4" << QStringList{"-i", "IN", "OUT.mp4"};
    // The expected list holds just the message, since argument_list() turns a refusal into a list
    // of one.
    QTest::newRow("a quote left open is refused")
        << "hflip"
        << ""
        << "-metadata title='open"
        << "OUT.mp4" << QStringList{"No closing quotation"};

    // Filters that work in RGB or 4:4:4 made libx264 write "High 4:4:4 Predictive", which many
    // players and phones cannot play: H.264 and H.265 chains end in a 4:2:0 format.
    const QString gray = QStringLiteral("colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3");
    // Starts with a comma because it is joined to a chain that already holds a filter. As the last
    // step it converts whatever format the filters before it produced.
    const QString to420 = QStringLiteral(",format=yuv420p");
    // No encoder is typed in these rows, so the extension alone decides.
    for (const char *extension : {".mp4", ".mkv", ".mov"}) {
        const QString out = QStringLiteral("OUT") + QLatin1String(extension);
        QTest::addRow("%s defaults to H.264: 4:2:0 at the end of the chain", extension)
            << gray << ""
            << "" << out << QStringList{"-i", "IN", "-vf", gray + to420, out};
    }
    // The counterpart of the loop above: the same chain must come through without the extra step.
    for (const char *extension : {".webm", ".avi", ".ts", ".flv", ".gif", ".mp3"}) {
        const QString out = QStringLiteral("OUT") + QLatin1String(extension);
        QTest::addRow("%s does not default to H.264: chain as it is", extension)
            << gray << ""
            << "" << out << QStringList{"-i", "IN", "-vf", gray, out};
    }
    // The container defaults to H.264, yet no -vf is created merely to hold the format step.
    QTest::newRow("no video chain: nothing added")
        << ""
        << "loudnorm"
        << ""
        << "OUT.mp4" << QStringList{"-i", "IN", "-af", "loudnorm", "OUT.mp4"};
    QTest::newRow("typed H.265 encoder")
        << "hflip"
        << ""
        << "-c:v libx265"
        << "OUT.mkv"
        << QStringList{"-i", "IN", "-vf", "hflip,format=yuv420p", "-c:v", "libx265", "OUT.mkv"};
    // The typed encoder outranks the extension: .avi alone leaves the chain as it is, as the loop
    // above shows.
    QTest::newRow("typed H.264 into a container of another default")
        << "hflip"
        << ""
        << "-vcodec libx264"
        << "OUT.avi"
        << QStringList{"-i", "IN", "-vf", "hflip,format=yuv420p", "-vcodec", "libx264", "OUT.avi"};
    // ffmpeg accepts several spellings of the same choice, so -codec:v:0 has to be recognised like
    // -c:v, and the codec name h264 like the encoder libx264.
    QTest::newRow("typed codec name h264, stream specifier v:0")
        << "hflip"
        << ""
        << "-codec:v:0 h264"
        << "OUT.ts"
        << QStringList{"-i", "IN", "-vf", "hflip,format=yuv420p", "-codec:v:0", "h264", "OUT.ts"};
    QTest::newRow("typed hardware H.264 encoder")
        << "hflip"
        << ""
        << "-c:v h264_nvenc"
        << "OUT.mp4"
        << QStringList{"-i", "IN", "-vf", "hflip,format=yuv420p", "-c:v", "h264_nvenc", "OUT.mp4"};
    // The name says H.264, but hwupload has already moved the frames to the graphics device, where
    // a software format step at the end could not take them.
    QTest::newRow("typed VAAPI encoder: frames in video memory, left alone")
        << "hflip,hwupload"
        << ""
        << "-c:v h264_vaapi"
        << "OUT.mp4"
        << QStringList{"-i", "IN", "-vf", "hflip,hwupload", "-c:v", "h264_vaapi", "OUT.mp4"};
    // ffmpeg uses the last value of a repeated option, so mpeg4 decides although libx264 is typed
    // first. Both stay in the list.
    QTest::newRow("the last typed encoder counts")
        << "hflip"
        << ""
        << "-c:v libx264 -c:v mpeg4"
        << "OUT.mp4"
        << QStringList{"-i", "IN", "-vf", "hflip", "-c:v", "libx264", "-c:v", "mpeg4", "OUT.mp4"};
    QTest::newRow("typed encoder of another codec into mp4")
        << "hflip"
        << ""
        << "-c:v mpeg4"
        << "OUT.mp4" << QStringList{"-i", "IN", "-vf", "hflip", "-c:v", "mpeg4", "OUT.mp4"};
    // An option without a stream specifier covers the video too, so copy replaces the H.264
    // default of .mkv.
    QTest::newRow("stream copy for all streams")
        << "hflip"
        << ""
        << "-c copy"
        << "OUT.mkv" << QStringList{"-i", "IN", "-vf", "hflip", "-c", "copy", "OUT.mkv"};
    // Guards against reading -c:a as the video encoder, which would drop the format step that the
    // .mkv default needs.
    QTest::newRow("audio codec typed: video keeps the container's default")
        << "hflip"
        << ""
        << "-c:a libopus"
        << "OUT.mkv"
        << QStringList{"-i", "IN", "-vf", "hflip,format=yuv420p", "-c:a", "libopus", "OUT.mkv"};
    // A typed -f overrides what the extension suggests: .ts alone would add nothing, Matroska
    // does.
    QTest::newRow("typed container muxer of H.264 default")
        << "hflip"
        << ""
        << "-f matroska"
        << "OUT.ts"
        << QStringList{"-i", "IN", "-vf", "hflip,format=yuv420p", "-f", "matroska", "OUT.ts"};
    QTest::newRow("typed container muxer of another default")
        << "hflip"
        << ""
        << "-f mpegts"
        << "OUT.mp4" << QStringList{"-i", "IN", "-vf", "hflip", "-f", "mpegts", "OUT.mp4"};
    // A second format in the chain would convert the frames to 4:2:0 before the typed yuv444p
    // applies, and the colour detail would be lost.
    QTest::newRow("typed pixel format wins")
        << gray << ""
        << "-pix_fmt yuv444p"
        << "OUT.mp4" << QStringList{"-i", "IN", "-vf", gray, "-pix_fmt", "yuv444p", "OUT.mp4"};
    QTest::newRow("typed pixel format for the video stream wins")
        << gray << ""
        << "-pix_fmt:v yuv422p"
        << "OUT.mp4" << QStringList{"-i", "IN", "-vf", gray, "-pix_fmt:v", "yuv422p", "OUT.mp4"};
    QTest::newRow("a format filter in the custom text wins")
        << "hflip,format=yuv444p"
        << ""
        << ""
        << "OUT.mp4" << QStringList{"-i", "IN", "-vf", "hflip,format=yuv444p", "OUT.mp4"};
    // The filter's whole name has to match. A plain search for "format=" would also hit inside
    // noformat=gray and leave the chain without its 4:2:0 end.
    QTest::newRow("a filter merely named like it does not")
        << "hflip,noformat=gray"
        << ""
        << ""
        << "OUT.mp4"
        << QStringList{"-i", "IN", "-vf", "hflip,noformat=gray,format=yuv420p", "OUT.mp4"};
    // ffmpeg applies the last -vf only, so a typed one replaces the page's chain.
    QTest::newRow("a typed -vf is the chain that ends in 4:2:0")
        << "hflip"
        << ""
        << "-vf negate"
        << "OUT.mp4"
        << QStringList{"-i", "IN", "-vf", "hflip", "-vf", "negate,format=yuv420p", "OUT.mp4"};
    // -filter:v is the long form of -vf. The step is added inside the typed argument, and no
    // second option appears.
    QTest::newRow("a typed -vf without a chain of the page")
        << ""
        << ""
        << "-filter:v edgedetect"
        << "OUT.mp4"
        << QStringList{"-i", "IN", "-filter:v", "edgedetect,format=yuv420p", "OUT.mp4"};
    // Here neither the page's chain nor the graph is changed, although .mp4 defaults to H.264.
    QTest::newRow("a typed filter graph: left alone") << "hflip"
                                                      << ""
                                                      << "-filter_complex [0:v]negate[v] -map [v]"
                                                      << "OUT.mp4"
                                                      << QStringList{"-i",
                                                                     "IN",
                                                                     "-vf",
                                                                     "hflip",
                                                                     "-filter_complex",
                                                                     "[0:v]negate[v]",
                                                                     "-map",
                                                                     "[v]",
                                                                     "OUT.mp4"};
}

// Runs one row and brings both outcomes, the argument list and the refusal, into a string list so
// that a single comparison covers them.
void TestFilterCatalogue::argument_list()
{
    QFETCH(QString, video);
    QFETCH(QString, audio);
    QFETCH(QString, extra);
    QFETCH(QString, output);
    QFETCH(QStringList, expected);
    QStringList result;
    try {
        result = build_filters_command({.input_path = "IN",
                                        .output_path = output,
                                        .video_filters = video,
                                        .audio_filters = audio,
                                        .extra_args = extra});
    } catch (const UserError &error) {
        // A list of one message cannot be mistaken for a command, which begins with -i and the
        // input.
        result = QStringList{error.message()};
    }
    QCOMPARE(result, expected);
}

// The analysis pass is run for the file that vidstabdetect writes. Audio is dropped with -an, and
// the null muxer throws the frames away; the "-" merely fills the place of the output.
void TestFilterCatalogue::analysis_command()
{
    // The input's blank stays unquoted because each list item is one argument and no shell splits
    // it again.
    QCOMPARE(build_filters_analysis_command(QStringLiteral("/v/clip one.mov"),
                                            QStringLiteral("vidstabdetect=result='/tmp/t.trf'")),
             (QStringList{"-i",
                          "/v/clip one.mov",
                          "-vf",
                          "vidstabdetect=result='/tmp/t.trf'",
                          "-an",
                          "-f",
                          "null",
                          "-"}));
}

// Checks where the files are made, how they are named, who may read them and how long they live.
// The pointers must be kept during the checks, since a file is removed when its last owner lets
// go.
void TestFilterCatalogue::transforms_file_is_new_and_private()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A name that looks like the pattern is already taken; the new files never replace it.
    QVERIFY(test::write_file(dir.filePath("reelsmith_transforms_XXXXXX.trf"), "someone's"));
    // Not const, unlike the second one, because it is reset further down to watch its file
    // disappear.
    auto first = create_transforms_file(dir.path());
    const auto second = create_transforms_file(dir.path());
    QVERIFY(first->path() != second->path());
    for (const QString &path : {first->path(), second->path()}) {
        const QFileInfo file(path);
        QCOMPARE(file.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        // The six X of the pattern are replaced by word characters, and the .trf ending stays.
        QVERIFY2(QRegularExpression(QStringLiteral("^reelsmith_transforms_\\w{6}\\.trf$"))
                     .match(file.fileName())
                     .hasMatch(),
                 qPrintable(file.fileName()));
        QVERIFY(file.isFile());
        // Also tells a new file from the one written above, whose name fits the expression too but
        // which holds text.
        QCOMPARE(file.size(), 0);
        // Masks out the owner's bits, which are not checked here, and requires that none of the
        // group's or others' bits is set.
        QCOMPARE(file.permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }
    // The file that was there before plus the two new ones; a helper file left behind would raise
    // the count.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    // The file goes with its last owner.
    const QString first_path = first->path();
    // The path was copied first because the pointer is empty afterwards.
    first.reset();
    QVERIFY(!QFileInfo::exists(first_path));

    // By default in the temporary folder.
    const test::EnvironmentGuard temporary("TMPDIR", QFile::encodeName(dir.path()));
    // The folder is looked up during this call, so the guard has to be set before it. Locals are
    // destroyed in reverse order: this file goes first, then the guard, then the folder.
    const auto third = create_transforms_file();
    QCOMPARE(QFileInfo(third->path()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
}

// A failure must arrive as a UserError with a reason, and nothing may be left on the disk.
void TestFilterCatalogue::transforms_file_that_cannot_be_created()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("gone"));
    // TMPDIR naming a folder that does not exist: the system's reason, not a file elsewhere.
    const test::EnvironmentGuard temporary("TMPDIR", QFile::encodeName(missing));
    // The working directory moves into the empty folder so that a file made there as a fallback
    // would be seen by the last check.
    const QString working = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // Stays empty if nothing is thrown, and the check of the prefix then fails.
    QString message;
    try {
        create_transforms_file();
    } catch (const UserError &error) {
        message = error.message();
    }
    // Restored before the checks, because a failing QVERIFY returns from the function at once and
    // would leave later code in a folder that is about to be deleted.
    QDir::setCurrent(working);
    QVERIFY2(message.startsWith(QStringLiteral("Could not create the transforms file: ")),
             qPrintable(message));
    // Requires some text after the prefix without pinning it, as the wording of the reason differs
    // between systems.
    QVERIFY(message.size() > QStringLiteral("Could not create the transforms file: ").size());
    // Catches a stray file and also a "gone" folder created on the way.
    QVERIFY(QDir(dir.path()).isEmpty());
}

// Starts the tests with a QCoreApplication, so they need no display. The moc file has to be
// included after the class because the class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestFilterCatalogue)
#include "test_filter_catalogue.moc"
