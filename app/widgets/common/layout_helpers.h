#pragma once

#include "app/engine/catalogues/option_list.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QAbstractButton;
class QComboBox;

namespace reelsmith {

// One form line: a caption column 140 px wide, then the input widget taking the rest.
class ParamRow : public QWidget
{
    Q_OBJECT

public:
    ParamRow(const QString &caption, QWidget *widget, QWidget *parent = nullptr);

    void set_label(const QString &caption);

    QLabel *label = nullptr;
};

// The small upper-case title that opens a group of rows.
class SectionHeader : public QLabel
{
    Q_OBJECT

public:
    explicit SectionHeader(const QString &text, QWidget *parent = nullptr);
};

// A combo box with one item per option: the label as text, the value as Qt::UserRole data.
QComboBox *make_combo(const OptionList &options, QWidget *parent = nullptr);

// A framed, rounded container; the caller gives it a layout.
class Card : public QFrame
{
    Q_OBJECT

public:
    explicit Card(QWidget *parent = nullptr);
};

// A push button whose text breaks at blanks onto further lines where one line would be cut off at
// the button's edges. text() stays the one-line text; only the painting wraps.
class WrappingButton : public QPushButton
{
    Q_OBJECT

public:
    explicit WrappingButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The text as it is painted at the given button width.
    QString wrapped_text(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize _size_for(int width) const;
};

// Gives widget a fixed height that survives style-sheet polishing: the application sheet's
// "min-height" and padding would otherwise raise it again every time the widget is polished.
void hold_fixed_height(QWidget *widget, int height);

// Runs move, what a press of button does when the button may disable itself by it (a move to the
// end of a list). Qt hands the focus of a button that becomes disabled on along the tab chain,
// where the next Space would press the following button (Remove); list takes the focus instead.
void move_keeping_focus_off_the_chain(QAbstractButton *button,
                                      QWidget *list,
                                      const std::function<void()> &move);

} // namespace reelsmith
