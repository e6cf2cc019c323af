/*
 * Builds the main window: a sidebar of buttons beside a stack that holds one widget per page and,
 * last, the queue view. The constructor makes the queue first, then the sidebar that reads its
 * count, then the stack, the notices and the pages that are connected to them. Navigation goes
 * through a page's key, which also selects its icon and its settings. The search for ffmpeg and
 * the check of a chosen folder run in the background and report back to one sidebar button. Saved
 * jobs are restored after the window is first shown, and closing stops background work before it
 * waits for jobs.
 */
#include "app/main_window.h"

#include "app/engine/process/background.h"
#include "app/engine/process/job.h"
#include "app/engine/queue/job_queue.h"
#include "app/engine/system/locate.h"
#include "app/engine/system/settings.h"
#include "app/job_notices.h"
#include "app/pages/about.h"
#include "app/pages/advanced.h"
#include "app/pages/audio.h"
#include "app/pages/convert.h"
#include "app/pages/filters.h"
#include "app/pages/merge.h"
#include "app/pages/metadata.h"
#include "app/pages/page.h"
#include "app/pages/presets.h"
#include "app/pages/resize.h"
#include "app/pages/screenshots.h"
#include "app/pages/tool_page.h"
#include "app/pages/trim.h"
#include "app/widgets/common/file_drop_zone.h"
#include "app/widgets/common/layout_helpers.h"
#include "app/widgets/queue/queue_view.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace reelsmith {

// The order here is the order of the sidebar buttons and of the stack. The pages are made by
// functions because this table is built before main runs, when no widget may exist yet. A key must
// also be in ICONS, or its button gets a blank icon.
const std::vector<PageDef> PAGE_DEFS = {
    {QStringLiteral("presets"),
     QStringLiteral("Presets"),
     [](QWidget *parent) { return new PresetsPage(parent); }},
    {QStringLiteral("convert"),
     QStringLiteral("Convert"),
     [](QWidget *parent) { return new ConvertPage(parent); }},
    {QStringLiteral("trim"),
     QStringLiteral("Trim / Cut"),
     [](QWidget *parent) { return new TrimPage(parent); }},
    {QStringLiteral("audio"),
     QStringLiteral("Audio"),
     [](QWidget *parent) { return new AudioPage(parent); }},
    {QStringLiteral("filters"),
     QStringLiteral("Filters"),
     [](QWidget *parent) { return new FiltersPage(parent); }},
    {QStringLiteral("merge"),
     QStringLiteral("Merge"),
     [](QWidget *parent) { return new MergePage(parent); }},
    {QStringLiteral("resize"),
     QStringLiteral("Resize"),
     [](QWidget *parent) { return new ResizePage(parent); }},
    {QStringLiteral("screenshots"),
     QStringLiteral("Screenshots"),
     [](QWidget *parent) { return new ScreenshotsPage(parent); }},
    {QStringLiteral("metadata"),
     QStringLiteral("Metadata"),
     [](QWidget *parent) { return new MetadataPage(parent); }},
    {QStringLiteral("advanced"),
     QStringLiteral("Advanced"),
     [](QWidget *parent) { return new AdvancedPage(parent); }},
    {QStringLiteral("about"),
     QStringLiteral("About"),
     [](QWidget *parent) { return new AboutPage(parent); }},
};

namespace {

// _svg_icon replaces {color}; the shapes inherit the stroke from this element and so name no
// colour themselves. This text must stay above ICONS: objects in one source file are initialised
// in order, and the initialiser of ICONS already reads it.
const QString ICON_OPEN = QStringLiteral(
    "<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"{color}\" stroke-width=\"1.8\" "
    "stroke-linecap=\"round\" stroke-linejoin=\"round\">");
const QString ICON_CLOSE = QStringLiteral("</svg>");

QString icon_template(const char *shapes)
{
    return ICON_OPEN + QString::fromLatin1(shapes) + ICON_CLOSE;
}

// The limit for each page's job in closeEvent, not for all of them together.
constexpr int CLOSE_WAIT_MS = 3000;
constexpr int SIDEBAR_BUTTON_HEIGHT = 46;

const QString FFMPEG_DOWNLOAD_URL = QStringLiteral("https://ffmpeg.org/download.html");

QString ffmpeg_status_style(const QString &color, bool bold)
{
    // The second placeholder takes either the weight rule or nothing, so the normal and the bold
    // form share the rest of the sheet.
    return QStringLiteral("QPushButton {"
                          " color: %1;"
                          " font-size: 10px;%2"
                          " padding: 8px 16px;"
                          " background: transparent;"
                          " border: none;"
                          " text-align: center;"
                          " }"
                          " QPushButton:hover { color: %3; }")
        .arg(color, bold ? QStringLiteral(" font-weight: 700;") : QString(), TEXT_PRIMARY);
}

} // namespace

