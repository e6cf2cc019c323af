/*
 * Shows the jobs of a JobQueue in a table and turns clicks, drags and keys into calls on that
 * queue. The queue owns the order and the states: a user's action goes to it by job id, and the
 * cells are rewritten when its signals reach _refill (rows changed) or _show_row (one entry
 * changed). Both paths end in _update_buttons, which derives the buttons' states from the selected
 * job and the queue. The view holds the queue through a QPointer, so its slots test for null
 * before they use it.
 */
#include "app/widgets/queue/queue_view.h"

#include "app/engine/process/time_left.h"
#include "app/engine/queue/job_queue.h"
#include "app/engine/system/platform.h"
#include "app/engine/system/settings.h"
#include "app/styles.h"
#include "app/widgets/common/layout_helpers.h"
#include "app/widgets/common/process_runner.h"

#include <QDir>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace reelsmith {

namespace {

// The last part of path, or path itself when it ends in a separator.
QString file_name(const QString &path)
{
    const QString name = file_name_of(path);
    return name.isEmpty() ? path : name;
}

QPushButton *make_button(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Works in two steps: first the gap between rows that the pointer names, then the row number the
// dragged job has once its old place is closed. It touches no widget, so the arithmetic can be
// checked by itself.
int queue_drop_row(int from, int over, bool below, int rows)
{
    if (over < 0)
        return rows - 1;
    // Dropped on the lower half of a row: after it. The dragged row leaves its place first.
    int to = below ? over + 1 : over;
    // Taking the dragged row out shifts the rows after it up by one. Row 1 dropped on the lower
    // half of row 3 aims at 4 and lands at 3; row 3 dropped on the upper half of row 1 stays at 1.
    // Row 2 dropped on its own lower half aims at 3 and comes back to 2, which the caller takes as
    // no move.
    if (to > from)
        --to;
    // Needs at least one row, as std::clamp is undefined when its upper bound is below its lower
    // one. dropEvent meets this: it returns before the call when there is no current row.
    return std::clamp(to, 0, rows - 1);
}

// --- QueueTable ------------------------------------------------------------------------------

QueueTable::QueueTable(QWidget *parent)
    : QTableWidget(0, COLUMN_COUNT, parent)
{
    setHorizontalHeaderLabels({QStringLiteral("Page"),
                               QStringLiteral("Input"),
                               QStringLiteral("Output"),
                               QStringLiteral("State"),
                               QStringLiteral("Progress"),
                               QStringLiteral("Time Left")});
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    // Drops go between rows, not onto cells, and the drop indicator is drawn to match.
    setDragDropOverwriteMode(false);
    setWordWrap(false);
    setShowGrid(false);
    verticalHeader()->hide();
    QHeaderView *header = horizontalHeader();
    header->setHighlightSections(false);
    // The call without a section sets the mode of all sections, so it has to come before the two
    // that make the file columns stretch; after them it would undo both.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(INPUT, QHeaderView::Stretch);
    header->setSectionResizeMode(OUTPUT, QHeaderView::Stretch);
    header->resizeSection(PAGE, 100);
    header->resizeSection(STATE, 90);
    header->resizeSection(PROGRESS, 90);
    // Wide enough for "about 0:05 left (0:04–0:07)"; hours still show in full in the tip.
    header->resizeSection(TIME_LEFT, 190);
}

void QueueTable::dropEvent(QDropEvent *event)
{
    // The table's own move would copy cells over others; the queue decides the order.
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // The press that begins a drag also makes its row the current one, and selection is limited to
    // one row, so the current row is the dragged one.
    const int from = currentRow();
    const QPoint at = event->position().toPoint();
    const int over = rowAt(at.y());
    // Below the last row rowAt gives -1; the first test then keeps below false and no index is
    // asked for.
    const bool below = over >= 0 && at.y() > visualRect(model()->index(over, 0)).center().y();
    // After a drag that ends as a move, Qt's item view removes the dragged rows from its model.
    // Reporting IgnoreAction keeps the row in place until the queue's new order is shown, while
    // accept() still marks the event as handled.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (from < 0)
        return;
    // A drop that leaves the row where it was emits nothing, so the queue isn't asked for an empty
    // move.
    if (const int to = queue_drop_row(from, over, below, rowCount()); to != from)
        emit moved(from, to);
}

void QueueTable::keyPressEvent(QKeyEvent *event)
{
    // The first test follows the platform's own bindings for deleting; the second also takes the
    // Delete key when modifiers are held.
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Delete) {
        emit remove_requested();
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// --- QueueView -------------------------------------------------------------------------------

QueueView::QueueView(JobQueue *queue, QWidget *parent)
    : DeferredPolishWidget(parent)
    , open_url(ProcessRunner::default_open_url)
    , _queue(queue)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Queue"), this);
    title->setProperty("class", "heading");
    layout->addWidget(title);
    auto *subtitle = new QLabel(QStringLiteral("Jobs added with \u201cAdd to Queue\u201d on the "
                                               "pages run here, in this order."),
                                this);
    subtitle->setProperty("class", "subheading");
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);

    auto *queue_row = new QHBoxLayout();
    queue_row->setSpacing(10);
    start_btn = make_button(QStringLiteral("Start Queue"), this);
    start_btn->setProperty("class", QStringLiteral("primary"));
    stop_btn = make_button(QStringLiteral("Stop After Running Jobs"), this);
    clear_btn = make_button(QStringLiteral("Clear Finished"), this);
    queue_row->addWidget(start_btn);
    queue_row->addWidget(stop_btn);
    queue_row->addWidget(clear_btn);
    queue_row->addStretch();
    auto *run_up_to = new QLabel(QStringLiteral("Run up to"), this);
    jobs_at_once = new QSpinBox(this);
    // The range comes before the value, because a spin box clips a value to the range in force.
    // Both come before valueChanged is connected, so filling the box neither calls the queue nor
    // emits jobs_at_once_chosen.
    jobs_at_once->setRange(1, max_jobs_at_once());
    jobs_at_once->setValue(queue->jobs_at_once());
    auto *at_once = new QLabel(QStringLiteral("jobs at once"), this);
    for (QLabel *label : {run_up_to, at_once}) {
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent;")
                                 .arg(TEXT_SECONDARY));
    }
    run_up_to->setBuddy(jobs_at_once);
    queue_row->addWidget(run_up_to);
    queue_row->addWidget(jobs_at_once);
    queue_row->addWidget(at_once);
    layout->addLayout(queue_row);

