#include "app/ffmpeg_backend/filter_catalogue.h"
#include "app/ffmpeg_backend/filters_command.h"
#include "app/ffmpeg_backend/user_error.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace reelsmith;

Q_DECLARE_METATYPE(reelsmith::Platform)

class TestFilterCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void catalogues();
    void chain_data();
    void chain();
    void argument_list_data();
    void argument_list();
    void existing_transforms_file_is_refused();
};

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

void TestFilterCatalogue::chain_data()
{
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QString>("custom");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("output");
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("chain");

    const QString out = QStringLiteral("/out/clip.mp4");
    const Platform posix = Platform::Posix;
    const QString fade_out = QStringLiteral("afade=t=out:st=0:d=3");

    QTest::newRow("nothing") << QStringList{} << "" << 8.0 << out << posix << "";
    QTest::newRow("custom text of blanks only counts as empty")
        << QStringList{} << "  \t " << 8.0 << out << posix << "";
    QTest::newRow("custom text alone, blanks around dropped")
        << QStringList{} << " eq=contrast=1.2 " << 8.0 << out << posix << "eq=contrast=1.2";
    QTest::newRow("checked rows in the given order, then the custom text")
        << QStringList{"hflip", "colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3"}
        << "eq=contrast=1.2" << 8.0 << out << posix
        << "hflip,colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3,eq=contrast=1.2";
    QTest::newRow("custom text with commas adds several filters, unescaped")
        << QStringList{"yadif"} << "eq=gamma=1.1,hue=s=0" << 0.0 << out << posix
        << "yadif,eq=gamma=1.1,hue=s=0";
    QTest::newRow("rotate 90 and rotate 180 in catalogue order")
        << QStringList{"transpose=1", "transpose=1,transpose=1"} << "" << 8.0 << out << posix
        << "transpose=1,transpose=1,transpose=1";

    // Fade Out faded over the first three seconds and left the rest of the file silent.
    QTest::newRow("fade out: 3 s before the end of an 8 s input")
        << QStringList{fade_out} << "" << 8.0 << out << posix << "afade=t=out:st=5:d=3";
    QTest::newRow("fade out: fractional length, plain decimal")
        << QStringList{fade_out} << "" << 10.5 << out << posix << "afade=t=out:st=7.5:d=3";
    QTest::newRow("fade out: ffprobe's microseconds kept, no float noise")
        << QStringList{fade_out} << "" << 10.005333 << out << posix
        << "afade=t=out:st=7.005333:d=3";
    QTest::newRow("fade out: a long input, no exponent")
        << QStringList{fade_out} << "" << 7203.04 << out << posix << "afade=t=out:st=7200.04:d=3";
    QTest::newRow("fade out: exactly 3 s keeps the row's text")
        << QStringList{fade_out} << "" << 3.0 << out << posix << fade_out;
    QTest::newRow("fade out: shorter input keeps the row's text")
        << QStringList{fade_out} << "" << 2.0 << out << posix << fade_out;
    QTest::newRow("fade out: unknown length keeps the row's text")
        << QStringList{fade_out} << "" << 0.0 << out << posix << fade_out;
    QTest::newRow("fade out typed by hand stays as typed")
        << QStringList{} << fade_out << 8.0 << out << posix << fade_out;
    QTest::newRow("fade in is not touched")
        << QStringList{"afade=t=in:st=0:d=3", fade_out} << "" << 8.0 << out << posix
        << "afade=t=in:st=0:d=3,afade=t=out:st=5:d=3";

    // vidstabdetect wrote transforms.trf into the working folder, which may not be writable.
    QTest::newRow("stabilize: transforms file beside the output")
        << QStringList{"vidstabdetect"} << "" << 8.0 << out << posix
        << "vidstabdetect=result='/out/clip.trf'";
    QTest::newRow("stabilize: colon, quote and backslash escaped as in subtitle paths")
        << QStringList{"hflip", "vidstabdetect"} << "vflip" << 8.0 << "/out/a:b/it's\\x.mkv"
        << posix << "hflip,vidstabdetect=result='/out/a\\:b/it'\\\\\\''s\\\\x.trf',vflip";
    QTest::newRow("stabilize: only the last extension is replaced")
        << QStringList{"vidstabdetect"} << "" << 8.0 << "/out/take.2.final.mov" << posix
        << "vidstabdetect=result='/out/take.2.final.trf'";
    QTest::newRow("stabilize: Windows path, drive colon escaped, forward slashes")
        << QStringList{"vidstabdetect"} << "" << 8.0 << "C:\\Users\\me\\Reelsmith Output\\clip.mp4"
        << Platform::Windows << "vidstabdetect=result='C\\:/Users/me/Reelsmith Output/clip.trf'";
    QTest::newRow("stabilize typed by hand stays as typed")
        << QStringList{} << "vidstabdetect" << 8.0 << out << posix << "vidstabdetect";
}

