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

protected:
    void run() override;

private:
    void _run_job();
};

} // namespace reelsmith
