/*
 * Checks a Qt main window from the outside: its sidebar and page stack, its icons, the button that
 * tells whether ffmpeg was found, and what closing does to work in progress. Qt Test runs init()
 * and cleanup() around each test and data row, so each starts with a fresh temporary folder,
 * settings kept inside it and an empty PATH. Most tests build a window from a small page table and
 * read its widgets back. The ffmpeg tests put scripts and settings in place before building the
 * window or clicking, then wait for the background check. The closing tests hand real threads to
 * pages and measure how long close() takes.
 */
#include "app/engine/process/job.h"
#include "app/engine/system/settings.h"
#include "app/main_window.h"
#include "app/pages/page.h"
#include "app/pages/presets.h"
#include "app/pages/tool_page.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "app/widgets/common/layout_helpers.h"
#include "app/widgets/queue/queue_view.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QBoxLayout>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayoutItem>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>

using namespace reelsmith;

namespace {

// Adds nothing to Page, so tests of the sidebar and the stack do not depend on the content of the
// real pages.
class PlainPage : public Page
{
    Q_OBJECT

public:
    using Page::Page;
};

// A job that runs until it is cancelled, or, when told to ignore cancelling, until released.
class TestJob : public Job
{
    Q_OBJECT

public:
    explicit TestJob(bool ignores_cancel)
        : _ignores_cancel(ignores_cancel)
    {
    }
    // run() is an override that reads this class's members, so the thread has to be over before
    // they are destroyed. Waiting in a base destructor would be too late, and Qt treats destroying
    // a running thread as fatal.
    ~TestJob() override
    {
        // Has to come before the wait: a job that ignores cancelling has no other way out of its
        // loop, and wait() would block for good.
        release();
        wait();
    }

    // Called from the test's thread while run() polls the flag. It may come before the start, in
    // which case run() returns at once, and calling it twice changes nothing.
    void release() { _released.store(true); }

protected:
    // Polls instead of blocking, so the job ends about 5 ms after it is released or cancelled.
    // With _ignores_cancel set, the cancel request is still recorded in the base class and a test
    // can read it, but the loop goes on.
    void run() override
    {
        while (!_released.load()) {
            if (!_ignores_cancel && is_cancelled())
                return;
            // Keeps the loop from using up a processor core while it waits, and is short enough
            // not to disturb the time limits in the closing tests.
            msleep(5);
        }
    }

private:
    // Const after construction, so the job's thread can read it without a lock.
    const bool _ignores_cancel;
    // Written by one thread and read by another, hence atomic. A plain bool would be a data race,
    // and the loop might not see the change.
    std::atomic<bool> _released{false};
};

// Gives a test a way to put a job of its own into a page, so that the window meets it as the
// page's worker when it closes.
class JobPage : public Page
{
    Q_OBJECT

public:
    using Page::Page;

    void start(Job *job)
    {
        // Handed over before the start, so the page already knows the job by the time its thread
        // runs.
        _replace_worker(job);
        job->start();
    }
};

// Makes one row for each key, in the given order, with the key in capitals as its label: "trim"
// gives the label "TRIM". Tests rely on both, looking up buttons by index and comparing labels.
// The factory ignores the parent it is offered, as a QStackedWidget takes over the widgets added
// to it.
std::vector<PageDef> plain_pages(const QStringList &keys)
{
    std::vector<PageDef> table;
    for (const QString &key : keys)
        table.push_back({key, key.toUpper(), [](QWidget *) { return new PlainPage; }});
    return table;
}

// Writes a script that prints a version line and succeeds whatever its arguments are. The folder
// is created first, along with missing parents, so callers can pass a path such as "FFmpeg/bin"
// without preparing it.
QString fake_ffmpeg(const QString &folder)
{
    QDir().mkpath(folder);
    return test::write_script(folder + QStringLiteral("/ffmpeg"),
                              QStringLiteral("echo 'ffmpeg version 9.9-test Copyright (c) tests'\n"
                                             "exit 0\n"));
}

// Makes every later search find a working ffmpeg through the search path.
void put_ffmpeg_on_path(const QString &folder)
{
    fake_ffmpeg(folder);
    // Replaces PATH instead of adding to it, so an ffmpeg installed on the machine cannot be found
    // in place of the fake. The script still works, because echo and exit are built into the
    // shell. cleanup() puts the old value back.
    qputenv("PATH", QFile::encodeName(folder));
}

// Compares channel by channel and leaves alpha out, so callers have to filter by opacity
// themselves. The tolerance is inclusive: with 10, a red of 110 matches 100 and a red of 111 does
// not.
bool near_colour(const QColor &colour, const QColor &expected, int tolerance)
{
    return qAbs(colour.red() - expected.red()) <= tolerance &&
           qAbs(colour.green() - expected.green()) <= tolerance &&
           qAbs(colour.blue() - expected.blue()) <= tolerance;
}

// Opaque here means an alpha of 200 or more, visible an alpha of 64 or more. The counts overlap:
// an opaque pixel of the absent colour adds to both stray and other.
struct IconColours
{
    int expected = 0; // opaque pixels of the expected colour
    int stray = 0;    // opaque pixels of any other colour
    int other = 0;    // visible pixels of the colour that must be absent
};

// Sorts an icon's pixels by colour; edge pixels of the antialiased strokes are only checked for
// the colour that must not be there.
IconColours icon_colours(const QIcon &icon, const QString &expected, const QString &absent)
{
    // The format without premultiplied alpha gives half-transparent edge pixels their own colour
    // instead of a darkened one. The loops go by the image's real size, since a pixmap may be
    // larger than asked for on a scaled display.
    const QImage image = icon.pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
    IconColours colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            // Runs before the opacity filter below, so edge pixels count too: a pixel of alpha 100
            // in the absent colour is reported here and then skipped. Fainter pixels are left out
            // because their colour is too coarse. If the colours were stored premultiplied, one
            // step at alpha 20 is 255/20, about 13, which is already beyond the tolerance of 10.
            if (c.alpha() >= 64 && near_colour(c, QColor(absent), 10))
                ++colours.other;
            if (c.alpha() < 200)
                continue;
            if (near_colour(c, QColor(expected), 10))
                ++colours.expected;
            else
                ++colours.stray;
        }
    }
    return colours;
}

// Returns a list in sidebar order, not a single key. Comparing it with a list of one entry shows
// both that the right button is checked and that no other button is.
QStringList checked_keys(const MainWindow &window)
{
    QStringList keys;
    for (const SidebarButton *button : window.nav_buttons()) {
        if (button->isChecked())
            keys.append(button->icon_name());
    }
    return keys;
}

// Compared letter by letter with the button's text, including the leading mark and the long dash,
// so a change of wording in the window has to be repeated here.
const QString NOT_FOUND_TEXT = QStringLiteral("✗ FFmpeg not found — Click to configure");
const QString READY_TEXT = QStringLiteral("✓ FFmpeg ready");

// Waits until the window's background search for ffmpeg (or test of a chosen folder) is over.
bool settled(const MainWindow &window)
{
    // qWaitFor keeps the event loop running between polls, which lets the background result reach
    // the window; a plain sleep would block it. It returns true at once when no check is running,
    // and false after 20 seconds.
    return QTest::qWaitFor([&window] { return !window.checking_ffmpeg(); }, 20000);
}

