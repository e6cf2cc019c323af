#include "app/engine/process/output_file.h"
#include "app/engine/queue/job_queue.h"
#include "app/engine/queue/queue_file.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

using reelsmith::ImageSeries;
using reelsmith::JobOutputKind;
using reelsmith::JobPlan;
using reelsmith::JobQueue;
using reelsmith::PlannedTask;
using reelsmith::QueueEntry;
using reelsmith::QueueState;
using reelsmith::test::JobTestFolder;
using reelsmith::test::process_state;
using Json = nlohmann::ordered_json;

Q_DECLARE_METATYPE(QueueState)

namespace {

// A plan of one task that encodes input into output with the real ffmpeg (before_input goes in
// front of "-i": "-re" makes it take the input's length).
JobPlan encode_plan(const QString &input,
                    const QString &output,
                    double duration,
                    const QStringList &before_input = {})
{
    JobPlan plan;
    plan.tasks.push_back(PlannedTask{
        .args = before_input + QStringList{"-i", input} + reelsmith::test::H264_AAC_ARGS +
                QStringList{output},
        .duration = duration,
        .planned_output = output,
    });
    plan.output = output;
    return plan;
}

// A plan of one task of a fake ffmpeg, writing no planned output.
JobPlan fake_plan(const QString &tag)
{
    JobPlan plan;
    plan.tasks.push_back(PlannedTask{.args = {tag}});
    plan.output_kind = JobOutputKind::RunFolder;
    return plan;
}

QList<QueueState> states(const JobQueue &queue)
{
    QList<QueueState> result;
    for (const QueueEntry &entry : queue.entries())
        result.append(entry.state);
    return result;
}

bool all_ended(const JobQueue &queue)
{
    return std::all_of(queue.entries().begin(), queue.entries().end(), [](const QueueEntry &entry) {
        return entry.state != QueueState::Waiting && entry.state != QueueState::Running &&
               entry.state != QueueState::Paused;
    });
}

// The living processes whose command line contains needle; with children_only, of them those
// that this test started (the jobs' children, not what those fork themselves).
QList<qint64> living(const QString &needle, bool children_only)
{
    QList<qint64> found;
    for (const qint64 pid : reelsmith::test::processes_matching(needle)) {
        const std::optional<reelsmith::test::ProcessIds> ids = reelsmith::test::process_ids(pid);
        if (!ids)
            continue;
        if (children_only && ids->parent != QCoreApplication::applicationPid())
            continue;
        found.append(pid);
    }
    return found;
}

// The one ffmpeg child of this test that writes output; 0 while there is none.
qint64 ffmpeg_writing(const QString &output)
{
    const QList<qint64> found = living(output, true);
    return found.size() == 1 ? found.first() : 0;
}

Json read_json(const QString &path)
{
    const QByteArray bytes = reelsmith::test::read_file(path);
    const Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    return json.is_discarded() ? Json::object() : json;
}

bool write_json(const QString &path, const Json &json)
{
    return reelsmith::test::write_file(path, QByteArray::fromStdString(json.dump(2)));
}

bool near(double value, double expected)
{
    return std::abs(value - expected) < 0.3;
}

} // namespace

class TestJobQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void jobs_run_in_queue_order();
    void never_more_children_than_jobs_at_once();
    void pausing_one_job_leaves_the_other_running();
    void remove_is_refused_while_running();
    void cancelled_job_ends_cancelled_and_can_wait_again();
    void planned_outputs_are_reserved_data();
    void planned_outputs_are_reserved();
    void series_of_queued_jobs_are_found_data();
    void series_of_queued_jobs_are_found();
    void arguments_of_queued_jobs_are_found_data();
    void arguments_of_queued_jobs_are_found();
    void a_retry_is_refused_while_another_job_plans_its_names_data();
    void a_retry_is_refused_while_another_job_plans_its_names();
    void of_two_series_started_together_into_the_same_names_one_runs();
    void tasks_of_a_plan_become_jobs_of_their_own();
    void queue_file_round_trip();
    void unreadable_queue_file_is_set_aside_data();
    void unreadable_queue_file_is_set_aside();
    void restore_removes_only_the_jobs_own_output_data();
    void restore_removes_only_the_jobs_own_output();
    void crash_during_the_second_of_three_jobs();
    void second_window_leaves_the_queue_file_alone();
    void ending_interrupts_running_jobs_data();
    void ending_interrupts_running_jobs();
    void restored_merge_reads_its_list_again();
    void a_replaced_input_runs_without_its_old_length_data();
    void a_replaced_input_runs_without_its_old_length();
    void write_failure_is_reported();
    void failed_save_is_tried_again_data();
    void failed_save_is_tried_again();

private:
    QString _fixtures;
    std::unique_ptr<QTemporaryDir> _fixture_dir;
    QString clip(const QString &name) const { return QDir(_fixtures).filePath(name); }
};

void TestJobQueue::initTestCase()
{
    _fixture_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_fixture_dir->isValid());
    _fixtures = _fixture_dir->path();
    QVERIFY(reelsmith::test::make_clip(clip("one.mp4"), 1.0, reelsmith::test::H264_AAC_ARGS));
    QVERIFY(reelsmith::test::make_clip(clip("two.mp4"), 2.0, reelsmith::test::H264_AAC_ARGS));
    QVERIFY(reelsmith::test::make_clip(clip("four.mp4"), 4.0, reelsmith::test::H264_AAC_ARGS));
}

void TestJobQueue::jobs_run_in_queue_order()
{
    JobTestFolder folder;
    JobQueue queue(folder.path("queue.json"));
    const QString out_a = folder.path("a.mp4");
    const QString out_b = folder.path("b.mp4");
    const QString out_c = folder.path("c.mp4");
    const quint64 a =
        queue.add("Convert", encode_plan(clip("one.mp4"), out_a, 1.0), {clip("one.mp4")}).at(0);
    const quint64 b =
        queue.add("Trim", encode_plan(clip("two.mp4"), out_b, 2.0), {clip("two.mp4")}).at(0);
    const quint64 c =
        queue.add("Audio", encode_plan(clip("one.mp4"), out_c, 1.0), {clip("one.mp4")}).at(0);
    QCOMPARE(queue.waiting_count(), 3);
    // Nothing starts before start().
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(out_a));

    // A move before the start changes the order in which they run.
    queue.move(c, 0);
    QCOMPARE(queue.entries().at(0).id, c);
    QList<quint64> finished;
    connect(&queue, &JobQueue::job_finished, this, [&](quint64 id) { finished.append(id); });
    queue.start();
    QVERIFY(queue.is_started());
    QTRY_VERIFY_WITH_TIMEOUT(all_ended(queue), 60000);
    QCOMPARE(finished, (QList<quint64>{c, a, b}));
    QCOMPARE(states(queue), QList<QueueState>(3, QueueState::Done));
    for (const QueueEntry &entry : queue.entries()) {
        QCOMPARE(entry.message, QStringLiteral("Done!"));
        QCOMPARE(entry.progress, 100.0);
    }
    QVERIFY(near(reelsmith::test::probe_duration(out_a), 1.0));
    QVERIFY(near(reelsmith::test::probe_duration(out_b), 2.0));
    QVERIFY(near(reelsmith::test::probe_duration(out_c), 1.0));
    QCOMPARE(queue.waiting_count(), 0);

    queue.clear_finished();
    QVERIFY(queue.entries().empty());
}

