#include "app/ffmpeg_backend/catalogues.h"
#include "app/ffmpeg_backend/worker.h"
#include "app/pages/audio.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace reelsmith;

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

private:
    QTemporaryDir _dir;
    QString _clip;
};

void TestAudioPage::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
    // A picture and a 44100 Hz mono tone in AAC.
    _clip = _dir.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(test::make_clip(_clip, 1, {"-c:a", "aac", "-shortest"}, true, "160x120"));
}

void TestAudioPage::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestAudioPage::form()
{
    AudioPage page;
    const auto *scroll = qobject_cast<QScrollArea *>(page.layout()->itemAt(0)->widget());
    QVERIFY(scroll);
    const QHash<const QWidget *, QString> names{
        {page.drop, QStringLiteral("drop")},
        {page.info_label, QStringLiteral("info_label")},
        {page.runner, QStringLiteral("runner")},
    };
    // The output folder sits under "Output Format"; there is no "Output" section.
    QCOMPARE(test::form_outline(scroll->widget()->layout(), names),
             (QStringList{
                 "heading Audio Extraction",
                 "subheading Extract and convert the audio track from any video or audio file.",
                 "space 8",
                 "section INPUT",
                 "drop",
                 "info_label",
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

    QCOMPARE(test::combo_items(page.fmt_combo),
             (QStringList{"MP3 (.mp3)=.mp3",
                          "AAC (.aac)=.aac",
                          "FLAC (.flac)=.flac",
                          "WAV (.wav)=.wav",
                          "OGG (.ogg)=.ogg",
                          "Opus (.opus)=.opus",
                          "M4A (.m4a)=.m4a",
                          "WMA (.wma)=.wma"}));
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
    QVERIFY(page.output->is_directory_mode());
    QVERIFY(!page.drop->accepts_multiple());

    QCOMPARE(test::dialog_filter_of(page.drop),
             QStringLiteral("Media Files (*.mp4 *.mkv *.avi *.mov *.webm *.flv *.ts *.wmv *.mpg "
                            "*.mp3 *.aac *.flac *.wav *.ogg);;All Files (*)"));
}

void TestAudioPage::dropping_a_file_probes_and_suggests()
{
    AudioPage page;
    page.drop->set_file(_clip);
    QVERIFY(test::wait_for_probe(&page));
    QVERIFY(page.media_info().has_value());
    const QString size = QString::number(double(QFileInfo(_clip).size()) / 1048576.0, 'f', 1);
    QCOMPARE(page.info_label->text(),
             QStringLiteral("Duration: 00:00:01.000  •  Audio: aac  •  Size: ") + size +
                 QStringLiteral(" MB"));
    QCOMPARE(page.output->output_path(), _dir.filePath(QStringLiteral("Reelsmith Output")));
}

void TestAudioPage::changing_the_format()
{
    AudioPage page;
    // Before any file, only the suffix changes; the folder field stays empty.
    QVERIFY(test::choose_value(page.fmt_combo, QStringLiteral(".flac")));
    QVERIFY(page.output->output_path().isEmpty());

    page.drop->set_file(_clip);
    QVERIFY(test::wait_for_probe(&page));
    page.output->path_edit->clear();
    QVERIFY(test::choose_value(page.fmt_combo, QStringLiteral(".wav")));
    QCOMPARE(page.output->output_path(), _dir.filePath(QStringLiteral("Reelsmith Output")));
    page.output->path_edit->setText(QStringLiteral("/typed/by/hand"));
    QVERIFY(test::choose_value(page.fmt_combo, QStringLiteral(".ogg")));
    QCOMPARE(page.output->output_path(), QStringLiteral("/typed/by/hand"));
}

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
    QTest::newRow("m4a, stream copy") << ".m4a"
                                      << "copy"
                                      << ""
                                      << ""
                                      << ""
                                      << "aac 44100 1";
    QTest::newRow("wma, default encoder, 8000 Hz") << ".wma"
                                                   << ""
                                                   << ""
                                                   << "8000"
                                                   << ""
                                                   << "wmav2 8000 1";
}

void TestAudioPage::writes_the_chosen_format()
{
    QFETCH(QString, format);
    QFETCH(QString, codec);
    QFETCH(QString, bitrate);
    QFETCH(QString, rate);
    QFETCH(QString, channels);
    QFETCH(QString, probed);

    QTemporaryDir folder(_dir.filePath(QStringLiteral("out-XXXXXX")));
    QVERIFY(folder.isValid());
    AudioPage page;
    page.show();
    page.drop->set_file(_clip);
    page.output->path_edit->setText(folder.path());
    QVERIFY(test::choose_value(page.fmt_combo, format));
    QVERIFY(test::choose_value(page.acodec, codec));
    page.abitrate->setText(bitrate);
    QVERIFY(test::choose_value(page.sample_rate, rate));
    QVERIFY(test::choose_value(page.channels, channels));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    const QString output = QDir(folder.path()).filePath(QStringLiteral("clip") + format);
    const QStringList audio =
        test::probe_entry(output, "stream=codec_name,sample_rate,channels", "a:0").split(u'\n');
    QCOMPARE(audio.join(u' '), probed);
    // The picture was dropped.
    QCOMPARE(test::probe_entry(output, "stream=codec_type"), QStringLiteral("audio"));
    if (!bitrate.trimmed().isEmpty())
        QVERIFY(test::ffmpeg_job_of(page)->args.contains(bitrate.trimmed()));
    // The job expects the input's probed length.
    QCOMPARE(test::ffmpeg_job_of(page)->duration, page.media_info()->duration);
}

void TestAudioPage::a_file_without_sound_fails_in_ffmpeg()
{
    const QString silent = _dir.filePath(QStringLiteral("silent.mp4"));
    QVERIFY(test::make_clip(silent, 1, {}, false, "160x120"));
    const QString folder = _dir.filePath(QStringLiteral("no-sound"));

    AudioPage page;
    page.show();
    page.drop->set_file(silent);
    page.output->path_edit->setText(folder);
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);

    // The same command run by hand tells which code ffmpeg itself gives.
    QStringList args = test::ffmpeg_job_of(page)->args;
    args.last() = _dir.filePath(QStringLiteral("by-hand.mp3"));
    const int code = test::run_program(QStringLiteral("ffmpeg"), QStringList{"-y"} + args);
    QVERIFY(code > 0);
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  ffmpeg exited with code %1").arg(code));
    QVERIFY(!QFileInfo(QDir(folder).filePath(QStringLiteral("silent.mp3"))).size());
}

QTEST_MAIN(TestAudioPage)
#include "test_audio_page.moc"
