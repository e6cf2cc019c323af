#pragma once

#include "app/engine/process/cancel_flag.h"
#include "app/engine/system/platform.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace reelsmith {

// Codec names (as ffprobe reports them) that the subtitles filter renders as text. Every other
// name, the empty one included, is image-based and goes through an overlay graph.
extern const QSet<QString> TEXT_SUBTITLE_CODECS;
extern const QSet<QString> TEXT_SUBTITLE_EXTENSIONS;   // ".srt", ".ass", ".ssa", ".vtt"
extern const QSet<QString> BITMAP_SUBTITLE_EXTENSIONS; // ".sup", ".sub", ".idx"

// Whether codec (absent counts as "") is a text codec, in any letter case.
bool is_text_subtitle_codec(const std::optional<QString> &codec);

// The codec of an external subtitle file: what ffprobe reports for its first subtitle stream,
// lower-cased, else a guess from the extension ("" when there is none). Runs ffprobe, so it
// belongs off the GUI thread; a set cancel flag stops the probe (the guess is then returned).
QString detect_subtitle_codec(const QString &path, const CancelFlag *cancel = nullptr);

// path made absolute and written so that it survives both levels of ffmpeg's filter parsing
// inside filename='...'.
QString _escape_subtitles_filter_path(const QString &path, Platform platform = host_platform());

// "subtitles=filename='...'" for the external file, or for the input's own track when
// subtitle_path is empty; ":si=N" picks the N-th subtitle stream of that file.
QString build_subtitles_filter(const QString &input_path,
                               const QString &subtitle_path = QString(),
                               std::optional<int> subtitle_stream_index = std::nullopt);

// Puts video_filter in front of the value of the first "-vf" (or "-filter:v") that has one, or
// appends "-vf" video_filter. Returns a new list.
QStringList _append_video_filter(const QStringList &args, const QString &video_filter);

// Takes the first "-vf" (or "-filter:v") with its value out of args: the shortened list and the
// value, or args unchanged and "".
std::pair<QStringList, QString> _extract_video_filter(const QStringList &args);

// The overlay graph of image-based subtitles and the label of its video result ("[...]");
// video_filter, when given, runs on the picture that already carries the subtitles.
std::pair<QString, QString> _build_bitmap_subtitle_graph(const QString &video_selector,
                                                         const QString &subtitle_selector,
                                                         const QString &video_filter = QString());

// The subtitle part of a command request, shared by the convert and preset builders.
struct SubtitleBurnRequest
{
    QString input_path = {};
    bool burn_subtitles = false;
    QString subtitle_path = {};
    std::optional<int> subtitle_stream_index = {};
    QString subtitle_codec = QStringLiteral("subrip");
    std::optional<int> video_stream_index = {};
};

enum class SubtitleBurnMode { None, Text, Image };

// A request decided once: how the subtitles are burnt and the pieces the command needs for it.
struct SubtitleBurnPlan
{
    SubtitleBurnMode mode = SubtitleBurnMode::None;
    QString video_selector;    // "0:N" for the main video stream N, else "0:v:0"
    QString subtitle_selector; // image-based: "1:s:0" for an external file, else "0:s:N"
    QStringList extra_input;   // image-based from an external file: "-i" and that file
    QString text_filter;       // text burning: the subtitles filter

    bool burns() const { return mode != SubtitleBurnMode::None; }
};

// The subtitle members of a builder's options struct (any with the members of
// SubtitleBurnRequest).
template <typename Options> SubtitleBurnRequest _subtitle_burn_request(const Options &options)
{
    return {
        .input_path = options.input_path,
        .burn_subtitles = options.burn_subtitles,
        .subtitle_path = options.subtitle_path,
        .subtitle_stream_index = options.subtitle_stream_index,
        .subtitle_codec = options.subtitle_codec,
        .video_stream_index = options.video_stream_index,
    };
}

// Burning is requested when burn_subtitles is set and a file or a track is given; it is
// image-based when the codec is not a text codec. Throws UserError with refusal when burning is
// requested for an output without video.
SubtitleBurnPlan
_plan_subtitle_burn(const SubtitleBurnRequest &request, bool video_output, const QString &refusal);

// Image-based burning: "-filter_complex" graph "-map" label, with the first simple video filter of
// output_options moved behind the overlay; and output_options without that filter.
std::pair<QStringList, QStringList> _bitmap_subtitle_mapping(const SubtitleBurnPlan &plan,
                                                             const QStringList &output_options);

} // namespace reelsmith
