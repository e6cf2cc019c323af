#pragma once

#include <QString>
#include <QStringList>

namespace reelsmith {

// The Filters page's job: the input through the video and audio filter chains into output_path,
// with ffmpeg's default streams and encoders for the output's container. An empty chain passes no
// "-vf"/"-af".
struct FiltersCommandOptions
{
    QString input_path = {};
    QString output_path = {};
    QString video_filters = {};
    QString audio_filters = {};
    QString extra_args = {}; // typed further arguments, split like a shell line
};

// Throws UserError when the extra arguments leave a quote open.
QStringList build_filters_command(const FiltersCommandOptions &options);

} // namespace reelsmith
