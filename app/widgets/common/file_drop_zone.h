#pragma once

#include "app/engine/system/platform.h"

#include <QFileDialog>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace reelsmith {

// How the drop zones ask for files: (caption, start folder, name filter) -> the chosen path(s),
// empty when the user cancelled. The zones call the real QFileDialog by default; tests put a fake
// in its place so that every click path runs without a modal dialog.
using OpenFileDialog =
    std::function<QString(const QString &caption, const QString &dir, const QString &filter)>;
using OpenFilesDialog =
    std::function<QStringList(const QString &caption, const QString &dir, const QString &filter)>;

// The drop zone's normal sheet with its dashed border turned into a solid accent-coloured one.
QString drag_over_style();

// The file line of a FileDropZone for a selection: "✅  clip.mp4" for one path,
// "✅  4 files: a.mp4, b.mkv + 2 more" for several. Empty for an empty list.
QString selection_line(const QStringList &paths, Platform platform = host_platform());

// Paths of the dropped URLs that name existing regular files (links to one count), in drop order.
QStringList existing_files(const QList<QUrl> &urls);

// The options of the open and save dialogs that take a name filter: the filter list shows each
// filter's name ("Media Files", "All Files") without its long list of patterns, which a dialog's
// type box could only show cut off. The patterns still narrow what the dialog lists.
QFileDialog::Options name_filter_dialog_options();

// Set-up shared by the two drop zones: the "dropZone" frame with its sheet, drops, the pointing
// hand, a minimum height and keyboard focus (Tab reaches it), and its centred column of labels.
QVBoxLayout *setup_drop_zone_frame(QFrame *frame, int minimum_height);

// A centred label with its own sheet, added to the zone's column.
QLabel *add_drop_zone_label(QVBoxLayout *column, const QString &text, const QString &style);

// The sheets of a zone's headline and of its muted second line.
QString drop_zone_headline_style();
QString drop_zone_hint_style();

// What the two drop zones share: a click, or Space, Return or Enter while the zone has keyboard
// focus, opens its dialog (browse); with keyboard focus it draws a focus frame over its own
// painting (the sheets stay as they are).
class DropZoneFrame : public QFrame
{
    Q_OBJECT

public:
    using QFrame::QFrame;

    // Opens the zone's file dialog, as a click on the zone does.
    virtual void browse() = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // The real dialog for several files, which open_files_dialog calls by default.
    QStringList
    run_open_files_dialog(const QString &caption, const QString &dir, const QString &filter);
};

// The framed input area of the tool pages: click to pick a file (or, in multiple mode, several),
// or drop files on it. Every selection emits file_dropped, then files_dropped.
class FileDropZone : public DropZoneFrame
{
    Q_OBJECT
    Q_PROPERTY(QString filepath READ filepath)
    Q_PROPERTY(QStringList filepaths READ filepaths)

public:
    explicit FileDropZone(bool accept_multiple = false,
                          const QString &file_filter = QStringLiteral("All Files (*)"),
                          QWidget *parent = nullptr);

    QString filepath() const { return _path; }
    QStringList filepaths() const { return _paths; }
    bool accepts_multiple() const { return _multiple; }

    void set_file(const QString &path);
    void set_files(const QStringList &paths);

    // Marks the current selection as one that could not be read as media: the file line's check
    // mark becomes a warning sign and the line takes the warning colour. The next selection
    // brings the normal look back.
    void mark_unreadable();
    bool is_marked_unreadable() const { return _unreadable; }

    // Opens the zone's file dialog, as a click on the zone does; a choice selects the file(s).
    // With a dialog key the dialog opens in the folder of the last choice made in it, which is
    // remembered in the settings file.
    void browse() override;

    // "<page key>.input" on the pages of the main window; empty (nothing remembered) by default.
    QString dialog_key;

    QLabel *icon_label = nullptr;
    QLabel *headline_label = nullptr;
    QLabel *hint_label = nullptr;
    // The selection's line: a name too long for one line wraps at the frame's inner width, and the
    // frame grows to its height.
    QLabel *file_label = nullptr;

    OpenFileDialog open_file_dialog =
        [this](const QString &caption, const QString &dir, const QString &filter) {
            return _run_open_file_dialog(caption, dir, filter);
        };
    OpenFilesDialog open_files_dialog =
        [this](const QString &caption, const QString &dir, const QString &filter) {
            return run_open_files_dialog(caption, dir, filter);
        };

signals:
    void file_dropped(const QString &path);
    void files_dropped(const QStringList &paths);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QString
    _run_open_file_dialog(const QString &caption, const QString &dir, const QString &filter);

    void _show_selection();

    bool _multiple = false;
    bool _unreadable = false;
    QString _filter;
    QString _path;
    QStringList _paths;
};

} // namespace reelsmith
