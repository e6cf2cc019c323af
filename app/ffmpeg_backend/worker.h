#pragma once

#include "app/ffmpeg_backend/job.h"

#include <QString>
#include <QStringList>

#include <optional>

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

protected:
    void run() override;

private:
    void _run_job();
};

// The position in seconds that an ffmpeg status line reports in its first
// "time=HOURS:MINUTES:SECONDS[.FRACTION]"; absent when the line has none (time=N/A, a negative
// time).
std::optional<double> _status_time_seconds(const QString &line);

// elapsed as a percentage of duration, at most 100.0; duration must be greater than 0.
double _progress_percent(double elapsed, double duration);

} // namespace reelsmith
