// Every command builder over random options: a list or a refusal (UserError), never a crash, and
// every list ends with the planned output path.

#include "app/ffmpeg_backend/convert_command.h"
#include "app/ffmpeg_backend/preset_command.h"
#include "app/ffmpeg_backend/trim_command.h"
#include "app/ffmpeg_backend/user_error.h"
#include "app/presets.h"
#include "fuzz_support.h"

#include <functional>
#include <optional>

using namespace reelsmith;

namespace {

std::optional<int> maybe_index(FuzzedDataProvider &data)
{
    if (!data.ConsumeBool())
        return std::nullopt;
    return data.ConsumeIntegralInRange<int>(-2, 40);
}

QStringList build(FuzzedDataProvider &data, QString &output)
{
    output = fuzz::path_like(data);
    const QString input = fuzz::path_like(data);
    switch (data.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        return build_trim_command({
            .input_path = input,
            .output_path = output,
            .start_time = fuzz::text(data, 12),
            .end_time = fuzz::text(data, 12),
            .duration = fuzz::text(data, 12),
            .copy_codec = data.ConsumeBool(),
        });
    case 1:
        return build_convert_command({
            .input_path = input,
            .output_path = output,
            .video_codec = fuzz::text(data, 12),
            .audio_codec = fuzz::text(data, 12),
            .video_bitrate = fuzz::text(data, 8),
            .audio_bitrate = fuzz::text(data, 8),
            .resolution = fuzz::text(data, 12),
            .frame_rate = fuzz::text(data, 8),
            .sample_rate = fuzz::text(data, 8),
            .channels = fuzz::text(data, 4),
            .preset = fuzz::text(data, 10),
            .crf = fuzz::text(data, 4),
            .extra_args = fuzz::path_like(data, 60),
            .burn_subtitles = data.ConsumeBool(),
            .subtitle_path = fuzz::path_like(data),
            .subtitle_stream_index = maybe_index(data),
            .subtitle_codec = fuzz::text(data, 20),
            .video_stream_index = maybe_index(data),
        });
    default: {
        const Preset &preset =
            PRESETS[data.ConsumeIntegralInRange<std::size_t>(0, PRESETS.size() - 1)];
        if (data.ConsumeBool())
            output += preset.extension;
        return build_preset_command({
            .input_path = input,
            .output_path = output,
            .preset_args = preset.ffmpeg_args,
            .burn_subtitles = data.ConsumeBool(),
            .subtitle_path = fuzz::path_like(data),
            .subtitle_stream_index = maybe_index(data),
            .video_stream_index = maybe_index(data),
            .subtitle_codec = fuzz::text(data, 20),
        });
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    QString output;
    QStringList args;
    try {
        args = build(data, output);
    } catch (const UserError &) {
        return 0;
    }
    fuzz::check(!args.isEmpty() && args.last() == output,
                "the list ends with the output path",
                args.join(u' '));
    return 0;
}
