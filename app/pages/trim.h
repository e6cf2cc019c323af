#pragma once

#include "app/engine/media/probe.h"
#include "app/pages/tool_page.h"

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace reelsmith {

class FileDropZone;
class OutputSelector;
class ProcessRunner;

// Cuts one segment out of a file, by stream copy or by re-encoding.
class TrimPage : public ToolPage
{
    Q_OBJECT

public:
    explicit TrimPage(QWidget *parent = nullptr);

    FileDropZone *drop = nullptr;
    QLabel *info_label = nullptr;
    QLineEdit *start_time = nullptr;
    QLineEdit *end_time = nullptr;
    QLineEdit *duration_input = nullptr;
    QCheckBox *copy_check = nullptr;
    OutputSelector *output = nullptr;
    ProcessRunner *runner = nullptr;

    const std::optional<MediaInfo> &media_info() const { return _media_info; }

protected:
    void _start() override;

private:
    void _on_file(const QString &path);

    std::optional<MediaInfo> _media_info;
};

} // namespace reelsmith
