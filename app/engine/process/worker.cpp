#include "app/engine/process/worker.h"

#include <QFile>

#include <utility>

namespace reelsmith {

FFmpegWorker::FFmpegWorker(const QStringList &args, double duration, QObject *parent)
    : Job(parent)
    , args(args)
    , duration(duration)
{
}

FFmpegWorker::~FFmpegWorker()
{
    // The job thread reads args and duration up to its last signal.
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
    // Once only: a later file of the same name is none of the job's business.
    if (std::exchange(_temporary_files_removed, true))
        return;
    for (const QString &path : _temporary_files)
        QFile::remove(path);
}

void FFmpegWorker::_run_job()
{
    const std::optional<QString> program = _find_ffmpeg_or_finish(
        QStringLiteral("ffmpeg not found or invalid. Configure FFmpeg path in the sidebar."));
    if (!program)
        return;

    const QList<QStringList> passes = _preceding_passes + QList<QStringList>{args};
    const qsizetype count = passes.size();
    ChildRun run;
    for (qsizetype pass = 0; pass < count; ++pass) {
        const bool last = pass + 1 == count;
        const auto on_fraction = [this, pass, count](double fraction) {
            _report_progress((double(pass) + fraction) / double(count) * 100.0);
        };
        run = _run_ffmpeg(
            *program, passes.at(pass), duration, on_fraction, last ? _planned_output : QString());
        if (last || run.end != ChildRun::End::Exited || run.exit_code != 0 || is_cancelled())
            break;
        _report_progress(double(pass + 1) / double(count) * 100.0);
    }
    // No child reads the temporary files any more.
    _remove_temporary_files();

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

} // namespace reelsmith
