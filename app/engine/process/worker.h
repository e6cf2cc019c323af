#pragma once

#include "app/engine/process/job.h"
#include "app/engine/process/job_plan.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace reelsmith {

// The runner of every ffmpeg job: the tasks of a plan, one after the other on the job's own
// thread, each ffmpeg started with "-y" (unless the plan says not), "-hide_banner" and its
// arguments, in the plan's working folder. A task's preceding passes run first, each its own
// ffmpeg logged and run as the task's own arguments are, and the task goes on only after one exits
// with status 0: a failure or a cancel ends the task there. Every task has an equal share of the
// progress bar, split equally among its passes (with one preceding pass, 0-50 % and 50-100 % of a
// single task). Where the bar stands at the end of a pass or a file is sent at once (with what is
// pending), so that it reaches the job panel before anything of the next ffmpeg. The plan's
// temporary files are removed once the last child has ended, whatever the outcome
// (before the final signal), or when the job is destroyed without having run.
//
// Its pace (Job::pace) counts the work in media seconds: every pass of a task its duration, the
// tasks before the running one whole, the running pass up to its status time. A plan with a task
// of unknown duration (0) has pace and frame rate but no time left.
//
// A plan of one task is one ffmpeg job: "Done!" or "ffmpeg exited with code N". A plan of several
// is a batch: each file's part of the log opens with its header ("File 2 / 3"), a failed file is
// recorded and the next one starts, a cancel stops the whole batch, and the verdict is
// "Batch complete: N files processed!" or "Completed with N error(s): " and the files' errors.
class FFmpegWorker : public Job
{
    Q_OBJECT

public:
    explicit FFmpegWorker(JobPlan plan, QObject *parent = nullptr);
    // One task of args and duration, and nothing else.
    explicit FFmpegWorker(const QStringList &args,
                          double duration = 0.0,
                          QObject *parent = nullptr);
    ~FFmpegWorker() override;

    const JobPlan &plan() const { return _plan; }

    // How many files of a batch run at the same time, each its own ffmpeg (at least 1; 1 by
    // default: one after the other). Set it before start. With more than one, the log stays in
    // file order: the earliest running file's lines are shown as they come, the others' are held
    // and shown, header first, when their turn comes; the bar is the mean of the files' fractions
    // and never goes back; the pace sums the running files' and the time left counts the work of
    // all of them; a cancel stops every running file, pause and resume apply to each.
    void set_tasks_at_once(int count);

private:
    // Read by the job thread up to its last signal.
    const JobPlan _plan;

public:
    // The first task's arguments and duration: those of a job of one task. (Declared after the
    // plan, which they refer to.)
    const QStringList &args;
    const double &duration;

signals:
    // A batch only: emitted as file number (from 1) of total starts.
    void batch_progress(int number, int total);

protected:
    void run() override;

private:
    void _run_job();
    // Runs the preceding passes and then the arguments of task index (of total); the result is
    // that of the last ffmpeg that ran, or Cancelled when a cancel came after a preceding pass.
    ChildRun _run_task(const QString &program, int index, int total);
    // The verdict of a plan of one task, once its last ffmpeg has ended.
    void _finish_single(const ChildRun &run);
    // The verdict of a batch, once all its files have run.
    void _finish_batch(const QStringList &errors, int total);
    // What the verdict of a batch says of file number (from 1) whose task ended as run
    // ("File 2: exit code 1"); empty when it succeeded or was cancelled.
    static QString _file_error(int number, const ChildRun &run);
    void _remove_temporary_files();

    // Touched by the job thread, and by the destructor after that thread has ended.
    bool _temporary_files_removed = false;

    // One file of a batch running several at once: the plan of its task alone, run on a thread of
    // its own with program (already found).
    FFmpegWorker(JobPlan plan, const QString &program);
    // A batch of several files at once (_tasks_at_once of them).
    void _run_batch_at_once(const QString &program);

    int _tasks_at_once = 1;
    // Set for a file of a batch running several at once; its result is read after its end.
    QString _given_program;
    ChildRun _task_result;
};

} // namespace reelsmith
