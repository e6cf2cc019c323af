/*
 * Pins the option lists that the catalogues header offers by comparing them with full copies
 * written out here. The data slot turns a list into texts through rows_of and stores them next to
 * the expected texts; Qt Test then calls the test slot once per stored row. Whole string lists are
 * compared, so an entry that is added, removed, moved or reworded fails the test, and a change to
 * one of these catalogues needs the same change here.
 */
#include "app/engine/catalogues/catalogues.h"

#include <QTest>

using namespace reelsmith;

namespace {

// "label | value" per row, so a failing comparison names the row that differs.
QStringList rows_of(const OptionList &list)
{
    QStringList rows;
    // The order of the list is kept, because it counts in the comparison. The label MP3 (.mp3)
    // with the value .mp3 becomes "MP3 (.mp3) | .mp3"; an empty value leaves the separator at the
    // end of the text.
    for (const auto &[label, value] : list)
        rows << label + QStringLiteral(" | ") + value;
    return rows;
}

} // namespace

// Qt Test finds the private slots through the meta object that Q_OBJECT adds. A slot whose name
// ends in _data is not run as a test of its own; it fills the table for the slot named without
// that ending.
class TestCatalogues : public QObject
{
    Q_OBJECT

private slots:
    void catalogue_data();
    void catalogue();
};

void TestCatalogues::catalogue_data()
{
    // Names and types of the columns must match the QFETCH calls in catalogue(), and a row streams
    // its values in this order, actual first.
    QTest::addColumn<QStringList>("actual");
    QTest::addColumn<QStringList>("expected");

    // After the first two rows the value is an ffmpeg encoder name; copy is ffmpeg's word for
    // passing a stream on without encoding it.
    QTest::newRow("VIDEO_CODECS") << rows_of(VIDEO_CODECS)
                                  << QStringList{"Auto (compatible) | ",
                                                 "Stream copy | copy",
                                                 "H.264 (libx264) | libx264",
                                                 "H.265/HEVC (libx265) | libx265",
                                                 "VP9 (libvpx-vp9) | libvpx-vp9",
                                                 "AV1 (libaom-av1) | libaom-av1",
                                                 "AV1 (libsvtav1) | libsvtav1",
                                                 "MPEG-4 | mpeg4",
                                                 "ProRes (prores_ks) | prores_ks",
                                                 "DNxHD (dnxhd) | dnxhd",
                                                 "FFV1 (Lossless) | ffv1"};
    // Label and encoder name can differ: WAV goes with pcm_s16le, so neither half can be derived
    // from the other.
    QTest::newRow("AUDIO_CODECS") << rows_of(AUDIO_CODECS)
                                  << QStringList{"Auto (compatible) | ",
                                                 "Stream copy | copy",
                                                 "AAC | aac",
                                                 "MP3 (libmp3lame) | libmp3lame",
                                                 "Opus (libopus) | libopus",
                                                 "Vorbis (libvorbis) | libvorbis",
                                                 "FLAC | flac",
                                                 "WAV (pcm_s16le) | pcm_s16le",
                                                 "AC3 | ac3",
                                                 "E-AC3 | eac3",
                                                 "ALAC | alac"};
    // Values keep the leading dot and lower case, the form that the codec maps in
    // test_convert_command.cpp use as keys.
    QTest::newRow("OUTPUT_FORMATS") << rows_of(OUTPUT_FORMATS)
                                    << QStringList{"MP4 (.mp4) | .mp4",
                                                   "MKV (.mkv) | .mkv",
                                                   "WebM (.webm) | .webm",
                                                   "AVI (.avi) | .avi",
                                                   "MOV (.mov) | .mov",
                                                   "FLV (.flv) | .flv",
                                                   "TS (.ts) | .ts",
                                                   "MP3 (.mp3) | .mp3",
                                                   "AAC (.aac) | .aac",
                                                   "FLAC (.flac) | .flac",
                                                   "WAV (.wav) | .wav",
                                                   "OGG (.ogg) | .ogg",
                                                   "OPUS (.opus) | .opus",
                                                   "GIF (.gif) | .gif"};
    // A size is width, a plain letter x and height, as ffmpeg's -s option takes it; the names in
    // brackets belong to the label alone.
    QTest::newRow("RESOLUTIONS") << rows_of(RESOLUTIONS)
                                 << QStringList{"Original | ",
                                                "3840x2160 (4K) | 3840x2160",
                                                "2560x1440 (2K) | 2560x1440",
                                                "1920x1080 (Full HD) | 1920x1080",
                                                "1280x720 (HD) | 1280x720",
                                                "854x480 (480p) | 854x480",
                                                "640x360 (360p) | 640x360",
                                                "426x240 (240p) | 426x240"};
    // The decimal rates stay decimal texts: ffmpeg gets 29.97, not 30000/1001.
    QTest::newRow("FRAME_RATES") << rows_of(FRAME_RATES)
                                 << QStringList{"Original | ",
                                                "60 | 60",
                                                "30 | 30",
                                                "29.97 | 29.97",
                                                "25 | 25",
                                                "24 | 24",
                                                "23.976 | 23.976",
                                                "15 | 15"};
    QTest::newRow("SAMPLE_RATES") << rows_of(SAMPLE_RATES)
                                  << QStringList{"Original | ",
                                                 "48000 Hz | 48000",
                                                 "44100 Hz | 44100",
                                                 "22050 Hz | 22050",
                                                 "16000 Hz | 16000",
                                                 "8000 Hz | 8000"};
    // The value is the total number of channels, so 5.1 counts as 6 and 7.1 as 8.
    QTest::newRow("AUDIO_CHANNELS") << rows_of(AUDIO_CHANNELS)
                                    << QStringList{"Original | ",
                                                   "Mono (1) | 1",
                                                   "Stereo (2) | 2",
                                                   "5.1 Surround (6) | 6",
                                                   "7.1 Surround (8) | 8"};
    // Row 5 is the page's default; its label differs from its value.
    QTest::newRow("ENCODING_PRESETS") << rows_of(ENCODING_PRESETS)
                                      << QStringList{"ultrafast | ultrafast",
                                                     "superfast | superfast",
                                                     "veryfast | veryfast",
                                                     "faster | faster",
                                                     "fast | fast",
                                                     "medium (default) | medium",
                                                     "slow | slow",
                                                     "slower | slower",
                                                     "veryslow | veryslow"};
}

void TestCatalogues::catalogue()
{
    // For two string lists QCOMPARE reports the first index that differs, or the sizes when those
    // differ.
    QFETCH(QStringList, actual);
    QFETCH(QStringList, expected);
    QCOMPARE(actual, expected);
}

// Makes a main() with a QCoreApplication, so the test needs no display. The class is declared in a
// .cpp, so moc's output has to be included after it.
QTEST_GUILESS_MAIN(TestCatalogues)
#include "test_catalogues.moc"
