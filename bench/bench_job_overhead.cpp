// What a job adds to the ffmpeg command it runs: the same encode run as an FFmpegWorker (search
// for ffmpeg, job thread, line splitting, batched output, final signal delivered on the main
// thread) and run directly with QProcess (same program, "-y", "-hide_banner" and arguments),
// interleaved round by round. A short (about 0.3 s) and a long (about 3 s) encode of lavfi
// sources into a temporary folder.
//
// Usage: bench_job_overhead [short_rounds] [long_rounds]

#include "app/engine/process/worker.h"
#include "app/engine/system/locate.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace reelsmith;
using namespace reelsmith::bench;

namespace {

struct Encode
{
    QString name;
    // The arguments before the output file, and the output's extension ("" for the null muxer,
    // which writes nothing).
    QStringList args;
    QString extension;
    double duration = 0.0;
    int rounds = 0;
};

QStringList encode_args(const Encode &encode, const QString &folder, const QString &stem)
{
    if (encode.extension.isEmpty())
        return encode.args +
               QStringList{QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")};
    return encode.args + QStringList{QDir(folder).filePath(stem + encode.extension)};
}

QStringList x264_encode(const QString &source,
                        const QString &seconds,
                        const QString &preset,
                        const QString &threads)
{
    return {QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            source,
            QStringLiteral("-t"),
            seconds,
            QStringLiteral("-c:v"),
            QStringLiteral("libx264"),
            QStringLiteral("-preset"),
            preset,
            QStringLiteral("-threads"),
            threads};
}

// Start to the final signal's arrival on this thread, in ms.
double run_job(const QStringList &args, double duration, qint64 *texts)
{
    QEventLoop loop;
    auto *job = new FFmpegWorker(args, duration);
    bool ok = false;
    QObject::connect(job, &Job::output_batch, &loop, [texts](const QStringList &batch, double) {
        *texts += batch.size();
    });
    QObject::connect(job, &Job::finished_ok, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(job, &Job::finished_error, &loop, [&](const QString &message) {
        std::fprintf(stderr, "job failed: %s\n", qPrintable(message));
        loop.quit();
    });
    const qint64 start = monotonic_ns();
    job->start();
    loop.exec();
    const qint64 end = monotonic_ns();
    job->wait();
    delete job;
    if (!ok)
        std::exit(2);
    return (end - start) / 1e6;
}

double run_direct(const QString &ffmpeg, const QStringList &args)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    const qint64 start = monotonic_ns();
    process.start(ffmpeg, QStringList{QStringLiteral("-y"), QStringLiteral("-hide_banner")} + args);
    process.waitForFinished(-1);
    const qint64 end = monotonic_ns();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
        std::exit(2);
    }
    return (end - start) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    use_private_settings(folder.filePath(QStringLiteral("settings")));
    const QString ffmpeg = require_program(QStringLiteral("ffmpeg"));

    const int short_rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    const int long_rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    const std::vector<Encode> encodes = {
        // A command that does next to nothing: what remains is the fixed cost alone.
        {QStringLiteral("near-empty command"),
         {QStringLiteral("-f"),
          QStringLiteral("lavfi"),
          QStringLiteral("-i"),
          QStringLiteral("nullsrc=size=16x16:rate=25"),
          QStringLiteral("-frames:v"),
          QStringLiteral("1")},
         QString(),
         0.04,
         short_rounds * 2},
        {QStringLiteral("0.3 s encode"),
         x264_encode(QStringLiteral("testsrc2=size=640x360:rate=25"),
                     QStringLiteral("3"),
                     QStringLiteral("veryfast"),
                     QStringLiteral("1")),
         QStringLiteral(".mp4"),
         3.0,
         short_rounds},
        {QStringLiteral("3 s encode"),
         x264_encode(QStringLiteral("testsrc2=size=1280x720:rate=25"),
                     QStringLiteral("5"),
                     QStringLiteral("fast"),
                     QStringLiteral("1")),
         QStringLiteral(".mp4"),
         5.0,
         long_rounds},
    };

    // The first job of a process runs the -version check (in the application the window's status
    // check has done it, in the background); it is timed apart, once.
    {
        qint64 texts = 0;
        const QStringList args = encode_args(encodes[1], folder.path(), QStringLiteral("cold"));
        const double cold = run_job(args, encodes[1].duration, &texts);
        const double direct = run_direct(ffmpeg, args);
        say(QStringLiteral(
                "first job of the process (with the -version check): %1 ms, direct %2 ms")
                .arg(fixed(cold), fixed(direct)));
    }

    for (const Encode &encode : encodes) {
        const QStringList job_args = encode_args(encode, folder.path(), QStringLiteral("job"));
        const QStringList direct_args =
            encode_args(encode, folder.path(), QStringLiteral("direct"));
        qint64 texts = 0;
        const auto samples = interleave(encode.rounds,
                                        {[&] { return run_job(job_args, encode.duration, &texts); },
                                         [&] { return run_direct(ffmpeg, direct_args); }});
        std::vector<double> differences;
        for (std::size_t i = 0; i < samples[0].size(); ++i)
            differences.push_back(samples[0][i] - samples[1][i]);
        const double job = median(samples[0]);
        const double direct = median(samples[1]);
        const double cost = median(differences);
        say(QStringLiteral("%1: job %2 ms, direct %3 ms (medians of %4 interleaved rounds; "
                           "%5 log texts a job); job - direct: median %6 ms, middle half of the "
                           "rounds from %7 to %8 ms")
                .arg(encode.name, fixed(job), fixed(direct))
                .arg(encode.rounds)
                .arg(texts / std::max(encode.rounds, 1))
                .arg(fixed(cost),
                     fixed(quantile(differences, 0.25)),
                     fixed(quantile(differences, 0.75))));
        const auto signed_ms = [](double value) {
            return (value >= 0 ? QStringLiteral("+") : QString()) + fixed(value);
        };
        const auto [low, high] = median_interval(differences);
        report(QStringLiteral("job fixed cost over ffmpeg run directly, ") + encode.name,
               QStringLiteral("%1 ms (95 % interval %2 to %3 ms; ratio %4)")
                   .arg(signed_ms(cost), signed_ms(low), signed_ms(high), fixed(job / direct, 3)),
               QStringLiteral("<= +15 ms"),
               verdict_at_most(differences, 15.0));
    }
    return 0;
}
