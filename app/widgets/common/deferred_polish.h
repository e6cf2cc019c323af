#pragma once

#include <QSize>
#include <QWidget>

class QObject;

namespace reelsmith {

// A widget of the window's content stack. Polished while it is hidden (every widget of the stack
// but the one shown), it holds back the style polish of its widgets until it is first shown, so
// that start-up styles only what is on screen. Until then its widgets have their unpolished look.
class DeferredPolishWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DeferredPolishWidget(QWidget *parent = nullptr);

    void setVisible(bool visible) override;

    // Whether the widget still holds back the polish of its widgets.
    bool polish_held() const { return _polish_held; }

    // While it holds back its polish, the widget is not on screen and asks for no room: the stack
    // need not lay out its children to learn their sizes. Once shown, it tells its layout's sizes.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;

private:
    void _release_polish();

    bool _polish_held = false;
    bool _showing = false;
    QObject *_hold = nullptr;
};

} // namespace reelsmith
