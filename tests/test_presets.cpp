/*
 * Holds the preset catalogue to a second, written-out copy of itself and to rules that a wrong
 * entry would break. catalogue() takes one row per preset from catalogue_data() and compares it
 * with PRESETS by position, so the order of the rows matters as much as their text. The tests
 * after it loop over PRESETS and check the grouping by category, the form of the arguments and the
 * wording of the descriptions. promised_picture_shape() goes further: it encodes a small wide clip
 * with ffmpeg and probes the size and pixel shape of the result.
 */
#include "app/engine/catalogues/presets.h"
#include "app/engine/commands/convert_command.h"
#include "app/engine/commands/preset_command.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace reelsmith;

namespace {

// Walks PRESETS from the front and returns a pointer to the first exact, case-sensitive match, or
// nullptr when there is none. The pointer refers to the catalogue's own entry, so the caller must
// not delete it. Tests that dereference the result at once need a name that is in the catalogue.
const Preset *preset_named(const QString &name)
{
    for (const Preset &preset : PRESETS) {
        if (preset.name == name)
            return &preset;
    }
    return nullptr;
}

} // namespace

class TestPresets : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order declared here. A slot whose name ends in _data
    // is not a test itself: it fills the table for the slot it is named after, which then runs
    // once per row.
    void catalogue_data();
    void catalogue();
    void categories();
    void categories_group_the_presets();
    void arguments_are_output_options_without_blanks();
    void audio_presets_drop_the_video();
    void gif_preset_has_no_audio_options();
    void descriptions_write_sizes_with_the_multiplication_sign();
    void promised_picture_shape_data();
    void promised_picture_shape();
};

