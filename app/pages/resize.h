#pragma once

#include "app/engine/catalogues/option_list.h"
#include "app/engine/media/probe.h"
#include "app/pages/tool_page.h"

#include <optional>

class QComboBox;
class QLineEdit;

namespace reelsmith {

// The scaling algorithms of the Resize page: (label, value of the scale filter's "flags"). The
// first, empty, leaves ffmpeg's default scaler.
extern const OptionList SCALE_ALGORITHMS;

// Scales the picture of a video to a preset or typed size with a chosen algorithm.
class ResizePage : public ToolPage
{
    Q_OBJECT

public:
    explicit ResizePage(QWidget *parent = nullptr);

    QComboBox *preset = nullptr;
    QLineEdit *custom_w = nullptr;
    QLineEdit *custom_h = nullptr;
    QComboBox *algorithm = nullptr;
    QComboBox *output_fmt = nullptr;

protected:
    JobPlan _plan_job() override;
};

} // namespace reelsmith
