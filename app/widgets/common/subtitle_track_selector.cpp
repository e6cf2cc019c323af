/*
 * Builds the subtitle controls, keeps their enabled and visible states in step with the planned
 * output, and turns them into a SubtitleChoice. A probe result refills the track list and is kept
 * beside it, so that a choice carries the info its rows came from. Changes to the check box or the
 * list, and each refill, end in _on_subtitle_controls_change, which derives the states anew.
 * Nothing here watches the output extension, so its owner has to call that method when the
 * extension changes.
 */
#include "app/widgets/common/subtitle_track_selector.h"

#include "app/widgets/common/file_drop_zone.h"
#include "app/widgets/common/layout_helpers.h"
#include "app/widgets/common/remembered.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace reelsmith {

namespace {

std::optional<SubtitleTrackRow> row_of(const QVariant &data)
{
    // An entry without a row holds an invalid QVariant. value() would turn that into a
    // default-constructed row, which could not be told from a real one, hence the type check
    // first.
    if (data.metaType() != QMetaType::fromType<SubtitleTrackRow>())
        return std::nullopt;
    return data.value<SubtitleTrackRow>();
}

} // namespace

SubtitleTrackSelector::SubtitleTrackSelector(std::function<QString()> output_extension,
                                             const QString &video_refusal,
                                             QWidget *parent,
                                             std::function<bool()> carries_video)
    : QObject(parent)
    , _output_extension(std::move(output_extension))
    , _video_refusal(video_refusal)
    , _carries_video(std::move(carries_video))
{
    // The fallback asks for the output extension at each call, so it follows later changes of the
    // output.
    if (!_carries_video)
        _carries_video = [this] { return _burning_possible(); };
    burn_subtitles = new QCheckBox(QStringLiteral("Burn subtitles into the video image"), parent);

    subtitle_track = make_combo({}, parent);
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

    // The window is looked up when the dialog opens, not now, because the controls may be placed
    // in another window after construction.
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

    // Gives the list its entries for an input not probed yet, so that it is filled before the
    // first probe.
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
        // Clearing the list and adding its first entry both change the current index; unblocked,
        // the handler would run on a half-filled list.
        const QSignalBlocker blocker(subtitle_track);
        subtitle_track->clear();
        for (const SubtitleTrackOption &option : subtitle_track_options(info)) {
            subtitle_track->addItem(option.text,
                                    option.row ? QVariant::fromValue(*option.row) : QVariant());
        }
    }
    // The refill itself notified nothing: the "Subtitle File" row of an external choice made
    // before would otherwise stay on screen beside "No subtitle track".
    _on_subtitle_controls_change();
}

bool SubtitleTrackSelector::_burning_possible() const
{
    return subtitle_burning_possible(_output_extension());
}

void SubtitleTrackSelector::_on_subtitle_controls_change()
{
    const bool possible = _burning_possible();
    if (!possible && burn_subtitles->isChecked()) {
        // Without the blocker, unchecking would emit stateChanged and re-enter this method. The
        // tick is not restored when burning becomes possible again.
        const QSignalBlocker blocker(burn_subtitles);
        burn_subtitles->setChecked(false);
    }
    burn_subtitles->setEnabled(possible);
    // Read after the forced uncheck above, so this matches what the box now shows.
    const bool wanted = possible && burn_subtitles->isChecked();
    subtitle_track->setEnabled(wanted);

    const std::optional<SubtitleTrackRow> row = row_of(subtitle_track->currentData());
    // The file row needs all three: with an external entry selected but the box unchecked, wanted
    // is false and the row hides. Hiding keeps the typed path, which is there again when the row
    // returns.
    subtitle_file_row->setVisible(wanted && row && row->external());
}

void SubtitleTrackSelector::_browse_subtitle_file()
{
    const QString chosen =
        open_dialog(QStringLiteral("Select Subtitle File"),
                    remembered_dialog_folder(dialog_key),
                    QStringLiteral("Subtitle Files (*.srt *.ass *.ssa *.vtt *.sup *.sub *.idx);;"
                                   "All Files (*)"));
    // Cancelling leaves both the field and the remembered folder as they were.
    if (chosen.isEmpty())
        return;
    remember_dialog_folder(dialog_key, folder_of_choice(chosen));
    subtitle_file->setText(chosen);
}

SubtitleChoice SubtitleTrackSelector::_subtitle_choice() const
{
    // The widgets are read whether or not they are enabled or visible, so a path typed earlier is
    // passed along even while its row is hidden. A path of nothing but spaces becomes empty.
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