void TestFilterCatalogue::chain()
{
    QFETCH(QStringList, filters);
    QFETCH(QString, custom);
    QFETCH(double, duration);
    QFETCH(QString, output);
    QFETCH(Platform, platform);
    QFETCH(QString, chain);
    QCOMPARE(build_filter_chain({.filters = filters,
                                 .custom_text = custom,
                                 .input_duration = duration,
                                 .output_path = output},
                                platform),
             chain);
}

void TestFilterCatalogue::argument_list_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("extra");
    // The whole list, or the refusal's message.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no filters: a plain conversion") << ""
                                                    << ""
                                                    << "" << QStringList{"-i", "IN", "OUT"};
    QTest::newRow("video and audio chains")
        << "yadif"
        << "loudnorm"
        << "" << QStringList{"-i", "IN", "-vf", "yadif", "-af", "loudnorm", "OUT"};
    QTest::newRow("audio chain only") << ""
                                      << "volume=10dB"
                                      << "" << QStringList{"-i", "IN", "-af", "volume=10dB", "OUT"};
    QTest::newRow("extra arguments split like a shell line, before the output")
        << "hflip"
        << ""
        << "  -c:v libx264 -metadata title='My Movie'  "
        << QStringList{
               "-i", "IN", "-vf", "hflip", "-c:v", "libx264", "-metadata", "title=My Movie", "OUT"};
    QTest::newRow("extra arguments of blanks only add nothing")
        << ""
        << ""
        << "   " << QStringList{"-i", "IN", "OUT"};
    QTest::newRow("a quote left open is refused")
        << "hflip"
        << ""
        << "-metadata title='open" << QStringList{"No closing quotation"};
}

void TestFilterCatalogue::argument_list()
{
    QFETCH(QString, video);
    QFETCH(QString, audio);
    QFETCH(QString, extra);
    QFETCH(QStringList, expected);
    QStringList result;
    try {
        result = build_filters_command({.input_path = "IN",
                                        .output_path = "OUT",
                                        .video_filters = video,
                                        .audio_filters = audio,
                                        .extra_args = extra});
    } catch (const UserError &error) {
        result = QStringList{error.message()};
    }
    QCOMPARE(result, expected);
}

// vidstabdetect wrote its transforms over a file of that name beside the output without a word.
void TestFilterCatalogue::existing_transforms_file_is_refused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(test::write_file(dir.filePath("clip.trf"), "earlier transforms"));
    const FilterChainOptions options{.filters = {"vidstabdetect"},
                                     .output_path = dir.filePath("clip.mp4")};
    try {
        build_filter_chain(options);
        QFAIL("the chain was built");
    } catch (const UserError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral(
                     "'clip.trf' already exists in the output folder. Select another folder."));
    }
    // Without the stabilizer the file is none of the chain's business.
    QCOMPARE(build_filter_chain({.filters = {"hflip"}, .output_path = dir.filePath("clip.mp4")}),
             QStringLiteral("hflip"));
}

QTEST_GUILESS_MAIN(TestFilterCatalogue)
#include "test_filter_catalogue.moc"
