#include "app/pages/page.h"

#include "app/ffmpeg_backend/job.h"

namespace reelsmith {

Page::Page(QWidget *parent)
    : QWidget(parent)
{}

Page::~Page()
{
    // Deleting a job that still runs cancels it and waits until its child has been killed and its
    // thread has ended, before the page's widgets go away.
    delete _worker;
    _worker = nullptr;
}

void Page::_replace_worker(Job *job)
{
    Job *previous = _worker;
    _worker = job;
    if (previous) {
        previous->disconnect();
        delete previous;
    }
}

} // namespace reelsmith
