#pragma once

#include "app/pages/tool_page.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;

namespace reelsmith {

class MultiFileDropZone;
class OutputSelector;
class ProcessRunner;

// Joins two or more files end to end, in the order of selection: by stream copy through ffmpeg's
// concat demuxer, or by re-encoding through a concat filter graph.
class MergePage : public ToolPage
{
    Q_OBJECT

public:
    explicit MergePage(QWidget *parent = nullptr);

    MultiFileDropZone *drop = nullptr;
    QLabel *info_label = nullptr;
    QComboBox *output_fmt = nullptr;
    OutputSelector *output = nullptr;
    QCheckBox *reencode = nullptr;
    ProcessRunner *runner = nullptr;

    // Opens the file list's dialog.
    void open_input_dialog() override;

protected:
    void _start() override;
    // Also remembers the file list dialog's folder as "<key>.input".
    void _use_settings_key(const QString &key) override;

private:
    void _on_files_changed(const QStringList &files);
    void _on_format_change();

    // A merge goes on only when every input could be probed; else the first one is named.
    void _run_if_readable(const QStringList &inputs,
                          const QString &output_file,
                          bool reencode_inputs,
                          const std::vector<std::optional<MediaInfo>> &infos);

    // The last steps of a start: the command (with its list file for a stream copy) and the job.
    void _run(const QStringList &inputs,
              const QString &output_file,
              bool reencode_inputs,
              std::vector<MediaInfo> infos);
};

} // namespace reelsmith