// Drawn on a 24 by 24 grid. The keys are those of PAGE_DEFS plus "queue", which belongs to the
// sidebar button that has no entry in that table.
const QMap<QString, QString> ICONS = {
    {QStringLiteral("convert"),
     icon_template("<polyline points=\"16 3 21 3 21 8\"/><line x1=\"4\" y1=\"20\" x2=\"21\" "
                   "y2=\"3\"/><polyline points=\"8 21 3 21 3 16\"/><line x1=\"20\" y1=\"4\" "
                   "x2=\"3\" y2=\"21\"/>")},
    {QStringLiteral("trim"),
     icon_template("<circle cx=\"6\" cy=\"6\" r=\"3\"/><circle cx=\"6\" cy=\"18\" r=\"3\"/><line "
                   "x1=\"20\" y1=\"4\" x2=\"8.12\" y2=\"15.88\"/><line x1=\"14.47\" y1=\"14.48\" "
                   "x2=\"20\" y2=\"20\"/><line x1=\"8.12\" y1=\"8.12\" x2=\"12\" y2=\"12\"/>")},
    {QStringLiteral("audio"),
     icon_template("<path d=\"M9 18V5l12-2v13\"/><circle cx=\"6\" cy=\"18\" r=\"3\"/><circle "
                   "cx=\"18\" cy=\"16\" r=\"3\"/>")},
    {QStringLiteral("filters"),
     icon_template("<polygon points=\"22 3 2 3 10 12.46 10 19 14 21 14 12.46 22 3\"/>")},
    {QStringLiteral("merge"),
     icon_template("<polyline points=\"15 4 20 4 20 9\"/><line x1=\"14\" y1=\"10\" x2=\"20\" "
                   "y2=\"4\"/><polyline points=\"15 20 20 20 20 15\"/><line x1=\"14\" y1=\"14\" "
                   "x2=\"20\" y2=\"20\"/><line x1=\"4\" y1=\"12\" x2=\"14\" y2=\"12\"/>")},
    {QStringLiteral("resize"),
     icon_template("<polyline points=\"15 3 21 3 21 9\"/><polyline points=\"9 21 3 21 3 "
                   "15\"/><line x1=\"21\" y1=\"3\" x2=\"14\" y2=\"10\"/><line x1=\"3\" y1=\"21\" "
                   "x2=\"10\" y2=\"14\"/>")},
    {QStringLiteral("screenshots"),
     icon_template("<path d=\"M23 19a2 2 0 0 1-2 2H3a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h4l2-3h6l2 "
                   "3h4a2 2 0 0 1 2 2z\"/><circle cx=\"12\" cy=\"13\" r=\"4\"/>")},
    {QStringLiteral("metadata"),
     icon_template(
         "<path d=\"M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z\"/><polyline "
         "points=\"14 2 14 8 20 8\"/><line x1=\"16\" y1=\"13\" x2=\"8\" y2=\"13\"/><line "
         "x1=\"16\" y1=\"17\" x2=\"8\" y2=\"17\"/><polyline points=\"10 9 9 9 8 9\"/>")},
    {QStringLiteral("advanced"),
     icon_template("<polyline points=\"4 17 10 11 4 5\"/><line x1=\"12\" y1=\"19\" x2=\"20\" "
                   "y2=\"19\"/>")},
    {QStringLiteral("presets"),
     icon_template("<rect x=\"2\" y=\"3\" width=\"20\" height=\"18\" rx=\"2\" ry=\"2\"/><line "
                   "x1=\"8\" y1=\"8\" x2=\"16\" y2=\"8\"/><line x1=\"8\" y1=\"12\" x2=\"16\" "
                   "y2=\"12\"/><line x1=\"8\" y1=\"16\" x2=\"12\" y2=\"16\"/>")},
    {QStringLiteral("queue"),
     icon_template("<line x1=\"8\" y1=\"6\" x2=\"21\" y2=\"6\"/><line x1=\"8\" y1=\"12\" x2=\"21\" "
                   "y2=\"12\"/><line x1=\"8\" y1=\"18\" x2=\"21\" y2=\"18\"/><line x1=\"3\" "
                   "y1=\"6\" x2=\"3.01\" y2=\"6\"/><line x1=\"3\" y1=\"12\" x2=\"3.01\" "
                   "y2=\"12\"/><line x1=\"3\" y1=\"18\" x2=\"3.01\" y2=\"18\"/>")},
    {QStringLiteral("about"),
     icon_template("<circle cx=\"12\" cy=\"12\" r=\"10\"/><line x1=\"12\" y1=\"16\" x2=\"12\" "
                   "y2=\"12\"/><line x1=\"12\" y1=\"8\" x2=\"12.01\" y2=\"8\"/>")},
};