void TestJobQueue::never_more_children_than_jobs_at_once()
{
    JobTestFolder folder;
    const QString tools = folder.path("tools");
    folder.install_fake_ffmpeg(reelsmith::test::silent_for(1));
    JobQueue queue(folder.path("queue.json"));
    queue.set_jobs_at_once(2);
    QCOMPARE(queue.jobs_at_once(), 2);
    for (int number = 0; number < 5; ++number)
        queue.add("Advanced", fake_plan(QStringLiteral("job%1").arg(number)), {"in"});
    queue.start();

    // The fakes are shell scripts whose command line names their folder.
    int most = 0;
    QElapsedTimer clock;
    clock.start();
    while (!all_ended(queue) && clock.elapsed() < 60000) {
        most = std::max(most, int(living(tools + "/ffmpeg -y -hide_banner job", true).size()));
        QVERIFY(queue.active_count() <= 2);
        QTest::qWait(20);
    }
    QVERIFY(all_ended(queue));
    QCOMPARE(states(queue), QList<QueueState>(5, QueueState::Done));
    QCOMPARE(most, 2);
    QCOMPARE(folder.job_invocations().size(), 5);
}

void TestJobQueue::pausing_one_job_leaves_the_other_running()
{
    JobTestFolder folder;
    JobQueue queue(folder.path("queue.json"));
    queue.set_jobs_at_once(2);
    const QString out_a = folder.path("a.mp4");
    const QString out_b = folder.path("b.mp4");
    // -re: each takes the four seconds of its input.
    const quint64 a =
        queue.add("Convert", encode_plan(clip("four.mp4"), out_a, 4.0, {"-re"}), {"four.mp4"})
            .at(0);
    queue.add("Convert", encode_plan(clip("four.mp4"), out_b, 4.0, {"-re"}), {"four.mp4"});
    queue.start();
    QTRY_VERIFY_WITH_TIMEOUT(ffmpeg_writing(out_a) != 0 && ffmpeg_writing(out_b) != 0, 20000);
    const qint64 child_a = ffmpeg_writing(out_a);
    const qint64 child_b = ffmpeg_writing(out_b);

    queue.pause(a);
    QCOMPARE(queue.entries().at(0).state, QueueState::Paused);
    QCOMPARE(queue.active_count(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(process_state(child_a), 'T', 10000);
    // The other keeps running: never stopped, and its output grows.
    const qint64 size_b = QFileInfo(out_b).size();
    QTest::qWait(1000);
    QVERIFY(process_state(child_b) != 'T');
    QCOMPARE(process_state(child_a), 'T');
    QVERIFY(QFileInfo(out_b).size() > size_b || queue.entries().at(1).state == QueueState::Done);

    queue.resume(a);
    QCOMPARE(queue.entries().at(0).state, QueueState::Running);
    QTRY_VERIFY_WITH_TIMEOUT(all_ended(queue), 60000);
    QCOMPARE(states(queue), QList<QueueState>(2, QueueState::Done));
    QVERIFY(near(reelsmith::test::probe_duration(out_a), 4.0));
    QVERIFY(near(reelsmith::test::probe_duration(out_b), 4.0));
}

void TestJobQueue::remove_is_refused_while_running()
{
    JobTestFolder folder;
    folder.install_fake_ffmpeg(reelsmith::test::silent_for(30));
    JobQueue queue(folder.path("queue.json"));
    const quint64 running = queue.add("Advanced", fake_plan("slow"), {"in"}).at(0);
    const quint64 waiting = queue.add("Advanced", fake_plan("next"), {"in"}).at(0);
    queue.start();
    QTRY_VERIFY_WITH_TIMEOUT(folder.fake_ffmpeg_alive(), 10000);

    QVERIFY(!queue.remove(running));
    QCOMPARE(queue.row_of(running), 0);
    // A waiting job goes at once, running or not.
    QVERIFY(queue.remove(waiting));
    QCOMPARE(queue.row_of(waiting), -1);

    queue.pause(running);
    QVERIFY(!queue.remove(running));
    queue.cancel(running);
    QTRY_COMPARE_WITH_TIMEOUT(queue.entries().at(0).state, QueueState::Cancelled, 10000);
    QVERIFY(queue.remove(running));
    QVERIFY(queue.entries().empty());
}

void TestJobQueue::cancelled_job_ends_cancelled_and_can_wait_again()
{
    JobTestFolder folder;
    JobQueue queue(folder.path("queue.json"));
    const QString output = folder.path("slow.mp4");
    const quint64 id =
        queue.add("Convert", encode_plan(clip("four.mp4"), output, 4.0, {"-re"}), {"four.mp4"})
            .at(0);
    queue.start();
    QTRY_VERIFY_WITH_TIMEOUT(ffmpeg_writing(output) != 0, 20000);
    queue.cancel(id);
    QTRY_COMPARE_WITH_TIMEOUT(queue.entries().at(0).state, QueueState::Cancelled, 10000);
    QCOMPARE(queue.entries().at(0).message, QStringLiteral("Cancelled by user."));
    // The unfinished output went with the cancel.
    QVERIFY(!QFileInfo::exists(output));

    // "Stop after the running jobs": a retried job waits until the queue starts again.
    queue.stop_after_running();
    queue.retry(id);
    QCOMPARE(queue.entries().at(0).state, QueueState::Waiting);
    QTest::qWait(300);
    QCOMPARE(queue.entries().at(0).state, QueueState::Waiting);
    queue.start();
    QTRY_COMPARE_WITH_TIMEOUT(queue.entries().at(0).state, QueueState::Done, 30000);
    QVERIFY(near(reelsmith::test::probe_duration(output), 4.0));
}

void TestJobQueue::planned_outputs_are_reserved_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("made");
    QTest::addColumn<bool>("reserved");
    // made: the folder "out" exists, and "link" is a symbolic link to it.
    for (const bool made : {false, true}) {
        const QString in = made ? QStringLiteral(", folder made") : QString();
        QTest::newRow(qPrintable("the same path" + in)) << "out/clip.mp4" << made << true;
        QTest::newRow(qPrintable("with a dot folder" + in)) << "out/./clip.mp4" << made << true;
        QTest::newRow(qPrintable("with a doubled separator" + in))
            << "out//clip.mp4" << made << true;
        QTest::newRow(qPrintable("through a parent folder" + in))
            << "out/x/../clip.mp4" << made << true;
        QTest::newRow(qPrintable("another name" + in)) << "out/clip2.mp4" << made << false;
        // Case matters on Linux; on Windows the planner's comparison folds it.
        QTest::newRow(qPrintable("other letter case" + in)) << "out/CLIP.mp4" << made << false;
        QTest::newRow(qPrintable("empty" + in)) << "" << made << false;
    }
    // Compared as text, a job's file reached through a link to its folder was free for a second
    // job, and the two overwrote each other's output.
    QTest::newRow("through a link to the folder") << "link/clip.mp4" << true << true;
    QTest::newRow("another name through the link") << "link/clip2.mp4" << true << false;
}

void TestJobQueue::planned_outputs_are_reserved()
{
    QFETCH(QString, asked);
    QFETCH(bool, made);
    QFETCH(bool, reserved);
    JobTestFolder folder;
    if (made) {
        QVERIFY(QDir().mkpath(folder.path("out")));
        QVERIFY(QFile::link(folder.path("out"), folder.path("link")));
    }
    JobQueue queue(folder.path("queue.json"));
    queue.add("Trim", encode_plan(clip("one.mp4"), folder.path("out/clip.mp4"), 1.0), {"one.mp4"});
    QCOMPARE(queue.is_reserved(asked.isEmpty() ? asked : folder.path(asked)), reserved);
}

void TestJobQueue::series_of_queued_jobs_are_found_data()
{
    QTest::addColumn<QString>("planned");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("found");
    QTest::newRow("the same series") << "shots/c.png" << 4 << true;
    QTest::newRow("the same folder written otherwise") << "shots/./c.png" << 4 << true;
    // Two series of different inputs into "shots" and "link" (a link to it) both ran and
    // overwrote each other's images; both ended "Done!".
    QTest::newRow("through a link to the folder") << "link/c.png" << 4 << true;
    QTest::newRow("another name through the link") << "link/d.png" << 4 << false;
    QTest::newRow("other digits") << "shots/c.png" << 6 << false;
    QTest::newRow("a series of a removed job") << "shots/g.png" << 4 << false;
}

void TestJobQueue::series_of_queued_jobs_are_found()
{
    QFETCH(QString, planned);
    QFETCH(int, digits);
    QFETCH(bool, found);
    JobTestFolder folder;
    QVERIFY(QDir().mkpath(folder.path("shots")));
    QVERIFY(QFile::link(folder.path("shots"), folder.path("link")));
    JobQueue queue(folder.path("queue.json"));
    const auto series_plan = [&](const QString &name) {
        JobPlan plan;
        plan.tasks = {PlannedTask{
            .args = {"-i", name + ".mp4", folder.path("shots/" + name + "_%04d.png")},
            .image_series =
                ImageSeries{.planned = folder.path("shots/" + name + ".png"), .digits = 4},
        }};
        plan.output = folder.path("shots");
        plan.output_kind = JobOutputKind::Folder;
        return plan;
    };
    queue.add("Screenshots", series_plan("c"), {"c.mp4"});
    QVERIFY(queue.remove(queue.add("Screenshots", series_plan("g"), {"g.mp4"}).at(0)));
    QCOMPARE(queue.reserves_series(folder.path(planned), digits), found);
}

void TestJobQueue::arguments_of_queued_jobs_are_found_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("found");
    QTest::newRow("a series' pattern") << "shots/c_%04d.png" << true;
    QTest::newRow("its input") << "c.mp4" << true;
    // Only a whole argument counts, as it stands.
    QTest::newRow("a piece of an argument") << "c_%04d.png" << false;
    QTest::newRow("the same path written otherwise") << "shots/./c_%04d.png" << false;
    QTest::newRow("an argument of a removed job") << "gone.mp4" << false;
}

