#include "app/pages/page.h"

#include "app/ffmpeg_backend/job.h"

namespace reelsmith {

Page::Page(QWidget *parent)
    : QWidget(parent)
{}

Page::~Page()
{
    // A job that still runs is cancelled, and its child killed and its thread ended, before the
    // page's widgets go away.
    _replace_worker(nullptr);
}

void Page::_replace_worker(Job *job)
{
    Job *previous = _worker;
    _worker = job;
    if (previous) {
        previous->disconnect();
        previous->cancel();
        previous->wait();
        delete previous;
    }
}

} // namespace reelsmith