// Whether the page has widgets and every one of them is polished.
bool all_polished(const QWidget *page)
{
    // The search goes through all levels below the page but does not include the page itself. An
    // empty list has to be refused separately, since all_of is true for an empty range.
    const QList<QWidget *> widgets = page->findChildren<QWidget *>();
    return !widgets.isEmpty() && std::all_of(widgets.begin(), widgets.end(), [](QWidget *w) {
        return w->testAttribute(Qt::WA_WState_Polished);
    });
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data is
// not a test: it fills the table for the slot of the same name, which then runs once for each row.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void window_frame();
    void sidebar_layout_from_top();
    void sidebar_button_construction();

    void first_page_data();
    void first_page();
    void clicking_a_button_navigates();
    void hidden_pages_are_polished_when_first_shown();
    void hidden_pages_hold_their_polish_through_the_event_loop();
    void sidebar_buttons_keep_fixed_height();
    void open_files_selects_them_on_the_presets_page();
    void every_page_fits_the_smallest_window_after_a_success();

    void icon_templates_data();
    void icon_templates();
    void set_active_recolours_icon_data();
    void set_active_recolours_icon();
    void gradient_stripe_paints_three_stops();
    void asset_path_data();
    void asset_path();
    void asset_folder_of_an_installed_program_data();
    void asset_folder_of_an_installed_program();

    void status_button_looks_data();
    void status_button_looks();
    void folder_choice_stores_bin_sub_folder();
    void folder_without_ffmpeg_warns_and_stores_nothing();
    void cancelled_chooser_does_nothing();
    void settings_write_failure_is_not_fatal();
    void window_paints_before_a_slow_version_check();
    void closing_during_the_check_leaves_nothing_running_data();
    void closing_during_the_check_leaves_nothing_running();

    void close_cancels_running_jobs();
    void close_does_not_wait_past_limit();

private:
    // Made anew for each data row. Resetting it removes the folder with all that the test put
    // there.
    std::unique_ptr<QTemporaryDir> _tmp;
    // The folder where config.json is expected, as returned by the test support for the current
    // temporary folder.
    QString _settings;
    // The PATH the test program was started with. It is needed both to undo the changes and for
    // the row that looks for a real ffmpeg.
    QByteArray _saved_path;
};

void TestMainWindow::initTestCase()
{
    // Comes before the first widget is made, so that it covers the whole run. What it gathers is
    // looked at in cleanupTestCase().
    test::install_destroyed_warning_guard();
    // The tests close their last visible window again and again. By default that makes Qt quit the
    // application, which would end the event loops that later tests wait in.
    QApplication::setQuitOnLastWindowClosed(false);
    // The look of the running program, whose button rules also set a minimum height.
    qApp->setStyleSheet(GLOBAL_STYLE);
    // Has to be read here, before the first init() empties the variable.
    _saved_path = qgetenv("PATH");
}

void TestMainWindow::init()
{
    _tmp = std::make_unique<QTemporaryDir>();
    // When a check fails in init(), Qt Test skips the test function, so no test runs without its
    // folder.
    QVERIFY(_tmp->isValid());
    // Keeps the settings inside the temporary folder: a test starts with no config.json, and the
    // settings of the user running it are not touched.
    _settings = test::use_settings_root(_tmp->filePath(QStringLiteral("appdata")));
    // Nothing to be found unless a test puts it there.
    qputenv("PATH", "");
}

// Runs after a failed test too, so a changed PATH does not leak into the next one. The windows
// that tests hold in local variables are already destroyed by then.
void TestMainWindow::cleanup()
{
    qputenv("PATH", _saved_path);
    _tmp.reset();
}

void TestMainWindow::cleanupTestCase()
{
    // Looked at once, after the last test. A warning shows up here and not in the test that caused
    // it, and the messages are listed one to a line.
    QVERIFY2(test::destroyed_warnings().isEmpty(),
             qPrintable(test::destroyed_warnings().join('\n')));
}

// The job panel's row after a success (Start, Add to Queue, the output's line, Open Folder, Open
// File) was wider than the page of a window at its smallest: a horizontal scroll bar hid its end.
void TestMainWindow::every_page_fits_the_smallest_window_after_a_success()
{
    // Built without a page table, so the window holds its own pages. It is resized before it is
    // shown, which makes the first layout already use the smallest size.
    MainWindow window;
    window.resize(window.minimumSize());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Much longer than the row has room for, so the output's line has to be shortened for the page
    // to fit.
    const QString output = QStringLiteral(
        "/home/someone/Videos/Reelsmith Output/the final cut of the summer holiday at the lake, "
        "second version with music.mp4");
    int pages = 0;
    for (int i = 0; i < window.stack()->count(); ++i) {
        auto *page = qobject_cast<ToolPage *>(window.stack()->widget(i));
        // The stack also holds widgets that are not tool pages and have no job panel to fill; the
        // cast gives null for them.
        if (!page)
            continue;
        ++pages;
        // A stack shows one page at a time. The page has to be the current one for isVisible() and
        // the scroll range to mean anything.
        window.stack()->setCurrentWidget(page);
        // Takes the panel through a whole run without starting a process: the output is set, the
        // run begins, a line is logged and success is reported. Success comes last, because the
        // row it brings up is the one being measured.
        page->runner->set_job_output(output, ProcessRunner::OutputKind::File);
        page->runner->set_running(true);
        page->runner->log->append_line(QStringLiteral(
            "[libx264 @ 0x55acd47364c0] mb P  I16..4:  3.6%  0.0%  1.0%  P16..4: 10.0%  2.8%  "
            "0.9%  0.0%  0.0%    skip:81.7%  and more of the same until the line is very long"));
        page->runner->set_success(QStringLiteral("Done!"));
        // Each shortening of the line asks for a new layout: let them settle.
        QTest::qWait(50);
        auto *scroll = page->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // Serves the failure message alone. Each visible direct child of the panel is listed with
        // its width and its least width, so " QPushButton:120/96" is a button 120 px wide that
        // could shrink to 96.
        QString widths;
        for (QWidget *child : page->runner->findChildren<QWidget *>()) {
            if (child->isVisible() && child->parentWidget() == page->runner)
                widths += QStringLiteral(" %1:%2/%3")
                              .arg(QString::fromLatin1(child->metaObject()->className()))
                              .arg(child->width())
                              .arg(child->minimumSizeHint().width());
        }
        // The maximum of the scroll bar is how far the content reaches past the view: content 900
        // px wide in a view of 880 gives 20. Zero means that the page fits.
        QVERIFY2(scroll->horizontalScrollBar()->maximum() == 0,
                 qPrintable(QStringLiteral("%1: the page is %2 px wider than its view; panel %3 "
                                           "(least %4) in %5:%6")
                                .arg(QString::fromLatin1(page->metaObject()->className()))
                                .arg(scroll->horizontalScrollBar()->maximum())
                                .arg(page->runner->width())
                                .arg(page->runner->minimumSizeHint().width())
                                .arg(scroll->viewport()->width())
                                .arg(widths)));
    }
    // Without this count the test would pass even if the cast had failed for each page and nothing
    // had been measured.
    QVERIFY(pages >= 9);
}

// --- window and sidebar construction ---------------------------------------------------------

void TestMainWindow::window_frame()
{
    const MainWindow window(plain_pages({"presets", "convert"}));
    QCOMPARE(window.windowTitle(), QStringLiteral("Reelsmith"));
    QCOMPARE(window.minimumSize(), QSize(1100, 720));
    QCOMPARE(window.size(), QSize(1280, 800));

    // Sidebar on the left, content taking the remaining width on the right, nothing in between.
    auto *layout = qobject_cast<QHBoxLayout *>(window.centralWidget()->layout());
    // A failed QVERIFY leaves the function, so the pointer is not used when the layout is of
    // another type. The casts in the following tests are guarded the same way.
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->itemAt(0)->widget()->objectName(), QStringLiteral("sidebar"));
    // With stretches 0 and 1 all spare width goes to the content. At the default width of 1280 and
    // a sidebar of 220 that leaves 1060 px, and at the smallest width of 1100 it leaves 880.
    QCOMPARE(layout->stretch(0), 0);
    QCOMPARE(layout->stretch(1), 1);
    auto *content = qobject_cast<QFrame *>(layout->itemAt(1)->widget());
    QVERIFY(content);
    QVERIFY(content->styleSheet().contains(QStringLiteral("background-color: ") + BG_DARKEST));
    QCOMPARE(window.stack()->parentWidget(), content);
    QCOMPARE(content->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
}

