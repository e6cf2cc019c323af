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
// However steady the pace has been, the range is at least this wide around the estimate (and
// END_SLACK_S wider at either end).
constexpr double LOW_FLOOR = 0.9;
constexpr double HIGH_FLOOR = 1.12;
// The share of the errors of the estimates made earlier in the run that the range leaves out at
// either end. The range is meant to hold the actual time left at least four times in five; the
// errors seen in a run of a few seconds are few, and its future may hold a change they do not.
constexpr double OUTLYING = 0.05;
// At most how much more wrong the estimate may be over the time ahead than the earlier ones were
// over the shorter stretch they can be checked on (the error grows with the square root of the
// time).
constexpr double MAX_WIDENING = 2.0;
// How far the pace's trend may take the range: at most this many times faster or slower.
constexpr double MAX_DRIFT = 2.5;
// The run's history stays this short: longer, every other mark is dropped.
constexpr std::size_t MAX_HISTORY = 512;
// The fewest earlier estimates the range is judged by.
constexpr std::size_t FEWEST_CHECKS = 3;
// The end of a run takes a moment its pace does not show, one way or the other: an encoder still
// writes the frames it held back (faster, with nothing more to read; or slower), and ffmpeg
// writes the file's trailer. Reports twice a second foretell no better than that anyway.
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
    // One per thread: several jobs may read status lines at the same time. ffmpeg writes a speed
    // of a thousand times and more with an exponent ("speed=1.94e+04x").
    thread_local const QRegularExpression speed(
        QStringLiteral(R"(speed=\s*(\d+(?:\.\d*)?(?:[eE][+-]?\d+)?)x)"));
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
    _add_to_history();
    // Keep one sample older than the window, the start of its first stretch.
    while (_samples.size() > 2 && _samples[1].running_ms < running - double(WINDOW_MS))
        _samples.pop_front();
}

std::optional<double> TimeLeftEstimator::_window_pace() const
{
    // The pace of the window, past the warm-up once a stretch of a second is past it: while the
    // encoder fills its look-ahead (or the input's plain opening flies by) the output's time says
    // little of the pace to come.
    const Sample &last = _samples.back();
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
    const double span = last.running_ms - start->running_ms;
    if (span <= 0.0 || last.done <= start->done)
        return std::nullopt;
    return (last.done - start->done) / span;
}

void TimeLeftEstimator::_add_to_history()
{
    const Sample &sample = _samples.back();
    if (sample.running_ms < double(WARM_UP_MS))
        return;
    if (!_history.empty() && sample.running_ms - _history.back().running_ms < STRETCH_MS) {
        if (sample.running_ms <= _history.back().running_ms)
            _history.back().done = sample.done;
        return;
    }
    // The estimate of a moment is judged once its window lies past the warm-up: before, the
    // window is shorter and the estimate of that moment says little of the later ones.
    const std::optional<double> pace =
        sample.running_ms >= double(WARM_UP_MS + WINDOW_MS) ? _window_pace() : std::nullopt;
    _history.push_back({sample.running_ms, sample.done, pace.value_or(0.0)});
    if (_history.size() > MAX_HISTORY) {
        std::vector<Mark> kept;
        kept.reserve(_history.size() / 2 + 1);
        for (std::size_t i = 0; i < _history.size(); i += 2)
            kept.push_back(_history[i]);
        if (_history.size() % 2 == 0)
            kept.push_back(_history.back());
        _history = std::move(kept);
    }
}