    // The buttons that act on the selected row stand in a column beside the table, where their
    // texts keep their full width at the window's smallest size.
    auto *table_row = new QHBoxLayout();
    table_row->setSpacing(12);
    table = new QueueTable(this);
    table_row->addWidget(table, 1);
    auto *job_column = new QVBoxLayout();
    job_column->setSpacing(8);
    up_btn = make_button(QStringLiteral("Move Up"), this);
    down_btn = make_button(QStringLiteral("Move Down"), this);
    remove_btn = make_button(QStringLiteral("Remove"), this);
    pause_btn = make_button(QStringLiteral("Pause"), this);
    cancel_btn = make_button(QStringLiteral("Cancel"), this);
    retry_btn = make_button(QStringLiteral("Start Again"), this);
    open_btn = make_button(QStringLiteral("Open Folder"), this);
    for (QPushButton *button : {up_btn, down_btn, remove_btn})
        job_column->addWidget(button);
    job_column->addSpacing(16);
    for (QPushButton *button : {pause_btn, cancel_btn, retry_btn, open_btn})
        job_column->addWidget(button);
    job_column->addStretch();
    table_row->addLayout(job_column);
    layout->addLayout(table_row, 1);

    status_label = new QLabel(this);
    status_label->setWordWrap(true);
    // Refusals and save errors are put in here as they come, so the label must not read markup
    // into them.
    status_label->setTextFormat(Qt::PlainText);
    status_label->hide();
    layout->addWidget(status_label);

