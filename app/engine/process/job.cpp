#include "app/engine/process/job.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/commands/screenshot_command.h"
#include "app/engine/process/child_process.h"
#include "app/engine/process/line_splitter.h"
#include "app/engine/process/output_file.h"
#include "app/engine/system/locate.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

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

// Whether an ffmpeg line says that it wrote nothing into its output (ffmpeg 5.1 exits with
// status 0 all the same). It says so only when the codecs carry no global headers either.
bool reports_empty_output(const QString &line)
{
    return line.startsWith(QLatin1String("Output file is empty, nothing was encoded"));
}

// Whether ffmpeg's closing statistics line gives no size for any kind of packet and no muxing
// overhead, which it prints when it wrote no packet at all (and for image outputs, whose size it
// does not know, when the images are tiny). An H.264 into MP4 past the end of the input writes a
// file without streams and reports only this.
bool reports_no_packet_size(const QString &line)
{
    return line.startsWith(QLatin1String("video:0kB audio:0kB subtitle:0kB other streams:0kB ")) &&
           line.trimmed().endsWith(QLatin1String("muxing overhead: unknown"));
}

// The final message of a job whose output holds nothing.
QString empty_output_message()
{
    return QStringLiteral(
        "Nothing was encoded: the output would be empty. Check the start time and the duration.");
}

// The shortest time between two output batches while a child writes.
constexpr int OUTPUT_BATCH_MS = 30;

// How often a job with output pending looks whether its last batch has been handled.
constexpr int IN_FLIGHT_POLL_MS = 5;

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

// elapsed as a fraction of duration, at most 1.0; duration must be greater than 0.
double duration_fraction(double elapsed, double duration)
{
    return std::min(1.0, elapsed / duration);
}

} // namespace

Job::Job(QObject *parent)
    : QThread(parent)
{
}

Job::Job(const QString &working_folder, bool adds_overwrite, QObject *parent)
    : QThread(parent)
    , _working_folder(working_folder)
    , _adds_overwrite(adds_overwrite)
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

void Job::pause()
{
    _paused.store(true);
}

void Job::resume()
{
    _paused.store(false);
}

bool Job::is_paused() const
{
    return _paused.load();
}

double Job::ChildPause::running_factor() const
{
    if (!since_start.isValid())
        return 1.0;
    const qint64 elapsed = since_start.elapsed();
    const qint64 paused = paused_ms + (stopped_at ? std::max<qint64>(0, elapsed - *stopped_at) : 0);
    const qint64 running = elapsed - paused;
    return running > 0 && paused > 0 ? double(elapsed) / double(running) : 1.0;
}

void Job::_follow_pause(QProcess &process, ChildPause &child)
{
    const bool paused = is_paused();
    _pause_pace(paused);
    if (paused == child.stopped_at.has_value())
        return;
    suspend_child_process(process, paused);
    const qint64 now = child.since_start.elapsed();
    if (paused)
        child.stopped_at = now;
    else
        child.paused_ms +=
            std::max<qint64>(0, now - *std::exchange(child.stopped_at, std::nullopt));
}

void Job::_log(const QString &text)
{
    _pending_log.add(text);
}

void Job::_log(const QStringList &texts, qint64 left_out, qsizetype left_out_at)
{
    _pending_log.add(texts, left_out, left_out_at);
}

