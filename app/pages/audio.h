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
class ParamRow;
class ProcessRunner;

// The output formats of the Audio page: (label, extension), the first is the default.
extern const OptionList AUDIO_FORMATS;

// The row of an input's audio stream k (counted from 0) in the Audio page's track list:
// "Track 1: eng - Commentary - aac, 2 channels". The language is "und" without a language tag, the
// title part is left out without a title, the codec is "unknown" without a codec name, and the
// channels part is left out when ffprobe gives no channel count.
QString audio_track_label(const Json &stream, int k);

// Takes the sound of a file, drops any picture, and writes it in a chosen format, optionally
// re-encoded with a chosen codec, bit rate, sample rate and channel count.
class AudioPage : public ToolPage
{
    Q_OBJECT

public:
    explicit AudioPage(QWidget *parent = nullptr);

    FileDropZone *drop = nullptr;
    QLabel *info_label = nullptr;
    // The input's audio streams, first one chosen; shown only for an input with more than one.
    QComboBox *audio_track = nullptr;
    ParamRow *audio_track_row = nullptr;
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
    void _populate_audio_tracks();
    // The audio stream to map: the chosen track when the input has more than one, else none.
    std::optional<int> _chosen_audio_stream() const;

    std::optional<MediaInfo> _media_info;
};

} // namespace reelsmith
