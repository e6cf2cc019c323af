// The queue view (its rows and buttons), the sidebar's "Queue" button and the queue of the main
// window: restored after the start, shut down at the close.
#include "app/engine/queue/job_queue.h"
#include "app/engine/system/settings.h"
#include "app/main_window.h"
#include "app/styles.h"
#include "app/widgets/queue/queue_view.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace reelsmith;

// Drives a job queue and its table through clicks and key presses, and checks after each step that
// the queue, the table's cells and the buttons agree. Tests of the view alone build a JobQueue on
// a new file from _queue_file() and hand it to a QueueView; the window tests use a MainWindow,
// whose queue lives in the default queue file. Jobs come from _clip_plan() and run only once a
// test starts the queue, so the others need no finished clip. Qt Test calls initTestCase() first
// and cleanupTestCase() last, and feeds a test from the rows of the function of the same name
// ending in _data.
class TestQueueView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rows_show_the_jobs();
    void move_up_and_down_change_the_order();
    void a_dropped_row_lands_where_it_was_dropped_data();
    void a_dropped_row_lands_where_it_was_dropped();
    void buttons_follow_the_selected_job_data();
    void buttons_follow_the_selected_job();
    void a_running_job_is_paused_resumed_cancelled_and_started_again_never_removed();
    void start_again_is_refused_while_another_job_plans_the_output();
    void clear_finished_keeps_the_waiting_jobs();
    void open_folder_opens_a_done_jobs_folder();
    void tab_reaches_the_buttons();
    void a_move_to_the_end_hands_the_focus_to_the_table_data();
    void a_move_to_the_end_hands_the_focus_to_the_table();
    void the_sidebar_button_counts_the_waiting_jobs();
    void the_window_keeps_the_jobs_at_once_in_the_settings();
    void the_window_restores_the_queue_after_it_is_shown();
    void a_queue_file_that_cannot_be_read_is_said_so();

private:
    // A plan that makes a short clip at output with the real ffmpeg (or fails, with a missing
    // input).
    static JobPlan _clip_plan(const QString &output, bool fails = false);

    QTemporaryDir _dir;
    int _files = 0;
    // The counter goes up on each call, so no queue finds the jobs of an earlier test. Two calls
    // in one test give two different files: to reopen a queue, keep the path.
    QString _queue_file() { return _dir.filePath(QStringLiteral("queue %1.json").arg(++_files)); }
};

void TestQueueView::initTestCase()
{
    // Comes before the first view is built, since cleanupTestCase() fails the run if the list of
    // warnings holds anything by then.
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    // The views here change the settings ("Run up to N jobs at once"): a folder of their own.
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);
}

void TestQueueView::cleanupTestCase()
{
    // Checked once after all tests, so a failure here does not tell which test caused the warning;
    // the joined texts are printed to help find it.
    QVERIFY2(test::destroyed_warnings().isEmpty(),
             qPrintable(test::destroyed_warnings().join('\n')));
}

