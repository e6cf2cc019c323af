/*
 * Drives the audio page the way a user does: an input is set on the drop field, the form is filled
 * in, the run button is clicked, and the written file is judged with ffprobe and, where the track
 * matters, by the pitch of its tone. The input clips are generated once before the tests and
 * shared through a temporary folder, while each test that needs a page builds a new one. Probing
 * and jobs finish later than the calls that start them, so a test waits for the probe before it
 * reads probed data, and for a final status before it looks at the output.
 */
#include "app/engine/catalogues/catalogues.h"
#include "app/engine/process/worker.h"
#include "app/pages/audio.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using namespace reelsmith;

// Qt Test calls initTestCase before the first test and cleanupTestCase after the last, and runs no
// test when initTestCase fails. One object serves the whole run, so its members carry over from
// test to test: a test should write only under names of its own in the shared folder.
class TestAudioPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void form();
    void dropping_a_file_probes_and_suggests();
    void changing_the_format();
    void writes_the_chosen_format_data();
    void writes_the_chosen_format();
    void a_file_without_sound_fails_in_ffmpeg();
    void audio_track_label_data();
    void audio_track_label();
    void extracts_the_chosen_track_data();
    void extracts_the_chosen_track();
    void one_audio_stream_shows_no_track_list();

private:
    // Holds the settings, the generated clips and the outputs; it is deleted with all its content
    // when the test object goes.
    QTemporaryDir _dir;
    // Set and written by initTestCase, then used only as an input; the rates and channel counts
    // expected for unset options are those of this clip.
    QString _clip;
    QString _two_tracks;
};

