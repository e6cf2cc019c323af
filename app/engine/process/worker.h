#pragma once

#include "app/engine/process/job.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace reelsmith {

// Runs one ffmpeg command on its own thread: "-y" "-hide_banner" then args. Preceding passes, when
// given, run first, each its own ffmpeg with its own argument list, in the same way.
class FFmpegWorker : public Job
{
    Q_OBJECT

public:
    explicit FFmpegWorker(const QStringList &args,
                          double duration = 0.0,
                          QObject *parent = nullptr);
    ~FFmpegWorker() override;

    const QStringList args;
    const double duration;

    // The file the command writes, claimed before ffmpeg starts and checked after it ends (see
    // Job::_run_ffmpeg); set before start. Empty (the default): no such checks, as for a typed
    // command.
    void set_planned_output(const QString &path) { _planned_output = path; }
    QString planned_output() const { return _planned_output; }

    // Commands run before args, in order (an analysis pass writing to the null muxer "-f null -",
    // for example); set before start. Each is logged and run as args is, and the job goes on only
    // after one exits with status 0: a failure or a cancel ends the job there. The progress bar
    // covers all passes, each an equal share: with one preceding pass, 0-50 % and 50-100 %.
    void set_preceding_passes(const QList<QStringList> &passes) { _preceding_passes = passes; }
    const QList<QStringList> &preceding_passes() const { return _preceding_passes; }

    // Files the job removes when it ends, whatever the outcome (before its final signal once a
    // child has run), or when it is destroyed without having run; set before start.
    void set_temporary_files(const QStringList &paths) { _temporary_files = paths; }
    const QStringList &temporary_files() const { return _temporary_files; }

protected:
    void run() override;

private:
    void _run_job();
    void _remove_temporary_files();

    QString _planned_output;
    QList<QStringList> _preceding_passes;
    QStringList _temporary_files;
    // Touched by the job thread, and by the destructor after that thread has ended.
    bool _temporary_files_removed = false;
};

} // namespace reelsmith
