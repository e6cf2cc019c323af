#include "app/engine/commands/subtitles.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/media/probe.h"
#include "app/engine/system/user_error.h"

#include <QHash>

#include <string>

namespace reelsmith {

namespace {

const QString VIDEO_FILTER_OPTION = QStringLiteral("-vf");
const QString VIDEO_FILTER_LONG_OPTION = QStringLiteral("-filter:v");

// Position of the first "-vf" that has a value after it, else of the first such "-filter:v";
// -1 when neither has one. Only the first occurrence of each name counts.
qsizetype video_filter_position(const QStringList &args)
{
    for (const QString &option : {VIDEO_FILTER_OPTION, VIDEO_FILTER_LONG_OPTION}) {
        const qsizetype at = args.indexOf(option);
        if (at >= 0 && at + 1 < args.size())
            return at;
    }
    return -1;
}

QString codec_by_extension(const QString &path)
{
    static const QHash<QString, QString> codecs = {
        {QStringLiteral(".srt"), QStringLiteral("subrip")},
        {QStringLiteral(".ass"), QStringLiteral("ass")},
        {QStringLiteral(".ssa"), QStringLiteral("ssa")},
        {QStringLiteral(".vtt"), QStringLiteral("webvtt")},
        {QStringLiteral(".sup"), QStringLiteral("hdmv_pgs_subtitle")},
        {QStringLiteral(".sub"), QStringLiteral("dvd_subtitle")},
        {QStringLiteral(".idx"), QStringLiteral("dvd_subtitle")},
    };
    return codecs.value(_extension(path));
}

} // namespace

const QSet<QString> TEXT_SUBTITLE_CODECS = {
    QStringLiteral("text"),
    QStringLiteral("webvtt"),
    QStringLiteral("mov_text"),
    QStringLiteral("ass"),
    QStringLiteral("realtext"),
    QStringLiteral("subrip"),
    QStringLiteral("jacosub"),
    QStringLiteral("ssa"),
    QStringLiteral("subviewer1"),
    QStringLiteral("srt"),
    QStringLiteral("mpl2"),
    QStringLiteral("microdvd"),
    QStringLiteral("vplayer"),
    QStringLiteral("subviewer"),
};

const QSet<QString> TEXT_SUBTITLE_EXTENSIONS = {
    QStringLiteral(".srt"),
    QStringLiteral(".ass"),
    QStringLiteral(".ssa"),
    QStringLiteral(".vtt"),
};

const QSet<QString> BITMAP_SUBTITLE_EXTENSIONS = {
    QStringLiteral(".sup"),
    QStringLiteral(".sub"),
    QStringLiteral(".idx"),
};

bool is_text_subtitle_codec(const std::optional<QString> &codec)
{
    return TEXT_SUBTITLE_CODECS.contains(codec.value_or(QString()).toLower());
}

QString detect_subtitle_codec(const QString &path, const CancelFlag *cancel)
{
    if (const std::optional<MediaInfo> info = probe_file(path, cancel)) {
        const std::vector<Json> subtitles = info->subtitle_streams();
        if (!subtitles.empty()) {
            const auto codec = subtitles.front().find("codec_name");
            if (codec == subtitles.front().end() || !codec->is_string())
                return QString();
            return QString::fromStdString(codec->get<std::string>()).toLower();
        }
    }
    return codec_by_extension(path);
}

QString _escape_subtitles_filter_path(const QString &path, Platform platform)
{
    QString escaped = absolute_clean_path(path, platform);
    // A backslash separates folders on Windows only; elsewhere it is part of a file name and has
    // to be escaped like any other character the filter parser reads.
    if (platform == Platform::Windows)
        escaped.replace(u'\\', u'/');
    else
        escaped.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    escaped.replace(u':', QStringLiteral("\\:"));
    // Inside the quoted filename '...' a backslash escapes nothing, so "\'" ended the quote and
    // the rest of the name became option text. Close the quote, give an apostrophe escaped for
    // both levels of filter parsing, and open the quote again.
    escaped.replace(u'\'', QStringLiteral(R"('\\\'')"));
    return escaped;
}

QString build_subtitles_filter(const QString &input_path,
                               const QString &subtitle_path,
                               std::optional<int> subtitle_stream_index)
{
    const QString source = subtitle_path.isEmpty() ? input_path : subtitle_path;
    QString filter =
        QStringLiteral("subtitles=filename='%1'").arg(_escape_subtitles_filter_path(source));
    if (subtitle_stream_index)
        filter += QStringLiteral(":si=%1").arg(*subtitle_stream_index);
    return filter;
}

QStringList _append_video_filter(const QStringList &args, const QString &video_filter)
{
    if (video_filter.isEmpty())
        return args;
    QStringList result = args;
    const qsizetype at = video_filter_position(result);
    if (at < 0)
        result << VIDEO_FILTER_OPTION << video_filter;
    else
        result[at + 1] = video_filter + u',' + result.at(at + 1);
    return result;
}

std::pair<QStringList, QString> _extract_video_filter(const QStringList &args)
{
    const qsizetype at = video_filter_position(args);
    if (at < 0)
        return {args, QString()};
    QStringList rest = args;
    const QString filter = rest.takeAt(at + 1);
    rest.removeAt(at);
    return {rest, filter};
}

std::pair<QString, QString> _build_bitmap_subtitle_graph(const QString &video_selector,
                                                         const QString &subtitle_selector,
                                                         const QString &video_filter)
{
    QString graph =
        QStringLiteral("[%1][%2]scale2ref[scaled_subtitle][video_base];"
                       "[video_base][scaled_subtitle]overlay=eof_action=pass:repeatlast=0"
                       "[subtitle_overlay]")
            .arg(subtitle_selector, video_selector);
    if (video_filter.isEmpty())
        return {graph, QStringLiteral("[subtitle_overlay]")};
    graph +=
        QStringLiteral(";[subtitle_overlay]") + video_filter + QStringLiteral("[burned_video]");
    return {graph, QStringLiteral("[burned_video]")};
}

SubtitleBurnPlan
_plan_subtitle_burn(const SubtitleBurnRequest &request, bool video_output, const QString &refusal)
{
    SubtitleBurnPlan plan;
    plan.video_selector = request.video_stream_index
                              ? QStringLiteral("0:%1").arg(*request.video_stream_index)
                              : QStringLiteral("0:v:0");
    const bool external = !request.subtitle_path.isEmpty();
    if (!request.burn_subtitles || (!external && !request.subtitle_stream_index))
        return plan;
    if (!video_output)
        throw UserError(refusal);

    if (is_text_subtitle_codec(request.subtitle_codec)) {
        plan.mode = SubtitleBurnMode::Text;
        plan.text_filter = build_subtitles_filter(
            request.input_path, request.subtitle_path, request.subtitle_stream_index);
        return plan;
    }
    plan.mode = SubtitleBurnMode::Image;
    if (external) {
        plan.subtitle_selector = QStringLiteral("1:s:0");
        plan.extra_input = {QStringLiteral("-i"), request.subtitle_path};
    } else {
        plan.subtitle_selector =
            QStringLiteral("0:s:%1").arg(request.subtitle_stream_index.value_or(0));
    }
    return plan;
}

std::pair<QStringList, QStringList> _bitmap_subtitle_mapping(const SubtitleBurnPlan &plan,
                                                             const QStringList &output_options)
{
    const auto [options, video_filter] = _extract_video_filter(output_options);
    const auto [graph, label] =
        _build_bitmap_subtitle_graph(plan.video_selector, plan.subtitle_selector, video_filter);
    return {{QStringLiteral("-filter_complex"), graph, QStringLiteral("-map"), label}, options};
}

} // namespace reelsmith
