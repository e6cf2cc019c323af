/*
 * Drives the ProcessRunner panel and its LogConsole the way a page and a job would, then compares
 * the widgets' text, styles, sizes and pixels with what they must show. The panel is reached in
 * two ways: table rows of short command words that apply_step() turns into direct calls, and
 * FakeJob scripts on a thread of their own, whose reports wait in the GUI thread's event queue.
 * Tests with a running job connect it, call set_running(true), start it, and must then let the
 * event loop turn before they look at the panel. The log tests check the console against a simple
 * model, a second console or a fresh paint of the same area.
 */
#include "app/engine/process/job.h"
#include "app/engine/process/time_left.h"
#include "app/engine/process/worker.h"
#include "app/styles.h"
#include "app/widgets/common/process_runner.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <atomic>
#include <functional>

using namespace reelsmith;

namespace {

// A job whose run() plays a script on the job's own thread, as a real worker does.
class FakeJob : public Job
{
public:
    // A job made without a script serves where only its connection or its cancel flag matters, as
    // `second` does in cancel_reaches_only_last_connected_job().
    explicit FakeJob(std::function<void(FakeJob &)> script = {})
        : _script(std::move(script))
    {
    }

    // A script reports the way real jobs do.
    using Job::_finish_error;
    using Job::_finish_ok;
    using Job::_flush_output;
    using Job::_log;
    using Job::_report_progress;

protected:
    // Called on the job's thread after start(). Whatever a script captures by reference is
    // therefore shared with the test's thread, and has to outlive the run, which is why the tests
    // wait() for their jobs.
    void run() override
    {
        // Calling an empty std::function throws, so a job without a script just returns here and
        // reports no end of its own.
        if (_script)
            _script(*this);
    }

private:
    // Set in the constructor, before the thread exists, and only read after that, so it needs no
    // lock.
    std::function<void(FakeJob &)> _script;
};

// Builds the exact style sheet text expected on a label. The tests compare whole strings, so
// blanks, order and the closing semicolon count: (DANGER, 13, 700) ends in "font-size: 13px;
// font-weight: 700; background: transparent;".
QString status_style(const QString &colour, int size, int weight)
{
    // Each arg() fills the lowest-numbered marker still left, so the calls have to stay in the
    // order colour, size, weight.
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
        .arg(colour)
        .arg(size)
        .arg(weight);
}

// Applies one step of a state-table row to the panel.
void apply_step(ProcessRunner &panel, const QString &step)
{
    // The first word selects the call, and everything after the first blank is its argument,
    // further blanks included: "file /out/clip (2).mp4" splits into "file" and "/out/clip
    // (2).mp4".
    const QString word = step.section(u' ', 0, 0);
    // Empty for a word on its own. That tells "success", which calls set_success() with its
    // default text, from "success Done!", which passes the text on.
    const QString rest = step.section(u' ', 1);
    // A word not in this chain fails the test with the step's text, so a misspelt row cannot pass
    // as a step that did nothing. "connect" passes a null worker, which lets a row go through the
    // panel's handling of a new connection without any job.
    if (word == QLatin1String("run"))
        panel.set_running(true);
    else if (word == QLatin1String("idle"))
        panel.set_running(false);
    else if (word == QLatin1String("progress"))
        panel.set_progress(rest.toDouble());
    else if (word == QLatin1String("log"))
        panel.log->append_line(rest);
    else if (word == QLatin1String("success") && rest.isEmpty())
        panel.set_success();
    else if (word == QLatin1String("success"))
        panel.set_success(rest);
    else if (word == QLatin1String("error"))
        panel.set_error(rest);
    else if (word == QLatin1String("prepare"))
        panel.set_preparing(true);
    else if (word == QLatin1String("prepared"))
        panel.set_preparing(false);
    else if (word == QLatin1String("connect"))
        panel.connect_worker(nullptr);
    else if (word == QLatin1String("offer"))
        panel.offer_keep_both();
    else if (word == QLatin1String("file"))
        panel.set_job_output(rest, ProcessRunner::OutputKind::File);
    else if (word == QLatin1String("folder"))
        panel.set_job_output(rest, ProcessRunner::OutputKind::Folder);
    else if (word == QLatin1String("ran"))
        panel.set_job_output(rest, ProcessRunner::OutputKind::RunFolder);
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase() first and
// cleanupTestCase() last. A slot named like a test plus "_data" fills the rows for that test and
// is not run as a test itself. Helpers stay outside the class, since any other private slot here
// would be run as a test.
class TestProcessRunner : public QObject
{
    Q_OBJECT

private slots:
    // These two run once for the whole class, not once per test.
    void initTestCase();
    void cleanupTestCase();

    void log_console_look();
    void append_line_data();
    void append_line();
    void append_line_scrolls_to_newest_after_user_scrolled_up();
    void long_log_keeps_head_and_tail_data();
    void long_log_keeps_head_and_tail();
    void clearing_forgets_left_out_lines();
    void log_on_screen_is_what_a_whole_paint_shows_data();
    void log_on_screen_is_what_a_whole_paint_shows();
    void lines_left_out_are_not_kept_for_undo();
    void job_output_shows_what_every_line_shows_data();
    void job_output_shows_what_every_line_shows();

    void new_panel_look();
    void start_button_only_requests();
    void status_line_size_follows_its_text_data();
    void status_line_size_follows_its_text();
    void set_progress_data();
    void set_progress();
    void progress_bar_is_drawn_with_the_next_paint();
    void states_data();
    void states();

    // From here on jobs run on real threads, so these tests wait with time limits where the ones
    // above can look at once.
    void worker_signals_arrive_queued_and_in_order();
    void worker_error_keeps_last_progress();
    void cancel_reaches_running_job();
    void cancel_reaches_only_last_connected_job();

    void pace_line_data();
    void pace_line();
    void pace_line_goes_at_the_end_data();
    void pace_line_goes_at_the_end();
    void pace_line_appears_once_settled();

    void start_guard_data();
    void start_guard();
    void afterwards_data();
    void afterwards();
    void open_buttons_open_the_output_data();
    void open_buttons_open_the_output();
    void output_line_fits_a_narrow_window();
};

void TestProcessRunner::initTestCase()
{
    // Sends the writable standard locations to test folders, so a run leaves the user's own
    // settings and data alone. It has to come before anything looks up such a path.
    QStandardPaths::setTestModeEnabled(true);
    // Installed ahead of the first test, because cleanupTestCase() judges the run as a whole.
    test::install_destroyed_warning_guard();
}

void TestProcessRunner::cleanupTestCase()
{
    // Looks at what was collected over all the tests, so a failure here has its cause in one of
    // them and not in this step.
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

void TestProcessRunner::log_console_look()
{
    LogConsole log;
    QCOMPARE(log.objectName(), QStringLiteral("logPanel"));
    // The console sets its own object name and style, so it looks the same outside a panel.
    QCOMPARE(log.styleSheet(), LOG_STYLE);
    QVERIFY(log.isReadOnly());
    QCOMPARE(log.maximumHeight(), 180);
    QCOMPARE(log.placeholderText(), QStringLiteral("Command output will appear here\u2026"));
    QVERIFY(log.toPlainText().isEmpty());
    // Laid out without text shaping (much cheaper for every line a job logs), in the style
    // sheet's monospace font all the same.
    log.ensurePolished();
    // The strategy is a set of flags, so this tests the one bit and lets others be set beside it.
    QVERIFY(log.font().styleStrategy() & QFont::PreferNoShaping);
    // A plain editor with the same style sheet serves as the reference for the font. It gets the
    // same object name too, so that a selector by name would match both. The expected family and
    // size then come from LOG_STYLE and are not written down here a second time.
    QPlainTextEdit plain;
    plain.setObjectName(QStringLiteral("logPanel"));
    plain.setStyleSheet(LOG_STYLE);
    // A style sheet's font reaches a widget when it is polished, which otherwise happens on first
    // show. Without this call font() would still give the default and the comparison would mean
    // nothing.
    plain.ensurePolished();
    QCOMPARE(log.font().families(), plain.font().families());
    QCOMPARE(log.font().pixelSize(), plain.font().pixelSize());
}

void TestProcessRunner::append_line_data()
{
    QTest::addColumn<QStringList>("lines");
    // One entry per text block, so an empty string stands for an empty line that must be there.
    QTest::addColumn<QStringList>("shown"); // the view's paragraphs afterwards

    QTest::newRow("trailing line break and carriage return removed")
        << QStringList{"frame=1\r\n", "size=2\r"} << QStringList{"frame=1", "size=2"};
    // Only the end is cut: leading blanks carry the indentation of a command's output.
    QTest::newRow("trailing blanks and tabs removed, leading kept")
        << QStringList{"  indented \t "} << QStringList{"  indented"};
    // A no-break space, an em space, a form feed and a vertical tab: the trimming goes by Unicode
    // white space and not just by blank, tab and line breaks.
    QTest::newRow("other white space removed too")
        << QStringList{QStringLiteral("end\u00A0\u2003\f\v")} << QStringList{"end"};
    // A text that trims down to nothing still takes a line, so three calls give three paragraphs.
    QTest::newRow("blanks only: an empty line")
        << QStringList{"first", "   ", "last"} << QStringList{"first", "", "last"};
    // One call may add several lines. The text starts with a line break and holds three in all,
    // which makes four paragraphs, the first of them empty.
    QTest::newRow("batch header: an empty line, then three lines")
        << QStringList{"\n" + QString(50, u'=') + "\n[1/2] a.mp4\n" + QString(50, u'=')}
        << QStringList{"", QString(50, u'='), "[1/2] a.mp4", QString(50, u'=')};
    // The header's leading break gives one empty line between "Done" and "==", not two: the call
    // itself already starts a new paragraph.
    QTest::newRow("batch header after earlier output")
        << QStringList{"Done", "\n==\nb.mp4\n=="} << QStringList{"Done", "", "==", "b.mp4", "=="};
}

void TestProcessRunner::append_line()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, shown);

    LogConsole log;
    for (const QString &line : lines)
        log.append_line(line);

    // Read block by block, because toPlainText() would also turn a line separator inside a
    // paragraph into a line break and so hide the difference between one paragraph and two.
    QStringList paragraphs;
    for (QTextBlock block = log.document()->begin(); block.isValid(); block = block.next())
        paragraphs.append(block.text());
    QCOMPARE(paragraphs, shown);
}

void TestProcessRunner::append_line_scrolls_to_newest_after_user_scrolled_up()
{
    ProcessRunner panel;
    panel.resize(600, 400);
    panel.show();
    // The scroll bar's range depends on the laid-out size of the view, so the window has to be on
    // screen before the lines go in.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    for (int i = 0; i < 100; ++i)
        panel.log->append_line(QStringLiteral("line %1").arg(i));
    QScrollBar *bar = panel.log->verticalScrollBar();
    // With a maximum of 0 the next comparison would hold for a log that never scrolled. A hundred
    // lines are far more than fit into a view at most 180 pixels high.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    bar->setValue(0); // the user scrolls up to read
    panel.log->append_line(QStringLiteral("newest"));

    // Guards the comparison below in the same way: the bar was just put to 0, so only a real
    // scroll makes this true.
    QVERIFY(bar->value() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

namespace {

// Reads a console as append_line() does, one entry per block with empty ones kept, so the result
// can be compared directly with a list of lines.
QStringList paragraphs_of(const LogConsole &log)
{
    QStringList paragraphs;
    for (QTextBlock block = log.document()->begin(); block.isValid(); block = block.next())
        paragraphs.append(block.text());
    return paragraphs;
}

// What a bounded view of all of lines must show: everything while it fits, else the head, one line
// counting what was left out, and the newest lines.
QStringList bounded(const QStringList &lines, int head, int tail)
{
    // Up to and including head + tail lines nothing is lost and no counting line appears: with
    // limits 3 and 4, seven lines come back unchanged.
    if (lines.size() <= head + tail)
        return lines;
    return lines.mid(0, head) + QStringList{LogConsole::omitted_text(lines.size() - head - tail)} +
           lines.mid(lines.size() - tail);
}

} // namespace

void TestProcessRunner::long_log_keeps_head_and_tail_data()
{
    QTest::addColumn<int>("head");
    QTest::addColumn<int>("tail");
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<int>>("chunks"); // batch sizes, repeated until total lines are in

    QTest::newRow("fits exactly: nothing left out") << 3 << 4 << 7 << QList<int>{1};
    QTest::newRow("one line too many, one by one") << 3 << 4 << 8 << QList<int>{1};
    QTest::newRow("long log line by line") << 3 << 4 << 50 << QList<int>{1};
    // The batch alone exceeds both limits, so 43 of its 50 lines go missing within a single call.
    QTest::newRow("one batch larger than everything") << 3 << 4 << 50 << QList<int>{50};
    QTest::newRow("batches larger than the tail") << 3 << 4 << 50 << QList<int>{9};
    // The first batch fills two of the three head places. The second gives its first line to the
    // head and four to the tail, which is then exactly full, so the third is the first to push
    // lines out.
    QTest::newRow("batches straddling head and tail") << 3 << 4 << 30 << QList<int>{2, 5};
    // After six lines the tail holds three of its four. The next three fill the last place and
    // push out two, so one call both fills and overflows the tail.
    QTest::newRow("overflow while the tail is partly full") << 3 << 4 << 12 << QList<int>{6, 3};
    // Seven lines fill both parts exactly. The batch of four then replaces the tail line for line,
    // and the batch of nine brings more than a whole tail at once.
    QTest::newRow("whole tail replaced by one batch") << 3 << 4 << 20 << QList<int>{7, 4, 9};
    // With a head of 0 the counting line is the first paragraph of the view.
    QTest::newRow("no head at all") << 0 << 5 << 40 << QList<int>{3};
    // Takes the limits from the class, so the row follows them if they change. The uneven batch
    // sizes make the boundaries fall at different places inside a batch.
    QTest::newRow("the panel's own limits")
        << LogConsole::HEAD_LINES << LogConsole::TAIL_LINES << 20000 << QList<int>{1, 777, 3000};
}

void TestProcessRunner::long_log_keeps_head_and_tail()
{
    QFETCH(int, head);
    QFETCH(int, tail);
    QFETCH(int, total);
    QFETCH(QList<int>, chunks);

    LogConsole log;
    // Set while the log is still empty, so the limits hold from the first line on.
    log.set_line_limits(head, tail);
    QStringList all;
    // `i` counts lines over all batches and `c` counts batches. The inner loop checks `i` as well,
    // so the last batch is cut short to end exactly at `total`.
    for (int i = 0, c = 0; i < total; ++c) {
        QStringList batch;
        for (int n = 0; n < chunks[c % chunks.size()] && i < total; ++n, ++i)
            batch.append(QStringLiteral("line %1\n").arg(i + 1));
        // The lines are kept as they were sent, line break included, and trimmed below as the
        // console trims them. Trimming the older ones again changes nothing.
        all.append(batch);
        log.append_lines(batch);
        // After every batch, not only at the end.
        for (QString &line : all)
            line = line.trimmed();
        // Comparing inside the loop also catches a view that is wrong for a while and put right by
        // a later batch.
        QCOMPARE(paragraphs_of(log), bounded(all, head, tail));
    }
    // QCOMPARE needs the same type on both sides, hence the cast. The lower bound of 0 covers
    // totals that stay under the limits.
    QCOMPARE(log.omitted_lines(), qint64(std::max(0, total - head - tail)));
}

void TestProcessRunner::log_on_screen_is_what_a_whole_paint_shows_data()
{
    QTest::addColumn<int>("batches");
    QTest::addColumn<int>("lines_per_batch");
    // The index of the batch before which the log is emptied. Batches count from 0, so -1 never
    // matches and the log is left to grow.
    QTest::addColumn<int>("clear_after");

    QTest::newRow("one line a batch, past the view") << 30 << 1 << -1;
    QTest::newRow("three lines a batch") << 12 << 3 << -1;
    // A batch of 25 lines moves the text by more than the height of the view, so nothing that was
    // on screen can be reused.
    QTest::newRow("more lines than the view in one batch") << 3 << 25 << -1;
    // Emptying takes the view from scrolled back to the top, and the ten batches after it fill it
    // from there again.
    QTest::newRow("emptied while scrolled, then filled again") << 30 << 1 << 20;
}

// The log's text area paints its own background and lets Qt move its pixels when a new line
// scrolls the view, repainting only what comes into view: a fault there (a strip left unpainted,
// pixels moved by the wrong amount, the frame's background missing) leaves on screen what a whole
// paint of the log does not show.
void TestProcessRunner::log_on_screen_is_what_a_whole_paint_shows()
{
    QFETCH(int, batches);
    QFETCH(int, lines_per_batch);
    QFETCH(int, clear_after);

    // The panel sits in a window of its own, so that the window's pixels can be read back as they
    // are on screen.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *panel = new ProcessRunner(&window);
    layout->addWidget(panel);
    window.resize(700, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The viewport is the widget that paints the text and whose pixels are moved. The console
    // around it adds the frame and the scroll bar.
    QWidget *area = panel->log->viewport();
    int number = 0;
    for (int batch = 0; batch < batches; ++batch) {
        if (batch == clear_after)
            panel->log->clear();
        QStringList lines;
        for (int i = 0; i < lines_per_batch; ++i, ++number)
            lines << QStringLiteral("frame=%1 fps=25 q=28.0 size=%2kB time=00:00:%3.00 speed=1.0x")
                         .arg(number)
                         .arg(number * 7)
                         .arg(number % 60, 2, 10, QLatin1Char('0'));
        panel->log->append_lines(lines);
        // Lets the new lines reach the screen through the ordinary partial repaint before the
        // pixels are read. Without the two calls the image would still show the batch before.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();

        // The image taken below covers the whole window, so the area's place has to be known in
        // window coordinates. These match the image's pixels at a device pixel ratio of 1.
        const QRect on_window(area->mapTo(&window, QPoint(0, 0)), area->size());
        // Reads what is on screen and has nothing painted for it, so leftovers of a bad scroll
        // stay in the image. It is taken before grab() paints the area anew.
        const QImage shown = window.screen()
                                 ->grabWindow(window.winId())
                                 .toImage()
                                 .copy(on_window)
                                 .convertToFormat(QImage::Format_RGB32);
        // grab() renders the whole area from scratch and is the reference. Both images get the
        // same pixel format, so only the colours decide the comparison.
        const QImage whole = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Checked on its own, so that a wrong cut-out is reported as two sizes and not as
        // differing pixels.
        QCOMPARE(shown.size(), whole.size());
        QVERIFY2(shown == whole, qPrintable(QStringLiteral("after batch %1").arg(batch)));
    }
}

void TestProcessRunner::clearing_forgets_left_out_lines()
{
    ProcessRunner panel;
    // Two head and two tail lines are kept, so six of the ten below are left out. That gives the
    // clearing something to forget.
    panel.log->set_line_limits(2, 2);
    for (int i = 0; i < 10; ++i)
        panel.log->append_line(QStringLiteral("old %1").arg(i));
    QCOMPARE(panel.log->omitted_lines(), qint64(6));

    // A new job starts with an empty view and counts afresh.
    panel.set_running(true);
    // The count has to go together with the text, or the next job's counting line would include
    // lines of the job before.
    QCOMPARE(panel.log->omitted_lines(), qint64(0));
    // The batch header counts as the four lines it shows.
    panel.log->append_lines({QStringLiteral("\n==\n  File 1 / 2\n=="), QStringLiteral("next")});
    // The header's four lines and "next" make five, one over the limit of four. The head takes the
    // empty line and the first "==", the tail takes the second "==" and "next", and the file line
    // between them is the one counted as left out.
    QCOMPARE(paragraphs_of(*panel.log),
             (QStringList{"", "==", LogConsole::omitted_text(1), "==", "next"}));
}

void TestProcessRunner::lines_left_out_are_not_kept_for_undo()
{
    // The document's undo history kept every line the bound removed (and the document's text
    // buffer with it): a 300,000-line log still grew the process by 160 MB.
    LogConsole log;
    // A hundred lines go in and seven stay, so nearly every call removes text as well as adding
    // it. Both kinds of change would normally leave an undo step behind.
    log.set_line_limits(3, 4);
    for (int i = 0; i < 50; ++i)
        log.append_lines({QStringLiteral("line %1").arg(i), QStringLiteral("more %1").arg(i)});
    QCOMPARE(log.document()->availableUndoSteps(), 0);
    QVERIFY(!log.document()->isUndoAvailable());
}

// A job leaves out, before its texts cross to the GUI thread, what the log would drop anyway. The
// log it shows must be exactly the log every single text would have made, whatever the texts
// (lines of several log lines, blank ones, a head or tail boundary inside a text) and however they
// were cut into batches.
void TestProcessRunner::job_output_shows_what_every_line_shows_data()
{
    QTest::addColumn<QString>("texts");     // "mixed" or "three-line"
    QTest::addColumn<int>("total");         // texts
    QTest::addColumn<QList<int>>("chunks"); // texts per batch, repeated
    // Whether the job has to hand over fewer texts than it was given. The log's content alone
    // would not show it, since it has to be the same either way.
    QTest::addColumn<bool>("leaves_out");

    // Each text is flushed by itself, so no batch ever holds anything that a later text of the
    // same batch would push out.
    QTest::newRow("every text its own batch: nothing left out")
        << "mixed" << 6000 << QList<int>{1} << false;
    // The batch size is never reached, so the script itself never flushes: all the texts depend on
    // the job's end to be handed over.
    QTest::newRow("one batch of everything") << "mixed" << 12000 << QList<int>{20000} << true;
    QTest::newRow("batches larger than the log") << "mixed" << 12000 << QList<int>{7000} << true;
    // One round of the four sizes takes 5504 texts, so two rounds leave 992. Of those, 499 and 1
    // are flushed, and the last 492 stay behind for the job's end to deliver.
    QTest::newRow("batches around the head and the tail")
        << "mixed" << 12000 << QList<int>{499, 1, 5001, 3} << true;
    QTest::newRow("a small batch, then a big one")
        << "mixed" << 12000 << QList<int>{2, 7000} << true;
    // Texts and log lines differ here: 6000 texts are 18000 lines, so a limit counted in lines can
    // fall in the middle of a text.
    QTest::newRow("boundaries inside texts of three lines")
        << "three-line" << 6000 << QList<int>{6000} << true;
    QTest::newRow("three-line texts in batches a little over the tail")
        << "three-line" << 6000 << QList<int>{1700} << true;
}

void TestProcessRunner::job_output_shows_what_every_line_shows()
{
    QFETCH(QString, texts);
    QFETCH(int, total);
    QFETCH(QList<int>, chunks);
    QFETCH(bool, leaves_out);

    // The order of the conditions settles numbers that fit more than one. Text 0 divides by both
    // 31 and 53 and becomes the blank one, text 5 is a batch header, text 53 has two parts with
    // carriage returns, and text 1 is a plain line.
    QStringList all;
    for (int i = 0; i < total; ++i) {
        if (texts == QLatin1String("three-line"))
            all.append(QStringLiteral("a %1\nb %1\nc %1\n").arg(i));
        else if (i % 97 == 5)
            all.append(QStringLiteral("\n==\n[%1] file.mp4\n==").arg(i));
        else if (i % 31 == 0)
            all.append(QStringLiteral("   "));
        else if (i % 53 == 0)
            all.append(QStringLiteral("two\r\nparts %1\r").arg(i));
        else
            all.append(QStringLiteral("line %1\n").arg(i));
    }

    ProcessRunner panel;
    // Runs on the job's thread and reads `all` and `chunks` by reference. The test leaves both
    // unchanged until wait() has returned.
    FakeJob job([&all, &chunks](FakeJob &self) {
        int in_chunk = 0;
        int chunk = 0;
        for (const QString &text : all) {
            self._log(text);
            // Counts the texts since the last flush and takes the batch sizes in turn, starting
            // over after the last one. With sizes 2 and 7000 the flushes come after texts 2, 7002
            // and 7004.
            if (++in_chunk == chunks.at(chunk % chunks.size())) {
                self._flush_output();
                in_chunk = 0;
                ++chunk;
            }
        }
        self._finish_ok(QStringLiteral("Done!"));
    });
    // Counts texts and not log lines, to match `all.size()`.
    qsizetype delivered = 0;
    // With the panel as context object, the lambda runs on the GUI thread although the signal
    // comes from the job's. The counter therefore needs no lock.
    connect(&job, &Job::output_batch, &panel, [&delivered](const QStringList &batch) {
        delivered += batch.size();
    });
    panel.connect_worker(&job);
    panel.set_running(true);
    job.start();
    // The GUI thread stays busy here: none of the batches is handled before the job ends.
    QVERIFY(job.wait(30000));
    // Turns the event loop, which now handles the waiting batches in order. The final status comes
    // after them, so once it shows, the log and the counter are complete.
    QTRY_COMPARE_WITH_TIMEOUT(panel.status_label->text(), QStringLiteral("\u2705  Done!"), 10000);

    // Every text given to the log (in one call: the log shows the same however its texts come,
    // see long_log_keeps_head_and_tail).
    LogConsole every_line;
    // This console gets every text directly, with nothing dropped on the way, and so sets the
    // standard for the panel's log.
    every_line.append_lines(all);
    QCOMPARE(paragraphs_of(*panel.log), paragraphs_of(every_line));
    // The visible lines could agree while the count is wrong, for instance if the job dropped
    // texts without reporting how many lines they held.
    QCOMPARE(panel.log->omitted_lines(), every_line.omitted_lines());
    // Where a row says that nothing is left out, all the texts must have arrived. In the other
    // rows fewer must arrive, or the saving this test is about did not take place.
    QCOMPARE(delivered < all.size(), leaves_out);
}

void TestProcessRunner::new_panel_look()
{
    ProcessRunner panel;

    // The panel is never shown in this test: the checks read the layout's structure and the
    // widgets' properties, not positions on screen.
    auto *layout = qobject_cast<QVBoxLayout *>(panel.layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->spacing(), 10);
    // An item that holds a widget has no layout and gives null, which the cast passes on. The
    // check below then fails before a null pointer is used.
    auto *progress_row = qobject_cast<QHBoxLayout *>(layout->itemAt(0)->layout());
    auto *button_row = qobject_cast<QHBoxLayout *>(layout->itemAt(1)->layout());
    QVERIFY(progress_row && button_row);
    QCOMPARE(progress_row->spacing(), 12);
    QCOMPARE(progress_row->indexOf(panel.progress), 0);
    // The bar takes whatever width the percentage label leaves.
    QCOMPARE(progress_row->stretch(0), 1);
    QCOMPARE(progress_row->indexOf(panel.pct_label), 1);
    QCOMPARE(button_row->spacing(), 10);
    QCOMPARE(button_row->indexOf(panel.run_btn), 1);
    // "Add to Queue" beside the start button, hidden on a panel without a queue.
    QCOMPARE(button_row->indexOf(panel.queue_btn), 2);
    // isHidden() and not isVisible(): inside a panel that was never shown, isVisible() is false
    // for every child, while isHidden() is true only for those hidden on purpose.
    QVERIFY(panel.queue_btn->isHidden());
    QCOMPARE(button_row->indexOf(panel.cancel_btn), 3);
    QCOMPARE(layout->itemAt(2)->widget(), panel.status_label);
    // The pace line stands between the status and the log, hidden (taking no room) while idle.
    QCOMPARE(layout->itemAt(3)->widget(), panel.pace_label);
    QVERIFY(panel.pace_label->isHidden());
    QCOMPARE(layout->itemAt(4)->widget(), panel.log);

    QCOMPARE(panel.progress->minimum(), 0);
    QCOMPARE(panel.progress->maximum(), 100);
    QCOMPARE(panel.progress->value(), 0);
    QVERIFY(!panel.progress->isTextVisible());
    // Equal minimum and maximum fix the height, whatever the layout offers.
    QCOMPARE(panel.progress->minimumHeight(), 8);
    QCOMPARE(panel.progress->maximumHeight(), 8);
    QCOMPARE(panel.pct_label->text(), QStringLiteral("0%"));
    QCOMPARE(panel.pct_label->styleSheet(),
             QStringLiteral("color: %1; font-weight: 700; font-size: 12px; min-width: 40px; "
                            "background: transparent;")
                 .arg(TEXT_MUTED));

    QCOMPARE(panel.run_btn->text(), QStringLiteral("\u25B6  Start Processing"));
    // A dynamic property that style sheet selectors can match on. It decides which look the button
    // gets.
    QCOMPARE(panel.run_btn->property("class").toString(), QStringLiteral("primary"));
    QCOMPARE(panel.run_btn->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(panel.run_btn->minimumWidth(), 200);
    QVERIFY(!panel.run_btn->isHidden());
    QVERIFY(panel.run_btn->isEnabled());
    QCOMPARE(panel.cancel_btn->text(), QStringLiteral("\u2715  Cancel"));
    QCOMPARE(panel.cancel_btn->property("class").toString(), QStringLiteral("danger"));
    QCOMPARE(panel.cancel_btn->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(panel.cancel_btn->isHidden());

    QVERIFY(panel.status_label->text().isEmpty());
    QCOMPARE(panel.status_label->alignment(), Qt::AlignCenter);
    // No colour yet: a new panel has had no state, and the first set_running(), set_success() or
    // set_error() brings one.
    QCOMPARE(panel.status_label->styleSheet(),
             QStringLiteral("font-size: 12px; font-weight: 600; background: transparent;"));
    QVERIFY(panel.log->toPlainText().isEmpty());
    QCOMPARE(panel.log->parent(), &panel);
}

void TestProcessRunner::start_button_only_requests()
{
    ProcessRunner panel;
    // The spy has to exist before the click, as it records only what is emitted after it was made.
    QSignalSpy requested(&panel, &ProcessRunner::run_requested);
    QTest::mouseClick(panel.run_btn, Qt::LeftButton);
    QCOMPARE(requested.size(), 1);
    // The panel starts nothing itself: it stays idle until the page says otherwise.
    QVERIFY(!panel.run_btn->isHidden());
    QVERIFY(panel.cancel_btn->isHidden());
}

void TestProcessRunner::status_line_size_follows_its_text_data()
{
    // Steps in the words of apply_step(). The sizes are compared after each one and not just at
    // the end.
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("success") << QStringList{QStringLiteral("success")};
    QTest::newRow("error after success")
        << QStringList{QStringLiteral("success"), QStringLiteral("error Cancelled by user.")};
    // The success text comes back after another text and another style were shown in between, so a
    // remembered size is asked for again after things have changed.
    QTest::newRow("success again after an error and a run")
        << QStringList{QStringLiteral("success"),
                       QStringLiteral("error ffmpeg exited with code 1"),
                       QStringLiteral("run"),
                       QStringLiteral("success")};
    QTest::newRow("same text, other size: preparing, then the run")
        << QStringList{QStringLiteral("prepare"), QStringLiteral("run")};
}

// The status line remembers its size for the texts it has shown: a size kept for the wrong text,
// font or style would cut the line or leave the panel laid out for the status before.
void TestProcessRunner::status_line_size_follows_its_text()
{
    QFETCH(QStringList, steps);

    ProcessRunner panel;
    panel.show();
    for (const QString &step : steps) {
        apply_step(panel, step);
        // A label made anew for each step has nothing remembered. Given the same alignment, style
        // and text, it works its size out afresh and so tells what the panel's label should
        // report.
        QLabel fresh;
        fresh.setAlignment(panel.status_label->alignment());
        fresh.setStyleSheet(panel.status_label->styleSheet());
        fresh.setText(panel.status_label->text());
        // The style sheet's font has to be applied before the size is asked for, or the hint would
        // be that of the default font.
        fresh.ensurePolished();
        QCOMPARE(panel.status_label->sizeHint(), fresh.sizeHint());
        QCOMPARE(panel.status_label->minimumSizeHint(), fresh.minimumSizeHint());
    }
}

// Bar and label round by different rules and can differ by one. The bar drops the fraction, while
// the label goes to the nearest whole number and takes the even one on a tie: 99.5 gives 99 and
// "100%", 2.5 gives 2 and "2%", 1.5 gives 1 and "2%".
void TestProcessRunner::set_progress_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("label");

    QTest::newRow("99.5: bar cut, label ties to even") << 99.5 << 99 << "100%";
    QTest::newRow("99.7") << 99.7 << 99 << "100%";
    QTest::newRow("2.5: tie down to even") << 2.5 << 2 << "2%";
    QTest::newRow("1.5: tie up to even") << 1.5 << 1 << "2%";
    QTest::newRow("0.5") << 0.5 << 0 << "0%";
    QTest::newRow("42.49") << 42.49 << 42 << "42%";
    QTest::newRow("whole value") << 100.0 << 100 << "100%";
}

void TestProcessRunner::set_progress()
{
    QFETCH(double, percent);
    QFETCH(int, bar);
    QFETCH(QString, label);

    ProcessRunner panel;
    panel.set_progress(percent);
    QCOMPARE(panel.progress->value(), bar);
    QCOMPARE(panel.pct_label->text(), label);
}

// The bar's value is set with its updates held back (so that it is not painted at once, on its
// own): a bar left with its updates off would freeze at its first value.
void TestProcessRunner::progress_bar_is_drawn_with_the_next_paint()
{
    ProcessRunner panel;
    panel.resize(600, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.set_progress(0);
    // The bar at 0 is kept as an image, to prove later that the new value was really painted and
    // not just stored.
    const QImage empty = panel.progress->grab().toImage();
    panel.set_progress(60);
    QVERIFY(panel.progress->updatesEnabled());
    // Retried, since the new value may reach the bar's picture only with a later turn of the event
    // loop.
    QTRY_VERIFY(panel.progress->grab().toImage() != empty);
    const QImage sixty = panel.progress->grab().toImage();
    // 60.4 is cut to 60, so the bar's value does not change. Updates must be on again after such a
    // call too, and the picture must stay the same.
    panel.set_progress(60.4);
    QVERIFY(panel.progress->updatesEnabled());
    QCOMPARE(panel.progress->grab().toImage(), sixty);
}

void TestProcessRunner::states_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("status_style");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("pct");
    QTest::addColumn<QStringList>("log");

    const QString muted = status_style(TEXT_MUTED, 12, 600);
    const QString success = status_style(ACCENT3, 13, 700);
    const QString failure = status_style(DANGER, 13, 700);
    // A job partway through: one line in the log and progress that shows as 37 and "37%". Rows
    // that put this before their last step tell a kept value from one that was reset.
    const QStringList before{"log old", "progress 37.2"};

    // The earlier success leaves a text and a colour behind, so the run has all four things to
    // reset: status text, style, progress and log.
    QTest::newRow("running: status, progress and log reset")
        << (QStringList{"success Done!"} + before + QStringList{"run"}) << true << "" << muted << 0
        << "0%" << QStringList{};
    QTest::newRow("running, then the job fills the log")
        << QStringList{"run", "log frame=1", "progress 12.6"} << true << "" << muted << 12 << "13%"
        << QStringList{"frame=1"};
    // Success sets the progress to 100 from wherever it stood, here 37.2, and leaves the log
    // alone.
    QTest::newRow("succeeded: 100 and the text in the success colour")
        << (QStringList{"run"} + before + QStringList{"success Done!"}) << false << "\u2705  Done!"
        << success << 100 << "100%" << QStringList{"old"};
    QTest::newRow("succeeded with the default text")
        << QStringList{"run", "success"} << false << "\u2705  Processing complete!" << success
        << 100 << "100%" << QStringList{};
    QTest::newRow("cancelled: last progress kept")
        << (QStringList{"run"} + before + QStringList{"error Cancelled by user."}) << false
        << "\u274C  Cancelled by user." << failure << 37 << "37%" << QStringList{"old"};
    // The bar stays at 100 and not at 37, because the success before the refusal had already
    // filled it. The refusal changes only the status.
    QTest::newRow("validation error before any job: previous log and progress stay")
        << (QStringList{"run"} + before +
            QStringList{"success Done!", "error No input file selected."})
        << false << "\u274C  No input file selected." << failure << 100 << "100%"
        << QStringList{"old"};
    // Going idle shows neither success nor failure, so the status keeps the empty text and muted
    // colour that the run gave it.
    QTest::newRow("back to idle keeps everything")
        << (QStringList{"run"} + before + QStringList{"idle"}) << false << "" << muted << 37
        << "37%" << QStringList{"old"};
    QTest::newRow("new panel reports an error")
        << QStringList{"error Bad."} << false << "\u274C  Bad." << failure << 0 << "0%"
        << QStringList{};
}

void TestProcessRunner::states()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, running);
    QFETCH(QString, status);
    QFETCH(QString, status_style);
    QFETCH(int, bar);
    QFETCH(QString, pct);
    QFETCH(QStringList, log);

    ProcessRunner panel;
    for (const QString &step : steps)
        apply_step(panel, step);

    // Start and Cancel take turns: exactly one of them is there in each state.
    QCOMPARE(panel.run_btn->isHidden(), running);
    QCOMPARE(panel.run_btn->isEnabled(), !running);
    QCOMPARE(panel.cancel_btn->isHidden(), !running);
    QCOMPARE(panel.status_label->text(), status);
    QCOMPARE(panel.status_label->styleSheet(), status_style);
    QCOMPARE(panel.progress->value(), bar);
    QCOMPARE(panel.pct_label->text(), pct);
    const QString text = panel.log->toPlainText();
    // Splitting an empty string gives a list with one empty entry, so an empty log is turned into
    // an empty list by hand to match the rows.
    QCOMPARE(text.isEmpty() ? QStringList{} : text.split(u'\n'), log);
}

void TestProcessRunner::worker_signals_arrive_queued_and_in_order()
{
    ProcessRunner panel;
    // Log lines and progress are mixed so that their order can go wrong. The largest step in the
    // loop is 50 * 1.9 = 95, which leaves the 100 to the report after it.
    FakeJob job([](FakeJob &self) {
        self._log(QStringLiteral("ffmpeg -i a.mp4 b.mp4"));
        for (int i = 1; i <= 50; ++i) {
            self._report_progress(i * 1.9);
            self._log(QStringLiteral("frame=%1\r").arg(i));
        }
        self._report_progress(100.0);
        self._finish_ok(QStringLiteral("Done!"));
    });
    panel.connect_worker(&job);
    // Empties the log and resets the progress, so it stands before start(), ahead of anything the
    // job reports.
    panel.set_running(true);
    job.start();
    // wait() blocks this thread without turning its event loop, so whatever the job emitted is
    // still undelivered when it returns.
    QVERIFY(job.wait(10000));

    // Nothing was delivered on the job's thread: it all waits in the GUI thread's queue.
    QVERIFY(panel.log->toPlainText().isEmpty());
    QVERIFY(panel.status_label->text().isEmpty());

    // The status arrives last, so once it shows, the log lines before it have been handled as
    // well.
    QTRY_COMPARE_WITH_TIMEOUT(panel.status_label->text(), QStringLiteral("\u2705  Done!"), 5000);
    QStringList expected{"ffmpeg -i a.mp4 b.mp4"};
    for (int i = 1; i <= 50; ++i)
        expected.append(QStringLiteral("frame=%1").arg(i));
    QCOMPARE(panel.log->toPlainText().split(u'\n'), expected);
    QCOMPARE(panel.progress->value(), 100);
    QVERIFY(!panel.run_btn->isHidden());
    QVERIFY(panel.cancel_btn->isHidden());
}

void TestProcessRunner::worker_error_keeps_last_progress()
{
    ProcessRunner panel;
    FakeJob job([](FakeJob &self) {
        self._report_progress(12.0);
        // Cut to 37 on the bar and rounded to "37%" on the label. Success would have set 100,
        // whereas an error has to leave both where they are.
        self._report_progress(37.4);
        self._finish_error(QStringLiteral("FFmpeg exited with code 1."));
    });
    panel.connect_worker(&job);
    panel.set_running(true);
    job.start();
    QVERIFY(job.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(
        panel.status_label->text(), QStringLiteral("\u274C  FFmpeg exited with code 1."), 5000);
    QCOMPARE(panel.progress->value(), 37);
    QCOMPARE(panel.pct_label->text(), QStringLiteral("37%"));
    QCOMPARE(panel.status_label->styleSheet(), status_style(DANGER, 13, 700));
}

void TestProcessRunner::cancel_reaches_running_job()
{
    ProcessRunner panel;
    FakeJob job([](FakeJob &self) {
        // The script ends only through the cancel flag. If the click did not reach the job, the
        // wait() below would run out and fail the test.
        while (!self.is_cancelled())
            QThread::msleep(5);
        self._finish_error(QStringLiteral("Cancelled by user."));
    });
    panel.connect_worker(&job);
    panel.set_running(true);
    job.start();

    // The thread may not have reached the script yet when the click comes, so a request made that
    // early must still be seen once the loop looks.
    QTest::mouseClick(panel.cancel_btn, Qt::LeftButton);

    QVERIFY(job.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(
        panel.status_label->text(), QStringLiteral("\u274C  Cancelled by user."), 5000);
    QVERIFY(panel.cancel_btn->isHidden());
}

void TestProcessRunner::cancel_reaches_only_last_connected_job()
{
    ProcessRunner panel;
    // This job logs, reports progress and succeeds, so it leaves something in each place that the
    // second start has to clear.
    FakeJob first([](FakeJob &self) {
        self._log(QStringLiteral("first job"));
        self._report_progress(64.0);
        self._finish_ok(QStringLiteral("Done!"));
    });
    panel.connect_worker(&first);
    panel.set_running(true);
    first.start();
    QVERIFY(first.wait(10000));
    // The first job's reports must all be handled before the second is connected, or they could
    // land in the view after it was cleared.
    QTRY_COMPARE_WITH_TIMEOUT(panel.status_label->text(), QStringLiteral("\u2705  Done!"), 5000);

    // Has no script and is never started: only its cancel flag is looked at.
    FakeJob second;
    panel.connect_worker(&second);
    panel.set_running(true);
    // The second start clears what the first job left.
    QVERIFY(panel.log->toPlainText().isEmpty());
    QVERIFY(panel.status_label->text().isEmpty());
    QCOMPARE(panel.progress->value(), 0);
    QCOMPARE(panel.pct_label->text(), QStringLiteral("0%"));

    // Pins the fault of leaving the previous job's cancel connected: one click would then cancel
    // every job the panel had ever been given.
    QTest::mouseClick(panel.cancel_btn, Qt::LeftButton);
    QVERIFY(second.is_cancelled());
    QVERIFY(!first.is_cancelled());

    // Further clicks repeat the request to the same job.
    QTest::mouseClick(panel.cancel_btn, Qt::LeftButton);
    QVERIFY(second.is_cancelled());
    QVERIFY(!first.is_cancelled());
}

void TestProcessRunner::pace_line_data()
{
    QTest::addColumn<double>("speed"); // negative: absent
    QTest::addColumn<double>("fps");   // negative: absent
    QTest::addColumn<double>("left");  // negative: no time left
    QTest::addColumn<int>("file_number");
    QTest::addColumn<int>("file_count");
    QTest::addColumn<QString>("text");

    // The bounds come from the factors in pace_line(): 70 s gives 64.4 and 78.4, shown as 1:04 and
    // 1:18. File number and count of 0 mean a single task, without a "File" part.
    QTest::newRow("one task") << 2.4 << 60.0 << 70.0 << 0 << 0
                              << QStringLiteral(
                                     "2.4\u00D7  \u2022  60 fps  \u2022  about 1:10 left "
                                     "(1:04\u20131:18)");
    // The times are rounded and not cut: 190 * 0.92 = 174.8 s shows as 2:55, and 190 * 1.12 =
    // 212.8 s as 3:33.
    QTest::newRow("batch") << 2.4 << 60.0 << 190.0 << 2 << 3
                           << QStringLiteral(
                                  "File 2 / 3  \u2022  2.4\u00D7  \u2022  60 fps  \u2022  "
                                  "about 3:10 left (2:55\u20133:33)");
    // A value that is missing takes its separator with it, so no dot is left at the end.
    QTest::newRow("no time left") << 1.0 << 25.0 << -1.0 << 0 << 0
                                  << QStringLiteral("1.0\u00D7  \u2022  25 fps");
    // Below a minute the 0 stays in front. The bounds of 4.6 and 5.6 s round to 0:05 and 0:06, so
    // the lower one reads the same as the estimate.
    QTest::newRow("no frame rate (sound only)")
        << 31.5 << -1.0 << 5.0 << 0 << 0
        << QStringLiteral("31.5\u00D7  \u2022  about 0:05 left (0:05\u20130:06)");
    QTest::newRow("batch file with nothing known yet")
        << -1.0 << -1.0 << -1.0 << 1 << 2 << QStringLiteral("File 1 / 2");
}

// The job's pace shows on its own line; the status line stays as it is.
void TestProcessRunner::pace_line()
{
    QFETCH(double, speed);
    QFETCH(double, fps);
    QFETCH(double, left);
    QFETCH(int, file_number);
    QFETCH(int, file_count);
    QFETCH(QString, text);

    // The fields are left unset where the row has a negative number, so the panel sees a missing
    // value and never a negative one.
    JobPace pace;
    if (speed >= 0)
        pace.pace.speed = speed;
    if (fps >= 0)
        pace.pace.fps = fps;
    // The range is uneven, 8 % below and 12 % above, so swapped bounds would show in the text.
    if (left >= 0)
        pace.time_left = TimeLeft{.seconds = left, .low = left * 0.92, .high = left * 1.12};
    pace.file_number = file_number;
    pace.file_count = file_count;

    ProcessRunner panel;
    // Needed for the isVisible() check further down: a child is visible only when its window is.
    panel.show();
    QVERIFY(panel.pace_label->isHidden());
    // The pace is captured by value, so the job's thread works on a copy of its own.
    FakeJob job([pace](FakeJob &self) {
        emit self.pace(pace);
        self._log(QStringLiteral("frame=1 time=00:00:01.00"));
        self._flush_output();
        // Keeps the job running while the test looks, since the end of a job takes the pace line
        // away.
        while (!self.is_cancelled())
            QThread::msleep(5);
        self._finish_error(QStringLiteral("Cancelled by user."));
    });
    panel.connect_worker(&job);
    panel.set_running(true);
    job.start();

    QTRY_COMPARE_WITH_TIMEOUT(panel.pace_label->text(), text, 5000);
    QVERIFY(panel.pace_label->isVisible());
    QCOMPARE(panel.pace_label->styleSheet(), status_style(TEXT_SECONDARY, 12, 400));
    QVERIFY(panel.status_label->text().isEmpty());
    // Ends the script's loop. Without it the wait() would run into its time limit.
    job.cancel();
    QVERIFY(job.wait(10000));
}

void TestProcessRunner::pace_line_goes_at_the_end_data()
{
    QTest::addColumn<QString>("end");

    QTest::newRow("success") << "ok";
    QTest::newRow("failure") << "error";
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("next start") << "start";
}

void TestProcessRunner::pace_line_goes_at_the_end()
{
    QFETCH(QString, end);

    ProcessRunner panel;
    panel.show();
    JobPace pace;
    pace.pace.speed = 2.0;
    // Set by the test's thread while the job's thread reads it, hence atomic. It is declared
    // before the job, so it outlives it.
    std::atomic<bool> release{false};
    FakeJob job([pace, &release, end](FakeJob &self) {
        emit self.pace(pace);
        self._log(QStringLiteral("frame=1 time=00:00:01.00"));
        self._flush_output();
        while (!self.is_cancelled() && !release.load())
            QThread::msleep(5);
        // A cancel comes before the wanted end. The "start" case uses that as well: it cancels the
        // first job directly just to be rid of it.
        if (self.is_cancelled())
            self._finish_error(QStringLiteral("Cancelled by user."));
        else if (end == QLatin1String("ok"))
            self._finish_ok(QStringLiteral("Done!"));
        else
            self._finish_error(QStringLiteral("ffmpeg exited with code 1"));
    });
    panel.connect_worker(&job);
    panel.set_running(true);
    job.start();
    // The line has to be there first, or its absence at the end would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(panel.pace_label->text(), QStringLiteral("2.0\u00D7"), 5000);

    if (end == QLatin1String("cancel"))
        QTest::mouseClick(panel.cancel_btn, Qt::LeftButton);
    else if (end == QLatin1String("start"))
        job.cancel();
    else
        release.store(true);
    QVERIFY(job.wait(10000));
    // A status text shows that the end was handled by the panel and has not just happened on the
    // job's thread.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.status_label->text().isEmpty(), 5000);
    if (end == QLatin1String("start")) {
        // A job that left its line behind (the panel shows the end of the last one otherwise).
        panel.pace_label->setText(QStringLiteral("2.0\u00D7"));
        panel.pace_label->show();
        // Never started: connecting it and calling set_running(true) is all that a next start
        // means to the panel.
        FakeJob next;
        panel.connect_worker(&next);
        panel.set_running(true);
    }
    QVERIFY(panel.pace_label->isHidden());
    QVERIFY(panel.pace_label->text().isEmpty());
}

// With a real job and a fake ffmpeg that writes its status lines at 2.5× for about 4.5 s: nothing
// under the status for the first seconds, then the pace and the time left, and nothing once the
// job is done.
void TestProcessRunner::pace_line_appears_once_settled()
{
    test::JobTestFolder dir;
    QVERIFY(dir.is_valid());
    // The fake program has to be in place before the worker starts and looks for it.
    dir.install_fake_ffmpeg(test::status_lines(45, 0.25, QStringLiteral("2.50")));
    FFmpegWorker worker({QStringLiteral("out.mp4")}, 12.0);
    ProcessRunner panel;
    panel.show();
    panel.connect_worker(&worker);
    panel.set_running(true);
    QElapsedTimer clock;
    // Started before the worker, so the measured time is never shorter than the time the job has
    // run, and the lower limit checked below cannot fail because of a late start of the clock.
    clock.start();
    worker.start();

    QTRY_VERIFY_WITH_TIMEOUT(panel.pace_label->isVisible(), 10000);
    // Checks a lower limit only. How long after settling the line appears depends on the machine,
    // so the wait above allows ten seconds.
    QVERIFY(clock.elapsed() >= TimeLeftEstimator::SETTLE_MS);
    // The speed and frame rate are fixed by the fake output and are matched exactly. The times
    // depend on the moment the line is read, so only their form is checked.
    const QRegularExpression shown(
        QStringLiteral("^2\\.5\u00D7  \u2022  50 fps  \u2022  about \\d+:\\d\\d left "
                       "\\(\\d+:\\d\\d\u2013\\d+:\\d\\d\\)$"));
    QVERIFY2(shown.match(panel.pace_label->text()).hasMatch(),
             qPrintable(panel.pace_label->text()));
    QVERIFY(panel.status_label->text().isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(panel.status_label->text(), QStringLiteral("\u2705  Done!"), 15000);
    QVERIFY(worker.wait(5000));
    // The wait above saw the final status, so the panel had handled the job's end before this
    // looks.
    QVERIFY(panel.pace_label->isHidden());
}

void TestProcessRunner::start_guard_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("later"); // ms between the last step and the click
    QTest::addColumn<bool>("accepted");

    // The shortest way for Start to give way to Cancel and come back, which is what sets the guard
    // off.
    const QStringList ended{"run", "success Done!"};
    QTest::newRow("new panel") << QStringList{} << 0 << true;
    QTest::newRow("a job ended: a click at once was meant for Cancel") << ended << 0 << false;
    // Together with the next row this pins the limit to the millisecond: 599 is still refused, and
    // 600 is accepted.
    QTest::newRow("a job ended: 599 ms later still") << ended << 599 << false;
    QTest::newRow("a job ended: 600 ms later the click starts") << ended << 600 << true;
    QTest::newRow("a job failed or was cancelled")
        << QStringList{"run", "error Cancelled by user."} << 300 << false;
    QTest::newRow("a wait for probes ended") << QStringList{"prepare", "prepared"} << 0 << false;
    // A refusal after a wait brings the start button back just as a normal end does, so it is
    // guarded too. The row "a refusal without a run" is its counterpart.
    QTest::newRow("a wait ended in a refusal")
        << QStringList{"prepare", "error Bad."} << 599 << false;
    // The start button never gave way to Cancel: nothing to mistake.
    QTest::newRow("a refusal without a run") << QStringList{"error Bad."} << 0 << true;
    // The steps fall at 5000, 5007 and 5014 ms, and the click at 5614, which is 607 ms after the
    // success.
    QTest::newRow("a second refusal after the guard")
        << QStringList{"run", "success Done!", "error Bad."} << 600 << true;
}

void TestProcessRunner::start_guard()
{
    QFETCH(QStringList, steps);
    QFETCH(int, later);
    QFETCH(bool, accepted);

    ProcessRunner panel;
    qint64 now = 5000;
    // The panel takes its time from this function, so the limits are tested exactly and without
    // waiting. It is replaced before the first step, because the steps are what the guard measures
    // from.
    panel.now_ms = [&now] { return now; };
    QSignalSpy requested(&panel, &ProcessRunner::run_requested);
    for (const QString &step : steps) {
        apply_step(panel, step);
        // Gives each step a time of its own, so measuring from the wrong one shifts the limit by
        // at least 7 ms.
        now += 7;
    }
    // Takes back the 7 ms added after the last step, so that `later` counts from that step. For
    // "run", "success" and 599: 5000 + 14 + 592 = 5606, which is 599 after the success at 5007.
    // Without steps nothing was added, and the factor is 0.
    now += later - 7 * qint64(steps.size() > 0);
    QTest::mouseClick(panel.run_btn, Qt::LeftButton);
    QCOMPARE(requested.size(), accepted ? 1 : 0);
    // The query must agree with what the click did, since both answer the same question for the
    // same moment.
    QCOMPARE(panel.accepts_start(), accepted);
}

void TestProcessRunner::afterwards_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("output"); // the output line, "" when hidden
    QTest::addColumn<bool>("open_file");
    QTest::addColumn<bool>("keep_both");

    // "connect" has to come before "file", because a new connection forgets the output set until
    // then.
    QTest::newRow("success with a file")
        << QStringList{"connect", "file /out/clip (2).mp4", "run", "success Done!"}
        << "Output file: /out/clip (2).mp4" << true << false;
    // A folder gets the line and the folder button, but there is no single file to open.
    QTest::newRow("success with a folder: no file to open")
        << QStringList{"connect", "folder /out", "run", "success Batch complete!"}
        << "Output folder: /out" << false << false;
    QTest::newRow("success of a command without an output")
        << QStringList{"connect", "ran /home/u", "run", "success Done!"} << "Ran in: /home/u"
        << false << false;
    QTest::newRow("success of a job with no output set")
        << QStringList{"connect", "run", "success Done!"} << "" << false << false;
    // The second job is given no output. Had the first one's path survived, its success would
    // offer a file that this job did not make.
    QTest::newRow("a newly connected job forgets the output before")
        << QStringList{"connect",
                       "file /out/a.mp4",
                       "run",
                       "success Done!",
                       "connect",
                       "run",
                       "success Done!"}
        << "" << false << false;
    QTest::newRow("failure hides the line")
        << QStringList{"connect", "file /out/a.mp4", "run", "error ffmpeg exited with code 1"} << ""
        << false << false;
    QTest::newRow("a refusal after a success hides the line")
        << QStringList{"connect", "file /out/a.mp4", "run", "success Done!", "error Bad."} << ""
        << false << false;
    QTest::newRow("the next start hides the line") << QStringList{"connect",
                                                                  "file /out/a.mp4",
                                                                  "run",
                                                                  "success Done!",
                                                                  "connect",
                                                                  "file /out/b.mp4",
                                                                  "run"}
                                                   << "" << false << false;
    QTest::newRow("a wait at the next start hides the line")
        << QStringList{"connect", "file /out/a.mp4", "run", "success Done!", "prepare"} << ""
        << false << false;
    // The offer follows the error and not the other way round, as every new refusal takes an
    // earlier offer away.
    QTest::newRow("the offer beside a refusal")
        << QStringList{"error 'a.mp4' already exists in the output folder. Select another "
                       "folder.",
                       "offer"}
        << "" << false << true;
    QTest::newRow("no offer with a plain refusal")
        << QStringList{"error Bad."} << "" << false << false;
    QTest::newRow("the next refusal takes the offer away")
        << QStringList{"error Taken.", "offer", "error No output folder specified."} << "" << false
        << false;
    QTest::newRow("the next start takes the offer away")
        << QStringList{"error Taken.", "offer", "run"} << "" << false << false;
    QTest::newRow("a wait takes the offer away")
        << QStringList{"error Taken.", "offer", "prepare"} << "" << false << false;
}

void TestProcessRunner::afterwards()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, output);
    QFETCH(bool, open_file);
    QFETCH(bool, keep_both);

    ProcessRunner panel;
    // As wide as on a page: a narrower panel shortens the output line further.
    panel.resize(1004, 400);
    panel.show();
    for (const QString &step : steps)
        apply_step(panel, step);

    QCOMPARE(panel.shows_output(), !output.isEmpty());
    // The folder button goes with the output line in every case, while the file button depends on
    // the kind of output too.
    QCOMPARE(panel.open_folder_btn->isVisible(), !output.isEmpty());
    QCOMPARE(panel.open_file_btn->isVisible(), open_file);
    if (!output.isEmpty())
        QCOMPARE(panel.output_label->text(), output);
    // Both the panel's own answer and the button are checked, so the two cannot drift apart.
    QCOMPARE(panel.offers_keep_both(), keep_both);
    QCOMPARE(panel.keep_both_btn->isVisible(), keep_both);
    // The final status text stays as it was.
    if (steps.last().startsWith(QLatin1String("success ")))
        QCOMPARE(panel.status_label->text(), QStringLiteral("\u2705  ") + steps.last().mid(8));
}

void TestProcessRunner::open_buttons_open_the_output_data()
{
    // Held as a plain number, which a test table can store without the enumeration being
    // registered as a type. The test turns it back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file"); // "" when there is no "Open File"

    // The folder is the path without its last part. The blank and the brackets in the name must
    // come through unchanged in both addresses.
    QTest::newRow("a file: its folder and itself")
        << int(ProcessRunner::OutputKind::File) << "/out/my clip (2).mp4"
        << "/out"
        << "/out/my clip (2).mp4";
    QTest::newRow("a folder") << int(ProcessRunner::OutputKind::Folder) << "/out/shots"
                              << "/out/shots"
                              << "";
    QTest::newRow("the folder a command ran in")
        << int(ProcessRunner::OutputKind::RunFolder) << "/home/u"
        << "/home/u"
        << "";
}

void TestProcessRunner::open_buttons_open_the_output()
{
    QFETCH(int, kind);
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, file);

    ProcessRunner panel;
    panel.show();
    QList<QUrl> opened;
    // Takes the place of the desktop's opener, so a click is recorded and no program starts.
    // Returning true reports to the panel that the opening worked.
    panel.open_url = [&opened](const QUrl &url) {
        opened << url;
        return true;
    };
    // The calls follow the order of a real start: connect, name the output, run, succeed. No job
    // is needed, as success is reported by hand.
    panel.connect_worker(nullptr);
    panel.set_job_output(path, ProcessRunner::OutputKind(kind));
    panel.set_running(true);
    panel.set_success(QStringLiteral("Done!"));

    QTest::mouseClick(panel.open_folder_btn, Qt::LeftButton);
    // Both sides are built as local file addresses, so characters that need escaping cannot make
    // equal paths look different.
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    QCOMPARE(panel.open_file_btn->isVisible(), !file.isEmpty());
    if (!file.isEmpty()) {
        QTest::mouseClick(panel.open_file_btn, Qt::LeftButton);
        // The list still holds the first click, so this also shows that the file button opened the
        // file alone.
        QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(folder), QUrl::fromLocalFile(file)}));
    }
    // The line itself may be shortened to fit, so the whole path has to remain readable here.
    QCOMPARE(panel.output_label->toolTip(), path);
}

