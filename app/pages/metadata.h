#pragma once

#include "app/engine/commands/metadata_command.h"
#include "app/engine/media/format_tags.h"
#include "app/engine/media/probe.h"
#include "app/pages/tool_page.h"

#include <QHash>
#include <QPointer>

#include <optional>

class QLineEdit;
class QTableWidget;

namespace reelsmith {

class BackgroundCall;

// Shows a file's container tags and writes a stream copy of it with edited tags.
class MetadataPage : public ToolPage
{
    Q_OBJECT

public:
    explicit MetadataPage(QWidget *parent = nullptr);

    QTableWidget *table = nullptr;
    QLineEdit *custom_tags = nullptr;

    // The edit field of a key of METADATA_FIELDS.
    QLineEdit *edit(const QString &key) const { return _edits.value(key); }

    // Whether the tags of the chosen input are still being read.
    bool is_reading_tags() const;

protected:
    // The fields must show the chosen file's tags before a copy is written with them: the tags
    // are one of the input's reads, which a start waits for.
    JobPlan _plan_job() override;
    // Reads path's tags in the background into the table and the fields, beside its probe; then
    // the output folder is proposed.
    void _on_input_chosen(const QString &path) override;
    void _on_input_probed(const QString &path) override;

private:
    void _show_tags(const TagMap &tags);

    QHash<QString, QLineEdit *> _edits;
    QPointer<BackgroundCall> _tag_read;
};

} // namespace reelsmith
