#include "app/pages/audio.h"

#include "app/ffmpeg_backend/audio_command.h"
#include "app/ffmpeg_backend/catalogues.h"
#include "app/ffmpeg_backend/worker.h"
#include "app/widgets/common.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace reelsmith {

const OptionList AUDIO_FORMATS = {
    {QStringLiteral("MP3 (.mp3)"), QStringLiteral(".mp3")},
    {QStringLiteral("AAC (.aac)"), QStringLiteral(".aac")},
    {QStringLiteral("FLAC (.flac)"), QStringLiteral(".flac")},
    {QStringLiteral("WAV (.wav)"), QStringLiteral(".wav")},
    {QStringLiteral("OGG (.ogg)"), QStringLiteral(".ogg")},
    {QStringLiteral("Opus (.opus)"), QStringLiteral(".opus")},
    {QStringLiteral("M4A (.m4a)"), QStringLiteral(".m4a")},
    {QStringLiteral("WMA (.wma)"), QStringLiteral(".wma")},
};

AudioPage::AudioPage(QWidget *parent)
    : ToolPage(QStringLiteral("Audio Extraction"),
               QStringLiteral("Extract and convert the audio track from any video or audio file."),
               parent)
{
    QWidget *content = _form->parentWidget();

    drop =
        _add_input_section(QStringLiteral("Media Files (*.mp4 *.mkv *.avi *.mov *.webm *.flv *.ts "
                                          "*.wmv *.mpg *.mp3 *.aac *.flac *.wav *.ogg);;All Files "
                                          "(*)"),
                           &AudioPage::_on_file,
                           &info_label);

    _add_section(QStringLiteral("Output Format"));
    fmt_combo = make_combo(AUDIO_FORMATS, content);
    connect(fmt_combo, &QComboBox::currentIndexChanged, this, &AudioPage::_on_format_change);
    _form->addWidget(new ParamRow(QStringLiteral("Format"), fmt_combo, content));
    _add_output_folder(QStringLiteral(".mp3"));
    output = _output_selector();

    _add_section(QStringLiteral("Audio Settings"));
    acodec = make_combo(AUDIO_CODECS, content);
    _form->addWidget(new ParamRow(QStringLiteral("Codec"), acodec, content));
    abitrate = new QLineEdit(content);
    abitrate->setPlaceholderText(QStringLiteral("e.g. 192k, 320k"));
    _form->addWidget(new ParamRow(QStringLiteral("Bitrate"), abitrate, content));
    sample_rate = make_combo(SAMPLE_RATES, content);
    _form->addWidget(new ParamRow(QStringLiteral("Sample Rate"), sample_rate, content));
    channels = make_combo(AUDIO_CHANNELS, content);
    _form->addWidget(new ParamRow(QStringLiteral("Channels"), channels, content));

    runner = new ProcessRunner(content);
    _finish_form(runner);
}

void AudioPage::_on_file(const QString &path)
{
    _probe_input(path, [this, path](const std::optional<MediaInfo> &info) {
        _media_info = info;
        if (_media_info) {
            const QString separator = QStringLiteral("  •  ");
            info_label->setText(QStringLiteral("Duration: ") + _media_info->duration_str() +
                                separator + QStringLiteral("Audio: ") + _media_info->audio_codec() +
                                separator + QStringLiteral("Size: ") +
                                size_in_mebibytes(*_media_info) + QStringLiteral(" MB"));
        }
        _suggest_output_folder(path);
    });
}

void AudioPage::_on_format_change()
{
    output->set_suffix(fmt_combo->currentData().toString());
    _suggest_output_folder(drop->filepath());
}

void AudioPage::_start()
{
    const QString input = drop->filepath();
    const std::optional<QString> output_file =
        _plan_output(input, fmt_combo->currentData().toString());
    if (!output_file)
        return;

    const QStringList args = build_extract_audio_command({
        .input_path = input,
        .output_path = *output_file,
        .audio_codec = acodec->currentData().toString(),
        .bitrate = abitrate->text().trimmed(),
        .sample_rate = sample_rate->currentData().toString(),
        .channels = channels->currentData().toString(),
    });
    const double expected = _media_info ? _media_info->duration : 0.0;
    _launch_ffmpeg(args, expected, *output_file);
}

} // namespace reelsmith