// The source is ffmpeg's own test picture, so no input file is needed: 0.5 s at 10 frames a second
// makes 5 frames. With fails set, ffmpeg gets an input path that does not exist and ends with an
// error, which leads the job to Failed.
JobPlan TestQueueView::_clip_plan(const QString &output, bool fails)
{
    const QStringList source =
        fails ? QStringList{"-i", QStringLiteral("/nonexistent/missing.mp4")}
              : QStringList{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=0.5"};
    // The output path appears three times, as ffmpeg's last argument, as the task's output and as
    // the plan's output, and the three must agree. The 0.5 repeats the duration asked of the test
    // picture.
    return {.tasks = {{source + QStringList{"-pix_fmt", "yuv420p", output}, 0.5, output}},
            .output = output};
}

void TestQueueView::rows_show_the_jobs()
{
    // Declared before the view, here and in the other tests, so that it is destroyed after the
    // view that was given its address.
    JobQueue queue(_queue_file());
    const QString output = _dir.filePath(QStringLiteral("rows/out.mp4"));
    // The input path need not exist: this test never starts the queue, it only looks at how the
    // entry is shown.
    queue.add(QStringLiteral("Trim / Cut"), _clip_plan(output), {QStringLiteral("/media/in.mov")});
    QueueView view(&queue);
    QCOMPARE(view.table->columnCount(), 6);
    QStringList headers;
    for (int column = 0; column < view.table->columnCount(); ++column)
        headers << view.table->horizontalHeaderItem(column)->text();
    QCOMPARE(headers, (QStringList{"Page", "Input", "Output", "State", "Progress", "Time Left"}));
    QCOMPARE(view.table->rowCount(), 1);
    QCOMPARE(view.table->item(0, QueueTable::PAGE)->text(), QStringLiteral("Trim / Cut"));
    // File names in the cells, the whole paths in their tool tips.
    QCOMPARE(view.table->item(0, QueueTable::INPUT)->text(), QStringLiteral("in.mov"));
    QCOMPARE(view.table->item(0, QueueTable::INPUT)->toolTip(), QStringLiteral("/media/in.mov"));
    QCOMPARE(view.table->item(0, QueueTable::OUTPUT)->text(), QStringLiteral("out.mp4"));
    QCOMPARE(view.table->item(0, QueueTable::OUTPUT)->toolTip(), output);
    QCOMPARE(view.table->item(0, QueueTable::STATE)->text(), QStringLiteral("Waiting"));
    QCOMPARE(view.table->dragDropMode(), QAbstractItemView::InternalMove);
    // A job added later appears at once.
    queue.add(QStringLiteral("Audio"), _clip_plan(output + ".2.mp4"), {QStringLiteral("b.mp4")});
    // Compared directly after add(), with no turn of the event loop between, so the table has to
    // take up the new job within that call.
    QCOMPARE(view.table->rowCount(), 2);
    QCOMPARE(view.table->item(1, QueueTable::PAGE)->text(), QStringLiteral("Audio"));
}

void TestQueueView::move_up_and_down_change_the_order()
{
    JobQueue queue(_queue_file());
    for (const char *name : {"a.mp4", "b.mp4", "c.mp4"})
        queue.add(QStringLiteral("Convert"), _clip_plan(_dir.filePath(name)), {name});
    QueueView view(&queue);
    // Reads the order from the queue and not from the table, so a move that only rearranged the
    // rows on screen would fail.
    const auto order = [&queue] {
        QStringList names;
        for (const QueueEntry &entry : queue.entries())
            names << entry.input;
        return names;
    };

    // Starts on c.mp4 in the last row, where there is nothing to move down to. Two moves up take
    // it from row 2 over row 1 to row 0, and one move down puts it back in row 1.
    view.select_row(2);
    QVERIFY(!view.down_btn->isEnabled());
    QTest::mouseClick(view.up_btn, Qt::LeftButton);
    QCOMPARE(order(), (QStringList{"a.mp4", "c.mp4", "b.mp4"}));
    // The moved job stays selected: a second click moves it on.
    QTest::mouseClick(view.up_btn, Qt::LeftButton);
    QCOMPARE(order(), (QStringList{"c.mp4", "a.mp4", "b.mp4"}));
    QCOMPARE(view.table->currentRow(), 0);
    QVERIFY(!view.up_btn->isEnabled());
    QTest::mouseClick(view.down_btn, Qt::LeftButton);
    QCOMPARE(order(), (QStringList{"a.mp4", "c.mp4", "b.mp4"}));
    QCOMPARE(view.table->item(1, QueueTable::INPUT)->text(), QStringLiteral("c.mp4"));

    // Delete removes the selected waiting job; the next one takes its place in the selection.
    view.table->setFocus();
    QTest::keyClick(view.table, Qt::Key_Delete);
    QCOMPARE(order(), (QStringList{"a.mp4", "b.mp4"}));
    // c.mp4 was in row 1 of three; after its removal b.mp4 has moved up into row 1 and is the
    // current job. The click on Remove below relies on this: without a selected job it would leave
    // the list at two.
    QCOMPARE(view.table->currentRow(), 1);
    QTest::mouseClick(view.remove_btn, Qt::LeftButton);
    QCOMPARE(order(), (QStringList{"a.mp4"}));
}

void TestQueueView::a_dropped_row_lands_where_it_was_dropped_data()
{
    // "from" is the dragged row, "over" the row under the pointer (-1 for none), "below" whether
    // the pointer is in that row's lower half, and "to" the row the job ends up in, counted with
    // the dragged row already taken out.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("over");
    QTest::addColumn<bool>("below");
    QTest::addColumn<int>("to");

    // Four rows.
    QTest::newRow("first over the upper half of the third: before it") << 0 << 2 << false << 1;
    // Dropping after row 2 means the gap before row 3; taking row 0 out first shifts that gap up
    // by one, so the job lands in row 2. A drag upwards, as in the next two cases, has no such
    // shift.
    QTest::newRow("first over the lower half of the third: after it") << 0 << 2 << true << 2;
    QTest::newRow("last over the upper half of the first: first") << 3 << 0 << false << 0;
    QTest::newRow("last over the lower half of the first: second") << 3 << 0 << true << 1;
    QTest::newRow("over itself: stays") << 1 << 1 << false << 1;
    // The gap below row 1 is the one directly above row 2, where the dragged job already is, so
    // nothing changes.
    QTest::newRow("over the lower half of the row above: stays") << 2 << 1 << true << 2;
    QTest::newRow("below the last row: last") << 0 << -1 << false << 3;
    QTest::newRow("over the lower half of the last row: last") << 1 << 3 << true << 3;
}

void TestQueueView::a_dropped_row_lands_where_it_was_dropped()
{
    QFETCH(int, from);
    QFETCH(int, over);
    QFETCH(bool, below);
    QFETCH(int, to);
    // The 4 is the number of rows. The calculation is called directly, without a drag, so these
    // cases do not depend on pixel positions or on a shown window.
    QCOMPARE(queue_drop_row(from, over, below, 4), to);
}

void TestQueueView::buttons_follow_the_selected_job_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QStringList>("enabled");

    QTest::newRow("nothing selected") << false << QStringList{"Start Queue"};
    // The only job is both first and last, so the two move buttons stay disabled even though it is
    // selected.
    QTest::newRow("a waiting job") << true << QStringList{"Start Queue", "Remove"};
}

