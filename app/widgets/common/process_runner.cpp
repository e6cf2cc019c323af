#include "app/widgets/common/process_runner.h"

#include "app/ffmpeg_backend/job.h"
#include "app/styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace reelsmith {

namespace {

QString status_style(const QString &colour, int size, int weight)
{
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
        .arg(colour)
        .arg(size)
        .arg(weight);
}

} // namespace

LogConsole::LogConsole(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("logPanel"));
    setStyleSheet(LOG_STYLE);
    setReadOnly(true);
    setMaximumHeight(180);
    setPlaceholderText(QStringLiteral("Command output will appear here\u2026"));
}

void LogConsole::append_line(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    appendPlainText(text.left(end));
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

ProcessRunner::ProcessRunner(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *progress_row = new QHBoxLayout();
    progress_row->setSpacing(12);
    progress = new QProgressBar(this);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setFixedHeight(8);
    pct_label = new QLabel(QStringLiteral("0%"), this);
    pct_label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: 12px; "
                                            "min-width: 40px; background: transparent;")
                                 .arg(TEXT_MUTED));
    progress_row->addWidget(progress, 1);
    progress_row->addWidget(pct_label);
    layout->addLayout(progress_row);

    auto *button_row = new QHBoxLayout();
    button_row->setSpacing(10);
    run_btn = new QPushButton(QStringLiteral("\u25B6  Start Processing"), this);
    run_btn->setProperty("class", QStringLiteral("primary"));
    run_btn->setCursor(Qt::PointingHandCursor);
    run_btn->setMinimumWidth(200);
    cancel_btn = new QPushButton(QStringLiteral("\u2715  Cancel"), this);
    cancel_btn->setProperty("class", QStringLiteral("danger"));
    cancel_btn->setCursor(Qt::PointingHandCursor);
    cancel_btn->hide();
    button_row->addStretch();
    button_row->addWidget(run_btn);
    button_row->addWidget(cancel_btn);
    button_row->addStretch();
    layout->addLayout(button_row);

    status_label = new QLabel(this);
    status_label->setAlignment(Qt::AlignCenter);
    status_label->setStyleSheet(
        QStringLiteral("font-size: 12px; font-weight: 600; background: transparent;"));
    layout->addWidget(status_label);

    log = new LogConsole(this);
    layout->addWidget(log);

    connect(run_btn, &QPushButton::clicked, this, &ProcessRunner::run_requested);
}

void ProcessRunner::set_progress(double percent)
{
    // A value that is not a number has no bar position; keep the last one.
    if (!std::isfinite(percent))
        return;
    progress->setValue(static_cast<int>(std::trunc(percent)));
    pct_label->setText(QString::number(static_cast<long long>(std::nearbyint(percent))) +
                       QStringLiteral("%"));
}

void ProcessRunner::set_running(bool running)
{
    run_btn->setVisible(!running);
    run_btn->setEnabled(!running);
    cancel_btn->setVisible(running);
    if (!running)
        return;
    status_label->clear();
    status_label->setStyleSheet(status_style(TEXT_MUTED, 12, 600));
    set_progress(0);
    log->clear();
}

void ProcessRunner::set_success(const QString &text)
{
    set_running(false);
    set_progress(100);
    status_label->setText(QStringLiteral("\u2705  ") + text);
    status_label->setStyleSheet(status_style(ACCENT3, 13, 700));
}

void ProcessRunner::set_error(const QString &text)
{
    set_running(false);
    status_label->setText(QStringLiteral("\u274C  ") + text);
    status_label->setStyleSheet(status_style(DANGER, 13, 700));
}

void ProcessRunner::connect_worker(Job *job)
{
    if (_cancel_connection)
        disconnect(_cancel_connection);
    _cancel_connection = {};
    if (!job)
        return;

    // The job object lives on this thread but emits from its own: queue explicitly, so every
    // signal reaches the widgets on the GUI thread in emission order.
    connect(job, &Job::progress, this, &ProcessRunner::set_progress, Qt::QueuedConnection);
    connect(
        job,
        &Job::log_output,
        this,
        [this](const QString &text) { log->append_line(text); },
        Qt::QueuedConnection);
    connect(
        job,
        &Job::finished_ok,
        this,
        [this](const QString &text) { set_success(text); },
        Qt::QueuedConnection);
    connect(job, &Job::finished_error, this, &ProcessRunner::set_error, Qt::QueuedConnection);

    _cancel_connection = connect(cancel_btn, &QPushButton::clicked, job, &Job::cancel);
}

} // namespace reelsmith
