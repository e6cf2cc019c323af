/*
 * Builds the form for taking the sound out of a media file and turns its settings into one ffmpeg
 * job. Each probe of an input refills the track list, whose row shows only when there are several
 * tracks to choose from. At start the widgets are read, an output path with the chosen extension
 * is planned, and the arguments are built from both. The chosen track travels as an index counted
 * from 0 among the audio streams, or is left out for an input with fewer than two.
 */
#include "app/pages/audio.h"

#include "app/engine/catalogues/catalogues.h"
#include "app/engine/commands/audio_command.h"
#include "app/widgets/common.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace reelsmith {

namespace {

// The Audio page's info line: "Duration: … • Audio: … • Size: … MB".
QString audio_summary(const MediaInfo &info)
{
    return info_line({QStringLiteral("Duration: ") + info.duration_str(),
                      QStringLiteral("Audio: ") + info.audio_codec(),
                      QStringLiteral("Size: ") + size_in_mebibytes(info) + QStringLiteral(" MB")});
}

} // namespace

// For k = 1, a stream tagged "ger" with no title, codec "AC3" and 6 channels gives "Track 2: ger -
// ac3, 6 channels".
QString audio_track_label(const Json &stream, int k)
{
    QString codec = json_text(stream, "codec_name").toLower();
    if (codec.isEmpty())
        codec = QStringLiteral("unknown");
    QString language = stream_tag(stream, "language", "LANGUAGE");
    if (language.isEmpty())
        language = QStringLiteral("und");
    const QString title = stream_tag(stream, "title", "TITLE");
    const qint64 channels = _safe_int(stream.value("channels", Json()));

    // Only the number and the language go through arg(); the title is appended afterwards, so a
    // "%1" inside it stays as typed.
    QString text = QStringLiteral("Track %1: %2").arg(k + 1).arg(language);
    if (!title.isEmpty())
        text += QStringLiteral(" - ") + title;
    text += QStringLiteral(" - ") + codec;
    if (channels > 0)
        text += QStringLiteral(", %1 channel%2")
                    .arg(channels)
                    .arg(channels == 1 ? QString() : QStringLiteral("s"));
    return text;
}

// The extension is the item's data and is what the output path is planned with; the label is only
// for display.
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

    _add_input_section(QStringLiteral("Media Files (*.mp4 *.mkv *.avi *.mov *.webm *.flv *.ts "
                                      "*.wmv *.mpg *.mp3 *.aac *.flac *.wav *.ogg);;All Files (*)"),
                       audio_summary);
    audio_track = make_combo({}, content);
    audio_track_row = new ParamRow(QStringLiteral("Audio Track"), audio_track, content);
    _form->addWidget(audio_track_row);
    // Needs both the combo and its row to exist. With no media info yet, it leaves the list empty
    // and the row hidden.
    _populate_audio_tracks();

    _add_section(QStringLiteral("Output Format"));
    fmt_combo = make_combo(AUDIO_FORMATS, content);
    _follow_output_format(fmt_combo);
    _form->addWidget(new ParamRow(QStringLiteral("Format"), fmt_combo, content));
    // Matches the first entry of AUDIO_FORMATS; keep the two in step if the default format
    // changes.
    _add_output_folder(QStringLiteral(".mp3"));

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

    _finish_form();
}

// The list is rebuilt from media_info(), so that must already describe the new input when this
// runs.
void AudioPage::_on_input_probed(const QString &path)
{
    _populate_audio_tracks();
    ToolPage::_on_input_probed(path);
}

void AudioPage::_populate_audio_tracks()
{
    // Without this, the tracks of the previous input would stay in the list above the new ones.
    audio_track->clear();
    const std::vector<Json> streams =
        media_info() ? media_info()->audio_streams() : std::vector<Json>{};
    // The label counts from 1 but the item's data from 0. Adding the first item to an empty combo
    // also selects it, so the first track is the default.
    for (size_t k = 0; k < streams.size(); ++k)
        audio_track->addItem(audio_track_label(streams[k], int(k)), int(k));
    audio_track_row->setVisible(streams.size() > 1);
}

std::optional<int> AudioPage::_chosen_audio_stream() const
{
    // Without a current item, currentData() would turn into 0 and pass for the first track, hence
    // the index check.
    if (!media_info() || media_info()->audio_streams().size() < 2 ||
        audio_track->currentIndex() < 0)
        return std::nullopt;
    return audio_track->currentData().toInt();
}

JobPlan AudioPage::_plan_job()
{
    const QString input = drop->filepath();
    const QString output_file = _plan_output(input, fmt_combo->currentData().toString());
    QStringList args = build_extract_audio_command({
        .input_path = input,
        .output_path = output_file,
        .audio_codec = acodec->currentData().toString(),
        .bitrate = abitrate->text().trimmed(),
        .sample_rate = sample_rate->currentData().toString(),
        .channels = channels->currentData().toString(),
        .audio_stream = _chosen_audio_stream(),
    });
    // The length is worked out from the finished arguments, and before the next line moves them
    // away.
    const double duration = task_duration(args, {_input_length()});
    return _file_plan(std::move(args), duration, output_file);
}

} // namespace reelsmith
