#pragma once

#include <QString>

#include <deque>
#include <optional>
#include <vector>

namespace reelsmith {

// What an ffmpeg status line ("frame=  120 fps= 60 q=28.0 size= 256kB time=00:00:04.00
// bitrate= 524.3kbits/s speed=2.01x") says about the pace of the run; a field is absent when the
// line has none or "N/A".
struct StatusPace
{
    std::optional<double> speed; // media seconds per wall second, "speed="
    std::optional<double> fps;   // frames per second, "fps="
};
StatusPace status_pace(const QString &line);

// The pace as the job panel shows it: "2.4×", with "  •  60 fps" when the frame rate is known.
QString pace_text(const StatusPace &pace);

// An estimate of the time a job still needs, in seconds: the likeliest value and a range that is
// as wide as the job's own earlier estimates turned out wrong, wider with more time ahead and
// towards where the pace is heading.
struct TimeLeft
{
    double seconds = 0.0;
    double low = 0.0;
    double high = 0.0;
};

// "about 1:10 left (1:02–1:21)"; hours are shown when the high end reaches one ("about
// 1:02:03 left (…)").
QString time_left_text(const TimeLeft &left);

// Estimates the time left of a job from how much of its expected amount of work (media seconds,
// for a batch the sum of its files) is done after how much running time. Times are wall-clock
// milliseconds from any fixed origin; time spent paused does not count. Nothing is estimated until
// the job has run SETTLE_MS and made progress more than once: the first seconds of an encode say
// little about its pace.
class TimeLeftEstimator
{
public:
    static constexpr qint64 SETTLE_MS = 3000;
    // The stretch of the recent past whose pace the estimate follows.
    static constexpr qint64 WINDOW_MS = 6000;
    // The stretch at the start that the range leaves out: an encoder holds its first frames back
    // (x264's look-ahead), so its output's time lags while it fills up.
    static constexpr qint64 WARM_UP_MS = 2000;

    explicit TimeLeftEstimator(double total = 0.0, qint64 now_ms = 0);

    // Starts over for a job of total work units, begun at now_ms.
    void restart(double total, qint64 now_ms);

    // done work units (at most total; never less than before) at now_ms.
    void update(double done, qint64 now_ms);

    void pause(qint64 now_ms);
    void resume(qint64 now_ms);
    bool is_paused() const { return _paused_at.has_value(); }

    // Absent while the estimate has not settled, when nothing is known of the total, and once
    // everything is done.
    std::optional<TimeLeft> time_left(qint64 now_ms) const;

private:
    struct Sample
    {
        double running_ms;
        double done;
    };
    // A moment of the run past the warm-up, a second or more after the one before: the work done
    // by then and the pace the estimate then followed (0 when it had none).
    struct Mark
    {
        double running_ms;
        double done;
        double pace;
    };

    // The pace of the window that ends at the last sample; absent while it has none.
    std::optional<double> _window_pace() const;
    void _add_to_history();
    // The work done at running_ms, from the history.
    double _done_at(double running_ms) const;

    // How far the range reaches from the pace towards a faster and a slower one, on a log scale.
    struct Reach
    {
        double faster = 0.0;
        double slower = 0.0;
    };
    // As far as the slowest and the fastest second of the window, from pace.
    Reach _window_reach(double pace) const;
    // As far as the earlier estimates of the run turned out wrong over a stretch of ahead_ms.
    Reach _error_reach(double ahead_ms) const;
    // The pace that the run's trend leads to over ahead_ms, from pace (positive: faster).
    double _drift(double pace, double ahead_ms) const;

    // Running time (pauses left out) at now_ms.
    double _running_ms(qint64 now_ms) const;

    double _total = 0.0;
    qint64 _started_ms = 0;
    qint64 _paused_ms = 0;
    std::optional<qint64> _paused_at;
    std::deque<Sample> _samples;
    int _progress_steps = 0;
    // The run past the warm-up, a mark a second or more (every other one dropped as the run grows
    // long, so that it stays short).
    std::vector<Mark> _history;
};

} // namespace reelsmith
