#include "app/ffmpeg_backend/trim_command.h"

namespace reelsmith {

QStringList build_trim_command(const TrimOptions &options)
{
    QStringList args;
    const bool has_start = !options.start_time.isEmpty();
    const bool has_end = !options.end_time.isEmpty();
    if (has_start)
        args << QStringLiteral("-ss") << options.start_time;
    // "-ss" before "-i" makes ffmpeg restart the output's timestamps at 0, so an "-to" after the
    // input would count from the cut and act as a duration. Placed before "-i" as well, it reads
    // the end on the input's own clock.
    if (has_start && has_end)
        args << QStringLiteral("-to") << options.end_time;
    args << QStringLiteral("-i") << options.input_path;
    if (has_end) {
        if (!has_start)
            args << QStringLiteral("-to") << options.end_time;
    } else if (!options.duration.isEmpty()) {
        args << QStringLiteral("-t") << options.duration;
    }
    if (options.copy_codec)
        args << QStringLiteral("-c") << QStringLiteral("copy");
    args << options.output_path;
    return args;
}

} // namespace reelsmith
