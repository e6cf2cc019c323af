#pragma once

#include "app/engine/process/job_plan.h"
#include "app/engine/process/log_lines.h"
#include "app/engine/process/output_file.h"
#include "app/engine/process/time_left.h"

#include <QElapsedTimer>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

class QProcess;

namespace reelsmith {

// How fast a job runs and how long it still needs, as the job panel shows it under its status.
struct JobPace
{
    // ffmpeg's latest speed= and fps=.
    StatusPace pace = {};
    // The time left of the whole job (for a batch, of all its files); absent while the estimate has
    // not settled and when the job's amount of work is not known.
    std::optional<TimeLeft> time_left = {};
    // A batch only: the file running (from 1) and the number of files; 0 for a job of one task.
    int file_number = 0;
    int file_count = 0;
};

// A background job: one thread that runs ffmpeg and reports through its signals. Exactly one of
// finished_ok and finished_error is emitted per run, and it is always the last signal.
//
// Every piece of log text and every percentage is gathered into output_batch, which carries
// them across to the GUI thread together: at most one batch every 30 ms while ffmpeg writes, and
// always one right before the final signal. A job that logs tens of thousands of lines a second
// thus costs the receiving window a few dozen calls a second instead of one per line.
//
// At most one batch is in flight: the next one goes only after the job object's own thread (the
// GUI thread, where the receivers live) has handled the last one, and meanwhile the job gathers.
// What it gathers is bounded the way the job panel's log is (log_lines.h): it keeps the texts of
// the log's first LOG_HEAD_LINES lines and the newest LOG_TAIL_LINES lines, and only counts the
// lines between them. A writer faster than the window can draw therefore neither queues batches
// without limit nor makes the window draw lines it would drop at once.
//
// Destroying a job that still runs cancels it and waits for its thread, so an owner can never tear
// a running job thread down (which would abort the process) or leave its child behind.
class Job : public QThread
{
    Q_OBJECT

public:
    explicit Job(QObject *parent = nullptr);
    ~Job() override;

    // Asks the job to stop; returns at once. Safe from any thread, before start or after the end.
    void cancel();
    bool is_cancelled() const;

    // Stops the running ffmpeg children where they stand (SIGSTOP to each child's process group;
    // on Windows the processes are suspended) until resume(); a child started while the job is
    // paused is stopped as soon as it runs. Paused time counts neither in the pace nor in the time
    // left. Safe from any thread; a cancel ends a paused job as it ends a running one.
    void pause();
    void resume();
    bool is_paused() const;

    // What ffmpeg is started with for args: "-y" (when the job adds it) and "-hide_banner" first.
    QStringList ffmpeg_arguments(const QStringList &args) const;

signals:
    // The texts logged since the previous batch, in order, and the latest percentage among them
    // (NaN when none came). left_out lines of the log view (log_view_line_count) were logged
    // between texts[left_out_at - 1] and texts[left_out_at] but are not in texts: they are past
    // the log's first LOG_HEAD_LINES lines, and at least LOG_TAIL_LINES newer lines follow them in
    // this batch.
    void output_batch(const QStringList &texts,
                      double progress,
                      qint64 left_out = 0,
                      qsizetype left_out_at = 0);
    // The pace of the run, at most one with each batch and right before it: only once the job has
    // run TimeLeftEstimator::SETTLE_MS and a status line with speed=, fps= or time= has come
    // since the last one, so a job that ends sooner sends none.
    void pace(const reelsmith::JobPace &pace);
    void finished_ok(const QString &message);
    void finished_error(const QString &message);
    // A run's planned output was claimed: the job's own new empty file at path, with its identity,
    // emitted right after the claim, before ffmpeg starts.
    void output_claimed(const QString &path, const reelsmith::FileIdentity &identity);

protected:
    // A job whose children run in working_folder (empty: the application's own working folder; a
    // job with one says so in its log, before each echoed command) and whose ffmpeg gets "-y" in
    // front of its arguments when adds_overwrite (off for arguments that make their own choice
    // with "-y" or "-n").
    Job(const QString &working_folder, bool adds_overwrite, QObject *parent);

