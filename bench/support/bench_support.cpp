/*
 * Supplies benchmarks with a clock, sample statistics, memory readings, child processes and result
 * lines. Samples gathered by interleave can go through median_interval to verdict_at_most, whose
 * verdict report prints; a caller with a plain yes or no uses the bool form of report. Helpers
 * that depend on an outside program end the whole process with status 2 when it fails, whereas the
 * memory helpers carry on quietly. PaintWatch stands apart, as an event filter that must be armed
 * before the paint it is to time.
 */
#include "support/bench_support.h"

#include "app/engine/media/probe.h"
#include "support/test_support.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace reelsmith::bench {

qint64 monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast comes before the multiplication, so the product is worked out in 64 bits even where
    // time_t is narrower.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double median(std::vector<double> values)
{
    return quantile(std::move(values), 0.5);
}

double quantile(std::vector<double> values, double q)
{
    // size() is unsigned, so on an empty list size() - 1 would wrap round to a huge index.
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // A fractional position among the sorted values: for 4 values and q = 0.5 it is 1.5, halfway
    // between values[1] and values[2].
    const double at = q * double(values.size() - 1);
    const std::size_t below = std::size_t(at);
    // At q = 1 the position is already the last index; the clamp keeps the upper neighbour inside
    // the list.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

std::vector<std::vector<double>> interleave(int rounds,
                                            const std::vector<std::function<double()>> &variants)
{
    std::vector<std::vector<double>> samples(variants.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < variants.size(); ++i) {
            // With three variants, round 0 runs 0, 1, 2 and round 1 runs 2, 1, 0; storing under
            // which keeps each sample with its own variant.
            const std::size_t which = round % 2 == 0 ? i : variants.size() - 1 - i;
            samples[which].push_back(variants[which]());
        }
    }
    return samples;
}

Memory memory_now()
{
    Memory memory;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The piece after the final newline splits into a single empty field, so fields[1] would
        // be out of range.
        if (fields.size() < 2)
            continue;
        if (fields[0] == "VmRSS:")
            memory.rss_kib = fields[1].toLongLong();
        else if (fields[0] == "VmHWM:")
            memory.peak_kib = fields[1].toLongLong();
    }
    return memory;
}

void reset_peak_memory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // The write is buffered and goes out when clear is destroyed on return. If the file cannot be
    // opened, the old peak stands.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void use_private_settings(const QString &folder, const QString &ffmpeg_dir)
{
    qputenv("APPDATA", QFile::encodeName(folder));
    if (ffmpeg_dir.isEmpty())
        return;
    const QDir settings(QDir(folder).filePath(QStringLiteral("Reelsmith")));
    // Opening a file for writing does not create its missing folders.
    QDir().mkpath(settings.path());
    QFile config(settings.filePath(QStringLiteral("config.json")));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(config.fileName()));
        std::exit(2);
    }
    QString escaped = ffmpeg_dir;
    // Backslashes go first: done second, this step would double the ones just put before the
    // quotes.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    config.write(QStringLiteral("{\n  \"ffmpeg_dir\": \"%1\"\n}").arg(escaped).toUtf8());
}

QString require_program(const QString &name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty()) {
        std::fprintf(stderr, "%s is not on the search path\n", qPrintable(name));
        std::exit(2);
    }
    return path;
}

QByteArray run_checked(const QString &program,
                       const QStringList &arguments,
                       const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // -1 lifts the time limit. waitForFinished is also false when the program could not start, so
    // that case ends here too.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr,
                     "%s %s failed:\n%s\n",
                     qPrintable(program),
                     qPrintable(arguments.join(QLatin1Char(' '))),
                     process.readAllStandardError().constData());
        std::exit(2);
    }
    return process.readAllStandardOutput();
}

void make_clip(const QString &path, double seconds)
{
    if (!test::make_clip(path,
                         seconds,
                         {QStringLiteral("-c:v"),
                          QStringLiteral("libx264"),
                          QStringLiteral("-preset"),
                          QStringLiteral("ultrafast")})) {
        std::fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(path));
        std::exit(2);
    }
}

