#pragma once

#include "app/engine/process/job.h"
#include "app/engine/process/job_plan.h"

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace reelsmith {

class FFmpegWorker;

// Where a job of the queue stands.
enum class QueueState {
    Waiting,     // not started yet, or started again
    Running,     // its ffmpeg runs
    Paused,      // its ffmpeg is stopped until resumed
    Done,        // it ended with success
    Failed,      // it ended with an error
    Cancelled,   // the user cancelled it
    Interrupted, // it was running when the application ended; its unfinished output is gone
};

// "Waiting", "Running", "Paused", "Done", "Failed", "Cancelled", "Interrupted".
QString queue_state_text(QueueState state);

// Whether a job in state has an ffmpeg that runs or is paused.
bool is_active(QueueState state);
// Whether a job in state ended and "Clear finished" removes it: Done, Failed or Cancelled.
bool is_finished(QueueState state);
// Whether a job in state may be made to wait again: Failed, Cancelled or Interrupted.
bool may_start_again(QueueState state);
// Whether a job in state will still write its output: waiting, running, paused or interrupted.
bool will_still_run(QueueState state);

// The planner's refusal of path, a name that a job in the queue will write: "'{name}' will be
// written by a job in the queue. Select another folder.".
QString queued_name_refusal(const QString &path);

// The output file a run of a job created for itself (Job::output_claimed): its name and which file
// it was, so that only that file is ever removed as unfinished.
struct ClaimedOutput
{
    QString path = {};
    FileIdentity identity = {};
};

// What a temporary file of a job's plan held when the job was added (a Merge's concat list), so
// that it can be made again when it is gone (after a run, or after a restart): its path as the
// plan's arguments name it, the folder it was made in, its extension and its bytes.
struct KeptTemporaryFile
{
    QString path = {};
    QString folder = {};
    QString suffix = {};
    QByteArray content = {};
};

// A local file that a job reads, and its file_identity when the job was added.
struct RecordedInput
{
    QString path = {};
    QString identity = {};
};

// One job of the queue: one task of a page's plan, with what the queue view shows of it.
struct QueueEntry
{
    quint64 id = 0;      // unique within the queue, kept across restarts
    QString page = {};   // the title of the page it came from ("Convert")
    QString input = {};  // the input it reads, as chosen on the page
    QString output = {}; // what it writes (a file, or the folder of a series)
    JobOutputKind output_kind = JobOutputKind::File;
    QueueState state = QueueState::Waiting;
    double progress = 0.0;            // percent, 0 to 100
    std::optional<JobPace> pace = {}; // while it runs, once settled
    QString message = {};             // the final status text ("Done!", the error)
    // A plan of exactly one task, run as that page's Start would run it.
    JobPlan plan = {};
    // The plan's temporary files as they were when the job was added, in the order of
    // plan.temporary_files.
    std::vector<KeptTemporaryFile> kept_files = {};
    // The local files the job reads (its "-i" files and the page's inputs of its task, apart from
    // its temporary files) as they were when it was added; the task's length was measured on them.
    std::vector<RecordedInput> recorded_inputs = {};
    // The output the latest run claimed; absent before a run has claimed one.
    std::optional<ClaimedOutput> claimed = {};
};

// The queue shared by every page: jobs added from any page run one after the other, or up to
// jobs_at_once() at a time, in the queue's order. Lives on the GUI thread; each running job is an
// FFmpegWorker of its own.
//
// Every change (an addition, a move, a removal, a state change, an output claimed by a running
// job) is saved at once, atomically, to the queue file, so that nothing is lost when the
// application ends, however it ends. A save that fails leaves the queue unsaved: it is tried
// again at the next change, a short while later (again while it keeps failing) and on shutdown.
//
// The queue owns its file through a lock file beside it ("queue.json.lock"), taken when the file is
// first needed. While another living queue holds it (a second window of the application, in a
// process of its own), this queue neither reads nor writes the file and removes nothing: it works
// in memory alone.
class JobQueue : public QObject
{
    Q_OBJECT

public:
    // file: where the queue is kept (default_queue_file() in the application).
    explicit JobQueue(const QString &file, QObject *parent = nullptr);
    // Cancels what still runs (see shutdown) and waits for it.
    ~JobQueue() override;

    // "queue.json" in the settings folder.
    static QString default_queue_file();

    // What restore() found.
    struct Restored
    {
        int jobs = 0; // entries restored
        // Of them, the Interrupted jobs: running or paused when the application ended, whether it
        // closed (shutdown saved them so) or crashed.
        int interrupted = 0;
        // A queue file that could not be read and was set aside, in one line; empty if none.
        QString problem = {};
    };

    // Reads the queue file into the queue (which must be empty), stopped: nothing starts until
    // start(). A job that was running or paused becomes Interrupted, and the unfinished output it
    // had claimed is removed when the file there is still the one it created (never another).
    // A file that cannot be read (not JSON, not a queue, nested too deep) is renamed aside and
    // reported in problem; it never ends the start and never touches the settings file.
    // When another living process owns the queue file, nothing is read and problem says so.
    Restored restore();

    // Adds each task of plan as a job of its own, waiting, at the end of the queue; inputs[i] is
    // task i's input (inputs[0] for all when fewer are given; every one for a plan of one task).
    // Returns the new jobs' ids. Starts them at once when the queue is started. A job whose input
    // file was changed or replaced on disk since (another file_identity), or is gone, runs with its
    // length unknown: its progress does not claim an end measured on the earlier file.
    std::vector<quint64> add(const QString &page, const JobPlan &plan, const QStringList &inputs);

    const std::vector<QueueEntry> &entries() const { return _entries; }
    // The row of id; -1 when there is none.
    int row_of(quint64 id) const;
    // Jobs waiting (the number the sidebar's "Queue" shows).
    int waiting_count() const;
    // Jobs whose ffmpeg runs or is paused.
    int active_count() const;

    // Moves the job to row to (clamped); any state.
    void move(quint64 id, int to);
    // Removes a job that is neither running nor paused; false otherwise.
    bool remove(quint64 id);
    // Removes every Done, Failed and Cancelled job.
    void clear_finished();

    // Starts the queue: interrupted jobs wait again (the application's end cut them off; nothing
    // refused them), and waiting jobs start in order while fewer than jobs_at_once() run.
    void start();
    // "Stop after the running jobs": no further job starts; the running ones finish.
    void stop_after_running();
    bool is_started() const { return _started; }

    // A running job's ffmpeg is stopped (paused time counts neither in speed nor in time left),
    // and goes on where it stood.
    void pause(quint64 id);
    void resume(quint64 id);
    // Cancels a running or paused job: it ends Cancelled, its unfinished output removed.
    void cancel(quint64 id);
    // Makes a Failed, Cancelled or Interrupted job wait again (it starts when its turn comes);
    // false when it may not, also when retry_refusal refuses it.
    bool retry(quint64 id);
    // Why the job id may not wait again: the planner's refusal of a name that the queue reserves
    // (queued_name_refusal), when another job that will still run plans the same output or writes
    // the same series (planned while this one had ended); empty otherwise.
    QString retry_refusal(quint64 id) const;

    // How many jobs run at once (the setting "Run up to N jobs at once", read when the queue is
    // made; set_jobs_at_once does not write it): 1 to the number of cores.
    int jobs_at_once() const { return _jobs_at_once; }
    void set_jobs_at_once(int count);

    // Whether path is the planned output of a job that will still write it (waiting, running,
    // paused or interrupted), compared in their reserved_output_key forms: a file reached through
    // a linked folder is the same file.
    bool is_reserved(const QString &path) const;
    // Whether argument is one of the arguments of a job that will still run, as it stands (the
    // pattern of a series of numbered images, whose names no planned output holds).
    bool has_argument(const QString &argument) const;
    // Whether a job that will still run writes a series of numbered images with the names of a
    // series of digits digits derived from planned (ImageSeries): the same digits, and planned
    // compared as is_reserved compares, so also into the same folder reached through a link.
    bool reserves_series(const QString &planned, int digits) const;

    // On the application's end: cancels the running and paused jobs, which become Interrupted
    // (their unfinished outputs removed by the jobs themselves), and saves; once saved, the queue
    // lets go of its file's lock (taken again for a later save, if no other queue has it then).
    void shutdown();

signals:
    // Rows were added, removed or moved: the view reads entries() again.
    void rows_changed();
    // Something shown of the job in row changed (its state, progress or pace).
    void entry_changed(int row);
    void waiting_count_changed(int count);
    void started_changed(bool started);
    // A job ended (Done, Failed or Cancelled).
    void job_finished(quint64 id);
    // The queue file could not be written: the system's reason.
    void save_failed(const QString &message);

private:
    QString _file;
    // Held while this queue owns _file.
    QLockFile _lock;
    // Set for good once another living queue was found holding _lock.
    bool _file_held_elsewhere = false;
    // The message of the latest failed save while the file lags behind the queue; empty once saved.
    QString _unsaved;
    // Saves again a while after a failed save (single shot, started again by each failure).
    QTimer _save_retry;
    std::vector<QueueEntry> _entries;
    bool _started = false;
    int _jobs_at_once = 1;
    quint64 _next_id = 1;
    // The workers of the running and paused jobs, by id; each a child of the queue.
    std::map<quint64, FFmpegWorker *> _workers;
    // Set by shutdown: nothing starts any more, and nothing is saved on the workers' last signals.
    bool _shut_down = false;

    QueueEntry *_entry(quint64 id);
    // Whether a job other than except that will still run has a task that writes_it holds for.
    bool _writes(const std::function<bool(const PlannedTask &)> &writes_it,
                 const QueueEntry *except = nullptr) const;
    // Starts waiting jobs in order while fewer than jobs_at_once() run.
    void _schedule();
    void _start_job(QueueEntry &entry);
    // Makes the entry's temporary files again from what they held when one is gone or another
    // running job uses it, putting the new names into the arguments. Throws UserError.
    void _ensure_temporary_files(QueueEntry &entry);
    // The final signal of the job id's worker.
    void _finish_job(quint64 id, bool ok, const QString &message);
    // Takes the queue file's lock unless it is held already; false when another living queue
    // holds it (then for good). Any other failure to lock leaves the file to the writes, which
    // meet the same reason, and is tried again at the next need.
    bool _may_use_file();
    // Writes the queue file. A failure is reported with save_failed (by a retry only when its
    // message differs from the last one) and makes a retry due.
    void _save(bool retry = false);
    void _set_state(QueueEntry &entry, QueueState state);
    void _emit_entry_changed(quint64 id);
    void _emit_waiting_count();
    int _last_waiting_count = -1;
};

} // namespace reelsmith