QIcon _svg_icon(const QString &key, const QString &color, int size)
{
    // An unknown key gives an empty text, which the renderer finds invalid. The result is then a
    // transparent icon of the asked size, so the button's text keeps its place.
    QString svg = ICONS.value(key);
    svg.replace(QStringLiteral("{color}"), color);

    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it is cleared before the shapes are drawn over it.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(svg.toUtf8());
    if (renderer.isValid()) {
        // The painter ends with this block, before the pixmap is handed to the icon.
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    return QIcon(pixmap);
}

// --- SidebarButton ---------------------------------------------------------------------------

SidebarButton::SidebarButton(const QString &icon_name, const QString &label, QWidget *parent)
    : QPushButton(parent)
    , _icon_name(icon_name)
    , _label_text(label)
{
    // A click toggles a checkable button by itself, so clicking the active one would uncheck it.
    // The navigation that the click starts calls set_active and puts the state right again.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    hold_fixed_height(this, SIDEBAR_BUTTON_HEIGHT);
    setMinimumWidth(200);
    // The two spaces set the text off from the icon. The queue button's text is rewritten later
    // with the same two spaces.
    setText(QStringLiteral("  ") + label);
    setIcon(_svg_icon(icon_name, TEXT_SECONDARY, 20));
    setIconSize(QSize(20, 20));
    setStyleSheet(_base_style(false));
}

void SidebarButton::set_active(bool active)
{
    // The style sheets have no rule for the checked state, so the look changes only through this
    // method. The icon is drawn anew because a style sheet cannot recolour a finished pixmap.
    setChecked(active);
    setStyleSheet(_base_style(active));
    setIcon(_svg_icon(_icon_name, active ? ACCENT : TEXT_SECONDARY, 20));
}

QString SidebarButton::_base_style(bool active)
{
    // The active form has no hover rule: pointing at the current entry does not change it.
    if (active) {
        return QStringLiteral("QPushButton {"
                              " background: %1;"
                              " color: %2;"
                              " border: none;"
                              " border-left: 3px solid %3;"
                              " border-radius: 0px;"
                              " text-align: left;"
                              " padding: 0px 16px;"
                              " font-size: 13px;"
                              " font-weight: 600;"
                              " }")
            .arg(BG_ELEVATED, TEXT_PRIMARY, ACCENT);
    }
    // The transparent border is as wide as the active form's coloured one, 3 pixels, so the label
    // does not shift sideways when the button becomes active.
    return QStringLiteral("QPushButton {"
                          " background: transparent;"
                          " color: %1;"
                          " border: none;"
                          " border-left: 3px solid transparent;"
                          " border-radius: 0px;"
                          " text-align: left;"
                          " padding: 0px 16px;"
                          " font-size: 13px;"
                          " font-weight: 500;"
                          " }"
                          " QPushButton:hover { background: %2; color: %3; }")
        .arg(TEXT_SECONDARY, BG_HOVER, TEXT_PRIMARY);
}

// --- GradientStripe --------------------------------------------------------------------------

GradientStripe::GradientStripe(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(3);
}

void GradientStripe::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Built at each paint from the current width, so the colours stretch with the widget: at a
    // width of 200 the middle colour lies at x = 100.
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0.0, QColor(ACCENT));
    gradient.setColorAt(0.5, QColor(ACCENT2));
    gradient.setColorAt(1.0, QColor(ACCENT3));
    painter.fillRect(rect(), gradient);
}

