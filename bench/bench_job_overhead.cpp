// What a job adds to the ffmpeg command it runs: the same encode run as an FFmpegWorker (search
// for ffmpeg, job thread, line splitting, batched output, final signal delivered on the main
// thread) and run directly with QProcess (same program, "-y", "-hide_banner" and arguments),
// interleaved round by round. A short (about 0.3 s) and a long (about 3 s) encode of lavfi
// sources into a temporary folder.
//
// Usage: bench_job_overhead [short_rounds] [long_rounds]

#include "app/ffmpeg_backend/locate.h"
#include "app/ffmpeg_backend/worker.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

using namespace reelsmith;
using namespace reelsmith::bench;

namespace {

struct Encode
{
    QString name;
    QString source; // lavfi source
    QString seconds;
    QString preset;
    QString threads;
    int rounds = 0;
};

QStringList encode_args(const Encode &encode, const QString &output)
{
    return {QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            encode.source,
            QStringLiteral("-t"),
            encode.seconds,
            QStringLiteral("-c:v"),
            QStringLiteral("libx264"),
            QStringLiteral("-preset"),
            encode.preset,
            QStringLiteral("-threads"),
            encode.threads,
            output};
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

    const std::vector<Encode> encodes = {
        {QStringLiteral("0.3 s encode"),
         QStringLiteral("testsrc2=size=640x360:rate=25"),
         QStringLiteral("5"),
         QStringLiteral("veryfast"),
         QStringLiteral("2"),
         argc > 1 ? std::atoi(argv[1]) : 15},
        {QStringLiteral("3 s encode"),
         QStringLiteral("testsrc2=size=1280x720:rate=25"),
         QStringLiteral("17"),
         QStringLiteral("medium"),
         QStringLiteral("4"),
         argc > 2 ? std::atoi(argv[2]) : 5},
    };

    // The first job of a process runs the -version check (at start-up the window's status check
    // does it, in the background); it is timed apart, once.
    {
        qint64 texts = 0;
        const QStringList args =
            encode_args(encodes.front(), folder.filePath(QStringLiteral("cold.mp4")));
        const double cold = run_job(args, 5.0, &texts);
        const double direct = run_direct(ffmpeg, args);
        say(QStringLiteral(
                "first job of the process (with the -version check): %1 ms, direct %2 ms")
                .arg(fixed(cold), fixed(direct)));
    }

    for (const Encode &encode : encodes) {
        const QStringList job_args =
            encode_args(encode, folder.filePath(QStringLiteral("job.mp4")));
        const QStringList direct_args =
            encode_args(encode, folder.filePath(QStringLiteral("direct.mp4")));
        const double duration = encode.seconds.toDouble();
        qint64 texts = 0;
        const auto samples = interleave(encode.rounds,
                                        {[&] { return run_job(job_args, duration, &texts); },
                                         [&] { return run_direct(ffmpeg, direct_args); }});
        std::vector<double> differences;
        for (std::size_t i = 0; i < samples[0].size(); ++i)
            differences.push_back(samples[0][i] - samples[1][i]);
        const double job = median(samples[0]);
        const double direct = median(samples[1]);
        const double cost = median(differences);
        say(QStringLiteral("%1: job %2 ms, direct %3 ms (medians of %4 interleaved rounds; "
                           "%5 log texts a job)")
                .arg(encode.name, fixed(job), fixed(direct))
                .arg(encode.rounds)
                .arg(texts / encode.rounds));
        report(QStringLiteral("job fixed cost over ffmpeg run directly, ") + encode.name,
               QStringLiteral("%1 ms (ratio %2)")
                   .arg(cost >= 0 ? QStringLiteral("+") + fixed(cost) : fixed(cost),
                        fixed(job / direct, 3)),
               QStringLiteral("<= +15 ms"),
               cost <= 15.0);
    }
    return 0;
}
