/*
 * Turns the row picked in a category tree into ffmpeg arguments for one input or a batch. A preset
 * row carries only an index into PRESETS; when it becomes current, _on_preset_selected copies that
 * entry into _selected_preset, and the detail text, the output suffix, the subtitle controls and
 * the start all read that copy. A start hands its own copy to _build_args, which is static and so
 * takes nothing from the page but the preset and the input it is given.
 */
#include "app/pages/presets.h"

#include "app/engine/commands/convert_command.h"
#include "app/engine/commands/preset_command.h"
#include "app/engine/system/platform.h"
#include "app/engine/system/settings.h"
#include "app/engine/system/user_error.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "app/widgets/common/remembered.h"

#include <QHeaderView>
#include <QLabel>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace reelsmith {

namespace {

// Stands in the detail label from construction on, and again whenever a category row becomes
// current.
const QString NO_PRESET_DETAILS = QStringLiteral("Select a preset to see its details.");

// The row data of a preset row: its position in PRESETS. Category rows have none.
constexpr int PRESET_ROLE = Qt::UserRole;

} // namespace

QString preset_tree_style()
{
    // The colours go in through one arg call with several strings, which fills every place of the
    // same number: %3 appears twice, so the frame and the items share one radius.
    return QStringLiteral("QTreeWidget {"
                          " background: %1;"
                          " border: 1px solid %2;"
                          " border-radius: %3;"
                          " padding: 4px;"
                          " outline: none;"
                          " }"
                          " QTreeWidget::item {"
                          " padding: 6px 8px;"
                          " border-radius: %3;"
                          " color: %4;"
                          " }"
                          " QTreeWidget::item:selected { background: %5; color: #FFFFFF; }"
                          " QTreeWidget::item:hover:!selected { background: %6; }"
                          " QTreeWidget::branch { background: transparent; }")
        .arg(BG_CARD, BORDER, RADIUS_SM, TEXT_PRIMARY, ACCENT, BG_HOVER);
}

QString preset_details(const Preset &preset)
{
    // Each text taken from the preset is escaped because the label renders markup, where a "<" in
    // a description would begin a tag. The arguments are joined with spaces for reading only,
    // without quoting; the command that runs is built from the list in _build_args. Arguments
    // "-c:v", "libx264" with ".mp4" read "ffmpeg -i input -c:v libx264 output.mp4".
    return QStringLiteral("<b style='color:") + ACCENT + QStringLiteral("'>") +
           preset.name.toHtmlEscaped() + QStringLiteral("</b><br><span style='color:") +
           TEXT_SECONDARY + QStringLiteral("'>") + preset.description.toHtmlEscaped() +
           QStringLiteral("</span><br><br><span style='color:") + TEXT_MUTED +
           QStringLiteral("; font-family:Consolas,monospace; font-size:11px'>ffmpeg -i input ") +
           preset.ffmpeg_args.join(u' ').toHtmlEscaped() + QStringLiteral(" output") +
           preset.extension.toHtmlEscaped() + QStringLiteral("</span>");
}

PresetsPage::PresetsPage(QWidget *parent)
    : BatchToolPage(QStringLiteral("Encoding Presets"),
                    QStringLiteral("Select a preset for one-click encoding. Presets are optimized "
                                   "for specific devices, platforms, and use cases."),
                    4,
                    parent)
{
    QWidget *content = _form->parentWidget();

    _add_input_section();

    _add_section(QStringLiteral("Select Preset"));
    tree = new QTreeWidget(content);
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setAnimated(true);
    tree->setMinimumHeight(280);
    tree->setStyleSheet(preset_tree_style());
    _form->addWidget(tree);

    detail_label = new QLabel(NO_PRESET_DETAILS, content);
    detail_label->setWordWrap(true);
    // Set explicitly, so that Qt does not guess from the content whether the text is markup.
    detail_label->setTextFormat(Qt::RichText);
    detail_label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; padding: 10px; "
                                               "background: %2; border: 1px solid %3; "
                                               "border-radius: %4;")
                                    .arg(TEXT_SECONDARY, BG_ELEVATED, BORDER, RADIUS_SM));
    _form->addWidget(detail_label);

    _add_section(QStringLiteral("Output"));
    _add_output_folder_row();

    // Burning can be asked for while no preset is chosen, but a start then needs a video preset.
    _add_subtitle_section(
        [this] { return _output_extension(); },
        QStringLiteral("Subtitle burn-in requires a video preset."),
        [this] { return _selected_preset && _has_video_output(_selected_preset->extension); });

    _finish_form();

    // The handler writes to detail_label, output and subtitles, so it is connected only once the
    // sections above have been added.
    connect(tree, &QTreeWidget::currentItemChanged, this, &PresetsPage::_on_preset_selected);
    _populate_tree();
}

