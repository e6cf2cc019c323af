#pragma once

#include "app/engine/process/job_plan.h"
#include "app/engine/process/log_lines.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTextCursor;
class QProgressBar;
class QPushButton;

namespace reelsmith {

class Job;

// The read-only log view of a job panel; always shows the newest line.
//
// A long log is bounded: the view keeps its first lines (the command and ffmpeg's description of
// the input and output streams) and its newest lines (where ffmpeg reports an error), and between
// them one line that tells how many lines were left out. Memory therefore stays the same however
// long a job writes.
class LogConsole : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int HEAD_LINES = LOG_HEAD_LINES;
    static constexpr int TAIL_LINES = LOG_TAIL_LINES;

    explicit LogConsole(QWidget *parent = nullptr);

    // Appends text without its trailing white space as a new paragraph and scrolls to the end.
    void append_line(const QString &text);

    // The same for several texts at once, in one edit and one scroll. left_out lines that came
    // but are not given stand before texts[left_out_at]: a job leaves out lines (see
    // Job::output_batch) only past the log's head and only when a whole tail of newer lines
    // follows them, so the view shows what it would have shown with every line.
    void append_lines(const QStringList &texts, qint64 left_out = 0, qsizetype left_out_at = 0);

    // Empties the view and forgets what was left out.
    void clear();

    // How many lines the view keeps at its start and at its end once a log outgrows both; at most
    // HEAD_LINES and TAIL_LINES, the bounds jobs keep to when they leave lines out.
    void set_line_limits(int head, int tail);

    // The lines left out so far between the first and the newest ones.
    qint64 omitted_lines() const { return _omitted; }

    // The text of the line that stands for left-out lines.
    static QString omitted_text(qint64 count);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Appends lines, left_out lines that are not shown coming before them.
    void _append(QTextCursor &cursor, QStringList lines, qint64 left_out);

    int _head_limit = HEAD_LINES;
    int _tail_limit = TAIL_LINES;
    int _lines = 0;           // lines held, the line for left-out lines not counted
    bool _has_marker = false; // that line stands right after the first _head_limit lines
    qint64 _omitted = 0;
};

// The job panel of a page: progress bar and percentage, start and cancel buttons, a status line and
// the log. The page starts jobs on run_requested and hands each one to connect_worker.
class ProcessRunner : public QWidget
{
    Q_OBJECT

public:
    // What a job leaves behind, as the panel shows it after a success.
    using OutputKind = JobOutputKind;

    // A click on the start button this soon after it reappeared in place of the cancel button is
    // ignored: it was meant for Cancel, and would start the next job.
    static constexpr qint64 START_GUARD_MS = 600;

    // The widest the line that names a job's output grows, in pixels.
    static constexpr int OUTPUT_LINE_WIDTH = 360;

    explicit ProcessRunner(QWidget *parent = nullptr);

    void set_progress(double percent);
    void set_running(bool running);

    // While a page prepares a start (probing its inputs) the panel says so in its status
    // ("Reading the input files…"), the start button gives way to the cancel button, and a click
    // on that emits preparation_cancelled. Ending the preparation shows the idle panel again;
    // set_running, set_success and set_error end it too.
    void set_preparing(bool preparing);
    static const QString PREPARING_TEXT;
    void set_success(const QString &text = QStringLiteral("Processing complete!"));
    void set_error(const QString &text);

    // Delivers job's signals to this panel (queued, on the GUI thread) and makes the cancel button
    // cancel job; the job connected before no longer receives cancel clicks.
    // It forgets the output set for the job before.
    void connect_worker(Job *job);

    // What the job connected last writes (a path made absolute); shown after its success, with
    // "Open Folder" and, for a file, "Open File". Set after connect_worker, before the start.
    void set_job_output(const QString &path, OutputKind kind);

    // Shows "Add to Queue" beside the start button (on a page that has a queue), or hides it.
    void set_queue_available(bool available);
    // A start's plan went to the queue instead of running here: text in the success colour, the
    // idle panel otherwise unchanged.
    void set_queued(const QString &text);

    // Offers "Keep both" beside the refusal just shown with set_error: the name of the output is
    // taken. A click emits keep_both_requested; the next start or status takes the offer away.
    void offer_keep_both();

    // Whether a click on the start button now emits run_requested (START_GUARD_MS have passed
    // since the button reappeared).
    bool accepts_start() const;

    // Opens a folder or a file with the system's default application; replaceable for tests.
    std::function<bool(const QUrl &url)> open_url = default_open_url;
    static bool default_open_url(const QUrl &url);
    // The clock of the start guard, in milliseconds; replaceable for tests.
    std::function<qint64()> now_ms = steady_now_ms;
    static qint64 steady_now_ms();

    QProgressBar *progress = nullptr;
    QLabel *pct_label = nullptr;
    QPushButton *run_btn = nullptr;
    // "Add to Queue": shown beside the start button only while a queue is available.
    QPushButton *queue_btn = nullptr;
    QPushButton *cancel_btn = nullptr;
    QLabel *status_label = nullptr;
    // Under the status, while a job runs and once its pace has settled: "2.4×  •  60 fps  •  about
    // 1:10 left (1:02–1:21)", for a batch after "File 2 / 3  •  "; hidden when empty.
    QLabel *pace_label = nullptr;
    LogConsole *log = nullptr;
    QPushButton *keep_both_btn = nullptr;
    QLabel *output_label = nullptr;
    QPushButton *open_folder_btn = nullptr;
    QPushButton *open_file_btn = nullptr;

    // Whether the "Keep both" offer and the output line (with its buttons) are shown.
    bool offers_keep_both() const;
    bool shows_output() const;

signals:
    void run_requested();
    // "Add to Queue" was clicked: the start's checks, then the plan goes to the queue.
    void queue_requested();
    // "Keep both" was clicked: start again, planning free names beside the taken ones.
    void keep_both_requested();
    // The cancel button was clicked while a start was being prepared.
    void preparation_cancelled();

private:
    // Shows or hides the start button (and the cancel button the other way round); the button
    // shown takes the keyboard focus when the other one had it. The start guard begins when the
    // start button reappears.
    void _show_start(bool shown);
    // Hides the "Keep both" offer and the output line.
    void _hide_afterwards();
    // Shows the pace of the job, or (for an empty text) hides the line.
    void _show_pace(const QString &text);
    void _open_folder();

    QMetaObject::Connection _cancel_connection;
    bool _preparing = false;
    bool _queue_available = false;
    QWidget *_output_row = nullptr;
    QString _output_path;
    OutputKind _output_kind = OutputKind::File;
    std::optional<qint64> _start_shown_at;
};

} // namespace reelsmith
