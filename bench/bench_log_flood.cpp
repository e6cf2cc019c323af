// The job panel under a flood of log lines: a fake ffmpeg (bench_fake_ffmpeg, copied into a folder
// of its own as "ffmpeg" and chosen as the FFmpeg folder) writes showinfo- and debug-like lines at
// a fixed rate; a real FFmpegWorker runs it, connected to a real ProcessRunner shown offscreen.
// Each run is a child process of its own, so its memory figures start clean; the variants are
// interleaved round by round. Per run:
//
// - the longest GUI stall: the largest gap between two ticks of a 5 ms timer on the GUI thread
//   that began between the start of the job and its final status;
// - exit -> status: from the moment the fake exits (it writes its CLOCK_MONOTONIC exit time to a
//   file) to the first paint of the panel's status label showing the final status;
// - the memory added: resident size after the job (and a short pause) minus before it, and the
//   peak during the job minus the size before it.
// - cancel -> status (one extra variant): from the click on the cancel button during a flood to
//   the status "Cancelled by user." painted.
//
// The variants: 20,000 and 100,000 lines a second for a few seconds; a cancel during the second;
// 5 million lines written as fast as the pipe takes them (no pacing at all); and one line of 2 MB
// and one of 30 MB without a break, each followed by a few lines.
//
// Usage: bench_log_flood [rounds] [seconds] [only the variants whose names hold this text]
//        (QT_QPA_PLATFORM=offscreen is set when no platform is given)

#include "app/engine/process/worker.h"
#include "app/engine/system/locate.h"
#include "app/widgets/common/process_runner.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace reelsmith;
using namespace reelsmith::bench;

namespace {

// Processes events for ms milliseconds.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One flood inside this process; prints one line of figures.
int run_child(
    double rate, qint64 lines, qint64 long_line, int cancel_after_ms, const QString &exit_file)
{
    ProcessRunner runner;
    runner.resize(900, 640);
    runner.show();
    // The window's status check has found ffmpeg before any job runs in the application.
    if (!find_ffmpeg()) {
        std::fprintf(stderr, "the fake ffmpeg was not found\n");
        return 2;
    }
    settle(300);

    const Memory before = memory_now();
    reset_peak_memory();

    PaintWatch watch(runner.status_label);
    QStringList arguments{QStringLiteral("-lines"),
                          QString::number(lines),
                          QStringLiteral("-rate"),
                          fixed(rate, 0),
                          QStringLiteral("-exit-file"),
                          exit_file};
    if (long_line > 0)
        arguments << QStringLiteral("-long-line") << QString::number(long_line);
    FFmpegWorker job(arguments, lines / 25.0);
    runner.connect_worker(&job);

    QEventLoop loop;
    qint64 status_ns = 0;
    QString status;
    // Connected after the panel's own connections: runs right after the panel showed the status.
    const auto final_status = [&] {
        status_ns = monotonic_ns();
        status = runner.status_label->text();
        watch.arm();
        runner.status_label->update();
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
    };
    QObject::connect(&job, &Job::finished_ok, &loop, final_status, Qt::QueuedConnection);
    QObject::connect(&job, &Job::finished_error, &loop, final_status, Qt::QueuedConnection);

    qint64 last_tick = 0;
    qint64 longest_gap = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = monotonic_ns();
        // A gap that began before the final status counts: a window blocked by the last batch
        // shows the status right after it, before this timer fires again.
        if (status_ns == 0 || last_tick < status_ns)
            longest_gap = std::max(longest_gap, now - last_tick);
        last_tick = now;
        if (watch.painted_ns != 0)
            loop.quit();
    });

    qint64 cancel_ns = 0;
    if (cancel_after_ms > 0) {
        QTimer::singleShot(cancel_after_ms, &loop, [&] {
            cancel_ns = monotonic_ns();
            runner.cancel_btn->click();
        });
    }

    runner.set_running(true);
    last_tick = monotonic_ns();
    ticks.start();
    job.start();
    loop.exec();
    ticks.stop();
    job.wait();
    const Memory peak = memory_now();
    settle(300);
    const Memory after = memory_now();

    qint64 fake_start = 0;
    qint64 fake_end = 0;
    qint64 fake_lines = 0;
    QFile times(exit_file);
    if (times.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = times.readAll().simplified().split(' ');
        if (fields.size() == 3) {
            fake_start = fields[0].toLongLong();
            fake_end = fields[1].toLongLong();
            fake_lines = fields[2].toLongLong();
        }
    }
    const qint64 shown_ns = watch.painted_ns != 0 ? watch.painted_ns : status_ns;
    const double achieved =
        fake_end > fake_start ? fake_lines / ((fake_end - fake_start) / 1e9) : 0.0;
    const double reaction = cancel_after_ms > 0 ? (shown_ns - cancel_ns) / 1e6
                                                : (fake_end ? (shown_ns - fake_end) / 1e6 : -1.0);
    // stall_ms reaction_ms added_kib peak_added_kib achieved_rate kept omitted painted status
    std::printf("%.1f %.1f %lld %lld %.0f %d %lld %d %s\n",
                longest_gap / 1e6,
                reaction,
                static_cast<long long>(after.rss_kib - before.rss_kib),
                static_cast<long long>(std::max(peak.peak_kib, after.peak_kib) - before.rss_kib),
                achieved,
                runner.log->document()->blockCount(),
                static_cast<long long>(runner.log->omitted_lines()),
                watch.painted_ns != 0 ? 1 : 0,
                qPrintable(QString(status).replace(QLatin1Char(' '), QLatin1Char('_'))));
    return 0;
}

