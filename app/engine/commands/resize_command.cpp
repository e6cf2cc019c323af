#include "app/engine/commands/resize_command.h"

#include "app/engine/system/user_error.h"

#include <QSet>

namespace reelsmith {

namespace {

const QString SCALE_GRAPH_OPTION = QStringLiteral("-filter_complex");

// Measured with ffmpeg 5.1 on a 4:2:0 H.264 input scaled to 500x281 without codec options: .mp4,
// .mkv and .mov fail ("height not divisible by 2"); .webm, .avi, .flv, .ts and .ogg write an odd
// 4:2:0 picture, whose half-size colour planes then cover half a pixel pair at the edge; .gif
// (bgra) and .mp3 (an rgb24 PNG cover) take any size; .flac drops the picture; .aac, .wav and
// .opus have no picture encoder.
const QSet<QString> EVEN_SIDED_EXTENSIONS{
    QStringLiteral(".mp4"),
    QStringLiteral(".mkv"),
    QStringLiteral(".mov"),
    QStringLiteral(".webm"),
    QStringLiteral(".avi"),
    QStringLiteral(".flv"),
    QStringLiteral(".ts"),
    QStringLiteral(".ogg"),
};

// A typed "-1" (ffmpeg's automatic side); with even_sides it becomes "-2", which ffmpeg rounds to
// the nearest even size. Other values, odd ones included, are the user's own and stay.
QString scale_side(const QString &side, bool even_sides)
{
    const QString trimmed = side.trimmed();
    if (even_sides && trimmed == QLatin1String("-1"))
        return QStringLiteral("-2");
    return trimmed;
}

QString scale_filter(const QString &resolution, bool even_sides)
{
    QString replaced = resolution;
    replaced.replace(u'x', u':');
    const QStringList parts = replaced.split(u':');
    if (parts.size() == 2) {
        return QStringLiteral("scale=") + scale_side(parts.at(0), even_sides) + u':' +
               scale_side(parts.at(1), even_sides);
    }
    return QStringLiteral("scale=") + resolution;
}

} // namespace

QStringList build_resize_command(const QString &input_path,
                                 const QString &output_path,
                                 const QString &resolution,
                                 bool even_sides)
{
    // The scale runs on the input's first video stream by name. As "-vf" it was simply skipped
    // for a file without picture: ffmpeg wrote the sound alone and the page said "Done!". The
    // unlabelled output takes the video's place; ffmpeg picks the other streams as before.
    return {QStringLiteral("-i"),
            input_path,
            SCALE_GRAPH_OPTION,
            QStringLiteral("[0:v:0]") + scale_filter(resolution, even_sides),
            output_path};
}

bool resize_needs_even_sides(const QString &extension)
{
    return EVEN_SIDED_EXTENSIONS.contains(extension.toLower());
}

QString
resize_target_size(const QString &custom_width, const QString &custom_height, const QString &preset)
{
    const QString width = custom_width.trimmed();
    const QString height = custom_height.trimmed();
    if (!width.isEmpty() && !height.isEmpty())
        return width + u':' + height;
    if (!preset.isEmpty())
        return preset;
    throw UserError(QStringLiteral("Select a resolution preset or enter custom width/height."));
}

QStringList apply_scale_algorithm(const QStringList &args, const QString &algorithm)
{
    QStringList result = args;
    const qsizetype at = result.indexOf(SCALE_GRAPH_OPTION);
    if (!algorithm.isEmpty() && at >= 0 && at + 1 < result.size())
        result[at + 1] += QStringLiteral(":flags=") + algorithm;
    return result;
}

} // namespace reelsmith
