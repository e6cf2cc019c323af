#include "app/engine/process/worker.h"

#include <algorithm>
#include <utility>

namespace reelsmith {

namespace {

// The block that opens each file's part of a batch's log: an empty line, a rule, the file's
// number, a rule.
QString file_header(int number, int total)
{
    const QString rule(50, u'=');
    return u'\n' + rule + QStringLiteral("\n  File %1 / %2\n").arg(number).arg(total) + rule +
           u'\n';
}

JobPlan one_task_plan(const QStringList &args, double duration)
{
    JobPlan plan;
    plan.tasks.push_back({.args = args, .duration = duration});
    return plan;
}

// What a plan without a task has for a first task.
const PlannedTask &first_task(const JobPlan &plan)
{
    static const PlannedTask none;
    return plan.tasks.empty() ? none : plan.tasks.front();
}

// The work of a task in media seconds, every pass counting its duration; 0 when it is not known.
double task_work(const PlannedTask &task)
{
    return task.duration > 0.0 ? task.duration * double(task.preceding_passes.size() + 1) : 0.0;
}

// The work of the whole plan in media seconds; 0 when a task's is not known.
double plan_work(const JobPlan &plan)
{
    double total = 0.0;
    for (const PlannedTask &task : plan.tasks) {
        if (task.duration <= 0.0)
            return 0.0;
        total += task_work(task);
    }
    return total;
}

} // namespace

FFmpegWorker::FFmpegWorker(JobPlan plan, QObject *parent)
    : Job(plan.working_folder, plan.adds_overwrite, parent)
    , _plan(std::move(plan))
    , args(first_task(_plan).args)
    , duration(first_task(_plan).duration)
{
}

FFmpegWorker::FFmpegWorker(const QStringList &args, double duration, QObject *parent)
    : FFmpegWorker(one_task_plan(args, duration), parent)
{
}

FFmpegWorker::~FFmpegWorker()
{
    // The job thread reads the plan up to its last signal.
    _stop_and_wait();
    _remove_temporary_files();
}

void FFmpegWorker::run()
{
    _report_failures([this] { _run_job(); });
    _remove_temporary_files();
}

void FFmpegWorker::_remove_temporary_files()
{
    // Once only: the files are the job's until then, whoever else still holds them.
    if (std::exchange(_temporary_files_removed, true))
        return;
    for (const std::shared_ptr<TemporaryFile> &file : _plan.temporary_files)
        file->remove();
}

void FFmpegWorker::_run_job()
{
    const bool batch = _plan.is_batch();
    const std::optional<QString> program = _find_ffmpeg_or_finish(
        batch
            ? QStringLiteral("ffmpeg not found. Configure FFmpeg path in the sidebar.")
            : QStringLiteral("ffmpeg not found or invalid. Configure FFmpeg path in the sidebar."));
    if (!program)
        return;

    const int total = int(_plan.tasks.size());
    _start_pace(plan_work(_plan), batch ? total : 0);
    QStringList errors;
    for (int i = 0; i < total; ++i) {
        const int number = i + 1;
        if (batch) {
            if (is_cancelled()) {
                _remove_temporary_files();
                _finish_error(_cancelled_message());
                return;
            }
            emit batch_progress(number, total);
            _log(file_header(number, total));
        }

        const ChildRun run = _run_task(*program, i, total);
        if (!batch) {
            // No child reads the temporary files any more.
            _remove_temporary_files();
            _finish_single(run);
            return;
        }
        switch (run.end) {
        case ChildRun::End::Cancelled:
            // What failed before is not reported: the user stopped the batch.
            _remove_temporary_files();
            _finish_error(_cancelled_message());
            return;
        case ChildRun::End::Failed:
            errors << QStringLiteral("File %1: ").arg(number) + run.error;
            break;
        case ChildRun::End::Exited:
            _report_progress(double(number) / total * 100.0);
            if (run.exit_code != 0)
                errors << QStringLiteral("File %1: exit code %2").arg(number).arg(run.exit_code);
            break;
        }
        _flush_output();
    }
    _remove_temporary_files();
    _finish_batch(errors, total);
}

Job::ChildRun FFmpegWorker::_run_task(const QString &program, int index, int total)
{
    const PlannedTask &task = _plan.tasks[std::size_t(index)];
    const QList<QStringList> passes = task.preceding_passes + QList<QStringList>{task.args};
    const qsizetype count = passes.size();
    // Where the bar stands at fraction of pass: the task's share, split equally among its passes.
    const auto percent = [index, total, count](qsizetype pass, double fraction) {
        return (double(index) + (double(pass) + fraction) / double(count)) / double(total) * 100.0;
    };
    double done_before = 0.0;
    for (int earlier = 0; earlier < index; ++earlier)
        done_before += task_work(_plan.tasks[std::size_t(earlier)]);
    ChildRun run;
    for (qsizetype pass = 0; pass < count; ++pass) {
        const bool last = pass + 1 == count;
        _start_pace_run(done_before + double(pass) * std::max(0.0, task.duration),
                        task.duration,
                        _plan.is_batch() ? index + 1 : 0);
        run = _run_ffmpeg(
            program,
            passes.at(pass),
            task.duration,
            [this, &percent, pass](double fraction) { _report_progress(percent(pass, fraction)); },
            last ? task.planned_output : QString());
        if (last || run.end != ChildRun::End::Exited || run.exit_code != 0)
            break;
        if (is_cancelled())
            return ChildRun::cancelled();
        _report_progress(percent(pass, 1.0));
        _flush_output();
    }
    return run;
}

void FFmpegWorker::_finish_single(const ChildRun &run)
{
    switch (run.end) {
    case ChildRun::End::Failed:
        _finish_error(run.error);
        return;
    case ChildRun::End::Cancelled:
        _finish_error(_cancelled_message());
        return;
    case ChildRun::End::Exited:
        break;
    }
    // A cancel that came after the last line still wins over the exit status.
    if (is_cancelled()) {
        _finish_error(_cancelled_message());
    } else if (run.exit_code == 0) {
        _report_progress(100.0);
        _finish_ok(QStringLiteral("Done!"));
    } else {
        _finish_error(QStringLiteral("ffmpeg exited with code ") + QString::number(run.exit_code));
    }
}

void FFmpegWorker::_finish_batch(const QStringList &errors, int total)
{
    _report_progress(100.0);
    if (!errors.isEmpty()) {
        _finish_error(QStringLiteral("Completed with %1 error(s): ").arg(errors.size()) +
                      errors.join(QStringLiteral("; ")));
    } else {
        _finish_ok(QStringLiteral("Batch complete: %1 file%2 processed!")
                       .arg(total)
                       .arg(total > 1 ? QStringLiteral("s") : QString()));
    }
}

} // namespace reelsmith