namespace {

// A picture with two sound tracks: a 440 Hz mono one (eng, "Main"), then a 1000 Hz stereo one
// (fre, "Commentary"), neither marked as the default. Left alone, ffmpeg takes the second, which
// has more channels (measured with ffmpeg 5.1).
bool make_two_track_clip(const QString &path)
{
    // The picture is input 0 and the sounds are inputs 1 and 2. The order of the -map options
    // makes the 440 Hz tone a:0 and the 1000 Hz tone a:1, the numbers that the metadata and
    // disposition options refer to, so these must move together. The bar in the aevalsrc
    // expression separates two channels, which makes that track stereo. A disposition of 0 clears
    // the default mark.
    return test::run_program(QStringLiteral("ffmpeg"),
                             {"-y",
                              "-v",
                              "error",
                              "-f",
                              "lavfi",
                              "-i",
                              "color=c=gray:size=160x120:rate=25:duration=2",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=frequency=440:sample_rate=44100:duration=2",
                              "-f",
                              "lavfi",
                              "-i",
                              "aevalsrc=0.5*sin(1000*2*PI*t)|0.5*sin(1000*2*PI*t):s=44100:d=2",
                              "-map",
                              "0:v",
                              "-map",
                              "1:a",
                              "-map",
                              "2:a",
                              "-c:v",
                              "libx264",
                              "-preset",
                              "ultrafast",
                              "-pix_fmt",
                              "yuv420p",
                              "-c:a",
                              "aac",
                              "-metadata:s:a:0",
                              "language=eng",
                              "-metadata:s:a:0",
                              "title=Main",
                              "-metadata:s:a:1",
                              "language=fre",
                              "-metadata:s:a:1",
                              "title=Commentary",
                              "-disposition:a:0",
                              "0",
                              "-disposition:a:1",
                              "0",
                              path}) == 0;
}

// The frequency of the tone in path's first audio stream, from the zero crossings of its sound
// mixed to mono at 8000 Hz; -1 when it cannot be decoded.
double tone_frequency(const QString &path, const QString &raw)
{
    // Decodes to bare 16-bit samples without a header, so that the file can be read as an array.
    // The fixed 8000 Hz and single channel let the length follow from the sample count alone,
    // whatever the format of the input.
    if (test::run_program(QStringLiteral("ffmpeg"),
                          {"-y",
                           "-v",
                           "error",
                           "-i",
                           path,
                           "-map",
                           "0:a:0",
                           "-ac",
                           "1",
                           "-ar",
                           "8000",
                           "-f",
                           "s16le",
                           raw}) != 0)
        return -1.0;
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray bytes = file.readAll();
    // Points into bytes, which must therefore outlive it. The cast takes the samples in the
    // machine's own byte order, which has to be little-endian to match s16le.
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    const qsizetype count = bytes.size() / 2;
    // Less than one second of sound counts as not decodable; this also keeps the length in the
    // division below above zero.
    if (count < 8000)
        return -1.0;
    int crossings = 0;
    for (qsizetype i = 1; i < count; ++i) {
        // Zero counts as positive, so a sample that falls exactly on zero between a negative and a
        // positive one gives one crossing, not two.
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    // A tone crosses zero twice in each period. For two seconds of 440 Hz: 1760 crossings / 2 =
    // 880 periods, 16000 samples / 8000 = 2 s, and 880 / 2 = 440.
    return crossings / 2.0 / (double(count) / 8000.0);
}

} // namespace

// Everything that a page may depend on, the settings root and the style sheet, is set here before
// the first page is built.
void TestAudioPage::initTestCase()
{
    // Comes first so that the rest of the run is covered; cleanupTestCase asks for the result.
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
    // A picture and a 44100 Hz mono tone in AAC.
    _clip = _dir.filePath(QStringLiteral("clip.mp4"));
    // With -shortest the file ends with its shortest stream; the probe test expects a length of
    // exactly one second.
    QVERIFY(test::make_clip(_clip, 1, {"-c:a", "aac", "-shortest"}, true, "160x120"));
    // The blank in the name goes through the whole run: the path must stay one argument, and the
    // output takes the same base name.
    _two_tracks = _dir.filePath(QStringLiteral("two tracks.mkv"));
    QVERIFY(make_two_track_clip(_two_tracks));
}

void TestAudioPage::cleanupTestCase()
{
    // Comparing with an empty list makes a failure print the warnings themselves. It speaks for
    // the whole run and does not tell which test caused them.
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestAudioPage::form()
{
    AudioPage page;
    // The form sits inside a scroll area that must be the first item of the page's layout. The
    // cast gives null for any other widget, and the check after it stops the test before the
    // pointer is used.
    const auto *scroll = qobject_cast<QScrollArea *>(page.layout()->itemAt(0)->widget());
    QVERIFY(scroll);
    // The outline shows these widgets by the names given here. It lists hidden rows too: "row
    // Audio Track" is expected below although that row is hidden on a new page.
    const QHash<const QWidget *, QString> names{
        {page.drop, QStringLiteral("drop")},
        {page.info_label, QStringLiteral("info_label")},
        {page.runner, QStringLiteral("runner")},
    };
    // Shown only for an input with more than one audio stream.
    QVERIFY(page.audio_track_row->isHidden());
    // The output folder sits under "Output Format"; there is no "Output" section.
    QCOMPARE(test::form_outline(scroll->widget()->layout(), names),
             (QStringList{
                 "heading Audio Extraction",
                 "subheading Extract and convert the audio track from any video or audio file.",
                 "space 8",
                 "section INPUT",
                 "drop",
                 "info_label",
                 "row Audio Track",
                 "section OUTPUT FORMAT",
                 "row Format",
                 "row Output Folder",
                 "section AUDIO SETTINGS",
                 "row Codec",
                 "row Bitrate",
                 "row Sample Rate",
                 "row Channels",
                 "space 8",
                 "runner",
                 "stretch",
             }));

    // Each entry reads text=value. The value is the extension with its dot, which select_value
    // looks for and which ends the name of the output file.
    QCOMPARE(test::combo_items(page.fmt_combo),
             (QStringList{"MP3 (.mp3)=.mp3",
                          "AAC (.aac)=.aac",
                          "FLAC (.flac)=.flac",
                          "WAV (.wav)=.wav",
                          "OGG (.ogg)=.ogg",
                          "Opus (.opus)=.opus",
                          "M4A (.m4a)=.m4a",
                          "WMA (.wma)=.wma"}));
    // These three lists are compared with the catalogues, not with literals, so a new catalogue
    // entry needs no change here; a new format does need one in the list above.
    QCOMPARE(test::combo_items(page.acodec), test::option_items(AUDIO_CODECS));
    QCOMPARE(test::combo_items(page.sample_rate), test::option_items(SAMPLE_RATES));
    QCOMPARE(test::combo_items(page.channels), test::option_items(AUDIO_CHANNELS));
    QCOMPARE(test::row_caption(page.fmt_combo), QStringLiteral("Format"));
    QCOMPARE(test::row_caption(page.output), QStringLiteral("Output Folder"));
    QCOMPARE(test::row_caption(page.acodec), QStringLiteral("Codec"));
    QCOMPARE(test::row_caption(page.abitrate), QStringLiteral("Bitrate"));
    QCOMPARE(test::row_caption(page.sample_rate), QStringLiteral("Sample Rate"));
    QCOMPARE(test::row_caption(page.channels), QStringLiteral("Channels"));
    QCOMPARE(page.abitrate->placeholderText(), QStringLiteral("e.g. 192k, 320k"));
    // The user picks only a folder; the file name comes from the input's base name and the chosen
    // format.
    QVERIFY(page.output->is_directory_mode());
    QVERIFY(!page.drop->accepts_multiple());

    // The whole string is compared, so the order of the patterns counts as well.
    QCOMPARE(test::dialog_filter_of(page.drop),
             QStringLiteral("Media Files (*.mp4 *.mkv *.avi *.mov *.webm *.flv *.ts *.wmv *.mpg "
                            "*.mp3 *.aac *.flac *.wav *.ogg);;All Files (*)"));
}

// Covers what the page fills in by itself once an input is set: the info line and the suggested
// output folder.
void TestAudioPage::dropping_a_file_probes_and_suggests()
{
    AudioPage page;
    page.drop->set_file(_clip);
    // set_file returns before the probe has answered, so media_info and the label can be checked
    // only after this wait.
    QVERIFY(test::wait_for_probe(&page));
    QVERIFY(page.media_info().has_value());
    // The size of an encoded clip depends on the encoder, so the expected text is worked out from
    // the file: bytes / 1048576 with one decimal, so that 1572864 bytes read "1.5".
    const QString size = QString::number(double(QFileInfo(_clip).size()) / 1048576.0, 'f', 1);
    QCOMPARE(page.info_label->text(),
             QStringLiteral("Duration: 00:00:01.000  •  Audio: aac  •  Size: ") + size +
                 QStringLiteral(" MB"));
    // The suggestion is a subfolder next to the input, not a fixed place.
    QCOMPARE(page.output->output_path(), _dir.filePath(QStringLiteral("Reelsmith Output")));
    QVERIFY(page.audio_track_row->isHidden());
}

// Goes through three states of the folder field: no input yet, emptied after an input, and filled
// in by hand. Every step picks another format, because a combo box reports no change when the
// chosen item is already current.
void TestAudioPage::changing_the_format()
{
    AudioPage page;
    // Before any file, only the suffix changes; the folder field stays empty.
    QVERIFY(test::select_value(page.fmt_combo, QStringLiteral(".flac")));
    QVERIFY(page.output->output_path().isEmpty());

    page.drop->set_file(_clip);
    QVERIFY(test::wait_for_probe(&page));
    // Removes the suggestion made when the file was set, so that its return below can come only
    // from the change of format.
    page.output->path_edit->clear();
    QVERIFY(test::select_value(page.fmt_combo, QStringLiteral(".wav")));
    QCOMPARE(page.output->output_path(), _dir.filePath(QStringLiteral("Reelsmith Output")));
    // Any folder already in the field must be kept; only an empty field is filled with the
    // suggestion.
    page.output->path_edit->setText(QStringLiteral("/typed/by/hand"));
    QVERIFY(test::select_value(page.fmt_combo, QStringLiteral(".ogg")));
    QCOMPARE(page.output->output_path(), QStringLiteral("/typed/by/hand"));
}

// An unset option leaves the choice to ffmpeg, and the clip's own 44100 Hz or single channel then
// shows in the last column.
void TestAudioPage::writes_the_chosen_format_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("channels");
    // What ffprobe reports for the output's audio: codec, sample rate, channel count.
    QTest::addColumn<QString>("probed");

    QTest::newRow("mp3, default encoder, 22050 Hz mono") << ".mp3"
                                                         << ""
                                                         << ""
                                                         << "22050"
                                                         << "1"
                                                         << "mp3 22050 1";
    // The rate is unset and the channels are set: 44100 comes from the clip, 2 from the form. The
    // probed text holds no bit rate, so writes_the_chosen_format looks for that in the job's
    // arguments.
    QTest::newRow("mp3 at 192k, blanks around the bit rate") << ".mp3"
                                                             << "libmp3lame"
                                                             << "  192k "
                                                             << ""
                                                             << "2"
                                                             << "mp3 44100 2";
    QTest::newRow("aac, stereo") << ".aac"
                                 << "aac"
                                 << "128k"
                                 << ""
                                 << "2"
                                 << "aac 44100 2";
    QTest::newRow("flac, 48000 Hz stereo") << ".flac"
                                           << "flac"
                                           << ""
                                           << "48000"
                                           << "2"
                                           << "flac 48000 2";
    // The mono clip is spread over six channels, so the 6 can come only from the form's setting.
    QTest::newRow("flac, 5.1") << ".flac"
                               << "flac"
                               << ""
                               << ""
                               << "6"
                               << "flac 44100 6";
    QTest::newRow("wav, 16000 Hz mono") << ".wav"
                                        << "pcm_s16le"
                                        << ""
                                        << "16000"
                                        << "1"
                                        << "pcm_s16le 16000 1";
    // The form holds the name of an encoder and ffprobe reports the name of a codec, so libvorbis
    // comes back as vorbis.
    QTest::newRow("ogg vorbis, stereo") << ".ogg"
                                        << "libvorbis"
                                        << ""
                                        << ""
                                        << "2"
                                        << "vorbis 44100 2";
    QTest::newRow("opus, 48000 Hz mono") << ".opus"
                                         << "libopus"
                                         << "96k"
                                         << "48000"
                                         << "1"
                                         << "opus 48000 1";
    QTest::newRow("m4a, alac") << ".m4a"
                               << "alac"
                               << ""
                               << ""
                               << ""
                               << "alac 44100 1";
    // Nothing is encoded again, so the clip's own codec, rate and channel must come out unchanged
    // in the new container.
    QTest::newRow("m4a, stream copy") << ".m4a"
                                      << "copy"
                                      << ""
                                      << ""
                                      << ""
                                      << "aac 44100 1";
    // The format alone picks the encoder here: for .wma, ffmpeg falls back on wmav2.
    QTest::newRow("wma, default encoder, 8000 Hz") << ".wma"
                                                   << ""
                                                   << ""
                                                   << "8000"
                                                   << ""
                                                   << "wmav2 8000 1";
}

// Runs a complete job for each row, from setting the file to probing the result.
void TestAudioPage::writes_the_chosen_format()
{
    QFETCH(QString, format);
    QFETCH(QString, codec);
    QFETCH(QString, bitrate);
    QFETCH(QString, rate);
    QFETCH(QString, channels);
    QFETCH(QString, probed);

    // Several rows write the same name, clip.mp3 for instance, so each row gets a folder of its
    // own. QTemporaryDir replaces the XXXXXX with a unique ending and removes the folder at the
    // end of the row.
    QTemporaryDir folder(_dir.filePath(QStringLiteral("out-XXXXXX")));
    QVERIFY(folder.isValid());
    AudioPage page;
    // The button is pressed with a real mouse event, so the page is shown first.
    page.show();
    page.drop->set_file(_clip);
    // Typed before the format is chosen; as changing_the_format shows, a folder in the field
    // survives that.
    page.output->path_edit->setText(folder.path());
    QVERIFY(test::select_value(page.fmt_combo, format));
    QVERIFY(test::select_value(page.acodec, codec));
    page.abitrate->setText(bitrate);
    QVERIFY(test::select_value(page.sample_rate, rate));
    QVERIFY(test::select_value(page.channels, channels));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // The wait keeps the event loop running, which the page needs to hear from its job, and ends
    // as soon as a final status shows. A failed job shows one too, so the text is compared next.
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(folder.path()).filePath(QStringLiteral("clip") + format);
    // The probe answers with one value a line; joined with blanks, "mp3", "22050" and "1" become
    // "mp3 22050 1" as in the table.
    const QStringList audio =
        test::probe_entry(output, "stream=codec_name,sample_rate,channels", "a:0").split(u'\n');
    QCOMPARE(audio.join(u' '), probed);
    // The picture was dropped.
    QCOMPARE(test::probe_entry(output, "stream=codec_type"), QStringLiteral("audio"));
    // The list is searched for a whole argument equal to the trimmed text, so "  192k " from the
    // form must have reached the job as "192k".
    if (!bitrate.trimmed().isEmpty())
        QVERIFY(test::ffmpeg_job_of(page)->args.contains(bitrate.trimmed()));
    // The job expects the input's probed length.
    QCOMPARE(test::ffmpeg_job_of(page)->duration, page.media_info()->duration);
}

// The page lets an input without sound through to ffmpeg; what is tested is that ffmpeg's failure
// reaches the status line with its exit code.
void TestAudioPage::a_file_without_sound_fails_in_ffmpeg()
{
    const QString silent = _dir.filePath(QStringLiteral("silent.mp4"));
    QVERIFY(test::make_clip(silent, 1, {}, false, "160x120"));
    // Only a path: the folder is not created here.
    const QString folder = _dir.filePath(QStringLiteral("no-sound"));

    AudioPage page;
    page.show();
    page.drop->set_file(silent);
    page.output->path_edit->setText(folder);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);

