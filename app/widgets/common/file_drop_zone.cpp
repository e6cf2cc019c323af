#include "app/widgets/common/file_drop_zone.h"

#include "app/styles.h"
#include "app/widgets/common/remembered.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace reelsmith {

QString drag_over_style()
{
    QString sheet = DROP_ZONE_STYLE;
    sheet.replace(QLatin1String("dashed"), QLatin1String("solid"));
    sheet.replace(BORDER, ACCENT);
    return sheet;
}

namespace {

const QString CHECK_MARK = QStringLiteral("\u2705");
const QString WARNING_MARK = QStringLiteral("\u26A0");

// The file line after mark: "clip.mp4" for one path, "4 files: a.mp4, b.mkv + 2 more" for several.
QString marked_line(const QString &mark, const QStringList &paths, Platform platform)
{
    const QString check = mark + QStringLiteral("  ");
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

QString file_line_style(const QString &colour)
{
    return label_style(colour, 12, 600);
}

// Whether key opens a focused drop zone's dialog, as a click does: Space, Return or Enter.
bool opens_drop_zone_dialog(const QKeyEvent *event)
{
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    const int key = event->key();
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Draws the focus frame of a drop zone that has keyboard focus.
void paint_drop_zone_focus(QFrame *frame)
{
    if (!frame->hasFocus())
        return;
    QPainter painter(frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(BORDER_FOCUS), 2));
    const qreal radius = RADIUS_LG.chopped(2).toDouble();
    painter.drawRoundedRect(QRectF(frame->rect()).adjusted(1, 1, -1, -1), radius, radius);
}

// label, centred and with its sheet, added to the zone's column.
QLabel *place_drop_zone_label(QVBoxLayout *column, QLabel *label, const QString &style)
{
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style);
    column->addWidget(label);
    return label;
}

// The zone's file line. QLabel's size hint for a text that wraps is a guess of its own, a column
// a quarter or half of 80 average characters wide. The zone's centred column takes the width of
// its widest line and the height of the lines' hints, so a name that wrapped at that guess had a
// narrow column of more lines than the frame left room for, cut off at the top and the bottom. A
// line that fits on one line at its hint keeps the hint; any other asks for the frame's whole
// inner width and the height of its lines there.
class FileLine : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        const QSize hint = QLabel::sizeHint();
        if (heightForWidth(hint.width()) <= heightForWidth(QWIDGETSIZE_MAX))
            return hint;
        const QWidget *frame = parentWidget();
        const QLayout *column = frame ? frame->layout() : nullptr;
        if (!column)
            return hint;
        const int inner = frame->contentsRect().marginsRemoved(column->contentsMargins()).width();
        return inner > 0 ? QSize(inner, heightForWidth(inner)) : hint;
    }
};

} // namespace

QString selection_line(const QStringList &paths, Platform platform)
{
    return marked_line(CHECK_MARK, paths, platform);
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

QVBoxLayout *setup_drop_zone_frame(QFrame *frame, int minimum_height)
{
    frame->setObjectName(QStringLiteral("dropZone"));
    frame->setStyleSheet(DROP_ZONE_STYLE);
    frame->setAcceptDrops(true);
    frame->setCursor(Qt::PointingHandCursor);
    frame->setMinimumHeight(minimum_height);
    frame->setFocusPolicy(Qt::StrongFocus);

    auto *column = new QVBoxLayout(frame);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(8);
    return column;
}

QLabel *add_drop_zone_label(QVBoxLayout *column, const QString &text, const QString &style)
{
    return place_drop_zone_label(column, new QLabel(text, column->parentWidget()), style);
}

QFileDialog::Options name_filter_dialog_options()
{
    return QFileDialog::HideNameFilterDetails;
}

QString drop_zone_headline_style()
{
    return label_style(TEXT_SECONDARY, 14, 600);
}

QString drop_zone_hint_style()
{
    return QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(TEXT_MUTED);
}

void DropZoneFrame::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    browse();
}

void DropZoneFrame::keyPressEvent(QKeyEvent *event)
{
    if (!opens_drop_zone_dialog(event)) {
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
    browse();
}

void DropZoneFrame::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    paint_drop_zone_focus(this);
}

QStringList DropZoneFrame::run_open_files_dialog(const QString &caption,
                                                 const QString &dir,
                                                 const QString &filter)
{
    return QFileDialog::getOpenFileNames(
        this, caption, dir, filter, nullptr, name_filter_dialog_options());
}

FileDropZone::FileDropZone(bool accept_multiple, const QString &file_filter, QWidget *parent)
    : DropZoneFrame(parent)
    , _multiple(accept_multiple)
    , _filter(file_filter)
{
    QVBoxLayout *column = setup_drop_zone_frame(this, 140);
    icon_label = add_drop_zone_label(column,
                                     QStringLiteral("\U0001F4C2"),
                                     QStringLiteral("font-size: 36px; background: transparent;"));
    headline_label = add_drop_zone_label(column,
                                         QStringLiteral("Drag & drop a file here"),
                                         drop_zone_headline_style());
    hint_label = add_drop_zone_label(column,
                                     QStringLiteral("or click to browse"),
                                     drop_zone_hint_style());
    file_label = place_drop_zone_label(column, new FileLine(this), file_line_style(ACCENT));
    file_label->setWordWrap(true);
    file_label->hide();
}

void FileDropZone::set_file(const QString &path)
{
    _path = path;
    _paths = QStringList{path};
    _show_selection();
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
    _show_selection();
    headline_label->setText(QString::number(n) + QStringLiteral(" file") +
                            (n > 1 ? QStringLiteral("s") : QString()) +
                            QStringLiteral(" selected"));
    hint_label->setText(QStringLiteral("Click or drop to change"));
    emit file_dropped(_path);
    emit files_dropped(_paths);
}

void FileDropZone::mark_unreadable()
{
    if (_paths.isEmpty())
        return;
    _unreadable = true;
    file_label->setText(marked_line(WARNING_MARK, _paths, host_platform()));
    file_label->setStyleSheet(file_line_style(WARN));
}

void FileDropZone::_show_selection()
{
    _unreadable = false;
    file_label->setText(selection_line(_paths));
    file_label->setStyleSheet(file_line_style(ACCENT));
    file_label->show();
}

void FileDropZone::browse()
{
    const QString start = remembered_dialog_folder(dialog_key);
    if (_multiple) {
        const QStringList paths = open_files_dialog(QStringLiteral("Select Files"), start, _filter);
        if (paths.isEmpty())
            return;
        remember_dialog_folder(dialog_key, folder_of_choice(paths.first()));
        set_files(paths);
        return;
    }
    const QString path = open_file_dialog(QStringLiteral("Select File"), start, _filter);
    if (path.isEmpty())
        return;
    remember_dialog_folder(dialog_key, folder_of_choice(path));
    set_file(path);
}

void FileDropZone::resizeEvent(QResizeEvent *event)
{
    DropZoneFrame::resizeEvent(event);
    // The file line's size hint follows the frame's inner width.
    if (event->size().width() != event->oldSize().width())
        file_label->updateGeometry();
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
    return QFileDialog::getOpenFileName(
        this, caption, dir, filter, nullptr, name_filter_dialog_options());
}

} // namespace reelsmith