void Job::_report_progress(double percent)
{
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

bool Job::_has_pending_output() const
{
    return _pending_log.has_texts() || _has_pending_progress;
}

void Job::_flush_output()
{
    if (!_has_pending_output())
        return;
    const double percent =
        _has_pending_progress ? _pending_progress : std::numeric_limits<double>::quiet_NaN();
    BoundedLog::Taken log = _pending_log.take();
    _has_pending_progress = false;

    _batch_in_flight.store(true);
    // No pace while paused: it stays pending until the job runs again.
    if (!_time_left.is_paused() && std::exchange(_has_pending_pace, false) &&
        _pace_clock.isValid() && _pace_clock.elapsed() >= TimeLeftEstimator::SETTLE_MS) {
        _pending_pace.time_left = _time_left.time_left(_pace_clock.elapsed());
        emit pace(_pending_pace);
    }
    emit output_batch(log.texts, percent, log.left_out, log.left_out_at);
    // Posted behind the batch's own deliveries to the receivers on the job object's thread, so it
    // runs once they have all handled the batch.
    QMetaObject::invokeMethod(
        this, [this] { _batch_in_flight.store(false); }, Qt::QueuedConnection);
    _since_flush.start();
}

void Job::_start_pace(double total_seconds, int file_count)
{
    _pace_clock.start();
    _time_left.restart(total_seconds, 0);
    _pending_pace = JobPace{.file_count = file_count};
    _has_pending_pace = false;
    _run_done_seconds = 0.0;
    _run_seconds = 0.0;
}

void Job::_start_pace_run(double done_seconds, double run_seconds, int file_number)
{
    _run_done_seconds = done_seconds;
    _run_seconds = run_seconds;
    _pending_pace.file_number = file_number;
    // The pace of the run before says nothing about this one.
    _pending_pace.pace = {};
    if (_pace_clock.isValid())
        _time_left.update(done_seconds, _pace_clock.elapsed());
}

void Job::_report_summed_pace(const StatusPace &pace, double done_seconds, int file_number)
{
    if (!_pace_clock.isValid())
        return;
    _pending_pace.pace = pace;
    _pending_pace.file_number = file_number;
    _time_left.update(done_seconds, _pace_clock.elapsed());
    _has_pending_pace = true;
}

void Job::_pause_pace(bool paused)
{
    if (!_pace_clock.isValid())
        return;
    if (paused)
        _time_left.pause(_pace_clock.elapsed());
    else
        _time_left.resume(_pace_clock.elapsed());
}

void Job::_read_pace(const QString &line, std::optional<double> position)
{
    if (!_pace_clock.isValid())
        return;
    // Only a line that has the fields goes through the regular expressions: a job may log tens of
    // thousands of other lines a second.
    const bool has_pace =
        line.contains(QLatin1String("speed=")) || line.contains(QLatin1String("fps="));
    if (!has_pace && !position)
        return;
    if (has_pace) {
        StatusPace pace = status_pace(line);
        // ffmpeg counts both from its start, the time it was stopped too.
        if (_reading_child) {
            const double factor = _reading_child->running_factor();
            if (pace.speed)
                *pace.speed *= factor;
            if (pace.fps)
                *pace.fps *= factor;
        }
        if (pace.speed || pace.fps)
            _pending_pace.pace = pace;
    }
    if (position && _run_seconds > 0.0) {
        _time_left.update(_run_done_seconds + std::min(*position, _run_seconds),
                          _pace_clock.elapsed());
    }
    _has_pending_pace = true;
}

int Job::_flush_when_due(int max_wait_ms)
{
    if (!_has_pending_output())
        return max_wait_ms;
    // While the last batch is still on its way, look again soon: the window may take it any
    // moment.
    if (_batch_in_flight.load())
        return std::min(max_wait_ms, IN_FLIGHT_POLL_MS);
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
    // A cancel during the search (a candidate that hangs on -version) stops it there.
    std::optional<QString> program = find_ffmpeg(&_cancelled);
    if (!program)
        _finish_error(is_cancelled() ? _cancelled_message() : not_found);
    return program;
}

QStringList Job::ffmpeg_arguments(const QStringList &args) const
{
    return (_adds_overwrite ? QStringList{QStringLiteral("-y"), QStringLiteral("-hide_banner")}
                            : QStringList{QStringLiteral("-hide_banner")}) +
           args;
}

Job::ChildRun Job::_run_ffmpeg(const QString &program,
                               const QStringList &args,
                               double duration,
                               const std::function<void(double fraction)> &on_fraction,
                               const QString &planned_output,
                               const std::optional<ImageSeries> &image_series)
{
    // The name is checked again now (a batch's later file, a merge after its probes) and taken by
    // the job's own empty file, so that nothing that appears meanwhile is overwritten by "-y". A
    // series has no file of its own: the names of its images are checked instead, and its first
    // image is claimed as a file is, so that of two series that start at the same moment into the
    // same names (both passing the check) only one runs.
    std::optional<OutputClaim> claim;
    if (!planned_output.isEmpty())
        claim.emplace(planned_output);
    QString refusal = claim          ? claim->refusal()
                      : image_series ? taken_series_refusal(*image_series)
                                     : QString();
    std::optional<OutputClaim> first_image;
    if (refusal.isEmpty() && image_series) {
        first_image.emplace(first_numbered_image(image_series->planned, image_series->digits));
        refusal = first_image->refusal();
    }
    // The first image's claim goes again when ffmpeg wrote nothing into it (a series of no image,
    // a failure before the first); an image it wrote stays, as the others of the series do.
    const auto release_first_image = qScopeGuard([&first_image] {
        if (first_image && first_image->created() && QFileInfo(first_image->path()).size() == 0)
            first_image->remove();
    });
    if (!refusal.isEmpty()) {
        _log(refusal + QLatin1Char('\n'));
        return ChildRun::failed(refusal);
    }
    if (claim) {
        if (const std::optional<FileIdentity> &identity = claim->identity())
            emit output_claimed(planned_output, *identity);
    }

    const QStringList arguments = ffmpeg_arguments(args);
    if (!_working_folder.isEmpty())
        _log(QStringLiteral("Working folder: ") + QDir::toNativeSeparators(_working_folder) +
             QLatin1Char('\n'));
    _log(_echo_line(program, arguments));
    QString unfinished_output;
    bool empty_output = false;
    bool no_packet_size = false;
    // The largest fraction reported so far: a status line with an earlier time (ffmpeg's time is
    // that of its slowest stream, which may fall back) never moves the bar back; a repeat is
    // reported again.
    double reached = 0.0;
    const auto on_line = [this,
                          duration,
                          &on_fraction,
                          &unfinished_output,
                          &empty_output,
                          &no_packet_size,
                          &reached](const QString &line) {
        if (unfinished_output.isEmpty() && reports_unfinished_output(line))
            unfinished_output = line.trimmed();
        empty_output = empty_output || reports_empty_output(line);
        no_packet_size = no_packet_size || reports_no_packet_size(line);
        if (!may_be_status_line(line))
            return;
        const std::optional<double> elapsed = _status_time_seconds(line);
        _read_pace(line, elapsed);
        if (duration <= 0.0 || !elapsed)
            return;
        const double fraction = duration_fraction(*elapsed, duration);
        if (fraction >= reached)
            on_fraction(reached = fraction);
    };
    ChildRun run = _run_child(program_to_start(program), arguments, on_line);

    // ffmpeg 5.1 exits with status 0 after it could not write the end of an output (a full disk),
    // which leaves that file unusable, and after it wrote nothing into it.
    const auto succeeded = [this, &run] {
        return run.end == ChildRun::End::Exited && run.exit_code == 0 && !is_cancelled();
    };
    if (succeeded() && !unfinished_output.isEmpty())
        run = ChildRun::failed(QStringLiteral("Could not finish the output file: ") +
                               unfinished_output);
    if (succeeded() && empty_output)
        run = ChildRun::failed(empty_output_message());
    if (planned_output.isEmpty())
        return run;

    if (succeeded()) {
        const QFileInfo output(planned_output);
        if (!output.exists()) {
            return ChildRun::failed(
                QStringLiteral("ffmpeg finished, but the output file is missing: ") +
                output.fileName());
        }
        // ffmpeg wrote into the job's file, which another program has since replaced.
        if (claim->created() && !claim->holds_the_name()) {
            return ChildRun::failed(
                QStringLiteral("'%1' was replaced by another program while the job ran.")
                    .arg(one_line_file_name(planned_output)));
        }
        // Nothing at all (ffmpeg never opened it), or a container without a single packet.
        if (output.size() > 0 &&
            !(no_packet_size && holds_no_packet(planned_output, &_cancelled).value_or(false)))
            return run;
        run = ChildRun::failed(empty_output_message());
    }
    // Failed or cancelled: what the job wrote is unusable, and it would make a retry into the same
    // folder refused. Only the job's own file goes.
    if (claim->remove()) {
        _log(QStringLiteral("Removed the unfinished output: ") +
             one_line_file_name(planned_output) + QLatin1Char('\n'));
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
    // A child started while the job is paused is stopped at once.
    ChildPause child_pause;
    child_pause.since_start.start();
    _follow_pause(process, child_pause);
    _reading_child = &child_pause;
    const auto forget_pauses = qScopeGuard([this] { _reading_child = nullptr; });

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
        _follow_pause(process, child_pause);
        // Short waits, so a child that writes nothing for a long time (or is stopped) can still be
        // cancelled or continued and lines held back for the next batch go out on time. Once
        // standard error has reached its end this waits for the exit (no busy loop).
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
    // All that the child wrote goes out before what the job does next.
    _flush_output();
    if (!read_failure.isEmpty())
        return ChildRun::failed(read_failure);
    return ChildRun::exited(exit_status_number(process));
}

bool may_be_status_line(const QString &line)
{
    return !line.isEmpty() && !line.front().isSpace() &&
           !line.startsWith(QLatin1String("Input #")) &&
           !line.startsWith(QLatin1String("Output #"));
}

std::optional<double> _status_time_seconds(const QString &line)
{
    // Read by hand: a regular expression would be compiled again on every job thread.
    const QStringView text(line);
    const auto digits_end = [&text](qsizetype from) {
        while (from < text.size() && text.at(from) >= u'0' && text.at(from) <= u'9')
            ++from;
        return from;
    };
    // The end of the digits at from when at least one is there and the character sep follows
    // them; else -1.
    const auto field_end = [&](qsizetype from, QChar sep) -> qsizetype {
        const qsizetype end = digits_end(from);
        return end > from && end < text.size() && text.at(end) == sep ? end : -1;
    };
    const QLatin1String key("time=");
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        const qsizetype hours = at + key.size();
        const qsizetype hours_end = field_end(hours, u':');
        if (hours_end < 0)
            continue;
        const qsizetype minutes = hours_end + 1;
        const qsizetype minutes_end = field_end(minutes, u':');
        if (minutes_end < 0)
            continue;
        const qsizetype seconds = minutes_end + 1;
        qsizetype seconds_end = digits_end(seconds);
        if (seconds_end == seconds)
            continue;
        if (seconds_end < text.size() && text.at(seconds_end) == u'.')
            seconds_end = digits_end(seconds_end + 1);
        return text.sliced(hours, hours_end - hours).toDouble() * 3600.0 +
               text.sliced(minutes, minutes_end - minutes).toDouble() * 60.0 +
               text.sliced(seconds, seconds_end - seconds).toDouble();
    }
    return std::nullopt;
}

} // namespace reelsmith