    // The same command run by hand tells which code ffmpeg itself gives.
    QStringList args = test::ffmpeg_job_of(page)->args;
    // The output is the last argument. Another name keeps the run by hand away from the file that
    // the page's job was to write.
    args.last() = _dir.filePath(QStringLiteral("by-hand.mp3"));
    // The worker puts -y in front only when it starts ffmpeg, so the job's own list lacks it and
    // it is added here.
    const int code = test::run_program(QStringLiteral("ffmpeg"), QStringList{"-y"} + args);
    QVERIFY(code > 0);
    // The code is taken from the run by hand, so the test does not depend on one fixed number.
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  ffmpeg exited with code %1").arg(code));
    // QFileInfo gives size 0 for a file that does not exist, so both a missing and an empty output
    // pass.
    QVERIFY(!QFileInfo(QDir(folder).filePath(QStringLiteral("silent.mp3"))).size());
}

// Each row holds one stream as JSON text, in the shape ffprobe describes it, the index k counted
// from 0, and the label, which counts from 1: k = 2 reads "Track 3".
void TestAudioPage::audio_track_label_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("label");

    QTest::newRow("language, title, codec and channels")
        << QByteArray(R"({"codec_name":"aac","channels":2,)"
                      R"("tags":{"language":"eng","title":"Commentary"}})")
        << 0 << "Track 1: eng - Commentary - aac, 2 channels";
    // Tag names are found in capitals too, the codec name is put in lower case, and a count of 1
    // takes the singular "channel".
    QTest::newRow("upper-case tags, one channel")
        << QByteArray(
               R"({"codec_name":"AC3","channels":1,"tags":{"LANGUAGE":"ger","TITLE":"Mono"}})")
        << 2 << "Track 3: ger - Mono - ac3, 1 channel";
    // A missing language reads "und" and a missing codec "unknown"; a missing title or channel
    // count drops out together with its separator.
    QTest::newRow("no tags, no channel count, no codec")
        << QByteArray(R"({"codec_type":"audio"})") << 1 << "Track 2: und - unknown";
    // An empty tag counts as a missing one: no blank language and no stray " - " where the title
    // would be.
    QTest::newRow("empty tags fall back")
        << QByteArray(R"({"codec_name":"opus","channels":6,"tags":{"language":"","title":""}})")
        << 0 << "Track 1: und - opus, 6 channels";
}

