#include "app/engine/commands/even_size.h"

namespace reelsmith {

namespace {

// Keeps the even part of the picture: a no-op on an even-sized one.
const QString EVEN_SIZE_CROP = QStringLiteral("crop=trunc(iw/2)*2:trunc(ih/2)*2");

} // namespace

QString even_size_filters(const std::optional<QSize> &size)
{
    if (!size || (size->width() % 2 == 0 && size->height() % 2 == 0))
        return QString();
    // The crop alone would leave a side of one pixel at none. The sides are read at this point of
    // the chain, so a rotation before it is followed.
    if (size->width() == 1 || size->height() == 1)
        return QStringLiteral("pad=w='max(iw,2)':h='max(ih,2)',") + EVEN_SIZE_CROP;
    return EVEN_SIZE_CROP;
}

bool is_420_pixel_format(const QString &pixel_format)
{
    static const QStringList families{
        QStringLiteral("yuv420"),
        QStringLiteral("yuvj420"),
        QStringLiteral("yuva420"),
        QStringLiteral("nv12"),
        QStringLiteral("nv21"),
        QStringLiteral("p010"),
        QStringLiteral("p016"),
    };
    for (const QString &family : families) {
        if (pixel_format.startsWith(family))
            return true;
    }
    return false;
}

QStringList end_video_filter_with(QStringList args, const QString &filter)
{
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("-vf") || args[i] == QLatin1String("-filter:v")) {
            args[i + 1] += u',' + filter;
            return args;
        }
    }
    return args << QStringLiteral("-vf") << filter;
}

} // namespace reelsmith