// --- MainWindow ------------------------------------------------------------------------------

MainWindow::MainWindow(const std::vector<PageDef> &page_defs, QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Reelsmith"));
    setMinimumSize(1100, 720);
    resize(1280, 800);
    setWindowIcon(QIcon(_asset_path(QStringLiteral("icon.ico"))));

    // Before the sidebar, whose "Queue" button shows its count.
    _queue = new JobQueue(JobQueue::default_queue_file(), this);
    _queue->set_jobs_at_once(get_jobs_at_once());

    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(_build_sidebar(page_defs, central));

    auto *content = new QFrame(central);
    content->setObjectName(QStringLiteral("content"));
    content->setStyleSheet(
        QStringLiteral("QFrame#content { background-color: %1; }").arg(BG_DARKEST));
    auto *content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(content);
    content_layout->addWidget(_stack);
    // The stretch factor gives the content all the width that the sidebar, fixed at 220 pixels,
    // leaves.
    layout->addWidget(content, 1);

    setCentralWidget(central);

    // Made before the loop, because each page is connected to it as soon as it exists.
    _notices = new JobNotices(this);
    for (const PageDef &def : page_defs) {
        Page *page = def.create(_stack);
        // addWidget returns the page's index in the stack. The stored indexes stay right because
        // this class removes nothing from the stack and adds the queue view behind the pages.
        _page_map.insert(def.key, _stack->addWidget(page));
        page->set_settings_key(def.key);
        _notices->follow(page, def.label);
        // Only pages derived from ToolPage can put jobs into the queue; the others get none.
        if (auto *tool = qobject_cast<ToolPage *>(page))
            tool->set_queue(_queue, def.label);
    }
    // Not a page of the table: the sidebar's page buttons and the page map stay as they are.
    _queue_view = new QueueView(_queue, _stack);
    _stack->addWidget(_queue_view);
    connect(_queue_view, &QueueView::jobs_at_once_chosen, this, [this](int count) {
        // This connection only saves the number. A failure to write the settings is shown in the
        // queue view, since an exception must not leave a slot and pass through Qt's event loop.
        try {
            set_jobs_at_once(count);
        } catch (const std::exception &error) {
            _queue_view->set_status(QStringLiteral("The setting could not be saved: ") +
                                        QString::fromStdString(error.what()),
                                    true);
        }
    });

    // Ctrl+Q on every platform (Windows has no standard quit keys): the same close as the
    // window's close button, so running jobs are cancelled and waited for.
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
    auto *open = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    open->setContext(Qt::WindowShortcut);
    connect(open, &QShortcut::activated, this, [this] {
        // The stack also holds the queue view; when the current widget is not a Page, the shortcut
        // does nothing.
        if (auto *page = qobject_cast<Page *>(_stack->currentWidget()))
            page->open_input_dialog();
    });

    // A table without "presets" starts on its first page, and an empty table starts without
    // navigating at all.
    if (_page_map.contains(QStringLiteral("presets")))
        _nav_to(QStringLiteral("presets"));
    else if (!page_defs.empty())
        _nav_to(page_defs.front().key);
}

