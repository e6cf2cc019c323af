#pragma once

#include "app/ffmpeg_backend/option_list.h"
#include "app/ffmpeg_backend/probe.h"
#include "app/pages/tool_page.h"

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace reelsmith {

class FileDropZone;
class OutputSelector;
class ProcessRunner;

// The output formats of the Audio page: (label, extension), the first is the default.
extern const OptionList AUDIO_FORMATS;

// Takes the sound of a file, drops any picture, and writes it in a chosen format, optionally
// re-encoded with a chosen codec, bit rate, sample rate and channel count.
class AudioPage : public ToolPage
{
    Q_OBJECT

public:
    explicit AudioPage(QWidget *parent = nullptr);

    FileDropZone *drop = nullptr;
    QLabel *info_label = nullptr;
    QComboBox *fmt_combo = nullptr;
    OutputSelector *output = nullptr;
    QComboBox *acodec = nullptr;
    QLineEdit *abitrate = nullptr;
    QComboBox *sample_rate = nullptr;
    QComboBox *channels = nullptr;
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
