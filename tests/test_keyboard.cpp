// The keyboard alone: Ctrl+Q, Ctrl+O and a tab order from the top of every page down to its Start;
// and the mouse wheel, which changes a combo or spin box only while the box has the keyboard focus.
#include "app/engine/process/job.h"
#include "app/engine/queue/job_queue.h"
#include "app/main_window.h"
#include "app/pages/advanced.h"
#include "app/pages/tool_page.h"
#include "app/startup.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "app/widgets/queue/queue_view.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace reelsmith;

class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void tab_walks_down_to_start_data();
    void tab_walks_down_to_start();
    void ctrl_o_opens_the_input_dialog_of_the_shown_page_data();
    void ctrl_o_opens_the_input_dialog_of_the_shown_page();
    void space_on_a_focused_drop_zone_opens_its_dialog();
    void ctrl_q_closes_the_window_and_cancels_its_job();
    void start_and_cancel_hand_the_focus_to_each_other();
    void wheel_changes_a_box_only_while_it_has_the_focus_data();
    void wheel_changes_a_box_only_while_it_has_the_focus();
    void wheel_never_gives_a_box_the_focus();

private:
    std::unique_ptr<QTemporaryDir> _tmp;
};

namespace {

bool takes_tab_focus(const QWidget *widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

// The first widget of page that Tab can reach, in the page's focus chain.
QWidget *first_control(QWidget *page)
{
    for (QWidget *widget = page->nextInFocusChain(); widget != page;
         widget = widget->nextInFocusChain()) {
        if (page->isAncestorOf(widget) && takes_tab_focus(widget))
            return widget;
    }
    return nullptr;
}

QString describe(const QWidget *widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text += QStringLiteral(" \"") + button->text() + QLatin1Char('"');
    return text;
}

bool is_wheel_box(const QWidget *widget)
{
    return qobject_cast<const QComboBox *>(widget) ||
           qobject_cast<const QAbstractSpinBox *>(widget);
}

// The combo or spin box of page whose form row has that caption; nullptr when there is none.
QWidget *box_in_row(QWidget *page, const QString &caption)
{
    const QList<QWidget *> widgets = page->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (is_wheel_box(widget) && test::row_caption(widget) == caption)
            return widget;
    }
    return nullptr;
}

// What the box shows: a combo's current index, a spin box's text.
QString state_of(const QWidget *box)
{
    if (const auto *combo = qobject_cast<const QComboBox *>(box))
        return QString::number(combo->currentIndex());
    return static_cast<const QAbstractSpinBox *>(box)->text();
}

// One notch of the mouse wheel over the middle of widget (positive: away from the user).
void turn_wheel(QWidget *widget, int notch)
{
    const QPointF position = QRectF(widget->rect()).center();
    QWheelEvent wheel(position,
                      widget->mapToGlobal(position),
                      QPoint(),
                      QPoint(0, notch),
                      Qt::NoButton,
                      Qt::NoModifier,
                      Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(widget, &wheel);
}

bool show_active(MainWindow &window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

void TestKeyboard::initTestCase()
{
    test::install_destroyed_warning_guard();
    QApplication::setQuitOnLastWindowClosed(false);
    apply_application_look(*qApp);
}

void TestKeyboard::init()
{
    _tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(_tmp->isValid());
    test::use_settings_root(_tmp->filePath(QStringLiteral("appdata")));
}

void TestKeyboard::cleanup()
{
    _tmp.reset();
}

void TestKeyboard::cleanupTestCase()
{
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestKeyboard::tab_walks_down_to_start_data()
{
    QTest::addColumn<QString>("key");
    for (const PageDef &def : PAGE_DEFS) {
        if (def.key != QLatin1String("about"))
            QTest::newRow(qPrintable(def.key)) << def.key;
    }
}

// Tab from the page's first control reaches its Start button, never moving up the page on the way
// (the Advanced page's command field used to keep every Tab as a tab character).
void TestKeyboard::tab_walks_down_to_start()
{
    QFETCH(QString, key);
    MainWindow window;
    QVERIFY(show_active(window));
    window._nav_to(key);
    auto *page = qobject_cast<ToolPage *>(test::page_of(window, key));
    QVERIFY(page);
    QPushButton *start = test::runner_of(*page)->run_btn;
    // Positions in the scrolled content stay put while Tab scrolls the page.
    auto *scroll = page->findChild<QScrollArea *>();
    QVERIFY(scroll);
    QWidget *content = scroll->widget();

    QWidget *focused = first_control(content);
    QVERIFY(focused);
    focused->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), focused);
    QStringList walk{describe(focused)};
    for (int step = 0; step < 80 && focused != start; ++step) {
        const QRect before(focused->mapTo(content, QPoint(0, 0)), focused->size());
        QTest::keyClick(focused, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        QVERIFY2(next && content->isAncestorOf(next),
                 qPrintable(QStringLiteral("focus left the page after: ") + walk.join(" > ")));
        walk.append(describe(next));
        const QRect after(next->mapTo(content, QPoint(0, 0)), next->size());
        QVERIFY2(after.center().y() >= before.top(),
                 qPrintable(QStringLiteral("Tab moved up the page: ") + walk.join(" > ")));
        focused = next;
    }
    QVERIFY2(focused == start, qPrintable(walk.join(" > ")));
}

void TestKeyboard::ctrl_o_opens_the_input_dialog_of_the_shown_page_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("caption");
    QTest::newRow("presets") << "presets"
                             << "Select Files";
    QTest::newRow("convert") << "convert"
                             << "Select Files";
    QTest::newRow("trim") << "trim"
                          << "Select File";
    QTest::newRow("audio") << "audio"
                           << "Select File";
    QTest::newRow("filters") << "filters"
                             << "Select File";
    QTest::newRow("merge") << "merge"
                           << "Select Files";
    QTest::newRow("resize") << "resize"
                            << "Select File";
    QTest::newRow("screenshots") << "screenshots"
                                 << "Select File";
    QTest::newRow("metadata") << "metadata"
                              << "Select File";
    QTest::newRow("advanced: no input dialog") << "advanced"
                                               << "";
    QTest::newRow("about: no input dialog") << "about"
                                            << "";
}

void TestKeyboard::ctrl_o_opens_the_input_dialog_of_the_shown_page()
{
    QFETCH(QString, key);
    QFETCH(QString, caption);
    MainWindow window;
    QVERIFY(show_active(window));
    QStringList opened; // "page: caption"
    for (const PageDef &def : PAGE_DEFS) {
        QWidget *page = test::page_of(window, def.key);
        const QString name = def.key;
        if (auto *zone = page->findChild<FileDropZone *>()) {
            zone->open_file_dialog = [&opened,
                                      name](const QString &text, const QString &, const QString &) {
                opened.append(name + QStringLiteral(": ") + text);
                return QString();
            };
            zone->open_files_dialog =
                [&opened, name](const QString &text, const QString &, const QString &) {
                    opened.append(name + QStringLiteral(": ") + text);
                    return QStringList();
                };
        }
        if (auto *zone = page->findChild<MultiFileDropZone *>()) {
            zone->open_files_dialog =
                [&opened, name](const QString &text, const QString &, const QString &) {
                    opened.append(name + QStringLiteral(": ") + text);
                    return QStringList();
                };
        }
    }
    window._nav_to(key);
    // From anywhere in the window, also while a text field has the focus.
    if (auto *output = test::page_of(window, key)->findChild<OutputSelector *>()) {
        output->path_edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(output->path_edit));
    }
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                : static_cast<QWidget *>(&window),
                    Qt::Key_O,
                    Qt::ControlModifier);
    const QStringList expected =
        caption.isEmpty() ? QStringList() : QStringList{key + QStringLiteral(": ") + caption};
    QCOMPARE(opened, expected);
}