void TestJobQueue::arguments_of_queued_jobs_are_found()
{
    QFETCH(QString, argument);
    QFETCH(bool, found);
    JobTestFolder folder;
    JobQueue queue(folder.path("queue.json"));
    JobPlan series;
    series.tasks = {PlannedTask{.args = {"-i", "c.mp4", "shots/c_%04d.png"}}};
    series.output = "shots";
    series.output_kind = JobOutputKind::Folder;
    queue.add("Screenshots", series, {"c.mp4"});
    JobPlan removed;
    removed.tasks = {PlannedTask{.args = {"-i", "gone.mp4", "shots/g_%04d.png"}}};
    QVERIFY(queue.remove(queue.add("Screenshots", removed, {"gone.mp4"}).at(0)));
    QCOMPARE(queue.has_argument(argument), found);
}

void TestJobQueue::a_retry_is_refused_while_another_job_plans_its_names_data()
{
    QTest::addColumn<bool>("series");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a file")
        << false << "'x.mp4' will be written by a job in the queue. Select another folder.";
    QTest::newRow("a series")
        << true << "'x_0001.png' will be written by a job in the queue. Select another folder.";
}

void TestJobQueue::a_retry_is_refused_while_another_job_plans_its_names()
{
    // A failed job was planned to again by another job, then started again: both waited with the
    // same output, the first ended Done and the other failed "'x.mp4' already exists".
    QFETCH(bool, series);
    QFETCH(QString, refusal);
    JobTestFolder folder;
    JobQueue queue(folder.path("queue.json"));
    const auto plan = [&](const QString &input) {
        if (!series)
            return encode_plan(input, folder.path("x.mp4"), 1.0);
        JobPlan images;
        images.tasks = {PlannedTask{
            .args = {"-i", input, folder.path("x_%04d.png")},
            .image_series = ImageSeries{.planned = folder.path("x.png"), .digits = 4},
        }};
        images.output = folder.root();
        images.output_kind = JobOutputKind::Folder;
        return images;
    };
    const quint64 failed = queue.add("Convert", plan(folder.path("missing.mp4")), {"a"}).at(0);
    queue.start();
    QTRY_COMPARE_WITH_TIMEOUT(queue.entries().at(0).state, QueueState::Failed, 20000);
    queue.stop_after_running();
    const quint64 later = queue.add("Convert", plan(clip("one.mp4")), {"b"}).at(0);

    QCOMPARE(queue.retry_refusal(failed), refusal);
    QVERIFY(!queue.retry(failed));
    QCOMPARE(queue.entries().at(0).state, QueueState::Failed);
    // The waiting job itself is not refused by the failed one, which will not write the names.
    QCOMPARE(queue.retry_refusal(later), QString());

    QVERIFY(queue.remove(later));
    QCOMPARE(queue.retry_refusal(failed), QString());
    QVERIFY(queue.retry(failed));
    QCOMPARE(queue.entries().at(0).state, QueueState::Waiting);
}