void TestProcessRunner::output_line_fits_a_narrow_window()
{
    // Under the application's look, whose buttons are wider than the plain style's.
    const QString saved_style = qApp->styleSheet();
    qApp->setStyleSheet(GLOBAL_STYLE);
    // A failed check returns from the test at once. The guard puts the old style back on that way
    // out too, so later tests do not run under this one.
    const auto restore_style = qScopeGuard([&] { qApp->setStyleSheet(saved_style); });

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *panel = new ProcessRunner(&window);
    layout->addWidget(panel);
    window.resize(1280, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QString path =
        QStringLiteral("/home/someone/Videos/a folder with a rather long name/and another one "
                       "inside it/the final cut of the summer holiday, second version.mp4");
    panel->connect_worker(nullptr);
    panel->set_job_output(path, ProcessRunner::OutputKind::File);
    panel->set_running(true);
    panel->set_success(QStringLiteral("Done!"));
    // Lets the layout settle: the row has just appeared, and the label's text depends on the width
    // it is given.
    QApplication::processEvents();

    // Where there is room, the line is as it always was: shortened to its widest.
    const QString line = QStringLiteral("Output file: ") + path;
    // The expected text is shortened with the label's own font, so the check holds whatever font
    // the machine has.
    QCOMPARE(panel->output_label->text(),
             panel->output_label->fontMetrics().elidedText(
                 line, Qt::ElideMiddle, ProcessRunner::OUTPUT_LINE_WIDTH));
    // Taken while the line is at its widest. It is compared below with the least width the panel
    // can do with, to show that the line can give way.
    const int natural = panel->sizeHint().width();

    // The page's content beside the sidebar of a window at its smallest (1100 px) is narrower
    // than the row at its widest: the line gives way, and the panel fits.
    window.resize(824, 400);
    QApplication::processEvents();
    // A minimum above the given width would mean that the row cannot shrink to fit. The message
    // gives both numbers, since the fault depends on fonts and style.
    QVERIFY2(
        panel->minimumSizeHint().width() <= panel->width(),
        qPrintable(
            QStringLiteral("%1 > %2").arg(panel->minimumSizeHint().width()).arg(panel->width())));
    QVERIFY(panel->minimumSizeHint().width() < natural);
    // The label's position is relative to its parent, so it is mapped to the panel before the two
    // areas are compared.
    const QRect line_box(panel->output_label->mapTo(panel, QPoint(0, 0)),
                         panel->output_label->size());
    QVERIFY(panel->rect().contains(line_box));
    QVERIFY(panel->open_file_btn->isVisible());
    QVERIFY(panel->rect().contains(
        QRect(panel->open_file_btn->mapTo(panel, QPoint(0, 0)), panel->open_file_btn->size())));
    // Fewer characters than at the widest: the text itself was shortened again, not merely cut off
    // by a smaller label.
    QVERIFY(panel->output_label->text().size() <
            panel->output_label->fontMetrics()
                .elidedText(line, Qt::ElideMiddle, ProcessRunner::OUTPUT_LINE_WIDTH)
                .size());
    QVERIFY(panel->output_label->text().contains(QStringLiteral("…")));
    // The shortened text has to fit inside the label's contents, or its end would be cut off
    // without any sign of it.
    QVERIFY(panel->output_label->fontMetrics().horizontalAdvance(panel->output_label->text()) <=
            panel->output_label->contentsRect().width());
    QCOMPARE(panel->output_label->toolTip(), path);

    // Wide again, it is whole again.
    window.resize(1280, 400);
    QApplication::processEvents();
    // The text is worked out again from the full path. Had the panel shortened the already
    // shortened text, the lost characters could not come back.
    QCOMPARE(panel->output_label->text(),
             panel->output_label->fontMetrics().elidedText(
                 line, Qt::ElideMiddle, ProcessRunner::OUTPUT_LINE_WIDTH));
}

// Supplies main() with the QApplication that widgets need. The generated file included after it
// holds the meta-object code of the class, which has to be compiled here because the class is
// declared in this source file and not in a header.
QTEST_MAIN(TestProcessRunner)
#include "test_process_runner.moc"
