/*
 * Compares the argument list that build_extract_audio_command returns with a list written out in
 * full, so the order of the options is checked along with their presence. Each row of the table
 * gives the settings as text, with an empty cell for a setting left alone, and a number for the
 * audio stream. The test starts no program and opens no file itself: IN and OUT are mere words
 * that show where the two paths land.
 */
#include "app/engine/commands/audio_command.h"

#include <QTest>

using namespace reelsmith;

// Qt Test runs argument_list once for each row of argument_list_data and pairs the two by the
// _data suffix, so they must be renamed together.
class TestAudioCommand : public QObject
{
    Q_OBJECT

private slots:
    void argument_list_data();
    void argument_list();
};

void TestAudioCommand::argument_list_data()
{
    // The cells of a row are streamed in the order of these columns, and argument_list fetches
    // them by these names and types.
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("channels");
    QTest::addColumn<int>("stream"); // the audio stream to take; -1: none given
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("all defaults: ffmpeg's encoder for the extension")
        << ""
        << ""
        << ""
        << "" << -1 << QStringList{"-i", "IN", "-vn", "OUT"};
    QTest::newRow("flac at 48000 Hz in stereo")
        << "flac"
        << ""
        << "48000"
        << "2" << -1
        << QStringList{"-i", "IN", "-vn", "-c:a", "flac", "-ar", "48000", "-ac", "2", "OUT"};
    QTest::newRow("stream copy with a bit rate: passed as it is, for ffmpeg to judge")
        << "copy"
        << "192k"
        << ""
        << "" << -1 << QStringList{"-i", "IN", "-vn", "-c:a", "copy", "-b:a", "192k", "OUT"};
    QTest::newRow("everything, in the fixed order") << "libmp3lame"
                                                    << "320k"
                                                    << "44100"
                                                    << "1" << -1
                                                    << QStringList{"-i",
                                                                   "IN",
                                                                   "-vn",
                                                                   "-c:a",
                                                                   "libmp3lame",
                                                                   "-b:a",
                                                                   "320k",
                                                                   "-ar",
                                                                   "44100",
                                                                   "-ac",
                                                                   "1",
                                                                   "OUT"};
    // Each option hangs on its own setting alone: the empty codec must not hold back -ar and -ac.
    QTest::newRow("rate and channels without a codec")
        << ""
        << ""
        << "22050"
        << "6" << -1 << QStringList{"-i", "IN", "-vn", "-ar", "22050", "-ac", "6", "OUT"};
    // The chosen track of an input with several: mapped right after -vn, before the codec options.
    QTest::newRow("the second audio stream")
        << ""
        << ""
        << ""
        << "" << 1 << QStringList{"-i", "IN", "-vn", "-map", "0:a:1", "OUT"};
    // Stream 0 is a real choice and must still produce a -map, unlike the -1 of the other rows.
    QTest::newRow("the first audio stream, copied")
        << "copy"
        << ""
        << ""
        << "" << 0 << QStringList{"-i", "IN", "-vn", "-map", "0:a:0", "-c:a", "copy", "OUT"};
}

void TestAudioCommand::argument_list()
{
    QFETCH(QString, codec);
    QFETCH(QString, bitrate);
    QFETCH(QString, rate);
    QFETCH(QString, channels);
    QFETCH(int, stream);
    QFETCH(QStringList, expected);
    // An int column has no empty value, so -1 stands for it and becomes nullopt here, while 0
    // stays a value: -1 gives no -map, 0 gives "0:a:0".
    const QStringList args = build_extract_audio_command(
        {.input_path = "IN",
         .output_path = "OUT",
         .audio_codec = codec,
         .bitrate = bitrate,
         .sample_rate = rate,
         .channels = channels,
         .audio_stream = stream < 0 ? std::nullopt : std::optional<int>(stream)});
    QCOMPARE(args, expected);
}

// Only strings are compared, so an application object without a GUI is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestAudioCommand)
#include "test_audio_command.moc"
