#include "app/engine/commands/subtitle_choice.h"

#include "app/engine/commands/convert_command.h"
#include "app/engine/commands/output_paths.h"
#include "app/engine/commands/subtitles.h"
#include "app/engine/system/user_error.h"

#include <QFileInfo>

namespace reelsmith {

namespace {

const QString EMBEDDED = QStringLiteral("embedded");
const QString EXTERNAL = QStringLiteral("external");

QString stream_codec(const Json &stream)
{
    return json_text(stream, "codec_name").toLower();
}

// The codec a track-list row names: "unknown" when the stream has no codec name at all.
QString listed_codec(const Json &stream)
{
    return stream.contains("codec_name") ? stream_codec(stream) : QStringLiteral("unknown");
}

} // namespace

bool SubtitleTrackRow::external() const
{
    return type == EXTERNAL;
}

std::vector<SubtitleTrackOption> subtitle_track_options(const std::optional<MediaInfo> &info)
{
    std::vector<SubtitleTrackOption> options{{.text = QStringLiteral("No subtitle track")}};
    if (info) {
        const std::vector<Json> streams = info->subtitle_streams();
        for (std::size_t k = 0; k < streams.size(); ++k) {
            options.push_back({.text = subtitle_track_label(streams[k], int(k)),
                               .row = SubtitleTrackRow{.type = EMBEDDED,
                                                       .index = int(k),
                                                       .codec = listed_codec(streams[k])}});
        }
    }
    options.push_back({.text = QStringLiteral("External subtitle file"),
                       .row = SubtitleTrackRow{.type = EXTERNAL}});
    return options;
}

QString subtitle_track_label(const Json &stream, int k)
{
    const QString codec = listed_codec(stream);
    QString language = stream_tag(stream, "language", "LANGUAGE");
    if (language.isEmpty())
        language = QStringLiteral("und");
    const QString title = stream_tag(stream, "title", "TITLE");

    QString text = QStringLiteral("Embedded %1: %2 (%3)").arg(k + 1).arg(codec, language);
    if (!title.isEmpty())
        text += QStringLiteral(" - ") + title;
    text += is_text_subtitle_codec(codec) ? QStringLiteral(" - text")
                                          : QStringLiteral(" - image-based");
    return text;
}

bool subtitle_burning_possible(const QString &output_extension)
{
    return _has_video_output(_extension(output_extension));
}

QString SubtitleChoice::file_to_detect() const
{
    if (!burn || !video_output || !row || !row->external() || external_path.isEmpty() ||
        !QFileInfo(external_path).isFile())
        return QString();
    return external_path;
}

std::optional<SubtitleSelection>
SubtitleChoice::selection_for(const std::optional<MediaInfo> &file_info,
                              const QString &external_codec) const
{
    if (!burn)
        return std::nullopt;
    if (!video_output)
        throw UserError(video_refusal);
    if (!row)
        throw UserError(
            QStringLiteral("Select a subtitle track or external subtitle file to burn."));

    if (row->external()) {
        if (external_path.isEmpty())
            throw UserError(QStringLiteral("Select an external subtitle file to burn."));
        if (!QFileInfo(external_path).isFile())
            throw UserError(QStringLiteral("External subtitle file does not exist."));
        return SubtitleSelection{.subtitle_path = external_path,
                                 .subtitle_stream_index = std::nullopt,
                                 .subtitle_codec = external_codec};
    }

    // Every input of a batch must hold the chosen track; its codec is taken per input.
    const std::optional<MediaInfo> &info = file_info ? file_info : listed_info;
    const int k = row->index;
    const std::vector<Json> streams = info ? info->subtitle_streams() : std::vector<Json>{};
    if (k < 0 || std::size_t(k) >= streams.size())
        throw UserError(
            QStringLiteral("Subtitle track %1 was not found in the input file.").arg(k + 1));
    return SubtitleSelection{.subtitle_path = QString(),
                             .subtitle_stream_index = k,
                             .subtitle_codec = stream_codec(streams[std::size_t(k)])};
}

} // namespace reelsmith