// Every preset as listed: name, category, extension, description, the count of its arguments and
// the arguments written with single blanks between them.
void TestPresets::catalogue_data()
{
    // The columns must stand in the order in which the add lambda streams its values, and their
    // names and types must match the QFETCH lines in catalogue(). A mismatch shows up when the
    // test runs, not when it compiles.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("args");

    // Counts the rows as they are added, so the calls below must follow the order of PRESETS: "MP4
    // Full Android Compatible" gets 0 and "MP4 Telegram" gets 3. A preset inserted in the middle
    // of the catalogue needs its call at the same place here, or the rows after it compare with
    // the wrong entry.
    int position = 0;
    const auto add = [&position](const char *name,
                                 const char *category,
                                 const char *extension,
                                 const char *description,
                                 int count,
                                 const char *args) {
        // The preset name doubles as the row's tag, so a failure names the preset it belongs to.
        // The texts go through fromUtf8 because some descriptions hold characters outside ASCII,
        // such as the multiplication sign in 720×480.
        QTest::newRow(name) << position++ << QString::fromUtf8(name) << QString::fromUtf8(category)
                            << QString::fromUtf8(extension) << QString::fromUtf8(description)
                            << count << QString::fromUtf8(args);
    };
    // The vertical and square presets fit and pad their picture ("-vf" where "-s" used to
    // stretch it through the sample aspect ratio).
    add("MP4 Full Android Compatible",
        "Mobile",
        ".mp4",
        "Maximum compatibility with Android devices. H.264 Baseline profile, Level 3.0, 720×480, "
        "23.976 fps, AAC stereo 128 kbps, aspect ratio preserved, faststart enabled.",
        24,
        "-c:v libx264 -profile:v baseline -level 3.0 -vf "
        "scale=720:480:force_original_aspect_ratio=decrease,pad=720:480:(ow-iw)/2:(oh-ih)/"
        "2,setsar=1 -r 24000/1001 -pix_fmt yuv420p -b:v 1200k -c:a aac -b:a 128k -ac 2 -ar 48000 "
        "-movflags +faststart");
    add("MP4 iPhone / iPad",
        "Mobile",
        ".mp4",
        "Optimized for Apple iOS devices. H.264 High profile, 1080p, AAC 192 kbps, faststart.",
        24,
        "-c:v libx264 -profile:v high -level 4.1 -pix_fmt yuv420p -crf 22 -preset medium -s "
        "1920x1080 -c:a aac -b:a 192k -ac 2 -ar 48000 -movflags +faststart");
    // The peak rate equals the average rate, and the buffer of 1200k is two seconds of it, which
    // keeps the bit rate close to flat. With 64k of sound the stream takes about 664 kbit/s, so 16
    // MB last a little over three minutes.
    add("MP4 WhatsApp",
        "Mobile",
        ".mp4",
        "Compressed for WhatsApp sharing (16 MB limit). H.264 Baseline, 480p, low bitrate, AAC "
        "mono 64 kbps.",
        26,
        "-c:v libx264 -profile:v baseline -level 3.1 -pix_fmt yuv420p -b:v 600k -maxrate 600k "
        "-bufsize 1200k -s 854x480 -c:a aac -b:a 64k -ac 1 -ar 44100 -movflags +faststart");
    add("MP4 Telegram",
        "Mobile",
        ".mp4",
        "Optimized for Telegram (up to 2 GB). H.264 Main profile, 720p, CRF 24, AAC stereo 128 "
        "kbps.",
        24,
        "-c:v libx264 -profile:v main -level 4.0 -pix_fmt yuv420p -crf 24 -preset medium -s "
        "1280x720 -c:a aac -b:a 128k -ac 2 -ar 48000 -movflags +faststart");
    add("MP4 YouTube Upload",
        "Social Media",
        ".mp4",
        "YouTube recommended settings. H.264 High, 1080p, CRF 18, AAC 384 kbps, faststart.",
        26,
        "-c:v libx264 -profile:v high -level 4.2 -pix_fmt yuv420p -crf 18 -preset slow -g 30 -bf 2 "
        "-c:a aac -b:a 384k -ac 2 -ar 48000 -movflags +faststart");
    // The picture size forces the higher level: 3840x2160 is 240 x 135 = 32400 macroblocks, more
    // than the 8704 that H.264 level 4.2 allows in a frame and less than the 36864 of level 5.1.
    add("MP4 YouTube 4K",
        "Social Media",
        ".mp4",
        "YouTube 4K upload settings. H.264 High, 3840×2160, CRF 16, AAC 384 kbps.",
        24,
        "-c:v libx264 -profile:v high -level 5.1 -pix_fmt yuv420p -crf 16 -preset slow -s "
        "3840x2160 -c:a aac -b:a 384k -ac 2 -ar 48000 -movflags +faststart");
    // The chain shrinks or enlarges the picture until it fits the frame, centres it with bars and
    // sets square pixels. A 1920x1080 source becomes 1080 wide and about 608 high, with about 656
    // lines of padding above and below it.
    add("MP4 Instagram Reels / Stories",
        "Social Media",
        ".mp4",
        "Vertical 9:16 for Instagram Reels/Stories. H.264 Main, 1080×1920, 30 fps, AAC 128 kbps.",
        26,
        "-c:v libx264 -profile:v main -level 4.0 -pix_fmt yuv420p -crf 23 -preset medium -vf "
        "scale=1080:1920:force_original_aspect_ratio=decrease,pad=1080:1920:(ow-iw)/2:(oh-ih)/"
        "2,setsar=1 -r 30 -c:a aac -b:a 128k -ac 2 -ar 44100 -movflags +faststart");
    add("MP4 Instagram Feed",
        "Social Media",
        ".mp4",
        "Square 1:1 for Instagram Feed posts. H.264 Main, 1080×1080, 30 fps, AAC 128 kbps.",
        26,
        "-c:v libx264 -profile:v main -level 4.0 -pix_fmt yuv420p -crf 23 -preset medium -vf "
        "scale=1080:1080:force_original_aspect_ratio=decrease,pad=1080:1080:(ow-iw)/2:(oh-ih)/"
        "2,setsar=1 -r 30 -c:a aac -b:a 128k -ac 2 -ar 44100 -movflags +faststart");
    add("MP4 TikTok",
        "Social Media",
        ".mp4",
        "Vertical 9:16 optimized for TikTok. H.264, 1080×1920, 30 fps, high bitrate, AAC stereo.",
        26,
        "-c:v libx264 -profile:v high -level 4.0 -pix_fmt yuv420p -crf 20 -preset medium -vf "
        "scale=1080:1920:force_original_aspect_ratio=decrease,pad=1080:1920:(ow-iw)/2:(oh-ih)/"
        "2,setsar=1 -r 30 -c:a aac -b:a 192k -ac 2 -ar 44100 -movflags +faststart");
    add("MP4 Twitter / X",
        "Social Media",
        ".mp4",
        "Twitter/X compatible. H.264 Main, 1280×720, CRF 23, AAC 128 kbps, faststart.",
        26,
        "-c:v libx264 -profile:v main -level 3.1 -pix_fmt yuv420p -crf 23 -preset medium -s "
        "1280x720 -r 30 -c:a aac -b:a 128k -ac 2 -ar 44100 -movflags +faststart");
    add("MP4 Web / HTML5",
        "Web",
        ".mp4",
        "Universal web browser playback. H.264 Main, 720p, CRF 22, AAC 128 kbps, faststart.",
        24,
        "-c:v libx264 -profile:v main -level 3.1 -pix_fmt yuv420p -crf 22 -preset medium -s "
        "1280x720 -c:a aac -b:a 128k -ac 2 -ar 44100 -movflags +faststart");
    // With libvpx-vp9, "-b:v 0" is what makes "-crf 30" a pure quality target. With a nonzero rate
    // there, the CRF would only work within that rate as a ceiling.
    add("WebM VP9 (Web)",
        "Web",
        ".webm",
        "VP9 + Opus for modern browsers. Excellent compression, 720p, CRF 30.",
        18,
        "-c:v libvpx-vp9 -crf 30 -b:v 0 -s 1280x720 -pix_fmt yuv420p -c:a libopus -b:a 128k -ac 2 "
        "-ar 48000");
    // The whole filter graph is one argument, which gives the count of 4: "-vf", the graph,
    // "-loop" and "0". The picture is split because palettegen has to read the whole clip before
    // paletteuse can colour its first frame. The height -2 keeps the proportions and rounds to an
    // even number, so 1280x720 becomes 854x480.
    add("GIF Animated (480p)",
        "Web",
        ".gif",
        "Generate animated GIF at 480p, 10 fps. Uses palettegen for good quality.",
        4,
        "-vf fps=10,scale=854:-2:flags=lanczos,split[s0][s1];[s0]palettegen[p];[s1][p]paletteuse "
        "-loop 0");
    add("MOV ProRes 422 (Editing)",
        "Professional",
        ".mov",
        "Apple ProRes 422 for professional NLE editing. Visually lossless, very large files.",
        8,
        "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le -c:a pcm_s16le");
    // The pixel format yuva444p10le has an alpha plane next to the three colour planes. Changing
    // it to yuv444p10le would drop the transparency that the description promises.
    add("MOV ProRes 4444 (VFX)",
        "Professional",
        ".mov",
        "Apple ProRes 4444 with alpha channel support. For compositing and VFX workflows.",
        8,
        "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le -c:a pcm_s24le");
    add("MKV DNxHR HQ (DaVinci Resolve)",
        "Professional",
        ".mkv",
        "DNxHR HQ for DaVinci Resolve and Avid. High quality intermediate codec.",
        8,
        "-c:v dnxhd -profile:v dnxhr_hq -pix_fmt yuv422p -c:a pcm_s16le");
    add("MKV Lossless (FFV1)",
        "Archival",
        ".mkv",
        "FFV1 lossless compression inside MKV. Perfect quality preservation, large files.",
        12,
        "-c:v ffv1 -level 3 -coder 1 -context 1 -slicecrc 1 -c:a flac");
    add("MKV H.265 Archival",
        "Archival",
        ".mkv",
        "H.265/HEVC near-lossless archival. CRF 14, veryslow preset for best compression.",
        10,
        "-c:v libx265 -crf 14 -preset veryslow -pix_fmt yuv420p -c:a flac");
    add("MKV H.264 Archival",
        "Archival",
        ".mkv",
        "High quality H.264 archival. CRF 16, veryslow, 10-bit if possible.",
        12,
        "-c:v libx264 -crf 16 -preset veryslow -profile:v high -pix_fmt yuv420p -c:a flac");
    // "-g 60" and "-keyint_min 60" fix the distance between keyframes, and "-sc_threshold 0" stops
    // x264 from adding more at scene changes. Sixty frames are the promised 2 seconds at 30 fps.
    add("MP4 Streaming (Low Latency)",
        "Streaming",
        ".mp4",
        "Low-latency streaming ready. H.264, 720p, keyframe every 2s, faststart.",
        30,
        "-c:v libx264 -profile:v main -level 3.1 -pix_fmt yuv420p -crf 23 -preset veryfast -g 60 "
        "-keyint_min 60 -sc_threshold 0 -s 1280x720 -c:a aac -b:a 128k -ac 2 -ar 44100 -movflags "
        "+faststart");
    // Segmenters cut at keyframes, so the fixed distance of 48 frames, 2 seconds at 24 fps, gives
    // segments of even length. The buffer of 9000k is likewise two seconds of the 4500k peak rate.
    add("MP4 HLS / DASH Ready",
        "Streaming",
        ".mp4",
        "Prepared for HLS/DASH segmentation. H.264 Main, 1080p, fixed GOP, CBR.",
        34,
        "-c:v libx264 -profile:v main -level 4.0 -pix_fmt yuv420p -b:v 4500k -maxrate 4500k "
        "-bufsize 9000k -preset medium -g 48 -keyint_min 48 -sc_threshold 0 -s 1920x1080 -c:a aac "
        "-b:a 192k -ac 2 -ar 48000 -movflags +faststart");
    add("MP4 Ultra Compressed",
        "Low Bandwidth",
        ".mp4",
        "Maximum compression for email/slow networks. H.264 Baseline, 360p, CRF 32, AAC 64 kbps.",
        22,
        "-c:v libx264 -profile:v baseline -pix_fmt yuv420p -crf 32 -preset veryslow -s 640x360 "
        "-c:a aac -b:a 64k -ac 1 -ar 22050 -movflags +faststart");
    add("MP4 Balanced (1080p)",
        "Low Bandwidth",
        ".mp4",
        "Good quality/size ratio for general use. H.264 High, 1080p, CRF 24, AAC 128 kbps.",
        22,
        "-c:v libx264 -profile:v high -pix_fmt yuv420p -crf 24 -preset medium -s 1920x1080 -c:a "
        "aac -b:a 128k -ac 2 -ar 48000 -movflags +faststart");
    add("AVI Legacy Compatible",
        "Legacy",
        ".avi",
        "AVI with MPEG-4 + MP3 for old systems. Maximum backward compatibility.",
        14,
        "-c:v mpeg4 -q:v 5 -s 720x480 -c:a libmp3lame -b:a 192k -ac 2 -ar 44100");
    add("MP4 DVD Standard (NTSC)",
        "Legacy",
        ".mp4",
        "DVD-like NTSC settings. 720×480, 29.97 fps, MPEG-4, AC3 audio.",
        18,
        "-c:v mpeg4 -b:v 5000k -s 720x480 -r 29.97 -pix_fmt yuv420p -c:a ac3 -b:a 384k -ac 6 -ar "
        "48000");
    add("MP4 DVD Standard (PAL)",
        "Legacy",
        ".mp4",
        "DVD-like PAL settings. 720×576, 25 fps, MPEG-4, AC3 audio.",
        18,
        "-c:v mpeg4 -b:v 5000k -s 720x576 -r 25 -pix_fmt yuv420p -c:a ac3 -b:a 384k -ac 6 -ar "
        "48000");
    // "-vn" has no value, so the audio presets have odd counts: here the flag and four pairs make
    // 1 + 4 x 2 = 9. "FLAC Lossless" below has the flag and one pair, which makes 3.
    add("MP3 High Quality (320 kbps)",
        "Audio",
        ".mp3",
        "Extract audio as high-quality MP3, 320 kbps, stereo, 48 kHz.",
        9,
        "-vn -c:a libmp3lame -b:a 320k -ac 2 -ar 48000");
    add("MP3 Podcast (128 kbps Mono)",
        "Audio",
        ".mp3",
        "Podcast-optimized MP3. Mono, 128 kbps, 44.1 kHz.",
        9,
        "-vn -c:a libmp3lame -b:a 128k -ac 1 -ar 44100");
    add("AAC High Quality (256 kbps)",
        "Audio",
        ".aac",
        "Extract audio as AAC, 256 kbps, stereo, 48 kHz.",
        9,
        "-vn -c:a aac -b:a 256k -ac 2 -ar 48000");
    add("FLAC Lossless",
        "Audio",
        ".flac",
        "Lossless audio extraction as FLAC. No quality loss.",
        3,
        "-vn -c:a flac");
    add("WAV Uncompressed (16-bit)",
        "Audio",
        ".wav",
        "Uncompressed PCM 16-bit WAV. Studio quality, large files.",
        5,
        "-vn -c:a pcm_s16le -ar 48000");
    // "-application" is an option of the libopus encoder itself. It has to go if the encoder of
    // this preset is ever changed.
    add("Opus Voice (48 kbps)",
        "Audio",
        ".ogg",
        "Opus codec optimized for voice. Extremely efficient at 48 kbps.",
        9,
        "-vn -c:a libopus -b:a 48k -ac 1 -application voip");
    add("Opus Music (192 kbps)",
        "Audio",
        ".ogg",
        "Opus codec for music. Excellent quality at 192 kbps.",
        9,
        "-vn -c:a libopus -b:a 192k -ac 2 -application audio");
    add("MP4 Presentation / Screencast",
        "Special",
        ".mp4",
        "Screencast with sharp text and low frame rate. H.264, 1080p, 15 fps, CRF 20, AAC 96 kbps.",
        24,
        "-c:v libx264 -tune stillimage -pix_fmt yuv420p -crf 20 -preset slow -r 15 -s 1920x1080 "
        "-c:a aac -b:a 96k -ac 2 -ar 44100 -movflags +faststart");
    add("MP4 Surveillance / CCTV",
        "Special",
        ".mp4",
        "Low bitrate long-recording style. H.264 Baseline, 480p, 10 fps, 400 kbps.",
        22,
        "-c:v libx264 -profile:v baseline -pix_fmt yuv420p -b:v 400k -r 10 -s 854x480 -c:a aac "
        "-b:a 48k -ac 1 -ar 22050 -movflags +faststart");
    add("MP4 Slow Motion (60 fps)",
        "Special",
        ".mp4",
        "High frame rate for smooth slow-motion playback. H.264 High, 1080p, 60 fps, CRF 18.",
        24,
        "-c:v libx264 -profile:v high -pix_fmt yuv420p -crf 18 -preset slow -r 60 -s 1920x1080 "
        "-c:a aac -b:a 192k -ac 2 -ar 48000 -movflags +faststart");
}

