#include "app/ffmpeg_backend/job.h"

#include "app/ffmpeg_backend/child_process.h"
#include "app/ffmpeg_backend/line_splitter.h"
#include "app/ffmpeg_backend/locate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

namespace reelsmith {

namespace {

// Upper bound of the delay between a cancel request and the kill of a silent child.
constexpr int CANCEL_POLL_MS = 100;

// Whether an ffmpeg line reports an output that could not be written to its end (ffmpeg 5.1 goes
// on to exit with status 0 all the same).
bool reports_unfinished_output(const QString &line)
{
    return line.startsWith(QLatin1String("Error writing trailer of ")) ||
           line.startsWith(QLatin1String("Error closing file "));
}

// The shortest time between two output batches while a child writes.
constexpr int OUTPUT_BATCH_MS = 30;

// Kills the child on every way out of _run_child, so none outlives its job.
class ChildReaper
{
public:
    explicit ChildReaper(QProcess &process)
        : _process(process)
    {
    }
    ~ChildReaper() { reap(); }
    ChildReaper(const ChildReaper &) = delete;
    ChildReaper &operator=(const ChildReaper &) = delete;

    void reap() { end_child_process(_process); }

private:
    QProcess &_process;
};

qint64 exit_status_number(const QProcess &process)
{
#ifdef Q_OS_WIN
    return static_cast<quint32>(process.exitCode());
#else
    // A child ended by a signal reports the signal number as its exit code.
    if (process.exitStatus() == QProcess::CrashExit)
        return -static_cast<qint64>(process.exitCode());
    return process.exitCode();
#endif
}

} // namespace

Job::Job(QObject *parent)
    : QThread(parent)
{
}

Job::~Job()
{
    _stop_and_wait();
}

void Job::_stop_and_wait()
{
    if (isRunning()) {
        cancel();
        wait();
    }
}

void Job::cancel()
{
    _cancelled.store(true);
}

bool Job::is_cancelled() const
{
    return _cancelled.load();
}

void Job::_log(const QString &text)
{
    emit log_output(text);
    _pending_texts.append(text);
}

void Job::_report_progress(double percent)
{
    emit progress(percent);
    _pending_progress = percent;
    _has_pending_progress = true;
}

void Job::_finish_ok(const QString &message)
{
    _flush_output();
    emit finished_ok(message);
}

void Job::_finish_error(const QString &message)
{
    _flush_output();
    emit finished_error(message);
}

void Job::_flush_output()
{
    if (_pending_texts.isEmpty() && !_has_pending_progress)
        return;
    const double percent =
        _has_pending_progress ? _pending_progress : std::numeric_limits<double>::quiet_NaN();
    emit output_batch(std::exchange(_pending_texts, {}), percent);
    _has_pending_progress = false;
    _since_flush.start();
}

int Job::_flush_when_due(int max_wait_ms)
{
    if (_pending_texts.isEmpty() && !_has_pending_progress)
        return max_wait_ms;
    const qint64 since = _since_flush.isValid() ? _since_flush.elapsed() : OUTPUT_BATCH_MS;
    if (since >= OUTPUT_BATCH_MS) {
        _flush_output();
        return max_wait_ms;
    }
    return std::min<int>(max_wait_ms, int(OUTPUT_BATCH_MS - since));
}

Job::ChildRun Job::ChildRun::exited(qint64 exit_code)
{
    return {End::Exited, exit_code, QString()};
}

Job::ChildRun Job::ChildRun::cancelled()
{
    return {End::Cancelled, 0, QString()};
}

Job::ChildRun Job::ChildRun::failed(const QString &error)
{
    return {End::Failed, 0, error};
}

QString Job::_echo_line(const QString &program, const QStringList &arguments)
{
    return QStringLiteral("$ ") + (QStringList{program} + arguments).join(QLatin1Char(' ')) +
           QLatin1Char('\n');
}

QString Job::_cancelled_message()
{
    return QStringLiteral("Cancelled by user.");
}

void Job::_report_failures(const std::function<void()> &job)
{
    try {
        job();
    } catch (const std::exception &error) {
        _finish_error(QString::fromLocal8Bit(error.what()));
    }
}

std::optional<QString> Job::_find_ffmpeg_or_finish(const QString &not_found)
{
    // A job cancelled before it began starts nothing, not even the search with its -version runs.
    if (is_cancelled()) {
        _finish_error(_cancelled_message());
        return std::nullopt;
    }
    std::optional<QString> program = find_ffmpeg();
    if (!program)
        _finish_error(not_found);
    return program;
}

Job::ChildRun Job::_run_ffmpeg(const QString &program,
                               const QStringList &args,
                               double duration,
                               const std::function<void(double fraction)> &on_fraction,
                               const QString &planned_output)
{
    const bool existed = !planned_output.isEmpty() && QFileInfo::exists(planned_output);
    const QStringList arguments =
        (_adds_overwrite ? QStringList{QStringLiteral("-y"), QStringLiteral("-hide_banner")}
                         : QStringList{QStringLiteral("-hide_banner")}) +
        args;
    if (!_working_folder.isEmpty())
        _log(QStringLiteral("Working folder: ") + QDir::toNativeSeparators(_working_folder) +
             QLatin1Char('\n'));
    _log(_echo_line(program, arguments));
    QString unfinished_output;
    const auto on_line = [duration, &on_fraction, &unfinished_output](const QString &line) {
        if (unfinished_output.isEmpty() && reports_unfinished_output(line))
            unfinished_output = line.trimmed();
        if (duration <= 0.0)
            return;
        if (const std::optional<double> elapsed = _status_time_seconds(line))
            on_fraction(_duration_fraction(*elapsed, duration));
    };
    ChildRun run = _run_child(program_to_start(program), arguments, on_line);

    // ffmpeg 5.1 exits with status 0 after it could not write the end of an output (a full disk),
    // which leaves that file unusable.
    const auto succeeded = [this, &run] {
        return run.end == ChildRun::End::Exited && run.exit_code == 0 && !is_cancelled();
    };
    if (succeeded() && !unfinished_output.isEmpty())
        run = ChildRun::failed(QStringLiteral("Could not finish the output file: ") +
                               unfinished_output);
    if (planned_output.isEmpty())
        return run;

    const QFileInfo output(planned_output);
    if (succeeded()) {
        if (!output.exists()) {
            return ChildRun::failed(
                QStringLiteral("ffmpeg finished, but the output file is missing: ") +
                output.fileName());
        }
    } else if (!existed && output.isFile() && output.size() == 0) {
        QFile::remove(planned_output);
    }
    return run;
}

Job::ChildRun Job::_run_child(const QString &program,
                              const QStringList &arguments,
                              const std::function<void(const QString &line)> &on_line)
{
    if (is_cancelled())
        return ChildRun::cancelled();

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!_working_folder.isEmpty())
        process.setWorkingDirectory(_working_folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    // Without an event loop, waitForReadyRead() reports only the current read channel.
    process.setReadChannel(QProcess::StandardError);
    prepare_child_process(process);

    // Raised inside the wait calls below, on this thread.
    QString read_failure;
    QObject::connect(&process,
                     &QProcess::errorOccurred,
                     &process,
                     [&process, &read_failure](QProcess::ProcessError error) {
                         if (error == QProcess::ReadError)
                             read_failure = process.errorString();
                     });

    ChildReaper reaper(process);
    process.start();
    if (!process.waitForStarted(-1))
        return ChildRun::failed(process.errorString());

    LineSplitter splitter;
    // Hands lines on; false when the cancel flag stopped it (the line in hand is not logged).
    const auto deliver = [this, &on_line](const QStringList &lines) {
        for (const QString &line : lines) {
            if (is_cancelled())
                return false;
            _log(line);
            if (on_line)
                on_line(line);
        }
        return true;
    };
    const auto cancelled = [&reaper] {
        reaper.reap();
        return ChildRun::cancelled();
    };

    while (process.state() != QProcess::NotRunning) {
        if (is_cancelled())
            return cancelled();
        // Short waits, so a child that writes nothing for a long time can still be cancelled and
        // lines held back for the next batch go out on time. Once standard error has reached its
        // end this waits for the exit (no busy loop).
        process.waitForReadyRead(_flush_when_due(CANCEL_POLL_MS));
        if (!read_failure.isEmpty())
            return ChildRun::failed(read_failure);
        if (!deliver(splitter.feed(process.readAll())))
            return cancelled();
        _flush_when_due(CANCEL_POLL_MS);
    }

    // What the child wrote just before it exited, then an unterminated last line.
    if (!deliver(splitter.feed(process.readAll())) || !deliver(splitter.finish()))
        return cancelled();
    if (!read_failure.isEmpty())
        return ChildRun::failed(read_failure);
    return ChildRun::exited(exit_status_number(process));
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

double _duration_fraction(double elapsed, double duration)
{
    return std::min(1.0, elapsed / duration);
}

} // namespace reelsmith
