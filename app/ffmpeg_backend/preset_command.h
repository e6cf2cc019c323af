#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace reelsmith {

// One preset applied to one input. Note the order: video_stream_index before subtitle_codec.
struct PresetCommandOptions
{
    QString input_path = {};
    QString output_path = {};
    QStringList preset_args = {};
    bool burn_subtitles = false;
    QString subtitle_path = {};
    std::optional<int> subtitle_stream_index = {};
    std::optional<int> video_stream_index = {};
    QString subtitle_codec = QStringLiteral("subrip");
};

// ffmpeg's arguments for a preset (without the program and the "-y" "-hide_banner" prefix): the
// main video stream and every audio stream are mapped explicitly, subtitle streams never.
// Throws UserError when subtitles are to be burnt into an output without video.
QStringList build_preset_command(const PresetCommandOptions &options);

} // namespace reelsmith
