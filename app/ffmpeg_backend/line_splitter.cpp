#include "app/ffmpeg_backend/line_splitter.h"

namespace reelsmith {

QStringList LineSplitter::feed(const QByteArray &data)
{
    QStringList lines;
    const qsizetype size = data.size();
    if (size == 0)
        return lines;

    qsizetype start = 0;
    // The "\n" of a "\r\n" whose "\r" ended the previous read: that line has been handed on.
    if (_last_was_cr && data.at(0) == '\n')
        start = 1;
    _last_was_cr = false;

    for (qsizetype i = start; i < size; ++i) {
        const char c = data.at(i);
        if (c != '\r' && c != '\n')
            continue;
        _pending.append(data.constData() + start, i - start + 1);
        lines.append(_decode_line(_pending));
        _pending.clear();
        if (c == '\r') {
            if (i + 1 < size && data.at(i + 1) == '\n')
                ++i;
            else if (i + 1 == size)
                _last_was_cr = true;
        }
        start = i + 1;
    }
    _pending.append(data.constData() + start, size - start);
    return lines;
}

QStringList LineSplitter::finish()
{
    _last_was_cr = false;
    if (_pending.isEmpty())
        return {};
    // Decoded with a line feed behind it, so that an incomplete character at the very end turns
    // into U+FFFD instead of staying behind in the decoder; the line feed is then dropped again.
    QString text = _decoder.decode(_pending + '\n');
    _pending.clear();
    text.chop(1);
    return {text};
}

QString LineSplitter::_decode_line(const QByteArray &bytes)
{
    QString text = _decoder.decode(bytes);
    text.chop(1);
    text.append(QLatin1Char('\n'));
    return text;
}

} // namespace reelsmith
