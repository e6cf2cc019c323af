#include "app/engine/commands/filters_command.h"

#include "app/engine/commands/command_args.h"
#include "app/engine/commands/even_size.h"
#include "app/engine/commands/output_paths.h"

#include <QRegularExpression>

namespace reelsmith {

namespace {

const QString VIDEO_FILTER_OPTION = QStringLiteral("-vf");
// The pixel format most players and phones decode in H.264 and H.265.
const QString FOUR_TWO_ZERO = QStringLiteral("format=yuv420p");

// The position of the value of the last option in args that one of names stands for, alone or
// with a stream specifier of the video ("-c:v", "-c:v:0"); -1 when there is none.
qsizetype last_video_option_value(const QStringList &args, const QStringList &names)
{
    qsizetype found = -1;
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        const QString &option = args.at(i);
        for (const QString &name : names) {
            if (option == name || option.startsWith(name + QStringLiteral(":v"))) {
                found = i + 1;
                break;
            }
        }
    }
    return found;
}

// Whether args hold an option that one of names stands for, for every stream or a video one.
bool has_video_option(const QStringList &args, const QStringList &names)
{
    for (const QString &option : args) {
        for (const QString &name : names) {
            if (option == name || option.startsWith(name + QStringLiteral(":v")))
                return true;
        }
    }
    return false;
}

// Whether the encoder ffmpeg takes for this name writes H.264 or H.265. A codec name ("h264")
// stands for its default encoder. VAAPI encoders take frames in video memory only; a chain for
// them ends in hwupload, after which no software format can follow.
bool is_h26x_encoder(const QString &name)
{
    static const QStringList software{
        QStringLiteral("libx264"),
        QStringLiteral("libx265"),
        QStringLiteral("h264"),
        QStringLiteral("hevc"),
        QStringLiteral("libopenh264"),
        QStringLiteral("libkvazaar"),
    };
    if (software.contains(name))
        return true;
    return (name.startsWith(QLatin1String("h264_")) || name.startsWith(QLatin1String("hevc_"))) &&
           !name.endsWith(QLatin1String("_vaapi"));
}

// Whether the container ffmpeg writes (a typed -f, else the output's extension) takes H.264 as
// its default video codec (ffmpeg -h muxer=NAME).
bool container_defaults_to_h264(const QStringList &extra, const QString &output_path)
{
    const qsizetype format = last_video_option_value(extra, {QStringLiteral("-f")});
    if (format >= 0) {
        static const QStringList muxers{
            QStringLiteral("mp4"),
            QStringLiteral("mov"),
            QStringLiteral("matroska"),
            QStringLiteral("ipod"),
            QStringLiteral("ismv"),
            QStringLiteral("psp"),
            QStringLiteral("f4v"),
        };
        return muxers.contains(extra.at(format));
    }
    static const QStringList extensions{
        QStringLiteral(".mp4"),
        QStringLiteral(".mkv"),
        QStringLiteral(".mov"),
        QStringLiteral(".m4v"),
    };
    return extensions.contains(_extension(output_path));
}

bool encodes_h26x(const QStringList &extra, const QString &output_path)
{
    const qsizetype encoder = last_video_option_value(
        extra, {QStringLiteral("-c"), QStringLiteral("-codec"), QStringLiteral("-vcodec")});
    if (encoder >= 0)
        return is_h26x_encoder(extra.at(encoder));
    return container_defaults_to_h264(extra, output_path);
}

// Whether a filter chain holds a format filter (a pixel format of the user's own).
bool holds_format_filter(const QString &chain)
{
    static const QRegularExpression format(QStringLiteral(R"((^|[,;\]])\s*format\s*(=|,|;|\[|$))"));
    return format.match(chain).hasMatch();
}

} // namespace

QStringList build_filters_command(const FiltersCommandOptions &options)
{
    const QString extra_text = options.extra_args.trimmed();
    QStringList extra = extra_text.isEmpty() ? QStringList() : split_command_args(extra_text);
    QString video_filters = options.video_filters;

    // ffmpeg applies the last -vf; a typed one replaces the page's chain.
    const qsizetype typed_chain =
        last_video_option_value(extra, {VIDEO_FILTER_OPTION, QStringLiteral("-filter")});
    QString &applied = typed_chain >= 0 ? extra[typed_chain] : video_filters;
    const bool typed_graph = extra.contains(QStringLiteral("-filter_complex")) ||
                             extra.contains(QStringLiteral("-lavfi"));
    if (!applied.isEmpty() && !typed_graph && !holds_format_filter(applied) &&
        !has_video_option(extra, {QStringLiteral("-pix_fmt")}) &&
        encodes_h26x(extra, options.output_path)) {
        // libx264 encodes an odd size in 4:4:4 but refuses it in 4:2:0.
        if (const QString even = even_size_filters(options.video_size); !even.isEmpty())
            applied += u',' + even;
        applied += u',' + FOUR_TWO_ZERO;
    }

    QStringList args{QStringLiteral("-i"), options.input_path};
    if (!video_filters.isEmpty())
        args << VIDEO_FILTER_OPTION << video_filters;
    if (!options.audio_filters.isEmpty())
        args << QStringLiteral("-af") << options.audio_filters;
    args << extra;
    args << options.output_path;
    return args;
}

QStringList build_filters_analysis_command(const QString &input_path, const QString &analysis_chain)
{
    return {QStringLiteral("-i"),
            input_path,
            VIDEO_FILTER_OPTION,
            analysis_chain,
            QStringLiteral("-an"),
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

std::shared_ptr<TemporaryFile> create_transforms_file(const QString &folder)
{
    return create_temporary_file(folder,
                                 QStringLiteral("reelsmith_transforms_XXXXXX.trf"),
                                 QByteArray(),
                                 QStringLiteral("Could not create the transforms file: "));
}

} // namespace reelsmith
