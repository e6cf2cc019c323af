#pragma once

#include "app/engine/commands/convert_command.h"
#include "app/pages/batch_tool_page.h"

class QComboBox;
class QLineEdit;

namespace reelsmith {

// Converts one file or a batch into a chosen format, with full control over codecs, quality,
// size, rates and channels, extra arguments and burnt-in subtitles.
class ConvertPage : public BatchToolPage
{
    Q_OBJECT

public:
    explicit ConvertPage(QWidget *parent = nullptr);

    QComboBox *fmt_combo = nullptr;
    QComboBox *vcodec = nullptr;
    QComboBox *resolution = nullptr;
    QComboBox *fps = nullptr;
    QLineEdit *vbitrate = nullptr;
    QLineEdit *crf = nullptr;
    QComboBox *preset = nullptr;
    QComboBox *acodec = nullptr;
    QLineEdit *abitrate = nullptr;
    QComboBox *sample_rate = nullptr;
    QComboBox *channels = nullptr;
    QLineEdit *extra = nullptr;

protected:
    StartWork _prepare_start() override;

private:
    QString _chosen_extension() const;

    // The encoding settings of the form (every member but the paths and the subtitles).
    ConvertOptions _encoding_settings() const;

    // The arguments for one input with the settings a start read.
    static QStringList _build_args(const ConvertOptions &settings, const BatchInput &input);
};

} // namespace reelsmith
