#include "app/engine/process/job.h"
#include "app/engine/process/time_left.h"
#include "app/engine/process/worker.h"
#include "support/test_support.h"

#include <QTest>

#include <memory>

using reelsmith::FFmpegWorker;
using reelsmith::JobPace;
using reelsmith::JobPlan;
using reelsmith::TimeLeftEstimator;
using reelsmith::test::JobRecorder;
using reelsmith::test::status_lines;

namespace {

// Each report goes with a batch of its own, and none before the estimate could settle.
void verify_pace_goes_with_batches(const JobRecorder &recorder)
{
    for (qsizetype i = 0; i < recorder.paces.size(); ++i) {
        QVERIFY2(recorder.pace_at_ms.at(i) >= TimeLeftEstimator::SETTLE_MS,
                 qPrintable(QString::number(recorder.pace_at_ms.at(i))));
        // A batch follows each report before the next one.
        const qsizetype next = i + 1 < recorder.paces.size() ? recorder.batches_before.at(i + 1)
                                                             : recorder.batches.size();
        QVERIFY(next > recorder.batches_before.at(i));
    }
}

} // namespace

class TestJobPace : public reelsmith::test::JobTestCase
{
    Q_OBJECT

private slots:
    void one_task_reports_pace_and_time_left();
    void batch_reports_its_file_and_the_time_left_of_all();
    void task_of_unknown_duration_has_no_time_left_data();
    void task_of_unknown_duration_has_no_time_left();
    void passes_of_a_task_count_as_work_of_their_own();
    void job_that_ends_before_settling_reports_nothing();
};

void TestJobPace::one_task_reports_pace_and_time_left()
{
    // 2.5 media seconds a wall second, for 12 seconds of media: about 4.5 s, settled after 3 s.
    _dir->install_fake_ffmpeg(status_lines(45, 0.25, QStringLiteral("2.50")));
    FFmpegWorker worker({QStringLiteral("out.mp4")}, 12.0);
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder, 30000));

    QVERIFY(!recorder.paces.isEmpty());
    verify_pace_goes_with_batches(recorder);
    for (const JobPace &pace : std::as_const(recorder.paces)) {
        QCOMPARE(pace.pace.speed, std::optional<double>(2.5));
        QCOMPARE(pace.pace.fps, std::optional<double>(50.0));
        QCOMPARE(pace.file_number, 0);
        QCOMPARE(pace.file_count, 0);
    }
    const QList<JobPace> settled = recorder.paces_with_time_left();
    QVERIFY(!settled.isEmpty());
    // The first settled estimate, at about 7.5 of 12 media seconds: 1.8 s at the pace the job had.
    // A slow machine only stretches the sleeps, which makes both the job and its estimate longer.
    const reelsmith::TimeLeft first = *settled.first().time_left;
    QVERIFY2(first.seconds > 0.5 && first.seconds < 30.0,
             qPrintable(QString::number(first.seconds)));
    QVERIFY(first.low <= first.seconds && first.seconds <= first.high);
    // The estimate comes down as the job goes on.
    QVERIFY(settled.last().time_left->seconds < first.seconds);
}

