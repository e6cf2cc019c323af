#pragma once

#include "app/engine/catalogues/presets.h"
#include "app/pages/batch_tool_page.h"

#include <optional>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace reelsmith {

// The style sheet of the preset tree.
QString preset_tree_style();

// The detail text of a preset, as rich text: its name, its description and a preview of its
// command.
QString preset_details(const Preset &preset);

// Applies one of the built-in presets, chosen from a tree of categories, to one file or a batch.
class PresetsPage : public BatchToolPage
{
    Q_OBJECT

public:
    explicit PresetsPage(QWidget *parent = nullptr);

    QTreeWidget *tree = nullptr;
    QLabel *detail_label = nullptr;

    // The preset whose tree row is current; absent while none (or a category row) is.
    const std::optional<Preset> &selected_preset() const { return _selected_preset; }

protected:
    StartWork _prepare_start() override;
    // Also selects the preset chosen last, which every later choice replaces.
    void _use_settings_key(const QString &key) override;

private:
    void _populate_tree();
    void _on_preset_selected(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    QString _output_extension() const;

    // The arguments for one input with the preset a start read.
    static QStringList _build_args(const Preset &preset, const BatchInput &input);

    std::optional<Preset> _selected_preset;
    // While the preset the settings file names is selected at start-up.
    bool _restoring_choice = false;
};

} // namespace reelsmith
