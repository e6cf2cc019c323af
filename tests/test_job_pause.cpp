#include "app/engine/process/output_file.h"
#include "app/engine/process/worker.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <optional>

using reelsmith::FFmpegWorker;
using reelsmith::JobPace;
using reelsmith::JobPlan;
using reelsmith::test::JobRecorder;
using reelsmith::test::process_state;

namespace {

// The process ids of this program's direct children.
QList<qint64> child_pids()
{
    return reelsmith::test::child_processes(QCoreApplication::applicationPid());
}

// The child of this program that encodes (not the search's "ffmpeg -version"), once it has
// started (timeout_ms at most); 0 when none came.
qint64 wait_for_child(int timeout_ms = 20000)
{
    qint64 found = 0;
    (void)QTest::qWaitFor(
        [&found] {
            for (qint64 pid : child_pids()) {
                if (reelsmith::test::read_file(QStringLiteral("/proc/%1/cmdline").arg(pid))
                        .contains("lavfi"))
                    found = pid;
            }
            return found != 0;
        },
        timeout_ms);
    return found;
}

// Whether the log holds a status line with a time= of at least seconds.
bool log_reached(const JobRecorder &recorder, double seconds)
{
    for (qsizetype i = recorder.logs.size() - 1; i >= 0; --i) {
        if (const auto time = reelsmith::_status_time_seconds(recorder.logs.at(i)))
            return *time >= seconds;
    }
    return false;
}

// An encode that takes as long as its clip: seconds of a 320x240 test picture into output, slowed
// to its own pace by the realtime filter. That filter, like an encode bound by the machine's
// speed, does not catch up after a pause of more than two seconds (it starts its clock again), as
// "-re" would.
JobPlan real_time_encode(const QString &output, double seconds)
{
    JobPlan plan;
    plan.tasks.push_back(
        {.args = {"-f",
                  "lavfi",
                  "-i",
                  QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(seconds),
                  "-vf",
                  "realtime",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "ultrafast",
                  "-pix_fmt",
                  "yuv420p",
                  output},
         .duration = seconds,
         .planned_output = output});
    plan.output = output;
    return plan;
}

} // namespace

class TestJobPause : public reelsmith::test::JobTestCase
{
    Q_OBJECT

private slots:
    void pause_stops_the_child_and_resume_finishes();
    void cancel_of_a_paused_job_kills_its_child();

private:
    // No child of this test process is left from an earlier test function.
    void set_up() override { QVERIFY(child_pids().isEmpty()); }
};

// A paused encode's ffmpeg is stopped (state T) and logs nothing; after the resume it writes a
// whole file. Neither the time left nor the speed counts the pause: without that, the estimate
// right after a pause of three seconds in an encode running at 1x would about double and ffmpeg's
// own speed= (counted from its start) would fall well below 1x. output_claimed names the job's own
// file, the one ffmpeg then wrote.
void TestJobPause::pause_stops_the_child_and_resume_finishes()
{
    const QString output = _dir->path(QStringLiteral("paused.mp4"));
    constexpr double SECONDS = 8.0;
    FFmpegWorker worker(real_time_encode(output, SECONDS));
    JobRecorder recorder(&worker);
    QString claimed_path;
    std::optional<reelsmith::FileIdentity> claimed;
    QObject::connect(&worker,
                     &reelsmith::Job::output_claimed,
                     &recorder,
                     [&](const QString &path, const reelsmith::FileIdentity &identity) {
                         claimed_path = path;
                         claimed = identity;
                     });
    worker.start();
    const qint64 child = wait_for_child();
    QVERIFY(child != 0);
    QTRY_VERIFY_WITH_TIMEOUT(log_reached(recorder, 3.5) && !recorder.paces.isEmpty() &&
                                 recorder.paces.back().time_left.has_value(),
                             30000);
    QCOMPARE(claimed_path, output);
    QVERIFY(claimed.has_value());

    worker.pause();
    QVERIFY(worker.is_paused());
    QTRY_COMPARE_WITH_TIMEOUT(process_state(child), 'T', 5000);
    const double left_before = recorder.paces.back().time_left->seconds;
    // Lines already read before the stop may still come.
    QTest::qWait(500);
    const qsizetype logs_paused = recorder.logs.size();
    const qsizetype paces_paused = recorder.paces.size();
    QTest::qWait(3000);
    QCOMPARE(process_state(child), 'T');
    QCOMPARE(recorder.logs.size(), logs_paused);
    QCOMPARE(recorder.paces.size(), paces_paused);

    worker.resume();
    QVERIFY(!worker.is_paused());
    QTRY_VERIFY_WITH_TIMEOUT(process_state(child) != 'T', 5000);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.paces.size() > paces_paused + 2, 30000);
    {
        const JobPace after = recorder.paces.at(paces_paused + 2);
        QVERIFY(after.time_left.has_value());
        QVERIFY2(after.time_left->seconds < left_before * 1.3,
                 qPrintable(QStringLiteral("%1 s left before the pause, %2 s after")
                                .arg(left_before)
                                .arg(after.time_left->seconds)));
        QVERIFY(after.pace.speed.has_value());
        QVERIFY2(*after.pace.speed > 0.85, qPrintable(QString::number(*after.pace.speed)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 60000);
    QVERIFY(worker.wait(5000));
    QCOMPARE(recorder.events.back(), QStringLiteral("ok:Done!"));
    QVERIFY(qAbs(reelsmith::test::probe_duration(output) - SECONDS) < 0.5);
    QCOMPARE(reelsmith::regular_file_identity(output), claimed);
    QVERIFY(child_pids().isEmpty());
}

// A job paused before its ffmpeg started has that child stopped at once; a cancel then ends it
// promptly (SIGKILL reaches a stopped process) with the usual message, no child left and the
// unfinished output removed.
void TestJobPause::cancel_of_a_paused_job_kills_its_child()
{
    const QString output = _dir->path(QStringLiteral("cancelled.mp4"));
    FFmpegWorker worker(real_time_encode(output, 20.0));
    JobRecorder recorder(&worker);
    worker.pause();
    worker.start();
    const qint64 child = wait_for_child();
    QVERIFY(child != 0);
    QTRY_COMPARE_WITH_TIMEOUT(process_state(child), 'T', 5000);
    QTest::qWait(500);
    QVERIFY(!log_reached(recorder, 0.5));

    QElapsedTimer clock;
    clock.start();
    worker.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 10000);
    QVERIFY(worker.wait(5000));
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(recorder.events.back(), QStringLiteral("error:Cancelled by user."));
    QVERIFY(child_pids().isEmpty());
    QVERIFY(!QFileInfo::exists(output));
}

QTEST_GUILESS_MAIN(TestJobPause)
#include "test_job_pause.moc"
