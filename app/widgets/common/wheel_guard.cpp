#include "app/widgets/common/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWheelEvent>
#include <QWidget>

namespace reelsmith {

namespace {

const QString GUARD_NAME = QStringLiteral("reelsmith_wheel_guard");

// The combo box or spin box that watched is; nullptr for any other object.
QWidget *wheel_box(QObject *watched)
{
    if (auto *combo = qobject_cast<QComboBox *>(watched))
        return combo;
    return qobject_cast<QAbstractSpinBox *>(watched);
}

void take_strong_focus(QWidget *box)
{
    // A box given another policy on purpose (no focus at all) keeps it.
    if (box->focusPolicy() == Qt::WheelFocus)
        box->setFocusPolicy(Qt::StrongFocus);
}

// Hands wheel on from box to its parents, the way QApplication propagates a wheel event nobody
// took: each parent in turn, with the position in its own coordinates, until one accepts it, up to
// the window or a widget that keeps mouse events to itself. Sent events are not propagated by Qt,
// so this is done here for them and for the spontaneous ones alike.
void pass_on(QWidget *box, const QWheelEvent *wheel)
{
    QPointF position = wheel->position();
    QWidget *widget = box;
    while (!widget->isWindow() && !widget->testAttribute(Qt::WA_NoMousePropagation)) {
        position += widget->pos();
        widget = widget->parentWidget();
        if (!widget)
            return;
        QWheelEvent passed(position,
                           wheel->globalPosition(),
                           wheel->pixelDelta(),
                           wheel->angleDelta(),
                           wheel->buttons(),
                           wheel->modifiers(),
                           wheel->phase(),
                           wheel->inverted(),
                           wheel->source(),
                           wheel->pointingDevice());
        passed.setTimestamp(wheel->timestamp());
        passed.ignore();
        QCoreApplication::sendEvent(widget, &passed);
        if (passed.isAccepted())
            return;
    }
}

class WheelGuard : public QObject
{
public:
    explicit WheelGuard(QObject *parent)
        : QObject(parent)
    {
        setObjectName(GUARD_NAME);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Polish && type != QEvent::Wheel)
            return false;
        QWidget *box = wheel_box(watched);
        if (!box)
            return false;
        if (type == QEvent::Polish) {
            take_strong_focus(box);
            return false;
        }
        if (box->hasFocus())
            return false;
        pass_on(box, static_cast<QWheelEvent *>(event));
        // Taken care of: QApplication must not propagate it a second time.
        event->accept();
        return true;
    }
};

} // namespace

void guard_wheel_of_unfocused_boxes(QApplication &app)
{
    if (app.findChild<QObject *>(GUARD_NAME, Qt::FindDirectChildrenOnly))
        return;
    app.installEventFilter(new WheelGuard(&app));
    // Boxes that exist already were polished before the guard could see them.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (QWidget *box = wheel_box(widget))
            take_strong_focus(box);
    }
}

} // namespace reelsmith