// Needs _queue to exist already. It fills _nav_buttons and _page_keys, sets _queue_btn and
// _ffmpeg_btn, and starts the first search for ffmpeg. The returned widget belongs to parent.
QWidget *MainWindow::_build_sidebar(const std::vector<PageDef> &page_defs, QWidget *parent)
{
    auto *sidebar = new QFrame(parent);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(220);
    sidebar->setStyleSheet(
        QStringLiteral("QFrame#sidebar { background-color: %1; border-right: 1px solid %2; }")
            .arg(BG_DARK, BORDER));
    auto *layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(new GradientStripe(sidebar));

    auto *brand = new QWidget(sidebar);
    auto *brand_layout = new QVBoxLayout(brand);
    brand_layout->setContentsMargins(16, 16, 16, 8);
    auto *logo = new QLabel(brand);
    const QPixmap logo_pixmap(_asset_path(QStringLiteral("logo.png")));
    // When the logo cannot be loaded the label stays empty. The width of 180 fits between the
    // margins: 220 - 16 - 16 = 188.
    if (!logo_pixmap.isNull())
        logo->setPixmap(logo_pixmap.scaledToWidth(180, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("background: transparent;"));
    brand_layout->addWidget(logo);
    auto *version =
        new QLabel(QStringLiteral("v" REELSMITH_VERSION "  ·  Professional Edition"), brand);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setStyleSheet(
        QStringLiteral(
            "color: %1; font-size: 10px; letter-spacing: 0.3px; background: transparent;")
            .arg(TEXT_MUTED));
    brand_layout->addWidget(version);
    layout->addWidget(brand);

    auto *separator = new QFrame(sidebar);
    separator->setFrameShape(QFrame::HLine);
    separator->setMaximumHeight(1);
    separator->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(BORDER));
    layout->addWidget(separator);

    layout->addSpacing(8);

    for (const PageDef &def : page_defs) {
        auto *button = new SidebarButton(def.key, def.label, sidebar);
        // Copied for the lambda: def refers to the caller's table, which need not live until the
        // click.
        const QString key = def.key;
        connect(button, &QPushButton::clicked, this, [this, key] { _nav_to(key); });
        layout->addWidget(button);
        // The two lists grow together, so the same index means the same page in both; _nav_to
        // relies on it.
        _nav_buttons.append(button);
        _page_keys.append(def.key);
    }

    // Takes up the free height and so keeps the queue and ffmpeg buttons at the bottom.
    layout->addStretch();

    _queue_btn = new SidebarButton(QStringLiteral("queue"), QStringLiteral("Queue"), sidebar);
    const auto show_count = [this](int count) {
        _queue_btn->setText(QStringLiteral("  ") + queue_button_text(count));
    };
    // The signal connected below only tells of later changes, so the first count is shown by hand.
    show_count(_queue->waiting_count());
    connect(_queue_btn, &QPushButton::clicked, this, &MainWindow::show_queue);
    connect(_queue, &JobQueue::waiting_count_changed, _queue_btn, show_count);
    layout->addWidget(_queue_btn);

    // Its red "not found" text is wider than the sidebar: it wraps instead of being cut off.
    _ffmpeg_btn = new WrappingButton(sidebar);
    _ffmpeg_btn->setCursor(Qt::PointingHandCursor);
    connect(_ffmpeg_btn, &QPushButton::clicked, this, &MainWindow::_configure_ffmpeg);
    layout->addWidget(_ffmpeg_btn);
    // Comes after the button is made, because it writes the button's text and style straight away.
    _update_ffmpeg_status();

    return sidebar;
}

void MainWindow::_nav_to(const QString &key)
{
    // An unknown key changes neither the page nor the highlighted button.
    const auto found = _page_map.constFind(key);
    if (found == _page_map.constEnd())
        return;
    _stack->setCurrentIndex(found.value());
    // All buttons are set, not just the old and the new one, so exactly one page button ends up
    // active whichever was before. The queue button is not in this list and is cleared separately.
    for (qsizetype i = 0; i < _nav_buttons.size(); ++i)
        _nav_buttons[i]->set_active(_page_keys[i] == key);
    _queue_btn->set_active(false);
}

// The counterpart of _nav_to for the one view without a key: it clears the page buttons and marks
// the queue button instead.
void MainWindow::show_queue()
{
    _stack->setCurrentWidget(_queue_view);
    for (SidebarButton *button : _nav_buttons)
        button->set_active(false);
    _queue_btn->set_active(true);
}