void TestPresets::catalogue()
{
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, category);
    QFETCH(QString, extension);
    QFETCH(QString, description);
    QFETCH(int, count);
    QFETCH(QString, args);
    // A preset added to PRESETS without a row above would have no row to fail, so the total is
    // checked in every row. QCOMPARE leaves the test on a mismatch, which also keeps the lookup by
    // position below from running on a catalogue of another size.
    QCOMPARE(PRESETS.size(), std::size_t(36));
    const Preset &preset = PRESETS.at(std::size_t(position));
    QCOMPARE(preset.name, name);
    QCOMPARE(preset.category, category);
    QCOMPARE(preset.extension, extension);
    QCOMPARE(preset.description, description);
    // Splitting at single blanks gives back the argument list only as long as no argument contains
    // a blank itself. arguments_are_output_options_without_blanks() keeps that rule for the
    // catalogue.
    QCOMPARE(preset.ffmpeg_args, args.split(' '));
    // The count is a second witness against slips in the listing above. Adjacent string literals
    // are joined without a blank, so a forgotten one at the end of a line would merge two
    // arguments and lower the number.
    QCOMPARE(preset.ffmpeg_args.size(), count);
}

void TestPresets::categories()
{
    // The order is part of the check: the grouping test below and the tree of the presets page
    // both follow it.
    QCOMPARE(PRESET_CATEGORIES,
             (QStringList{"Mobile",
                          "Social Media",
                          "Web",
                          "Professional",
                          "Archival",
                          "Streaming",
                          "Low Bandwidth",
                          "Legacy",
                          "Audio",
                          "Special"}));
}

