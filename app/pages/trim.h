#pragma once

#include "app/engine/media/probe.h"
#include "app/pages/tool_page.h"

#include <optional>

class QCheckBox;
class QLineEdit;

namespace reelsmith {

// Cuts one segment out of a file, by stream copy or by re-encoding.
class TrimPage : public ToolPage
{
    Q_OBJECT

public:
    explicit TrimPage(QWidget *parent = nullptr);

    QLineEdit *start_time = nullptr;
    QLineEdit *end_time = nullptr;
    QLineEdit *duration_input = nullptr;
    QCheckBox *copy_check = nullptr;

protected:
    JobPlan _plan_job() override;
    void _on_input_probed(const QString &path) override;
};

} // namespace reelsmith
