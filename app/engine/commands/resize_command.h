#pragma once

#include <QString>
#include <QStringList>

namespace reelsmith {

// "-i" input "-filter_complex" [0:v:0]scale=W:H output: the input's first video stream scaled,
// the other streams as ffmpeg picks them; an input without video makes ffmpeg fail. resolution is
// "WxH" (a preset) or "W:H" (typed); any other shape is passed after "scale=" unchanged, for
// ffmpeg to judge. With even_sides, a side given as -1 ("auto") is written -2: the nearest even
// size that keeps the aspect ratio.
QStringList build_resize_command(const QString &input_path,
                                 const QString &output_path,
                                 const QString &resolution,
                                 bool even_sides = false);

// Whether the picture that ffmpeg writes into an output of this extension (the encoder it picks
// for the container: H.264 for .mp4, .mkv and .mov, VP9, MPEG-4, FLV1, MPEG-2 and Theora for
// .webm, .avi, .flv, .ts and .ogg) is 4:2:0, which wants even sides; H.264 refuses odd ones.
// False for GIF, for the cover picture of .mp3 and for outputs that hold no picture.
bool resize_needs_even_sides(const QString &extension);

// The size to scale to: "W:H" from the typed width and height when both are given (blanks around
// them removed), else the preset's value. Throws UserError when neither is there; a single typed
// side is ignored.
QString resize_target_size(const QString &custom_width,
                           const QString &custom_height,
                           const QString &preset);

// args with ":flags=" algorithm appended to the scale filter's value; unchanged when the
// algorithm is empty (ffmpeg's default scaler) or there is no scale filter.
QStringList apply_scale_algorithm(const QStringList &args, const QString &algorithm);

} // namespace reelsmith
