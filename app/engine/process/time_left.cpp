#include "app/engine/process/time_left.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace reelsmith {

namespace {

// The smallest stretch of running time whose pace counts towards the range.
constexpr double STRETCH_MS = 1000.0;
// However steady the pace has been, the range is at least this wide around the estimate.
constexpr double LOW_FLOOR = 0.85;
constexpr double HIGH_FLOOR = 1.12;
// The share of the run's stretches whose pace the range leaves out at either end, as slower or
// faster than the pace to come is likely to be.
constexpr double OUTLYING = 0.1;
// How much wider the range gets with the time ahead, at most: the spread of the pace seen so far
// grows with the square root of the time ahead against the time run.
constexpr double MAX_WIDENING = 2.0;
// How far the pace's trend may take the range: at most this many times faster or slower.
constexpr double MAX_DRIFT = 2.5;
// The run's history stays this short: longer, its stretches are joined in pairs.
constexpr std::size_t MAX_HISTORY = 512;
// The end of a run takes a moment its pace does not show: an encoder still writes the frames it
// held back, and ffmpeg writes the file's trailer.
constexpr double END_SLACK_S = 1.0;

std::optional<double> number_after(const QString &line, const QRegularExpression &pattern)
{
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = match.capturedView(1).toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0.0)
        return std::nullopt;
    return value;
}

QString one_decimal(double value)
{
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString clock_text(double seconds, bool with_hours)
{
    const auto whole = qint64(std::llround(std::max(0.0, seconds)));
    const qint64 hours = whole / 3600;
    const qint64 minutes = with_hours ? whole / 60 % 60 : whole / 60;
    const qint64 rest = whole % 60;
    const QString tail = QStringLiteral("%1:%2")
                             .arg(minutes, with_hours ? 2 : 1, 10, QLatin1Char('0'))
                             .arg(rest, 2, 10, QLatin1Char('0'));
    return with_hours ? QString::number(hours) + u':' + tail : tail;
}

} // namespace

StatusPace status_pace(const QString &line)
{
    // One per thread: several jobs may read status lines at the same time.
    thread_local const QRegularExpression speed(QStringLiteral(R"(speed=\s*(\d+(?:\.\d*)?)x)"));
    thread_local const QRegularExpression fps(QStringLiteral(R"(fps=\s*(\d+(?:\.\d*)?))"));
    return {.speed = number_after(line, speed), .fps = number_after(line, fps)};
}

QString pace_text(const StatusPace &pace)
{
    QString text;
    if (pace.speed)
        text = one_decimal(*pace.speed) + QStringLiteral("×");
    if (pace.fps) {
        if (!text.isEmpty())
            text += QStringLiteral("  •  ");
        text += QString::number(qint64(std::llround(*pace.fps))) + QStringLiteral(" fps");
    }
    return text;
}

QString time_left_text(const TimeLeft &left)
{
    const bool hours = std::llround(left.high) >= 3600;
    return QStringLiteral("about %1 left (%2–%3)")
        .arg(clock_text(left.seconds, hours),
             clock_text(left.low, hours),
             clock_text(left.high, hours));
}

TimeLeftEstimator::TimeLeftEstimator(double total, qint64 now_ms)
{
    restart(total, now_ms);
}

void TimeLeftEstimator::restart(double total, qint64 now_ms)
{
    _total = total;
    _started_ms = now_ms;
    _paused_ms = 0;
    _paused_at.reset();
    _samples.clear();
    _samples.push_back({0.0, 0.0});
    _progress_steps = 0;
    _history.clear();
    _history_mark.reset();
}

double TimeLeftEstimator::_running_ms(qint64 now_ms) const
{
    const qint64 until = _paused_at ? *_paused_at : now_ms;
    return double(std::max<qint64>(0, until - _started_ms - _paused_ms));
}

void TimeLeftEstimator::update(double done, qint64 now_ms)
{
    if (_paused_at)
        return;
    done = std::clamp(done, _samples.back().done, std::max(_total, _samples.back().done));
    const double running = _running_ms(now_ms);
    if (done > _samples.back().done)
        ++_progress_steps;
    if (running <= _samples.back().running_ms) {
        _samples.back().done = done;
    } else {
        _samples.push_back({running, done});
    }
    _add_to_history(_samples.back());
    // Keep one sample older than the window, the start of its first stretch.
    while (_samples.size() > 2 && _samples[1].running_ms < running - double(WINDOW_MS))
        _samples.pop_front();
}

void TimeLeftEstimator::_add_to_history(const Sample &sample)
{
    if (sample.running_ms <= double(WARM_UP_MS) || !_history_mark) {
        _history_mark = sample;
        return;
    }
    const double span = sample.running_ms - _history_mark->running_ms;
    if (span < STRETCH_MS)
        return;
    _history.push_back({sample.running_ms, span, sample.done - _history_mark->done});
    _history_mark = sample;
    if (_history.size() > MAX_HISTORY) {
        std::vector<Stretch> joined;
        joined.reserve(_history.size() / 2 + 1);
        for (std::size_t i = 0; i < _history.size(); i += 2) {
            Stretch stretch = _history[i];
            if (i + 1 < _history.size()) {
                stretch.end_ms = _history[i + 1].end_ms;
                stretch.span_ms += _history[i + 1].span_ms;
                stretch.done += _history[i + 1].done;
            }
            joined.push_back(stretch);
        }
        _history = std::move(joined);
    }
}

void TimeLeftEstimator::pause(qint64 now_ms)
{
    if (!_paused_at)
        _paused_at = now_ms;
}

void TimeLeftEstimator::resume(qint64 now_ms)
{
    if (_paused_at)
        _paused_ms += std::max<qint64>(0, now_ms - *std::exchange(_paused_at, std::nullopt));
}