void TestKeyboard::space_on_a_focused_drop_zone_opens_its_dialog()
{
    MainWindow window;
    QVERIFY(show_active(window));
    window._nav_to("trim");
    auto *zone = test::page_of(window, "trim")->findChild<FileDropZone *>();
    int opened = 0;
    zone->open_file_dialog = [&](const QString &, const QString &, const QString &) {
        ++opened;
        return QString();
    };
    zone->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(zone->hasFocus());
    QTest::keyClick(zone, Qt::Key_Space);
    QTest::keyClick(zone, Qt::Key_Return);
    QTest::keyClick(zone, Qt::Key_A);
    QCOMPARE(opened, 2);
}

// Ctrl+Q ends the program the way the close button does: a running job is cancelled and its
// ffmpeg ended before the window goes.
void TestKeyboard::ctrl_q_closes_the_window_and_cancels_its_job()
{
    MainWindow window;
    QVERIFY(show_active(window));
    window._nav_to("advanced");
    auto *advanced = qobject_cast<AdvancedPage *>(test::page_of(window, "advanced"));
    advanced->cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -re -f lavfi -i testsrc=size=320x240:rate=25 -t 120 -f null -"));
    ProcessRunner *runner = test::runner_of(*advanced);
    QTest::mouseClick(runner->run_btn, Qt::LeftButton);
    Job *job = advanced->current_job();
    QVERIFY(job);
    QTRY_VERIFY(job->isRunning());
    QTest::qWait(300);

    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!window.isVisible());
    QVERIFY(job->is_cancelled());
    QVERIFY(job->isFinished());
}