void TestMainWindow::sidebar_layout_from_top()
{
    const QStringList keys{"presets", "convert", "trim", "about"};
    const MainWindow window(plain_pages(keys));
    auto *sidebar = qobject_cast<QFrame *>(window.centralWidget()->layout()->itemAt(0)->widget());
    QVERIFY(sidebar);
    // Equal smallest and largest widths are what makes the sidebar's width fixed.
    QCOMPARE(sidebar->minimumWidth(), 220);
    QCOMPARE(sidebar->maximumWidth(), 220);
    QVERIFY(sidebar->styleSheet().contains(QStringLiteral("background-color: ") + BG_DARK));
    QVERIFY(sidebar->styleSheet().contains(QStringLiteral("border-right: 1px solid ") + BORDER));

    auto *layout = qobject_cast<QVBoxLayout *>(sidebar->layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->spacing(), 0);
    // stripe, brand, separator, spacing, one button per row, stretch, "Queue", status button
    QCOMPARE(layout->count(), 4 + int(keys.size()) + 3);
    // Walks down the layout, so each check also fixes the order of the items. The four keys make 4
    // + 4 + 3 = 11 items. The last check, that row has reached the count, shows that none was
    // passed over.
    int row = 0;

    auto *stripe = qobject_cast<GradientStripe *>(layout->itemAt(row++)->widget());
    QVERIFY(stripe);
    QCOMPARE(stripe->minimumHeight(), 3);
    QCOMPARE(stripe->maximumHeight(), 3);

    QWidget *brand = layout->itemAt(row++)->widget();
    QVERIFY(brand);
    auto *brand_layout = qobject_cast<QVBoxLayout *>(brand->layout());
    QVERIFY(brand_layout);
    QCOMPARE(brand_layout->contentsMargins(), QMargins(16, 16, 16, 8));
    QCOMPARE(brand_layout->count(), 2);
    auto *logo = qobject_cast<QLabel *>(brand_layout->itemAt(0)->widget());
    QVERIFY(logo);
    QCOMPARE(logo->alignment(), Qt::AlignCenter);
    QVERIFY(logo->styleSheet().contains(QStringLiteral("background: transparent")));
    // The test binary may have no assets beside it: then the logo stays empty, unreported.
    if (QFileInfo::exists(_asset_path(QStringLiteral("logo.png"))))
        QCOMPARE(logo->pixmap().width(), 180);
    else
        QVERIFY(logo->pixmap().isNull());
    auto *version = qobject_cast<QLabel *>(brand_layout->itemAt(1)->widget());
    QVERIFY(version);
    QCOMPARE(version->text(), QStringLiteral("v1.0.5  ·  Professional Edition"));
    // alignment() also carries a vertical part, which a label has by default. It is masked off,
    // because a comparison of the whole value with AlignLeft would fail.
    QCOMPARE(version->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    const QString version_sheet = version->styleSheet();
    QVERIFY(version_sheet.contains(QStringLiteral("color: ") + TEXT_MUTED));
    QVERIFY(version_sheet.contains(QStringLiteral("font-size: 10px")));
    QVERIFY(version_sheet.contains(QStringLiteral("letter-spacing: 0.3px")));
    QVERIFY(version_sheet.contains(QStringLiteral("background: transparent")));

    auto *separator = qobject_cast<QFrame *>(layout->itemAt(row++)->widget());
    QVERIFY(separator);
    QCOMPARE(separator->frameShape(), QFrame::HLine);
    QCOMPARE(separator->maximumHeight(), 1);
    QVERIFY(separator->styleSheet().contains(QStringLiteral("background: ") + BORDER));
    QVERIFY(separator->styleSheet().contains(QStringLiteral("border: none")));

    // spacerItem() gives null for an item that holds a widget, so the check below also proves that
    // this row is a gap. The fixed policy tells it from the stretch further down, which grows.
    QSpacerItem *spacing = layout->itemAt(row++)->spacerItem();
    QVERIFY(spacing);
    QCOMPARE(spacing->sizeHint().height(), 8);
    QCOMPARE(spacing->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    for (qsizetype i = 0; i < keys.size(); ++i) {
        auto *button = qobject_cast<SidebarButton *>(layout->itemAt(row++)->widget());
        QVERIFY(button);
        // The same object, not merely an equal one: nav_buttons() follows the order of the
        // sidebar. Other tests rely on this when they click a button by its index.
        QCOMPARE(button, window.nav_buttons()[i]);
        QCOMPARE(button->icon_name(), keys[i]);
        QCOMPARE(button->label_text(), keys[i].toUpper());
    }

    QSpacerItem *stretch = layout->itemAt(row++)->spacerItem();
    QVERIFY(stretch);
    // This item takes up the spare height, and so holds the last two buttons at the bottom of the
    // sidebar.
    QVERIFY(stretch->expandingDirections() & Qt::Vertical);

    QCOMPARE(layout->itemAt(row++)->widget(), window.queue_button());
    QCOMPARE(layout->itemAt(row++)->widget(), window.ffmpeg_button());
    QCOMPARE(row, layout->count());
}

void TestMainWindow::sidebar_button_construction()
{
    const SidebarButton button(QStringLiteral("trim"), QStringLiteral("Trim / Cut"));
    QCOMPARE(button.icon_name(), QStringLiteral("trim"));
    QCOMPARE(button.label_text(), QStringLiteral("Trim / Cut"));
    // The visible text is the label with two spaces in front, while label_text() gives it without
    // them. Comparisons with text() have to add the spaces.
    QCOMPARE(button.text(), QStringLiteral("  Trim / Cut"));
    QVERIFY(button.isCheckable());
    QVERIFY(!button.isChecked());
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(button.minimumWidth(), 200);
    // The button is alone here and has not been shown, so this is the height set by its
    // constructor. Whether it outlives the application's style sheet is checked in
    // sidebar_buttons_keep_fixed_height().
    QCOMPARE(button.minimumHeight(), 46);
    QCOMPARE(button.maximumHeight(), 46);
    QCOMPARE(button.iconSize(), QSize(20, 20));
    QCOMPARE(button.styleSheet(), SidebarButton::_base_style(false));
}

// --- navigation ------------------------------------------------------------------------------

void TestMainWindow::first_page_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("expected");

    QTest::newRow("presets among others")
        << QStringList{"convert", "presets", "about"} << "presets";
    QTest::newRow("no presets row: first row") << QStringList{"trim", "advanced"} << "trim";
    QTest::newRow("empty table: nothing") << QStringList{} << "";
}

void TestMainWindow::first_page()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, expected);

    const MainWindow window(plain_pages(keys));
    // The pages, and after them the queue's view.
    QCOMPARE(window.stack()->count(), keys.size() + 1);
    // The queue's view comes right after the pages, so its index equals the number of pages: 3 for
    // a table of three and 0 for an empty one.
    QCOMPARE(window.stack()->indexOf(window.queue_view()), int(keys.size()));
    QCOMPARE(window.nav_buttons().size(), keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // The default of -1 keeps a missing key from passing as index 0, which is what value()
        // would return without it.
        QCOMPARE(window.page_map().value(keys[i], -1), int(i));
        QCOMPARE(window.nav_buttons()[i]->text(), QStringLiteral("  ") + keys[i].toUpper());
    }
    // The row with no pages ends here: there is no button that could be checked and no index to
    // look up.
    if (expected.isEmpty()) {
        QVERIFY(checked_keys(window).isEmpty());
        return;
    }
    QCOMPARE(window.stack()->currentIndex(), window.page_map().value(expected));
    QCOMPARE(checked_keys(window), QStringList{expected});
}