void TestQueueView::buttons_follow_the_selected_job()
{
    QFETCH(bool, selected);
    QFETCH(QStringList, enabled);

    JobQueue queue(_queue_file());
    queue.add(QStringLiteral("Convert"), _clip_plan(_dir.filePath("w.mp4")), {"w.mp4"});
    QueueView view(&queue);
    // Row -1 stands for no selection.
    view.select_row(selected ? 0 : -1);
    QStringList found;
    // The order of this list matters: the texts are collected in it and compared as a list, so the
    // expected names in the data rows have to follow the same order.
    for (QPushButton *button : {view.start_btn,
                                view.stop_btn,
                                view.clear_btn,
                                view.up_btn,
                                view.down_btn,
                                view.remove_btn,
                                view.pause_btn,
                                view.cancel_btn,
                                view.retry_btn,
                                view.open_btn}) {
        if (button->isEnabled())
            found << button->text();
    }
    QCOMPARE(found, enabled);
}

void TestQueueView::a_running_job_is_paused_resumed_cancelled_and_started_again_never_removed()
{
    test::JobTestFolder folder;
    QVERIFY(folder.is_valid());
    // Stands in for the real program and keeps running without output, so the job stays Running
    // while the buttons are checked. A real clip of half a second could be finished before the
    // first click.
    folder.install_fake_ffmpeg(test::silent_for(30));
    JobQueue queue(_queue_file());
    const QString output = folder.path(QStringLiteral("hang.mp4"));
    queue.add(QStringLiteral("Convert"), _clip_plan(output), {"in.mp4"});
    QueueView view(&queue);
    view.show();
    QTest::mouseClick(view.start_btn, Qt::LeftButton);
    // The state changes while events are processed, so it is polled for instead of compared at
    // once.
    QTRY_COMPARE(queue.entries()[0].state, QueueState::Running);
    QVERIFY(!view.start_btn->isEnabled());
    QVERIFY(view.stop_btn->isEnabled());
    view.select_row(0);
    QCOMPARE(view.table->item(0, QueueTable::STATE)->text(), QStringLiteral("Running"));
    QVERIFY(!view.remove_btn->isEnabled());
    QVERIFY(view.pause_btn->isEnabled());
    QCOMPARE(view.pause_btn->text(), QStringLiteral("Pause"));
    QVERIFY(view.cancel_btn->isEnabled());
    QVERIFY(!view.retry_btn->isEnabled());
    // Delete asks to remove it all the same: refused, and said so.
    view.table->setFocus();
    QTest::keyClick(view.table, Qt::Key_Delete);
    QCOMPARE(queue.entries().size(), std::size_t(1));
    // isVisibleTo() asks whether the label would show when the view does, so the check does not
    // depend on the window system having drawn the window yet.
    QVERIFY(view.status_label->isVisibleTo(&view));
    QCOMPARE(view.status_label->text(),
             QStringLiteral("A running job cannot be removed. Cancel it first."));
    QVERIFY(view.status_label->styleSheet().contains(DANGER));

    // One button both pauses and resumes, and its text follows the state. The wait for Paused
    // keeps the second click from arriving while the job still counts as Running.
    QTest::mouseClick(view.pause_btn, Qt::LeftButton);
    QTRY_COMPARE(queue.entries()[0].state, QueueState::Paused);
    QCOMPARE(view.table->item(0, QueueTable::STATE)->text(), QStringLiteral("Paused"));
    QCOMPARE(view.pause_btn->text(), QStringLiteral("Resume"));
    QVERIFY(!view.remove_btn->isEnabled());
    QTest::mouseClick(view.pause_btn, Qt::LeftButton);
    QTRY_COMPARE(queue.entries()[0].state, QueueState::Running);
    QCOMPARE(view.pause_btn->text(), QStringLiteral("Pause"));

    // The queue is stopped before the job is cancelled. Otherwise the job started again below
    // could run at once, and the check for Waiting right after the click would not hold.
    QTest::mouseClick(view.stop_btn, Qt::LeftButton);
    QTest::mouseClick(view.cancel_btn, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(queue.entries()[0].state, QueueState::Cancelled, 10000);
    // The state alone does not prove that the process has ended, so the fake ffmpeg itself is
    // looked for as well.
    QTRY_VERIFY(!folder.fake_ffmpeg_alive());
    QVERIFY(view.retry_btn->isEnabled());
    QVERIFY(view.remove_btn->isEnabled());
    QVERIFY(view.clear_btn->isEnabled());
    QTest::mouseClick(view.retry_btn, Qt::LeftButton);
    QCOMPARE(queue.entries()[0].state, QueueState::Waiting);
    QCOMPARE(view.table->item(0, QueueTable::STATE)->text(), QStringLiteral("Waiting"));
}

void TestQueueView::start_again_is_refused_while_another_job_plans_the_output()
{
    // A failed job started again beside a later job planned to its output: both wrote x.mp4.
    const QString folder = _dir.filePath(QStringLiteral("again"));
    QVERIFY(QDir().mkpath(folder));
    const QString output = QDir(folder).filePath(QStringLiteral("x.mp4"));
    JobQueue queue(_queue_file());
    // Planned with a missing input, so that the job fails and can then be started again.
    queue.add(QStringLiteral("Convert"), _clip_plan(output, true), {"a"});
    QueueView view(&queue);
    view.show();
    // Connected before the start, so that no finished job goes uncounted.
    QSignalSpy finished(&queue, &JobQueue::job_finished);
    QTest::mouseClick(view.start_btn, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(queue.entries()[0].state, QueueState::Failed);
    // Stopped before the second job is added, so that this job keeps waiting and still plans to
    // write x.mp4 when the first one is started again.
    QTest::mouseClick(view.stop_btn, Qt::LeftButton);
    queue.add(QStringLiteral("Convert"), _clip_plan(output), {"b"});

    view.select_row(0);
    // The button stays enabled for a failed job whose output is taken: the clash is found only on
    // the click, which leaves the state at Failed and names the file in the message.
    QVERIFY(view.retry_btn->isEnabled());
    QTest::mouseClick(view.retry_btn, Qt::LeftButton);
    QCOMPARE(queue.entries()[0].state, QueueState::Failed);
    QVERIFY(view.status_label->isVisibleTo(&view));
    QCOMPARE(
        view.status_label->text(),
        QStringLiteral("'x.mp4' will be written by a job in the queue. Select another folder."));
    QVERIFY(view.status_label->styleSheet().contains(DANGER));
}

void TestQueueView::clear_finished_keeps_the_waiting_jobs()
{
    const QString folder = _dir.filePath(QStringLiteral("clear"));
    // ffmpeg does not create the folder of its output, and the first job here has to succeed.
    QVERIFY(QDir().mkpath(folder));
    JobQueue queue(_queue_file());
    queue.add(QStringLiteral("Convert"), _clip_plan(QDir(folder).filePath("done.mp4")), {"d"});
    queue.add(QStringLiteral("Convert"), _clip_plan(QDir(folder).filePath("x.mp4"), true), {"f"});
    QueueView view(&queue);
    QSignalSpy finished(&queue, &JobQueue::job_finished);
    QTest::mouseClick(view.start_btn, Qt::LeftButton);
    // A failed job counts as finished too, so one done and one failed job give 2.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
    QCOMPARE(queue.entries()[0].state, QueueState::Done);
    QCOMPARE(queue.entries()[1].state, QueueState::Failed);
    QCOMPARE(view.table->item(0, QueueTable::PROGRESS)->text(), QStringLiteral("100%"));
    QCOMPARE(view.table->item(1, QueueTable::STATE)->text(), QStringLiteral("Failed"));
    // The failure's message is the state's tool tip.
    QVERIFY(!view.table->item(1, QueueTable::STATE)->toolTip().isEmpty());
    // Keeps the job added next at Waiting; a queue still started could run it, and Clear would
    // then meet a running or finished job.
    QTest::mouseClick(view.stop_btn, Qt::LeftButton);
    queue.add(QStringLiteral("Audio"), _clip_plan(QDir(folder).filePath("later.mp4")), {"w"});

    QVERIFY(view.clear_btn->isEnabled());
    QTest::mouseClick(view.clear_btn, Qt::LeftButton);
    QCOMPARE(queue.entries().size(), std::size_t(1));
    QCOMPARE(queue.entries()[0].input, QStringLiteral("w"));
    QCOMPARE(view.table->rowCount(), 1);
    QVERIFY(!view.clear_btn->isEnabled());
}

void TestQueueView::open_folder_opens_a_done_jobs_folder()
{
    const QString folder = _dir.filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkpath(folder));
    JobQueue queue(_queue_file());
    queue.add(QStringLiteral("Trim / Cut"), _clip_plan(QDir(folder).filePath("o.mp4")), {"o"});
    queue.add(QStringLiteral("Trim / Cut"), _clip_plan(QDir(folder).filePath("p.mp4")), {"p"});
    QueueView view(&queue);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QList<QUrl> opened;
    // Replaces the opening of the folder by a record of the address, so that no file manager
    // starts during the test. Returning true reports that the folder was opened.
    view.open_url = [&opened](const QUrl &url) {
        opened << url;
        return true;
    };
    view.select_row(0);
    QVERIFY(!view.open_btn->isEnabled());
    QSignalSpy finished(&queue, &JobQueue::job_finished);
    queue.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
    queue.stop_after_running();
    view.select_row(0);
    QVERIFY(view.open_btn->isEnabled());
    QTest::mouseClick(view.open_btn, Qt::LeftButton);
    QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(folder)}));
    // A double click on a done row does the same; on the others nothing.
    const QRect cell = view.table->visualItemRect(view.table->item(0, QueueTable::OUTPUT));
    // A real double click begins with a single one, so both are sent. The count goes from 1, left
    // by the button, to 2: the single click opens nothing. The rectangle is in the viewport's
    // coordinates, hence the viewport as the target.
    QTest::mouseClick(view.table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view.table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(opened.size(), 2);
    // The queue has been stopped, so this job stays waiting in row 2 and has no finished output to
    // open.
    queue.add(QStringLiteral("Trim / Cut"), _clip_plan(QDir(folder).filePath("q.mp4")), {"q"});
    const QRect waiting = view.table->visualItemRect(view.table->item(2, QueueTable::OUTPUT));
    QTest::mouseClick(view.table->viewport(), Qt::LeftButton, {}, waiting.center());
    QTest::mouseDClick(view.table->viewport(), Qt::LeftButton, {}, waiting.center());
    QCOMPARE(opened.size(), 2);
}

