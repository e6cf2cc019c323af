#include "app/ffmpeg_backend/worker.h"

#include "app/ffmpeg_backend/locate.h"

#include <QRegularExpression>

#include <algorithm>
#include <exception>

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
    // Every outcome is a final signal; no exception may leave the job thread.
    try {
        _run_job();
    } catch (const std::exception &error) {
        _finish_error(QString::fromLocal8Bit(error.what()));
    }
}

void FFmpegWorker::_run_job()
{
    // A job cancelled before it began starts nothing, not even the search with its -version runs.
    if (is_cancelled()) {
        _finish_error(QStringLiteral("Cancelled by user."));
        return;
    }

    const std::optional<QString> program = find_ffmpeg();
    if (!program) {
        _finish_error(
            QStringLiteral("ffmpeg not found or invalid. Configure FFmpeg path in the sidebar."));
        return;
    }

    const QStringList arguments =
        QStringList{QStringLiteral("-y"), QStringLiteral("-hide_banner")} + args;
    _log(_echo_line(*program, arguments));

    const auto on_line = [this](const QString &line) {
        if (duration <= 0.0)
            return;
        if (const std::optional<double> elapsed = _status_time_seconds(line))
            _report_progress(_progress_percent(*elapsed, duration));
    };
    const ChildRun run = _run_child(program_to_start(*program), arguments, on_line);

    switch (run.end) {
    case ChildRun::End::Failed:
        _finish_error(run.error);
        return;
    case ChildRun::End::Cancelled:
        _finish_error(QStringLiteral("Cancelled by user."));
        return;
    case ChildRun::End::Exited:
        break;
    }
    // A cancel that came after the last line still wins over the exit status.
    if (is_cancelled()) {
        _finish_error(QStringLiteral("Cancelled by user."));
    } else if (run.exit_code == 0) {
        _report_progress(100.0);
        _finish_ok(QStringLiteral("Done!"));
    } else {
        _finish_error(QStringLiteral("ffmpeg exited with code ") +
                            QString::number(run.exit_code));
    }
}

std::optional<double> _status_time_seconds(const QString &line)
{
    // One per thread: several jobs may parse status lines at the same time.
    thread_local const QRegularExpression pattern(
        QStringLiteral(R"(time=(\d+):(\d+):(\d+(?:\.\d*)?))"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.capturedView(1).toDouble() * 3600.0 + match.capturedView(2).toDouble() * 60.0 +
           match.capturedView(3).toDouble();
}

double _progress_percent(double elapsed, double duration)
{
    return std::min(100.0, elapsed / duration * 100.0);
}

} // namespace reelsmith