void TestMainWindow::open_files_selects_them_on_the_presets_page()
{
    std::vector<PageDef> table = plain_pages({"convert", "presets", "about"});
    // Puts the real presets page into the middle row. The other two stay plain, so the indexes are
    // 0 for convert, 1 for presets and 2 for about.
    table[1].create = [](QWidget *parent) { return new PresetsPage(parent); };
    MainWindow window(table);
    auto *presets = qobject_cast<PresetsPage *>(window.stack()->widget(1));
    QVERIFY(presets);
    QSignalSpy dropped(presets->drop, &FileDropZone::files_dropped);
    // The window starts on the presets page. Leaving it first makes the later switch visible;
    // otherwise the index would be right even if open_files() did not navigate.
    window._nav_to(QStringLiteral("about"));

    // An empty list must neither change the page nor reach the drop zone.
    window.open_files({});
    QCOMPARE(window.stack()->currentIndex(), 2);
    QCOMPARE(dropped.count(), 0);

    // Given out of alphabetical order, so the comparisons below would notice if the names were
    // sorted on the way.
    const QStringList files{_tmp->filePath(QStringLiteral("b.mkv")),
                            _tmp->filePath(QStringLiteral("a.mp4"))};
    window.open_files(files);
    QCOMPARE(window.stack()->currentIndex(), 1);
    QCOMPARE(checked_keys(window), QStringList{"presets"});
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(presets->drop->filepaths(), files);
    QCOMPARE(presets->input_files(), files);
    // Choosing files starts a probe. It is waited for here, so that it is over before the window
    // is destroyed at the end of the test.
    QVERIFY(test::wait_for_probe(presets));

    // Without a Presets page nothing happens.
    MainWindow other(plain_pages({"convert", "about"}));
    // In this shorter table about has index 1, so an unchanged index of 1 means that the window
    // stayed where it was.
    other._nav_to(QStringLiteral("about"));
    other.open_files(files);
    QCOMPARE(other.stack()->currentIndex(), 1);
}

void TestMainWindow::clicking_a_button_navigates()
{
    const MainWindow window(plain_pages({"presets", "convert", "about"}));
    SidebarButton *convert = window.nav_buttons()[1];

    convert->click();
    QCOMPARE(window.stack()->currentIndex(), 1);
    QCOMPARE(checked_keys(window), QStringList{"convert"});

    // A checkable button unchecks itself on a second click; navigation must check it again.
    convert->click();
    QCOMPARE(window.stack()->currentIndex(), 1);
    QCOMPARE(checked_keys(window), QStringList{"convert"});
    // The style sheet is set apart from the checked state, so both are compared. Convert has to
    // keep the active look after the second click, and presets, active at the start, has to have
    // lost it.
    QCOMPARE(convert->styleSheet(), SidebarButton::_base_style(true));
    QCOMPARE(window.nav_buttons()[0]->styleSheet(), SidebarButton::_base_style(false));

    window.nav_buttons()[2]->click();
    QCOMPARE(window.stack()->currentIndex(), 2);
    QCOMPARE(checked_keys(window), QStringList{"about"});
}

void TestMainWindow::hidden_pages_are_polished_when_first_shown()
{
    // Start-up polishes only the page on screen. A page held back while hidden must get the
    // polish of every one of its widgets before it is first shown (a page shown without it has
    // the unstyled look), and the first page must not wait for a visit.
    std::vector<PageDef> table;
    // Each page holds a label inside a plain widget. The nesting makes sure that the polish
    // reaches below the direct children of a page.
    for (const QString key : {"presets", "convert", "about"}) {
        table.push_back({key, key, [](QWidget *parent) {
                             auto *page = new Page(parent);
                             new QLabel(QStringLiteral("text"), new QWidget(page));
                             return page;
                         }});
    }
    MainWindow window(table);
    // No events are processed between this call and the checks, so they see what show() and the
    // navigation do by themselves, not what the event loop would catch up on later.
    window.show();
    QVERIFY(all_polished(window.stack()->widget(0)));
    QVERIFY(!all_polished(window.stack()->widget(1)));
    window._nav_to(QStringLiteral("convert"));
    QVERIFY(all_polished(window.stack()->widget(1)));
    QVERIFY(!all_polished(window.stack()->widget(2)));
    // The convert page was reached through _nav_to(), this one through a click, so both ways in
    // have to polish the page in time.
    window.nav_buttons()[2]->click();
    QVERIFY(all_polished(window.stack()->widget(2)));
}

namespace {

// A page of labels in a box that was polished while the page was built (as a size asked for
// while building polishes a widget), before the labels came into it.
std::vector<PageDef> form_pages(const QStringList &keys)
{
    std::vector<PageDef> table;
    for (const QString &key : keys) {
        table.push_back({key, key, [](QWidget *parent) {
                             auto *page = new PlainPage(parent);
                             auto *box = new QWidget(page);
                             // Leaves the page with one polished widget from the start. Each label
                             // is created under it afterwards and still has its own polish to
                             // come.
                             box->ensurePolished();
                             auto *layout = new QVBoxLayout(box);
                             for (int i = 0; i < 5; ++i)
                                 layout->addWidget(
                                     new QLabel(QStringLiteral("row %1").arg(i), box));
                             (new QVBoxLayout(page))->addWidget(box);
                             return page;
                         }});
    }
    return table;
}

// Looks at labels alone, because the box around them is already polished by the time the page is
// built. An empty list is refused, since none_of is true for an empty range.
bool no_label_polished(const QWidget *page)
{
    const QList<QLabel *> widgets = page->findChildren<QLabel *>();
    return !widgets.isEmpty() && std::none_of(widgets.begin(), widgets.end(), [](QWidget *w) {
        return w->testAttribute(Qt::WA_WState_Polished);
    });
}

} // namespace

void TestMainWindow::hidden_pages_hold_their_polish_through_the_event_loop()
{
    // Every new widget asks to be polished on the event loop's next turn: the widgets of every
    // hidden page were polished before the window's first paint. A held page also asks the stack
    // for no room (showing the window laid out every page); once shown, it has its layout's size.
    MainWindow window(form_pages({"presets", "convert", "about"}));
    window.resize(1100, 720);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Handles the polish requests that were queued while the pages were built. A page that did not
    // hold them back would have polished labels from here on.
    QCoreApplication::processEvents();
    auto *hidden = qobject_cast<Page *>(window.stack()->widget(1));
    QVERIFY(hidden->polish_held());
    QVERIFY(no_label_polished(hidden));
    QCOMPARE(hidden->sizeHint(), QSize(0, 0));

    window._nav_to(QStringLiteral("convert"));
    // Lets the layout requests caused by the page change be carried out before sizes and positions
    // are compared.
    QCoreApplication::processEvents();
    QVERIFY(!hidden->polish_held());
    QVERIFY(all_polished(hidden));
    QCOMPARE(hidden->sizeHint(), hidden->layout()->totalSizeHint());
    QCOMPARE(hidden->geometry(), window.stack()->widget(0)->geometry());
    const QMargins margins = hidden->layout()->contentsMargins();
    // The box is the page's first child and has to fill it up to the margins. With margins of 9
    // px, for example, a page 880 px wide leaves 862 for the box. A box still in its place from
    // before the layout would fail here.
    QCOMPARE(hidden->findChild<QWidget *>()->geometry(), hidden->rect() - margins);
    // Visiting one page must not let go of the others: the third page has not been shown and still
    // holds its polish.
    QVERIFY(no_label_polished(window.stack()->widget(2)));

    // The queue's view is in the same stack and holds back its polish the same way.
    QueueView *queue = window.queue_view();
    QVERIFY(queue->polish_held());
    QVERIFY(no_label_polished(queue));
    window.show_queue();
    QCoreApplication::processEvents();
    QVERIFY(!queue->polish_held());
    QVERIFY(all_polished(queue));
}

