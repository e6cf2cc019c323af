#pragma once

#include "app/engine/catalogues/option_list.h"
#include "app/engine/media/probe.h"
#include "app/pages/tool_page.h"

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace reelsmith {

class FileDropZone;
class OutputSelector;
class ProcessRunner;

// The scaling algorithms of the Resize page: (label, value of the scale filter's "flags"). The
// first, empty, leaves ffmpeg's default scaler.
extern const OptionList SCALE_ALGORITHMS;

// Scales the picture of a video to a preset or typed size with a chosen algorithm.
class ResizePage : public ToolPage
{
    Q_OBJECT

public:
    explicit ResizePage(QWidget *parent = nullptr);

    FileDropZone *drop = nullptr;
    QLabel *info_label = nullptr;
    QComboBox *preset = nullptr;
    QLineEdit *custom_w = nullptr;
    QLineEdit *custom_h = nullptr;
    QComboBox *algorithm = nullptr;
    QComboBox *output_fmt = nullptr;
    OutputSelector *output = nullptr;
    ProcessRunner *runner = nullptr;

    const std::optional<MediaInfo> &media_info() const { return _media_info; }

protected:
    void _start() override;

private:
    void _on_file(const QString &path);
    void _on_format_change();

    std::optional<MediaInfo> _media_info;
};

} // namespace reelsmith