// Grouping by category in the order of PRESET_CATEGORIES gives back PRESETS itself, with the
// listed number of presets per category; names are unique.
void TestPresets::categories_group_the_presets()
{
    QStringList grouped;
    QStringList counts;
    // Collects the names category by category and counts them on the way, giving texts such as
    // "Mobile 4". A preset whose category is missing from PRESET_CATEGORIES is not collected at
    // all, so the comparison with the full list below fails.
    for (const QString &category : PRESET_CATEGORIES) {
        int count = 0;
        for (const Preset &preset : PRESETS) {
            if (preset.category == category) {
                grouped << preset.name;
                ++count;
            }
        }
        counts << QStringLiteral("%1 %2").arg(category).arg(count);
    }
    QStringList listed;
    for (const Preset &preset : PRESETS)
        listed << preset.name;
    // Equal lists mean that the presets of a category stand next to each other in PRESETS. An
    // audio preset placed between two web presets would come later in grouped than in listed.
    QCOMPARE(grouped, listed);
    // A set drops duplicates, so the sizes agree only when the names are unique. Lookups such as
    // preset_named() depend on that, since they stop at the first match.
    QCOMPARE(QSet<QString>(listed.begin(), listed.end()).size(), listed.size());
    QCOMPARE(counts,
             (QStringList{"Mobile 4",
                          "Social Media 6",
                          "Web 3",
                          "Professional 3",
                          "Archival 3",
                          "Streaming 2",
                          "Low Bandwidth 2",
                          "Legacy 3",
                          "Audio 7",
                          "Special 3"}));
}

