/*
 * Builds the conversion form and turns what it holds into one ffmpeg argument list per input. At a
 * start, _prepare_start reads the format and the encoding settings once from the widgets and hands
 * the batch base class a function that makes the arguments for one input. That function calls the
 * static _build_args, which reads no widget: it joins the shared settings with the input's own
 * paths, subtitles and picture details. The constructor has to create every field first, since the
 * reading methods use the field pointers without a null check.
 */
#include "app/pages/convert.h"

#include "app/engine/catalogues/catalogues.h"
#include "app/widgets/common.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace reelsmith {

namespace {

// The parent owns the returned edit, so callers keep a plain pointer and never delete it.
QLineEdit *line_edit(const QString &placeholder, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

ConvertPage::ConvertPage(QWidget *parent)
    : BatchToolPage(QStringLiteral("Format Conversion"),
                    QStringLiteral("Convert between any media format with full control over "
                                   "codecs, quality, and resolution."),
                    8,
                    parent)
{
    // The widget the form layout is installed on; as parent of the fields and rows it deletes them
    // with itself.
    QWidget *content = _form->parentWidget();
    const auto add_row = [this, content](const QString &caption, QWidget *field) {
        _form->addWidget(new ParamRow(caption, field, content));
    };

    _add_input_section();

    _add_section(QStringLiteral("Output"));
    fmt_combo = make_combo(OUTPUT_FORMATS, content);
    add_row(QStringLiteral("Format"), fmt_combo);
    _add_output_folder_row();

    _add_section(QStringLiteral("Video"));
    vcodec = make_combo(VIDEO_CODECS, content);
    add_row(QStringLiteral("Video Codec"), vcodec);
    resolution = make_combo(RESOLUTIONS, content);
    add_row(QStringLiteral("Resolution"), resolution);
    fps = make_combo(FRAME_RATES, content);
    add_row(QStringLiteral("Frame Rate"), fps);
    vbitrate = line_edit(QStringLiteral("e.g. 5000k, 8M (leave empty for auto)"), content);
    add_row(QStringLiteral("Video Bitrate"), vbitrate);
    crf = line_edit(QStringLiteral("e.g. 23 (lower = better quality, 0-51)"), content);
    add_row(QStringLiteral("CRF (Quality)"), crf);
    preset = make_combo(ENCODING_PRESETS, content);
    // Looked up by the item's data, not by its visible label. Were the catalogue to lack this
    // entry, findData would give -1, the combo would show no selection and the preset would be
    // read as an empty string.
    preset->setCurrentIndex(preset->findData(QStringLiteral("medium")));
    add_row(QStringLiteral("Encoding Speed"), preset);

    _add_section(QStringLiteral("Audio"));
    acodec = make_combo(AUDIO_CODECS, content);
    add_row(QStringLiteral("Audio Codec"), acodec);
    abitrate = line_edit(QStringLiteral("e.g. 192k, 320k (leave empty for auto)"), content);
    add_row(QStringLiteral("Audio Bitrate"), abitrate);
    sample_rate = make_combo(SAMPLE_RATES, content);
    add_row(QStringLiteral("Sample Rate"), sample_rate);
    channels = make_combo(AUDIO_CHANNELS, content);
    add_row(QStringLiteral("Channels"), channels);

    // The extension goes in as a callback, not as a value, so every call gets the format selected
    // at that moment and not the one the form opened with.
    _add_subtitle_section([this] { return _chosen_extension(); },
                          QStringLiteral("Subtitle burn-in requires a video output format."));

    _add_section(QStringLiteral("Advanced"));
    extra = line_edit(QStringLiteral("Additional ffmpeg arguments (optional)"), content);
    add_row(QStringLiteral("Extra Args"), extra);

    _finish_form();

    _follow_output_format(fmt_combo);
    // A change of format alters what the callback above returns without any subtitle control being
    // touched, so the section's change handler is run from here.
    connect(fmt_combo, &QComboBox::currentIndexChanged, this, [this] {
        subtitles->_on_subtitle_controls_change();
    });
}

QString ConvertPage::_chosen_extension() const
{
    // The item's data is the extension used for the output; with nothing selected the result is an
    // empty string.
    return fmt_combo->currentData().toString();
}

ConvertOptions ConvertPage::_encoding_settings() const
{
    const QString video_codec = vcodec->currentData().toString();
    // The encoder speed belongs to the two x26x encoders, and only when one was picked by name.
    const bool x26x =
        video_codec == QLatin1String("libx264") || video_codec == QLatin1String("libx265");
    // Paths, subtitle and stream members keep their defaults here, because they differ per input
    // and _build_args fills them. Typed text is trimmed, so " 23 " becomes "23" and a field of
    // blanks counts as empty. The preset depends on the codec: libx265 with "medium" selected
    // gives "medium", while any codec other than the two named above gives an empty preset,
    // although the combo still shows "medium".
    return {
        .video_codec = video_codec,
        .audio_codec = acodec->currentData().toString(),
        .video_bitrate = vbitrate->text().trimmed(),
        .audio_bitrate = abitrate->text().trimmed(),
        .resolution = resolution->currentData().toString(),
        .frame_rate = fps->currentData().toString(),
        .sample_rate = sample_rate->currentData().toString(),
        .channels = channels->currentData().toString(),
        .preset = x26x ? preset->currentData().toString() : QString(),
        .crf = crf->text().trimmed(),
        .extra_args = extra->text().trimmed(),
    };
}

QStringList ConvertPage::_build_args(const ConvertOptions &settings, const BatchInput &input)
{
    // An empty optional means that this input gets no burnt-in subtitles; it is decided per input,
    // so the answer can differ within one batch.
    const std::optional<SubtitleSelection> burn =
        input.subtitles.selection_for(input.file_info, input.external_codec);
    // Works on a copy, since the same settings serve the other inputs of the start and must not
    // carry over one file's paths or subtitle.
    ConvertOptions options = settings;
    options.input_path = input.input;
    options.output_path = input.output;
    options.burn_subtitles = burn.has_value();
    if (burn) {
        options.subtitle_path = burn->subtitle_path;
        options.subtitle_stream_index = burn->subtitle_stream_index;
        options.subtitle_codec = burn->subtitle_codec;
    }
    // The index has to be set before the next two lines, which read the size and the pixel format
    // of exactly this stream.
    options.video_stream_index = get_primary_video_stream_index(input.file_info);
    options.video_size = picture_size(input.file_info, options.video_stream_index);
    options.video_pixel_format = picture_pixel_format(input.file_info, options.video_stream_index);
    return build_convert_command(options);
}

StartWork ConvertPage::_prepare_start()
{
    // Comes before the form is read, so a refusal thrown here leaves the page without any input
    // having been started.
    _refuse_missing_input(_first_input());
    // What the form holds now is what runs, whatever changes while the inputs are probed.
    return _start_inputs(_chosen_extension(),
                         [settings = _encoding_settings()](const BatchInput &input) {
                             // The lambda owns its copy of the settings and captures no page
                             // pointer, so running it later depends on neither the widgets nor the
                             // page.
                             return _build_args(settings, input);
                         });
}

} // namespace reelsmith