QString MainWindow::queue_button_text(int count)
{
    // 3 waiting jobs give "Queue (3)"; with 0 the number is left out.
    return count > 0 ? QStringLiteral("Queue (%1)").arg(count) : QStringLiteral("Queue");
}

void MainWindow::showEvent(QShowEvent *event)
{
    // A window can be shown again after it was hidden, and twice before the queued call has run.
    // The test below spares needless calls, while restore_queue itself makes sure that the work is
    // done once.
    QMainWindow::showEvent(event);
    // Queued: the first paint comes first.
    if (!_queue_restored)
        QMetaObject::invokeMethod(this, &MainWindow::restore_queue, Qt::QueuedConnection);
}

void MainWindow::restore_queue()
{
    // exchange sets the flag and returns its old value, so only the first call goes on. The flag
    // is set before the restoring begins, and an attempt that reports a problem is not repeated.
    if (std::exchange(_queue_restored, true))
        return;
    const JobQueue::Restored restored = _queue->restore();
    // A problem takes precedence over the count of restored jobs. With neither, the status is left
    // alone.
    if (!restored.problem.isEmpty())
        _queue_view->set_status(restored.problem, true);
    else if (restored.jobs > 0)
        _queue_view->set_status(QueueView::restored_text(restored.jobs, restored.interrupted));
}

void MainWindow::open_files(const QStringList &paths)
{
    const QString key = QStringLiteral("presets");
    // Without a "presets" entry the index is -1, for which the stack returns null; the cast passes
    // the null on and the files are ignored.
    auto *presets = qobject_cast<PresetsPage *>(_stack->widget(_page_map.value(key, -1)));
    if (paths.isEmpty() || !presets)
        return;
    presets->drop->set_files(paths);
    _nav_to(key);
}

void MainWindow::_update_ffmpeg_status()
{
    // A search still under way is told to stop before its pointer is overwritten below.
    if (_status_check)
        _status_check->cancel();
    _ffmpeg_btn->setText(QStringLiteral("Checking FFmpeg\u2026"));
    _ffmpeg_btn->setToolTip(QString());
    _ffmpeg_btn->setStyleSheet(ffmpeg_status_style(TEXT_SECONDARY, false));
    // The first function does the search and captures nothing of the window; only the second one,
    // which gets the result, touches the button. It clears _status_check first, so checking_ffmpeg
    // no longer counts this search while the result is shown.
    _status_check = run_in_background<std::optional<QString>>(
        this,
        [](const CancelFlag &cancelled) { return find_ffmpeg(&cancelled); },
        [this](const std::optional<QString> &ffmpeg) {
            _status_check = nullptr;
            _show_ffmpeg_status(ffmpeg);
        });
}

bool MainWindow::checking_ffmpeg() const
{
    // Covers both kinds of background work: the search for ffmpeg and the check of a folder the
    // user has just chosen.
    return _status_check || _folder_check;
}

void MainWindow::_show_ffmpeg_status(const std::optional<QString> &ffmpeg)
{
    // An absent value means that the search found nothing. The button stays clickable in both
    // cases, so a working ffmpeg can be exchanged too.
    if (ffmpeg) {
        _ffmpeg_btn->setText(QStringLiteral("✓ FFmpeg ready"));
        _ffmpeg_btn->setToolTip(QStringLiteral("Using: ") + *ffmpeg +
                                QStringLiteral("\nClick to change"));
        _ffmpeg_btn->setStyleSheet(ffmpeg_status_style(ACCENT3, false));
    } else {
        _ffmpeg_btn->setText(QStringLiteral("✗ FFmpeg not found — Click to configure"));
        _ffmpeg_btn->setToolTip(QStringLiteral("Click to select FFmpeg installation directory"));
        _ffmpeg_btn->setStyleSheet(ffmpeg_status_style(DANGER, true));
    }
}

