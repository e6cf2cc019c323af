// How well the job panel's time left foretells the end of real encodes of 20 to 60 seconds of
// 720p picture: steady ones, ones whose detail changes as they run (a fractal zoom, a game of
// life), ones whose picture turns from busy to plain, or back, once or twice; and of other kinds:
// a plain test card, a noisy picture, ten minutes of sound alone.
// Each encode's status lines feed the estimator as a job feeds it (time= against the expected
// length, at the moment the line arrives); at 25, 50 and 75 % of each job's running time the
// estimate then shown is compared with the time the job actually still took.
//
// Usage: bench_time_left [threads [trace]]   (ffmpeg's threads per encode, 2 by default; trace: a
// file that gets every encode's status times, "name<TAB>running ms<TAB>media s" a line, and its
// running time in total, "name<TAB>end<TAB>running ms")

#include "app/engine/process/job.h"
#include "app/engine/process/line_splitter.h"
#include "app/engine/process/time_left.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace reelsmith;
using namespace reelsmith::bench;

namespace {

struct Encode
{
    QString name;
    QString graph; // a lavfi source graph
    double seconds;
    // The encoder's arguments; x264's by default.
    QStringList codec = {QStringLiteral("-c:v"),
                         QStringLiteral("libx264"),
                         QStringLiteral("-preset"),
                         QStringLiteral("medium")};
};

struct Reading
{
    double at_ms;
    std::optional<TimeLeft> left;
};

// Runs one encode; returns the estimate at every status line, and the running time in total.
std::pair<std::vector<Reading>, double>
run_encode(const QString &ffmpeg, const Encode &encode, const QString &threads, QTextStream *trace)
{
    QProcess process;
    process.setReadChannel(QProcess::StandardError);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(ffmpeg,
                  QStringList{QStringLiteral("-hide_banner"),
                              QStringLiteral("-filter_complex"),
                              encode.graph} +
                      encode.codec +
                      QStringList{QStringLiteral("-threads"),
                                  threads,
                                  QStringLiteral("-f"),
                                  QStringLiteral("null"),
                                  QStringLiteral("-")});
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "ffmpeg did not start\n");
        std::exit(2);
    }
    const qint64 begin = monotonic_ns();
    const auto now_ms = [begin] { return (monotonic_ns() - begin) / 1000000; };
    TimeLeftEstimator estimator(encode.seconds, 0);
    LineSplitter splitter;
    std::vector<Reading> readings;
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        for (const QString &line : splitter.feed(process.readAllStandardError())) {
            if (const std::optional<double> time = _status_time_seconds(line)) {
                const qint64 ms = now_ms();
                estimator.update(*time, ms);
                if (trace)
                    *trace << encode.name << '\t' << ms << '\t' << *time << '\n';
                readings.push_back({double(ms), estimator.time_left(ms)});
            }
        }
    }
    const double total_ms = double(now_ms());
    if (trace)
        *trace << encode.name << "\tend\t" << total_ms << '\n';
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed on %s\n", qPrintable(encode.name));
        std::exit(2);
    }
    return {readings, total_ms};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString threads = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("2");
    const QString ffmpeg = require_program(QStringLiteral("ffmpeg"));
    QFile trace_file;
    std::optional<QTextStream> trace;
    if (argc > 2) {
        trace_file.setFileName(QString::fromLocal8Bit(argv[2]));
        if (!trace_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 2;
        }
        trace.emplace(&trace_file);
    }

    const QString busy = QStringLiteral("testsrc2=size=1280x720:rate=30:duration=%1");
    const QString plain = QStringLiteral("color=c=gray:size=1280x720:rate=30:duration=%1");
    const std::vector<Encode> encodes{
        {QStringLiteral("steady 20 s"), busy.arg(20), 20.0},
        {QStringLiteral("steady 40 s"), busy.arg(40), 40.0},
        {QStringLiteral("steady 60 s"), busy.arg(60), 60.0},
        // Content whose detail changes as it runs: a zoom into the Mandelbrot set, a game of life.
        {QStringLiteral("zooming fractal, 30 s"),
         QStringLiteral("mandelbrot=size=1280x720:rate=30,trim=duration=30"),
         30.0},
        {QStringLiteral("game of life, 40 s"),
         QStringLiteral("life=size=1280x720:rate=30:mold=10:ratio=0.1:death_color=#C83232:"
                        "life_color=#00ff00,trim=duration=40"),
         40.0},
        {QStringLiteral("busy, then plain, 40 s"),
         busy.arg(20) + QStringLiteral("[a];") + plain.arg(20) +
             QStringLiteral("[b];[a][b]concat=n=2"),
         40.0},
        {QStringLiteral("plain, then busy, 40 s"),
         plain.arg(20) + QStringLiteral("[a];") + busy.arg(20) +
             QStringLiteral("[b];[a][b]concat=n=2"),
         40.0},
        // Busy, plain and busy again: the pace changes twice.
        {QStringLiteral("busy, plain, busy, 45 s"),
         busy.arg(15) + QStringLiteral("[a];") + plain.arg(15) + QStringLiteral("[b];") +
             busy.arg(15) + QStringLiteral("[c];[a][b][c]concat=n=3"),
         45.0},
        {QStringLiteral("test card, 30 s"),
         QStringLiteral("testsrc=size=1280x720:rate=30:duration=30"),
         30.0},
        // Noise leaves the encoder nothing to predict: a slow encode of a small picture.
        {QStringLiteral("noise, 640x360, 8 s"),
         QStringLiteral("color=c=gray:size=640x360:rate=30:duration=8,noise=alls=60:allf=t"),
         8.0},
        {QStringLiteral("sound only, AAC, 10 min"),
         QStringLiteral("anoisesrc=duration=600:color=pink:sample_rate=48000,"
                        "aformat=channel_layouts=stereo"),
         600.0,
         {QStringLiteral("-c:a"),
          QStringLiteral("aac"),
          QStringLiteral("-b:a"),
          QStringLiteral("192k")}},
    };

    std::vector<double> errors;
    std::vector<double> widths; // half the range's width, as a share of the actual time left
    int held = 0;
    int judged = 0;
    for (const Encode &encode : encodes) {
        const auto [readings, total_ms] =
            run_encode(ffmpeg, encode, threads, trace ? &*trace : nullptr);
        QStringList points;
        for (const double share : {0.25, 0.5, 0.75}) {
            const double at = total_ms * share;
            // The estimate shown then: the one of the last status line before that moment.
            const Reading *shown = nullptr;
            for (const Reading &reading : readings) {
                if (reading.at_ms > at)
                    break;
                shown = &reading;
            }
            const double actual = (total_ms - at) / 1000.0;
            if (!shown || !shown->left) {
                points << QStringLiteral("%1 %: none").arg(int(share * 100));
                continue;
            }
            // The shown estimate, counted down to the moment it is judged at.
            const double since = (at - shown->at_ms) / 1000.0;
            const TimeLeft left{
                shown->left->seconds - since, shown->left->low - since, shown->left->high - since};
            errors.push_back(std::abs(left.seconds - actual) / actual * 100.0);
            widths.push_back((left.high - left.low) / 2.0 / actual * 100.0);
            ++judged;
            const bool inside = left.low <= actual && actual <= left.high;
            held += inside ? 1 : 0;
            points << QStringLiteral("%1 %: %2 s shown (%3–%4), %5 s actual")
                          .arg(int(share * 100))
                          .arg(fixed(left.seconds),
                               fixed(left.low),
                               fixed(left.high),
                               fixed(actual));
        }
        say(QStringLiteral("%1 (%2 s): %3")
                .arg(encode.name, fixed(total_ms / 1000.0), points.join(QStringLiteral("; "))));
    }

    const double median_error = errors.empty() ? 100.0 : median(errors);
    const double hold = judged == 0 ? 0.0 : 100.0 * held / judged;
    report(QStringLiteral("time left, median error at 25/50/75 %"),
           fixed(median_error) + QStringLiteral(" %"),
           QStringLiteral("≤ 20 %"),
           median_error <= 20.0);
    report(QStringLiteral("time left, range holds the actual"),
           QStringLiteral("%1 % (%2 of %3)").arg(fixed(hold)).arg(held).arg(judged),
           QStringLiteral("≥ 80 %"),
           hold >= 80.0);
    double width_sum = 0.0;
    for (const double width : widths)
        width_sum += width;
    const double mean_width = widths.empty() ? 0.0 : width_sum / double(widths.size());
    report(QStringLiteral("time left, mean range width (half, share of the actual)"),
           QStringLiteral("±") + fixed(mean_width) + QStringLiteral(" %"),
           QStringLiteral("well under ±50 %"),
           mean_width < 50.0);
    return 0;
}