    // How a job reports, on its own thread only: each adds to the next output_batch. The two
    // finishing steps send what is pending first, so the final status always follows the last
    // line.
    void _log(const QString &text);
    // The texts of another job, passed through this one as its output_batch carried them (or a
    // BoundedLog took them): left_out lines of the log view were left out before
    // texts[left_out_at], once the log's first LOG_HEAD_LINES lines were there. The newest texts
    // before them are left out too, since at least LOG_TAIL_LINES newer lines follow left-out
    // lines.
    void _log(const QStringList &texts, qint64 left_out, qsizetype left_out_at);
    void _report_progress(double percent);
    void _finish_ok(const QString &message);
    void _finish_error(const QString &message);

    // Sends the pending batch when there is one, in flight or not (the final flush).
    void _flush_output();

    // The amount of work of the whole job in media seconds (0 or less: not known, no time left is
    // estimated) and, for a batch, its number of files; the clock of the pace starts now.
    void _start_pace(double total_seconds, int file_count = 0);
    // The next run's work starts after done_seconds (of the whole job) and counts at most
    // run_seconds (0 or less: its status times add nothing); file_number is the batch's file.
    void _start_pace_run(double done_seconds, double run_seconds, int file_number = 0);
    // The pace of several children running at once: their summed pace, done_seconds of the whole
    // job's work done, and the batch's file whose log is shown.
    void _report_summed_pace(const StatusPace &pace, double done_seconds, int file_number);
    // Leaves the time from now on out of the estimate (paused) or counts it again.
    void _pause_pace(bool paused);

    // Sends the pending batch when 30 ms have passed since the last one and that one has been
    // handled; returns how long the reading loop may wait before it looks again (at most
    // max_wait_ms).
    int _flush_when_due(int max_wait_ms);

    // Cancels the job and waits until its thread has ended. Every job class calls it in its own
    // destructor, before its members go: the thread may still be reading them.
    void _stop_and_wait();

    // How one child run ended.
    struct ChildRun
    {
        enum class End {
            Exited,    // the child ended by itself; exit_code says how
            Cancelled, // the cancel flag was seen; the child has been killed and reaped
            Failed,    // it could not be started or read; error holds the failure's message
        };
        End end = End::Failed;
        // The exit status as a job reports it: the exit code, the negated signal number for a
        // child ended by a signal, and on Windows the exit code as an unsigned 32-bit number.
        qint64 exit_code = 0;
        QString error;

        static ChildRun exited(qint64 exit_code);
        static ChildRun cancelled();
        static ChildRun failed(const QString &error);
    };

    // "$ " + program and arguments joined by single blanks (unquoted) + "\n".
    static QString _echo_line(const QString &program, const QStringList &arguments);

    // The final message of a cancelled job.
    static QString _cancelled_message();

    // Runs job, turning an exception that would leave the job thread into the final signal.
    void _report_failures(const std::function<void()> &job);

    // The first steps of every ffmpeg job. A job cancelled before it began searches for nothing
    // and reports "Cancelled by user."; one cancelled during the search stops it and reports the
    // same; a search that finds no working ffmpeg reports not_found.
    // Returns the ffmpeg found, or nothing once the final signal has been sent.
    std::optional<QString> _find_ffmpeg_or_finish(const QString &not_found);

    // Runs ffmpeg (program as the search found it) with "-y" (unless adds_overwrite is off)
    // "-hide_banner" and args: logs the working folder when the job has one and the echoed
    // command, then runs the child as _run_child does. Each status time of its standard
    // error becomes the fraction of duration it stands for (at most 1.0) and goes to on_fraction
    // unless it is smaller than one before it; with a duration of 0 or less there are none.
    //
    // ffmpeg 5.1 reports an output it could not write to its end ("Error writing trailer of ...",
    // "Error closing file ...", for example on a full disk) but exits with status 0: such a run
    // fails with "Could not finish the output file: " and ffmpeg's line.
    //
    // ffmpeg 5.1 also exits with status 0 when it wrote nothing ("Output file is empty, nothing was
    // encoded", or an H.264 MP4 without any stream past the end of its input): such a run fails
    // with a message that says the output would be empty.
    //
    // planned_output, when given, is the file the run must write. Right before ffmpeg starts the
    // name is checked again and created as the job's own empty file (OutputClaim), so that
    // ffmpeg's "-y" never replaces a file that appeared after planning; a name that is taken by
    // then fails the run with the planner's "already exists" refusal, and ffmpeg is not started. A
    // run that fails, is cancelled or writes nothing removes the job's own file (never one that
    // was there before or took its place) and logs "Removed the unfinished output: " and its name,
    // so that a retry into the same folder is not refused for an unusable file. A run that ends
    // with exit status 0 while the file is missing (its folder was removed during the job), or has
    // been replaced by another file, fails with a message that says so.
    //
    // image_series, when given, stands for the numbered images the run writes in place of one
    // planned output: right before ffmpeg starts each of their names is checked again, and one
    // that is taken fails the run the same way.
    ChildRun _run_ffmpeg(const QString &program,
                         const QStringList &args,
                         double duration,
                         const std::function<void(double fraction)> &on_fraction,
                         const QString &planned_output = QString(),
                         const std::optional<ImageSeries> &image_series = std::nullopt);

