#include "app/pages/convert.h"
#include "app/pages/merge.h"
#include "app/pages/trim.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace reelsmith;

// The output file of a job through the pages, from planning to its end with the real ffmpeg: a
// name taken after planning is never replaced, a failed or cancelled job leaves nothing behind
// that blocks the retry, and an output with nothing in it is no success.
class TestOutputLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void batch_does_not_replace_what_another_page_wrote_meanwhile();
    void merge_does_not_replace_a_file_written_while_it_probes();
    void failed_or_cancelled_conversion_leaves_nothing_data();
    void failed_or_cancelled_conversion_leaves_nothing();
    void trim_with_nothing_to_cut_fails_data();
    void trim_with_nothing_to_cut_fails();

private:
    QString path(const QString &name) const { return _dir.filePath(name); }

    QTemporaryDir _dir;
    QString _clip; // 3 s, 320x240, H.264 and AAC
};

void TestOutputLifecycle::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(path(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
    _clip = path(QStringLiteral("clip.mp4"));
    QVERIFY(test::make_clip(
        _clip, 3, {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest"}));
}

void TestOutputLifecycle::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

// A batch of two into out/; while file 1 encodes, Trim writes out/two.mp4. The batch's second
// file replaced it with "-y", and both pages said done.
void TestOutputLifecycle::batch_does_not_replace_what_another_page_wrote_meanwhile()
{
    const QString sources = path(QStringLiteral("race sources"));
    QVERIFY(QDir().mkpath(sources));
    const QString one = QDir(sources).filePath(QStringLiteral("one.mp4"));
    const QString two = QDir(sources).filePath(QStringLiteral("two.mp4"));
    QVERIFY(QFile::copy(_clip, one) && QFile::copy(_clip, two));
    const QString folder = path(QStringLiteral("race out"));
    const QString go = path(QStringLiteral("race go"));
    // The batch's first file waits until the Trim page has written its file.
    const QString tools = path(QStringLiteral("race tools"));
    QVERIFY(!test::wrap_ffmpeg(tools,
                               QStringLiteral("case \"$last\" in */one.mp4) while [ ! -e '%1' ]; "
                                              "do sleep 0.05; done;; esac")
                                   .arg(go))
                 .isEmpty());
    const test::FfmpegDirGuard chosen(tools);

    ConvertPage convert;
    QVERIFY(test::prepare_batch_page(convert, {one, two}, folder));
    convert.runner->status_label->clear();
    QTest::mouseClick(convert.runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(convert.runner->log->toPlainText().contains(QStringLiteral("$ ")),
                             30000);

    TrimPage trim;
    QVERIFY(test::choose_inputs(trim, {two}, folder));
    QVERIFY(test::wait_for_probe(&trim));
    trim.duration_input->setText(QStringLiteral("1"));
    QVERIFY(test::start_and_wait(trim.runner));
    QCOMPARE(trim.runner->status_label->text(), QStringLiteral("✅  Done!"));
    const QString trimmed = QDir(folder).filePath(QStringLiteral("two.mp4"));
    const QFileInfo before(trimmed);

    QVERIFY(test::write_file(go, "go"));
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(convert.runner), 60000);
    QCOMPARE(convert.runner->status_label->text(),
             QStringLiteral("❌  Completed with 1 error(s): File 2: 'two.mp4' already exists in the "
                            "output folder. Select another folder."));
    const QFileInfo after(trimmed);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.lastModified(), before.lastModified());
    const double trimmed_length = test::probe_duration(trimmed);
    QVERIFY2(qAbs(trimmed_length - 1.0) < 0.3, qPrintable(QString::number(trimmed_length)));
    QVERIFY(test::probe_duration(QDir(folder).filePath(QStringLiteral("one.mp4"))) > 2.5);
}

// Merge plans its output, then probes every input (up to 30 s each), then runs: a file written
// at the planned name during the probes was replaced.
void TestOutputLifecycle::merge_does_not_replace_a_file_written_while_it_probes()
{
    const QString folder = path(QStringLiteral("merge out"));
    const QString planned = QDir(folder).filePath(QStringLiteral("clip.mkv"));
    const QString tools = path(QStringLiteral("merge tools"));
    // Another program writes the merge's planned file while the inputs are probed.
    QVERIFY(!test::wrap_ffprobe(
                 tools, QStringLiteral("[ -e '%1' ] || printf 'theirs' > '%1'").arg(planned))
                 .isEmpty());
    const test::FfmpegDirGuard chosen(tools);

    MergePage page;
    page.show();
    const QString second = path(QStringLiteral("clip again.mp4"));
    QVERIFY(QFile::copy(_clip, second) || QFileInfo::exists(second));
    QVERIFY(test::choose_inputs(page, {_clip, second}, folder));
    QVERIFY(test::select_value(page.output_fmt, QStringLiteral(".mkv")));
    QVERIFY(!QFileInfo::exists(planned));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  'clip.mkv' already exists in the output folder. Select another "
                            "folder."));
    QFile file(planned);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("theirs"));
}

