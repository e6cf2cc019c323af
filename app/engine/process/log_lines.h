#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <utility>

namespace reelsmith {

// How a job's log texts become the lines of the job panel's log view, and how much of a long log
// the view keeps. Jobs use the same rule to leave out, before their texts cross threads, exactly
// the lines the view would drop.

// How many lines the log view keeps at its start and at its end once a log outgrows both; between
// them one line tells how many were left out.
inline constexpr int LOG_HEAD_LINES = 500;
inline constexpr int LOG_TAIL_LINES = 5000;

// The lines text shows as: the text without its trailing white space, split where the view's
// document starts a new paragraph ("\n", "\r", "\r\n", U+2029). Always at least one line (an
// empty or blank text shows as one empty line).
QStringList log_view_lines(const QString &text);

// How many lines log_view_lines(text) gives, without building them.
qsizetype log_view_line_count(const QString &text);

// Log texts held as the log view would keep them: the texts of the log's first LOG_HEAD_LINES
// lines, the number of lines left out, and the texts of its newest LOG_TAIL_LINES lines.
class BoundedLog
{
public:
    // What take() hands over: left_out lines were left out before texts[left_out_at].
    struct Taken
    {
        QStringList texts;
        qint64 left_out = 0;
        qsizetype left_out_at = 0;
    };

    void add(const QString &text);
    // Lines left out before they came here (past the head: at least LOG_TAIL_LINES newer follow);
    // the tail held so far is left out with them.
    void add_left_out(qint64 lines);
    // Texts as take() hands them (or a job's output_batch carries them), in order: left_out lines
    // were left out before texts[left_out_at] (after the last text when left_out_at is past it).
    void add(const QStringList &texts, qint64 left_out, qsizetype left_out_at);
    bool has_texts() const { return !_head.isEmpty() || !_tail.empty(); }
    // Everything held, in order, and holds nothing more. The head's line count stays, so that
    // texts that come later go to the tail once the head is full.
    Taken take();

private:
    QStringList _head;
    // Log view lines that went into the head since the start, taken or not.
    qint64 _head_lines = 0;
    std::deque<std::pair<QString, qsizetype>> _tail;
    qsizetype _tail_lines = 0;
    qint64 _left_out = 0;
};

} // namespace reelsmith