void TestJobQueue::of_two_series_started_together_into_the_same_names_one_runs()
{
    // Two series that start at the same moment both found every name free, and both ran into
    // the same images; the first image is now claimed as a file is.
    JobTestFolder folder;
    folder.install_fake_ffmpeg(reelsmith::test::silent_for(30));
    const QString first = folder.path("x_0001.png");
    JobPlan series;
    series.tasks = {PlannedTask{
        .args = {"-i", "in.mp4", folder.path("x_%04d.png")},
        .image_series = ImageSeries{.planned = folder.path("x.png"), .digits = 4},
    }};
    series.output = folder.root();
    series.output_kind = JobOutputKind::Folder;
    JobQueue queue(folder.path("queue.json"));
    queue.set_jobs_at_once(2);
    queue.add("Screenshots", series, {"a"});
    queue.add("Screenshots", series, {"b"});
    queue.start();
    const auto count = [&](QueueState state) { return states(queue).count(state); };
    QTRY_COMPARE_WITH_TIMEOUT(count(QueueState::Failed), 1, 20000);
    QCOMPARE(count(QueueState::Running), 1);
    const auto failed =
        std::find_if(queue.entries().begin(), queue.entries().end(), [](const QueueEntry &entry) {
            return entry.state == QueueState::Failed;
        });
    QCOMPARE(failed->message,
             QStringLiteral("'x_0001.png' already exists in the output folder. Select another "
                            "folder."));
    QTRY_VERIFY_WITH_TIMEOUT(folder.fake_ffmpeg_alive(), 20000);
    QCOMPARE(folder.job_invocations().size(), 1);
    QVERIFY(QFileInfo(first).isFile());

    // The claim of an image that ffmpeg never wrote goes with the job.
    for (const QueueEntry &entry : queue.entries())
        queue.cancel(entry.id);
    QTRY_COMPARE_WITH_TIMEOUT(count(QueueState::Cancelled), 1, 10000);
    QVERIFY(!QFileInfo::exists(first));
}

void TestJobQueue::tasks_of_a_plan_become_jobs_of_their_own()
{
    JobTestFolder folder;
    JobQueue queue(folder.path("queue.json"));
    QSignalSpy rows(&queue, &JobQueue::rows_changed);
    QSignalSpy waiting(&queue, &JobQueue::waiting_count_changed);
    // A batch of two files into a folder, and a series of images with no planned file.
    JobPlan batch;
    batch.tasks = {
        PlannedTask{
            .args = {"-i", "a.mp4", "x/a.mkv"}, .duration = 1.0, .planned_output = "x/a.mkv"},
        PlannedTask{
            .args = {"-i", "b.mp4", "x/b.mkv"}, .duration = 2.0, .planned_output = "x/b.mkv"}};
    batch.output = "x";
    batch.output_kind = JobOutputKind::Folder;
    batch.working_folder = "/work/here";
    batch.adds_overwrite = false;
    const std::vector<quint64> ids = queue.add("Convert", batch, {"a.mp4", "b.mp4"});
    JobPlan series;
    series.tasks = {PlannedTask{.args = {"-i", "c.mp4", "shots/c_%04d.png"}}};
    series.output = "shots";
    series.output_kind = JobOutputKind::Folder;
    const quint64 shots = queue.add("Screenshots", series, {"c.mp4"}).at(0);

    QCOMPARE(ids.size(), std::size_t(2));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(waiting.last().at(0).toInt(), 3);
    const QueueEntry &second = queue.entries().at(1);
    QCOMPARE(second.id, ids.at(1));
    QCOMPARE(second.page, QStringLiteral("Convert"));
    QCOMPARE(second.input, QStringLiteral("b.mp4"));
    QCOMPARE(second.output, QStringLiteral("x/b.mkv"));
    QCOMPARE(second.output_kind, JobOutputKind::File);
    QCOMPARE(second.plan.tasks.size(), std::size_t(1));
    QCOMPARE(second.plan.tasks.at(0).args, (QStringList{"-i", "b.mp4", "x/b.mkv"}));
    QCOMPARE(second.plan.tasks.at(0).duration, 2.0);
    QCOMPARE(second.plan.working_folder, QStringLiteral("/work/here"));
    QVERIFY(!second.plan.adds_overwrite);
    const QueueEntry &series_entry = queue.entries().at(2);
    QCOMPARE(series_entry.id, shots);
    QCOMPARE(series_entry.output, QStringLiteral("shots"));
    QCOMPARE(series_entry.output_kind, JobOutputKind::Folder);
    // Ids are unique, and the moves clamp.
    QVERIFY(ids.at(0) != ids.at(1) && ids.at(1) != shots);
    queue.move(shots, -5);
    QCOMPARE(queue.row_of(shots), 0);
    queue.move(shots, 99);
    QCOMPARE(queue.row_of(shots), 2);
    QCOMPARE(queue.row_of(12345), -1);
}

void TestJobQueue::queue_file_round_trip()
{
    JobTestFolder folder;
    const QString file = folder.path("queue.json");
    std::vector<QueueEntry> before;
    QString list_path;
    {
        JobQueue queue(file);
        // A Merge: its concat list is a temporary file of the plan.
        JobPlan merge;
        const QByteArray list = "file '/in/a.mp4'\nfile '/in/b.mp4'\n";
        merge.temporary_files.push_back(reelsmith::create_temporary_file(
            folder.root(), "ffmpeg_concat_XXXXXX.txt", list, "Could not write the file list: "));
        list_path = merge.temporary_files.at(0)->path();
        merge.tasks = {PlannedTask{
            .args = {"-f", "concat", "-safe", "0", "-i", list_path, "-c", "copy", "/out/m.mp4"},
            .duration = 12.5,
            .planned_output = "/out/m.mp4"}};
        merge.output = "/out/m.mp4";
        queue.add("Merge", merge, {"a.mp4"});
        // Two passes, no "-y", a working folder, names beyond ASCII.
        JobPlan filters;
        filters.tasks = {PlannedTask{.args = {"-i", "/in/é.mp4", "-vf", "x", "/out/ö.mp4"},
                                     .duration = 3.0,
                                     .planned_output = "/out/ö.mp4",
                                     .preceding_passes = {{"-i", "/in/é.mp4", "-f", "null", "-"}}}};
        filters.output = "/out/ö.mp4";
        filters.working_folder = "/tmp/wd";
        filters.adds_overwrite = false;
        queue.add("Filters", filters, {"/in/é.mp4"});
        JobPlan series;
        series.tasks = {PlannedTask{
            .args = {"-i", "c.mp4", "/out/shots/c_%04d.png"},
            .image_series = ImageSeries{.planned = "/out/shots/c.png", .digits = 4, .limit = 7}}};
        series.output = "/out/shots";
        series.output_kind = JobOutputKind::Folder;
        queue.add("Screenshots", series, {"c.mp4"});
        queue.move(queue.entries().at(2).id, 0);
        before = queue.entries();
    }

    JobQueue restored(file);
    const JobQueue::Restored result = restored.restore();
    QCOMPARE(result.jobs, 3);
    QCOMPARE(result.interrupted, 0);
    QVERIFY2(result.problem.isEmpty(), qPrintable(result.problem));
    QCOMPARE(restored.entries().size(), before.size());
    for (std::size_t row = 0; row < before.size(); ++row) {
        const QueueEntry &was = before.at(row);
        const QueueEntry &is = restored.entries().at(row);
        QCOMPARE(is.id, was.id);
        QCOMPARE(is.page, was.page);
        QCOMPARE(is.input, was.input);
        QCOMPARE(is.output, was.output);
        QCOMPARE(is.output_kind, was.output_kind);
        QCOMPARE(is.state, QueueState::Waiting);
        QCOMPARE(is.plan.tasks.size(), std::size_t(1));
        QCOMPARE(is.plan.tasks.at(0).duration, was.plan.tasks.at(0).duration);
        QCOMPARE(is.plan.tasks.at(0).planned_output, was.plan.tasks.at(0).planned_output);
        QCOMPARE(is.plan.tasks.at(0).preceding_passes, was.plan.tasks.at(0).preceding_passes);
        const std::optional<ImageSeries> &series = is.plan.tasks.at(0).image_series;
        QCOMPARE(series.has_value(), was.plan.tasks.at(0).image_series.has_value());
        if (series) {
            QCOMPARE(series->planned, was.plan.tasks.at(0).image_series->planned);
            QCOMPARE(series->digits, was.plan.tasks.at(0).image_series->digits);
            QCOMPARE(series->limit, was.plan.tasks.at(0).image_series->limit);
        }
        QCOMPARE(is.plan.working_folder, was.plan.working_folder);
        QCOMPARE(is.plan.adds_overwrite, was.plan.adds_overwrite);
        QCOMPARE(is.plan.output, was.plan.output);
        QCOMPARE(is.plan.output_kind, was.plan.output_kind);
        if (was.plan.temporary_files.empty())
            QCOMPARE(is.plan.tasks.at(0).args, was.plan.tasks.at(0).args);
    }
    // The concat list was made again, with what it held, under a new name that the arguments use.
    const QueueEntry &merge = restored.entries().at(1);
    QCOMPARE(merge.plan.temporary_files.size(), std::size_t(1));
    const QString new_list = merge.plan.temporary_files.at(0)->path();
    QVERIFY(new_list != list_path);
    QCOMPARE(reelsmith::test::read_file(new_list),
             QByteArray("file '/in/a.mp4'\nfile '/in/b.mp4'\n"));
    QCOMPARE(merge.plan.tasks.at(0).args.at(5), new_list);
    QVERIFY(!merge.plan.tasks.at(0).args.contains(list_path));
    // A new job gets an id no restored job has.
    const quint64 fresh = restored.add("Trim", fake_plan("x"), {"x"}).at(0);
    for (const QueueEntry &was : before)
        QVERIFY(was.id != fresh);
}