void bare_probe(const QString &ffprobe, const QString &path)
{
    QProcess process;
    process.start(ffprobe, probe_arguments(path));
    if (!process.waitForFinished(-1) || process.exitCode() != 0 ||
        process.readAllStandardOutput().isEmpty()) {
        std::fprintf(stderr, "ffprobe failed on %s\n", qPrintable(path));
        std::exit(2);
    }
}

void touch(const QString &path)
{
    // Null times mean now, and AT_FDCWD resolves a relative path against the working directory.
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0) != 0) {
        std::fprintf(stderr, "could not touch %s\n", qPrintable(path));
        std::exit(2);
    }
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

std::pair<double, double> median_interval(std::vector<double> values)
{
    if (values.empty())
        return {0.0, 0.0};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // The largest k with P(Binomial(n, 1/2) < k) <= 2.5 %: then the k-th smallest and the k-th
    // largest value bound the median with at least 95 % confidence.
    std::size_t k = 0;
    double below = 0.0; // P(Binomial(n, 1/2) < k + 1)
    // The chance of 0 successes in n; each later term follows from the one before, which spares
    // the factorials.
    double term = std::pow(0.5, double(n));
    for (std::size_t i = 0; i < n; ++i) {
        below += term;
        // For 9 values the sums run 0.002, 0.020, 0.090: the third passes 0.025, so k stays 2 and
        // the bounds are values[1] and values[7].
        if (below > 0.025)
            break;
        k = i + 1;
        term = term * double(n - i) / double(i + 1);
    }
    // Up to 5 values even the first term is too large (0.5^5 is about 0.031), so no k qualifies.
    if (k == 0)
        return {values.front(), values.back()};
    return {values[k - 1], values[n - k]};
}

Verdict verdict_at_most(const std::vector<double> &values, double limit)
{
    const auto [low, high] = median_interval(values);
    if (high <= limit)
        return Verdict::Met;
    // An interval that only touches the limit from above is not a miss: with limit 20, 20 to 22 is
    // Unresolved and 21 to 22 is Missed.
    if (low > limit)
        return Verdict::Missed;
    return Verdict::Unresolved;
}

void report(const QString &what, const QString &measured, const QString &goal, Verdict verdict)
{
    const char *text = "met";
    switch (verdict) {
    case Verdict::Met:
        break;
    case Verdict::Missed:
        text = "MISSED";
        break;
    case Verdict::Unresolved:
        text = "unresolved";
        break;
    case Verdict::NotJudged:
        text = "not judged";
        break;
    }
    std::printf("RESULT | %s | %s | %s | %s\n",
                qPrintable(what),
                qPrintable(measured),
                qPrintable(goal),
                text);
    // Output to a pipe is held back in a buffer; flushing lets a reader see the line while the
    // benchmark still runs.
    std::fflush(stdout);
}

void report(const QString &what, const QString &measured, const QString &goal, bool met)
{
    report(what, measured, goal, met ? Verdict::Met : Verdict::Missed);
}

void say(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

PaintWatch::PaintWatch(QWidget *watched)
{
    watched->installEventFilter(this);
}

void PaintWatch::arm(std::function<void()> on_paint)
{
    _armed = true;
    painted_ns = 0;
    _on_paint = std::move(on_paint);
}

bool PaintWatch::eventFilter(QObject *watched, QEvent *event)
{
    // A filter sees the event before the widget handles it, so the time noted is the start of the
    // paint. Later paints are passed over until arm() is called again.
    if (_armed && painted_ns == 0 && event->type() == QEvent::Paint) {
        painted_ns = monotonic_ns();
        _armed = false;
        // The callback is moved out before it runs, with _armed already cleared, so it may call
        // arm() itself without its new callback being wiped afterwards.
        if (_on_paint)
            std::exchange(_on_paint, {})();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace reelsmith::bench
