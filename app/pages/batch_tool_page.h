#pragma once

#include "app/engine/media/probe.h"
#include "app/pages/tool_page.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace reelsmith {

class ParamRow;
class SubtitleTrackSelector;
struct SubtitleChoice;

// The dialog filter of the pages that take one media file or a batch.
extern const QString BATCH_MEDIA_FILTER;

// The info line of such a page: format, duration, resolution, codecs and size, and the number of
// subtitle tracks when there are any, joined by "  •  ".
QString media_details(const MediaInfo &info);

// The frame of the pages that convert one file or a batch into one output folder (Convert,
// Presets): the multi-file input with its info line, the subtitle controls, and the start that
// probes every input, plans one output per input, builds its arguments and runs one job for all.
class BatchToolPage : public ToolPage
{
    Q_OBJECT

public:
    BatchToolPage(const QString &title,
                  const QString &subtitle,
                  int heading_space,
                  QWidget *parent = nullptr);

    ParamRow *output_row = nullptr;
    SubtitleTrackSelector *subtitles = nullptr;

    const QStringList &input_files() const { return _input_files; }

protected:
    // One input of a start, as its arguments are built.
    struct BatchInput
    {
        const QString &input;
        // Its planned output.
        const QString &output;
        // Its probe result taken at start.
        const std::optional<MediaInfo> &file_info;
        // The codec of the chosen external subtitle file; empty when there is none.
        const QString &external_codec;
        // The subtitle controls as the start read them.
        const SubtitleChoice &subtitles;
    };

    // The arguments for one input. Throws UserError with a refusal.
    using BuildArgs = std::function<QStringList(const BatchInput &input)>;

    // Adds the "Input" section: the drop zone for several files and the info line.
    void _add_input_section();

    // Adds the "Output Folder" row (OutputSelector with the suffix ".mp4", folder mode).
    void _add_output_folder_row();

    // Adds the "Subtitles" section; the arguments are those of SubtitleTrackSelector.
    void _add_subtitle_section(std::function<QString()> output_extension,
                               const QString &video_refusal,
                               std::function<bool()> carries_video = {});

    // Also remembers the subtitle file dialog's folder as "<key>.subtitles".
    void _use_settings_key(const QString &key) override;

    // The first input of the drop zone; empty when none is chosen.
    QString _first_input() const;

    // The rest of a start, once the page's own checks have passed: the subtitle controls as they
    // are now, the inputs (all selected ones, or the first), the output folder (given, then
    // created), then in the background the probe of every input and the codec of an external
    // subtitle file; then, for each input in order, its output in the folder with extension (no
    // clash with another input) and its arguments from build_args. One input runs as one job,
    // several as a batch. Throws UserError.
    StartWork _start_inputs(const QString &extension, BuildArgs build_args);

    void _on_input_probed(const QString &path) override;

private:
    void _on_files(const QStringList &paths);
    void _sync_output_mode();

    QStringList _input_files;
};

} // namespace reelsmith