std::optional<TimeLeft> TimeLeftEstimator::time_left(qint64 now_ms) const
{
    const Sample &last = _samples.back();
    const double remaining = _total - last.done;
    if (_total <= 0.0 || remaining <= 0.0 || _progress_steps < 2 ||
        last.running_ms < double(SETTLE_MS))
        return std::nullopt;

    // The pace of the window, past the warm-up once a stretch of a second is past it: while the
    // encoder fills its look-ahead (or the input's plain opening flies by) the output's time says
    // little of the pace to come.
    const double window_start = std::max(double(WARM_UP_MS), last.running_ms - double(WINDOW_MS));
    const Sample *start = &_samples.front();
    for (const Sample &sample : _samples) {
        if (last.running_ms - sample.running_ms < STRETCH_MS)
            break;
        if (sample.running_ms >= window_start) {
            start = &sample;
            break;
        }
    }
    const Sample &first = *start;
    const double span = last.running_ms - first.running_ms;
    if (span <= 0.0 || last.done <= first.done)
        return std::nullopt;
    const double pace = (last.done - first.done) / span;
    const double ahead_ms = remaining / pace;

    // The slowest and the fastest pace of the window's stretches of a second or more, after the
    // warm-up: the range reaches at least the paces of the last seconds.
    double slowest = pace;
    double fastest = pace;
    const Sample *from = &first;
    for (const Sample &sample : _samples) {
        if (sample.running_ms < double(WARM_UP_MS)) {
            from = &sample;
            continue;
        }
        const double stretch = sample.running_ms - from->running_ms;
        if (stretch < STRETCH_MS)
            continue;
        const double stretch_pace = (sample.done - from->done) / stretch;
        slowest = std::min(slowest, stretch_pace);
        fastest = std::max(fastest, stretch_pace);
        from = &sample;
    }

    // How the pace has varied over the run past the warm-up: the spread of the paces of its
    // windows (on a log scale, so that twice as fast weighs as much as half as fast; windows, not
    // stretches, as the pace's quick ups and downs even out over the time ahead), the outlying
    // ones at either end left out; and the trend of its stretches' paces, by least squares.
    std::vector<double> logs;
    logs.reserve(_history.size());
    double weight = 0.0, mean_t = 0.0, mean_log = 0.0;
    for (const Stretch &stretch : _history) {
        logs.push_back(std::log(std::max(stretch.done / stretch.span_ms, pace / 100.0)));
        weight += stretch.span_ms;
        mean_t += stretch.span_ms * (stretch.end_ms - stretch.span_ms / 2.0);
        mean_log += stretch.span_ms * logs.back();
    }
    double spread = 0.0;
    double drift = 0.0;
    if (logs.size() >= 3) {
        const double length =
            std::clamp(weight / 3.0, STRETCH_MS, std::max(STRETCH_MS, double(WINDOW_MS)));
        std::vector<double> windows;
        double window_span = 0.0, window_done = 0.0;
        std::size_t oldest = 0;
        for (const Stretch &stretch : _history) {
            window_span += stretch.span_ms;
            window_done += stretch.done;
            while (window_span - _history[oldest].span_ms >= length) {
                window_span -= _history[oldest].span_ms;
                window_done -= _history[oldest].done;
                ++oldest;
            }
            if (window_span >= length)
                windows.push_back(std::log(std::max(window_done / window_span, pace / 100.0)));
        }
        std::sort(windows.begin(), windows.end());
        const auto at = [&](double q) {
            const double index = q * double(windows.size() - 1);
            const auto below = std::size_t(index);
            const std::size_t above = std::min(below + 1, windows.size() - 1);
            return windows[below] + (windows[above] - windows[below]) * (index - double(below));
        };
        if (!windows.empty())
            spread = (at(1.0 - OUTLYING) - at(OUTLYING)) / 2.0;

        mean_t /= weight;
        mean_log /= weight;
        double covariance = 0.0, variance = 0.0;
        for (std::size_t i = 0; i < _history.size(); ++i) {
            const Stretch &stretch = _history[i];
            const double t = stretch.end_ms - stretch.span_ms / 2.0 - mean_t;
            covariance += stretch.span_ms * t * (logs[i] - mean_log);
            variance += stretch.span_ms * t * t;
        }
        // The pace the trend leads to on average over the time ahead.
        if (variance > 0.0)
            drift = std::clamp(
                covariance / variance * ahead_ms / 2.0, -std::log(MAX_DRIFT), std::log(MAX_DRIFT));
    }

    // More time ahead than run so far: more room for the pace to change.
    const double widening = std::clamp(
        std::sqrt(ahead_ms / std::max(last.running_ms, 1.0)), 1.0 / MAX_WIDENING, MAX_WIDENING);
    const double faster = std::max(
        {-std::log(LOW_FLOOR), spread * widening + std::max(0.0, drift), std::log(fastest / pace)});
    const double slower =
        std::max({std::log(HIGH_FLOOR),
                  spread * widening + std::max(0.0, -drift),
                  slowest > 0.0 ? std::log(pace / slowest) : std::log(MAX_DRIFT)});

    // Time that has passed since the last report counts against the estimate.
    const double since = std::max(0.0, _running_ms(now_ms) - last.running_ms);
    const auto left_at = [&](double at_pace) {
        return std::max(0.0, (remaining / at_pace - since) / 1000.0);
    };
    TimeLeft left;
    left.seconds = left_at(pace);
    left.low = left_at(pace * std::exp(faster));
    left.high = left_at(pace / std::exp(slower)) + END_SLACK_S;
    return left;
}

} // namespace reelsmith
