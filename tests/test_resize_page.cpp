/*
 * Drives a ResizePage through its widgets and checks what the real ffmpeg makes of it. One short
 * H.264 clip with sound is made first in a temporary directory and shared by the tests. Each test
 * builds a fresh page; those that run a job fill in the fields, click the run button, wait for the
 * final status and compare the label, the job's arguments and the output. Warnings gathered along
 * the way are judged once, after the last test.
 */
#include "app/engine/catalogues/catalogues.h"
#include "app/engine/process/worker.h"
#include "app/pages/resize.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace reelsmith;

// Qt Test calls initTestCase first and cleanupTestCase last. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class TestResizePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void form();
    void dropping_a_file_probes_and_suggests();
    void scales_to_the_chosen_size_data();
    void scales_to_the_chosen_size();
    void no_size_chosen();
    void a_file_without_picture_gets_ffmpegs_verdict_data();
    void a_file_without_picture_gets_ffmpegs_verdict();

private:
    QTemporaryDir _dir;
    QString _clip;
};

void TestResizePage::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
    _clip = _dir.filePath(QStringLiteral("clip.mp4"));
    // The tests lean on these values: one second gives the duration in the label, 4:3 the derived
    // sizes, and the sound is what the scaling test looks for in its output.
    QVERIFY(test::make_clip(
        _clip, 1, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-shortest"}, true, "160x120"));
}

void TestResizePage::cleanupTestCase()
{
    // The pages are locals of their tests, so by now they have been destroyed and the list
    // includes what their destruction raised.
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestResizePage::form()
{
    ResizePage page;
    const auto *scroll = qobject_cast<QScrollArea *>(page.layout()->itemAt(0)->widget());
    QVERIFY(scroll);
    const QHash<const QWidget *, QString> names{
        {page.drop, QStringLiteral("drop")},
        {page.info_label, QStringLiteral("info_label")},
        {page.runner, QStringLiteral("runner")},
    };
    QCOMPARE(test::form_outline(scroll->widget()->layout(), names),
             (QStringList{
                 "heading Resize / Scale",
                 "subheading Change the resolution of your video. Choose a preset or enter a "
                 "custom size.",
                 "space 8",
                 "section INPUT",
                 "drop",
                 "info_label",
                 "section RESOLUTION",
                 "row Preset",
                 "row Custom W",
                 "row Custom H",
                 "row Algorithm",
                 "section OUTPUT",
                 "row Format",
                 "row Output Folder",
                 "space 8",
                 "runner",
                 "stretch",
             }));
    QCOMPARE(test::combo_items(page.preset), test::option_items(RESOLUTIONS));
    // Each entry reads label=value. The value is what goes after "flags=" in the filter; the empty
    // one of the default leaves the flags out, as the third row of the scaling test shows.
    QCOMPARE(test::combo_items(page.algorithm),
             (QStringList{"Auto (default)=",
                          "Bicubic=bicubic",
                          "Bilinear=bilinear",
                          "Lanczos=lanczos",
                          "Neighbor (pixelated)=neighbor",
                          "Spline=spline"}));
    QCOMPARE(test::combo_items(page.output_fmt), test::option_items(OUTPUT_FORMATS));
    QCOMPARE(page.custom_w->placeholderText(),
             QStringLiteral("Width  (e.g. 1280, or -1 for auto)"));
    QCOMPARE(page.custom_h->placeholderText(), QStringLiteral("Height (e.g. 720, or -1 for auto)"));
    QCOMPARE(test::row_caption(page.preset), QStringLiteral("Preset"));
    QCOMPARE(test::row_caption(page.custom_w), QStringLiteral("Custom W"));
    QCOMPARE(test::row_caption(page.custom_h), QStringLiteral("Custom H"));
    QCOMPARE(test::row_caption(page.algorithm), QStringLiteral("Algorithm"));
    QCOMPARE(test::row_caption(page.output_fmt), QStringLiteral("Format"));
    QCOMPARE(test::row_caption(page.output), QStringLiteral("Output Folder"));
    QVERIFY(page.output->is_directory_mode());

    QCOMPARE(test::dialog_filter_of(page.drop),
             QStringLiteral("Video Files (*.mp4 *.mkv *.avi *.mov *.webm *.flv *.ts *.wmv "
                            "*.mpg);;All Files (*)"));
}

void TestResizePage::dropping_a_file_probes_and_suggests()
{
    ResizePage page;
    page.drop->set_file(_clip);
    // The label shows what the probe found, so it cannot be read before the probe has ended.
    QVERIFY(test::wait_for_probe(&page));
    QCOMPARE(page.info_label->text(),
             QStringLiteral("Duration: 00:00:01.000  •  Resolution: 160x120  •  Codec: h264"));
    QCOMPARE(page.output->output_path(), _dir.filePath(QStringLiteral("Reelsmith Output")));

    // A format chosen afterwards proposes the folder again, but only into an empty field.
    page.output->path_edit->clear();
    QVERIFY(test::select_value(page.output_fmt, QStringLiteral(".mkv")));
    QCOMPARE(page.output->output_path(), _dir.filePath(QStringLiteral("Reelsmith Output")));
}

void TestResizePage::scales_to_the_chosen_size_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("algorithm");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("size");

    // With both custom fields empty the preset is split at the x into 426:240. The picture is
    // stretched to exactly that size; its 4:3 shape is not kept.
    QTest::newRow("preset 426x240 with lanczos") << "426x240"
                                                 << ""
                                                 << ""
                                                 << "lanczos"
                                                 << ".mp4"
                                                 << "scale=426:240:flags=lanczos"
                                                 << "426x240";
    // The typed -1 reaches ffmpeg as -2, which has it derive the side from the picture's shape and
    // keep it divisible by 2: 320 * 120 / 160 = 240.
    QTest::newRow("typed width, derived height, neighbor, into mkv")
        << ""
        << "320"
        << "-1"
        << "neighbor"
        << ".mkv"
        << "scale=320:-2:flags=neighbor"
        << "320x240";
    // Blanks around the typed values are dropped. The width follows from the height, 60 * 160 /
    // 120 = 80, and the empty algorithm adds no flags.
    QTest::newRow("typed -1 and height win over the preset, default scaler") << "1920x1080"
                                                                             << " -1 "
                                                                             << " 60 "
                                                                             << ""
                                                                             << ".mp4"
                                                                             << "scale=-2:60"
                                                                             << "80x60";
    // 102 wide keeps 160x120's shape at 76.5 high: "-1" made it 77, and H.264 failed with
    // "height not divisible by 2 (102x77)".
    QTest::newRow("automatic height of an odd result, into mp4: the nearest even size")
        << ""
        << "102"
        << "-1"
        << ""
        << ".mp4"
        << "scale=102:-2"
        << "102x76";
    // The custom size counts only as a pair: with the height empty, 1280 is dropped and 640x360
    // applies.
    QTest::newRow("a single typed side is ignored: the preset, bicubic")
        << "640x360"
        << "1280"
        << ""
        << "bicubic"
        << ".mp4"
        << "scale=640:360:flags=bicubic"
        << "640x360";
}

void TestResizePage::scales_to_the_chosen_size()
{
    QFETCH(QString, preset);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, algorithm);
    QFETCH(QString, format);
    QFETCH(QString, filter);
    QFETCH(QString, size);

    // Several rows write clip.mp4, so each row gets its own folder, where no file of an earlier
    // row can be taken for the new result.
    QTemporaryDir folder(_dir.filePath(QStringLiteral("out-XXXXXX")));
    QVERIFY(folder.isValid());
    const QString output = QDir(folder.path()).filePath(QStringLiteral("clip") + format);
    ResizePage page;
    page.show();
    page.drop->set_file(_clip);
    // There is no wait for the probe here, so the typed folder has to hold whenever the probe
    // ends: the arguments compared below name it.
    page.output->path_edit->setText(folder.path());
    QVERIFY(test::select_value(page.preset, preset));
    page.custom_w->setText(width);
    page.custom_h->setText(height);
    QVERIFY(test::select_value(page.algorithm, algorithm));
    QVERIFY(test::select_value(page.output_fmt, format));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // ffmpeg runs as a separate process, so the event loop is kept going until a final status
    // shows. A failed run ends the wait too, and the next comparison then prints its message.
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));

    // Naming the first video stream in a complex filter makes a missing picture an error. The
    // filter's output has no label, so ffmpeg adds it to the output file itself and no -map is
    // needed.
    QCOMPARE(test::ffmpeg_job_of(page)->args,
             (QStringList{"-i", _clip, "-filter_complex", "[0:v:0]" + filter, output}));
    QVERIFY(page.runner->log->toPlainText().contains(QStringLiteral(" -filter_complex [0:v:0]") +
                                                     filter + u' ' + output));
    // The sound is kept, as ffmpeg picks it.
    QCOMPARE(test::probe_entry(output, "stream=codec_type", "a:0"), QStringLiteral("audio"));
    // The probe prints width and height on two lines; joining them with an x gives the form used
    // in the table, such as 80x60.
    QCOMPARE(test::probe_entry(output, "stream=width,height", "v:0").replace(u'\n', u'x'), size);
    QCOMPARE(test::ffmpeg_job_of(page)->duration, page.media_info()->duration);
}

