/*
 * Collects input files from a dialog or a drop into one ordered list and shows a summary of it in
 * two labels. Browsing and dropping both end in add_files, while reorder and remove_file change
 * what is already held. Each of these hands a complete new list to _set_list, the one place that
 * assigns _files, refreshes the labels and emits files_changed. Paths are appended without a check
 * for duplicates.
 */
#include "app/widgets/common/multi_file_drop_zone.h"

#include "app/styles.h"
#include "app/widgets/common/remembered.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

#include <algorithm>

namespace reelsmith {

QString multi_selection_line(const QStringList &paths, Platform platform)
{
    QStringList names;
    for (qsizetype i = 0; i < paths.size() && i < 3; ++i)
        names.append(file_name_of(paths.at(i), platform));
    QString line = names.join(QStringLiteral(", "));
    if (paths.size() > 3)
        line += QStringLiteral(" + ") + QString::number(paths.size() - 3) + QStringLiteral(" more");
    return line;
}

MultiFileDropZone::MultiFileDropZone(const QString &file_filter, QWidget *parent)
    : DropZoneFrame(parent)
    , _filter(file_filter)
{
    QVBoxLayout *column = setup_drop_zone_frame(this, 120);
    icon_label = add_drop_zone_label(column,
                                     QStringLiteral("\U0001F4C1"),
                                     QStringLiteral("font-size: 36px; background: transparent;"));
    headline_label = add_drop_zone_label(column,
                                         QStringLiteral("Drag & drop multiple files here"),
                                         drop_zone_headline_style());
    names_label = add_drop_zone_label(column,
                                      QStringLiteral("or click to browse"),
                                      drop_zone_hint_style());
}

void MultiFileDropZone::browse()
{
    const QStringList paths = open_files_dialog(
        QStringLiteral("Select Files"), remembered_dialog_folder(dialog_key), _filter);
    if (paths.isEmpty())
        return;
    // The first path alone decides the folder remembered for the next dialog; a cancelled dialog
    // leaves it unchanged.
    remember_dialog_folder(dialog_key, folder_of_choice(paths.first()));
    add_files(paths);
}

void MultiFileDropZone::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MultiFileDropZone::dropEvent(QDropEvent *event)
{
    // When existing_files yields nothing, add_files ignores the empty list, so no signal follows.
    event->acceptProposedAction();
    add_files(existing_files(event->mimeData()->urls()));
}

void MultiFileDropZone::add_files(const QStringList &paths)
{
    if (!paths.isEmpty())
        _set_list(_files + paths);
}

void MultiFileDropZone::reorder(const QStringList &files)
{
    // Repeats count in the permutation test: with [a, a, b] held, [a, b, b] is refused. An
    // unchanged order emits nothing.
    if (files != _files &&
        std::is_permutation(files.begin(), files.end(), _files.begin(), _files.end()))
        _set_list(files);
}

void MultiFileDropZone::remove_file(qsizetype index)
{
    if (index < 0 || index >= _files.size())
        return;
    QStringList files = _files;
    files.removeAt(index);
    _set_list(files);
}

void MultiFileDropZone::_set_list(const QStringList &files)
{
    _files = files;
    const qsizetype n = _files.size();
    // Only a count of 1 drops the "s"; removing the last entry gives "0 files selected" above an
    // empty names line.
    headline_label->setText(QString::number(n) + QStringLiteral(" file") +
                            (n != 1 ? QStringLiteral("s") : QString()) +
                            QStringLiteral(" selected"));
    names_label->setText(multi_selection_line(_files));
    names_label->setStyleSheet(label_style(ACCENT, 12, 600));
    // Emitted last, so that a directly connected slot reading files() or the labels finds the new
    // state.
    emit files_changed(_files);
}

} // namespace reelsmith