void TestPresets::arguments_are_output_options_without_blanks()
{
    for (const Preset &preset : PRESETS) {
        // A preset is placed after the input of the command, so an "-i" of its own would open a
        // second input. contains() compares whole arguments, so "-pix_fmt" does not trip it.
        QVERIFY2(!preset.ffmpeg_args.contains("-i"), qPrintable(preset.name));
        // An argument with a blank inside would come back as two, so the round trip returns a
        // longer list and the comparison fails.
        QCOMPARE(preset.ffmpeg_args.join(' ').split(' '), preset.ffmpeg_args);
        // Output names are made by putting the extension straight after the file's stem, "movie" +
        // ".mp4", so the dot has to be part of it.
        QVERIFY2(preset.extension.startsWith('.') && preset.extension == preset.extension.toLower(),
                 qPrintable(preset.name));
    }
    // The palette graph of the GIF preset is one argument.
    QVERIFY(preset_named("GIF Animated (480p)")
                ->ffmpeg_args.contains("fps=10,scale=854:-2:flags=lanczos,split[s0][s1];[s0]"
                                       "palettegen[p];[s1][p]paletteuse"));
}

void TestPresets::audio_presets_drop_the_video()
{
    const QSet<QString> audio_extensions{".mp3", ".aac", ".flac", ".wav", ".ogg"};
    for (const Preset &preset : PRESETS) {
        if (preset.category != QLatin1String("Audio"))
            continue;
        // value(0) yields an empty string for an empty list, so a preset without arguments fails
        // the comparison instead of reading past the end.
        QCOMPARE(preset.ffmpeg_args.value(0), QString("-vn"));
        QVERIFY2(audio_extensions.contains(preset.extension), qPrintable(preset.name));
        // The application's own list has to know the extension too, not just the set written out
        // above.
        QVERIFY(AUDIO_ONLY_EXTENSIONS.contains(preset.extension));
    }
}

