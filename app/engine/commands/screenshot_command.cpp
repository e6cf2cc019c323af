#include "app/engine/commands/screenshot_command.h"

#include "app/engine/commands/output_paths.h"

#include <QDir>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace reelsmith {

namespace {

// Where the extension of path's last component starts (path.size() when there is none).
qsizetype extension_position(const QString &path, Platform platform)
{
    const QString name = file_name_of(path, platform);
    const qsizetype dot = _extension_start(name);
    return dot < 0 ? path.size() : path.size() - name.size() + dot;
}

// Up to this many images a series checks each name on its own; a longer one lists the folder.
constexpr qint64 NAMES_CHECKED_ONE_BY_ONE = 10000;

// The number of a directory entry that is image `number` of the series stem_NNNN.extension
// (digits at least, no other leading zeros); absent for any other name.
std::optional<qint64> series_number_of(const QString &entry,
                                       const QString &stem,
                                       const QString &extension,
                                       int digits,
                                       Platform platform)
{
    const Qt::CaseSensitivity cs =
        platform == Platform::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString prefix = stem + u'_';
    if (entry.size() < prefix.size() + digits + extension.size() || !entry.startsWith(prefix, cs) ||
        !entry.endsWith(extension, cs))
        return std::nullopt;
    const QString number_text =
        entry.mid(prefix.size(), entry.size() - prefix.size() - extension.size());
    if (!std::all_of(
            number_text.begin(), number_text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 number = number_text.toLongLong(&ok);
    if (!ok || number < 1 || QString::number(number).rightJustified(digits, u'0') != number_text)
        return std::nullopt;
    return number;
}

// The image number that numbered_image_pattern has ffmpeg write, as named on disk: the planned
// stem, "_", number with at least N digits, the extension.
QString numbered_image(const QString &planned_path, int digits, qint64 number, Platform platform)
{
    const qsizetype at = extension_position(planned_path, platform);
    return planned_path.left(at) + u'_' + QString::number(number).rightJustified(digits, u'0') +
           planned_path.mid(at);
}

} // namespace

QStringList build_screenshot_command(const QString &input_path,
                                     const QString &output_path,
                                     const QString &timestamp)
{
    return {QStringLiteral("-ss"),
            timestamp,
            QStringLiteral("-i"),
            input_path,
            QStringLiteral("-frames:v"),
            QStringLiteral("1"),
            QStringLiteral("-update"),
            QStringLiteral("1"),
            QStringLiteral("-abort_on"),
            QStringLiteral("empty_output"),
            output_path};
}

QString interval_rate_text(int seconds)
{
    // to_chars ignores the locale; without a precision it gives the shortest round-trip text.
    char buffer[64];
    const auto result = std::to_chars(
        buffer, buffer + sizeof buffer, 1.0 / double(seconds), std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString numbered_image_pattern(const QString &planned_path, int digits, Platform platform)
{
    const qsizetype at = extension_position(planned_path, platform);
    const auto escaped = [](QString part) { return part.replace(u'%', QStringLiteral("%%")); };
    return escaped(planned_path.left(at)) + QStringLiteral("_%0") + QString::number(digits) + u'd' +
           escaped(planned_path.mid(at));
}

QString first_numbered_image(const QString &planned_path, int digits, Platform platform)
{
    return numbered_image(planned_path, digits, 1, platform);
}

std::optional<qint64> series_image_limit(double duration, double images_per_second)
{
    const double expected = duration * images_per_second;
    if (!(duration > 0.0) || !(images_per_second > 0.0) || !std::isfinite(expected))
        return std::nullopt;
    // Far beyond any real series: every number counts.
    if (expected > 1e15)
        return std::nullopt;
    return qint64(std::ceil(expected)) + 2;
}

QString first_taken_series_image(const QString &planned_path,
                                 int digits,
                                 std::optional<qint64> limit,
                                 Platform platform)
{
    if (limit && *limit <= NAMES_CHECKED_ONE_BY_ONE) {
        for (qint64 number = 1; number <= *limit; ++number) {
            const QString image = numbered_image(planned_path, digits, number, platform);
            if (name_is_taken(image))
                return image;
        }
        return QString();
    }

    const QString name = file_name_of(planned_path, platform);
    const qsizetype dot = _extension_start(name);
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    // Every kind of entry: hidden ones, sockets, links whose target is missing.
    const QStringList entries =
        QDir(parent_of(planned_path, platform))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::NoSort);
    qint64 first = std::numeric_limits<qint64>::max();
    for (const QString &entry : entries) {
        const std::optional<qint64> number =
            series_number_of(entry, stem, extension, digits, platform);
        if (number && *number < first && (!limit || *number <= *limit) &&
            name_is_taken(numbered_image(planned_path, digits, *number, platform)))
            first = *number;
    }
    if (first == std::numeric_limits<qint64>::max())
        return QString();
    return numbered_image(planned_path, digits, first, platform);
}

} // namespace reelsmith
