#pragma once

#include "app/ffmpeg_backend/job.h"

#include <QString>
#include <QStringList>

namespace reelsmith {

// Runs one ffmpeg command on its own thread: "-y" "-hide_banner" then args.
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

protected:
    void run() override;

private:
    void _run_job();

    QString _planned_output;
};

} // namespace reelsmith
