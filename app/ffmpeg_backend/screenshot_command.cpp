/*
 * Builds the ffmpeg arguments for grabbing a single frame, and the texts for a numbered series of
 * images: the rate, the output pattern and the name of the series' first file. The pattern and the
 * first name split the planned path at the same point, so they agree when both get the same path,
 * digits and platform.
 */
#include "app/ffmpeg_backend/screenshot_command.h"

#include "app/ffmpeg_backend/output_paths.h"

#include <charconv>

namespace reelsmith {

namespace {

// Where the extension of path's last component starts (path.size() when there is none).
qsizetype extension_position(const QString &path, Platform platform)
{
    const QString name = file_name_of(path, platform);
    const qsizetype dot = _extension_start(name);
    // For "/a/shot.png" the name has 8 characters with its dot at 4, so the result is 11 - 8 + 4 =
    // 7.
    return dot < 0 ? path.size() : path.size() - name.size() + dot;
}

} // namespace

QStringList build_screenshot_command(const QString &input_path,
                                     const QString &output_path,
                                     const QString &timestamp)
{
    // "-ss" before "-i" seeks in the input instead of decoding up to the timestamp. "-update 1"
    // lets the image writer take a file name without a number pattern, and "-abort_on
    // empty_output" turns a run that wrote no frame into a failure.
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
    // 4 seconds give "0.25", which stays; 1 second gives "1", which becomes "1.0".
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString numbered_image_pattern(const QString &planned_path, int digits, Platform platform)
{
    const qsizetype at = extension_position(planned_path, platform);
    // A percent sign in the path would be read as part of the pattern, so it is doubled: "50%.png"
    // with 3 digits becomes "50%%_%03d.png".
    const auto escaped = [](QString part) { return part.replace(u'%', QStringLiteral("%%")); };
    return escaped(planned_path.left(at)) + QStringLiteral("_%0") + QString::number(digits) + u'd' +
           escaped(planned_path.mid(at));
}

QString first_numbered_image(const QString &planned_path, int digits, Platform platform)
{
    const qsizetype at = extension_position(planned_path, platform);
    // This is a real file name, so percent signs stay single: "50%.png" with 3 digits gives
    // "50%_001.png".
    return planned_path.left(at) + u'_' + QStringLiteral("1").rightJustified(digits, u'0') +
           planned_path.mid(at);
}

} // namespace reelsmith
