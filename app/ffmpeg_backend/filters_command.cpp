/*
 * Builds the arguments of a filter job: the input, one option per non-empty chain, the user's
 * extra arguments, then the output.
 */
#include "app/ffmpeg_backend/filters_command.h"

#include "app/ffmpeg_backend/command_args.h"

namespace reelsmith {

QStringList build_filters_command(const FiltersCommandOptions &options)
{
    QStringList args{QStringLiteral("-i"), options.input_path};
    if (!options.video_filters.isEmpty())
        args << QStringLiteral("-vf") << options.video_filters;
    if (!options.audio_filters.isEmpty())
        args << QStringLiteral("-af") << options.audio_filters;
    const QString extra = options.extra_args.trimmed();
    if (!extra.isEmpty())
        args << split_command_args(extra);
    // Comes last because ffmpeg applies output options to the file name that follows them.
    args << options.output_path;
    return args;
}

} // namespace reelsmith
