// Every command builder over random options: a list or a refusal (UserError), never a crash, and
// every list ends with the planned output path.

#include "app/engine/catalogues/catalogues.h"
#include "app/engine/catalogues/presets.h"
#include "app/engine/commands/audio_command.h"
#include "app/engine/commands/convert_command.h"
#include "app/engine/commands/filter_catalogue.h"
#include "app/engine/commands/filters_command.h"
#include "app/engine/commands/merge_command.h"
#include "app/engine/commands/metadata_command.h"
#include "app/engine/commands/preset_command.h"
#include "app/engine/commands/resize_command.h"
#include "app/engine/commands/screenshot_command.h"
#include "app/engine/commands/trim_command.h"
#include "app/engine/system/user_error.h"
#include "fuzz_support.h"

#include <functional>
#include <optional>

using namespace reelsmith;

namespace {

// Half the choices give no index; the others include negative ones, so builders also meet values
// that cannot be stream positions.
std::optional<int> maybe_index(FuzzedDataProvider &data)
{
    if (!data.ConsumeBool())
        return std::nullopt;
    return data.ConsumeIntegralInRange<int>(-2, 40);
}

// Some rows of a catalogue, in catalogue order, as the pages pass the checked ones.
QStringList some_filters(FuzzedDataProvider &data, const OptionList &catalogue)
{
    QStringList chosen;
    for (const auto &[label, filter] : catalogue) {
        if (data.ConsumeBool())
            chosen << filter;
    }
    return chosen;
}

// Draws one builder and its options from the input. The output path goes back through the
// reference because the caller compares it with the end of the list; a case that alters the path
// must therefore do so before it builds. Braced initialisers are evaluated in the order written,
// so reordering fields changes what a saved input stands for.
QStringList build(FuzzedDataProvider &data, QString &output)
{
    output = fuzz::path_like(data);
    const QString input = fuzz::path_like(data);
    // Both bounds are inclusive, and a provider that has run out of bytes gives the lower one, so
    // an empty input lands in case 0. A new case needs the upper bound raised as well, and
    // renumbering gives saved inputs another meaning.
    switch (data.ConsumeIntegralInRange<int>(0, 8)) {
    case 3:
        return build_extract_audio_command({
            .input_path = input,
            .output_path = output,
            .audio_codec = fuzz::text(data, 12),
            .bitrate = fuzz::text(data, 8),
            .sample_rate = fuzz::text(data, 8),
            .channels = fuzz::text(data, 4),
        });
    case 4: {
        // Drawn from the whole finite range of double, negative and enormous values included. It
        // is drawn once, so the video and audio chains are given the same duration.
        const double duration = data.ConsumeFloatingPoint<double>();
        return build_filters_command({
            .input_path = input,
            .output_path = output,
            .video_filters = build_filter_chain({.filters = some_filters(data, VIDEO_FILTERS),
                                                 .custom_text = fuzz::path_like(data),
                                                 .input_duration = duration,
                                                 .transforms_path = output}),
            .audio_filters = build_filter_chain({.filters = some_filters(data, AUDIO_FILTERS),
                                                 .custom_text = fuzz::path_like(data),
                                                 .input_duration = duration,
                                                 .transforms_path = output}),
            .extra_args = fuzz::path_like(data, 60),
        });
    }
    case 5:
        // The scale algorithm is applied to the finished resize list, so the check in the caller
        // judges the list after that change: the output path must still come last.
        return apply_scale_algorithm(
            build_resize_command(
                input,
                output,
                resize_target_size(
                    fuzz::text(data, 8),
                    fuzz::text(data, 8),
                    RESOLUTIONS[data.ConsumeIntegralInRange<std::size_t>(0, RESOLUTIONS.size() - 1)]
                        .second)),
            fuzz::text(data, 10));
    case 6: {
        QStringList inputs;
        // Starts at 0, so the merge builder also gets an empty list and a single input.
        const int count = data.ConsumeIntegralInRange<int>(0, 4);
        for (int i = 0; i < count; ++i)
            inputs << fuzz::path_like(data);
        // A re-encode: the stream-copy mode writes a list file, driven by its own target.
        return build_merge_command({.input_paths = inputs, .output_path = output, .reencode = true})
            .args;
    }
    case 7:
        if (data.ConsumeBool()) {
            // Here numbered_image_pattern is what gets exercised, with 4 or 6 as its second
            // argument. The list below is put together by hand and ends with the new output by
            // construction, so the caller's check cannot fail on it.
            output = numbered_image_pattern(output, data.ConsumeBool() ? 4 : 6);
            return {QStringLiteral("-i"), input, output};
        }
        return build_screenshot_command(input, output, fuzz::text(data, 16));
    case 8: {
        QHash<QString, QString> fields;
        const int count = data.ConsumeIntegralInRange<int>(0, 12);
        // A repeated key replaces the earlier value in the hash, so fields may hold fewer entries
        // than count.
        for (int i = 0; i < count; ++i)
            fields.insert(fuzz::text(data, 12), fuzz::text(data, 24));
        return build_metadata_command({
            .input_path = input,
            .output_path = output,
            .fields = fields,
            .custom_tags = fuzz::path_like(data, 60),
        });
    }
    case 0:
        // Start, end and duration are drawn independently, so contradictory combinations reach the
        // builder too.
        return build_trim_command({
            .input_path = input,
            .output_path = output,
            .start_time = fuzz::text(data, 12),
            .end_time = fuzz::text(data, 12),
            .duration = fuzz::text(data, 12),
            .copy_codec = data.ConsumeBool(),
        });
    case 1:
        // The subtitle switch, path and stream index do not depend on one another: burning may be
        // asked for with both a file and a stream, or with no stream index at all.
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
    case 2: {
        // The arguments come from a real catalogue entry, unlike the random text around them. The
        // range is inclusive, hence size() - 1, which needs PRESETS to be non-empty.
        const Preset &preset =
            PRESETS[data.ConsumeIntegralInRange<std::size_t>(0, PRESETS.size() - 1)];
        // Tries the path both with and without the preset's own extension added; output is changed
        // before the builder reads it, so the two stay equal.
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
    // Not reached while each number in the drawn range has its case. Should one be left out, the
    // empty list returned here fails the caller's check instead of passing unnoticed.
    return {};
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
        // A refusal is a valid outcome with no list to check. Other exception types are not
        // caught, so they end the run as a failure.
        return 0;
    }
    // The emptiness test must come first, since last() may not be called on an empty list. The
    // joined arguments are passed along as the detail of the check.
    fuzz::check(!args.isEmpty() && args.last() == output,
                "the list ends with the output path",
                args.join(u' '));
    return 0;
}
