#include "app/engine/commands/trim_command.h"

#include "app/engine/media/probe.h"
#include "app/engine/system/user_error.h"

#include <limits>

namespace reelsmith {

namespace {

// Reads a run of at most max_digits digits at pos (at least one) whose value is at most max_value.
std::optional<qint64>
read_number(const QString &text, qsizetype &pos, int max_digits, qint64 max_value)
{
    qint64 value = 0;
    const qsizetype begin = pos;
    while (pos < text.size() && pos - begin < max_digits && text.at(pos).isDigit() &&
           text.at(pos).unicode() < 128) {
        value = value * 10 + (text.at(pos).unicode() - '0');
        ++pos;
    }
    if (pos == begin || value > max_value)
        return std::nullopt;
    return value;
}

// [HH:]MM:SS as ffmpeg's av_parse_time reads it: hours of up to four digits, minutes and seconds
// of one or two digits below 60. Advances pos past it, or leaves pos alone.
std::optional<qint64> read_clock(const QString &text, qsizetype &pos, bool with_hours)
{
    qsizetype at = pos;
    qint64 seconds = 0;
    if (with_hours) {
        const std::optional<qint64> hours = read_number(text, at, 4, 9999);
        if (!hours || at >= text.size() || text.at(at) != u':')
            return std::nullopt;
        ++at;
        seconds = *hours * 3600;
    }
    const std::optional<qint64> minutes = read_number(text, at, 2, 59);
    if (!minutes || at >= text.size() || text.at(at) != u':')
        return std::nullopt;
    ++at;
    const std::optional<qint64> secs = read_number(text, at, 2, 59);
    if (!secs)
        return std::nullopt;
    pos = at;
    return seconds + *minutes * 60 + *secs;
}

// " (the file lasts 00:00:10.000)" when the file's length is known.
QString file_length_note(double file_duration)
{
    if (!(file_duration > 0.0))
        return QString();
    return QStringLiteral(" (the file lasts ") + duration_text(file_duration) + u')';
}

} // namespace

std::optional<double> parse_ffmpeg_time(const QString &text)
{
    qsizetype pos = 0;
    const bool negative = text.startsWith(u'-');
    if (negative)
        ++pos;
    std::optional<qint64> whole = read_clock(text, pos, true);
    if (!whole)
        whole = read_clock(text, pos, false);
    if (!whole)
        whole = read_number(text, pos, 18, std::numeric_limits<qint64>::max() / 1000000);
    if (!whole)
        return std::nullopt;
    double fraction = 0.0;
    if (pos < text.size() && text.at(pos) == u'.') {
        ++pos;
        double scale = 0.1;
        while (pos < text.size() && text.at(pos).isDigit() && text.at(pos).unicode() < 128) {
            fraction += scale * (text.at(pos).unicode() - '0');
            scale /= 10.0;
            ++pos;
        }
    }
    double seconds = double(*whole) + fraction;
    const QStringView unit = QStringView(text).mid(pos);
    if (unit == u"ms")
        seconds /= 1000.0;
    else if (unit == u"us")
        seconds = double(*whole) / 1000000.0; // ffmpeg drops the fraction of microseconds
    else if (!unit.isEmpty() && unit != u"s")
        return std::nullopt;
    return negative ? -seconds : seconds;
}

void refuse_empty_trim(const TrimOptions &options, double file_duration)
{
    const std::optional<double> start = options.start_time.isEmpty()
                                            ? std::optional<double>(0.0)
                                            : parse_ffmpeg_time(options.start_time);
    const QString note = file_length_note(file_duration);
    // ffmpeg copies nothing from past the end, writes a file without streams and reports success.
    if (start && file_duration > 0.0 && *start >= file_duration) {
        throw UserError(
            QStringLiteral("Start time %1 is at or past the end%2.").arg(options.start_time, note));
    }
    if (!options.end_time.isEmpty()) {
        const std::optional<double> end = parse_ffmpeg_time(options.end_time);
        if (start && end && *end <= *start) {
            const QString start_text = options.start_time.isEmpty()
                                           ? QStringLiteral("the start of the file")
                                           : QStringLiteral("the start time ") + options.start_time;
            throw UserError(QStringLiteral("End time %1 is not after %2%3.")
                                .arg(options.end_time, start_text, note));
        }
        return;
    }
    if (!options.duration.isEmpty()) {
        const std::optional<double> length = parse_ffmpeg_time(options.duration);
        if (length && *length <= 0.0) {
            throw UserError(QStringLiteral("Duration %1 is not above 0 seconds%2.")
                                .arg(options.duration, note));
        }
    }
}

QStringList build_trim_command(const TrimOptions &options)
{
    QStringList args;
    const bool has_start = !options.start_time.isEmpty();
    const bool has_end = !options.end_time.isEmpty();
    if (has_start)
        args << QStringLiteral("-ss") << options.start_time;
    // "-ss" before "-i" makes ffmpeg restart the output's timestamps at 0, so an "-to" after the
    // input would count from the cut and act as a duration. Placed before "-i" as well, it reads
    // the end on the input's own clock.
    if (has_start && has_end)
        args << QStringLiteral("-to") << options.end_time;
    args << QStringLiteral("-i") << options.input_path;
    // Left to itself ffmpeg takes one stream of each kind, so a copy lost the second sound track
    // and the subtitles. Every picture, sound and subtitle stream is copied, each kind only when
    // the file has it; data streams stay out, as copying them often fails. A re-encoding leaves
    // the choice to ffmpeg, as Convert does.
    if (options.copy_codec) {
        args << QStringLiteral("-map") << QStringLiteral("0:v?") << QStringLiteral("-map")
             << QStringLiteral("0:a?") << QStringLiteral("-map") << QStringLiteral("0:s?");
    }
    if (has_end) {
        if (!has_start)
            args << QStringLiteral("-to") << options.end_time;
    } else if (!options.duration.isEmpty()) {
        args << QStringLiteral("-t") << options.duration;
    }
    if (options.copy_codec)
        args << QStringLiteral("-c") << QStringLiteral("copy");
    args << options.output_path;
    return args;
}

} // namespace reelsmith
