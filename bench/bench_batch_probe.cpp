// Preparing a 100-file batch as the pages do it at start (probe_files, as many probes at a time
// as QThread::idealThreadCount() says) against 100 sequential bare ffprobe runs with the same
// arguments, interleaved round by round. The 100 inputs are copies of one small clip made by
// ffmpeg, touched before every probe_files round so that each file is probed (a probe of an
// unchanged file is remembered); the same batch prepared again unchanged is timed apart.
//
// Usage: bench_batch_probe [rounds] [files]

#include "app/engine/media/probe.h"
#include "app/engine/system/locate.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using namespace reelsmith;
using namespace reelsmith::bench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int files = argc > 2 ? std::atoi(argv[2]) : 100;
    QTemporaryDir folder;
    use_private_settings(folder.filePath(QStringLiteral("settings")));
    const QString clip = folder.filePath(QStringLiteral("clip.mp4"));
    make_clip(clip, 2.0);
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        paths << folder.filePath(QStringLiteral("input %1.mp4").arg(i, 3, 10, QLatin1Char('0')));
        QFile::copy(clip, paths.back());
    }
    const int cores = QThread::idealThreadCount();
    // The window's status check and the input's probe have run the -version checks before a
    // batch starts.
    const QString ffprobe = program_to_start(find_ffprobe().value_or(QString()));
    find_ffmpeg();

    const auto samples = interleave(rounds,
                                    {[&] {
                                         for (const QString &path : std::as_const(paths))
                                             touch(path);
                                         const qint64 begin = monotonic_ns();
                                         const auto infos = probe_files(paths, cores);
                                         for (const auto &info : infos) {
                                             if (!info)
                                                 std::exit(2);
                                         }
                                         return (monotonic_ns() - begin) / 1e6;
                                     },
                                     [&] {
                                         const qint64 begin = monotonic_ns();
                                         for (const QString &path : std::as_const(paths))
                                             bare_probe(ffprobe, path);
                                         return (monotonic_ns() - begin) / 1e6;
                                     }});
    const double batch = median(samples[0]);
    const double sequential = median(samples[1]);
    std::vector<double> again;
    for (int i = 0; i < rounds; ++i) {
        const qint64 begin = monotonic_ns();
        const auto infos = probe_files(paths, cores);
        again.push_back((monotonic_ns() - begin) / 1e6);
        for (const auto &info : infos) {
            if (!info)
                std::exit(2);
        }
    }
    say(QStringLiteral("%1 files, %2 cores (QThread::idealThreadCount): probe_files %3 ms, %1 "
                       "sequential bare ffprobe runs %4 ms (medians of %5 interleaved rounds)")
            .arg(files)
            .arg(cores)
            .arg(fixed(batch), fixed(sequential))
            .arg(rounds));
    say(QStringLiteral("the same %1 files prepared again, unchanged (their records remembered): "
                       "%2 ms (median of %3 rounds)")
            .arg(files)
            .arg(fixed(median(again), 2))
            .arg(rounds));
    report(QStringLiteral("%1-file batch prepared / %1 sequential bare ffprobe runs (%2 cores)")
               .arg(files)
               .arg(cores),
           QStringLiteral("%1 (%2 ms / %3 ms)")
               .arg(fixed(batch / sequential, 3), fixed(batch, 0), fixed(sequential, 0)),
           QStringLiteral("<= 0.5 on 4 or more cores"),
           cores < 4                   ? Verdict::NotJudged
           : batch / sequential <= 0.5 ? Verdict::Met
                                       : Verdict::Missed);
    return 0;
}
