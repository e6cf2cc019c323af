#pragma once

#include <QSize>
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
    // The probed picture size of the main video stream; absent when unknown.
    std::optional<QSize> video_size = {};
};

// ffmpeg's arguments for a preset (without the program and the "-y" "-hide_banner" prefix): the
// main video stream and every audio stream are mapped explicitly, subtitle streams never.
// A 4:2:0 preset that keeps the picture size ("-pix_fmt" yuv420p and no "-s") encodes an
// odd-sized picture at the even size below it: its video filter chain ends in a crop of the odd
// column and row (x264 and x265 refuse odd sizes in 4:2:0). Even-sized and unknown sizes keep the
// preset's options as they are. Throws UserError when subtitles are to be burnt into an output
// without video.
QStringList build_preset_command(const PresetCommandOptions &options);

} // namespace reelsmith
