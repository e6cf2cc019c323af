#include "app/ffmpeg_backend/worker.h"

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
}

void FFmpegWorker::run()
{
    _report_failures([this] { _run_job(); });
}

void FFmpegWorker::_run_job()
{
    const std::optional<QString> program = _find_ffmpeg_or_finish(
        QStringLiteral("ffmpeg not found or invalid. Configure FFmpeg path in the sidebar."));
    if (!program)
        return;

    const ChildRun run = _run_ffmpeg(
        *program,
        args,
        duration,
        [this](double fraction) { _report_progress(fraction * 100.0); },
        _planned_output);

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
