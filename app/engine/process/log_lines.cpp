/*
 * Cuts log text into lines and holds a long log as a start, a count of lines left out and an end.
 * Texts are stored whole and only counted in lines, so the kept parts can run past their bounds.
 * Counting and splitting share one walk, which keeps the two in agreement.
 */
#include "app/engine/process/log_lines.h"

namespace reelsmith {

namespace {

// Calls on_line(start, length) for every line of text as the log view shows it.
template <typename OnLine> void for_each_view_line(const QString &text, OnLine on_line)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    qsizetype start = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r' && c != QChar::ParagraphSeparator)
            continue;
        on_line(start, i - start);
        // Steps over the second half of a pair: "a\r\n\nb\n" gives (0, 1), (3, 0) and (4, 1).
        if (c == u'\r' && i + 1 < end && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    on_line(start, end - start);
}

} // namespace

QStringList log_view_lines(const QString &text)
{
    QStringList lines;
    for_each_view_line(
        text, [&](qsizetype start, qsizetype length) { lines.append(text.mid(start, length)); });
    return lines;
}

qsizetype log_view_line_count(const QString &text)
{
    qsizetype count = 0;
    for_each_view_line(text, [&count](qsizetype, qsizetype) { ++count; });
    return count;
}

void BoundedLog::add(const QString &text)
{
    const qsizetype lines = log_view_line_count(text);
    // Tested before the text is added: at 499 lines, a text of 10 still joins whole, making 509.
    if (_head_lines < LOG_HEAD_LINES) {
        _head.append(text);
        _head_lines += lines;
        return;
    }
    // The newest text always stays, as the tail without it counts 0. Texts of 3000, 2500 and 2600
    // lines lose only the first: 5100 remain, then 2600 would be too few.
    _tail.emplace_back(text, lines);
    _tail_lines += lines;
    // The oldest text goes when the newer ones fill the tail without it.
    while (_tail_lines - _tail.front().second >= LOG_TAIL_LINES) {
        _left_out += _tail.front().second;
        _tail_lines -= _tail.front().second;
        _tail.pop_front();
    }
}

void BoundedLog::add_left_out(qint64 lines)
{
    if (lines <= 0)
        return;
    // There is only one gap, so older tail texts must be counted into it.
    for (const auto &[text, count] : _tail)
        _left_out += count;
    _tail.clear();
    _tail_lines = 0;
    _left_out += lines;
}

void BoundedLog::add(const QStringList &texts, qint64 left_out, qsizetype left_out_at)
{
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i == left_out_at)
            add_left_out(left_out);
        add(texts.at(i));
    }
    if (left_out_at >= texts.size())
        add_left_out(left_out);
}

BoundedLog::Taken BoundedLog::take()
{
    Taken taken{.texts = std::exchange(_head, {}), .left_out = std::exchange(_left_out, 0)};
    // Read before the tail's texts are appended, so it marks the head's end.
    taken.left_out_at = taken.texts.size();
    taken.texts.reserve(taken.texts.size() + qsizetype(_tail.size()));
    for (auto &[text, lines] : _tail)
        taken.texts.append(std::move(text));
    _tail.clear();
    _tail_lines = 0;
    return taken;
}

} // namespace reelsmith
