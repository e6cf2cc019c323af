#include "app/widgets/common/process_runner.h"

#include "app/engine/process/job.h"
#include "app/engine/process/log_lines.h"
#include "app/styles.h"
#include "app/widgets/common/job_status.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace reelsmith {

namespace {

// The line that names a job's output: its text shortened in the middle to at most widest pixels,
// and further, down to a few letters, while the row it sits in is narrower than that (a window at
// its smallest), so that the row never pushes the page wider than the window.
class OutputLine : public QLabel
{
public:
    using QLabel::QLabel;

    void set_line(const QString &line, int widest)
    {
        _text = line;
        _widest = widest;
        setText(_elided(widest));
        _hint = QLabel::sizeHint();
        _frame = _hint.width() - fontMetrics().horizontalAdvance(text());
        updateGeometry();
    }

    QSize sizeHint() const override { return _text.isEmpty() ? QLabel::sizeHint() : _hint; }

    QSize minimumSizeHint() const override
    {
        if (_text.isEmpty())
            return QLabel::minimumSizeHint();
        const int least = fontMetrics().horizontalAdvance(QStringLiteral("Output…")) + _frame;
        return {std::min(least, _hint.width()), _hint.height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        if (_text.isEmpty())
            return;
        const int room = contentsRect().width() - 2 * margin();
        const QString widest = _elided(_widest);
        const QString shown =
            room >= fontMetrics().horizontalAdvance(widest) ? widest : _elided(room);
        if (shown != text())
            setText(shown);
    }

private:
    QString _elided(int width) const
    {
        return fontMetrics().elidedText(_text, Qt::ElideMiddle, width);
    }

    QString _text;
    int _widest = 0;
    QSize _hint;
    // What the label adds around its text (margins, padding).
    int _frame = 0;
};

// The status line. Its size hint is remembered for each text, font and style sheet it has shown:
// a job's panel shows the same few texts job after job, and sizing a text with its mark ("✅",
// "❌") lays out the colour emoji again, which decodes the glyph's image each time (Qt 6.4).
class StatusLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override { return _hints().size; }
    QSize minimumSizeHint() const override { return _hints().minimum; }

private:
    struct Hints
    {
        QSize size;
        QSize minimum;
    };

    const Hints &_hints() const
    {
        const QString key = text() + QChar(0) + font().key() + QChar(0) + styleSheet();
        if (const auto found = _known.constFind(key); found != _known.cend())
            return *found;
        // A handful of texts recur; an error names its file, so the list is bounded.
        if (_known.size() >= 16)
            _known.clear();
        return *_known.insert(key, {QLabel::sizeHint(), QLabel::minimumSizeHint()});
    }

    mutable QHash<QString, Hints> _known;
};

// The pace line of a job panel: the batch's file, the pace and the time left, those that are known.
QString pace_line(const JobPace &pace)
{
    QStringList parts;
    if (pace.file_count > 0)
        parts << QStringLiteral("File %1 / %2").arg(pace.file_number).arg(pace.file_count);
    if (const QString text = pace_text(pace.pace); !text.isEmpty())
        parts << text;
    if (pace.time_left)
        parts << time_left_text(*pace.time_left);
    return parts.join(QStringLiteral("  \u2022  "));
}

} // namespace

LogConsole::LogConsole(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("logPanel"));
    setStyleSheet(LOG_STYLE);
    setReadOnly(true);
    // The document's undo history would keep every line ever removed from the bounded log, and
    // the document's text buffer with it: memory would grow with the log's length after all.
    setUndoRedoEnabled(false);
    setMaximumHeight(180);
    setPlaceholderText(QStringLiteral("Command output will appear here\u2026"));
    QFont plain = font();
    plain.setStyleStrategy(QFont::PreferNoShaping);
    setFont(plain);
    // The style sheet's background is the frame's: each change of the text would repaint the
    // window, the frame and its rounded background behind the text as well. The text area lies
    // inside the frame's padding, where that background is one plain colour: it paints that
    // colour itself (see paintEvent), and a change repaints the text area alone.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void LogConsole::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        painter.fillRect(event->rect(), viewport()->palette().brush(viewport()->backgroundRole()));
    }
    QPlainTextEdit::paintEvent(event);
}

void LogConsole::append_line(const QString &text)
{
    append_lines({text});
}

void LogConsole::clear()
{
    QPlainTextEdit::clear();
    _lines = 0;
    _omitted = 0;
    _has_marker = false;
}

