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
class LineSplitter
{
public:
    // The lines completed by data, in order.
    QStringList feed(const QByteArray &data);

    // The unterminated rest at the end of the stream (without a line feed), if any.
    QStringList finish();

private:
    // Decodes one complete line, bytes and terminator, and ends it with a single "\n".
    QString _decode_line(const QByteArray &bytes);

    QStringDecoder _decoder{QStringConverter::System};
    QByteArray _pending;
    bool _last_was_cr = false;
};

} // namespace reelsmith
