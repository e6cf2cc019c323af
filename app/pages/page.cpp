#include "app/pages/page.h"

#include "app/ffmpeg_backend/background.h"
#include "app/ffmpeg_backend/job.h"

namespace reelsmith {

Page::Page(QWidget *parent)
    : QWidget(parent)
{
}

Page::~Page()
{
    // Background work and a job that still runs are cancelled, their children killed and their
    // threads ended, before the page's widgets go away.
    stop_background_work();
    _replace_worker(nullptr);
}

void Page::stop_background_work()
{
    // Background calls are children of the page they report to.
    const QList<BackgroundCall *> calls =
        findChildren<BackgroundCall *>(Qt::FindDirectChildrenOnly);
    for (BackgroundCall *call : calls)
        call->cancel();
    for (BackgroundCall *call : calls)
        call->wait();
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