void TestAudioPage::audio_track_label()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, k);
    QFETCH(QString, label);
    // The namespace is spelled out because inside the class the plain name means this test slot,
    // which hides the function under test.
    QCOMPARE(reelsmith::audio_track_label(Json::parse(stream.toStdString()), k), label);
}

// The two tracks differ in tone and in channel count, so each row can tell by two independent
// signs which one was extracted.
void TestAudioPage::extracts_the_chosen_track_data()
{
    QTest::addColumn<int>("track"); // the row to choose; -1 leaves the first one chosen
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<QString>("channels");

    // Without a mapping ffmpeg took the stereo 1000 Hz track here.
    QTest::newRow("the first track unless another is chosen") << -1 << ".flac"
                                                              << "flac" << 440.0 << "1";
    QTest::newRow("the second track, encoded") << 1 << ".mp3"
                                               << "" << 1000.0 << "2";
    // Row 0 is already current when it is set again; the result must be the same as when nobody
    // touches the list.
    QTest::newRow("the first track chosen again, stream copy") << 0 << ".m4a"
                                                               << "copy" << 440.0 << "1";
    // With a stream copy nothing is encoded, so the -map alone has to bring out the right track.
    QTest::newRow("the second track, stream copy") << 1 << ".m4a"
                                                   << "copy" << 1000.0 << "2";
}

