#pragma once

#include "app/engine/commands/subtitle_choice.h"
#include "app/engine/media/probe.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace reelsmith {

class ParamRow;

// The "Subtitles" controls of the Convert and Presets pages: burn or not, an embedded track of the
// input or an external file. The page places the widgets (add_to), tells the selector about each
// probe of its input and each change of its kind of output, and reads the choice at start. What
// the list offers and what a choice burns are the engine's (subtitle_choice.h); the selector shows
// the offered rows and collects the controls into a SubtitleChoice.
class SubtitleTrackSelector : public QObject
{
    Q_OBJECT

public:
    // (caption, start folder, name filter) -> the chosen file, empty when cancelled.
    using OpenDialog =
        std::function<QString(const QString &caption, const QString &dir, const QString &filter)>;

    // output_extension gives the extension of the page's planned output, which decides whether
    // burning can be asked for at all; video_refusal is the page's message when a start finds
    // that its output cannot carry video. carries_video decides that for a start; without it an
    // output carries video unless its extension is an audio-only one. The widgets are children
    // of parent.
    SubtitleTrackSelector(std::function<QString()> output_extension,
                          const QString &video_refusal,
                          QWidget *parent,
                          std::function<bool()> carries_video = {});

    // Adds the check box, the "Subtitle Track" row and the "Subtitle File" row to layout.
    void add_to(QBoxLayout *layout) const;

    // Refills the track list from a probe result of the page's input (or from none) without
    // notifications; every control then shows the state of the refilled list.
    void _populate_subtitle_tracks(const std::optional<MediaInfo> &info);

    // Brings the enabled and visible states up to date.
    void _on_subtitle_controls_change();

    // Lets the user pick the external file; a chosen path replaces the field's text.
    void _browse_subtitle_file();

    // The controls as they are now.
    SubtitleChoice _subtitle_choice() const;

    // _subtitle_choice().selection_for(file_info, external_codec).
    std::optional<SubtitleSelection>
    _subtitle_selection(const std::optional<MediaInfo> &file_info,
                        const QString &external_codec = QString()) const;

    QCheckBox *burn_subtitles = nullptr;
    QComboBox *subtitle_track = nullptr;
    ParamRow *subtitle_track_row = nullptr;
    QLineEdit *subtitle_file = nullptr;
    QPushButton *subtitle_browse = nullptr;
    ParamRow *subtitle_file_row = nullptr;

    // The dialog _browse_subtitle_file opens; tests replace it to run without a modal dialog.
    OpenDialog open_dialog;
    // "<page key>.subtitles" on the pages of the main window: the dialog opens in the folder of
    // its last choice. Empty (nothing remembered) by default.
    QString dialog_key;

private:
    bool _burning_possible() const;

    std::function<QString()> _output_extension;
    QString _video_refusal;
    std::function<bool()> _carries_video;
    std::optional<MediaInfo> _listed_info;
};

} // namespace reelsmith
