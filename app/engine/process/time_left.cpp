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
    // Keep one sample older than the window, the start of its first stretch.
    while (_samples.size() > 2 && _samples[1].running_ms < running - double(WINDOW_MS))
        _samples.pop_front();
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

    // The slowest and the fastest pace of the window's stretches of a second or more, after the
    // warm-up.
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

    // A pace that has kept changing (detail that grows or thins as the picture runs on) is likely
    // to change on: the range also reaches the pace the window's second half heads for, from its
    // first half, as far as twice or half the pace.
    const Sample *middle = nullptr;
    for (const Sample &sample : _samples) {
        if (sample.running_ms >= first.running_ms + span / 2.0) {
            middle = &sample;
            break;
        }
    }
    if (middle && middle->running_ms - first.running_ms >= STRETCH_MS &&
        last.running_ms - middle->running_ms >= STRETCH_MS) {
        const double older = (middle->done - first.done) / (middle->running_ms - first.running_ms);
        const double newer = (last.done - middle->done) / (last.running_ms - middle->running_ms);
        if (older > 0.0 && newer > 0.0) {
            const double heading = newer * std::clamp(newer / older, 0.5, 2.0);
            slowest = std::min(slowest, heading);
            fastest = std::max(fastest, heading);
        }
    }

    // Time that has passed since the last report counts against the estimate.
    const double since = std::max(0.0, _running_ms(now_ms) - last.running_ms);
    const auto left_at = [&](double at_pace) {
        return at_pace > 0.0 ? std::max(0.0, (remaining / at_pace - since) / 1000.0) : INFINITY;
    };
    TimeLeft left;
    left.seconds = left_at(pace);
    left.low = std::min(left_at(fastest), left.seconds * LOW_FLOOR);
    left.high = std::max(left_at(slowest), left.seconds * HIGH_FLOOR) + END_SLACK_S;
    if (!std::isfinite(left.high))
        left.high = left.seconds * HIGH_FLOOR + END_SLACK_S;
    return left;
}

} // namespace reelsmith
