// Builds the main window under the offscreen platform, with the application's look, and saves a
// picture of it.
//
//     render_window OUTPUT.png [PAGE_KEY] [--assets DIR] [--placeholder-pages]
//                   [--input FILE]... [--preset NAME] [--check TEXT]... [--select TEXT]...
//                   [--size WxH] [--popup TEXT] [--visit KEY]... [--add-to-queue]
//
// PAGE_KEY (and KEY) "queue" shows the queue view, with the jobs of the queue file in the settings
// folder (APPDATA picks another one).
// --placeholder-pages fills the sidebar with all eleven rows, each with an empty page, to look at
// the navigation before every page class exists.
// --input chooses FILE (repeated: all of them, in order) on the shown page's input, as the file
// dialog would; the picture waits until the page has probed it (and read its tags).
// --preset selects the preset named NAME in the Presets page's tree.
// --check ticks the shown page's check box labelled TEXT.
// --select makes the item TEXT current in the first of the shown page's combo boxes that has one.
// --size gives the window that size (W by H pixels), e.g. a tall one to see a whole page.
// --popup opens the list of the first of the shown page's combo boxes that holds the item TEXT;
// the picture shows the open list over the window where it appears.
// --visit shows the page KEY once the window is on screen (repeated: each in turn, the last one
// in the picture), as a click on its sidebar button would; the other options act on that page.
// --add-to-queue presses the shown page's "Add to Queue" once its input is read, and shows the
// queue view with the jobs it added.
// The window reads its images from assets/ beside this executable; when that folder is missing,
// the files of DIR (default: the assets/ folder beside the program in the build folder) are copied
// there first.

#include "app/engine/queue/job_queue.h"
#include "app/main_window.h"
#include "app/pages/metadata.h"
#include "app/pages/page.h"
#include "app/pages/presets.h"
#include "app/pages/tool_page.h"
#include "app/startup.h"
#include "app/widgets/common.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QTextStream>
#include <QTreeWidget>

#include <algorithm>
#include <type_traits>

namespace reelsmith {

namespace {

void provide_assets(const QString &source)
{
    const QDir target(QCoreApplication::applicationDirPath() + QStringLiteral("/assets"));
    if (target.exists())
        return;
    const QDir from(source);
    if (!from.exists())
        return;
    QDir().mkpath(target.path());
    for (const QString &name : from.entryList(QDir::Files))
        QFile::copy(from.filePath(name), target.filePath(name));
}

std::vector<PageDef> placeholder_pages()
{
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("presets"), QStringLiteral("Presets")},
        {QStringLiteral("convert"), QStringLiteral("Convert")},
        {QStringLiteral("trim"), QStringLiteral("Trim / Cut")},
        {QStringLiteral("audio"), QStringLiteral("Audio")},
        {QStringLiteral("filters"), QStringLiteral("Filters")},
        {QStringLiteral("merge"), QStringLiteral("Merge")},
        {QStringLiteral("resize"), QStringLiteral("Resize")},
        {QStringLiteral("screenshots"), QStringLiteral("Screenshots")},
        {QStringLiteral("metadata"), QStringLiteral("Metadata")},
        {QStringLiteral("advanced"), QStringLiteral("Advanced")},
        {QStringLiteral("about"), QStringLiteral("About")},
    };
    std::vector<PageDef> table;
    for (const auto &[key, label] : rows)
        table.push_back({key, label, [](QWidget *parent) { return new Page(parent); }});
    return table;
}

// Clicks the zone with its file dialog answering files.
template <typename Zone> void choose_in_dialog(Zone *zone, const QStringList &files)
{
    zone->open_files_dialog = [files](const QString &, const QString &, const QString &) {
        return files;
    };
    if constexpr (std::is_same_v<Zone, FileDropZone>) {
        zone->open_file_dialog = [files](const QString &, const QString &, const QString &) {
            return files.value(0);
        };
    }
    const QPointF at(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress,
                      at,
                      zone->mapToGlobal(at),
                      Qt::LeftButton,
                      Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &press);
}