void TestResizePage::no_size_chosen()
{
    const QString folder = _dir.filePath(QStringLiteral("no-size"));
    ResizePage page;
    page.show();
    page.drop->set_file(_clip);
    QVERIFY(test::wait_for_probe(&page));
    page.output->path_edit->setText(folder);
    // Like the lone width in the table above, a height alone makes no size, and here the untouched
    // preset offers nothing to fall back on.
    page.custom_h->setText(QStringLiteral("720"));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // No waiting: the page refuses while handling the click, before a job is made.
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  Select a resolution preset or enter custom width/height."));
    QVERIFY(!page.current_job());
    // The folder was created before the size was looked at.
    QVERIFY(QFileInfo(folder).isDir());
}

void TestResizePage::a_file_without_picture_gets_ffmpegs_verdict_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("mp4") << ".mp4";
    QTest::newRow("gif") << ".gif";
}

// A file without picture runs and fails with ffmpeg's own exit code. With a plain "-vf" ffmpeg
// skipped the filter, wrote the sound alone into the MP4 and the page reported "Done!".
void TestResizePage::a_file_without_picture_gets_ffmpegs_verdict()
{
    QFETCH(QString, format);
    const QString tone = _dir.filePath(QStringLiteral("tone.wav"));
    // Both rows use the same tone, so the first one makes it and the second finds it in the shared
    // directory.
    if (!QFileInfo::exists(tone)) {
        QCOMPARE(test::run_program(QStringLiteral("ffmpeg"),
                                   {"-y",
                                    "-loglevel",
                                    "error",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "sine=frequency=440:duration=1",
                                    tone}),
                 0);
    }
    QTemporaryDir folder(_dir.filePath(QStringLiteral("tone-XXXXXX")));
    QVERIFY(folder.isValid());

    ResizePage page;
    page.show();
    page.drop->set_file(tone);
    QVERIFY(test::wait_for_probe(&page));
    page.output->path_edit->setText(folder.path());
    QVERIFY(test::select_value(page.preset, QStringLiteral("640x360")));
    QVERIFY(test::select_value(page.output_fmt, format));
    QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
    // Unlike a missing size, a missing picture is not refused by the page: the job exists right
    // after the click.
    QVERIFY(page.current_job());
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);

    // Repeats the page's arguments with just the last one, the output path, replaced, so the hand
    // run fails for the same reason.
    QStringList args = test::ffmpeg_job_of(page)->args;
    args.last() = QDir(folder.path()).filePath(QStringLiteral("by-hand") + format);
    const int code = test::run_program(QStringLiteral("ffmpeg"), QStringList{"-y"} + args);
    // The expected code is taken from the installed ffmpeg because it differs between versions;
    // zero would mean that the file without picture was accepted.
    QVERIFY(code > 0);
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  ffmpeg exited with code %1").arg(code));
}

// Widgets need a QApplication, which this main creates. The moc output is included because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestResizePage)
#include "test_resize_page.moc"