void TestMainWindow::sidebar_buttons_keep_fixed_height()
{
    // The application sheet's button "min-height" used to replace the fixed height when a button
    // was polished, and the sidebar rows collapsed to the text height.
    MainWindow window(plain_pages({"presets", "convert", "about"}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The click changes the style sheets of the buttons involved, which makes Qt style them again.
    // The heights are read after that, for active and inactive buttons alike.
    window.nav_buttons()[1]->click();
    QCoreApplication::processEvents();
    for (const SidebarButton *button : window.nav_buttons())
        QCOMPARE(button->height(), 46);
}

// --- icons and stripe ------------------------------------------------------------------------

void TestMainWindow::icon_templates_data()
{
    QTest::addColumn<QString>("key");
    // Holds what stands between the opening and the closing svg tag. That frame is the same for
    // all icons and is written out once, in icon_templates().
    QTest::addColumn<QString>("shapes");

    QTest::newRow("convert") << "convert"
                             << "<polyline points=\"16 3 21 3 21 8\"/><line x1=\"4\" y1=\"20\" "
                                "x2=\"21\" y2=\"3\"/><polyline points=\"8 21 3 21 3 16\"/><line "
                                "x1=\"20\" y1=\"4\" x2=\"3\" y2=\"21\"/>";
    QTest::newRow("trim") << "trim"
                          << "<circle cx=\"6\" cy=\"6\" r=\"3\"/><circle cx=\"6\" cy=\"18\" "
                             "r=\"3\"/><line x1=\"20\" y1=\"4\" x2=\"8.12\" y2=\"15.88\"/><line "
                             "x1=\"14.47\" y1=\"14.48\" x2=\"20\" y2=\"20\"/><line x1=\"8.12\" "
                             "y1=\"8.12\" x2=\"12\" y2=\"12\"/>";
    QTest::newRow("audio") << "audio"
                           << "<path d=\"M9 18V5l12-2v13\"/><circle cx=\"6\" cy=\"18\" "
                              "r=\"3\"/><circle cx=\"18\" cy=\"16\" r=\"3\"/>";
    QTest::newRow("filters") << "filters"
                             << "<polygon points=\"22 3 2 3 10 12.46 10 19 14 21 14 12.46 22 3\"/>";
    QTest::newRow("merge") << "merge"
                           << "<polyline points=\"15 4 20 4 20 9\"/><line x1=\"14\" y1=\"10\" "
                              "x2=\"20\" y2=\"4\"/><polyline points=\"15 20 20 20 20 15\"/><line "
                              "x1=\"14\" y1=\"14\" x2=\"20\" y2=\"20\"/><line x1=\"4\" y1=\"12\" "
                              "x2=\"14\" y2=\"12\"/>";
    QTest::newRow("resize") << "resize"
                            << "<polyline points=\"15 3 21 3 21 9\"/><polyline points=\"9 21 3 21 "
                               "3 15\"/><line x1=\"21\" y1=\"3\" x2=\"14\" y2=\"10\"/><line "
                               "x1=\"3\" y1=\"21\" x2=\"10\" y2=\"14\"/>";
    QTest::newRow("screenshots")
        << "screenshots"
        << "<path d=\"M23 19a2 2 0 0 1-2 2H3a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h4l2-3h6l2 3h4a2 2 0 0 1 "
           "2 2z\"/><circle cx=\"12\" cy=\"13\" r=\"4\"/>";
    QTest::newRow("metadata")
        << "metadata"
        << "<path d=\"M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z\"/><polyline "
           "points=\"14 2 14 8 20 8\"/><line x1=\"16\" y1=\"13\" x2=\"8\" y2=\"13\"/><line "
           "x1=\"16\" y1=\"17\" x2=\"8\" y2=\"17\"/><polyline points=\"10 9 9 9 8 9\"/>";
    QTest::newRow("advanced") << "advanced"
                              << "<polyline points=\"4 17 10 11 4 5\"/><line x1=\"12\" y1=\"19\" "
                                 "x2=\"20\" y2=\"19\"/>";
    QTest::newRow("presets") << "presets"
                             << "<rect x=\"2\" y=\"3\" width=\"20\" height=\"18\" rx=\"2\" "
                                "ry=\"2\"/><line x1=\"8\" y1=\"8\" x2=\"16\" y2=\"8\"/><line "
                                "x1=\"8\" y1=\"12\" x2=\"16\" y2=\"12\"/><line x1=\"8\" y1=\"16\" "
                                "x2=\"12\" y2=\"16\"/>";
    QTest::newRow("queue") << "queue"
                           << "<line x1=\"8\" y1=\"6\" x2=\"21\" y2=\"6\"/><line x1=\"8\" "
                              "y1=\"12\" x2=\"21\" y2=\"12\"/><line x1=\"8\" y1=\"18\" "
                              "x2=\"21\" y2=\"18\"/><line x1=\"3\" y1=\"6\" x2=\"3.01\" "
                              "y2=\"6\"/><line x1=\"3\" y1=\"12\" x2=\"3.01\" y2=\"12\"/><line "
                              "x1=\"3\" y1=\"18\" x2=\"3.01\" y2=\"18\"/>";
    QTest::newRow("about") << "about"
                           << "<circle cx=\"12\" cy=\"12\" r=\"10\"/><line x1=\"12\" y1=\"16\" "
                              "x2=\"12\" y2=\"12\"/><line x1=\"12\" y1=\"8\" x2=\"12.01\" "
                              "y2=\"8\"/>";
}

void TestMainWindow::icon_templates()
{
    QFETCH(QString, key);
    QFETCH(QString, shapes);
    // The eleven pages' icons and the queue's.
    QCOMPARE(ICONS.size(), 12);

    // An unknown key gives an empty string, which fails at the first check below.
    const QString svg = ICONS.value(key);
    QVERIFY(svg.startsWith(QStringLiteral(
        "<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"{color}\" stroke-width=\"1.8\" "
        "stroke-linecap=\"round\" stroke-linejoin=\"round\">")));
    QVERIFY(svg.endsWith(QStringLiteral("/></svg>")));
    // The placeholder stands once, on the svg element, and the shapes inherit their stroke from
    // it. Filling in one colour therefore recolours the whole icon.
    QCOMPARE(svg.count(QStringLiteral("{color}")), 1);
    QCOMPARE(svg,
             QStringLiteral("<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"{color}\" "
                            "stroke-width=\"1.8\" stroke-linecap=\"round\" "
                            "stroke-linejoin=\"round\">") +
                 shapes + QStringLiteral("</svg>"));

    // The colour must reach the strokes, and the rest of the square stays transparent.
    const QImage image = _svg_icon(key, QStringLiteral("#FF0000"), 32)
                             .pixmap(32, 32)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(32, 32));
    // The corner pixel covers 24/32 = 0.75 units of the drawing each way. No shape comes that near
    // to the corner, so any opacity there would mean a painted background.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    bool red = false;
    bool other_colour = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            // Leaves out the edge pixels, which antialiasing makes partly transparent. The solid
            // inside of the strokes is enough to judge the colour.
            if (c.alpha() < 200)
                continue;
            // The limits leave room for rounding in the renderer but not for another colour. Two
            // flags are needed, as an empty image has no wrong colour in it either.
            if (c.red() > 200 && c.green() < 40 && c.blue() < 40)
                red = true;
            else
                other_colour = true;
        }
    }
    QVERIFY(red);
    QVERIFY(!other_colour);
}

void TestMainWindow::set_active_recolours_icon_data()
{
    // The calls of set_active() made before the look is checked. The row with two true values
    // shows that the call sets the state and does not toggle it.
    QTest::addColumn<QList<bool>>("calls");
    QTest::addColumn<bool>("active");

    QTest::newRow("new button: secondary text colour") << QList<bool>{} << false;
    QTest::newRow("activated: accent") << QList<bool>{true} << true;
    QTest::newRow("deactivated again: secondary text colour") << QList<bool>{true, false} << false;
    QTest::newRow("activated twice: accent") << QList<bool>{true, true} << true;
}

