#pragma once

#include "app/widgets/common/file_drop_zone.h"

namespace reelsmith {

// The names line of a MultiFileDropZone: the first three file names joined by ", ", then
// " + N more" for the rest ("a.mp4, b.mp4, c.mp4 + 2 more"). Empty for an empty list.
QString multi_selection_line(const QStringList &paths, Platform platform = host_platform());

// The ordered input list of the Merge page. Each selection, by dialog or drop, replaces the whole
// list and emits files_changed with it; a drop without any file leaves the list empty.
class MultiFileDropZone : public QFrame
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
    void browse();

    // "<page key>.input" on the pages of the main window; empty (nothing remembered) by default.
    QString dialog_key;

    QLabel *icon_label = nullptr;
    QLabel *headline_label = nullptr;
    QLabel *names_label = nullptr;

    OpenFilesDialog open_files_dialog =
        [this](const QString &caption, const QString &dir, const QString &filter) {
            return _run_open_files_dialog(caption, dir, filter);
        };

signals:
    void files_changed(const QStringList &files);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QStringList
    _run_open_files_dialog(const QString &caption, const QString &dir, const QString &filter);
    void _select(const QStringList &files);

    QString _filter;
    QStringList _files;
};

} // namespace reelsmith