void TestQueueView::tab_reaches_the_buttons()
{
    JobQueue queue(_queue_file());
    QueueView view(&queue);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The element type is spelled out because the list mixes buttons, a spin box and a table, from
    // which the compiler could not deduce one common type.
    for (QWidget *widget : std::initializer_list<QWidget *>{view.start_btn,
                                                            view.stop_btn,
                                                            view.clear_btn,
                                                            view.jobs_at_once,
                                                            view.table,
                                                            view.up_btn,
                                                            view.down_btn,
                                                            view.remove_btn,
                                                            view.pause_btn,
                                                            view.cancel_btn,
                                                            view.retry_btn,
                                                            view.open_btn}) {
        // Tests a single bit, which the stronger focus policies contain too. It shows that Tab may
        // stop at the widget, not in which order the widgets are reached.
        QVERIFY2(widget->focusPolicy() & Qt::TabFocus, qPrintable(widget->objectName()));
    }
    QCOMPARE(view.jobs_at_once->minimum(), 1);
    QCOMPARE(view.jobs_at_once->maximum(), std::max(1, QThread::idealThreadCount()));
    view.jobs_at_once->setValue(view.jobs_at_once->maximum());
    QCOMPARE(queue.jobs_at_once(), view.jobs_at_once->maximum());
}

