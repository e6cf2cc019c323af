#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace reelsmith {

// Splits a child's output into lines as it arrives: "\n", "\r" and "\r\n" each end a line, also
// when the "\r" and the "\n" come in different reads. Each complete line is returned with a single
// "\n". Bytes are decoded statefully, so a character split across two reads survives.
class LineSplitter
{
public:
    LineSplitter();

    // The lines completed by data, in order.
    QStringList feed(const QByteArray &data);

    // The unterminated rest at the end of the stream (without a line feed), if any.
    QStringList finish();

private:
    QStringDecoder _decoder;
    QString _pending;
    bool _last_was_cr = false;
};

} // namespace reelsmith
