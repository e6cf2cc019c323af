#pragma once

#include "app/widgets/common/file_drop_zone.h"

namespace reelsmith {

// The names line of a MultiFileDropZone: the first three file names joined by ", ", then
// " + N more" for the rest ("a.mp4, b.mp4, c.mp4 + 2 more"). Empty for an empty list.
QString multi_selection_line(const QStringList &paths, Platform platform = host_platform());

// The ordered input list of the Merge page. Each selection, by dialog or drop, is appended to the
// list; a FileOrderList under the zone reorders and removes entries. Every change of the list
// emits files_changed with the whole new list; a dialog or drop that brings no file changes
// nothing.
class MultiFileDropZone : public DropZoneFrame
{
    Q_OBJECT
    Q_PROPERTY(QStringList files READ files)
    Q_PROPERTY(QStringList filepaths READ filepaths)

public:
    explicit MultiFileDropZone(const QString &file_filter = QStringLiteral("All Files (*)"),
                               QWidget *parent = nullptr);

    QStringList files() const { return _files; }
    QStringList filepaths() const { return _files; }

    // Opens the file dialog, as a click on the zone does (in the folder of the last choice when
    // dialog_key is set, as FileDropZone::browse does).
    void browse() override;

    // "<page key>.input" on the pages of the main window; empty (nothing remembered) by default.
    QString dialog_key;

    // Appends paths to the list (an empty list changes nothing).
    void add_files(const QStringList &paths);
    // Takes files as the new order of the list; anything but the same entries in another order
    // changes nothing.
    void reorder(const QStringList &files);
    // Removes the entry at index; out of range: no change.
    void remove_file(qsizetype index);

    QLabel *icon_label = nullptr;
    QLabel *headline_label = nullptr;
    QLabel *names_label = nullptr;

    OpenFilesDialog open_files_dialog =
        [this](const QString &caption, const QString &dir, const QString &filter) {
            return run_open_files_dialog(caption, dir, filter);
        };

signals:
    void files_changed(const QStringList &files);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void _set_list(const QStringList &files);

    QString _filter;
    QStringList _files;
};

} // namespace reelsmith