void TestJobQueue::unreadable_queue_file_is_set_aside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not JSON") << QByteArray("{\"format\": \"reelsmith-queue\", ");
    QTest::newRow("not UTF-8") << QByteArray("{\"format\": \"\xff\xfe\"}");
    QTest::newRow("a list") << QByteArray("[1, 2, 3]");
    QTest::newRow("another program's object") << QByteArray("{\"jobs\": []}");
    QTest::newRow("a job without its state")
        << QByteArray("{\"format\": \"reelsmith-queue\", \"version\": 1, \"next_id\": 2, \"jobs\": "
                      "[{\"id\": 1, \"page\": \"Trim\"}]}");
    // A file of one waiting job whose plan holds tasks (a JSON list), whole but for them.
    const auto one_job = [](const QByteArray &tasks) {
        return "{\"format\": \"reelsmith-queue\", \"version\": 1, \"next_id\": 2, \"jobs\": "
               "[{\"id\": 1, \"page\": \"Trim\", \"input\": \"a\", \"output\": \"b\", "
               "\"output_kind\": \"file\", \"state\": \"waiting\", \"message\": \"\", "
               "\"progress\": 0, \"claimed\": null, \"plan\": {\"tasks\": " +
               tasks +
               ", \"working_folder\": \"\", \"adds_overwrite\": true, "
               "\"temporary_files\": []}}]}";
    };
    QTest::newRow("a job of two tasks") << one_job("[]");
    // Counting on from the highest id would wrap around to ids the queue already has.
    const QByteArray one_task =
        "[{\"args\": [], \"duration\": 0, \"planned_output\": \"\", \"preceding_passes\": []}]";
    QTest::newRow("an id at the top of the range")
        << one_job(one_task).replace("\"id\": 1,", "\"id\": 18446744073709551615,");
    QTest::newRow("a next id at the top of the range")
        << one_job(one_task).replace("\"next_id\": 2,", "\"next_id\": 18446744073709551615,");
    QTest::newRow("an image series without digits")
        << one_job("[{\"args\": [], \"duration\": 0, \"planned_output\": \"\", "
                   "\"preceding_passes\": [], \"image_series\": {\"planned\": \"b/a.png\", "
                   "\"digits\": 0, \"limit\": null}}]");
    // Nested far deeper than any queue: the recursive parser would overflow the stack.
    QTest::newRow("nested deeply") << (QByteArray(100000, '[') + QByteArray(100000, ']'));
    QTest::newRow("nested a little too deep")
        << (QByteArray(
                "{\"format\": \"reelsmith-queue\", \"version\": 1, \"next_id\": 1, \"jobs\": ") +
            QByteArray(20, '[') + QByteArray(20, ']') + "}");
}

