#include "app/widgets/common/deferred_polish.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>

#include <utility>

namespace reelsmith {

namespace {

// Until the held widget is first shown, swallows the style polish of its children: the Polish
// events of its own polish (QWidget::ensurePolished: the widget, then its children one by one, then
// a ChildPolished event to its parent) and the PolishRequest every new widget posts to itself,
// which would polish it on the event loop's next turn. Its own ChildPolished to its parent goes
// through.
class PolishHold : public QObject
{
public:
    explicit PolishHold(QWidget *held)
        : QObject(held)
        , _held(held)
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
            return (widget == _held || _held->isAncestorOf(widget)) &&
                   static_cast<QChildEvent *>(event)->child() != _held;
        return widget != _held && _held->isAncestorOf(widget);
    }

private:
    QWidget *_held;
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

DeferredPolishWidget::DeferredPolishWidget(QWidget *parent)
    : QWidget(parent)
{
}

bool DeferredPolishWidget::event(QEvent *event)
{
    if (event->type() == QEvent::Show)
        _release_polish();
    const bool handled = QWidget::event(event);
    // A widget hidden on purpose (not merely not shown yet, as a new child is); only a widget
    // inside a parent sends the ChildPolished that ends the hold.
    if (event->type() == QEvent::Polish && isHidden() && !_showing &&
        testAttribute(Qt::WA_WState_ExplicitShowHide) && parentWidget() &&
        !testAttribute(Qt::WA_NoChildEventsForParent)) {
        _polish_held = true;
        _hold = new PolishHold(this);
    }
    return handled;
}

void DeferredPolishWidget::setVisible(bool visible)
{
    if (visible)
        _release_polish();
    // A widget polished on its way to the screen (QWidget::setVisible polishes it before it stops
    // being hidden) holds nothing back.
    const bool showing = std::exchange(_showing, visible);
    QWidget::setVisible(visible);
    _showing = showing;
}

void DeferredPolishWidget::_release_polish()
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

QSize DeferredPolishWidget::sizeHint() const
{
    return _polish_held ? QSize(0, 0) : QWidget::sizeHint();
}

QSize DeferredPolishWidget::minimumSizeHint() const
{
    return _polish_held ? QSize(0, 0) : QWidget::minimumSizeHint();
}

} // namespace reelsmith
