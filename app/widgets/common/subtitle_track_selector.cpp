#include "app/widgets/common/subtitle_track_selector.h"

#include "app/engine/commands/convert_command.h"
#include "app/engine/commands/output_paths.h"
#include "app/engine/commands/subtitles.h"
#include "app/engine/system/user_error.h"
#include "app/widgets/common/file_drop_zone.h"
#include "app/widgets/common/layout_helpers.h"
#include "app/widgets/common/remembered.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <string>

namespace reelsmith {

namespace {

const QString EMBEDDED = QStringLiteral("embedded");
const QString EXTERNAL = QStringLiteral("external");

QString stream_codec(const Json &stream)
{
    return json_text(stream, "codec_name").toLower();
}

// The codec a track-list row names: "unknown" when the stream has no codec name at all.
QString listed_codec(const Json &stream)
{
    return stream.contains("codec_name") ? stream_codec(stream) : QStringLiteral("unknown");
}

std::optional<SubtitleTrackRow> row_of(const QVariant &data)
{
    if (data.metaType() != QMetaType::fromType<SubtitleTrackRow>())
        return std::nullopt;
    return data.value<SubtitleTrackRow>();
}

} // namespace

QString subtitle_track_label(const Json &stream, int k)
{
    const QString codec = listed_codec(stream);
    QString language = stream_tag(stream, "language", "LANGUAGE");
    if (language.isEmpty())
        language = QStringLiteral("und");
    const QString title = stream_tag(stream, "title", "TITLE");

    QString text = QStringLiteral("Embedded %1: %2 (%3)").arg(k + 1).arg(codec, language);
    if (!title.isEmpty())
        text += QStringLiteral(" - ") + title;
    text += is_text_subtitle_codec(codec) ? QStringLiteral(" - text")
                                          : QStringLiteral(" - image-based");
    return text;
}

QString SubtitleChoice::file_to_detect() const
{
    if (!burn || !video_output || !row || row->type != EXTERNAL || external_path.isEmpty() ||
        !QFileInfo(external_path).isFile())
        return QString();
    return external_path;
}

std::optional<SubtitleSelection>
SubtitleChoice::selection_for(const std::optional<MediaInfo> &file_info,
                              const QString &external_codec) const
{
    if (!burn)
        return std::nullopt;
    if (!video_output)
        throw UserError(video_refusal);
    if (!row)
        throw UserError(
            QStringLiteral("Select a subtitle track or external subtitle file to burn."));

    if (row->type == EXTERNAL) {
        if (external_path.isEmpty())
            throw UserError(QStringLiteral("Select an external subtitle file to burn."));
        if (!QFileInfo(external_path).isFile())
            throw UserError(QStringLiteral("External subtitle file does not exist."));
        return SubtitleSelection{.subtitle_path = external_path,
                                 .subtitle_stream_index = std::nullopt,
                                 .subtitle_codec = external_codec};
    }

    // Every input of a batch must hold the chosen track; its codec is taken per input.
    const std::optional<MediaInfo> &info = file_info ? file_info : listed_info;
    const int k = row->index;
    const std::vector<Json> streams = info ? info->subtitle_streams() : std::vector<Json>{};
    if (k < 0 || std::size_t(k) >= streams.size())
        throw UserError(
            QStringLiteral("Subtitle track %1 was not found in the input file.").arg(k + 1));
    return SubtitleSelection{.subtitle_path = QString(),
                             .subtitle_stream_index = k,
                             .subtitle_codec = stream_codec(streams[std::size_t(k)])};
}

SubtitleTrackSelector::SubtitleTrackSelector(std::function<QString()> output_extension,
                                             const QString &video_refusal,
                                             QWidget *parent,
                                             std::function<bool()> carries_video)
    : QObject(parent)
    , _output_extension(std::move(output_extension))
    , _video_refusal(video_refusal)
    , _carries_video(std::move(carries_video))
{
    if (!_carries_video)
        _carries_video = [this] { return _burning_possible(); };
    burn_subtitles = new QCheckBox(QStringLiteral("Burn subtitles into the video image"), parent);

    subtitle_track = new QComboBox(parent);
    subtitle_track_row = new ParamRow(QStringLiteral("Subtitle Track"), subtitle_track, parent);

    auto *file_box = new QWidget(parent);
    auto *file_layout = new QHBoxLayout(file_box);
    file_layout->setContentsMargins(0, 0, 0, 0);
    file_layout->setSpacing(8);
    subtitle_file = new QLineEdit(file_box);
    subtitle_file->setPlaceholderText(
        QStringLiteral("External subtitle file (.srt, .ass, .ssa, .vtt, .sup, .sub, .idx)"));
    file_layout->addWidget(subtitle_file, 1);
    subtitle_browse = new QPushButton(QStringLiteral("Browse..."), file_box);
    file_layout->addWidget(subtitle_browse);
    subtitle_file_row = new ParamRow(QStringLiteral("Subtitle File"), file_box, parent);

    open_dialog = [this](const QString &caption, const QString &dir, const QString &filter) {
        return QFileDialog::getOpenFileName(
            subtitle_browse->window(), caption, dir, filter, nullptr, name_filter_dialog_options());
    };

    connect(
        burn_subtitles, &QCheckBox::stateChanged, this, [this] { _on_subtitle_controls_change(); });
    connect(subtitle_track, &QComboBox::currentIndexChanged, this, [this] {
        _on_subtitle_controls_change();
    });
    connect(subtitle_browse, &QPushButton::clicked, this, [this] { _browse_subtitle_file(); });

    _populate_subtitle_tracks(std::nullopt);
    _on_subtitle_controls_change();
}

void SubtitleTrackSelector::add_to(QBoxLayout *layout) const
{
    layout->addWidget(burn_subtitles);
    layout->addWidget(subtitle_track_row);
    layout->addWidget(subtitle_file_row);
}

void SubtitleTrackSelector::_populate_subtitle_tracks(const std::optional<MediaInfo> &info)
{
    _listed_info = info;
    {
        const QSignalBlocker blocker(subtitle_track);
        subtitle_track->clear();
        subtitle_track->addItem(QStringLiteral("No subtitle track"));
        if (info) {
            const std::vector<Json> streams = info->subtitle_streams();
            for (std::size_t k = 0; k < streams.size(); ++k) {
                const SubtitleTrackRow row{
                    .type = EMBEDDED, .index = int(k), .codec = listed_codec(streams[k])};
                subtitle_track->addItem(subtitle_track_label(streams[k], int(k)),
                                        QVariant::fromValue(row));
            }
        }
        subtitle_track->addItem(QStringLiteral("External subtitle file"),
                                QVariant::fromValue(SubtitleTrackRow{.type = EXTERNAL}));
    }
    // The refill itself notified nothing: the "Subtitle File" row of an external choice made
    // before would otherwise stay on screen beside "No subtitle track".
    _on_subtitle_controls_change();
}

bool SubtitleTrackSelector::_burning_possible() const
{
    return !AUDIO_ONLY_EXTENSIONS.contains(_extension(_output_extension()));
}

void SubtitleTrackSelector::_on_subtitle_controls_change()
{
    const bool possible = _burning_possible();
    if (!possible && burn_subtitles->isChecked()) {
        const QSignalBlocker blocker(burn_subtitles);
        burn_subtitles->setChecked(false);
    }
    burn_subtitles->setEnabled(possible);
    const bool wanted = possible && burn_subtitles->isChecked();
    subtitle_track->setEnabled(wanted);

    const std::optional<SubtitleTrackRow> row = row_of(subtitle_track->currentData());
    subtitle_file_row->setVisible(wanted && row && row->type == EXTERNAL);
}

void SubtitleTrackSelector::_browse_subtitle_file()
{
    const QString chosen =
        open_dialog(QStringLiteral("Select Subtitle File"),
                    remembered_dialog_folder(dialog_key),
                    QStringLiteral("Subtitle Files (*.srt *.ass *.ssa *.vtt *.sup *.sub *.idx);;"
                                   "All Files (*)"));
    if (chosen.isEmpty())
        return;
    remember_dialog_folder(dialog_key, folder_of_choice(chosen));
    subtitle_file->setText(chosen);
}

SubtitleChoice SubtitleTrackSelector::_subtitle_choice() const
{
    return {
        .burn = burn_subtitles->isChecked(),
        .video_output = _carries_video(),
        .video_refusal = _video_refusal,
        .row = row_of(subtitle_track->currentData()),
        .external_path = subtitle_file->text().trimmed(),
        .listed_info = _listed_info,
    };
}

std::optional<SubtitleSelection>
SubtitleTrackSelector::_subtitle_selection(const std::optional<MediaInfo> &file_info,
                                           const QString &external_codec) const
{
    return _subtitle_choice().selection_for(file_info, external_codec);
}

} // namespace reelsmith