    // Runs one child on the calling thread (the job's own), in the working folder when the job
    // has one, prepared like every child (prepare_child_process: no terminal, its own process
    // group): standard output discarded, no console window on Windows. Standard error is handed
    // on line by line as it arrives: each line is logged (_log), then given to on_line (may be
    // empty).
    //
    // Once the child has exited, what it wrote is sent (_flush_output) before this returns.
    //
    // The cancel flag is looked at before the start, before every line (a line read after the
    // request is not logged) and at least every 100 ms while the child is silent; when it is set
    // the child's whole process group is killed, the child reaped and the result is Cancelled.
    // The child has always exited when this returns, whatever the way out.
    ChildRun _run_child(const QString &program,
                        const QStringList &arguments,
                        const std::function<void(const QString &line)> &on_line);

    std::atomic<bool> _cancelled{false};

private:
    const QString _working_folder;
    const bool _adds_overwrite = true;

    bool _has_pending_output() const;

    // The pending batch's texts, bounded as the log view is over the whole run.
    BoundedLog _pending_log;
    double _pending_progress = 0.0;
    bool _has_pending_progress = false;
    QElapsedTimer _since_flush;
    // Set when a batch is sent, cleared on the job object's thread once it has been handled.
    std::atomic<bool> _batch_in_flight{false};

    // Reads the pace of an ffmpeg status line, and its position (its time=, already read), into
    // the pending pace report.
    void _read_pace(const QString &line, std::optional<double> position);

    std::atomic<bool> _paused{false};
    // One running child's pauses, on the job thread: since when it runs and how long it has been
    // stopped, so that ffmpeg's speed= and fps= (counted from its start) can leave the pauses out.
    struct ChildPause
    {
        QElapsedTimer since_start;
        qint64 paused_ms = 0;
        std::optional<qint64> stopped_at;

        // What ffmpeg's speed= and fps= are multiplied by to count running time only.
        double running_factor() const;
    };
    // Brings process (with its pauses in child) and the estimate of the time left to the state
    // that pause() and resume() asked for: stops or continues the child.
    void _follow_pause(QProcess &process, ChildPause &child);
    // The pauses of the child whose lines are being read; null between children.
    const ChildPause *_reading_child = nullptr;

    // The pace report, on the job thread: the clock and the estimate of the whole job, where the
    // running ffmpeg's work starts and how much of it can count.
    QElapsedTimer _pace_clock;
    TimeLeftEstimator _time_left;
    JobPace _pending_pace;
    bool _has_pending_pace = false;
    double _run_done_seconds = 0.0;
    double _run_seconds = 0.0;
};

// The position in seconds that an ffmpeg status line reports in its first
// "time=HOURS:MINUTES:SECONDS[.FRACTION]"; absent when the line has none (time=N/A, a negative
// time).
std::optional<double> _status_time_seconds(const QString &line);

// Whether line may be one of ffmpeg's status lines, whose time=, speed= and fps= tell the job's
// progress and pace: false for the lines of its report on the inputs and outputs, which quote
// file names ("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip time=00:59:00.mp4':") and tags
// (indented: "    title           : time=01:00:00.00 speed=99x") that may read like those fields.
bool may_be_status_line(const QString &line);

} // namespace reelsmith

Q_DECLARE_METATYPE(reelsmith::JobPace)