// Chooses files on the page's input; false when the page has none.
bool choose_input(QWidget *page, const QStringList &files)
{
    if (auto *zone = page->findChild<FileDropZone *>()) {
        choose_in_dialog(zone, files);
        return true;
    }
    if (auto *zone = page->findChild<MultiFileDropZone *>()) {
        choose_in_dialog(zone, files);
        return true;
    }
    return false;
}

// Makes the named preset the current row of the Presets page's tree; false when there is none.
bool select_preset(MainWindow &window, const QString &name)
{
    const int index = window.page_map().value(QStringLiteral("presets"), -1);
    auto *page = qobject_cast<PresetsPage *>(window.stack()->widget(index));
    if (!page)
        return false;
    const QList<QTreeWidgetItem *> rows =
        page->tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    if (rows.isEmpty())
        return false;
    page->tree->setCurrentItem(rows.first());
    return true;
}

// Ticks the page's check box labelled text; false when there is none.
bool tick(QWidget *page, const QString &text)
{
    for (QCheckBox *box : page->findChildren<QCheckBox *>()) {
        if (box->text() == text) {
            box->setChecked(true);
            return true;
        }
    }
    return false;
}

// Makes the item text current in the first of the page's combo boxes that holds one; false when
// none does.
bool select_item(QWidget *page, const QString &text)
{
    for (QComboBox *combo : page->findChildren<QComboBox *>()) {
        if (const int index = combo->findText(text); index >= 0) {
            combo->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

// Opens the list of the first of the page's combo boxes that holds the item text; nullptr when none
// does.
QComboBox *open_popup(QWidget *page, const QString &text)
{
    for (QComboBox *combo : page->findChildren<QComboBox *>()) {
        if (combo->findText(text) >= 0) {
            combo->showPopup();
            return combo;
        }
    }
    return nullptr;
}

// The window's picture with the combo's open list painted over it at its place.
QPixmap grab_with_popup(QWidget &window, QComboBox *combo)
{
    QPixmap picture = window.grab();
    QWidget *popup = combo ? combo->view()->window() : nullptr;
    if (popup && popup->isVisible()) {
        QPainter painter(&picture);
        painter.drawPixmap(popup->geometry().topLeft() - window.geometry().topLeft(),
                           popup->grab());
    }
    return picture;
}

// Removes every "name VALUE" pair from args and returns the values; a name without a value clears
// complete.
QStringList take_values(QStringList &args, const QString &name, bool &complete)
{
    QStringList values;
    for (qsizetype i = args.indexOf(name); i >= 0; i = args.indexOf(name)) {
        complete = complete && i + 1 < args.size();
        values << args.value(i + 1);
        args.remove(i, std::min<qsizetype>(2, args.size() - i));
    }
    return values;
}

// Whether the page still waits for a probe or a tag read.
bool page_busy(const QWidget *page)
{
    if (const auto *metadata = qobject_cast<const MetadataPage *>(page);
        metadata && metadata->is_reading_tags())
        return true;
    const auto *tool = qobject_cast<const ToolPage *>(page);
    return tool && tool->is_probing_input();
}

} // namespace

} // namespace reelsmith

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    reelsmith::apply_application_look(app);

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    bool complete = true;
    const QStringList asset_dirs =
        reelsmith::take_values(args, QStringLiteral("--assets"), complete);
    const QString assets =
        asset_dirs.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../assets")
                             : asset_dirs.last();
    const bool placeholders = args.removeAll(QStringLiteral("--placeholder-pages")) > 0;
    const QStringList inputs = reelsmith::take_values(args, QStringLiteral("--input"), complete);
    const QStringList presets = reelsmith::take_values(args, QStringLiteral("--preset"), complete);
    const QStringList ticks = reelsmith::take_values(args, QStringLiteral("--check"), complete);
    const QStringList items = reelsmith::take_values(args, QStringLiteral("--select"), complete);
    const QStringList sizes = reelsmith::take_values(args, QStringLiteral("--size"), complete);
    const QStringList popups = reelsmith::take_values(args, QStringLiteral("--popup"), complete);
    const QStringList visits = reelsmith::take_values(args, QStringLiteral("--visit"), complete);
    const bool add_to_queue = args.removeAll(QStringLiteral("--add-to-queue")) > 0;
    const QStringList size = sizes.value(0).split(QLatin1Char('x'));
    const int width = size.value(0).toInt();
    const int height = size.value(size.size() > 1 ? 1 : 0).toInt();
    const bool size_ok =
        sizes.isEmpty() || (sizes.size() == 1 && size.size() == 2 && width > 0 && height > 0);
    if (!complete || !size_ok || presets.size() > 1 || popups.size() > 1 || args.isEmpty() ||
        args.size() > 2) {
        QTextStream(stderr) << "usage: render_window OUTPUT.png [PAGE_KEY] [--assets DIR] "
                               "[--placeholder-pages] [--input FILE]... [--preset NAME] "
                               "[--check TEXT]... [--select TEXT]... [--size WxH] "
                               "[--popup TEXT] [--visit KEY]... [--add-to-queue]\n";
        return 2;
    }
    reelsmith::provide_assets(assets);

    reelsmith::MainWindow window(placeholders ? reelsmith::placeholder_pages()
                                              : reelsmith::PAGE_DEFS);
    const QString queue_key = QStringLiteral("queue");
    if (args.size() == 2 && args.at(1) == queue_key)
        window.show_queue();
    else if (args.size() == 2)
        window._nav_to(args.at(1));
    if (!presets.isEmpty() && !reelsmith::select_preset(window, presets.first())) {
        QTextStream(stderr) << "no preset named " << presets.first() << "\n";
        return 2;
    }
    if (!sizes.isEmpty())
        window.resize(width, height);
    window.show();
    for (const QString &key : visits) {
        if (key == queue_key) {
            QCoreApplication::processEvents();
            window.show_queue();
            continue;
        }
        if (!window.page_map().contains(key)) {
            QTextStream(stderr) << "no page " << key << "\n";
            return 2;
        }
        QCoreApplication::processEvents();
        window._nav_to(key);
    }
    QWidget *page = window.stack()->currentWidget();
    for (const QString &text : ticks) {
        if (!reelsmith::tick(page, text)) {
            QTextStream(stderr) << "no check box labelled " << text << "\n";
            return 2;
        }
    }
    for (const QString &text : items) {
        if (!reelsmith::select_item(page, text)) {
            QTextStream(stderr) << "no combo box item " << text << "\n";
            return 2;
        }
    }
    if (!inputs.isEmpty() && !reelsmith::choose_input(page, inputs)) {
        QTextStream(stderr) << "the page has no input\n";
        return 2;
    }
    // The picture shows what the search for ffmpeg found, not "Checking FFmpeg…", and what the
    // page learnt of its input.
    QDeadlineTimer settle(30000);
    while ((window.checking_ffmpeg() || reelsmith::page_busy(page)) && !settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (add_to_queue) {
        auto *tool = qobject_cast<reelsmith::ToolPage *>(page);
        if (!tool || !tool->runner->queue_btn->isVisible()) {
            QTextStream(stderr) << "the page has no \"Add to Queue\"\n";
            return 2;
        }
        const std::size_t before = window.queue()->entries().size();
        tool->runner->queue_btn->click();
        QDeadlineTimer added(30000);
        while (window.queue()->entries().size() == before && !added.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        window.show_queue();
        page = window.stack()->currentWidget();
    }
    QComboBox *popup = nullptr;
    if (!popups.isEmpty() && !(popup = reelsmith::open_popup(page, popups.first()))) {
        QTextStream(stderr) << "no combo box item " << popups.first() << "\n";
        return 2;
    }
    QCoreApplication::processEvents();
    const QPixmap picture = reelsmith::grab_with_popup(window, popup);
    if (!picture.save(args.at(0))) {
        QTextStream(stderr) << "cannot write " << args.at(0) << "\n";
        return 1;
    }
    return 0;
}
