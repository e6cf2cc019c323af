// The line splitter fed the same stream in random chunks: every line ends with one line feed
// (only the last may have none), and joining the lines without their ends gives the stream
// without its line ends, whatever the chunking.

#include "app/engine/process/line_splitter.h"
#include "fuzz_support.h"

using namespace reelsmith;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // ASCII only: a character split by a line end cannot be compared after decoding.
    std::string stream = data.ConsumeRandomLengthString(4096);
    for (char &c : stream)
        c = char(c & 0x7F);

    LineSplitter splitter;
    QStringList lines;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t chunk =
            data.remaining_bytes() > 0 ? data.ConsumeIntegralInRange<std::size_t>(1, 64) : 4096;
        const std::size_t take = std::min(chunk, stream.size() - at);
        lines += splitter.feed(QByteArray(stream.data() + at, qsizetype(take)));
        at += take;
    }
    lines += splitter.finish();

    QString joined;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const bool last = i == lines.size() - 1;
        fuzz::check(last || line.endsWith(u'\n'), "a line that is not the last ends in \\n", line);
        QString body = line;
        if (body.endsWith(u'\n'))
            body.chop(1);
        fuzz::check(!body.contains(u'\n') && !body.contains(u'\r'), "one line per line", line);
        joined += body;
    }
    QString expected = QString::fromLatin1(stream.data(), qsizetype(stream.size()));
    expected.remove(u'\r');
    expected.remove(u'\n');
    fuzz::check(joined == expected, "the lines hold the whole stream", expected);
    return 0;
}