void TestJobQueue::unreadable_queue_file_is_set_aside()
{
    QFETCH(QByteArray, bytes);
    JobTestFolder folder;
    QVERIFY(QDir().mkpath(folder.settings_dir()));
    const QString settings = QDir(folder.settings_dir()).filePath("config.json");
    QVERIFY(reelsmith::test::write_file(settings, "{\"preset\": \"Fast 1080p\"}"));
    const QString file = folder.path("queue.json");
    QVERIFY(reelsmith::test::write_file(file, bytes));

    {
        JobQueue queue(file);
        const JobQueue::Restored result = queue.restore();
        QCOMPARE(result.jobs, 0);
        QVERIFY(queue.entries().empty());
        QVERIFY(!result.problem.isEmpty());
        QVERIFY(!result.problem.contains('\n'));
        // The file is renamed aside, whole.
        QVERIFY(!QFileInfo::exists(file));
        const QStringList aside =
            QDir(folder.root()).entryList({"queue.json.unreadable-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY2(result.problem.contains(aside.at(0)), qPrintable(result.problem));
        QCOMPARE(reelsmith::test::read_file(folder.path(aside.at(0))), bytes);
        QCOMPARE(reelsmith::test::read_file(settings), QByteArray("{\"preset\": \"Fast 1080p\"}"));

        // The queue goes on as an empty one and writes a file of its own.
        queue.start();
        queue.add("Advanced", fake_plan("x"), {"x"});
        queue.stop_after_running();
    }
    // Read again once that queue is gone.
    JobQueue again(file);
    QVERIFY(again.restore().problem.isEmpty());
}

void TestJobQueue::restore_removes_only_the_jobs_own_output_data()
{
    QTest::addColumn<QString>("at_the_name");
    QTest::addColumn<bool>("removed");
    QTest::newRow("the job's own file") << "own" << true;
    QTest::newRow("another file that took the name") << "other" << false;
    QTest::newRow("a link to the job's file") << "link" << false;
    QTest::newRow("nothing") << "none" << false;
    // The job's file removed and a new one made at the name, which the file system gave the
    // freed inode (ext4 does at once): only its birth tells it apart.
    QTest::newRow("a new file with the job's inode") << "reborn" << false;
    // A claim kept before births were recorded: the device and the inode decide, as they did.
    QTest::newRow("the job's own file, claim without its birth") << "own, no birth" << true;
}

void TestJobQueue::restore_removes_only_the_jobs_own_output()
{
    QFETCH(QString, at_the_name);
    QFETCH(bool, removed);
    JobTestFolder folder;
    const QString file = folder.path("queue.json");
    const QString output = folder.path("out.mp4");
    const QString own = folder.path("own.mp4");
    QVERIFY(reelsmith::test::write_file(own, "partial"));
    const std::optional<reelsmith::FileIdentity> identity = reelsmith::regular_file_identity(own);
    QVERIFY(identity);
    if (at_the_name == "reborn" && identity->born == 0)
        QSKIP("The file system here keeps no birth times.");
    if (at_the_name == "own" || at_the_name == "own, no birth" || at_the_name == "reborn") {
        QVERIFY(QFile::rename(own, output));
    } else if (at_the_name == "other") {
        // Made while the job's file still exists, so it cannot have its file number.
        QVERIFY(reelsmith::test::write_file(output, "someone else's"));
    } else if (at_the_name == "link") {
        QVERIFY(QFile::link(own, output));
    }
    {
        JobQueue queue(file);
        queue.add("Trim", encode_plan(clip("one.mp4"), output, 1.0), {"one.mp4"});
        queue.add("Trim", encode_plan(clip("one.mp4"), folder.path("next.mp4"), 1.0), {"one.mp4"});
    }
    // As the file stands after a crash while the first job ran (or was paused).
    Json json = read_json(file);
    json["jobs"][0]["state"] = "paused";
    json["jobs"][0]["claimed"] = {{"path", output.toStdString()},
                                  {"device", identity->device},
                                  {"file", identity->file},
                                  {"born", identity->born}};
    if (at_the_name == "own, no birth")
        json["jobs"][0]["claimed"].erase("born");
    // As the claim of a file born at another moment reads (one whose inode the new file got).
    if (at_the_name == "reborn")
        json["jobs"][0]["claimed"]["born"] = identity->born - 1;
    QVERIFY(write_json(file, json));
    const QByteArray other_before = reelsmith::test::read_file(output);

    {
        JobQueue queue(file);
        const JobQueue::Restored result = queue.restore();
        QCOMPARE(result.jobs, 2);
        QCOMPARE(result.interrupted, 1);
        QCOMPARE(states(queue), (QList<QueueState>{QueueState::Interrupted, QueueState::Waiting}));
        QCOMPARE(QFileInfo::exists(output) || QFileInfo(output).isSymLink(),
                 !removed && at_the_name != "none");
        if (at_the_name == "other" || at_the_name == "reborn")
            QCOMPARE(reelsmith::test::read_file(output), other_before);
        if (at_the_name == "link")
            QVERIFY(QFileInfo::exists(own));
        // An interrupted job will still write its output.
        QVERIFY(queue.is_reserved(output));
        // Saved as restored, before that queue ends.
        QVERIFY(read_json(file)["jobs"][0].value("state", "") == "interrupted");
    }
    // So a second start finds nothing running: the job is still the interrupted one, counted so,
    // and what stands at its name now stays.
    const bool there = QFileInfo::exists(output) || QFileInfo(output).isSymLink();
    JobQueue again(folder.path("queue.json"));
    QCOMPARE(again.restore().interrupted, 1);
    QCOMPARE(states(again), (QList<QueueState>{QueueState::Interrupted, QueueState::Waiting}));
    QCOMPARE(QFileInfo::exists(output) || QFileInfo(output).isSymLink(), there);
    if (at_the_name == "other" || at_the_name == "reborn")
        QCOMPARE(reelsmith::test::read_file(output), other_before);
}

void TestJobQueue::crash_during_the_second_of_three_jobs()
{
    JobTestFolder folder;
    const QString file = folder.path("queue.json");
    const QString out_1 = folder.path("first.mp4");
    const QString out_2 = folder.path("second.mp4");
    const QString out_3 = folder.path("third.mp4");
    {
        JobQueue queue(file);
        queue.add("Convert", encode_plan(clip("one.mp4"), out_1, 1.0), {"one.mp4"});
        // Long enough to be killed in: -re takes the four seconds of the input.
        queue.add("Trim", encode_plan(clip("four.mp4"), out_2, 4.0, {"-re"}), {"four.mp4"});
        queue.add("Audio", encode_plan(clip("two.mp4"), out_3, 2.0), {"two.mp4"});
    }

    QProcess application;
    application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    application.start(RUN_QUEUE_PROGRAM, {file});
    QVERIFY(application.waitForStarted());
    // Killed once the queue file says the second job runs and its output has something in it.
    const auto second_runs = [&] {
        const Json json = read_json(file);
        return json.contains("jobs") && json["jobs"].size() == 3 &&
               json["jobs"][1].value("state", "") == "running" &&
               json["jobs"][1]["claimed"].is_object() && QFileInfo(out_2).size() > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(second_runs(), 30000);
    application.kill();
    QVERIFY(application.waitForFinished());
    // Its ffmpeg, orphaned, ends at its next write to the closed pipe.
    QTRY_VERIFY_WITH_TIMEOUT(living(out_2, false).isEmpty(), 20000);
    QVERIFY(QFileInfo::exists(out_2));

    JobQueue queue(file);
    const JobQueue::Restored result = queue.restore();
    QCOMPARE(result.jobs, 3);
    QCOMPARE(result.interrupted, 1);
    QVERIFY(result.problem.isEmpty());
    QCOMPARE(queue.entries().at(0).output, out_1);
    QCOMPARE(queue.entries().at(1).output, out_2);
    QCOMPARE(queue.entries().at(2).output, out_3);
    QCOMPARE(states(queue),
             (QList<QueueState>{QueueState::Done, QueueState::Interrupted, QueueState::Waiting}));
    QVERIFY(!QFileInfo::exists(out_2));
    QVERIFY(!QFileInfo::exists(out_3));
    QVERIFY(near(reelsmith::test::probe_duration(out_1), 1.0));
    // Restored stopped.
    QVERIFY(!queue.is_started());

    // Starting the queue runs the interrupted job again, then the waiting one.
    queue.start();
    QTRY_VERIFY_WITH_TIMEOUT(all_ended(queue), 60000);
    QCOMPARE(states(queue), QList<QueueState>(3, QueueState::Done));
    QVERIFY(near(reelsmith::test::probe_duration(out_2), 4.0));
    QVERIFY(near(reelsmith::test::probe_duration(out_3), 2.0));
}

void TestJobQueue::second_window_leaves_the_queue_file_alone()
{
    // A second window of the application (another process) restored the queue file while the
    // first one's job ran: it took the job for interrupted and removed the output its ffmpeg was
    // writing, and both windows wrote over each other's file. The holder here is a process of its
    // own (run_queue), as a second window is.
    JobTestFolder folder;
    const QString file = folder.path("queue.json");
    const QString output = folder.path("running.mp4");
    {
        JobQueue queue(file);
        // Long enough to look at while it runs: -re takes the four seconds of the input.
        queue.add("Trim", encode_plan(clip("four.mp4"), output, 4.0, {"-re"}), {"four.mp4"});
    }
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(RUN_QUEUE_PROGRAM, {file});
    QVERIFY(first.waitForStarted());
    const auto job_state = [&] {
        const Json json = read_json(file);
        return json.contains("jobs") && json["jobs"].size() == 1
                   ? json["jobs"][0].value("state", "")
                   : std::string();
    };
    QTRY_VERIFY_WITH_TIMEOUT(job_state() == "running" &&
                                 read_json(file)["jobs"][0]["claimed"].is_object() &&
                                 QFileInfo(output).size() > 0,
                             30000);
    const QByteArray bytes = reelsmith::test::read_file(file);
    // The stored claim is the file that the first window's ffmpeg writes.
    const Json claimed = read_json(file)["jobs"][0]["claimed"];
    const std::optional<reelsmith::FileIdentity> identity =
        reelsmith::regular_file_identity(output);
    QVERIFY(identity);
    QCOMPARE(claimed["device"].get<quint64>(), identity->device);
    QCOMPARE(claimed["file"].get<quint64>(), identity->file);

    {
        JobQueue second(file);
        const JobQueue::Restored restored = second.restore();
        // The running job's output stays.
        QVERIFY(reelsmith::regular_file_identity(output) == identity);
        QCOMPARE(restored.problem,
                 QString("The queue is open in another Reelsmith window; jobs added here are not "
                         "kept after this window closes."));
        QCOMPARE(restored.jobs, 0);
        QCOMPARE(restored.interrupted, 0);
        QVERIFY(second.entries().empty());
        // The second window's queue works in memory and writes nothing.
        QVERIFY(!second.add("Advanced", fake_plan("x"), {"x"}).empty());
        QCOMPARE(second.waiting_count(), 1);
        QCOMPARE(reelsmith::test::read_file(file), bytes);
    }
    // Nor on its end.
    QCOMPARE(reelsmith::test::read_file(file), bytes);

    // The first window's job ends well, its output whole.
    QTRY_VERIFY_WITH_TIMEOUT(job_state() == "done", 30000);
    QVERIFY(near(reelsmith::test::probe_duration(output), 4.0));

    // Once the first window is gone (killed: its lock file stays, naming a process that is no
    // more), the next start owns the file and restores it.
    first.kill();
    QVERIFY(first.waitForFinished());
    QVERIFY(QFileInfo::exists(file + ".lock"));
    JobQueue next(file);
    const JobQueue::Restored restored = next.restore();
    QVERIFY2(restored.problem.isEmpty(), qPrintable(restored.problem));
    QCOMPARE(restored.jobs, 1);
    QCOMPARE(states(next), QList<QueueState>{QueueState::Done});
    next.add("Advanced", fake_plan("x"), {"x"});
    QCOMPARE(read_json(file)["jobs"].size(), std::size_t(2));
}

void TestJobQueue::ending_interrupts_running_jobs_data()
{
    QTest::addColumn<bool>("by_destructor");
    QTest::addColumn<bool>("paused");
    QTest::newRow("shutdown") << false << false;
    QTest::newRow("destructor") << true << false;
    QTest::newRow("shutdown of a paused job") << false << true;
}

void TestJobQueue::ending_interrupts_running_jobs()
{
    QFETCH(bool, by_destructor);
    QFETCH(bool, paused);
    JobTestFolder folder;
    const QString file = folder.path("queue.json");
    const QString running = folder.path("running.mp4");
    auto queue = std::make_unique<JobQueue>(file);
    const quint64 first =
        queue->add("Convert", encode_plan(clip("four.mp4"), running, 4.0, {"-re"}), {"four.mp4"})
            .at(0);
    queue->add("Convert", encode_plan(clip("one.mp4"), folder.path("later.mp4"), 1.0), {"one.mp4"});
    queue->start();
    QTRY_VERIFY_WITH_TIMEOUT(ffmpeg_writing(running) != 0, 20000);
    if (paused) {
        queue->pause(first);
        QCOMPARE(states(*queue), (QList<QueueState>{QueueState::Paused, QueueState::Waiting}));
    }
    if (by_destructor) {
        queue.reset();
    } else {
        queue->shutdown();
        QCOMPARE(states(*queue), (QList<QueueState>{QueueState::Interrupted, QueueState::Waiting}));
        QVERIFY(!queue->is_started());
        // Nothing starts any more.
        queue->start();
        QTest::qWait(300);
        QCOMPARE(queue->active_count(), 0);
    }
    // The job removed its unfinished output and its ffmpeg is gone; the queue was saved so.
    QVERIFY(!QFileInfo::exists(running));
    QVERIFY(living(running, false).isEmpty());
    JobQueue next(file);
    const JobQueue::Restored restored = next.restore();
    QCOMPARE(restored.jobs, 2);
    // Saved as Interrupted on the way out, it is counted so: "(1 interrupted)".
    QCOMPARE(restored.interrupted, 1);
    QCOMPARE(states(next), (QList<QueueState>{QueueState::Interrupted, QueueState::Waiting}));
    QVERIFY(!QFileInfo::exists(folder.path("later.mp4")));
}

void TestJobQueue::restored_merge_reads_its_list_again()
{
    JobTestFolder folder;
    const QString file = folder.path("queue.json");
    const QString output = folder.path("merged.mp4");
    QString old_list;
    {
        JobQueue queue(file);
        JobPlan merge;
        merge.temporary_files.push_back(reelsmith::create_temporary_file(
            folder.root(),
            "ffmpeg_concat_XXXXXX.txt",
            ("file '" + clip("one.mp4") + "'\nfile '" + clip("two.mp4") + "'\n").toUtf8(),
            "Could not write the file list: "));
        old_list = merge.temporary_files.at(0)->path();
        merge.tasks = {
            PlannedTask{.args = QStringList{"-f", "concat", "-safe", "0", "-i", old_list} +
                                reelsmith::test::H264_AAC_ARGS + QStringList{output},
                        .duration = 3.0,
                        .planned_output = output}};
        merge.output = output;
        queue.add("Merge", merge, {clip("one.mp4")});
    }
    // The list went with the last owner of the plan.
    QVERIFY(!QFileInfo::exists(old_list));

    JobQueue queue(file);
    QCOMPARE(queue.restore().jobs, 1);
    queue.start();
    QTRY_VERIFY_WITH_TIMEOUT(all_ended(queue), 30000);
    QCOMPARE(queue.entries().at(0).state, QueueState::Done);
    QVERIFY(near(reelsmith::test::probe_duration(output), 3.0));
    // The job's list is gone after its run.
    QVERIFY(!QFileInfo::exists(queue.entries().at(0).kept_files.at(0).path));
}

void TestJobQueue::a_replaced_input_runs_without_its_old_length_data()
{
    // The clip the input is replaced with before the start; empty for none.
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("restarted");
    // The queue file read at the restart lacks the input files' identities.
    QTest::addColumn<bool>("older_file");
    QTest::newRow("unchanged") << "" << false << false;
    QTest::newRow("replaced by a longer file") << "four.mp4" << false << false;
    QTest::newRow("replaced after a restart") << "four.mp4" << true << false;
    QTest::newRow("unchanged, from an older queue file") << "" << true << true;
}

void TestJobQueue::a_replaced_input_runs_without_its_old_length()
{
    QFETCH(QString, replacement);
    QFETCH(bool, restarted);
    QFETCH(bool, older_file);
    JobTestFolder folder;
    const QString file = folder.path("queue.json");
    const QString input = folder.path("take.mp4");
    const QString output = folder.path("out.mp4");
    QVERIFY(QFile::copy(clip("two.mp4"), input));
    auto queue = std::make_unique<JobQueue>(file);
    // -re makes the run take the input's length, long enough to see the bar move.
    queue->add("Convert", encode_plan(input, output, 2.0, {"-re"}), {input});
    if (restarted) {
        queue.reset();
        if (older_file) {
            Json json = read_json(file);
            for (Json &job : json["jobs"])
                job.erase("input_files");
            QVERIFY(write_json(file, json));
        }
        queue = std::make_unique<JobQueue>(file);
        QCOMPARE(queue->restore().jobs, 1);
    }
    if (!replacement.isEmpty()) {
        QVERIFY(QFile::remove(input));
        QVERIFY(QFile::copy(clip(replacement), input));
    }

    QList<double> while_running;
    connect(queue.get(), &JobQueue::entry_changed, this, [&](int row) {
        const QueueEntry &entry = queue->entries().at(std::size_t(row));
        if (entry.state == QueueState::Running)
            while_running.append(entry.progress);
    });
    queue->start();
    QTRY_VERIFY_WITH_TIMEOUT(all_ended(*queue), 30000);
    QCOMPARE(states(*queue), QList<QueueState>{QueueState::Done});
    QCOMPARE(queue->entries().at(0).progress, 100.0);
    QVERIFY(!while_running.isEmpty());
    QStringList seen;
    for (const double progress : while_running)
        seen << QString::number(progress, 'f', 1);
    if (replacement.isEmpty()) {
        // The unchanged input's length still moves the bar while the job runs.
        QVERIFY2(std::any_of(while_running.begin(),
                             while_running.end(),
                             [](double progress) { return progress > 10.0 && progress < 99.0; }),
                 qPrintable(seen.join(' ')));
    } else {
        // The old length would have ended the bar halfway through the run; the end is reported
        // once, right before the final status.
        QVERIFY2(std::all_of(while_running.begin(),
                             while_running.end() - 1,
                             [](double progress) { return progress < 99.0; }),
                 qPrintable(seen.join(' ')));
        QVERIFY(near(reelsmith::test::probe_duration(output), 4.0));
    }
}

void TestJobQueue::write_failure_is_reported()
{
    JobTestFolder folder;
    // The queue file's folder is a file: nothing can be written there.
    QVERIFY(reelsmith::test::write_file(folder.path("blocked"), "x"));
    JobQueue queue(folder.path("blocked/queue.json"));
    QSignalSpy failed(&queue, &JobQueue::save_failed);
    queue.add("Advanced", fake_plan("x"), {"x"});
    QVERIFY(!failed.isEmpty());
    QVERIFY(failed.last().at(0).toString().contains("blocked/queue.json"));
    // The queue itself goes on.
    QCOMPARE(queue.waiting_count(), 1);
}

void TestJobQueue::failed_save_is_tried_again_data()
{
    QTest::addColumn<bool>("by_shutdown");
    QTest::newRow("a while later") << false;
    QTest::newRow("on shutdown") << true;
}

void TestJobQueue::failed_save_is_tried_again()
{
    // A save that failed as a job ended Done left the file saying that the job ran, with its
    // claim, and nothing saved it again: the next start removed the finished output.
    QFETCH(bool, by_shutdown);
    JobTestFolder folder;
    const QString kept = folder.path("kept");
    const QString away = folder.path("kept.away");
    const QString file = kept + "/queue.json";
    const QString output = folder.path("done.mp4");
    auto queue = std::make_unique<JobQueue>(file);
    QSignalSpy failed(queue.get(), &JobQueue::save_failed);
    queue->add("Trim", encode_plan(clip("four.mp4"), output, 4.0, {"-re"}), {"four.mp4"});
    queue->start();
    const auto saved_state = [&] {
        const Json json = read_json(file);
        return json.contains("jobs") && json["jobs"].size() == 1
                   ? json["jobs"][0].value("state", "")
                   : std::string();
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        saved_state() == "running" && read_json(file)["jobs"][0]["claimed"].is_object(), 20000);

    // The queue file's folder goes aside and a file takes its name: no save can succeed (as on
    // a full disk, which root's writes meet too).
    QVERIFY(QDir().rename(kept, away));
    QVERIFY(reelsmith::test::write_file(kept, "x"));
    QTRY_COMPARE_WITH_TIMEOUT(states(*queue), QList<QueueState>{QueueState::Done}, 30000);
    QVERIFY(!failed.isEmpty());
    // A retry that fails the same way again is not reported again.
    const qsizetype reported = failed.size();
    QTest::qWait(2500);
    QCOMPARE(failed.size(), reported);

    // Room again: the file stands as it was, saying that the job runs.
    QVERIFY(QFile::remove(kept));
    QVERIFY(QDir().rename(away, kept));
    QCOMPARE(saved_state(), std::string("running"));
    if (by_shutdown) {
        queue->shutdown();
        QCOMPARE(saved_state(), std::string("done"));
    } else {
        // With no further change to the queue.
        QTRY_VERIFY_WITH_TIMEOUT(saved_state() == "done", 10000);
    }
    // The ended job's claim is dropped.
    QVERIFY(read_json(file)["jobs"][0]["claimed"].is_null());
    queue.reset();

    JobQueue next(file);
    const JobQueue::Restored restored = next.restore();
    QVERIFY2(restored.problem.isEmpty(), qPrintable(restored.problem));
    QCOMPARE(restored.interrupted, 0);
    QCOMPARE(states(next), QList<QueueState>{QueueState::Done});
    QVERIFY(near(reelsmith::test::probe_duration(output), 4.0));
}

QTEST_GUILESS_MAIN(TestJobQueue)
#include "test_job_queue.moc"