void MainWindow::_configure_ffmpeg()
{
    // The dialog opens in the FFmpeg folder chosen last (a choice that held no ffmpeg writes
    // nothing, so it is not remembered either).
    const QString chosen =
        choose_directory(this,
                         QStringLiteral("Select FFmpeg Directory (folder containing ffmpeg.exe)"),
                         get_custom_ffmpeg_dir());
    // An empty path means that the dialog was cancelled.
    if (chosen.isEmpty())
        return;

    // Disabled until the check has reported, so that a second choice cannot start another check
    // meanwhile.
    _ffmpeg_btn->setEnabled(false);
    _folder_check = run_in_background<std::optional<QString>>(
        this,
        [chosen](const CancelFlag &cancelled) {
            return valid_ffmpeg_directory(chosen, &cancelled);
        },
        [this, chosen](const std::optional<QString> &folder) {
            // The state is reset before the result is used: the warning that may follow can keep
            // the user waiting in a modal dialog, and by then the check must no longer count as
            // running nor the button be disabled.
            _folder_check = nullptr;
            _ffmpeg_btn->setEnabled(true);
            _use_ffmpeg_directory(chosen, folder);
        });
}

void MainWindow::_use_ffmpeg_directory(const QString &chosen, const std::optional<QString> &folder)
{
    if (!folder) {
        show_warning(this,
                     QStringLiteral("FFmpeg Not Found"),
                     QStringLiteral("No valid ffmpeg executable found in:\n") + chosen +
                         QStringLiteral("\n\nPlease select the directory containing ffmpeg.exe\n"
                                        "(usually the 'bin' folder inside your FFmpeg "
                                        "installation).\n\nDownload FFmpeg from: ") +
                         FFMPEG_DOWNLOAD_URL);
        return;
    }

    try {
        // Saves the folder that the check returned, not the path as it was chosen.
        set_custom_ffmpeg_dir(*folder);
    } catch (const std::exception &error) {
        // The choice is not remembered, and the button keeps telling what the search found
        // before; the user learns why.
        show_warning(this,
                     QStringLiteral("Settings Not Saved"),
                     QStringLiteral("The FFmpeg folder could not be saved:\n") +
                         QString::fromStdString(error.what()));
        return;
    }
    // The button is not simply set to ready: a new search decides what it shows.
    _update_ffmpeg_status();
}

// Ends all work in a fixed order: the window's own checks, the pages' background work, the pages'
// jobs and last the queue. The close itself is not refused.
void MainWindow::closeEvent(QCloseEvent *event)
{
    // Searches and probes end first: each stops within a fraction of a second.
    for (QPointer<BackgroundCall> *call : {&_status_check, &_folder_check}) {
        // call points at the member itself, so the assignment below clears the window's pointer
        // and not a copy of it.
        if (*call)
            (*call)->stop();
        *call = nullptr;
    }
    // A loop of its own, so that the background work of every page is told to stop before the
    // first wait for a job begins.
    for (int i = 0; i < _stack->count(); ++i) {
        if (auto *page = qobject_cast<Page *>(_stack->widget(i)))
            page->stop_background_work();
    }
    for (int i = 0; i < _stack->count(); ++i) {
        const auto *page = qobject_cast<const Page *>(_stack->widget(i));
        // Null for the queue view, which is in the stack but is no Page, and for a page without a
        // job.
        Job *job = page ? page->current_job() : nullptr;
        if (job && job->isRunning()) {
            job->cancel();
            // Cancelling only asks the job's thread to end, so it gets up to 3 seconds to do so.
            // The jobs are handled one after the other: two slow ones can take up to 6 seconds.
            // After the limit the closing goes on.
            job->wait(QDeadlineTimer(CLOSE_WAIT_MS));
        }
    }
    // Waiting jobs stay for the next start; running ones end as interrupted.
    _queue->shutdown();
    event->accept();
}

QString
MainWindow::_default_choose_directory(QWidget *parent, const QString &caption, const QString &dir)
{
    // Returns an empty string when the user cancels, the value that _configure_ffmpeg takes as no
    // choice.
    return QFileDialog::getExistingDirectory(parent, caption, dir, QFileDialog::ShowDirsOnly);
}

void MainWindow::_default_show_warning(QWidget *parent, const QString &title, const QString &text)
{
    // Modal: the call returns once the user has closed the message.
    QMessageBox::warning(parent, title, text);
}

} // namespace reelsmith
