#pragma once

#include "app/engine/catalogues/option_list.h"
#include "app/engine/media/probe.h"
#include "app/pages/tool_page.h"

#include <optional>

class QComboBox;
class QLineEdit;

namespace reelsmith {

class ParamRow;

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

    // The input's audio streams, first one chosen; shown only for an input with more than one.
    QComboBox *audio_track = nullptr;
    ParamRow *audio_track_row = nullptr;
    QComboBox *fmt_combo = nullptr;
    QComboBox *acodec = nullptr;
    QLineEdit *abitrate = nullptr;
    QComboBox *sample_rate = nullptr;
    QComboBox *channels = nullptr;

protected:
    JobPlan _plan_job() override;
    void _on_input_probed(const QString &path) override;

private:
    void _populate_audio_tracks();
    // The audio stream to map: the chosen track when the input has more than one, else none.
    std::optional<int> _chosen_audio_stream() const;
};

} // namespace reelsmith
