/*
 * Runs a list of ffmpeg commands in sequence on one job thread and folds their progress and
 * failures into one bar and one final message. The loop runs inside a guard that turns a thrown
 * standard exception into the job's error message. Errors gather in a list until the last file is
 * done, whereas a cancel returns at once.
 */
#include "app/engine/process/batch_worker.h"

namespace reelsmith {

namespace {

// The block that opens each file's part of the log: an empty line, a rule, the file's number, a
// rule.
QString file_header(int number, int total)
{
    const QString rule(50, u'=');
    return u'\n' + rule + QStringLiteral("\n  File %1 / %2\n").arg(number).arg(total) + rule +
           u'\n';
}

} // namespace

BatchFFmpegWorker::BatchFFmpegWorker(const std::vector<BatchTask> &tasks, QObject *parent)
    : Job(parent)
    , tasks(tasks)
{
}

BatchFFmpegWorker::~BatchFFmpegWorker()
{
    // The job thread reads the tasks up to its last signal.
    _stop_and_wait();
}

void BatchFFmpegWorker::run()
{
    _report_failures([this] { _run_job(); });
}

void BatchFFmpegWorker::_run_job()
{
    const std::optional<QString> program = _find_ffmpeg_or_finish(
        QStringLiteral("ffmpeg not found. Configure FFmpeg path in the sidebar."));
    // The lookup has already sent the final message.
    if (!program)
        return;

    const int total = int(tasks.size());
    QStringList errors;
    for (int i = 0; i < total; ++i) {
        const int number = i + 1;
        if (is_cancelled()) {
            _finish_error(_cancelled_message());
            return;
        }
        emit batch_progress(number, total);
        _log(file_header(number, total));

        const BatchTask &task = tasks[std::size_t(i)];
        // Half way through the second of four files, i is 1 and the bar shows (1 + 0.5) / 4, or
        // 37.5 percent.
        const ChildRun run = _run_ffmpeg(
            *program,
            task.args,
            task.duration,
            [this, i, total](double fraction) { _report_progress((i + fraction) / total * 100.0); },
            task.planned_output);
        switch (run.end) {
        case ChildRun::End::Cancelled:
            // What failed before is not reported: the user stopped the batch.
            _finish_error(_cancelled_message());
            return;
        case ChildRun::End::Failed:
            errors << QStringLiteral("File %1: ").arg(number) + run.error;
            break;
        case ChildRun::End::Exited:
            // Fills the file's share even when its length was unknown and no fraction came.
            _report_progress(double(number) / total * 100.0);
            if (run.exit_code != 0)
                errors << QStringLiteral("File %1: exit code %2").arg(number).arg(run.exit_code);
            break;
        }
    }

    // Reached with an empty list too, which ends as a success with 0 files; after a last file that
    // failed, this fills the bar.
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