void TestJobPace::batch_reports_its_file_and_the_time_left_of_all()
{
    // The first file takes about 4 s for 10 media seconds; the second writes its 10 at once.
    _dir->install_fake_ffmpeg(QStringLiteral("case \"$*\" in\n"
                                             "*second*)\n%1;;\n"
                                             "*)\n%2;;\n"
                                             "esac\n")
                                  .arg(status_lines(4, 2.5, QStringLiteral("25.0")),
                                       status_lines(40, 0.25, QStringLiteral("2.50"))));
    JobPlan plan;
    plan.tasks.push_back({.args = {QStringLiteral("first.mp4")}, .duration = 10.0});
    plan.tasks.push_back({.args = {QStringLiteral("second.mp4")}, .duration = 10.0});
    FFmpegWorker worker(plan);
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder, 30000));
    QVERIFY(recorder.events.last().startsWith(QStringLiteral("ok:")));

    verify_pace_goes_with_batches(recorder);
    bool settled_in_first = false;
    for (qsizetype i = 0; i < recorder.paces.size(); ++i) {
        const JobPace &pace = recorder.paces.at(i);
        QCOMPARE(pace.file_count, 2);
        // The file whose header the log shows last once the batch that the report goes with has
        // come.
        bool in_second = false;
        for (qsizetype b = 0; b <= recorder.batches_before.at(i); ++b) {
            in_second =
                in_second || recorder.batches.at(b).texts.join(QString()).contains(u"File 2 / 2");
        }
        QCOMPARE(pace.file_number, in_second ? 2 : 1);
        if (pace.file_number == 1 && pace.time_left) {
            settled_in_first = true;
            // The time left is that of the batch: the rest of the first file (at most 2.5 media
            // seconds after 3 s, 1 s at its pace) and all of the second, 4 s more at that pace.
            QVERIFY2(pace.time_left->seconds > 2.5,
                     qPrintable(QString::number(pace.time_left->seconds)));
        }
    }
    QVERIFY(settled_in_first);
}

void TestJobPace::task_of_unknown_duration_has_no_time_left_data()
{
    QTest::addColumn<QList<double>>("durations");

    QTest::newRow("one task") << QList<double>{0.0};
    QTest::newRow("a batch with one of them unknown") << QList<double>{10.0, 0.0};
}

// Without the length of all the work there is nothing to estimate the time left from; the pace is
// still reported.
void TestJobPace::task_of_unknown_duration_has_no_time_left()
{
    QFETCH(QList<double>, durations);
    _dir->install_fake_ffmpeg(durations.size() == 1
                                  ? status_lines(36, 0.25, QStringLiteral("2.50"))
                                  : status_lines(18, 0.25, QStringLiteral("2.50")));
    JobPlan plan;
    for (const double duration : durations)
        plan.tasks.push_back({.args = {QStringLiteral("out.mp4")}, .duration = duration});
    FFmpegWorker worker(plan);
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder, 30000));

    QVERIFY(!recorder.paces.isEmpty());
    verify_pace_goes_with_batches(recorder);
    for (const JobPace &pace : std::as_const(recorder.paces)) {
        QCOMPARE(pace.pace.speed, std::optional<double>(2.5));
        QVERIFY(!pace.time_left);
    }
}

// A task with an analysis pass before it: the second run starts again at time 0, and its work
// comes after the first's instead of standing still at the end of it.
void TestJobPace::passes_of_a_task_count_as_work_of_their_own()
{
    _dir->install_fake_ffmpeg(status_lines(24, 0.25, QStringLiteral("2.50")));
    JobPlan plan;
    plan.tasks.push_back({.args = {QStringLiteral("out.mp4")},
                          .duration = 6.0,
                          .preceding_passes = {{QStringLiteral("-f"), QStringLiteral("null")}}});
    FFmpegWorker worker(plan);
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder, 30000));

    // The first pass ends after about 2.4 s, so every settled estimate comes in the second, whose
    // own time positions would stand for a job nearly done (or, clamped, for one that stopped).
    const QList<JobPace> settled = recorder.paces_with_time_left();
    QVERIFY(settled.size() >= 2);
    QVERIFY(settled.last().time_left->seconds < settled.first().time_left->seconds);
    QVERIFY2(settled.first().time_left->seconds > 0.3,
             qPrintable(QString::number(settled.first().time_left->seconds)));
}

void TestJobPace::job_that_ends_before_settling_reports_nothing()
{
    _dir->install_fake_ffmpeg(status_lines(8, 0.25, QStringLiteral("2.50")));
    FFmpegWorker worker({QStringLiteral("out.mp4")}, 2.0);
    JobRecorder recorder(&worker);
    QVERIFY(reelsmith::test::run_to_end(worker, recorder, 30000));
    QVERIFY(recorder.paces.isEmpty());
}

QTEST_GUILESS_MAIN(TestJobPace)
#include "test_job_pace.moc"
