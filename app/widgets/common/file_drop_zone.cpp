#include "app/widgets/common/file_drop_zone.h"

#include "app/styles.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

namespace reelsmith {

QString drag_over_style()
{
    QString sheet = DROP_ZONE_STYLE;
    sheet.replace(QLatin1String("dashed"), QLatin1String("solid"));
    sheet.replace(BORDER, ACCENT);
    return sheet;
}

QString selection_line(const QStringList &paths, Platform platform)
{
    const QString check = QStringLiteral("\u2705  ");
    const qsizetype n = paths.size();
    if (n == 0)
        return QString();
    if (n == 1)
        return check + file_name_of(paths.first(), platform);
    QString line = check + QString::number(n) + QStringLiteral(" files: ") +
                   file_name_of(paths.at(0), platform) + QStringLiteral(", ") +
                   file_name_of(paths.at(1), platform);
    if (n > 2)
        line += QStringLiteral(" + ") + QString::number(n - 2) + QStringLiteral(" more");
    return line;
}

QStringList existing_files(const QList<QUrl> &urls)
{
    QStringList files;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && QFileInfo(path).isFile())
            files.append(path);
    }
    return files;
}

FileDropZone::FileDropZone(bool accept_multiple, const QString &file_filter, QWidget *parent)
    : QFrame(parent)
    , _multiple(accept_multiple)
    , _filter(file_filter)
{
    setObjectName(QStringLiteral("dropZone"));
    setStyleSheet(DROP_ZONE_STYLE);
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(140);

    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(8);

    icon_label = new QLabel(QStringLiteral("\U0001F4C2"), this);
    icon_label->setAlignment(Qt::AlignCenter);
    icon_label->setStyleSheet(QStringLiteral("font-size: 36px; background: transparent;"));

    headline_label = new QLabel(QStringLiteral("Drag & drop a file here"), this);
    headline_label->setAlignment(Qt::AlignCenter);
    headline_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px; font-weight: 600; background: transparent;")
            .arg(TEXT_SECONDARY));

    hint_label = new QLabel(QStringLiteral("or click to browse"), this);
    hint_label->setAlignment(Qt::AlignCenter);
    hint_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(TEXT_MUTED));

    file_label = new QLabel(this);
    file_label->setAlignment(Qt::AlignCenter);
    file_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; font-weight: 600; background: transparent;")
            .arg(ACCENT));
    file_label->setWordWrap(true);
    file_label->hide();

    layout->addWidget(icon_label);
    layout->addWidget(headline_label);
    layout->addWidget(hint_label);
    layout->addWidget(file_label);
}

void FileDropZone::set_file(const QString &path)
{
    _path = path;
    _paths = QStringList{path};
    file_label->setText(selection_line(_paths));
    file_label->show();
    headline_label->setText(QStringLiteral("File selected"));
    hint_label->setText(QStringLiteral("Click or drop to change"));
    emit file_dropped(_path);
    emit files_dropped(_paths);
}

void FileDropZone::set_files(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    _paths = paths;
    _path = _paths.first();
    const qsizetype n = _paths.size();
    file_label->setText(selection_line(_paths));
    file_label->show();
    headline_label->setText(QString::number(n) + QStringLiteral(" file") +
                            (n > 1 ? QStringLiteral("s") : QString()) +
                            QStringLiteral(" selected"));
    hint_label->setText(QStringLiteral("Click or drop to change"));
    emit file_dropped(_path);
    emit files_dropped(_paths);
}

void FileDropZone::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    if (_multiple) {
        const QStringList paths =
            open_files_dialog(QStringLiteral("Select Files"), QString(), _filter);
        if (!paths.isEmpty())
            set_files(paths);
        return;
    }
    const QString path = open_file_dialog(QStringLiteral("Select File"), QString(), _filter);
    if (!path.isEmpty())
        set_file(path);
}

void FileDropZone::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        setStyleSheet(drag_over_style());
    } else {
        event->ignore();
    }
}

void FileDropZone::dragLeaveEvent(QDragLeaveEvent *event)
{
    Q_UNUSED(event);
    setStyleSheet(DROP_ZONE_STYLE);
}

void FileDropZone::dropEvent(QDropEvent *event)
{
    setStyleSheet(DROP_ZONE_STYLE);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    if (_multiple) {
        const QStringList files = existing_files(urls);
        if (!files.isEmpty()) {
            event->acceptProposedAction();
            set_files(files);
        }
        return;
    }
    // Only the first URL counts; a folder or a missing file there ends the drop.
    const QStringList first = existing_files({urls.first()});
    if (!first.isEmpty()) {
        event->acceptProposedAction();
        set_file(first.first());
    }
}

QString FileDropZone::_run_open_file_dialog(const QString &caption,
                                            const QString &dir,
                                            const QString &filter)
{
    return QFileDialog::getOpenFileName(this, caption, dir, filter);
}

QStringList FileDropZone::_run_open_files_dialog(const QString &caption,
                                                 const QString &dir,
                                                 const QString &filter)
{
    return QFileDialog::getOpenFileNames(this, caption, dir, filter);
}

} // namespace reelsmith
