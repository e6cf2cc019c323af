#include "app/engine/commands/preset_command.h"

#include "app/engine/commands/convert_command.h"
#include "app/engine/commands/even_size.h"
#include "app/engine/commands/output_paths.h"
#include "app/engine/commands/subtitles.h"

namespace reelsmith {

namespace {

// The value that follows option in args; empty when there is none.
QString option_value(const QStringList &args, const QString &option)
{
    const qsizetype at = args.indexOf(option);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

// Whether the preset would keep an odd size that its 4:2:0 picture cannot have.
bool needs_even_size(const QStringList &preset_args, const std::optional<QSize> &size)
{
    if (!size || (size->width() % 2 == 0 && size->height() % 2 == 0))
        return false;
    return is_420_pixel_format(option_value(preset_args, QStringLiteral("-pix_fmt"))) &&
           !preset_args.contains(QStringLiteral("-s"));
}

} // namespace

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
    if (video_output && needs_even_size(output, options.video_size))
        output = end_video_filter_with(output, even_size_filters(options.video_size));
    QStringList args{QStringLiteral("-i"), options.input_path};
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