void TestQueueView::a_move_to_the_end_hands_the_focus_to_the_table_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("order"); // after two presses of Space
    // The test starts on b.mp4 in the middle row, so one press reaches either end: down gives a,
    // c, b and up gives b, a, c. The second press must change nothing.
    QTest::newRow("down to the bottom") << "down" << QStringList{"a.mp4", "c.mp4", "b.mp4"};
    QTest::newRow("up to the top") << "up" << QStringList{"b.mp4", "a.mp4", "c.mp4"};
}

// Space on a move button that disables itself at the end must not go on to Remove.
void TestQueueView::a_move_to_the_end_hands_the_focus_to_the_table()
{
    QFETCH(QString, button);
    QFETCH(QStringList, order);
    JobQueue queue(_queue_file());
    for (const char *name : {"a.mp4", "b.mp4", "c.mp4"})
        queue.add(QStringLiteral("Convert"), _clip_plan(_dir.filePath(name)), {name});
    QueueView view(&queue);
    view.show();
    view.activateWindow();
    // Qt reports a focus widget only for an active window, so without this wait the comparison
    // with the table could fail by chance.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    view.select_row(1);
    QPushButton *move = button == QLatin1String("down") ? view.down_btn : view.up_btn;
    move->setFocus(Qt::TabFocusReason);
    QTest::keyClick(move, Qt::Key_Space);
    QVERIFY(!move->isEnabled());
    QCOMPARE(QApplication::focusWidget(), view.table);
    // Goes to whichever widget has the focus, as a real key press would. Had the focus passed to
    // Remove, the job just moved would be gone and only two names would be left.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);

    QStringList names;
    for (const QueueEntry &entry : queue.entries())
        names << entry.input;
    QCOMPARE(names, order);
}