void TestPresets::gif_preset_has_no_audio_options()
{
    for (const Preset &preset : PRESETS) {
        if (preset.extension != QLatin1String(".gif"))
            continue;
        for (const QString &arg : preset.ffmpeg_args) {
            // The prefixes also catch forms with a stream number, such as "-c:a:0". Even "-an" is
            // unwanted, so the preset says nothing about sound at all.
            QVERIFY2(!arg.startsWith("-c:a") && !arg.startsWith("-b:a") && arg != "-ac" &&
                         arg != "-ar" && arg != "-an",
                     qPrintable(arg));
        }
    }
}

void TestPresets::descriptions_write_sizes_with_the_multiplication_sign()
{
    // Matches digits, a letter x and digits, as in "1080x1920". The sign × is another character,
    // so "1080×1920" passes. Only descriptions are searched, since the arguments need the letter.
    const QRegularExpression letter_x(QStringLiteral("\\d+x\\d+"));
    for (const Preset &preset : PRESETS)
        QVERIFY2(!letter_x.match(preset.description).hasMatch(), qPrintable(preset.name));
    QVERIFY(preset_named("MP4 TikTok")->description.contains(QStringLiteral("1080×1920")));
}

void TestPresets::promised_picture_shape_data()
{
    // The expected shape is the text of three probe lines: width, height and sample aspect ratio,
    // where 1:1 stands for square pixels.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shape");
    QTest::newRow("Reels / Stories") << "MP4 Instagram Reels / Stories"
                                     << "1080\n1920\n1:1";
    QTest::newRow("Feed") << "MP4 Instagram Feed"
                          << "1080\n1080\n1:1";
    QTest::newRow("TikTok") << "MP4 TikTok"
                            << "1080\n1920\n1:1";
}

