#pragma once

#include "app/engine/process/job_plan.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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
    // The probed picture size of the main video stream; absent when unknown.
    std::optional<QSize> video_size = {};
};

// Throws UserError when the extra arguments leave a quote open.
//
// Filters such as colorchannelmixer, curves or edgedetect work in RGB or 4:4:4, from which the
// H.264 and H.265 encoders make 4:4:4 streams ("High 4:4:4 Predictive") that many players and
// phones cannot play. So when the output's video encoder is one of those (typed with -c:v,
// -vcodec, -c, or the container's default: MP4, MKV, MOV) and no pixel format was typed (-pix_fmt,
// or a format filter in the chain), the video chain that ffmpeg applies (the page's, or a -vf
// typed among the extra arguments, which replaces it) ends with "format=yuv420p", after the even
// size filters (even_size_filters) when the probed size is odd. A job with no video chain, or
// with a typed -filter_complex, is left as it is.
QStringList build_filters_command(const FiltersCommandOptions &options);

// The stabilizer's analysis pass: the input's video through analysis_chain into the null muxer
// ("-i IN -vf CHAIN -an -f null -"), so that it writes nothing but its transforms file.
QStringList build_filters_analysis_command(const QString &input_path,
                                           const QString &analysis_chain);

// Creates a new empty file for the stabilizer's transforms in folder (the system's temporary
// folder when empty) and returns it. The name is new ("reelsmith_transforms_" and random letters,
// ".trf"): the file is created exclusively, never over an existing file or link, readable and
// writable by its owner only (create_temporary_file). Throws UserError "Could not create the
// transforms file: " and the system's reason.
std::shared_ptr<TemporaryFile> create_transforms_file(const QString &folder = QString());

} // namespace reelsmith