// Start and Cancel swap places when a job starts and when it ends. Start used to be hidden while
// it had the focus, so that Qt handed the focus along the tab chain (Tab then went on from the top
// of the sidebar) and a second Space cancelled nothing; the same when the job ended.
void TestKeyboard::start_and_cancel_hand_the_focus_to_each_other()
{
    const test::JobTestFolder folder;
    QVERIFY(folder.is_valid());
    // An ffmpeg that runs until it is cancelled.
    QVERIFY(!folder.install_fake_ffmpeg(test::silent_for(30)).isEmpty());
    MainWindow window;
    QVERIFY(show_active(window));
    window._nav_to("advanced");
    auto *advanced = qobject_cast<AdvancedPage *>(test::page_of(window, "advanced"));
    advanced->cmd_edit->setPlainText(QStringLiteral("ffmpeg -f lavfi -i testsrc -f null -"));
    ProcessRunner *runner = test::runner_of(*advanced);
    runner->run_btn->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(runner->run_btn));

    QTest::keyClick(runner->run_btn, Qt::Key_Space);
    Job *job = advanced->current_job();
    QVERIFY(job);
    QTRY_VERIFY(folder.fake_ffmpeg_alive());
    QVERIFY(runner->run_btn->isHidden());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(runner->cancel_btn));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(job->isFinished());
    QTRY_VERIFY(!runner->run_btn->isHidden());
    QVERIFY(runner->cancel_btn->isHidden());
    QVERIFY(job->is_cancelled());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(runner->run_btn));
}

void TestKeyboard::wheel_changes_a_box_only_while_it_has_the_focus_data()
{
    QTest::addColumn<QString>("key");       // "queue" for the queue's view
    QTest::addColumn<QString>("caption");   // of the box's form row
    QTest::addColumn<QStringList>("first"); // caption and value of a combo to set first
    QTest::addColumn<int>("notch");

    QTest::newRow("convert: video codec combo") << "convert"
                                                << "Video Codec" << QStringList() << -120;
    QTest::newRow("convert: audio codec combo") << "convert"
                                                << "Audio Codec" << QStringList() << -120;
    QTest::newRow("screenshots: interval spin box")
        << "screenshots"
        << "Interval" << QStringList{"Mode", "interval"} << -120;
    QTest::newRow("queue: jobs at once spin box") << "queue" << QString() << QStringList() << 120;
}

