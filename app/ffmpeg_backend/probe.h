#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace reelsmith {

using Json = nlohmann::ordered_json;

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
};

// Conversions of ffprobe's loosely typed values that never fail.
double _safe_float(const Json &value, double default_value = 0.0);
qint64 _safe_int(const Json &value, qint64 default_value = 0);

// Runs ffprobe on path; absent on any failure.
std::optional<MediaInfo> probe_file(const QString &path);

// ffprobe index of the main video stream: the first one that is not cover art, else the first.
std::optional<int> get_primary_video_stream_index(const std::optional<MediaInfo> &info);

} // namespace reelsmith
