#include "app/pages/metadata.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/process/background.h"
#include "app/engine/system/user_error.h"
#include "app/widgets/common.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>
#include <limits>
#include <utility>

namespace reelsmith {

namespace {

// The Metadata page's info line: "Duration: … • Format: … • Size: … MB".
QString metadata_summary(const MediaInfo &info)
{
    return info_line({QStringLiteral("Duration: ") + info.duration_str(),
                      QStringLiteral("Format: ") + info.format_name,
                      QStringLiteral("Size: ") + size_in_mebibytes(info) + QStringLiteral(" MB")});
}

} // namespace

MetadataPage::MetadataPage(QWidget *parent)
    : ToolPage(QStringLiteral("Metadata Editor"),
               QStringLiteral("View and edit metadata tags embedded in media files."),
               parent)
{
    QWidget *content = _form->parentWidget();

    _add_input_section(QStringLiteral("Media Files (*.mp4 *.mkv *.avi *.mov *.mp3 *.flac *.ogg "
                                      "*.m4a *.wav);;All Files (*)"),
                       metadata_summary);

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
        // A line edit holds 32767 characters by default: a longer tag read from the file was cut
        // there and written back cut, though only another field was edited.
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setPlaceholderText(QStringLiteral("Enter ") + label);
        _edits.insert(key, edit);
        _form->addWidget(new ParamRow(label, edit, content));
    }
    custom_tags = new QLineEdit(content);
    custom_tags->setMaxLength(std::numeric_limits<int>::max());
    custom_tags->setPlaceholderText(
        QStringLiteral("key1=value1;key2=value2  (additional custom tags)"));
    _form->addWidget(new ParamRow(QStringLiteral("Custom Tags"), custom_tags, content));

    _add_section(QStringLiteral("Output"));
    _add_output_folder(QStringLiteral(".mp4"));

    _finish_form();
}

void MetadataPage::_on_input_chosen(const QString &path)
{
    // The general probe and the tag read run side by side, each off the GUI thread; a newer file
    // drops what either would still report about an older one.
    _read_input([this, path](std::function<void()> delivered) {
        _tag_read = run_in_background<TagMap>(
            this,
            [path](const CancelFlag &cancelled) { return read_format_tags(path, &cancelled); },
            [this, path, delivered = std::move(delivered)](const TagMap &tags) {
                _tag_read = nullptr;
                _show_tags(tags);
                output->set_suffix(input_suffix(path));
                _suggest_output_folder(path);
                delivered();
            });
        return _tag_read.data();
    });
}

void MetadataPage::_on_input_probed(const QString &)
{
    // The output folder is proposed once the tags are read.
}

bool MetadataPage::is_reading_tags() const
{
    // A read that a cancelled start ended reads nothing more.
    return _tag_read && !_tag_read->is_cancelled();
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

JobPlan MetadataPage::_plan_job()
{
    const QString input = drop->filepath();
    const QString output_file = _plan_output(input, _extension(input));
    QHash<QString, QString> fields;
    for (const auto &[key, label] : METADATA_FIELDS)
        fields.insert(key, _edits.value(key)->text());
    QStringList args = build_metadata_command({
        .input_path = input,
        .output_path = output_file,
        .fields = fields,
        .custom_tags = custom_tags->text(),
    });
    // A stream copy needs no progress percentages: the job runs without an expected length.
    return _file_plan(std::move(args), 0.0, output_file);
}

} // namespace reelsmith
