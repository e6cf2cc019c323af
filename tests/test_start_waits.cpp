// A start that waits for ffprobe (the dropped file's probe, the probe of every input, the tag
// read) says so in the job panel, and its Cancel ends the wait and the probe at once. A page
// of one input whose file changed since its choice probes it again at the start, and plans with
// what that finds.

#include "app/engine/process/worker.h"
#include "app/engine/system/settings.h"
#include "app/pages/convert.h"
#include "app/pages/merge.h"
#include "app/pages/metadata.h"
#include "app/pages/screenshots.h"
#include "app/pages/trim.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace reelsmith;

class TestStartWaits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cancel_ends_a_hanging_probe_data();
    void cancel_ends_a_hanging_probe();
    void form_at_start_is_what_runs_after_the_wait();
    void start_probes_a_replaced_input_again_data();
    void start_probes_a_replaced_input_again();

private:
    QTemporaryDir _dir;
    QString _first;
    QString _second;
};

namespace {

// The fake ffprobe's hang, through a link to sleep in folder, so that the command line names this
// test's own folder and no other run of the suite can be taken for it: exec, so that killing the
// probe's child leaves nothing behind. Empty when the link cannot be made.
QString hang_in(const QString &folder)
{
    const QString sleep = QDir(folder).filePath(QStringLiteral("sleep"));
    if (!QFile::link(QStringLiteral("/bin/sleep"), sleep))
        return QString();
    return QStringLiteral("exec '%1' 317").arg(sleep);
}

std::unique_ptr<ToolPage> make_page(const QString &key)
{
    if (key == QLatin1String("trim"))
        return std::make_unique<TrimPage>();
    if (key == QLatin1String("convert"))
        return std::make_unique<ConvertPage>();
    if (key == QLatin1String("merge"))
        return std::make_unique<MergePage>();
    if (key == QLatin1String("screenshots"))
        return std::make_unique<ScreenshotsPage>();
    return std::make_unique<MetadataPage>();
}

} // namespace

void TestStartWaits::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    _first = _dir.filePath(QStringLiteral("first.mp4"));
    _second = _dir.filePath(QStringLiteral("second.mp4"));
    QVERIFY(test::make_clip(_first, 1, test::H264_ARGS, false, QStringLiteral("160x120")));
    QVERIFY(test::make_clip(_second, 1, test::H264_ARGS, false, QStringLiteral("160x120")));
}

void TestStartWaits::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestStartWaits::cancel_ends_a_hanging_probe_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("both_inputs");
    // When the fake ffprobe hangs ("$last" is the probed file, "$@" all its arguments).
    QTest::addColumn<QString>("hangs_when");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("done");

    QTest::newRow("trim: the dropped file's probe")
        << "trim" << false << "true"
        << "first.mp4" << "✅  Done!";
    QTest::newRow("convert: the probe of every input")
        << "convert" << true << "[ \"$last\" = 'SECOND' ]"
        << "first.mp4" << "✅  Batch complete: 2 files processed!";
    QTest::newRow("merge: the probe of every input before a stream copy")
        << "merge" << true << "[ \"$last\" = 'SECOND' ]"
        << "first.mp4" << "✅  Done!";
    QTest::newRow("metadata: the tag read")
        << "metadata" << false << "! printf '%s\\n' \"$@\" | /bin/grep -qx -- -show_streams"
        << "first.mp4" << "✅  Done!";
}

