#include "app/widgets/common/multi_file_drop_zone.h"

#include "app/styles.h"
#include "app/widgets/common/remembered.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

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
    : QFrame(parent)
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
    remember_dialog_folder(dialog_key, folder_of_choice(paths.first()));
    _select(paths);
}

void MultiFileDropZone::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    browse();
}

void MultiFileDropZone::keyPressEvent(QKeyEvent *event)
{
    if (!opens_drop_zone_dialog(event)) {
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
    browse();
}

void MultiFileDropZone::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    paint_drop_zone_focus(this);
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
    event->acceptProposedAction();
    _select(existing_files(event->mimeData()->urls()));
}

void MultiFileDropZone::_select(const QStringList &files)
{
    _files = files;
    const qsizetype n = _files.size();
    headline_label->setText(QString::number(n) + QStringLiteral(" file") +
                            (n != 1 ? QStringLiteral("s") : QString()) +
                            QStringLiteral(" selected"));
    names_label->setText(multi_selection_line(_files));
    names_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; font-weight: 600; background: transparent;")
            .arg(ACCENT));
    emit files_changed(_files);
}

QStringList MultiFileDropZone::_run_open_files_dialog(const QString &caption,
                                                      const QString &dir,
                                                      const QString &filter)
{
    return QFileDialog::getOpenFileNames(
        this, caption, dir, filter, nullptr, name_filter_dialog_options());
}

} // namespace reelsmith