// A file with two sound tracks always gave the first one (or, by ffmpeg's own choice, the one with
// the most channels): the page now lists the tracks and the chosen one is extracted.
void TestAudioPage::extracts_the_chosen_track()
{
    QFETCH(int, track);
    QFETCH(QString, format);
    QFETCH(QString, codec);
    QFETCH(double, frequency);
    QFETCH(QString, channels);

    QTemporaryDir folder(_dir.filePath(QStringLiteral("tracks-XXXXXX")));
    QVERIFY(folder.isValid());
    AudioPage page;
    page.show();
    page.drop->set_file(_two_tracks);
    // The track list is filled from the probe's answer, so neither its row nor its items can be
    // checked or chosen earlier.
    QVERIFY(test::wait_for_probe(&page));
    QVERIFY(page.audio_track_row->isVisible());
    QCOMPARE(test::row_caption(page.audio_track), QStringLiteral("Audio Track"));
    // The number after the equals sign is the item's value, the stream index from 0 that ends up
    // in -map, one less than the number shown.
    QCOMPARE(test::combo_items(page.audio_track),
             (QStringList{"Track 1: eng - Main - aac, 1 channel=0",
                          "Track 2: fre - Commentary - aac, 2 channels=1"}));
    QCOMPARE(page.audio_track->currentIndex(), 0);
    if (track >= 0)
        page.audio_track->setCurrentIndex(track);
    page.output->path_edit->setText(folder.path());
    QVERIFY(test::select_value(page.fmt_combo, format));
    QVERIFY(test::select_value(page.acodec, codec));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(folder.path()).filePath(QStringLiteral("two tracks") + format);
    // An untouched list counts as the first track: max(-1, 0) = 0, so "0:a:0" is expected even
    // though nothing was chosen.
    const int chosen = std::max(track, 0);
    const QStringList args = test::ffmpeg_job_of(page)->args;
    // Only the start of the list is compared, since the codec options and the output name after it
    // change from row to row.
    QCOMPARE(args.mid(0, 5),
             (QStringList{"-i", _two_tracks, "-vn", "-map", QStringLiteral("0:a:%1").arg(chosen)}));
    // One sound stream, the chosen one: its tone and its channels.
    QCOMPARE(test::probe_entry(output, "stream=codec_type"), QStringLiteral("audio"));
    QCOMPARE(test::probe_entry(output, "stream=channels", "a:0"), channels);
    const double measured = tone_frequency(output, folder.filePath(QStringLiteral("tone.raw")));
    // Five percent, 22 Hz at 440 and 50 Hz at 1000, leaves room for encoding losses at the edges,
    // yet the two tones stay far apart. The -1 of a failed decoding falls outside both ranges.
    QVERIFY2(qAbs(measured - frequency) < frequency * 0.05, qPrintable(QString::number(measured)));
}