void TestQueueView::the_sidebar_button_counts_the_waiting_jobs()
{
    test::JobTestFolder folder;
    QVERIFY(folder.is_valid());
    // Never shown here, so no saved queue is restored and the counts below come from the added
    // jobs alone.
    MainWindow window;
    SidebarButton *button = window.queue_button();
    QCOMPARE(button->text(), QStringLiteral("  Queue"));
    QCOMPARE(button->icon_name(), QStringLiteral("queue"));
    QCOMPARE(MainWindow::queue_button_text(3), QStringLiteral("Queue (3)"));
    // At the bottom of the sidebar, right above the FFmpeg status.
    QLayout *sidebar = button->parentWidget()->layout();
    // indexOf() gives -1 for a widget outside the layout, and -1 + 1 is 0, so the comparison also
    // fails if both buttons are missing from the sidebar.
    QCOMPARE(sidebar->indexOf(button) + 1, sidebar->indexOf(window.ffmpeg_button()));
    QVERIFY(!window.nav_buttons().contains(button));
    QCOMPARE(window.page_map().size(), int(PAGE_DEFS.size()));

    window.queue()->add(QStringLiteral("Convert"), _clip_plan(folder.path("a.mp4")), {"a"});
    window.queue()->add(QStringLiteral("Convert"), _clip_plan(folder.path("b.mp4")), {"b"});
    QCOMPARE(button->text(), QStringLiteral("  Queue (2)"));
    window.queue()->remove(window.queue()->entries()[0].id);
    QCOMPARE(button->text(), QStringLiteral("  Queue (1)"));

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(window.stack()->currentWidget(), window.queue_view());
    QVERIFY(button->isChecked());
    // The queue's button is not among the navigation buttons, yet only one entry of the sidebar
    // may look chosen, so both directions are checked: to the queue here and back to a page below.
    for (SidebarButton *nav : window.nav_buttons())
        QVERIFY(!nav->isChecked());
    window._nav_to(QStringLiteral("trim"));
    QVERIFY(!button->isChecked());
    QCOMPARE(window.stack()->currentWidget(), test::page_of(window, QStringLiteral("trim")));
}

