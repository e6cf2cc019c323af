#pragma once

#include "app/widgets/common/deferred_polish.h"

#include <QPointer>
#include <QString>
#include <QTableWidget>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QSpinBox;

namespace reelsmith {

class JobQueue;
struct QueueEntry;

// Where a row dragged from row from lands among rows rows when it is dropped over row over (-1:
// below the last row), in its lower half when below: the row it then has.
int queue_drop_row(int from, int over, bool below, int rows);

// The table of the queue view: one row per job, reordered by dragging a row (InternalMove). A
// drop moves nothing in the table itself: it asks the queue through moved, and the view shows the
// queue's new order.
class QueueTable : public QTableWidget
{
    Q_OBJECT

public:
    explicit QueueTable(QWidget *parent = nullptr);

    // The column of each field, in order.
    enum Column { PAGE, INPUT, OUTPUT, STATE, PROGRESS, TIME_LEFT, COLUMN_COUNT };

signals:
    // The row from was dropped so that it becomes row to.
    void moved(int from, int to);
    // The Delete key was pressed.
    void remove_requested();

protected:
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The queue's own view in the main window's content stack: the title "Queue", the table of its
// jobs (page, input, output, state, progress, time left), the buttons for the selected job and the
// queue-wide ones, the number of jobs that run at once, and a status line. Hidden in the stack, it
// holds back its polish until first shown, as the pages do.
class QueueView : public DeferredPolishWidget
{
    Q_OBJECT

public:
    explicit QueueView(JobQueue *queue, QWidget *parent = nullptr);

    // Shows text in the status line, in the error colour when error (empty hides it).
    void set_status(const QString &text, bool error = false);

    // The status line after a restore of jobs jobs of which interrupted were interrupted:
    // "Restored 3 jobs from the last session." ("… (1 interrupted)").
    static QString restored_text(int jobs, int interrupted);

    // The selected job's id; absent without a selection.
    std::optional<quint64> selected_id() const;
    // Selects the job in row (-1 clears).
    void select_row(int row);

    // Opens a folder with the system's file manager; replaceable for tests.
    std::function<bool(const QUrl &url)> open_url;

    QueueTable *table = nullptr;
    QPushButton *start_btn = nullptr;
    QPushButton *stop_btn = nullptr;
    QPushButton *clear_btn = nullptr;
    QSpinBox *jobs_at_once = nullptr;
    QPushButton *up_btn = nullptr;
    QPushButton *down_btn = nullptr;
    QPushButton *remove_btn = nullptr;
    QPushButton *pause_btn = nullptr;
    QPushButton *cancel_btn = nullptr;
    QPushButton *retry_btn = nullptr;
    QPushButton *open_btn = nullptr;
    QLabel *status_label = nullptr;

signals:
    // The user chose how many jobs run at once (the view has told the queue already).
    void jobs_at_once_chosen(int count);

private:
    // Fills the table from the queue's entries again, keeping the selected job selected.
    void _refill();
    // Shows the entry of row in the table's row.
    void _show_row(int row);
    // Enables the buttons for the selected job and the queue's state.
    void _update_buttons();

    void _move_selected(int by);
    void _remove_selected();
    void _pause_or_resume();
    void _open_folder(int row);

    QPointer<JobQueue> _queue;
};

} // namespace reelsmith
