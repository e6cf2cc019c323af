// Whatever ffprobe prints, reading it never crashes, and every value the pages show from a record
// can be asked for.

#include "app/engine/media/probe.h"
#include "fuzz_support.h"

using namespace reelsmith;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray output(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const std::optional<MediaInfo> info =
        parse_probe_output(QStringLiteral("/in/clip.mkv"), output);
    if (!info)
        return 0;
    fuzz::check(info->filepath == QStringLiteral("/in/clip.mkv"), "the path is kept");
    fuzz::check(!info->duration_str().isEmpty(), "a duration text");
    fuzz::check(!info->resolution().isEmpty(), "a resolution text");
    (void)info->video_codec();
    (void)info->audio_codec();
    (void)info->subtitle_streams();
    if (const std::optional<int> index = get_primary_video_stream_index(info))
        fuzz::check(!info->video_streams().empty(), "a main video stream is a video stream");
    return 0;
}
