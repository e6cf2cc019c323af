#include "app/widgets/common/layout_helpers.h"

#include "app/styles.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QChildEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPalette>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace reelsmith {

ParamRow::ParamRow(const QString &caption, QWidget *widget, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    label = new QLabel(caption, this);
    label->setFixedWidth(140);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600; min-width: 130px; background: transparent;")
            .arg(TEXT_SECONDARY));
    layout->addWidget(label);
    layout->addWidget(widget, 1);
}

void ParamRow::set_label(const QString &caption)
{
    label->setText(caption);
}

SectionHeader::SectionHeader(const QString &text, QWidget *parent)
    : QLabel(text.toUpper(), parent)
{
    setProperty("class", QStringLiteral("section"));
    setStyleSheet(
        QStringLiteral("color: %1; font-size: 10px; font-weight: 800; letter-spacing: 2px; "
                       "padding: 8px 0 4px 0; background: transparent;")
            .arg(TEXT_MUTED));
}

namespace {

// A combo box that builds its pop-up list when the list is first needed (opened, or searched by
// typing) rather than whenever its style, font or palette changes: QComboBox hands each such
// change on to the list and builds it for that, which made every combo of every page build its
// list at start-up. The changes are held back only while the list does not exist and no size
// hint has been handed out (QComboBox computes its hints again on them); a list built later takes
// the combo's style then.
class ListOnDemandCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;

    QSize sizeHint() const override
    {
        _hinted = true;
        return QComboBox::sizeHint();
    }

    QSize minimumSizeHint() const override
    {
        _hinted = true;
        return QComboBox::minimumSizeHint();
    }

    // The list's frame (seen in the corners of the rounded list) gets the application's palette
    // and the combo's font, as a list built with the combo had them from its start.
    void showPopup() override
    {
        if (!_list_shown) {
            _list_shown = true;
            QWidget *list = view()->window();
            list->setPalette(QPalette());
            list->setFont(font());
        }
        QComboBox::showPopup();
    }

protected:
    void childEvent(QChildEvent *event) override
    {
        // The only widget children of a combo box are its list (and the line edit of an
        // editable one).
        if (event->added() && event->child()->isWidgetType())
            _list_built = true;
        QComboBox::childEvent(event);
    }

    void changeEvent(QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (!_list_built && !_hinted &&
            (type == QEvent::StyleChange || type == QEvent::FontChange ||
             type == QEvent::PaletteChange)) {
            QWidget::changeEvent(event);
            return;
        }
        QComboBox::changeEvent(event);
    }

private:
    mutable bool _hinted = false;
    bool _list_built = false;
    bool _list_shown = false;
};

} // namespace

QComboBox *make_combo(const OptionList &options, QWidget *parent)
{
    auto *combo = new ListOnDemandCombo(parent);
    for (const auto &[label, value] : options)
        combo->addItem(label, value);
    return combo;
}

Card::Card(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("card"));
    setStyleSheet(CARD_STYLE);
}

WrappingButton::WrappingButton(QWidget *parent)
    : QPushButton(parent)
{
    // A push button is at least as wide as its one-line text and exactly as high; this one may
    // be narrower and grows by its lines instead.
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString WrappingButton::wrapped_text(int width) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, width, qMax(height(), 1));
    const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    const QFontMetrics metrics(font());
    if (room <= 0 || metrics.horizontalAdvance(text()) <= room)
        return text();

    QStringList lines;
    QString current;
    for (const QString &word : text().split(u' ', Qt::SkipEmptyParts)) {
        const QString candidate = current.isEmpty() ? word : current + u' ' + word;
        if (!current.isEmpty() && metrics.horizontalAdvance(candidate) > room) {
            lines.append(current);
            current = word;
        } else {
            current = candidate;
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines.join(u'\n');
}

QSize WrappingButton::_size_for(int width) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = wrapped_text(width);
    const QFontMetrics metrics(font());
    const QSize text_size = metrics.size(Qt::TextShowMnemonic, option.text);
    QSize size = style()->sizeFromContents(QStyle::CT_PushButton, &option, text_size, this);
    size.setWidth(width);
    return size;
}

QSize WrappingButton::sizeHint() const
{
    // As wide as the one-line text wants; narrower parents get more lines (heightForWidth).
    return QPushButton::sizeHint();
}

QSize WrappingButton::minimumSizeHint() const
{
    // Any width will do: the text takes more lines.
    return QSize(0, QPushButton::minimumSizeHint().height());
}

int WrappingButton::heightForWidth(int width) const
{
    return _size_for(width).height();
}

void WrappingButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = wrapped_text(width());
    painter.drawControl(QStyle::CE_PushButton, option);
}

namespace {

class FixedHeightKeeper : public QObject
{
public:
    FixedHeightKeeper(QWidget *widget, int height)
        : QObject(widget)
        , _height(height)
    {
        widget->installEventFilter(this);
        widget->setFixedHeight(height);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
            // Let the polish run first, then put the height back.
            auto *widget = static_cast<QWidget *>(watched);
            widget->removeEventFilter(this);
            QCoreApplication::sendEvent(widget, event);
            widget->setFixedHeight(_height);
            widget->installEventFilter(this);
            return true;
        }
        return false;
    }

private:
    int _height;
};

} // namespace

void hold_fixed_height(QWidget *widget, int height)
{
    new FixedHeightKeeper(widget, height);
}

void move_keeping_focus_off_the_chain(QAbstractButton *button,
                                      QWidget *list,
                                      const std::function<void()> &move)
{
    const bool had_focus = button->hasFocus();
    move();
    if (had_focus && !button->isEnabled())
        list->setFocus(Qt::OtherFocusReason);
}

} // namespace reelsmith