void TestMainWindow::set_active_recolours_icon()
{
    QFETCH(QList<bool>, calls);
    QFETCH(bool, active);

    SidebarButton button(QStringLiteral("presets"), QStringLiteral("Presets"));
    for (const bool call : calls)
        button.set_active(call);

    QCOMPARE(button.isChecked(), active);
    QCOMPARE(button.styleSheet(), SidebarButton::_base_style(active));
    const QString expected = active ? ACCENT : TEXT_SECONDARY;
    // The other of the two colours. Looking for it separately finds remains of the earlier look,
    // even in thin edge pixels.
    const QString absent = active ? TEXT_SECONDARY : ACCENT;
    const IconColours colours = icon_colours(button.icon(), expected, absent);
    // An icon that painted nothing would have no stray and no other pixels, and would pass the two
    // checks below.
    QVERIFY2(colours.expected > 0, "no opaque pixel in the expected colour");
    QCOMPARE(colours.stray, 0);
    QCOMPARE(colours.other, 0);
}

void TestMainWindow::gradient_stripe_paints_three_stops()
{
    GradientStripe stripe;
    QCOMPARE(stripe.height(), 3);
    // An odd width has a true middle: pixel 200 of 0 to 400 has its centre at 200.5/401, exactly
    // one half, where the second stop is expected. The end pixels lie 0.5/401 inside the stripe,
    // close enough to the outer stops for the tolerance of 6.
    stripe.resize(401, 3);
    // grab() paints the widget into a pixmap without the stripe ever being shown.
    const QImage image = stripe.grab().toImage();

    const auto near = [](QRgb pixel, const QString &expected) {
        const QColor a = QColor::fromRgb(pixel);
        const QColor b(expected);
        return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 &&
               qAbs(a.blue() - b.blue()) <= 6;
    };
    QVERIFY(near(image.pixel(0, 1), ACCENT));
    QVERIFY(near(image.pixel(200, 1), ACCENT2));
    QVERIFY(near(image.pixel(400, 1), ACCENT3));
}

void TestMainWindow::asset_path_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("logo") << "logo.png"
                          << "/assets/logo.png";
    QTest::newRow("window icon") << "icon.ico"
                                 << "/assets/icon.ico";
    QTest::newRow("a file that is not there") << "not-shipped.png"
                                              << "/assets/not-shipped.png";
}

void TestMainWindow::asset_path()
{
    QFETCH(QString, name);
    QFETCH(QString, suffix);

    const QString path = _asset_path(name);
    QCOMPARE(path, QCoreApplication::applicationDirPath() + suffix);
    // Makes sure that the file of this row really is missing. Otherwise the row would not show
    // that a path is returned without regard to whether the file exists.
    if (name == QLatin1String("not-shipped.png"))
        QVERIFY(!QFileInfo::exists(path));
}

void TestMainWindow::asset_folder_of_an_installed_program_data()
{
    QTest::addColumn<QStringList>("folders"); // made below the test's folder
    QTest::addColumn<QString>("program_dir");
    QTest::addColumn<QString>("expected");

    // In the installed row there is no usr/bin/assets, so ../share/reelsmith/assets is taken from
    // usr/bin. The expected path has no ".." in it, so the result must come back resolved. The
    // last row expects a folder that does not exist: the function still returns a path and leaves
    // it to the caller to find nothing there.
    QTest::newRow("build folder: assets beside the program")
        << QStringList{"build/assets"} << "build"
        << "build/assets";
    QTest::newRow("installed: ../share/reelsmith/assets")
        << QStringList{"usr/bin", "usr/share/reelsmith/assets"} << "usr/bin"
        << "usr/share/reelsmith/assets";
    QTest::newRow("beside the program wins over the installed folder")
        << QStringList{"usr/bin/assets", "usr/share/reelsmith/assets"} << "usr/bin"
        << "usr/bin/assets";
    QTest::newRow("neither: beside the program, as before") << QStringList{"opt/bin"} << "opt/bin"
                                                            << "opt/bin/assets";
}

void TestMainWindow::asset_folder_of_an_installed_program()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, program_dir);
    QFETCH(QString, expected);

    const QDir root(_tmp->path());
    for (const QString &folder : folders)
        QVERIFY(root.mkpath(folder));
    // The folders have to exist before this call, as the answer depends on what is found on disk.
    QCOMPARE(asset_folder(root.filePath(program_dir)), root.filePath(expected));
}

// --- FFmpeg status and folder choice ---------------------------------------------------------

void TestMainWindow::status_button_looks_data()
{
    QTest::addColumn<QString>("setup");

    QTest::newRow("no ffmpeg anywhere") << "none";
    QTest::newRow("fake ffmpeg in the chosen folder") << "chosen";
    QTest::newRow("real ffmpeg on the search path") << "real";
}

