#pragma once

#include <QString>
#include <QStringList>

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

} // namespace reelsmith
