#pragma once

#include "app/engine/catalogues/option_list.h"
#include "app/engine/commands/filter_catalogue.h"
#include "app/engine/media/probe.h"
#include "app/pages/tool_page.h"

#include <QList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace reelsmith {

// One filter toggle: a check box showing the name, with the description as its tooltip and, beside
// it, "– " and the description.
class FilterCheckbox : public QWidget
{
    Q_OBJECT

public:
    FilterCheckbox(const QString &name,
                   const QString &filter_value,
                   const QString &description,
                   QWidget *parent = nullptr);

    bool is_checked() const;
    QString filter_value() const { return _filter_value; }

    QCheckBox *cb = nullptr;
    QLabel *desc_label = nullptr;

private:
    QString _filter_value;
};

// Applies checked ready-made video and audio filters, and the user's own, to one file.
class FiltersPage : public ToolPage
{
    Q_OBJECT

public:
    explicit FiltersPage(QWidget *parent = nullptr);

    QList<FilterCheckbox *> video_checks;
    QLineEdit *custom_vf = nullptr;
    QList<FilterCheckbox *> audio_checks;
    QLineEdit *custom_af = nullptr;
    QComboBox *output_fmt = nullptr;
    QLineEdit *extra_args = nullptr;

    // The video and audio filter chains of the job's output: the checked rows in catalogue order,
    // then the custom text; "" when there is neither. The stabilizer reads transforms_path.
    QString _build_vf(const QString &transforms_path = QString()) const;
    QString _build_af() const;

protected:
    JobPlan _plan_job() override;

private:
    QList<FilterCheckbox *> _add_filter_rows(const OptionList &catalogue);
    FilterChainOptions _chain_options(const QList<FilterCheckbox *> &checks,
                                      const QLineEdit *custom,
                                      const QString &transforms_path = QString()) const;
};

} // namespace reelsmith
