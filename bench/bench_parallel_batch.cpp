// A Convert batch (build_convert_command with the page's defaults: automatic codecs into MP4) of
// 50 one-second 320x240 clips, run by the FFmpegWorker one file at a time and four at a time,
// interleaved round by round; with "large", also four 10 s 1080p encodes at N = 1 and N = 4. Each
// run is timed from start to the final signal; every output is written into a fresh folder.
//
// Usage: bench_parallel_batch [rounds] [files] [large]

#include "app/engine/commands/convert_command.h"
#include "app/engine/process/worker.h"
#include "app/engine/system/locate.h"
#include "support/bench_support.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace reelsmith;
using namespace reelsmith::bench;

namespace {

// Runs the batch of inputs (each converted into a new folder) at_once files at a time; returns the
// wall time in ms. Exits the benchmark when the batch does not succeed.
double run_batch(const QStringList &inputs, double seconds, int at_once, const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    JobPlan plan{.output = folder, .output_kind = JobOutputKind::Folder};
    for (const QString &input : inputs) {
        const QString output = QDir(folder).filePath(QFileInfo(input).completeBaseName() +
                                                     QStringLiteral("_converted.mp4"));
        plan.tasks.push_back(
            {.args = build_convert_command({.input_path = input, .output_path = output}),
             .duration = seconds,
             .planned_output = output});
    }
    // The final signal comes from the job's thread: received by an object of this thread, it is
    // queued here, where the wait below reads what it wrote. Declared before the worker, so that
    // it outlives it.
    QObject receiver;
    FFmpegWorker worker(std::move(plan));
    worker.set_tasks_at_once(at_once);
    QString verdict;
    bool ok = false;
    QObject::connect(&worker, &Job::finished_ok, &receiver, [&](const QString &message) {
        verdict = message;
        ok = true;
    });
    QObject::connect(&worker, &Job::finished_error, &receiver, [&](const QString &message) {
        verdict = message;
    });
    const qint64 begin = monotonic_ns();
    worker.start();
    if (!QTest::qWaitFor([&] { return !verdict.isEmpty(); }, 3600 * 1000) || !ok) {
        std::fprintf(stderr, "the batch failed: %s\n", qPrintable(verdict));
        std::exit(2);
    }
    const double ms = (monotonic_ns() - begin) / 1e6;
    worker.wait();
    return ms;
}

// Runs N = 1 and N = 4 interleaved; reports the medians and their ratio.
void compare(const QString &what,
             const QStringList &inputs,
             double seconds,
             int rounds,
             const QString &folder)
{
    const auto samples = interleave(rounds,
                                    {[&] { return run_batch(inputs, seconds, 1, folder); },
                                     [&] { return run_batch(inputs, seconds, 4, folder); }});
    const double one = median(samples[0]);
    const double four = median(samples[1]);
    say(QStringLiteral("%1: one at a time %2 ms, four at a time %3 ms (medians of %4 rounds)")
            .arg(what, fixed(one, 0), fixed(four, 0))
            .arg(rounds));
    report(QStringLiteral("%1, four at once ÷ one at a time (%2 cores)")
               .arg(what)
               .arg(QThread::idealThreadCount()),
           QStringLiteral("%1 (%2 ms / %3 ms)")
               .arg(fixed(four / one, 3), fixed(four, 0), fixed(one, 0)),
           QStringLiteral("< 1"),
           four < one);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const int files = argc > 2 ? std::atoi(argv[2]) : 50;
    const bool large = argc > 3 && std::strcmp(argv[3], "large") == 0;
    QTemporaryDir folder;
    use_private_settings(folder.filePath(QStringLiteral("settings")));
    find_ffmpeg();

    const QString clip = folder.filePath(QStringLiteral("clip.mp4"));
    make_clip(clip, 1.0);
    QStringList inputs;
    for (int i = 0; i < files; ++i) {
        inputs << folder.filePath(QStringLiteral("input %1.mp4").arg(i, 3, 10, QLatin1Char('0')));
        QFile::copy(clip, inputs.back());
    }
    compare(QStringLiteral("Convert batch of %1 one-second 320x240 clips").arg(files),
            inputs,
            1.0,
            rounds,
            folder.filePath(QStringLiteral("out")));

    if (large) {
        QStringList big;
        for (int i = 0; i < 4; ++i) {
            big << folder.filePath(QStringLiteral("big %1.mp4").arg(i));
            if (!test::make_clip(big.back(),
                                 10.0,
                                 {"-c:v", "libx264", "-preset", "ultrafast"},
                                 true,
                                 QStringLiteral("1920x1080"))) {
                std::fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(big.back()));
                return 2;
            }
        }
        compare(QStringLiteral("Convert batch of four 10 s 1080p clips"),
                big,
                10.0,
                std::max(1, rounds / 3),
                folder.filePath(QStringLiteral("out big")));
    }
    return 0;
}
