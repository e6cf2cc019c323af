#pragma once

#include "app/pages/tool_page.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;

namespace reelsmith {

class FileOrderList;
class MultiFileDropZone;

// Joins two or more files end to end, in the order of the input list: by stream copy through
// ffmpeg's concat demuxer, or by re-encoding through a concat filter graph.
class MergePage : public ToolPage
{
    Q_OBJECT

public:
    explicit MergePage(QWidget *parent = nullptr);

    // The input list's drop zone, in place of the frame's single-file one.
    MultiFileDropZone *drop = nullptr;
    FileOrderList *file_list = nullptr;
    QComboBox *output_fmt = nullptr;
    QCheckBox *reencode = nullptr;

    // Opens the file list's dialog.
    void open_input_dialog() override;

protected:
    StartWork _prepare_start() override;
    // The list's files: the queue's row shows the first.
    QStringList _queue_inputs() const override;
    // Also remembers the file list dialog's folder as "<key>.input".
    void _use_settings_key(const QString &key) override;

private:
    void _on_files_changed(const QStringList &files);
    void _on_format_change();
};

} // namespace reelsmith
