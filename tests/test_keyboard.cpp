// The keyboard alone: Ctrl+Q, Ctrl+O and a tab order from the top of every page down to its Start.
#include "app/engine/process/job.h"
#include "app/main_window.h"
#include "app/pages/advanced.h"
#include "app/pages/tool_page.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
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
    qApp->setStyleSheet(GLOBAL_STYLE);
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

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