struct Figures
{
    double stall_ms = 0;
    double reaction_ms = 0;
    double added_mib = 0;
    double peak_added_mib = 0;
    double achieved_rate = 0;
    int kept = 0;
    qint64 omitted = 0;
    bool painted = false;
    QString status;
};

struct Variant
{
    QString name;
    double rate = 0; // 0: as fast as the pipe takes them
    qint64 lines = 0;
    int cancel_after_ms = 0;
    qint64 long_line = 0; // bytes of one line without a break, written first
    std::vector<Figures> runs;
};

double run_variant(const QString &folder, Variant &variant)
{
    const QString exit_file = QDir(folder).filePath(QStringLiteral("exit-times.txt"));
    QFile::remove(exit_file);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"),
                       QDir(folder).filePath(QStringLiteral("settings")));
    const QByteArray output = run_checked(QCoreApplication::applicationFilePath(),
                                          {QStringLiteral("--child"),
                                           fixed(variant.rate, 0),
                                           QString::number(variant.lines),
                                           QString::number(variant.long_line),
                                           QString::number(variant.cancel_after_ms),
                                           exit_file},
                                          environment);
    const QList<QByteArray> fields = output.simplified().split(' ');
    if (fields.size() != 9) {
        std::fprintf(stderr, "unexpected child output: %s\n", output.constData());
        std::exit(2);
    }
    Figures figures{fields[0].toDouble(),
                    fields[1].toDouble(),
                    fields[2].toDouble() / 1024.0,
                    fields[3].toDouble() / 1024.0,
                    fields[4].toDouble(),
                    fields[5].toInt(),
                    fields[6].toLongLong(),
                    fields[7] == "1",
                    QString::fromUtf8(fields[8]).replace(QLatin1Char('_'), QLatin1Char(' '))};
    variant.runs.push_back(figures);
    return figures.stall_ms;
}