void TestQueueView::the_window_keeps_the_jobs_at_once_in_the_settings()
{
    test::JobTestFolder folder;
    QVERIFY(folder.is_valid());
    // With one core the spin box ends at 1 and would cut the 2 set below down to 1.
    if (QThread::idealThreadCount() < 2)
        QSKIP("one core: the spin box holds 1 only");
    {
        // The inner block destroys the first window before the second is built, so the 2 read
        // afterwards can only come from the settings.
        MainWindow window;
        QCOMPARE(window.queue_view()->jobs_at_once->value(), 1);
        window.queue_view()->jobs_at_once->setValue(2);
        QCOMPARE(window.queue()->jobs_at_once(), 2);
        QCOMPARE(get_jobs_at_once(), 2);
    }
    MainWindow again;
    QCOMPARE(again.queue()->jobs_at_once(), 2);
    QCOMPARE(again.queue_view()->jobs_at_once->value(), 2);
}

void TestQueueView::the_window_restores_the_queue_after_it_is_shown()
{
    test::JobTestFolder folder;
    QVERIFY(folder.is_valid());
    {
        // Writes the queue file as an earlier session would have, and is destroyed before the
        // window opens the same file. It is never started, so the three jobs are saved as waiting.
        JobQueue saved(JobQueue::default_queue_file());
        for (const char *name : {"a.mp4", "b.mp4", "c.mp4"})
            saved.add(QStringLiteral("Resize"), _clip_plan(folder.path(name)), {name});
    }
    QVERIFY(QFileInfo(JobQueue::default_queue_file())
                .absoluteFilePath()
                .startsWith(QFileInfo(folder.settings_dir()).absoluteFilePath()));

    MainWindow window;
    // Nothing is read before the window is on screen.
    QVERIFY(window.queue()->entries().empty());
    window.show();
    QTRY_COMPARE(window.queue()->entries().size(), std::size_t(3));
    QCOMPARE(window.queue_view()->status_label->text(),
             QStringLiteral("Restored 3 jobs from the last session."));
    QVERIFY(!window.queue_view()->status_label->styleSheet().contains(DANGER));
    QCOMPARE(window.queue_button()->text(), QStringLiteral("  Queue (3)"));
    // Restored stopped.
    QVERIFY(!window.queue()->is_started());
    QCOMPARE(window.queue()->active_count(), 0);
    QCOMPARE(window.queue_view()->table->rowCount(), 3);
    // The second number counts the interrupted jobs; at 0 the part in brackets is left out, and
    // one job takes the singular.
    QCOMPARE(QueueView::restored_text(1, 0),
             QStringLiteral("Restored 1 job from the last session."));
    QCOMPARE(QueueView::restored_text(3, 1),
             QStringLiteral("Restored 3 jobs from the last session (1 interrupted)."));

    // Closing with waiting jobs asks nothing and keeps them.
    window.close();
    // Reads the file with a new queue, since the closed window still has its entries in memory and
    // would prove nothing about what was saved.
    JobQueue again(JobQueue::default_queue_file());
    QCOMPARE(again.restore().jobs, 3);
}

void TestQueueView::a_queue_file_that_cannot_be_read_is_said_so()
{
    test::JobTestFolder folder;
    QVERIFY(folder.is_valid());
    QVERIFY(QDir().mkpath(QFileInfo(JobQueue::default_queue_file()).absolutePath()));
    // Text that breaks off inside an object, so parsing it as JSON has to fail.
    QVERIFY(test::write_file(JobQueue::default_queue_file(), "{ not json"));
    MainWindow window;
    window.show();
    // Polled because the file is read only after the window is shown. The queue's page need not be
    // the current one, so visibility is asked relative to the view, and a text in the label is
    // enough.
    QTRY_VERIFY(window.queue_view()->status_label->isVisibleTo(window.queue_view()) ||
                !window.queue_view()->status_label->text().isEmpty());
    // The colour tells the error from the notice about restored jobs, which uses the same label
    // without it.
    QVERIFY(window.queue_view()->status_label->styleSheet().contains(DANGER));
    QVERIFY(window.queue()->entries().empty());
}

// The class with Q_OBJECT is declared in a source file and not in a header, so the generated moc
// code has to be included below it; without that the program does not link.
QTEST_MAIN(TestQueueView)
#include "test_queue_view.moc"
