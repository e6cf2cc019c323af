// The concat list of a stream-copy merge: one line per path, and ffmpeg's reading of each line
// (a single-quoted word in which '\'' stands for one quote) gives back the path exactly.

#include "app/engine/commands/concat_list.h"
#include "fuzz_support.h"

using namespace reelsmith;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    QStringList paths;
    while (data.remaining_bytes() > 0 && paths.size() < 8) {
        QString path = fuzz::path_like(data);
        // Paths with line breaks are refused before a list is written.
        path.remove(u'\n');
        path.remove(u'\r');
        paths << path;
    }
    const QString text = QString::fromUtf8(concat_list_text(paths, Platform::Posix));
    QStringList lines = text.split(u'\n');
    fuzz::check(
        !lines.isEmpty() && lines.takeLast().isEmpty(), "every line ends in a line feed", text);
    fuzz::check(lines.size() == paths.size(), "one line per path", text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        fuzz::check(line.startsWith(QLatin1String("file '")) && line.endsWith(u'\''),
                    "a quoted file line",
                    line);
        QString word = line.mid(6, line.size() - 7);
        word.replace(QStringLiteral("'\\''"), QStringLiteral("'"));
        fuzz::check(word == paths[i], "the line reads back as the path", line);
    }
    return 0;
}
