#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace reelsmith {

// Splits a child's output into lines as it arrives: "\n", "\r" and "\r\n" each end a line, also
// when the "\r" and the "\n" come in different reads. Each complete line is returned with a single
// "\n" as soon as its terminator has been read.
//
// The split happens on the raw bytes (a line break is one ASCII byte in every system encoding, and
// never part of a multi-byte character), and each complete line is decoded in one piece, so a
// character split across two reads survives. Bytes that do not decode become U+FFFD.
//
// A line is bounded: of a line longer than the bound only its start is kept (a byte sequence that
// a UTF-8 character would continue past the bound is dropped whole) and cut_marker() telling how
// many bytes were cut is put behind it. While a line is still open the splitter holds no more than
// that start and a count of the rest, so a child that writes megabytes without a break costs
// neither memory nor, further on, the log view's time.
class LineSplitter
{
public:
    // The longest line start kept, in bytes: four times the longest line ffmpeg's log writes in
    // one call, so its status, info and debug lines are never cut.
    static constexpr qsizetype MAX_LINE_BYTES = 4096;

    explicit LineSplitter(qsizetype max_line_bytes = MAX_LINE_BYTES);

    // The lines completed by data, in order.
    QStringList feed(const QByteArray &data);

    // The unterminated rest at the end of the stream (without a line feed), if any.
    QStringList finish();

    // What follows the kept start of a line of which bytes were cut.
    static QString cut_marker(qint64 bytes);

private:
    // Adds bytes of the open line: keeps them up to the bound, counts the rest.
    void _take(const char *data, qsizetype size);

    // The open line decoded in one piece, with its cut marker, ending in a single "\n" when it
    // was terminated; the open line is empty afterwards.
    QString _complete_line(bool terminated);

    qsizetype _max_line_bytes;
    QStringDecoder _decoder{QStringConverter::System};
    QByteArray _pending;
    qint64 _cut = 0; // bytes of the open line past the kept start
    bool _last_was_cr = false;
};

} // namespace reelsmith