    connect(start_btn, &QPushButton::clicked, this, [this] {
        if (_queue)
            _queue->start();
    });
    connect(stop_btn, &QPushButton::clicked, this, [this] {
        if (_queue)
            _queue->stop_after_running();
    });
    connect(clear_btn, &QPushButton::clicked, this, [this] {
        if (_queue)
            _queue->clear_finished();
    });
    connect(jobs_at_once, &QSpinBox::valueChanged, this, [this](int count) {
        if (!_queue)
            return;
        _queue->set_jobs_at_once(count);
        emit jobs_at_once_chosen(count);
    });
    connect(up_btn, &QPushButton::clicked, this, [this] { _move_selected(-1); });
    connect(down_btn, &QPushButton::clicked, this, [this] { _move_selected(1); });
    connect(remove_btn, &QPushButton::clicked, this, &QueueView::_remove_selected);
    connect(pause_btn, &QPushButton::clicked, this, &QueueView::_pause_or_resume);
    connect(cancel_btn, &QPushButton::clicked, this, [this] {
        if (const auto id = selected_id(); id && _queue)
            _queue->cancel(*id);
    });
    connect(retry_btn, &QPushButton::clicked, this, [this] {
        const auto id = selected_id();
        if (!id || !_queue)
            return;
        // Refused when another job now plans the same names: said as a page's start says it.
        if (!_queue->retry(*id)) {
            // A retry can fail without a refusal text; the status line then stays as it was.
            if (const QString refusal = _queue->retry_refusal(*id); !refusal.isEmpty())
                set_status(refusal, true);
        }
    });
    connect(open_btn, &QPushButton::clicked, this, [this] { _open_folder(table->currentRow()); });
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row) { _open_folder(row); });
    connect(table, &QTableWidget::itemSelectionChanged, this, &QueueView::_update_buttons);
    // The table speaks in rows, the queue in ids, so the row is translated here. The bound covers
    // a table that shows more rows than the queue now has.
    connect(table, &QueueTable::moved, this, [this](int from, int to) {
        if (_queue && from < int(_queue->entries().size()))
            _queue->move(_queue->entries()[std::size_t(from)].id, to);
    });
    connect(table, &QueueTable::remove_requested, this, &QueueView::_remove_selected);

    connect(queue, &JobQueue::rows_changed, this, &QueueView::_refill);
    // An entry's change rewrites one row and leaves the selection alone. The buttons follow, since
    // the changed job may be the selected one or the first finished one.
    connect(queue, &JobQueue::entry_changed, this, [this](int row) {
        _show_row(row);
        _update_buttons();
    });
    connect(queue, &JobQueue::started_changed, this, &QueueView::_update_buttons);
    connect(queue, &JobQueue::save_failed, this, [this](const QString &message) {
        set_status(QStringLiteral("The queue could not be saved: ") + message, true);
    });
    // Comes last because it ends in _update_buttons, which uses the table and nearly all of the
    // buttons made above.
    _refill();
}

QString QueueView::restored_text(int jobs, int interrupted)
{
    QString text = jobs == 1 ? QStringLiteral("Restored 1 job from the last session")
                             : QStringLiteral("Restored %1 jobs from the last session").arg(jobs);
    if (interrupted > 0)
        text += QStringLiteral(" (%1 interrupted)").arg(interrupted);
    return text + QLatin1Char('.');
}

void QueueView::set_status(const QString &text, bool error)
{
    status_label->setText(text);
    status_label->setStyleSheet(label_style(error ? DANGER : TEXT_SECONDARY, 12, 600));
    status_label->setVisible(!text.isEmpty());
}

