/*
 * Keeps a list of entries and a drop zone's file order in step. A move, by drag or button, changes
 * the list's model first, and its signal hands the shown paths to the zone. A removal by button
 * goes to the zone instead, and the zone's files_changed leads back to _fill, which rebuilds the
 * list only where it differs.
 */
#include "app/widgets/common/file_order_list.h"

#include "app/widgets/common/layout_helpers.h"
#include "app/widgets/common/multi_file_drop_zone.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace reelsmith {

FileOrderList::FileOrderList(MultiFileDropZone *zone, QWidget *parent)
    : QWidget(parent)
    , _zone(zone)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    list = new QListWidget(this);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    list->setMaximumHeight(180);
    row->addWidget(list, 1);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    up_btn = new QPushButton(QStringLiteral("Move Up"), this);
    down_btn = new QPushButton(QStringLiteral("Move Down"), this);
    remove_btn = new QPushButton(QStringLiteral("Remove"), this);
    for (QPushButton *button : {up_btn, down_btn, remove_btn})
        buttons->addWidget(button);
    buttons->addStretch();
    row->addLayout(buttons);

    connect(up_btn, &QPushButton::clicked, this, [this] { _move_current(-1); });
    connect(down_btn, &QPushButton::clicked, this, [this] { _move_current(1); });
    connect(remove_btn, &QPushButton::clicked, this, &FileOrderList::_remove_current);
    connect(list, &QListWidget::currentRowChanged, this, &FileOrderList::_update_buttons);
    connect(list->model(), &QAbstractItemModel::rowsMoved, this, &FileOrderList::_take_order);
    connect(list->model(), &QAbstractItemModel::rowsRemoved, this, &FileOrderList::_take_order);
    connect(zone, &MultiFileDropZone::files_changed, this, &FileOrderList::_fill);

    // The signal reports later changes only, so files the zone already holds are filled in here.
    _fill(zone->files());
}

QStringList FileOrderList::_shown_paths() const
{
    QStringList paths;
    // Read from the item data, as the visible text is just the file name and may repeat across
    // folders.
    for (int i = 0; i < list->count(); ++i)
        paths.append(list->item(i)->data(Qt::UserRole).toString());
    return paths;
}

void FileOrderList::_fill(const QStringList &files)
{
    setVisible(!files.isEmpty());
    if (_shown_paths() != files) {
        // clear() removes rows, and without the flag _take_order would hand the zone an empty
        // order in mid-refill.
        _filling = true;
        const int current = list->currentRow();
        list->clear();
        for (const QString &path : files) {
            auto *item = new QListWidgetItem(file_name_of(path), list);
            item->setData(Qt::UserRole, path);
            item->setToolTip(path);
        }
        // Keeps the selection near its old place: with row 2 of three removed, min(2, 1) selects
        // the new last entry.
        if (current >= 0 && list->count() > 0)
            list->setCurrentRow(std::min(current, list->count() - 1));
        _filling = false;
    }
    _update_buttons();
}

void FileOrderList::_take_order()
{
    if (!_filling)
        _zone->reorder(_shown_paths());
}

void FileOrderList::_move_current(int step)
{
    const int row = list->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= list->count())
        return;
    // moveRow takes the row to insert before, counted before the move: row 1 going down has to = 2
    // and passes 3, going up it passes 0. The buttons are updated inside the callback because the
    // helper then checks whether the pressed one became disabled.
    move_keeping_focus_off_the_chain(step > 0 ? down_btn : up_btn, list, [&] {
        // Through the model, as a drag moves it: the current entry follows, and the zone takes it.
        list->model()->moveRow(QModelIndex(), row, QModelIndex(), step > 0 ? to + 1 : to);
        _update_buttons();
    });
}

void FileOrderList::_remove_current()
{
    const int row = list->currentRow();
    if (row >= 0)
        _zone->remove_file(row);
}

void FileOrderList::_update_buttons()
{
    // Without a current entry the row is -1, which disables all three buttons.
    const int row = list->currentRow();
    up_btn->setEnabled(row > 0);
    down_btn->setEnabled(row >= 0 && row < list->count() - 1);
    remove_btn->setEnabled(row >= 0);
}

} // namespace reelsmith
