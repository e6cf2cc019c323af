#pragma once

#include "app/engine/commands/metadata_command.h"
#include "app/engine/media/format_tags.h"
#include "app/engine/media/probe.h"
#include "app/pages/tool_page.h"

#include <QHash>
#include <QPointer>

#include <optional>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace reelsmith {

class BackgroundCall;
class FileDropZone;
class OutputSelector;
class ProcessRunner;

// Shows a file's container tags and writes a stream copy of it with edited tags.
class MetadataPage : public ToolPage
{
    Q_OBJECT

public:
    explicit MetadataPage(QWidget *parent = nullptr);

    FileDropZone *drop = nullptr;
    QLabel *info_label = nullptr;
    QTableWidget *table = nullptr;
    QLineEdit *custom_tags = nullptr;
    OutputSelector *output = nullptr;
    ProcessRunner *runner = nullptr;

    // The edit field of a key of METADATA_FIELDS.
    QLineEdit *edit(const QString &key) const { return _edits.value(key); }

    const std::optional<MediaInfo> &media_info() const { return _media_info; }

    // Whether the tags of the chosen input are still being read.
    bool is_reading_tags() const { return !_tag_read.isNull(); }

protected:
    void _start() override;
    void _start_cancelled() override;

private:
    void _on_file(const QString &path);
    // Reads path's tags in the background into the table and the fields.
    void _read_tags(const QString &path);
    void _show_tags(const TagMap &tags);

    QHash<QString, QLineEdit *> _edits;
    std::optional<MediaInfo> _media_info;
    QPointer<BackgroundCall> _tag_read;
    bool _start_after_tags = false;
    // A cancelled start ended the tag read of this input; the next start reads them again.
    QString _unread_tags;
};

} // namespace reelsmith
