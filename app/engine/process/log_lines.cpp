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

} // namespace reelsmith
