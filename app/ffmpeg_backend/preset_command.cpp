/*
 * Turns a preset and one input into ffmpeg arguments. The output's extension decides which kinds
 * of stream are mapped, and the subtitle plan decides whether the picture comes from a plain
 * stream selector or from a mapping that also carries bitmap subtitles. The preset's arguments
 * follow the mappings, changed where burning needs it.
 */
#include "app/ffmpeg_backend/preset_command.h"

#include "app/ffmpeg_backend/convert_command.h"
#include "app/ffmpeg_backend/output_paths.h"
#include "app/ffmpeg_backend/subtitles.h"

namespace reelsmith {

QStringList build_preset_command(const PresetCommandOptions &options)
{
    const QString extension = _extension(options.output_path);
    const bool video_output = _has_video_output(extension);
    const bool audio_output = _has_audio_output(extension);

    const SubtitleBurnPlan burn =
        _plan_subtitle_burn(_subtitle_burn_request(options),
                            video_output,
                            QStringLiteral("Subtitle burn-in requires a video output preset."));

    QStringList output = options.preset_args;
    QStringList args{QStringLiteral("-i"), options.input_path};
    // Stands behind the main input, which therefore stays number 0, as the "0:a" selectors below
    // expect.
    args << burn.extra_input;
    if (video_output) {
        if (burn.mode == SubtitleBurnMode::Image) {
            // The preset's own video filter runs on the picture that carries the subtitles.
            const auto [mapping, rest] = _bitmap_subtitle_mapping(burn, output);
            args << mapping;
            output = rest;
        } else {
            args << QStringLiteral("-map") << burn.video_selector;
        }
        // The "?" lets an input without sound through instead of failing the run.
        if (audio_output)
            args << QStringLiteral("-map") << QStringLiteral("0:a?");
    } else {
        args << QStringLiteral("-map") << QStringLiteral("0:a:0?");
    }
    args << QStringLiteral("-sn");

    // Rendered before the preset's own filters, so scaling and padding apply to the subtitles.
    if (burn.mode == SubtitleBurnMode::Text)
        output = _append_video_filter(output, burn.text_filter);
    return args + output + QStringList{options.output_path};
}

} // namespace reelsmith