// Callers may index the queue's entries with row_of of the returned id without another check, as
// long as nothing changes the queue in between: an id the queue no longer knows is returned as
// absent.
std::optional<quint64> QueueView::selected_id() const
{
    const QList<QTableWidgetItem *> selected = table->selectedItems();
    if (selected.isEmpty() || !_queue)
        return std::nullopt;
    // The job's id is kept in its row: the queue's rows may have moved since the table was filled.
    const QTableWidgetItem *first = table->item(selected.front()->row(), 0);
    if (!first)
        return std::nullopt;
    const quint64 id = first->data(Qt::UserRole).toULongLong();
    return _queue->row_of(id) >= 0 ? std::optional(id) : std::nullopt;
}

void QueueView::select_row(int row)
{
    // The current cell is cleared along with the selection, because dropEvent and the Open Folder
    // button read the current row while the other job buttons go by the selected one.
    if (row < 0 || row >= table->rowCount()) {
        table->clearSelection();
        table->setCurrentCell(-1, -1);
        return;
    }
    table->setCurrentCell(row, 0);
    table->selectRow(row);
}

void QueueView::_refill()
{
    // Must be read before the cells are cleared, since the id lives in them. If the selected job
    // went from row 0 to row 2, the old row 0 still yields its id, and row_of then gives 2 for the
    // new selection.
    const std::optional<quint64> selected = selected_id();
    const std::size_t rows = _queue ? _queue->entries().size() : 0;
    {
        // Clearing and resizing can change the selection, which would run _update_buttons on a
        // half-filled table. The block ends with this scope, so select_row below signals as usual.
        const QSignalBlocker blocker(table);
        table->clearContents();
        table->setRowCount(int(rows));
        for (int row = 0; row < int(rows); ++row) {
            for (int column = 0; column < QueueTable::COLUMN_COUNT; ++column) {
                auto *item = new QTableWidgetItem();
                // Without the editable and drop-enabled flags a cell can neither be typed in nor
                // be the target of a drop.
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
                // The table takes ownership of the item, and clearContents deletes it at the next
                // refill. Items have to be in place before _show_row, which skips missing cells.
                table->setItem(row, column, item);
            }
            _show_row(row);
        }
    }
    // A job that has left the queue gives -1 here, which clears the selection.
    select_row(selected && _queue ? _queue->row_of(*selected) : -1);
    // Called directly as well, because no selection signal comes when the selection stays empty,
    // though the queue's rows have changed.
    _update_buttons();
}

void QueueView::_show_row(int row)
{
    // The row has to exist in both the queue and the table, whose lengths can differ until a
    // refill.
    if (!_queue || row < 0 || row >= int(_queue->entries().size()) || row >= table->rowCount())
        return;
    const QueueEntry &entry = _queue->entries()[std::size_t(row)];
    const auto set = [this, row](int column, const QString &text, const QString &tip) {
        QTableWidgetItem *item = table->item(row, column);
        if (!item)
            return;
        item->setText(text);
        item->setToolTip(tip);
    };
    set(QueueTable::PAGE, entry.page, QString());
    // Stored in column 0, where selected_id looks for it.
    if (QTableWidgetItem *item = table->item(row, QueueTable::PAGE))
        item->setData(Qt::UserRole, entry.id);
    set(QueueTable::INPUT, file_name(entry.input), QDir::toNativeSeparators(entry.input));
    set(QueueTable::OUTPUT, file_name(entry.output), QDir::toNativeSeparators(entry.output));
    set(QueueTable::STATE, queue_state_text(entry.state), entry.message);
    // A waiting job gets an empty cell instead of "0%". Other states show a whole percentage; in
    // the default rounding mode halves go to the even number, so 42.5 reads "42%" and 43.5 reads
    // "44%".
    const bool shows_progress = entry.state != QueueState::Waiting;
    set(QueueTable::PROGRESS,
        shows_progress ? QString::number(static_cast<long long>(std::nearbyint(entry.progress))) +
                             QStringLiteral("%")
                       : QString(),
        QString());
    // A paused or finished job shows no time left, even if its entry still carries a pace; a
    // running one shows none until an estimate exists.
    const bool runs = entry.state == QueueState::Running;
    const QString left = runs && entry.pace && entry.pace->time_left
                             ? time_left_text(*entry.pace->time_left)
                             : QString();
    set(QueueTable::TIME_LEFT, left, left);
}