template <typename Field> double median_of(const Variant &variant, Field field)
{
    std::vector<double> values;
    for (const Figures &figures : variant.runs)
        values.push_back(double(field(figures)));
    return median(values);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 7 && args.at(1) == QLatin1String("--child"))
        return run_child(args.at(2).toDouble(),
                         args.at(3).toLongLong(),
                         args.at(4).toLongLong(),
                         args.at(5).toInt(),
                         args.at(6));

    const int rounds = args.size() > 1 ? args.at(1).toInt() : 5;
    const double seconds = args.size() > 2 ? args.at(2).toDouble() : 3.0;

    QTemporaryDir folder;
    const QString fake_dir = folder.filePath(QStringLiteral("fake"));
    QDir().mkpath(fake_dir);
    const QString fake = QDir(fake_dir).filePath(QStringLiteral("ffmpeg"));
    if (!QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_fake_ffmpeg"),
                     fake)) {
        std::fprintf(stderr, "bench_fake_ffmpeg must be built beside this program\n");
        return 2;
    }
    use_private_settings(folder.filePath(QStringLiteral("settings")), fake_dir);

    std::vector<Variant> variants = {
        {QStringLiteral("20,000 lines/s"), 20000, qint64(20000 * seconds), 0, 0, {}},
        {QStringLiteral("100,000 lines/s"), 100000, qint64(100000 * seconds), 0, 0, {}},
        {QStringLiteral("cancel during 100,000 lines/s"),
         100000,
         qint64(100000 * seconds),
         1500,
         0,
         {}},
        {QStringLiteral("an unpaced writer"), 0, 5000000, 0, 0, {}},
        {QStringLiteral("one 2 MB line"), 20000, 100, 0, 2000000, {}},
        {QStringLiteral("one 30 MB line"), 20000, 100, 0, 30000000, {}},
    };
    // Only the variants whose names hold the third argument, when it is given.
    if (args.size() > 3) {
        std::erase_if(variants, [&args](const Variant &v) { return !v.name.contains(args.at(3)); });
    }
    std::vector<std::function<double()>> runs;
    for (Variant &variant : variants)
        runs.push_back([&folder, &variant] { return run_variant(folder.path(), variant); });
    interleave(rounds, runs);

    for (const Variant &variant : variants) {
        const Figures &last = variant.runs.back();
        say(QStringLiteral("%1 (%2 lines; medians of %3 runs): stall %4 ms, %5 %6 ms, memory "
                           "added %7 MiB (peak +%8 MiB), %9; the log kept %10 "
                           "lines and left out %11; status \"%12\"%13")
                .arg(variant.name)
                .arg(variant.lines)
                .arg(variant.runs.size())
                .arg(fixed(median_of(variant, [](const Figures &f) { return f.stall_ms; })),
                     variant.cancel_after_ms ? QStringLiteral("cancel->status")
                                             : QStringLiteral("exit->status"),
                     fixed(median_of(variant, [](const Figures &f) { return f.reaction_ms; })),
                     fixed(median_of(variant, [](const Figures &f) { return f.added_mib; })),
                     fixed(median_of(variant, [](const Figures &f) { return f.peak_added_mib; })),
                     variant.cancel_after_ms ? QStringLiteral("the fake killed by the cancel")
                                             : QStringLiteral("written at %1 lines/s")
                                                   .arg(fixed(median_of(variant,
                                                                        [](const Figures &f) {
                                                                            return f.achieved_rate;
                                                                        }),
                                                              0)))
                .arg(last.kept)
                .arg(last.omitted)
                .arg(last.status,
                     last.painted ? QString() : QStringLiteral(" (status paint not seen)")));
    }

    for (const Variant &variant : variants) {
        if (variant.cancel_after_ms > 0)
            continue;
        const double stall = median_of(variant, [](const Figures &f) { return f.stall_ms; });
        const double reaction = median_of(variant, [](const Figures &f) { return f.reaction_ms; });
        report(QStringLiteral("longest GUI stall at ") + variant.name,
               fixed(stall) + QStringLiteral(" ms"),
               QStringLiteral("<= 100 ms"),
               stall <= 100.0);
        report(QStringLiteral("ffmpeg exit -> final status at ") + variant.name,
               fixed(reaction) + QStringLiteral(" ms"),
               QStringLiteral("<= 200 ms"),
               reaction <= 200.0);
    }
    for (const Variant &variant : variants) {
        if (variant.cancel_after_ms > 0 || variant.long_line > 0)
            continue;
        const double added = median_of(variant, [](const Figures &f) { return f.added_mib; });
        const double peak = median_of(variant, [](const Figures &f) { return f.peak_added_mib; });
        report(QStringLiteral("memory added by a %1-line log (%2)")
                   .arg(QLocale(QLocale::English).toString(variant.lines), variant.name),
               QStringLiteral("+%1 MiB (peak +%2 MiB)").arg(fixed(added), fixed(peak)),
               QStringLiteral("<= 50 MB, bounded"),
               std::max(added, peak) <= 50.0 * 1e6 / 1048576.0);
    }
    return 0;
}
