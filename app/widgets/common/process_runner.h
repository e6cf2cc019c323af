#pragma once

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace reelsmith {

class Job;

// The read-only log view of a job panel; keeps every line, always shows the newest.
class LogConsole : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit LogConsole(QWidget *parent = nullptr);

    // Appends text without its trailing white space as a new paragraph and scrolls to the end.
    void append_line(const QString &text);
};

// The job panel of a page: progress bar and percentage, start and cancel buttons, a status line and
// the log. The page starts jobs on run_requested and hands each one to connect_worker.
class ProcessRunner : public QWidget
{
    Q_OBJECT

public:
    explicit ProcessRunner(QWidget *parent = nullptr);

    void set_progress(double percent);
    void set_running(bool running);
    void set_success(const QString &text = QStringLiteral("Processing complete!"));
    void set_error(const QString &text);

    // Delivers job's signals to this panel (queued, on the GUI thread) and makes the cancel button
    // cancel job; the job connected before no longer receives cancel clicks.
    void connect_worker(Job *job);

    QProgressBar *progress = nullptr;
    QLabel *pct_label = nullptr;
    QPushButton *run_btn = nullptr;
    QPushButton *cancel_btn = nullptr;
    QLabel *status_label = nullptr;
    LogConsole *log = nullptr;

signals:
    void run_requested();

private:
    QMetaObject::Connection _cancel_connection;
};

} // namespace reelsmith