void TestOutputLifecycle::failed_or_cancelled_conversion_leaves_nothing_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extra"); // the Extra Args of the run that does not succeed
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("status");

    // Cancelled after a few seconds, a MOV had no index ("moov atom not found") and Start again
    // was refused with "'clip.mov' already exists in the output folder."
    QTest::newRow("cancelled MOV") << ".mov"
                                   << "-vf realtime" << true << "❌  Cancelled by user.";
    // A failed job left its header behind, which refused the retry the same way.
    QTest::newRow("failed MP4") << ".mp4"
                                << "-vf nosuchfilter" << false << "❌  ffmpeg exited with code 1";
}

void TestOutputLifecycle::failed_or_cancelled_conversion_leaves_nothing()
{
    QFETCH(QString, format);
    QFETCH(QString, extra);
    QFETCH(bool, cancel);
    QFETCH(QString, status);

    const QString folder = path(QStringLiteral("convert out ") + QTest::currentDataTag());
    const QString output = QDir(folder).filePath(QStringLiteral("clip") + format);
    ConvertPage page;
    QVERIFY(test::prepare_batch_page(page, {_clip}, folder));
    QVERIFY(test::select_value(page.fmt_combo, format));
    page.extra->setText(extra);
    if (cancel) {
        page.runner->status_label->clear();
        QTest::mouseClick(page.runner->run_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page.runner->log->toPlainText().contains(QStringLiteral("time=")),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 0, 20000);
        QTest::mouseClick(page.runner->cancel_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 20000);
    } else {
        QVERIFY(test::start_and_wait(page.runner));
    }
    QCOMPARE(page.runner->status_label->text(), status);
    QVERIFY(page.runner->log->toPlainText().endsWith(
        QStringLiteral("Removed the unfinished output: clip") + format));
    QVERIFY(!QFileInfo::exists(output));

    // The retry into the same folder runs.
    page.extra->clear();
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    QVERIFY(test::probe_duration(output) > 2.5);
}

void TestOutputLifecycle::trim_with_nothing_to_cut_fails_data()
{
    QTest::addColumn<bool>("copy");
    // ffmpeg 5.1 exits with 0 in both: stream copy writes a file of 0 bytes and says nothing,
    // re-encoding says "Output file is empty, nothing was encoded". The page showed "✅  Done!".
    QTest::newRow("stream copy") << true;
    QTest::newRow("re-encode") << false;
}

// A raw H.264 stream has no known duration, so no check before the start can tell that the start
// time lies past its end; the job itself finds that nothing was cut.
void TestOutputLifecycle::trim_with_nothing_to_cut_fails()
{
    QFETCH(bool, copy);
    const QString input = path(QStringLiteral("raw.h264"));
    if (!QFileInfo::exists(input)) {
        QVERIFY(test::make_clip(input, 2, {"-c:v", "libx264", "-preset", "ultrafast"}, false));
    }
    const QString folder = path(QStringLiteral("trim out ") + QTest::currentDataTag());
    const QString output = QDir(folder).filePath(QStringLiteral("raw.h264"));

    TrimPage page;
    QVERIFY(test::choose_inputs(page, {input}, folder));
    QVERIFY(test::wait_for_probe(&page));
    page.copy_check->setChecked(copy);
    page.start_time->setText(QStringLiteral("10"));
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("❌  Nothing was encoded: the output would be empty. Check the start "
                            "time and the duration."));
    QVERIFY(page.runner->log->toPlainText().endsWith(
        QStringLiteral("Removed the unfinished output: raw.h264")));
    QVERIFY(!QFileInfo::exists(output));

    // The retry from the start is not refused and cuts the whole stream.
    page.start_time->clear();
    QVERIFY(test::start_and_wait(page.runner));
    QCOMPARE(page.runner->status_label->text(), QStringLiteral("✅  Done!"));
    QCOMPARE(test::probe_entry(output, QStringLiteral("stream=codec_name"), QStringLiteral("v:0")),
             QStringLiteral("h264"));
}

QTEST_MAIN(TestOutputLifecycle)
#include "test_output_lifecycle.moc"
