/*
 * Checks the fractional frame rates of ffprobe's stream records and turns them into numbers.
 */
#include "app/engine/media/frame_rate.h"

#include <QStringList>

#include <string>

namespace reelsmith {

std::optional<QString> stream_frame_rate(const Json &stream, const char *key)
{
    const auto found = stream.find(key);
    if (found == stream.end() || !found->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(found->get<std::string>());
    const QStringList terms = text.split(QLatin1Char('/'));
    // Exactly one slash is accepted: "25" splits into one term and "1/2/3" into three, so both are
    // refused.
    if (terms.size() != 2)
        return std::nullopt;
    bool numerator_ok = false;
    bool denominator_ok = false;
    const qint64 numerator = terms.at(0).toLongLong(&numerator_ok);
    const qint64 denominator = terms.at(1).toLongLong(&denominator_ok);
    if (!numerator_ok || !denominator_ok || numerator <= 0 || denominator <= 0)
        return std::nullopt;
    return text;
}

double frames_per_second(const QString &rate)
{
    // Relies on the checks of stream_frame_rate: there is a slash, and the divisor is not zero.
    const qsizetype slash = rate.indexOf(u'/');
    return rate.left(slash).toDouble() / rate.mid(slash + 1).toDouble();
}

} // namespace reelsmith