// Scrolling a page with the wheel used to change every combo or spin box that slid under the
// pointer (and save the change): the Video Codec became "FFV1 (Lossless)" without a click, and
// the queue's "Run up to" went to 3. An unfocused box hands the wheel on to the page's scroll area.
void TestKeyboard::wheel_changes_a_box_only_while_it_has_the_focus()
{
    QFETCH(QString, key);
    QFETCH(QString, caption);
    QFETCH(QStringList, first);
    QFETCH(int, notch);
    MainWindow window;
    // Smaller than the pages' content, so that they scroll.
    window.resize(window.minimumSize());
    QVERIFY(show_active(window));
    QWidget *box = nullptr;
    QScrollBar *bar = nullptr;
    if (key == QLatin1String("queue")) {
        window.show_queue();
        box = window.queue_view()->jobs_at_once;
    } else {
        window._nav_to(key);
        QWidget *page = test::page_of(window, key);
        if (!first.isEmpty()) {
            auto *combo = qobject_cast<QComboBox *>(box_in_row(page, first[0]));
            QVERIFY(combo);
            QVERIFY(test::select_value(combo, first[1]));
        }
        box = box_in_row(page, caption);
        QVERIFY(box);
        auto *scroll = page->findChild<QScrollArea *>();
        QVERIFY(scroll);
        scroll->ensureWidgetVisible(box);
        bar = scroll->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // The page can still scroll the way the wheel turns.
        QVERIFY(notch < 0 ? bar->value() < bar->maximum() : bar->value() > bar->minimum());
    }
    QTRY_VERIFY(box->isVisible());
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    QVERIFY(!box->hasFocus());

    const QString before = state_of(box);
    const int jobs_at_once = window.queue()->jobs_at_once();
    const int scrolled_from = bar ? bar->value() : 0;
    turn_wheel(box, notch);
    QCOMPARE(state_of(box), before);
    if (bar)
        QVERIFY2(notch < 0 ? bar->value() > scrolled_from : bar->value() < scrolled_from,
                 qPrintable(QString::number(bar->value())));
    QCOMPARE(window.queue()->jobs_at_once(), jobs_at_once);

    // A click gives the box the focus (a combo's list opens and is closed again); from then on
    // the wheel changes it, and the page stays put.
    QTest::mouseClick(box, Qt::LeftButton, {}, QRect(QPoint(0, 0), box->size()).center());
    if (auto *combo = qobject_cast<QComboBox *>(box))
        combo->hidePopup();
    QTRY_VERIFY(box->hasFocus());
    const int scrolled_to = bar ? bar->value() : 0;
    turn_wheel(box, notch);
    QVERIFY2(state_of(box) != before, qPrintable(state_of(box)));
    if (bar)
        QCOMPARE(bar->value(), scrolled_to);
}

// Qt gives a box with Qt::WheelFocus the focus when the wheel merely passes over it, after which
// it would take the wheel; every combo and spin box of every page and of the queue's view has
// Qt::StrongFocus instead (Tab and a click still reach it).
void TestKeyboard::wheel_never_gives_a_box_the_focus()
{
    MainWindow window;
    QVERIFY(show_active(window));
    QStringList wrong;
    int boxes = 0;
    const auto look_at = [&](QWidget *shown, const QString &name) {
        const QList<QWidget *> widgets = shown->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            if (!is_wheel_box(widget))
                continue;
            ++boxes;
            if (widget->focusPolicy() != Qt::StrongFocus)
                wrong.append(name + QStringLiteral(": ") + describe(widget) + QStringLiteral(" ") +
                             test::row_caption(widget));
        }
    };
    for (const PageDef &def : PAGE_DEFS) {
        window._nav_to(def.key);
        look_at(test::page_of(window, def.key), def.key);
    }
    window.show_queue();
    look_at(window.queue_view(), QStringLiteral("queue"));
    QCOMPARE(wrong, QStringList());
    QVERIFY(boxes > 0);
}

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