void PresetsPage::_populate_tree()
{
    // Groups follow the order of PRESET_CATEGORIES and rows the order of PRESETS. A preset whose
    // category is missing from PRESET_CATEGORIES gets no row and cannot be chosen.
    for (const QString &category : PRESET_CATEGORIES) {
        QList<int> members;
        for (std::size_t i = 0; i < PRESETS.size(); ++i) {
            if (PRESETS[i].category == category)
                members << int(i);
        }
        if (members.isEmpty())
            continue;

        auto *group = new QTreeWidgetItem(
            tree, {QStringLiteral("  %1  (%2)").arg(category).arg(members.size())});
        // The row can no longer be highlighted, but a click or the keyboard can still make it the
        // current item, which is why _on_preset_selected has a case for it.
        group->setFlags(group->flags() & ~Qt::ItemIsSelectable);
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        for (int i : members) {
            auto *row = new QTreeWidgetItem(group, {PRESETS[std::size_t(i)].name});
            // This index is the only link from a row back to its preset, and its presence is what
            // tells a preset row from a category row.
            row->setData(0, PRESET_ROLE, i);
        }
        group->setExpanded(true);
    }
}

void PresetsPage::_use_settings_key(const QString &key)
{
    // The base class restores its own choices first, because selecting a row below runs
    // _on_preset_selected, which sets the suffix and proposes an output folder.
    BatchToolPage::_use_settings_key(key);
    const QString name = get_chosen_preset();
    if (name.isEmpty())
        return;
    // A name that is no preset of this version (a hand-edited file) selects nothing.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        // The name must match exactly, including case, and the first match in tree order wins.
        if ((*it)->data(0, PRESET_ROLE).isValid() && (*it)->text(0) == name) {
            // The file names this preset already: selecting it writes nothing back.
            const QScopedValueRollback restoring(_restoring_choice, true);
            // This emits currentItemChanged, so _on_preset_selected runs inside the call while
            // _restoring_choice is still true; the rollback resets the flag on return.
            tree->setCurrentItem(*it);
            tree->scrollToItem(*it);
            return;
        }
    }
}

void PresetsPage::_on_preset_selected(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    // Qt passes null when the tree no longer has a current item; the last preset and its details
    // then stay.
    if (!current)
        return;
    const QVariant data = current->data(0, PRESET_ROLE);
    if (!data.isValid()) {
        // A category row: the suffix and the subtitle controls keep their state.
        detail_label->setText(NO_PRESET_DETAILS);
        // From here a start is refused with "No preset selected." and _output_extension falls back
        // to ".mp4" until a preset row is current again.
        _selected_preset.reset();
        return;
    }
    _selected_preset = PRESETS.at(std::size_t(data.toInt()));
    if (!settings_key().isEmpty() && !_restoring_choice) {
        const QString name = _selected_preset->name;
        remember(QStringLiteral("the chosen preset"), [&] { set_chosen_preset(name); });
    }
    detail_label->setText(preset_details(*_selected_preset));
    output->set_suffix(_selected_preset->extension);
    _suggest_output_folder(_first_input());
    // Comes after _selected_preset is set, since the callbacks given to the subtitle section in
    // the constructor read the extension and the video check from it.
    subtitles->_on_subtitle_controls_change();
}

QString PresetsPage::_output_extension() const
{
    return _selected_preset ? _selected_preset->extension : QStringLiteral(".mp4");
}

QStringList PresetsPage::_build_args(const Preset &preset, const BatchInput &input)
{
    // A probed file without video is refused only when the preset's extension carries video, so an
    // audio preset still accepts an audio-only file.
    const std::optional<int> video_stream = get_primary_video_stream_index(input.file_info);
    // A file that could not be probed is left to ffmpeg.
    if (input.file_info && _has_video_output(preset.extension) && !video_stream)
        throw UserError(file_name_of(input.input) +
                        QStringLiteral(" does not contain a video stream for this preset."));
    const std::optional<SubtitleSelection> burn =
        input.subtitles.selection_for(input.file_info, input.external_codec);
    // With no subtitle to burn, burn_subtitles is false and the other subtitle fields get neutral
    // values: an empty path, no stream index and "subrip". Designated initialisers must keep the
    // order in which the struct declares its fields.
    return build_preset_command({
        .input_path = input.input,
        .output_path = input.output,
        .preset_args = preset.ffmpeg_args,
        .burn_subtitles = burn.has_value(),
        .subtitle_path = burn ? burn->subtitle_path : QString(),
        .subtitle_stream_index = burn ? burn->subtitle_stream_index : std::nullopt,
        .video_stream_index = video_stream,
        .subtitle_codec = burn ? burn->subtitle_codec : QStringLiteral("subrip"),
        .video_size = picture_size(input.file_info, video_stream),
    });
}

StartWork PresetsPage::_prepare_start()
{
    // A missing input is reported before a missing preset when both apply.
    _refuse_missing_input(_first_input());
    if (!_selected_preset)
        throw UserError(QStringLiteral("No preset selected."));
    // The preset and the subtitle controls as they are now are what runs.
    const Preset preset = *_selected_preset;
    // The callback holds the preset by value, so picking another row later does not change the
    // arguments of inputs still to be built.
    return _start_inputs(preset.extension,
                         [preset](const BatchInput &input) { return _build_args(preset, input); });
}

} // namespace reelsmith
