#include "app/pages/metadata.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/process/background.h"
#include "app/engine/process/worker.h"
#include "app/engine/system/user_error.h"
#include "app/widgets/common.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace reelsmith {

MetadataPage::MetadataPage(QWidget *parent)
    : ToolPage(QStringLiteral("Metadata Editor"),
               QStringLiteral("View and edit metadata tags embedded in media files."),
               parent)
{
    QWidget *content = _form->parentWidget();

    drop =
        _add_input_section(QStringLiteral("Media Files (*.mp4 *.mkv *.avi *.mov *.mp3 *.flac *.ogg "
                                          "*.m4a *.wav);;All Files (*)"),
                           &MetadataPage::_on_file,
                           &info_label);

    _add_section(QStringLiteral("Current Tags"));
    table = new QTableWidget(0, 2, content);
    table->setHorizontalHeaderLabels({QStringLiteral("Tag"), QStringLiteral("Value")});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setMinimumHeight(180);
    table->setMaximumHeight(300);
    _form->addWidget(table);

    _add_section(QStringLiteral("Edit Tags"));
    for (const auto &[key, label] : METADATA_FIELDS) {
        auto *edit = new QLineEdit(content);
        edit->setPlaceholderText(QStringLiteral("Enter ") + label);
        _edits.insert(key, edit);
        _form->addWidget(new ParamRow(label, edit, content));
    }
    custom_tags = new QLineEdit(content);
    custom_tags->setPlaceholderText(
        QStringLiteral("key1=value1;key2=value2  (additional custom tags)"));
    _form->addWidget(new ParamRow(QStringLiteral("Custom Tags"), custom_tags, content));

    _add_section(QStringLiteral("Output"));
    _add_output_folder(QStringLiteral(".mp4"));
    output = _output_selector();

    runner = new ProcessRunner(content);
    _finish_form(runner);
}

void MetadataPage::_on_file(const QString &path)
{
    // The general probe and the tag read run side by side, each off the GUI thread; a newer file
    // drops what either would still report about an older one.
    _probe_input(path, [this](const std::optional<MediaInfo> &info) {
        _media_info = info;
        if (_media_info) {
            const QString separator = QStringLiteral("  •  ");
            info_label->setText(QStringLiteral("Duration: ") + _media_info->duration_str() +
                                separator + QStringLiteral("Format: ") + _media_info->format_name +
                                separator + QStringLiteral("Size: ") +
                                size_in_mebibytes(*_media_info) + QStringLiteral(" MB"));
        }
    });

    _read_tags(path);
}

void MetadataPage::_read_tags(const QString &path)
{
    _unread_tags.clear();
    if (_tag_read)
        _tag_read->cancel();
    _tag_read = run_in_background<TagMap>(
        this,
        [path](const CancelFlag &cancelled) { return read_format_tags(path, &cancelled); },
        [this, path](const TagMap &tags) {
            _tag_read = nullptr;
            _show_tags(tags);
            output->set_suffix(input_suffix(path));
            _suggest_output_folder(path);
            if (std::exchange(_start_after_tags, false)) {
                runner->set_preparing(false);
                _start();
            }
        });
}

void MetadataPage::_start_cancelled()
{
    // The start would wait for the tags next, also while it still waits for the general probe.
    _start_after_tags = false;
    if (!_tag_read)
        return;
    _tag_read->cancel();
    _tag_read = nullptr;
    _unread_tags = drop->filepath();
}

void MetadataPage::_show_tags(const TagMap &tags)
{
    table->setRowCount(int(tags.size()));
    int row = 0;
    for (const auto &[name, value] : tags) {
        table->setItem(row, 0, new QTableWidgetItem(name));
        table->setItem(row, 1, new QTableWidgetItem(value));
        ++row;
    }
    for (const auto &[key, label] : METADATA_FIELDS)
        _edits.value(key)->setText(tag_field_text(tags, key));
}

void MetadataPage::_start()
{
    // The fields must show the chosen file's tags before a copy is written with them.
    if (!_unread_tags.isEmpty())
        _read_tags(_unread_tags);
    if (is_reading_tags()) {
        _start_after_tags = true;
        runner->set_preparing(true);
        return;
    }

    const QString input = drop->filepath();
    const std::optional<QString> output_file = _plan_output(input, _extension(input));
    if (!output_file)
        return;

    QHash<QString, QString> fields;
    for (const auto &[key, label] : METADATA_FIELDS)
        fields.insert(key, _edits.value(key)->text());
    const QStringList args = build_metadata_command({
        .input_path = input,
        .output_path = *output_file,
        .fields = fields,
        .custom_tags = custom_tags->text(),
    });
    // A stream copy needs no progress percentages: the job runs without an expected length.
    _launch_ffmpeg(args, 0.0, *output_file);
}

} // namespace reelsmith