// A hanging ffprobe held the start for two 30 s limits, with the start button disabled, no
// Cancel and an empty status.
void TestStartWaits::cancel_ends_a_hanging_probe()
{
    QFETCH(QString, page);
    QFETCH(bool, both_inputs);
    QFETCH(QString, hangs_when);
    QFETCH(QString, output);
    QFETCH(QString, done);

    QTemporaryDir tools(_dir.filePath(QStringLiteral("tools-XXXXXX")));
    QVERIFY(tools.isValid());
    const QString flag = tools.filePath(QStringLiteral("hang"));
    QVERIFY(test::write_file(flag, "1"));
    hangs_when.replace(QStringLiteral("SECOND"), _second);
    const QString hang = hang_in(tools.path());
    QVERIFY(!hang.isEmpty());
    const QString hanging = tools.filePath(QStringLiteral("sleep 317"));
    QVERIFY(!test::wrap_ffprobe(tools.path(),
                                QStringLiteral("if [ -e '%1' ] && %2; then %3; fi")
                                    .arg(flag, hangs_when, hang))
                 .isEmpty());
    test::FfmpegDirGuard chosen(tools.path());

    std::unique_ptr<ToolPage> subject = make_page(page);
    subject->show();
    const QString out = tools.filePath(QStringLiteral("out"));
    const QStringList inputs = both_inputs ? QStringList{_first, _second} : QStringList{_first};
    QVERIFY(test::choose_inputs(*subject, inputs, out));
    ProcessRunner *runner = test::runner_of(*subject);
    QVERIFY(runner);

    QTest::mouseClick(runner->run_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!test::processes_matching(hanging).isEmpty(), 10000);
    QVERIFY(!subject->current_job());
    QCOMPARE(runner->status_label->text(), QStringLiteral("Reading the input files…"));
    QVERIFY(runner->cancel_btn->isVisible());
    QVERIFY(runner->cancel_btn->isEnabled());
    QVERIFY(!runner->run_btn->isVisible());

    QTest::mouseClick(runner->cancel_btn, Qt::LeftButton);
    QCOMPARE(runner->status_label->text(), QStringLiteral("❌  Cancelled by user."));
    QVERIFY(runner->run_btn->isVisible());
    QVERIFY(runner->run_btn->isEnabled());
    QVERIFY(!runner->cancel_btn->isVisible());
    // The probe's child ends within the cancel poll, not at its time limit (30 s).
    QTRY_VERIFY_WITH_TIMEOUT(test::processes_matching(hanging).isEmpty(), 10000);
    QTest::qWait(300);
    QVERIFY(!subject->current_job());
    QCOMPARE(runner->status_label->text(), QStringLiteral("❌  Cancelled by user."));

    // The next start reads what the cancelled one could not, and runs.
    QVERIFY(QFile::remove(flag));
    QVERIFY(test::start_and_wait(runner));
    QCOMPARE(runner->status_label->text(), done);
    QVERIFY(test::probe_duration(QDir(out).filePath(output)) > 0.5);
}

// The frame waits for the probes of every input before the page plans: what the form held when
// Start was pressed runs, not what the user changed meanwhile.
void TestStartWaits::form_at_start_is_what_runs_after_the_wait()
{
    QTemporaryDir tools(_dir.filePath(QStringLiteral("tools-XXXXXX")));
    QVERIFY(tools.isValid());
    const QString flag = tools.filePath(QStringLiteral("hold"));
    QVERIFY(test::write_file(flag, "1"));
    // The second input is probed only at start; its probe waits while the flag exists.
    QVERIFY(!test::wrap_ffprobe(tools.path(),
                                QStringLiteral("if [ \"$last\" = '%1' ]; then while [ -e '%2' ]; "
                                               "do /bin/sleep 0.05; done; fi")
                                    .arg(_second, flag))
                 .isEmpty());
    test::FfmpegDirGuard chosen(tools.path());

    ConvertPage page;
    page.show();
    const QString out = tools.filePath(QStringLiteral("out"));
    QVERIFY(test::choose_inputs(page, {_first, _second}, out));
    QVERIFY(test::wait_for_probe(&page));
    page.vbitrate->setText(QStringLiteral("300k"));

    QVERIFY(test::press_start(page.runner));
    QTRY_COMPARE_WITH_TIMEOUT(
        page.runner->status_label->text(), QStringLiteral("Reading the input files…"), 5000);
    page.vbitrate->setText(QStringLiteral("999k"));
    QVERIFY(test::select_value(page.fmt_combo, QStringLiteral(".mkv")));
    QVERIFY(QFile::remove(flag));

    QTRY_VERIFY_WITH_TIMEOUT(page.current_job(), 10000);
    const auto *job = qobject_cast<const FFmpegWorker *>(page.current_job());
    QVERIFY(job);
    QCOMPARE(job->plan().tasks.size(), std::size_t(2));
    for (const PlannedTask &task : job->plan().tasks) {
        QVERIFY(task.args.contains(QStringLiteral("300k")));
        QVERIFY(!task.args.contains(QStringLiteral("999k")));
        QVERIFY(task.planned_output.endsWith(QStringLiteral(".mp4")));
    }
    QTRY_VERIFY_WITH_TIMEOUT(test::shows_final_status(page.runner), 60000);
    QCOMPARE(page.runner->status_label->text(),
             QStringLiteral("✅  Batch complete: 2 files processed!"));
}