void LogConsole::set_line_limits(int head, int tail)
{
    _head_limit = std::clamp(head, 0, LOG_HEAD_LINES);
    _tail_limit = std::clamp(tail, 1, LOG_TAIL_LINES);
}

QString LogConsole::omitted_text(qint64 count)
{
    return QStringLiteral("\u2026 %1 lines left out \u2026").arg(count);
}

namespace {

// The texts as the lines (paragraphs) the view shows them.
QStringList paragraphs_of(const QStringList &texts)
{
    QStringList lines;
    for (const QString &text : texts)
        lines.append(log_view_lines(text));
    return lines;
}

} // namespace

void LogConsole::append_lines(const QStringList &texts, qint64 left_out, qsizetype left_out_at)
{
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    if (left_out <= 0) {
        _append(cursor, paragraphs_of(texts), 0);
    } else {
        const qsizetype at = std::clamp<qsizetype>(left_out_at, 0, texts.size());
        _append(cursor, paragraphs_of(texts.mid(0, at)), 0);
        _append(cursor, paragraphs_of(texts.mid(at)), left_out);
    }
    cursor.endEditBlock();

    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void LogConsole::_append(QTextCursor &cursor, QStringList lines, qint64 left_out)
{
    if (lines.isEmpty() && left_out <= 0)
        return;

    QTextDocument *doc = document();
    const auto append = [this, &cursor](const QStringList &more) {
        if (more.isEmpty())
            return;
        cursor.movePosition(QTextCursor::End);
        const QString joined = more.join(u'\n');
        cursor.insertText(_lines == 0 && !_has_marker ? joined : QLatin1Char('\n') + joined);
        _lines += int(more.size());
    };

    // Lines left out come before these lines: all of the head is there already, and they are
    // followed by a whole tail of newer lines (what a job guarantees when it leaves lines out).
    const qint64 incoming = left_out + lines.size();
    if (!_has_marker && _lines + incoming > _head_limit + _tail_limit) {
        // The log outgrows the view with these lines: complete the head, and put the line for
        // left-out lines right after it. Lines already held past the head become the tail.
        const qsizetype to_head = left_out > 0 ? 0 : std::max<qsizetype>(0, _head_limit - _lines);
        append(lines.mid(0, to_head));
        lines = lines.mid(to_head);
        const QTextBlock after_head = doc->findBlockByNumber(_head_limit);
        if (after_head.isValid() && _lines > _head_limit) {
            cursor.setPosition(after_head.position());
            cursor.insertText(omitted_text(0));
            cursor.insertBlock();
        } else {
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(_lines == 0 ? omitted_text(0) : QLatin1Char('\n') + omitted_text(0));
        }
        _has_marker = true;
    }

    if (_has_marker) {
        // Lines that would not fit into the tail anyway never enter the view.
        const qsizetype keep = std::min<qsizetype>(lines.size(), _tail_limit);
        _omitted += left_out + (lines.size() - keep);
        lines = lines.mid(lines.size() - keep);
        // The oldest lines of the tail make room for the new ones; lines left out before these
        // are newer than the whole tail.
        const int tail = _lines - _head_limit;
        const int overflow =
            left_out > 0 ? tail : std::min(tail, tail + int(lines.size()) - _tail_limit);
        if (overflow > 0) {
            const QTextBlock marker = doc->findBlockByNumber(_head_limit);
            if (overflow < tail) {
                cursor.setPosition(doc->findBlockByNumber(_head_limit + 1).position());
                cursor.setPosition(doc->findBlockByNumber(_head_limit + 1 + overflow).position(),
                                   QTextCursor::KeepAnchor);
            } else {
                // The whole tail goes, with the paragraph break that leads into it.
                cursor.setPosition(marker.position() + marker.length() - 1);
                cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            }
            cursor.removeSelectedText();
            _lines -= overflow;
            _omitted += overflow;
        }
        const QTextBlock marker = doc->findBlockByNumber(_head_limit);
        cursor.setPosition(marker.position());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(omitted_text(_omitted));
    }

    append(lines);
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
    queue_btn = new QPushButton(QStringLiteral("Add to Queue"), this);
    queue_btn->setCursor(Qt::PointingHandCursor);
    queue_btn->hide();
    cancel_btn = new QPushButton(QStringLiteral("\u2715  Cancel"), this);
    cancel_btn->setProperty("class", QStringLiteral("danger"));
    cancel_btn->setCursor(Qt::PointingHandCursor);
    cancel_btn->hide();
    // Beside a refusal of a taken name: one button that keeps the existing file and the new one.
    keep_both_btn = new QPushButton(QStringLiteral("Keep both"), this);
    keep_both_btn->setCursor(Qt::PointingHandCursor);
    keep_both_btn->hide();
    // After a success: where the output went, and the ways to it.
    _output_row = new QWidget(this);
    auto *output_layout = new QHBoxLayout(_output_row);
    output_layout->setContentsMargins(0, 0, 0, 0);
    output_layout->setSpacing(10);
    output_label = new OutputLine(_output_row);
    output_label->setTextFormat(Qt::PlainText);
    output_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    output_label->setStyleSheet(label_style(TEXT_SECONDARY, 12, 400));
    open_folder_btn = new QPushButton(QStringLiteral("Open Folder"), _output_row);
    open_folder_btn->setCursor(Qt::PointingHandCursor);
    open_file_btn = new QPushButton(QStringLiteral("Open File"), _output_row);
    open_file_btn->setCursor(Qt::PointingHandCursor);
    output_layout->addWidget(output_label);
    output_layout->addWidget(open_folder_btn);
    output_layout->addWidget(open_file_btn);
    _output_row->hide();

    button_row->addStretch();
    button_row->addWidget(run_btn);
    button_row->addWidget(queue_btn);
    button_row->addWidget(cancel_btn);
    button_row->addWidget(keep_both_btn);
    button_row->addWidget(_output_row);
    button_row->addStretch();
    layout->addLayout(button_row);

    status_label = new StatusLabel(this);
    status_label->setAlignment(Qt::AlignCenter);
    status_label->setStyleSheet(
        QStringLiteral("font-size: 12px; font-weight: 600; background: transparent;"));
    layout->addWidget(status_label);

    pace_label = new QLabel(this);
    pace_label->setAlignment(Qt::AlignCenter);
    pace_label->setTextFormat(Qt::PlainText);
    pace_label->setStyleSheet(label_style(TEXT_SECONDARY, 12, 400));
    pace_label->hide();
    layout->addWidget(pace_label);

    log = new LogConsole(this);
    layout->addWidget(log);

    connect(run_btn, &QPushButton::clicked, this, [this] {
        if (accepts_start())
            emit run_requested();
    });
    connect(queue_btn, &QPushButton::clicked, this, [this] {
        if (accepts_start())
            emit queue_requested();
    });
    connect(keep_both_btn, &QPushButton::clicked, this, &ProcessRunner::keep_both_requested);
    connect(open_folder_btn, &QPushButton::clicked, this, &ProcessRunner::_open_folder);
    connect(open_file_btn, &QPushButton::clicked, this, [this] {
        if (_output_kind == OutputKind::File && !_output_path.isEmpty())
            open_url(QUrl::fromLocalFile(_output_path));
    });
    connect(cancel_btn, &QPushButton::clicked, this, [this] {
        if (_preparing)
            emit preparation_cancelled();
    });
}

const QString ProcessRunner::PREPARING_TEXT = QStringLiteral("Reading the input files\u2026");

void ProcessRunner::set_progress(double percent)
{
    // A value that is not a number has no bar position; keep the last one.
    if (!std::isfinite(percent))
        return;
    const int value = static_cast<int>(std::trunc(percent));
    if (value != progress->value()) {
        // QProgressBar::setValue paints the bar at once, a paint of its own for every percent;
        // with updates held back it is drawn in the panel's next paint, with the log and the
        // percentage.
        progress->setUpdatesEnabled(false);
        progress->setValue(value);
        progress->setUpdatesEnabled(true);
        progress->update();
    }
    pct_label->setText(QString::number(static_cast<long long>(std::nearbyint(percent))) +
                       QStringLiteral("%"));
}

void ProcessRunner::_show_start(bool shown)
{
    if (shown && run_btn->isHidden())
        _start_shown_at = now_ms();
    QPushButton *coming = shown ? run_btn : cancel_btn;
    QPushButton *going = shown ? cancel_btn : run_btn;
    // The button that takes the other's place takes its keyboard focus too, so that a second
    // Space on a focused Start cancels; hidden or disabled first, the focused one would hand the
    // focus along the tab chain and out of the panel. The window's focus widget is the one that
    // gets the focus back when the window is active again.
    const bool pass_focus = !going->isHidden() && window()->focusWidget() == going;
    if (shown)
        run_btn->setEnabled(true);
    coming->show();
    if (pass_focus)
        coming->setFocus(Qt::OtherFocusReason);
    going->hide();
    if (!shown)
        run_btn->setEnabled(false);
    queue_btn->setVisible(shown && _queue_available);
}

bool ProcessRunner::accepts_start() const
{
    return !_start_shown_at || now_ms() - *_start_shown_at >= START_GUARD_MS;
}

qint64 ProcessRunner::steady_now_ms()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

bool ProcessRunner::default_open_url(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void ProcessRunner::set_queue_available(bool available)
{
    _queue_available = available;
    queue_btn->setVisible(available && !run_btn->isHidden());
}

void ProcessRunner::set_queued(const QString &text)
{
    set_running(false);
    status_label->setText(success_status_text(text));
    status_label->setStyleSheet(label_style(ACCENT3, 13, 700));
}

void ProcessRunner::_hide_afterwards()
{
    keep_both_btn->hide();
    _output_row->hide();
}

bool ProcessRunner::offers_keep_both() const
{
    return !keep_both_btn->isHidden();
}

bool ProcessRunner::shows_output() const
{
    return !_output_row->isHidden();
}

void ProcessRunner::offer_keep_both()
{
    keep_both_btn->show();
}

void ProcessRunner::set_job_output(const QString &path, OutputKind kind)
{
    _output_path = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    _output_kind = kind;
}

void ProcessRunner::_open_folder()
{
    if (_output_path.isEmpty())
        return;
    open_url(QUrl::fromLocalFile(output_folder(_output_path, _output_kind)));
}

void ProcessRunner::_show_pace(const QString &text)
{
    pace_label->setText(text);
    pace_label->setVisible(!text.isEmpty());
}

void ProcessRunner::set_running(bool running)
{
    _preparing = false;
    _show_start(!running);
    _hide_afterwards();
    // A job's pace is shown while it runs only: from its start to its end, whatever the end.
    _show_pace(QString());
    if (!running)
        return;
    status_label->clear();
    status_label->setStyleSheet(label_style(TEXT_MUTED, 12, 600));
    set_progress(0);
    log->clear();
}

void ProcessRunner::set_preparing(bool preparing)
{
    // A job that runs already owns the buttons and the status.
    if (preparing == _preparing || (preparing && cancel_btn->isVisibleTo(this)))
        return;
    _preparing = preparing;
    _show_start(!preparing);
    _hide_afterwards();
    status_label->setStyleSheet(label_style(TEXT_MUTED, 12, 600));
    status_label->setText(preparing ? PREPARING_TEXT : QString());
}

void ProcessRunner::set_success(const QString &text)
{
    set_running(false);
    set_progress(100);
    status_label->setText(success_status_text(text));
    status_label->setStyleSheet(label_style(ACCENT3, 13, 700));
    if (_output_path.isEmpty())
        return;
    const QString shown = QDir::toNativeSeparators(_output_path);
    QString caption;
    switch (_output_kind) {
    case OutputKind::File:
        caption = QStringLiteral("Output file: ");
        break;
    case OutputKind::Folder:
        caption = QStringLiteral("Output folder: ");
        break;
    case OutputKind::RunFolder:
        caption = QStringLiteral("Ran in: ");
        break;
    }
    // A long path is shortened in its middle, where the name of the file stays readable; the
    // whole path is in the tool tip.
    static_cast<OutputLine *>(output_label)->set_line(caption + shown, OUTPUT_LINE_WIDTH);
    output_label->setToolTip(shown);
    open_file_btn->setVisible(_output_kind == OutputKind::File);
    _output_row->show();
}

void ProcessRunner::set_error(const QString &text)
{
    set_running(false);
    status_label->setText(failure_status_text(text));
    status_label->setStyleSheet(label_style(DANGER, 13, 700));
}

void ProcessRunner::connect_worker(Job *job)
{
    if (_cancel_connection)
        disconnect(_cancel_connection);
    _cancel_connection = {};
    _output_path.clear();
    if (!job)
        return;

    // The job object lives on this thread but emits from its own: queue explicitly, so every
    // signal reaches the widgets on the GUI thread in emission order.
    // Log text and percentages come in batches: one call appends and scrolls once for all of them.
    // The job sends its next batch only after this one has been handled here, and leaves out
    // what the log would drop anyway.
    connect(
        job,
        &Job::output_batch,
        this,
        [this](const QStringList &texts, double percent, qint64 left_out, qsizetype left_out_at) {
            log->append_lines(texts, left_out, left_out_at);
            set_progress(percent);
        },
        Qt::QueuedConnection);
    connect(
        job,
        &Job::pace,
        this,
        [this](const JobPace &pace) {
            // Only the pace of a job that runs; one that came late for an ended job is dropped.
            if (!cancel_btn->isHidden() && !_preparing)
                _show_pace(pace_line(pace));
        },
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
