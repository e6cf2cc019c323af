// probe_file against a bare ffprobe run with the same arguments, interleaved round by round, on a
// small clip made by ffmpeg. probe_file also searches for ffprobe (its -version verdict is
// remembered after the first search) and parses the JSON; the bare run only starts ffprobe and
// waits for it. The clip is touched before every probe_file round, so that each runs ffprobe (a
// probe of an unchanged file is remembered; that case is timed apart). A 100-file batch as a page
// prepares it (probe_files with as many at a time as the machine has cores) against 100 sequential
// bare runs is bench_batch_probe.
//
// Usage: bench_probe [rounds]

#include "app/engine/media/probe.h"
#include "app/engine/system/locate.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace reelsmith;
using namespace reelsmith::bench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    QTemporaryDir folder;
    use_private_settings(folder.filePath(QStringLiteral("settings")));
    const QString clip = folder.filePath(QStringLiteral("clip.mp4"));
    make_clip(clip, 2.0);

    // The first search of the process runs ffprobe -version; timed apart.
    qint64 start = monotonic_ns();
    if (!probe_file(clip)) {
        std::fprintf(stderr, "probe_file failed\n");
        return 2;
    }
    const double cold = (monotonic_ns() - start) / 1e6;
    const QString ffprobe = program_to_start(find_ffprobe().value_or(QString()));

    const auto samples = interleave(rounds,
                                    {[&] {
                                         touch(clip);
                                         const qint64 begin = monotonic_ns();
                                         if (!probe_file(clip))
                                             std::exit(2);
                                         return (monotonic_ns() - begin) / 1e6;
                                     },
                                     [&] {
                                         const qint64 begin = monotonic_ns();
                                         bare_probe(ffprobe, clip);
                                         return (monotonic_ns() - begin) / 1e6;
                                     }});
    const double probe = median(samples[0]);
    const double bare = median(samples[1]);
    std::vector<double> differences;
    for (std::size_t i = 0; i < samples[0].size(); ++i)
        differences.push_back(samples[0][i] - samples[1][i]);

    // The two steps probe_file adds around the ffprobe run, timed alone.
    constexpr int REPEATS = 200;
    start = monotonic_ns();
    for (int i = 0; i < REPEATS; ++i)
        find_ffprobe();
    const double search = (monotonic_ns() - start) / 1e6 / REPEATS;
    start = monotonic_ns();
    for (int i = 0; i < REPEATS; ++i) {
        if (!probe_file(clip))
            return 2;
    }
    const double remembered = (monotonic_ns() - start) / 1e6 / REPEATS;
    QProcess ffprobe_run;
    ffprobe_run.start(ffprobe, probe_arguments(clip));
    ffprobe_run.waitForFinished(-1);
    const QByteArray json = ffprobe_run.readAllStandardOutput();
    start = monotonic_ns();
    for (int i = 0; i < REPEATS; ++i)
        parse_probe_output(clip, json);
    const double parse = (monotonic_ns() - start) / 1e6 / REPEATS;
    say(QStringLiteral("first probe_file of the process (with the -version check): %1 ms")
            .arg(fixed(cold)));
    say(QStringLiteral("probe_file %1 ms, bare ffprobe %2 ms (medians of %3 interleaved rounds); "
                       "probe_file - bare: middle half of the rounds from %4 to %5 ms")
            .arg(fixed(probe, 2), fixed(bare, 2))
            .arg(rounds)
            .arg(fixed(quantile(differences, 0.25), 2), fixed(quantile(differences, 0.75), 2)));
    say(QStringLiteral("what probe_file adds, timed alone: the search for ffprobe (verdict "
                       "remembered) %1 ms, parsing its JSON (%2 bytes) %3 ms")
            .arg(fixed(search, 3))
            .arg(json.size())
            .arg(fixed(parse, 3)));
    say(QStringLiteral("probe_file of the unchanged clip (its record remembered): %1 ms")
            .arg(fixed(remembered, 3)));
    report(
        QStringLiteral("probe_file / bare ffprobe run"),
        QStringLiteral("%1 (%2 ms / %3 ms)").arg(fixed(probe / bare, 3), fixed(probe), fixed(bare)),
        QStringLiteral("<= 1.1"),
        probe / bare <= 1.1);
    return 0;
}
