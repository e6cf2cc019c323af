#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QEvent;
class QWidget;

namespace reelsmith::bench {

// CLOCK_MONOTONIC in nanoseconds: comparable across the processes of one machine, so a child can
// report a moment that its parent measures against.
qint64 monotonic_ns();

double median(std::vector<double> values);
// The value below which the share q (0 to 1) of values lies, interpolated between neighbours.
double quantile(std::vector<double> values, double q);
// A distribution-free interval that holds the true median with at least 95 % confidence, from
// the order statistics of values (for 9 values the 2nd and 8th smallest); the whole range when
// there are too few values for that confidence.
std::pair<double, double> median_interval(std::vector<double> values);

// Runs every variant once per round, rounds times, the order reversed every other round so that
// a drift of the machine falls on both sides alike. Returns each variant's samples, in order.
std::vector<std::vector<double>> interleave(int rounds,
                                            const std::vector<std::function<double()>> &variants);

// This process's resident memory now and its peak since the start or the last reset, in KiB.
struct Memory
{
    qint64 rss_kib = 0;
    qint64 peak_kib = 0;
};
Memory memory_now();
// Starts the peak over from the current resident size (Linux: /proc/self/clear_refs).
void reset_peak_memory();

// Points the settings folder at folder (APPDATA), so a benchmark never reads or writes the user's
// own configuration; with ffmpeg_dir non-empty it also writes that choice into config.json.
void use_private_settings(const QString &folder, const QString &ffmpeg_dir = QString());

// The absolute path of a program on the search path; exits the benchmark when it is missing.
QString require_program(const QString &name);

// Runs program to its end, standard error and output kept; returns standard output. Exits the
// benchmark when the program fails, since every figure after it would be wrong.
QByteArray
run_checked(const QString &program,
            const QStringList &arguments,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// A small clip made by ffmpeg from lavfi sources (320x240, with sound), as the tests make theirs;
// exits the benchmark when ffmpeg fails.
void make_clip(const QString &path, double seconds);

// ffprobe run with probe_file's arguments, without anything around it; exits the benchmark when
// it fails.
void bare_probe(const QString &ffprobe, const QString &path);

// Gives path the current time as its modification time: a probe remembered for the file no longer
// holds, so the next one runs ffprobe again. Exits the benchmark when it cannot.
void touch(const QString &path);

// value with the given number of decimals, locale-free.
QString fixed(double value, int decimals = 1);

// How a figure compares with its goal. Unresolved: the figure's uncertainty reaches both sides of
// the goal. Not judged: the goal does not apply on this machine.
enum class Verdict { Met, Missed, Unresolved, NotJudged };

// Met when the 95 % interval of the median (see median_interval) lies at or below limit, Missed
// when it lies above, else Unresolved.
Verdict verdict_at_most(const std::vector<double> &values, double limit);

// One line that scripts/bench.sh gathers into its summary:
//     RESULT | what | measured | goal | met, MISSED, unresolved or not judged
void report(const QString &what, const QString &measured, const QString &goal, Verdict verdict);
void report(const QString &what, const QString &measured, const QString &goal, bool met);

// A line of the benchmark's own detail, printed at once.
void say(const QString &text);

// Notes the first paint of a widget after it was armed.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *watched);
    // Forgets the last paint; the next one is noted, and then on_paint (when given) is called.
    void arm(std::function<void()> on_paint = {});
    // When the paint after arm() began (monotonic_ns), 0 until then.
    qint64 painted_ns = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _armed = false;
    std::function<void()> _on_paint;
};

} // namespace reelsmith::bench