void QueueView::_update_buttons()
{
    const std::optional<quint64> id = selected_id();
    const int row = id && _queue ? _queue->row_of(*id) : -1;
    const int rows = _queue ? int(_queue->entries().size()) : 0;
    // Absent without a selection. An absent state equals no QueueState, so the comparisons below
    // come out false and the buttons for the selected job are disabled.
    const std::optional<QueueState> state =
        row >= 0 ? std::optional(_queue->entries()[std::size_t(row)].state) : std::nullopt;
    up_btn->setEnabled(row > 0);
    down_btn->setEnabled(row >= 0 && row < rows - 1);
    // Remove and Cancel exclude each other: an active job has to be cancelled before it can be
    // removed.
    remove_btn->setEnabled(state && !is_active(*state));
    pause_btn->setText(state == QueueState::Paused ? QStringLiteral("Resume")
                                                   : QStringLiteral("Pause"));
    pause_btn->setEnabled(state && is_active(*state));
    cancel_btn->setEnabled(state && is_active(*state));
    retry_btn->setEnabled(state && may_start_again(*state));
    open_btn->setEnabled(state == QueueState::Done);
    const bool started = _queue && _queue->is_started();
    start_btn->setEnabled(!started);
    stop_btn->setEnabled(started);
    const bool any_finished =
        _queue && std::any_of(_queue->entries().begin(),
                              _queue->entries().end(),
                              [](const QueueEntry &entry) { return is_finished(entry.state); });
    clear_btn->setEnabled(any_finished);
}

void QueueView::_move_selected(int by)
{
    const std::optional<quint64> id = selected_id();
    if (!id || !_queue)
        return;
    // The target row isn't checked here, because _update_buttons disables each button at its end
    // of the list. Reaching that end disables the button just clicked, and Qt passes the focus of
    // a disabled widget along the tab chain; hence the move runs inside the helper, which gets the
    // button and the table.
    move_keeping_focus_off_the_chain(
        by > 0 ? down_btn : up_btn, table, [&] { _queue->move(*id, _queue->row_of(*id) + by); });
}

void QueueView::_remove_selected()
{
    const std::optional<quint64> id = selected_id();
    if (!id || !_queue)
        return;
    // Read before the removal, after which the id has no row. It is then limited to the refilled
    // table: removing row 2 of 3 selects row 1, and removing the only job gives -1, which clears
    // the selection.
    const int row = _queue->row_of(*id);
    // The Delete key gets here even while the Remove button is disabled, so a refusal has to be
    // told to the user.
    if (!_queue->remove(*id)) {
        set_status(QStringLiteral("A running job cannot be removed. Cancel it first."), true);
        return;
    }
    // The next job moves into the removed one's place and becomes the selected one.
    select_row(std::min(row, table->rowCount() - 1));
}

void QueueView::_pause_or_resume()
{
    const std::optional<quint64> id = selected_id();
    if (!id || !_queue)
        return;
    // The state is read from the queue at the click, not from the button's text. The index is
    // valid because selected_id has just found the job there.
    if (_queue->entries()[std::size_t(_queue->row_of(*id))].state == QueueState::Paused)
        _queue->resume(*id);
    else
        _queue->pause(*id);
}

void QueueView::_open_folder(int row)
{
    if (!_queue || row < 0 || row >= int(_queue->entries().size()))
        return;
    const QueueEntry &entry = _queue->entries()[std::size_t(row)];
    // Tested again although the button is enabled for done jobs alone: a double click on any row
    // also comes here.
    if (entry.state != QueueState::Done || entry.output.isEmpty())
        return;
    open_url(QUrl::fromLocalFile(output_folder(entry.output, entry.output_kind)));
}

} // namespace reelsmith