void TestStartWaits::start_probes_a_replaced_input_again_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("status");
    // The expected length of the job's run in seconds; 0 when the start is refused.
    QTest::addColumn<double>("seconds");

    QTest::newRow("screenshots: a series every second checks the names of the new length")
        << "screenshots"
        << "❌  'clip_0008.png' already exists in the output folder. Select another folder." << 0.0;
    QTest::newRow("trim: a re-encode from past the old end, measured against the new length")
        << "trim"
        << "✅  Done!" << 5.0;
}

// The input was replaced after it was chosen (an editor exported clip.mp4 again, 10 s long in
// place of 2 s). The start planned with the probe made at the choice: a series every second
// checked only the names of 2 s and overwrote the user's clip_0008.png with "Done!", and a trim
// from 00:00:05 was refused as past the end.
void TestStartWaits::start_probes_a_replaced_input_again()
{
    QFETCH(QString, page);
    QFETCH(QString, status);
    QFETCH(double, seconds);

    QTemporaryDir folder(_dir.filePath(QStringLiteral("replaced-XXXXXX")));
    QVERIFY(folder.isValid());
    const QString clip = folder.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(test::make_clip(clip, 2, test::H264_ARGS, false));
    const QString out = folder.filePath(QStringLiteral("out"));
    const QString mine = QDir(out).filePath(QStringLiteral("clip_0008.png"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(test::write_file(mine, "my own picture"));

    std::unique_ptr<ToolPage> subject = make_page(page);
    subject->show();
    QVERIFY(test::choose_inputs(*subject, {clip}, out));
    QVERIFY(test::wait_for_probe(subject.get()));
    QVERIFY(subject->info_label->text().contains(QStringLiteral("00:00:02.000")));
    if (auto *shots = qobject_cast<ScreenshotsPage *>(subject.get())) {
        QVERIFY(test::select_value(shots->mode, QStringLiteral("interval")));
        shots->interval->setValue(1);
    } else {
        auto *trim = qobject_cast<TrimPage *>(subject.get());
        QVERIFY(trim);
        trim->copy_check->setChecked(false);
        trim->start_time->setText(QStringLiteral("00:00:05"));
    }

    QVERIFY(QFile::remove(clip));
    QVERIFY(test::make_clip(clip, 10, test::H264_ARGS, false));
    ProcessRunner *runner = test::runner_of(*subject);
    QVERIFY(test::start_and_wait(runner));

    QCOMPARE(runner->status_label->text(), status);
    QCOMPARE(test::read_file(mine), QByteArray("my own picture"));
    // The info line shows the file as it is now, as a new choice of it would.
    QVERIFY(subject->info_label->text().contains(QStringLiteral("00:00:10.000")));
    const FFmpegWorker *job = test::ffmpeg_job_of(*subject);
    QCOMPARE(job != nullptr, seconds > 0.0);
    if (job)
        QVERIFY(qAbs(job->plan().tasks.front().duration - seconds) < 0.1);
}

QTEST_MAIN(TestStartWaits)
#include "test_start_waits.moc"
