// Measures the two steps every line of ffmpeg's standard error goes through: splitting the raw
// bytes into lines on the job thread, and appending the lines to a job panel's log on the GUI
// thread, one at a time and in batches as the job panel receives them (a job sends what it read
// every 30 ms: about 600 lines at 20,000 lines/s, 3,000 at 100,000). ffmpeg at its default level
// writes a status line a few times a second; at "-loglevel debug" it writes thousands of lines a
// second, and the log must keep up.
//
// Usage: bench_log_lines [lines]   (run with QT_QPA_PLATFORM=offscreen on a machine without a
// display)

#include "app/engine/process/line_splitter.h"
#include "app/widgets/common/process_runner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

using namespace reelsmith;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;

    QByteArray stream;
    for (int i = 0; i < lines; ++i) {
        stream += "frame=" + QByteArray::number(i) +
                  " fps=25 q=28.0 size=" + QByteArray::number(i * 3) +
                  "kB time=00:00:" + QByteArray::number(i % 60) +
                  ".00 bitrate=1024.0kbits/s speed=1.0x\r";
    }

    // Job thread: the stream arrives in reads of 4 KiB, as from a pipe.
    QElapsedTimer timer;
    timer.start();
    LineSplitter splitter;
    QStringList all;
    for (qsizetype at = 0; at < stream.size(); at += 4096)
        all += splitter.feed(stream.mid(at, 4096));
    all += splitter.finish();
    const double split_ms = timer.nsecsElapsed() / 1e6;

    // GUI thread: every line appended and scrolled into view, as the panel does.
    LogConsole console;
    console.resize(800, 180);
    console.show();
    timer.restart();
    for (const QString &line : std::as_const(all))
        console.append_line(line);
    app.processEvents();
    const double append_ms = timer.nsecsElapsed() / 1e6;

    std::printf(
        "lines: %lld (%.1f MiB)\n", static_cast<long long>(all.size()), stream.size() / 1048576.0);
    std::printf("split:  %8.1f ms  %10.0f lines/s\n", split_ms, all.size() / (split_ms / 1000));
    std::printf("append one by one:          %8.1f ms  %10.0f lines/s\n",
                append_ms,
                all.size() / (append_ms / 1000));

    for (const qsizetype batch : {qsizetype(600), qsizetype(3000)}) {
        LogConsole batched;
        batched.resize(800, 180);
        batched.show();
        app.processEvents();
        timer.restart();
        double longest_ms = 0;
        for (qsizetype at = 0; at < all.size(); at += batch) {
            QElapsedTimer one;
            one.start();
            batched.append_lines(all.mid(at, batch));
            app.processEvents();
            longest_ms = std::max(longest_ms, one.nsecsElapsed() / 1e6);
        }
        const double batched_ms = timer.nsecsElapsed() / 1e6;
        std::printf("append in batches of %4lld: %8.1f ms  %10.0f lines/s, longest batch %.1f ms\n",
                    static_cast<long long>(batch),
                    batched_ms,
                    all.size() / (batched_ms / 1000),
                    longest_ms);
    }
    return all.size() == lines ? 0 : 1;
}
