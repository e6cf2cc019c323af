#include "app/widgets/common/layout_helpers.h"

#include "app/styles.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>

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

QComboBox *make_combo(const OptionList &options, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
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

} // namespace reelsmith
