#include "app/pages/page.h"

#include "app/engine/process/background.h"
#include "app/engine/process/job.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace reelsmith {

namespace {

// Until the page is first shown, swallows the style polish of its widgets: the Polish events of
// the page's own polish (QWidget::ensurePolished: the widget, then its children one by one, then a
// ChildPolished event to its parent) and the PolishRequest every new widget posts to itself, which
// would polish it on the event loop's next turn. The page's ChildPolished to its own parent goes
// through.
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
        const QEvent::Type type = event->type();
        if (type != QEvent::Polish && type != QEvent::PolishRequest &&
            type != QEvent::ChildPolished)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (type == QEvent::ChildPolished)
            return (widget == _page || _page->isAncestorOf(widget)) &&
                   static_cast<QChildEvent *>(event)->child() != _page;
        return widget != _page && _page->isAncestorOf(widget);
    }

private:
    QWidget *_page;
};

// What QWidget::ensurePolished does for widget and its children, for those not polished yet (a
// polished widget may have children that are not).
void polish_tree(QWidget *widget)
{
    const bool polished = widget->testAttribute(Qt::WA_WState_Polished);
    if (!polished) {
        QEvent polish(QEvent::Polish);
        QCoreApplication::sendEvent(widget, &polish);
    }
    const QObjectList children = widget->children();
    for (QObject *child : children) {
        if (child->isWidgetType())
            polish_tree(static_cast<QWidget *>(child));
    }
    if (QWidget *parent = widget->parentWidget();
        !polished && parent && !widget->testAttribute(Qt::WA_NoChildEventsForParent)) {
        QChildEvent child_polished(QEvent::ChildPolished, widget);
        QCoreApplication::sendEvent(parent, &child_polished);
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
    if (event->type() == QEvent::Polish && isHidden() && !_showing &&
        testAttribute(Qt::WA_WState_ExplicitShowHide) && parentWidget() &&
        !testAttribute(Qt::WA_NoChildEventsForParent)) {
        _polish_held = true;
        _hold = new PolishHold(this);
    }
    return handled;
}

void Page::setVisible(bool visible)
{
    if (visible)
        _release_polish();
    // A page polished on its way to the screen (QWidget::setVisible polishes it before it stops
    // being hidden) holds nothing back.
    const bool showing = std::exchange(_showing, visible);
    QWidget::setVisible(visible);
    _showing = showing;
}

void Page::_release_polish()
{
    if (!_polish_held)
        return;
    _polish_held = false;
    delete _hold;
    _hold = nullptr;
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