double TimeLeftEstimator::_done_at(double running_ms) const
{
    const auto after = std::lower_bound(
        _history.begin(), _history.end(), running_ms, [](const Mark &mark, double ms) {
            return mark.running_ms < ms;
        });
    if (after == _history.end())
        return _history.back().done;
    if (after == _history.begin() || after->running_ms == running_ms)
        return after->done;
    const Mark &before = *(after - 1);
    return before.done + (after->done - before.done) * (running_ms - before.running_ms) /
                             (after->running_ms - before.running_ms);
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

TimeLeftEstimator::Reach TimeLeftEstimator::_window_reach(double pace) const
{
    // The slowest and the fastest pace of the window's stretches of a second or more, after the
    // warm-up: the range reaches at least the paces of the last seconds.
    const Sample &last = _samples.back();
    const double window_start = std::max(double(WARM_UP_MS), last.running_ms - double(WINDOW_MS));
    double slowest = pace;
    double fastest = pace;
    const Sample *from = nullptr;
    for (const Sample &sample : _samples) {
        if (!from || sample.running_ms <= window_start) {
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
    return {.faster = std::log(fastest / pace),
            .slower = slowest > 0.0 ? std::log(pace / slowest) : std::log(MAX_DRIFT)};
}

TimeLeftEstimator::Reach TimeLeftEstimator::_error_reach(double ahead_ms) const
{
    // How wrong the estimates made earlier in this run turned out: the pace each followed against
    // the work actually done in the stretch after it, as long as the time ahead now or half the
    // run past the warm-up, whichever is shorter (on a log scale, so that twice as fast weighs
    // as much as half as fast). Their outlying errors at either end left out, they set how much
    // faster or slower the rest may go, grown with the square root of the longer time ahead: a
    // run whose pace has changed is likely to change again, one that has kept it likely to keep
    // it.
    if (_history.empty())
        return {};
    const double until_ms = _history.back().running_ms;
    const double checked_ms = std::min(ahead_ms, (until_ms - _history.front().running_ms) / 2.0);
    std::vector<double> errors;
    if (checked_ms >= STRETCH_MS) {
        for (const Mark &mark : _history) {
            if (mark.running_ms + checked_ms > until_ms)
                break;
            if (mark.pace <= 0.0)
                continue;
            const double done = _done_at(mark.running_ms + checked_ms) - mark.done;
            errors.push_back(std::log(std::max(done, mark.pace * checked_ms / 100.0) /
                                      (mark.pace * checked_ms)));
        }
    }
    if (errors.size() < FEWEST_CHECKS)
        return {};
    std::sort(errors.begin(), errors.end());
    const auto at = [&](double q) {
        const double index = q * double(errors.size() - 1);
        const auto below = std::size_t(index);
        const std::size_t above = std::min(below + 1, errors.size() - 1);
        return errors[below] + (errors[above] - errors[below]) * (index - double(below));
    };
    const double widening = std::clamp(std::sqrt(ahead_ms / checked_ms), 1.0, MAX_WIDENING);
    return {.faster = std::max(0.0, at(1.0 - OUTLYING)) * widening,
            .slower = std::max(0.0, -at(OUTLYING)) * widening};
}

double TimeLeftEstimator::_drift(double pace, double ahead_ms) const
{
    // The trend of the pace over the run past the warm-up, by least squares over its stretches,
    // and the pace it leads to on average over the time ahead.
    if (_history.size() < FEWEST_CHECKS + 1)
        return 0.0;
    double weight = 0.0, mean_t = 0.0, mean_log = 0.0;
    std::vector<double> logs;
    logs.reserve(_history.size());
    for (std::size_t i = 1; i < _history.size(); ++i) {
        const double span = _history[i].running_ms - _history[i - 1].running_ms;
        const double t = (_history[i].running_ms + _history[i - 1].running_ms) / 2.0;
        logs.push_back(
            std::log(std::max((_history[i].done - _history[i - 1].done) / span, pace / 100.0)));
        weight += span;
        mean_t += span * t;
        mean_log += span * logs.back();
    }
    mean_t /= weight;
    mean_log /= weight;
    double covariance = 0.0, variance = 0.0;
    for (std::size_t i = 1; i < _history.size(); ++i) {
        const double span = _history[i].running_ms - _history[i - 1].running_ms;
        const double t = (_history[i].running_ms + _history[i - 1].running_ms) / 2.0 - mean_t;
        covariance += span * t * (logs[i - 1] - mean_log);
        variance += span * t * t;
    }
    if (variance <= 0.0)
        return 0.0;
    return std::clamp(
        covariance / variance * ahead_ms / 2.0, -std::log(MAX_DRIFT), std::log(MAX_DRIFT));
}

std::optional<TimeLeft> TimeLeftEstimator::time_left(qint64 now_ms) const
{
    const Sample &last = _samples.back();
    const double remaining = _total - last.done;
    if (_total <= 0.0 || remaining <= 0.0 || _progress_steps < 2 ||
        last.running_ms < double(SETTLE_MS))
        return std::nullopt;
    const std::optional<double> window_pace = _window_pace();
    if (!window_pace)
        return std::nullopt;
    const double pace = *window_pace;
    const double ahead_ms = remaining / pace;

    // The range reaches the farthest of these, and at least its floors.
    const Reach window = _window_reach(pace);
    const Reach errors = _error_reach(ahead_ms);
    const double drift = _drift(pace, ahead_ms);
    const double faster = std::max({-std::log(LOW_FLOOR), errors.faster, drift, window.faster});
    const double slower = std::max({std::log(HIGH_FLOOR), errors.slower, -drift, window.slower});

    // Time that has passed since the last report counts against the estimate.
    const double since = std::max(0.0, _running_ms(now_ms) - last.running_ms);
    const auto left_at = [&](double at_pace) {
        return std::max(0.0, (remaining / at_pace - since) / 1000.0);
    };
    TimeLeft left;
    left.seconds = left_at(pace);
    left.low = std::max(0.0, left_at(pace * std::exp(faster)) - END_SLACK_S);
    left.high = left_at(pace / std::exp(slower)) + END_SLACK_S;
    return left;
}

} // namespace reelsmith
