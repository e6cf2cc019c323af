#include "app/pages/page.h"

#include "app/engine/process/background.h"
#include "app/engine/process/job.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

namespace reelsmith {

namespace {

// While the page's own polish goes on to its widgets (QWidget::ensurePolished: the widget, then
// its children one by one, then a ChildPolished event to its parent), swallows their Polish and
// ChildPolished events; the page's ChildPolished to its own parent ends that and the hold.
class PolishHold : public QObject
{
public:
    explicit PolishHold(QWidget *page)
        : QObject(page)
        , _page(page)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Polish && event->type() != QEvent::ChildPolished)
            return false;
        if (event->type() == QEvent::ChildPolished &&
            static_cast<QChildEvent *>(event)->child() == _page) {
            qApp->removeEventFilter(this);
            deleteLater();
            return false;
        }
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        return event->type() == QEvent::Polish ? widget != _page && _page->isAncestorOf(widget)
                                               : widget == _page || _page->isAncestorOf(widget);
    }

private:
    QWidget *_page;
};

// What QWidget::ensurePolished does for widget and its children, for those not polished yet.
void polish_tree(QWidget *widget)
{
    if (widget->testAttribute(Qt::WA_WState_Polished))
        return;
    QEvent polish(QEvent::Polish);
    QCoreApplication::sendEvent(widget, &polish);
    const QObjectList children = widget->children();
    for (QObject *child : children) {
        if (child->isWidgetType())
            polish_tree(static_cast<QWidget *>(child));
    }
    if (QWidget *parent = widget->parentWidget();
        parent && !widget->testAttribute(Qt::WA_NoChildEventsForParent)) {
        QChildEvent polished(QEvent::ChildPolished, widget);
        QCoreApplication::sendEvent(parent, &polished);
    }
}

} // namespace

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

void Page::set_settings_key(const QString &key)
{
    _settings_key = key;
    _use_settings_key(key);
}

bool Page::event(QEvent *event)
{
    if (event->type() == QEvent::Show)
        _release_polish();
    const bool handled = QWidget::event(event);
    // A page hidden on purpose (not merely not shown yet, as a new child is); only a page inside a
    // parent sends the ChildPolished that ends the hold.
    if (event->type() == QEvent::Polish && isHidden() &&
        testAttribute(Qt::WA_WState_ExplicitShowHide) && parentWidget() &&
        !testAttribute(Qt::WA_NoChildEventsForParent)) {
        _polish_held = true;
        new PolishHold(this);
    }
    return handled;
}

void Page::setVisible(bool visible)
{
    if (visible)
        _release_polish();
    QWidget::setVisible(visible);
}

void Page::_release_polish()
{
    if (!_polish_held)
        return;
    _polish_held = false;
    const QObjectList children = this->children();
    for (QObject *child : children) {
        if (child->isWidgetType())
            polish_tree(static_cast<QWidget *>(child));
    }
    updateGeometry();
}

QSize Page::sizeHint() const
{
    return _polish_held ? QSize(0, 0) : QWidget::sizeHint();
}

QSize Page::minimumSizeHint() const
{
    return _polish_held ? QSize(0, 0) : QWidget::minimumSizeHint();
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
