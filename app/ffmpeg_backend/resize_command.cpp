#include "app/ffmpeg_backend/resize_command.h"

#include "app/ffmpeg_backend/user_error.h"

namespace reelsmith {

namespace {

const QString SCALE_GRAPH_OPTION = QStringLiteral("-filter_complex");

QString scale_filter(const QString &resolution)
{
    QString replaced = resolution;
    replaced.replace(u'x', u':');
    const QStringList parts = replaced.split(u':');
    if (parts.size() == 2)
        return QStringLiteral("scale=") + parts.at(0).trimmed() + u':' + parts.at(1).trimmed();
    return QStringLiteral("scale=") + resolution;
}

} // namespace

QStringList build_resize_command(const QString &input_path,
                                 const QString &output_path,
                                 const QString &resolution)
{
    // The scale runs on the input's first video stream by name. As "-vf" it was simply skipped
    // for a file without picture: ffmpeg wrote the sound alone and the page said "Done!". The
    // unlabelled output takes the video's place; ffmpeg picks the other streams as before.
    return {QStringLiteral("-i"),
            input_path,
            SCALE_GRAPH_OPTION,
            QStringLiteral("[0:v:0]") + scale_filter(resolution),
            output_path};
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