// "-s 1080x1920" kept a 16:9 source's shape through the sample aspect ratio (SAR 256:81): the
// file had the promised pixel count but still showed a landscape picture.
void TestPresets::promised_picture_shape()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("ffmpeg is not installed");
    QFETCH(QString, name);
    QFETCH(QString, shape);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath("wide.mkv");
    // 160x90 is 16:9, so the clip fits none of the three frames without padding. Its small size
    // and 0.2 seconds keep the encoding short.
    QVERIFY(test::make_clip(input, 0.2, {}, true, "160x90"));
    const Preset *preset = preset_named(name);
    QVERIFY(preset);
    const QString output = dir.filePath("out" + preset->extension);
    // The preset's list already has "-preset medium". ffmpeg takes the last value of a repeated
    // option, so the appended "ultrafast" wins and saves time without touching the filter chain
    // under test.
    const QStringList args = build_preset_command(
        {.input_path = input,
         .output_path = output,
         .preset_args = preset->ffmpeg_args + QStringList{"-preset", "ultrafast"}});
    QString log;
    QVERIFY2(test::run_program("ffmpeg", QStringList{"-y", "-hide_banner"} + args, &log) == 0,
             qPrintable(log));
    // Width and height alone would not reveal a stretched picture. A 16:9 picture squeezed into
    // 9:16 storage gets the pixel shape (16/9) / (9/16) = 256:81, so only the third line tells the
    // two apart.
    QCOMPARE(test::probe_entry(output, "stream=width,height,sample_aspect_ratio", "v:0"), shape);
}

// The guiless main sets up a QCoreApplication, so this test needs no display. The moc file is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPresets)
#include "test_presets.moc"
