#include "app/engine/process/line_splitter.h"

#include <QLocale>

#include <algorithm>

namespace reelsmith {

namespace {

bool is_break(char c)
{
    return c == '\r' || c == '\n';
}

// A byte that continues a UTF-8 character (10xxxxxx).
bool continues_character(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

LineSplitter::LineSplitter(qsizetype max_line_bytes)
    : _max_line_bytes(std::max<qsizetype>(1, max_line_bytes))
{
}

QStringList LineSplitter::feed(const QByteArray &data)
{
    QStringList lines;
    const char *at = data.constData();
    const char *const end = at + data.size();
    if (at == end)
        return lines;

    // The "\n" of a "\r\n" whose "\r" ended the previous read: that line has been handed on.
    if (_last_was_cr && *at == '\n')
        ++at;
    _last_was_cr = false;

    while (at < end) {
        const char *const line_end = std::find_if(at, end, is_break);
        _take(at, line_end - at);
        if (line_end == end)
            break;
        lines.append(_complete_line(true));
        at = line_end + 1;
        if (*line_end == '\r') {
            if (at < end && *at == '\n')
                ++at;
            else if (at == end)
                _last_was_cr = true;
        }
    }
    return lines;
}

QStringList LineSplitter::finish()
{
    _last_was_cr = false;
    if (_pending.isEmpty() && _cut == 0)
        return {};
    return {_complete_line(false)};
}

QString LineSplitter::cut_marker(qint64 bytes)
{
    return QStringLiteral(" \u2026 (%1 bytes cut from this line)")
        .arg(QLocale(QLocale::English).toString(bytes));
}

void LineSplitter::_take(const char *data, qsizetype size)
{
    if (_cut > 0) {
        _cut += size;
        return;
    }
    const qsizetype room = _max_line_bytes - _pending.size();
    if (size <= room) {
        _pending.append(data, size);
        return;
    }
    _pending.append(data, room);
    _cut = size - room;
    // Keep whole characters: when the first cut byte continues a UTF-8 character, the kept start
    // ends inside it; drop that character's bytes from the start too (at most three).
    if (continues_character(data[room])) {
        qsizetype drop = 0;
        while (drop < 3 && drop < _pending.size() &&
               continues_character(_pending.at(_pending.size() - 1 - drop)))
            ++drop;
        if (drop < _pending.size() &&
            (static_cast<unsigned char>(_pending.at(_pending.size() - 1 - drop)) & 0xC0) == 0xC0)
            ++drop; // the lead byte
        else
            drop = 0; // not a UTF-8 sequence: leave the bytes to the decoder
        _pending.chop(drop);
        _cut += drop;
    }
}

QString LineSplitter::_complete_line(bool terminated)
{
    // Decoded with a line feed behind it, so that an incomplete character at the very end turns
    // into U+FFFD instead of staying behind in the decoder (where it would swallow the next
    // line's first byte); the line feed is then dropped again.
    _pending.append('\n');
    QString text = _decoder.decode(_pending);
    text.chop(1);
    _pending.clear();
    if (_cut > 0) {
        text += cut_marker(_cut);
        _cut = 0;
    }
    if (terminated)
        text.append(QLatin1Char('\n'));
    return text;
}

} // namespace reelsmith
