#include "app/engine/commands/merge_command.h"

#include "app/engine/media/frame_rate.h"
#include "app/engine/system/user_error.h"

#include <optional>
#include <utility>

namespace reelsmith {

namespace {

// The streams of one input that a merge joins: its moving video (cover art is no video here) and
// its first audio stream, each absent when the input has none, with their positions in the file
// (ffprobe's index, which "[input:index]" selects).
struct MergeStreams
{
    const Json *video = nullptr;
    const Json *audio = nullptr;
    size_t video_at = 0;
    size_t audio_at = 0;
    // Whether "[input:v]" selects the moving video: no other video stream comes before it.
    bool video_first = false;
};

MergeStreams merge_streams(const MediaInfo &info)
{
    MergeStreams streams;
    bool other_video_before = false;
    for (size_t at = 0; at < info.streams.size(); ++at) {
        const Json &stream = info.streams.at(at);
        const auto type = stream.find("codec_type");
        if (type == stream.end() || !type->is_string())
            continue;
        if (!streams.video && *type == "video") {
            if (is_attached_picture(stream)) {
                other_video_before = true;
                continue;
            }
            streams.video = &stream;
            streams.video_at = at;
            streams.video_first = !other_video_before;
        } else if (!streams.audio && *type == "audio") {
            streams.audio = &stream;
            streams.audio_at = at;
        }
    }
    return streams;
}

// A member of ffprobe's stream record as text: strings as they are, numbers in decimal, else "".
QString member_text(const Json &stream, const char *key)
{
    const auto it = stream.find(key);
    if (it == stream.end())
        return QString();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    return QString();
}

// The picture as a player shows it: a quarter turn swaps width and height. ffmpeg turns the
// decoded frames before any filter, so the concat filter sees this size.
struct DisplayedSize
{
    qint64 width = 0;
    qint64 height = 0;
};

DisplayedSize displayed_size(const Json &video)
{
    const qint64 width = _safe_int(video.value("width", Json()));
    const qint64 height = _safe_int(video.value("height", Json()));
    const int rotation = stream_rotation(video);
    if (rotation == 90 || rotation == -90)
        return {.width = height, .height = width};
    return {.width = width, .height = height};
}

QString picture_size(const Json &video)
{
    const DisplayedSize size = displayed_size(video);
    return QStringLiteral("%1x%2").arg(size.width).arg(size.height);
}

QString rotation_text(const Json &video)
{
    return QStringLiteral("%1°").arg(stream_rotation(video));
}

// The frame rate to keep: the average one, else the base one ("0/0" for a still picture).
std::optional<QString> frame_rate(const Json &video)
{
    if (auto average = stream_frame_rate(video, "avg_frame_rate"))
        return average;
    return stream_frame_rate(video, "r_frame_rate");
}

// Pixels of unknown shape count as square, as ffmpeg's filters take them.
bool has_square_pixels(const Json &video)
{
    const QString ratio = member_text(video, "sample_aspect_ratio");
    return ratio.isEmpty() || ratio == QLatin1String("1:1") || ratio == QLatin1String("0:1") ||
           ratio == QLatin1String("N/A");
}

// The channel layout as the aformat and anullsrc filters read it; "<n>c" when ffprobe names none.
QString channel_layout(const Json &audio)
{
    const QString layout = member_text(audio, "channel_layout");
    if (!layout.isEmpty())
        return layout;
    return QStringLiteral("%1c").arg(
        std::max<qint64>(1, _safe_int(audio.value("channels", Json()))));
}

// The picture every input is brought to.
struct MergePicture
{
    qint64 width = 0;
    qint64 height = 0;
    std::optional<QString> rate;
};

// The sound every input is brought to.
struct MergeSound
{
    QString sample_rate;
    QString layout;
};

[[noreturn]] void refuse_difference(const QStringList &paths, qsizetype index, const QString &how)
{
    throw UserError(QStringLiteral("Cannot merge '%1' by stream copy: %2. Choose Re-encode to "
                                   "merge files that differ.")
                        .arg(file_name_of(paths.at(index)), how));
}

// "video" for moving video, "audio" for sound, "" for any other stream (cover art included).
QString joined_kind(const Json &stream)
{
    const QString type = member_text(stream, "codec_type");
    if (type == QLatin1String("audio") ||
        (type == QLatin1String("video") && !is_attached_picture(stream)))
        return type;
    return QString();
}

// The concat demuxer takes the stream parameters of the first file for the output's header and
// writes the packets of every later file into the stream at the same position: a file that
// differs is copied in all the same, and the output breaks where it begins.
void refuse_differing_inputs(const QStringList &paths, const std::vector<MediaInfo> &infos)
{
    if (infos.empty())
        return;
    const MediaInfo &first_info = infos.front();
    const MergeStreams first = merge_streams(first_info);
    const QString first_name = file_name_of(paths.front());
    for (qsizetype i = 1; i < paths.size() && size_t(i) < infos.size(); ++i) {
        const MediaInfo &info = infos.at(size_t(i));
        const MergeStreams other = merge_streams(info);
        const auto refuse = [&](const QString &how) { refuse_difference(paths, i, how); };
        const auto compare = [&](const QString &what, const QString &theirs, const QString &ours) {
            if (theirs != ours)
                refuse(QStringLiteral("its %1 is %2, not %3 as in '%4'")
                           .arg(what, theirs, ours, first_name));
        };
        const auto compare_presence =
            [&](const Json *theirs, const Json *ours, const QString &kind) {
                if (!theirs && ours)
                    refuse(QStringLiteral("it has no %1, but '%2' has").arg(kind, first_name));
                if (theirs && !ours)
                    refuse(QStringLiteral("it has %1, but '%2' has none").arg(kind, first_name));
            };
        compare_presence(other.video, first.video, QStringLiteral("video"));
        compare_presence(other.audio, first.audio, QStringLiteral("audio"));

        for (size_t k = 0; k < first_info.streams.size(); ++k) {
            const Json &ours = first_info.streams.at(k);
            const QString kind = joined_kind(ours);
            if (kind.isEmpty())
                continue;
            if (k >= info.streams.size() || joined_kind(info.streams.at(k)) != kind)
                refuse(QStringLiteral("its streams are in another order than in '%1'")
                           .arg(first_name));
            const Json &theirs = info.streams.at(k);
            if (kind == QLatin1String("video")) {
                compare(QStringLiteral("video codec"),
                        member_text(theirs, "codec_name"),
                        member_text(ours, "codec_name"));
                // The output keeps the first file's display matrix for every file copied in.
                compare(QStringLiteral("rotation"), rotation_text(theirs), rotation_text(ours));
                compare(QStringLiteral("picture size"), picture_size(theirs), picture_size(ours));
                compare(QStringLiteral("pixel format"),
                        member_text(theirs, "pix_fmt"),
                        member_text(ours, "pix_fmt"));
            } else {
                compare(QStringLiteral("audio codec"),
                        member_text(theirs, "codec_name"),
                        member_text(ours, "codec_name"));
                compare(QStringLiteral("sample rate"),
                        member_text(theirs, "sample_rate") + QStringLiteral(" Hz"),
                        member_text(ours, "sample_rate") + QStringLiteral(" Hz"));
                compare(QStringLiteral("channel count"),
                        member_text(theirs, "channels"),
                        member_text(ours, "channels"));
            }
        }
    }
}

// Whether the concat filter can take every input as it is and normalising would change nothing:
// each has video and audio, "[i:v]" is its moving video, and picture and sound match the first's.
bool inputs_are_uniform(const std::vector<MergeStreams> &streams)
{
    const MergeStreams &first = streams.front();
    if (!first.video || !first.audio)
        return false;
    // A 4:2:0 picture of odd width or height cannot be encoded as it is (libx264 refuses it).
    if (_safe_int(first.video->value("width", Json())) % 2 != 0 ||
        _safe_int(first.video->value("height", Json())) % 2 != 0)
        return false;
    for (size_t i = 0; i < streams.size(); ++i) {
        const MergeStreams &input = streams.at(i);
        if (!input.video || !input.audio || !input.video_first)
            return false;
        if (picture_size(*input.video) != picture_size(*first.video) ||
            stream_rotation(*input.video) != stream_rotation(*first.video) ||
            !has_square_pixels(*input.video) ||
            member_text(*input.video, "sample_aspect_ratio") !=
                member_text(*first.video, "sample_aspect_ratio") ||
            !frame_rate(*input.video) || frame_rate(*input.video) != frame_rate(*first.video) ||
            member_text(*input.video, "pix_fmt") != QLatin1String("yuv420p"))
            return false;
        if (member_text(*input.audio, "sample_rate") != member_text(*first.audio, "sample_rate") ||
            channel_layout(*input.audio) != channel_layout(*first.audio))
            return false;
    }
    return true;
}

QString seconds_text(double seconds)
{
    return QString::number(std::max(seconds, 0.001), 'f', 3);
}

QString picture_filters(const MergePicture &picture)
{
    const QString w = QString::number(picture.width);
    const QString h = QString::number(picture.height);
    // Fit the display shape (dar includes the pixel shape) inside W x H at even sizes, then pad.
    QString chain =
        QStringLiteral("scale=w=if(gte(dar\\,%1/%2)\\,%1\\,min(%1\\,round(%2*dar/2)*2)):"
                       "h=if(gte(dar\\,%1/%2)\\,min(%2\\,round(%1/dar/2)*2)\\,%2),"
                       "pad=%1:%2:(ow-iw)/2:(oh-ih)/2,setsar=1")
            .arg(w, h);
    if (picture.rate)
        chain += QStringLiteral(",fps=") + *picture.rate;
    return chain + QStringLiteral(",format=yuv420p");
}

// A concat filter graph and the outputs it labels.
struct MergeGraph
{
    QString text;
    bool video = true;
    bool audio = true;
};

// The graph that brings every input to one picture and one sound before the concat filter.
MergeGraph normalising_graph(const std::vector<MergeStreams> &streams,
                             const std::vector<MediaInfo> &infos,
                             const QStringList &paths)
{
    std::optional<MergePicture> picture;
    std::optional<MergeSound> sound;
    for (const MergeStreams &input : streams) {
        if (!picture && input.video) {
            // The even size at or below the first picture's: a 4:2:0 picture has whole chroma
            // rows and columns, and "pad" would round an odd size down below the scaled picture.
            const auto even = [](qint64 side) { return std::max<qint64>(2, side - side % 2); };
            const DisplayedSize size = displayed_size(*input.video);
            picture = MergePicture{
                .width = even(size.width),
                .height = even(size.height),
                .rate = frame_rate(*input.video),
            };
        }
        if (!sound && input.audio) {
            sound = MergeSound{
                .sample_rate = QString::number(
                    std::max<qint64>(1, _safe_int(input.audio->value("sample_rate", Json())))),
                .layout = channel_layout(*input.audio),
            };
        }
    }
    for (size_t i = 0; i < streams.size(); ++i) {
        if (!streams.at(i).video && !streams.at(i).audio) {
            throw UserError(QStringLiteral("Cannot merge '%1': it has no video and no audio.")
                                .arg(file_name_of(paths.at(qsizetype(i)))));
        }
    }

    QStringList parts;
    QString pads;
    for (size_t i = 0; i < streams.size(); ++i) {
        const MergeStreams &input = streams.at(i);
        const QString length = seconds_text(infos.at(i).duration);
        if (picture) {
            const QString label = QStringLiteral("[v%1]").arg(i);
            if (input.video) {
                parts << QStringLiteral("[%1:%2]%3,setpts=PTS-STARTPTS%4")
                             .arg(QString::number(i),
                                  QString::number(input.video_at),
                                  picture_filters(*picture),
                                  label);
            } else {
                parts << QStringLiteral("color=c=black:s=%1x%2%3:d=%4,format=yuv420p%5")
                             .arg(QString::number(picture->width),
                                  QString::number(picture->height),
                                  picture->rate ? QStringLiteral(":r=") + *picture->rate
                                                : QString(),
                                  length,
                                  label);
            }
            pads += label;
        }
        if (sound) {
            const QString label = QStringLiteral("[a%1]").arg(i);
            const QString format = QStringLiteral("aformat=sample_rates=%1:channel_layouts=%2")
                                       .arg(sound->sample_rate, sound->layout);
            if (input.audio) {
                parts << QStringLiteral("[%1:%2]%3,asetpts=PTS-STARTPTS%4")
                             .arg(QString::number(i),
                                  QString::number(input.audio_at),
                                  format,
                                  label);
            } else {
                parts << QStringLiteral("anullsrc=r=%1:cl=%2:d=%3,%4%5")
                             .arg(sound->sample_rate, sound->layout, length, format, label);
            }
            pads += label;
        }
    }
    parts << pads + QStringLiteral("concat=n=%1:v=%2:a=%3%4%5")
                        .arg(QString::number(streams.size()),
                             picture ? QStringLiteral("1") : QStringLiteral("0"),
                             sound ? QStringLiteral("1") : QStringLiteral("0"),
                             picture ? QStringLiteral("[outv]") : QString(),
                             sound ? QStringLiteral("[outa]") : QString());
    return {.text = parts.join(QLatin1Char(';')), .video = bool(picture), .audio = bool(sound)};
}

} // namespace

MergeCommand build_merge_command(const MergeOptions &options)
{
    MergeCommand command;
    if (!options.reencode) {
        refuse_differing_inputs(options.input_paths, options.input_infos);
        command.list_file =
            write_concat_list(options.input_paths, options.list_folder, options.platform);
        command.args = {QStringLiteral("-f"),
                        QStringLiteral("concat"),
                        QStringLiteral("-safe"),
                        QStringLiteral("0"),
                        QStringLiteral("-i"),
                        command.list_file->path(),
                        QStringLiteral("-c"),
                        QStringLiteral("copy"),
                        options.output_path};
        return command;
    }

    std::vector<MergeStreams> streams;
    for (const MediaInfo &info : options.input_infos)
        streams.push_back(merge_streams(info));
    const bool normalise = streams.size() == size_t(options.input_paths.size()) &&
                           !streams.empty() && !inputs_are_uniform(streams);

    MergeGraph graph;
    for (qsizetype i = 0; i < options.input_paths.size(); ++i) {
        command.args << QStringLiteral("-i") << options.input_paths.at(i);
        graph.text += QStringLiteral("[%1:v][%1:a]").arg(i);
    }
    graph.text += QStringLiteral("concat=n=%1:v=1:a=1[outv][outa]").arg(options.input_paths.size());
    if (normalise)
        graph = normalising_graph(streams, options.input_infos, options.input_paths);
    command.args << QStringLiteral("-filter_complex") << graph.text;
    if (graph.video)
        command.args << QStringLiteral("-map") << QStringLiteral("[outv]");
    if (graph.audio)
        command.args << QStringLiteral("-map") << QStringLiteral("[outa]");
    command.args << options.output_path;
    return command;
}

} // namespace reelsmith