void TestMainWindow::status_button_looks()
{
    QFETCH(QString, setup);

    QString expected_tooltip;
    if (setup == QLatin1String("chosen")) {
        const QString folder = _tmp->filePath(QStringLiteral("tools"));
        fake_ffmpeg(folder);
        // Stored before the window is built, so that its first check already sees the folder. PATH
        // is still empty, which leaves this folder as the one place to find an ffmpeg.
        set_custom_ffmpeg_dir(folder);
        expected_tooltip =
            QStringLiteral("Using: ") + folder + QStringLiteral("/ffmpeg\nClick to change");
    } else if (setup == QLatin1String("real")) {
        // This row needs an ffmpeg installed on the machine that runs the test; the saved PATH is
        // what leads to it.
        qputenv("PATH", _saved_path);
    }

    MainWindow window(plain_pages({"presets"}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Until the check is over the button shows a passing text of its own, so nothing about the
    // final look can be read earlier.
    QVERIFY(settled(window));
    const auto *button = qobject_cast<const WrappingButton *>(window.ffmpeg_button());
    QVERIFY(button);
    // The whole text is painted: it wraps inside the sidebar instead of being cut at its edges.
    const QString painted = button->wrapped_text(button->width());
    // Wrapping puts line breaks in the place of spaces. Turning them back into spaces has to give
    // the full text, which shows that nothing was cut off. The copy is needed because replace()
    // works in place and the breaks are counted below.
    QCOMPARE(QString(painted).replace(u'\n', u' '), button->text());
    // One break more makes one line more: a text with two breaks has three lines and needs at
    // least three times the font's height.
    const int lines = int(painted.count(u'\n')) + 1;
    QVERIFY(button->height() >= lines * button->fontMetrics().height());
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    // Both looks share everything but the colour and the weight of the text.
    const QHash<QString, QString> look =
        test::style_rule(button->styleSheet(), QStringLiteral("QPushButton"));
    const QHash<QString, QString> shared{{"font-size", "10px"},
                                         {"padding", "8px 16px"},
                                         {"background", "transparent"},
                                         {"border", "none"},
                                         {"text-align", "center"}};
    for (auto it = shared.begin(); it != shared.end(); ++it)
        QVERIFY2(look.value(it.key()) == it.value(), qPrintable(button->styleSheet()));
    const QHash<QString, QString> hover =
        test::style_rule(button->styleSheet(), QStringLiteral("QPushButton:hover"));
    // Hovering may change the colour and nothing else. A change of padding or weight would make
    // the text move under the pointer.
    QCOMPARE(hover.keys(), QStringList{QStringLiteral("color")});
    QCOMPARE(hover.value(QStringLiteral("color")), TEXT_PRIMARY.toLower());
    if (setup == QLatin1String("none")) {
        QCOMPARE(button->text(), NOT_FOUND_TEXT);
        QCOMPARE(button->toolTip(),
                 QStringLiteral("Click to select FFmpeg installation directory"));
        QVERIFY(button->styleSheet().contains(QStringLiteral("color: ") + DANGER));
        QVERIFY(button->styleSheet().contains(QStringLiteral("font-weight: 700")));
        return;
    }
    QCOMPARE(button->text(), READY_TEXT);
    // Where the real ffmpeg is installed differs from machine to machine, so just the two ends of
    // its tooltip can be compared.
    if (expected_tooltip.isEmpty()) {
        QVERIFY2(button->toolTip().startsWith(QStringLiteral("Using: ")),
                 qPrintable(button->toolTip()));
        QVERIFY(button->toolTip().endsWith(QStringLiteral("ffmpeg\nClick to change")));
    } else {
        QCOMPARE(button->toolTip(), expected_tooltip);
    }
    QVERIFY(button->styleSheet().contains(QStringLiteral("color: ") + ACCENT3));
    QVERIFY(!button->styleSheet().contains(QStringLiteral("font-weight")));
}

void TestMainWindow::folder_choice_stores_bin_sub_folder()
{
    const QString install = _tmp->filePath(QStringLiteral("FFmpeg"));
    // The program lies in the bin folder, while the chooser below returns the folder above it. The
    // window has to look one level down and remember the folder where it found ffmpeg.
    fake_ffmpeg(install + QStringLiteral("/bin"));

    MainWindow window(plain_pages({"presets"}));
    QVERIFY(settled(window));
    QCOMPARE(window.ffmpeg_button()->text(), NOT_FOUND_TEXT);

    QString caption;
    QStringList opened_in;
    // Stands in for the folder dialog, which would block the test. It captures local variables by
    // reference and is called during the clicks below, while they are still alive.
    window.choose_directory = [&](QWidget *, const QString &text, const QString &dir) {
        caption = text;
        opened_in.append(dir);
        return install;
    };
    int warnings = 0;
    window.show_warning = [&](QWidget *, const QString &, const QString &) { ++warnings; };

    window.ffmpeg_button()->click();
    // The chosen folder is tried out in the background. The settings and the button are right only
    // after that has ended.
    QVERIFY(settled(window));

    QCOMPARE(caption, QStringLiteral("Select FFmpeg Directory (folder containing ffmpeg.exe)"));
    QCOMPARE(warnings, 0);
    QFile config(_settings + QStringLiteral("/config.json"));
    QVERIFY(config.open(QIODevice::ReadOnly));
    const auto json = nlohmann::ordered_json::parse(config.readAll().toStdString());
    // Compares the whole document and not just one value, so any further key written to the
    // settings would be noticed.
    QCOMPARE(QString::fromStdString(json.dump()),
             QString::fromStdString(nlohmann::ordered_json{
                 {"ffmpeg_dir", (install + QStringLiteral("/bin")).toStdString()}}
                                        .dump()));
    QCOMPARE(window.ffmpeg_button()->text(), READY_TEXT);
    QCOMPARE(window.ffmpeg_button()->toolTip(),
             QStringLiteral("Using: ") + install + QStringLiteral("/bin/ffmpeg\nClick to change"));

    // The dialog opened in no folder at first; the next time it opens in the remembered one.
    window.ffmpeg_button()->click();
    QVERIFY(settled(window));
    QCOMPARE(opened_in, (QStringList{QString(), install + QStringLiteral("/bin")}));
}

void TestMainWindow::folder_without_ffmpeg_warns_and_stores_nothing()
{
    const QString empty = _tmp->filePath(QStringLiteral("no ffmpeg here"));
    QDir().mkpath(empty);

    MainWindow window(plain_pages({"presets"}));
    QVERIFY(settled(window));
    QCOMPARE(window.ffmpeg_button()->text(), NOT_FOUND_TEXT);
    // From now on a search would succeed, so a refresh would show up on the button.
    put_ffmpeg_on_path(_tmp->filePath(QStringLiteral("on path")));
    window.choose_directory = [&](QWidget *, const QString &, const QString &) { return empty; };
    // Title and text go into one flat list. A second warning would add two more entries and fail
    // the comparison, so the number of warnings is checked along with the wording.
    QStringList shown;
    window.show_warning = [&](QWidget *, const QString &title, const QString &text) {
        shown << title << text;
    };

    window._configure_ffmpeg();
    QVERIFY(settled(window));

    QCOMPARE(shown,
             (QStringList{QStringLiteral("FFmpeg Not Found"),
                          QStringLiteral("No valid ffmpeg executable found in:\n") + empty +
                              QStringLiteral(
                                  "\n\nPlease select the directory containing ffmpeg.exe\n"
                                  "(usually the 'bin' folder inside your FFmpeg installation).\n\n"
                                  "Download FFmpeg from: https://ffmpeg.org/download.html")}));
    QVERIFY(!QFile::exists(_settings + QStringLiteral("/config.json")));
    // The button is left as it was: no refresh after a refused folder.
    QCOMPARE(window.ffmpeg_button()->text(), NOT_FOUND_TEXT);
    QCOMPARE(window.ffmpeg_button()->toolTip(),
             QStringLiteral("Click to select FFmpeg installation directory"));
    // The counter-check to the unchanged button above: the same search now succeeds, so the old
    // text stayed because no refresh took place and not because ffmpeg could not be found.
    window._update_ffmpeg_status();
    QVERIFY(settled(window));
    QCOMPARE(window.ffmpeg_button()->text(), READY_TEXT);
}

void TestMainWindow::cancelled_chooser_does_nothing()
{
    MainWindow window(plain_pages({"presets"}));
    QVERIFY(settled(window));
    QCOMPARE(window.ffmpeg_button()->text(), NOT_FOUND_TEXT);
    // From now on a search would succeed, so a refresh would show up on the button.
    put_ffmpeg_on_path(_tmp->filePath(QStringLiteral("on path")));
    // A folder dialog that is cancelled returns a null string, and so does this one.
    window.choose_directory = [](QWidget *, const QString &, const QString &) { return QString(); };
    int warnings = 0;
    window.show_warning = [&](QWidget *, const QString &, const QString &) { ++warnings; };

    window._configure_ffmpeg();
    QVERIFY(settled(window));

    QCOMPARE(warnings, 0);
    QVERIFY(!QFile::exists(_settings + QStringLiteral("/config.json")));
    // The button is left as it was: a cancelled chooser does not refresh it.
    QCOMPARE(window.ffmpeg_button()->text(), NOT_FOUND_TEXT);
    QCOMPARE(window.ffmpeg_button()->toolTip(),
             QStringLiteral("Click to select FFmpeg installation directory"));
    // Shows that a search would have succeeded all along, which gives the unchanged text above its
    // meaning.
    window._update_ffmpeg_status();
    QVERIFY(settled(window));
    QCOMPARE(window.ffmpeg_button()->text(), READY_TEXT);
}

void TestMainWindow::settings_write_failure_is_not_fatal()
{
    // A folder in the place of config.json makes writing the settings fail.
    QVERIFY(QDir().mkpath(_settings + QStringLiteral("/config.json")));
    const QString chosen = _tmp->filePath(QStringLiteral("chosen"));
    // The folder holds a working ffmpeg, so the choice passes its check and the trouble begins
    // with saving it.
    fake_ffmpeg(chosen);

    MainWindow window(plain_pages({"presets"}));
    QVERIFY(settled(window));
    QCOMPARE(window.ffmpeg_button()->text(), NOT_FOUND_TEXT);
    // From now on a search would succeed, so a refresh would show up on the button.
    qputenv("PATH", QFile::encodeName(chosen));

    window.choose_directory = [&](QWidget *, const QString &, const QString &) { return chosen; };
    QStringList warnings;
    window.show_warning = [&](QWidget *, const QString &title, const QString &text) {
        // Joined into one entry for each warning, so the size of the list is the number of
        // warnings and a single comparison covers both title and text.
        warnings << title + u'|' + text;
    };

    window._configure_ffmpeg();
    QVERIFY(settled(window));

    // The choice was dropped without a word: the user is told that it was not saved, and why.
    QCOMPARE(warnings.size(), 1);
    // Compares up to the path of the file. Whatever reason follows it is left open.
    QVERIFY2(warnings.first().startsWith(
                 QStringLiteral("Settings Not Saved|The FFmpeg folder could not be saved:\n"
                                "Cannot read the settings file ") +
                 _settings + QStringLiteral("/config.json")),
             qPrintable(warnings.first()));
    // The folder in the way must still be there: a failed save does not remove or replace it.
    QVERIFY(QFileInfo(_settings + QStringLiteral("/config.json")).isDir());
    QCOMPARE(window.ffmpeg_button()->text(), NOT_FOUND_TEXT);
}

// An ffmpeg whose -version takes seconds (a cold disk, a virus scanner) must not keep the window
// from showing: the check runs in the background and its verdict arrives later.
void TestMainWindow::window_paints_before_a_slow_version_check()
{
    const QString folder = _tmp->filePath(QStringLiteral("slow"));
    QVERIFY(QDir().mkpath(folder));
    // Calls sleep by its full path, because PATH is empty in this test and the shell would not
    // find it by name.
    test::write_script(folder + QStringLiteral("/ffmpeg"),
                       QStringLiteral("/bin/sleep 3\necho 'ffmpeg version 9.9-test'\n"));
    set_custom_ffmpeg_dir(folder);

    QElapsedTimer timer;
    // Started before the window is built, so that a check made inside the constructor would count
    // as well.
    timer.start();
    MainWindow window(plain_pages({"presets"}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Half of the script's three seconds: a window that waited for the answer could not get below
    // this limit.
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(window.ffmpeg_button()->text(), QStringLiteral("Checking FFmpeg\u2026"));
    QVERIFY(
        window.ffmpeg_button()->styleSheet().contains(QStringLiteral("color: ") + TEXT_SECONDARY));
    QVERIFY(window.checking_ffmpeg());

    // Runs the event loop while it waits, so the verdict can arrive. The limit is far above three
    // seconds, to allow for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(window.ffmpeg_button()->text(), READY_TEXT, 15000);
    // Shows that the verdict came from the script and was not given early. The 100 ms below three
    // seconds allow for differences between the clocks.
    QVERIFY2(timer.elapsed() >= 2900, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(window.ffmpeg_button()->toolTip(),
             QStringLiteral("Using: ") + folder + QStringLiteral("/ffmpeg\nClick to change"));
    QVERIFY(!window.checking_ffmpeg());
}

void TestMainWindow::closing_during_the_check_leaves_nothing_running_data()
{
    QTest::addColumn<bool>("destroy"); // destroy the window instead of closing it

    QTest::newRow("closed") << false;
    QTest::newRow("destroyed") << true;
}

void TestMainWindow::closing_during_the_check_leaves_nothing_running()
{
    QFETCH(bool, destroy);

    const QString folder = _tmp->filePath(QStringLiteral("hanging"));
    const QString pid_file = _tmp->filePath(QStringLiteral("pid"));
    QVERIFY(QDir().mkpath(folder));
    // exec keeps the process id, so the pid file names the very child that must be ended.
    test::write_script(folder + QStringLiteral("/ffmpeg"),
                       QStringLiteral("echo $$ > '%1'\nexec /bin/sleep 30\n").arg(pid_file));
    set_custom_ffmpeg_dir(folder);

    // Held by pointer, so that one of the rows can destroy the window in the middle of the test.
    auto window = std::make_unique<MainWindow>(plain_pages({"presets"}));
    window->show();
    const auto read_pid = [&pid_file] {
        return QString::fromLatin1(test::read_file(pid_file)).trimmed();
    };
    // Waits until the child has really started. Closing the window earlier might find nothing to
    // end and would prove nothing.
    QTRY_VERIFY(!read_pid().isEmpty());
    const QString pid = read_pid();
    QVERIFY(QFileInfo::exists(QStringLiteral("/proc/") + pid));

    QElapsedTimer timer;
    timer.start();
    if (destroy) {
        window.reset();
    } else {
        QVERIFY(window->close());
        // Checked without running the event loop in between: the check has to be over by the time
        // close() returns.
        QVERIFY(!window->checking_ffmpeg());
    }
    // The child would sleep for 30 seconds, so a return this quick means that it was ended and not
    // waited out.
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    // On Linux an ended process keeps its entry in /proc until its parent has collected it. A
    // missing entry therefore shows that the child was both ended and waited for.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/") + pid));
}

// --- closing ---------------------------------------------------------------------------------

void TestMainWindow::close_cancels_running_jobs()
{
    std::vector<PageDef> table{
        {QStringLiteral("presets"),
         QStringLiteral("Presets"),
         [](QWidget *) { return new JobPage; }},
        {QStringLiteral("convert"),
         QStringLiteral("Convert"),
         [](QWidget *) { return new JobPage; }},
        {QStringLiteral("trim"),
         QStringLiteral("Trim / Cut"),
         [](QWidget *) { return new JobPage; }},
        {QStringLiteral("about"), QStringLiteral("About"), [](QWidget *) { return new PlainPage; }},
    };
    MainWindow window(table);
    // The pages own these jobs. The pointers can still be read after close(), because closing
    // hides the window but does not destroy it or its pages here.
    auto *first = new TestJob(false);
    auto *second = new TestJob(false);
    auto *ended = new TestJob(false);
    static_cast<JobPage *>(window.stack()->widget(0))->start(first);
    static_cast<JobPage *>(window.stack()->widget(1))->start(second);
    static_cast<JobPage *>(window.stack()->widget(2))->start(ended);
    ended->release();
    // This job is over before the window closes. The last check of the test then shows that a
    // finished job is not sent a cancel request.
    QVERIFY(ended->wait(5000));
    window.show();
    QVERIFY(first->isRunning());
    QVERIFY(second->isRunning());

    QElapsedTimer timer;
    timer.start();
    QVERIFY(window.close());
    // Well below the roughly three seconds that a stubborn job is given in the next test: both
    // jobs react within milliseconds, so close() must return once they are done and not use up the
    // limit.
    QVERIFY(timer.elapsed() < 2500);

    QVERIFY(!window.isVisible());
    QVERIFY(first->is_cancelled());
    QVERIFY(first->isFinished());
    QVERIFY(second->is_cancelled());
    QVERIFY(second->isFinished());
    QVERIFY(!ended->is_cancelled());
}

void TestMainWindow::close_does_not_wait_past_limit()
{
    std::vector<PageDef> table{
        {QStringLiteral("presets"),
         QStringLiteral("Presets"),
         [](QWidget *) { return new JobPage; }},
    };
    MainWindow window(table);
    // Ignores the cancel request, so close() has to give up on it by its own time limit.
    auto *stubborn = new TestJob(true);
    static_cast<JobPage *>(window.stack()->widget(0))->start(stubborn);
    window.show();

    QElapsedTimer timer;
    timer.start();
    QVERIFY(window.close());
    const qint64 elapsed = timer.elapsed();

    QVERIFY(!window.isVisible());
    QVERIFY(stubborn->is_cancelled());
    // The window waits about three seconds for its jobs. The lower bound shows that the job was
    // given that time, and the upper one that closing does not hang on it.
    QVERIFY2(elapsed >= 2900 && elapsed < 4500, qPrintable(QString::number(elapsed)));
    // Giving up means leaving the thread alone: it was asked to stop, which is checked above, but
    // it was not killed.
    QVERIFY(stubborn->isRunning());
    // The page still owns the job; once it gives in, the window can go.
    stubborn->release();
    // Waits for the thread to end here, with a limit, before the window and its page are destroyed
    // on leaving the function.
    QVERIFY(stubborn->wait(5000));
}

// Supplies main() with a QApplication that exists before initTestCase() uses it. The include after
// it is needed because classes with Q_OBJECT are defined in a source file, not in a header, and
// their generated code has to be compiled together with them.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
