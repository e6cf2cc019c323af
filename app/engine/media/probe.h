#pragma once

#include "app/engine/process/cancel_flag.h"
#include "app/engine/process/tool_run.h"
#include "app/engine/system/json_text.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace reelsmith {

// What ffprobe says about one file. Streams are kept whole, in ffprobe's order.
struct MediaInfo
{
    QString filepath;
    QString format_name;
    QString format_long_name;
    double duration = 0.0;
    qint64 size = 0;
    qint64 bit_rate = 0;
    std::vector<Json> streams;

    std::vector<Json> video_streams() const;
    std::vector<Json> audio_streams() const;
    std::vector<Json> subtitle_streams() const;
    QString resolution() const;
    QString video_codec() const;
    QString audio_codec() const;
    QString duration_str() const;

    // Whether two records say the same, field by field (a file probed again unchanged).
    bool operator==(const MediaInfo &other) const = default;
};

// A length in seconds as HH:MM:SS.mmm ("00:03:12.480"); "N/A" when it is not above 0.
QString duration_text(double duration);

// Conversions of ffprobe's loosely typed values that never fail.
double _safe_float(const Json &value, double default_value = 0.0);
qint64 _safe_int(const Json &value, qint64 default_value = 0);

// Runs the ffprobe that find_ffprobe finds with "-v" "quiet" "-print_format" "json", then
// sections ("-show_format" ...), then path; absent when no ffprobe is found.
std::optional<ToolRun> run_ffprobe_json(const QStringList &sections,
                                        const QString &path,
                                        int time_limit_ms,
                                        const CancelFlag *cancel = nullptr);

// What ffprobe is given to print the format and every stream of path as JSON, without messages.
QStringList probe_arguments(const QString &path);

// Runs ffprobe on path; absent on any failure. A set cancel flag ends the probe early (the child
// is killed), with an absent result.
//
// A successful probe's record is remembered for the rest of the process, keyed by the ffprobe
// that made it and the file, both by their file_identity: probing an unchanged file again with
// the same ffprobe starts no process (the record comes back with filepath set to the path given),
// while a file that was changed on disk, or another or a changed ffprobe, is probed again. A
// failure is not remembered, nor a probe during which the file changed. At most
// REMEMBERED_PROBES records are kept; the one used longest ago goes first.
std::optional<MediaInfo> probe_file(const QString &path, const CancelFlag *cancel = nullptr);

inline constexpr qsizetype REMEMBERED_PROBES = 2048;

// Forgets every remembered probe record and keeps at most capacity (at least one) from now on.
void _forget_remembered_probes(qsizetype capacity = REMEMBERED_PROBES);

// Probes every path, up to parallel at a time (at least one); one result per path, in order.
std::vector<std::optional<MediaInfo>>
probe_files(const QStringList &paths, int parallel, const CancelFlag *cancel = nullptr);

// The record made from what ffprobe printed for path; absent when it is not ffprobe's JSON.
std::optional<MediaInfo> parse_probe_output(const QString &path, const QByteArray &output);

// The first non-empty of two spellings of a stream tag ("language", "LANGUAGE"); empty when the
// stream has neither.
QString stream_tag(const Json &stream, const char *lower, const char *upper);

// Whether a stream is a still picture attached to the file (cover art), not moving video.
bool is_attached_picture(const Json &stream);

// The turn a player gives a video stream, in whole degrees counterclockwise as ffprobe reports
// its display matrix, from -179 to 180; 0 when the stream has none. Without the matrix's
// "rotation" the older "rotate" tag is read, which counts clockwise.
int stream_rotation(const Json &stream);

// ffprobe index of the main video stream: the first one that is not cover art, else the first.
std::optional<int> get_primary_video_stream_index(const std::optional<MediaInfo> &info);

// The picture size of the stream with the global index stream; absent when the probe does not
// give one.
std::optional<QSize> picture_size(const std::optional<MediaInfo> &info, std::optional<int> stream);

// The pixel format ("pix_fmt") of the stream with the global index stream; empty when the probe
// does not give one.
QString picture_pixel_format(const std::optional<MediaInfo> &info, std::optional<int> stream);

} // namespace reelsmith
