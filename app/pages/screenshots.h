#pragma once

#include "app/engine/catalogues/option_list.h"
#include "app/engine/media/probe.h"
#include "app/pages/tool_page.h"

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace reelsmith {

// The image formats offered, value = the images' extension; PNG is the default.
extern const OptionList IMAGE_FORMATS;

// The extraction modes: "single" (one frame at a timestamp), "interval" (one frame every N
// seconds) and "all" (every frame).
extern const OptionList MODES;

// Saves frames of one video as images named after it: one at a timestamp, one every N seconds,
// or every frame.
class ScreenshotsPage : public ToolPage
{
    Q_OBJECT

public:
    explicit ScreenshotsPage(QWidget *parent = nullptr);

    QComboBox *mode = nullptr;
    QLineEdit *timestamp = nullptr;
    QSpinBox *interval = nullptr;
    QComboBox *img_fmt = nullptr;
    QLabel *note_label = nullptr;

protected:
    JobPlan _plan_job() override;

private:
    void _on_mode();

    // The arguments for the chosen mode, writing into the planned image path. Throws UserError
    // when the first numbered image of a multi-frame run exists already.
    QStringList _build_args(const QString &input, const QString &planned) const;

    // The digits of the chosen multi-frame run's numbers: 4 for one image every N seconds, 6 for
    // every frame.
    int _series_digits() const;

    // The images that the chosen multi-frame run writes into planned's pattern.
    ImageSeries _image_series(const QString &planned) const;

    // The first image of the chosen multi-frame run into planned's pattern whose name is taken;
    // empty when the run may write all of its images.
    QString _first_taken_image(const QString &planned) const;

    // Whether a job of the queue will write the chosen multi-frame run's pattern into planned's
    // folder, also when it reaches that folder through a link.
    bool _queued_series(const QString &planned) const;
};

} // namespace reelsmith
