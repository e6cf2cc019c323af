/*
 * Turns a set of extraction choices into an ffmpeg argument list, in the order input, stream
 * choice, sound settings, output; it neither runs ffmpeg nor checks the values.
 */
#include "app/engine/commands/audio_command.h"

namespace reelsmith {

// The list starts at "-i" and contains no program name and no overwrite option. For input a.mkv,
// stream 1, codec libmp3lame, bitrate 192k and output b.mp3 it is: -i a.mkv -vn -map 0:a:1 -c:a
// libmp3lame -b:a 192k b.mp3.
QStringList build_extract_audio_command(const ExtractAudioOptions &options)
{
    // ffmpeg applies options to the next file named after them, so everything added behind the
    // input path acts on the output. Each path is an element of its own and needs no quoting for
    // spaces.
    QStringList args{QStringLiteral("-i"), options.input_path, QStringLiteral("-vn")};
    // This tests whether a position was given, not its number, so stream 0 still yields "0:a:0". A
    // position the input does not have makes ffmpeg fail, because the map carries no trailing "?"
    // to make it optional.
    if (options.audio_stream)
        args << QStringLiteral("-map") << QStringLiteral("0:a:%1").arg(*options.audio_stream);
    // For an empty setting the option must go along with its value: "-c:a" followed by an empty
    // argument would be read as an encoder with no name. The same holds for the settings below.
    if (!options.audio_codec.isEmpty())
        args << QStringLiteral("-c:a") << options.audio_codec;
    if (!options.bitrate.isEmpty())
        args << QStringLiteral("-b:a") << options.bitrate;
    if (!options.sample_rate.isEmpty())
        args << QStringLiteral("-ar") << options.sample_rate;
    if (!options.channels.isEmpty())
        args << QStringLiteral("-ac") << options.channels;
    // The output path has to come last, since options placed after it would no longer apply to it.
    args << options.output_path;
    return args;
}

} // namespace reelsmith
