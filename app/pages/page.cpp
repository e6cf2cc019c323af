#include "app/pages/page.h"

#include "app/engine/process/background.h"
#include "app/engine/process/job.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

namespace reelsmith {

Page::Page(QWidget *parent)
    : DeferredPolishWidget(parent)
{
}

Page::~Page()
{
    // Background work and a job that still runs are cancelled, their children killed and their
    // threads ended, before the page's widgets go away.
    stop_background_work();
    _replace_worker(nullptr);
}

void Page::set_settings_key(const QString &key)
{
    _settings_key = key;
    _use_settings_key(key);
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

QVBoxLayout *Page::_add_scroll_content(int spacing)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(spacing);
    scroll->setWidget(content);
    return layout;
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