// The choice made for a file with two tracks must not reach a file with one: no list, and the
// argument list it always had.
void TestAudioPage::one_audio_stream_shows_no_track_list()
{
    // The test does not create this folder, yet expects the output in it, so the run has to make
    // it.
    const QString folder = _dir.filePath(QStringLiteral("one track"));
    AudioPage page;
    page.show();
    page.drop->set_file(_two_tracks);
    QVERIFY(test::wait_for_probe(&page));
    // Picks the second track on purpose: if this index were carried over, the job would ask the
    // clip for "0:a:1", a stream it does not have.
    page.audio_track->setCurrentIndex(1);
    page.drop->set_file(_clip);
    // Waits again because the new input is probed anew, and the row is hidden only by that answer.
    QVERIFY(test::wait_for_probe(&page));
    QVERIFY(!page.audio_track_row->isVisible());
    page.output->path_edit->setText(folder);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    // The format was never touched, so the first entry of the list, .mp3, decides the extension.
    const QString output = QDir(folder).filePath(QStringLiteral("clip.mp3"));
    // The complete list is compared: with no track to choose and all settings left alone, neither
    // a -map nor any codec option may appear.
    QCOMPARE(test::ffmpeg_job_of(page)->args, (QStringList{"-i", _clip, "-vn", output}));
    const double measured = tone_frequency(output, _dir.filePath(QStringLiteral("clip.raw")));
    // The same five percent as for the two tracks: 440 * 0.05 = 22.
    QVERIFY2(qAbs(measured - 440.0) < 22.0, qPrintable(QString::number(measured)));
}

// The pages are widgets and need a full QApplication, which this macro creates.
QTEST_MAIN(TestAudioPage)
#include "test_audio_page.moc"
