#pragma once

#include <QString>
#include <QStringList>

namespace reelsmith {

// "-i" input "-filter_complex" [0:v:0]scale=W:H output: the input's first video stream scaled,
// the other streams as ffmpeg picks them; an input without video makes ffmpeg fail. resolution is
// "WxH" (a preset) or "W:H" (typed); any other shape is passed after "scale=" unchanged, for
// ffmpeg to judge.
QStringList build_resize_command(const QString &input_path,
                                 const QString &output_path,
                                 const QString &resolution);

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
