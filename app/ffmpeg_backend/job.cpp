#include "app/ffmpeg_backend/job.h"

namespace reelsmith {

Job::Job(QObject *parent)
    : QThread(parent)
{}

Job::~Job()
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

} // namespace reelsmith
