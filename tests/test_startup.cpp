/*
 * These tests check how the application starts: its log file, how a failed start ends, and which
 * command line arguments become input files. The log functions and the argument filter are called
 * directly in the test process. A whole start needs an application object and an exit code of its
 * own, so run_self launches this same executable again, main hands that process to run_child, and
 * the test compares its exit code, its standard output and the log it left. Both sides agree on
 * the log's place through the APPDATA value that run_self sets to a temporary folder.
 */
#include "app/log_file.h"
#include "app/main_window.h"
#include "app/pages/page.h"
#include "app/pages/presets.h"
#include "app/startup.h"
#include "app/styles.h"
#include "app/widgets/common.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <stdexcept>

using namespace reelsmith;

// This executable is also its own helper: with REELSMITH_STARTUP_CHILD set it runs the start
// sequence with a page table that the variable picks, and prints what a dialog would have shown.
namespace {

// The value names the mode that run_child selects. An empty value counts as unset in main, so a
// mode must be a non-empty word.
const char CHILD_VARIABLE[] = "REELSMITH_STARTUP_CHILD";

// A page that, once the event loop runs, reports the application's look and closes the window.
class ClosingPage : public Page
{
    Q_OBJECT

public:
    // The report waits in a zero timer because the constructor runs before the page sits in a
    // window and before the event loop starts. When the timer fires, window() is the top-level
    // window, and closing it ends the loop, which gives the run its exit code of 0. With this as
    // the timer's context, a page destroyed early drops the report.
    ClosingPage()
    {
        QTimer::singleShot(0, this, [this] {
            QTextStream out(stdout);
            out << "NAMES:" << QCoreApplication::applicationName() << "/"
                << QCoreApplication::organizationName() << "\n"
                << "FONT:" << QApplication::font().family() << "/"
                << QApplication::font().pointSize() << "/"
                << (QApplication::font().hintingPreference() == QFont::PreferFullHinting) << "\n"
                << "STYLE:" << (qApp->styleSheet() == GLOBAL_STYLE) << "\n";
            out.flush();
            window()->close();
        });
    }
};

// Another running instance sharing the log: writes as many records as its argument says.
int write_log_records(int argc, char **argv)
{
    // arguments() needs an application object. Entry 0 is the program, so entry 1 is the count;
    // when it is missing, toInt gives 0 and no record is written.
    QCoreApplication app(argc, argv);
    _setup_logging();
    const int count = QCoreApplication::arguments().value(1).toInt();
    for (int i = 0; i < count; ++i)
        write_log_record(LogLevel::Info, QStringLiteral("B %1 ").arg(i) + QString(200, u'x'));
    return 0;
}

// Each mode fills a StartupOptions and ends in run_application, except log-records, which writes
// to the log without starting the application. An unknown mode falls through to the last branch,
// which is how "normal" gets its ClosingPage. argc stays a reference because Qt's application
// classes take it that way and remove from it the options they consume.
int run_child(const QByteArray &mode, int &argc, char **argv)
{
    if (mode == "log-records")
        return write_log_records(argc, argv);
    StartupOptions options;
    // The replacement dialog prints instead of waiting for a click, which nobody would give in a
    // child process. The END line marks where the text stops, so that fatal_start can compare the
    // exact output, line breaks included.
    options.show_fatal_dialog = [](const QString &title, const QString &text) {
        QTextStream out(stdout);
        out << "TITLE:" << title << "\nTEXT:" << text << "\nEND\n";
        out.flush();
    };
    if (mode == "throwing-page") {
        options.page_defs = {
            {QStringLiteral("presets"), QStringLiteral("Presets"), [](QWidget *) -> Page * {
                 throw std::runtime_error("page exploded");
             }}};
    } else if (mode == "non-standard-throw") {
        // The return type has to be written out: a lambda whose body only throws would otherwise
        // deduce void and not fit a factory that returns a page. The thrown int exercises the
        // handling of exceptions that do not derive from std::exception.
        options.page_defs = {{QStringLiteral("presets"),
                              QStringLiteral("Presets"),
                              [](QWidget *) -> Page * { throw 42; }}};
    } else if (mode == "throwing-dialog") {
        options.page_defs = {
            {QStringLiteral("presets"), QStringLiteral("Presets"), [](QWidget *) -> Page * {
                 throw std::runtime_error("page exploded");
             }}};
        // This replaces the printing dialog set above, so the run has two failures in a row: first
        // the page factory, then the attempt to report it.
        options.show_fatal_dialog = [](const QString &, const QString &) {
            throw std::runtime_error("no dialog today");
        };
    } else if (mode == "window-shown") {
        options.page_defs = {{QStringLiteral("presets"),
                              QStringLiteral("Presets"),
                              [](QWidget *parent) { return new Page(parent); }}};
        // The hook reports visibility and the thread's loop level, where 0 means that no event
        // loop is running yet; the expected line is "SHOWN:1/0". The close is queued with a zero
        // timer so that it happens inside the loop and ends it.
        options.window_shown = [](MainWindow &window) {
            QTextStream out(stdout);
            out << "SHOWN:" << window.isVisible() << "/" << QThread::currentThread()->loopLevel()
                << "\n";
            out.flush();
            QTimer::singleShot(0, &window, &QWidget::close);
        };
    } else if (mode == "open-files") {
        // Reports what the Presets page has once the probe of the first selected file has ended.
        options.page_defs = {
            {QStringLiteral("convert"),
             QStringLiteral("Convert"),
             [](QWidget *parent) { return new Page(parent); }},
            {QStringLiteral("presets"),
             QStringLiteral("Presets"),
             [](QWidget *parent) { return new PresetsPage(parent); }},
        };
        // The probe ends at some time after the loop has started, so a timer looks every 20 ms
        // instead of blocking here, which would keep the loop from running. If the probe never
        // ended, the time limit in run_self would end the child.
        options.window_shown = [](MainWindow &window) {
            auto *page = qobject_cast<PresetsPage *>(
                window.stack()->widget(window.page_map().value(QStringLiteral("presets"))));
            auto *poll = new QTimer(&window);
            QObject::connect(poll, &QTimer::timeout, &window, [&window, page, poll] {
                if (page->is_probing_input())
                    return;
                // Stopped before the report, so that no later tick can print it a second time.
                poll->stop();
                QTextStream out(stdout);
                // Convert comes first in the page table, so a 1 here means that the Presets page
                // was brought to the front and is not just the page at index 0.
                out << "SHOWN:" << (window.stack()->currentWidget() == page) << "\n"
                    << "FILES:" << page->drop->filepaths().join(u'|') << "\n"
                    << "INPUTS:" << page->input_files().join(u'|') << "\n"
                    << "HEADLINE:" << page->drop->headline_label->text() << "\n"
                    << "PROBED:" << page->info_label->text().startsWith(QStringLiteral("Format: "))
                    << "\n"
                    << "OUTPUT:" << page->output->path_edit->text() << "\n";
                out.flush();
                window.close();
            });
            poll->start(20);
        };
    } else {
        options.page_defs = {{QStringLiteral("presets"), QStringLiteral("Presets"), [](QWidget *) {
                                  return new ClosingPage;
                              }}};
    }
    return run_application(argc, argv, options);
}

// What a test sees of a finished child. The exit code stays at -1 unless the child ended normally,
// which keeps a crash or a timeout apart from the codes 0 and 1 that the tests expect.
struct ChildResult
{
    int exit_code = -1;
    QString output;
};

// Runs this executable once in the given mode and blocks until it ends. The appdata folder decides
// where the child keeps its log: with a temporary folder T, the tests find it at
// T/Reelsmith/reelsmith.log. An empty working_dir leaves the child in this process's own folder.
ChildResult run_self(const QString &mode,
                     const QString &appdata,
                     const QStringList &arguments = {},
                     const QString &working_dir = {})
{
    QProcess child;
    // Starts from the full system environment, since the child still needs variables such as
    // library paths; only the three below are added or replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CHILD_VARIABLE), mode);
    env.insert(QStringLiteral("APPDATA"), appdata);
    // The offscreen platform lets the child create real widgets on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(working_dir);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    ChildResult result;
    // False after 60 s, and also when the child could not be started. The second wait lets the
    // killed process be collected before the QProcess is destroyed, and the result goes back with
    // -1 and no output.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    if (child.exitStatus() == QProcess::NormalExit)
        result.exit_code = child.exitCode();
    // Standard error is a separate channel and is not read here, so Qt's warnings cannot disturb
    // the exact comparisons of the output. After a crash the output is still returned, next to the
    // exit code of -1.
    result.output = QString::fromUtf8(child.readAllStandardOutput());
    return result;
}

// One log entry as parse_log reads it. The time stays text: its fields have a fixed width and run
// from year to millisecond, so comparing two strings also compares the times.
struct Record
{
    QString time;
    QString level;
    QString message;
};

// Captures time, level and message of a record's first line: "2024-03-05 07:08:09,045 [INFO]
// start" gives the time, "INFO" and "start". The message may be empty. A level outside the five
// listed does not match, so such a line would be read as a continuation.
const QRegularExpression RECORD_START(QStringLiteral(
    R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3}) \[(INFO|CRITICAL|DEBUG|WARNING|ERROR)\] (.*)$)"));

// Splits the log text into records; a line without the record prefix continues the previous one.
// A line before the first record makes the result empty.
std::optional<QList<Record>> parse_log(const QString &text)
{
    // Splitting "a\n" gives "a" and an empty string, so one empty last entry is dropped; otherwise
    // the last message would gain a line break. An empty text therefore gives an empty list, which
    // is a value and not nullopt, and callers check the number of records as well.
    QList<Record> records;
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = RECORD_START.match(line);
        if (match.hasMatch())
            records.append({match.captured(1), match.captured(2), match.captured(3)});
        else if (records.isEmpty())
            return std::nullopt;
        else
            records.last().message += QLatin1Char('\n') + line;
    }
    return records;
}

// Decodes as UTF-8, which the en dash in the start record needs. Tests that care about bytes use
// the file size instead of the length of this text.
QString read_all(const QString &path)
{
    return QString::fromUtf8(test::read_file(path));
}

} // namespace

// The log tests inside this process share one current log, so each first points the settings root
// at its own temporary folder and then calls _setup_logging before it writes. The tests of a whole
// start leave that state alone and give their folder to the child instead.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void format_log_record_data();
    void format_log_record();
    void setup_logging_creates_folder_and_appends();
    void log_is_rotated_past_its_limit();
    void a_log_shared_by_two_instances_keeps_its_newest_records();

    void normal_run_exits_with_loop_result();
    void fatal_start_data();
    void fatal_start();
    void failing_dialog_still_exits_with_one();
    void two_runs_append_to_one_log();
    void window_shown_sees_the_window_before_the_event_loop();

    void files_from_arguments_data();
    void files_from_arguments();
    void file_arguments_open_on_the_presets_page();
};

void TestStartup::format_log_record_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    // The two enums travel through the table as int, and format_log_record casts them back.
    const int posix = int(Platform::Posix);
    const int windows = int(Platform::Windows);
    const int info = int(LogLevel::Info);
    const int critical = int(LogLevel::Critical);
    QTest::newRow("posix: one line") << posix << info << "Reelsmith starting – x"
                                     << "2024-03-05 07:08:09,045 [INFO] Reelsmith starting – x\n";
    QTest::newRow("windows: one line") << windows << info << "start"
                                       << "2024-03-05 07:08:09,045 [INFO] start\r\n";
    QTest::newRow("posix: continuation lines without prefix")
        << posix << critical << "Fatal error:\nE: boom\n  at here"
        << "2024-03-05 07:08:09,045 [CRITICAL] Fatal error:\nE: boom\n  at here\n";
    QTest::newRow("posix: a job's warning")
        << posix << int(LogLevel::Warning) << "Job on the trim page was cancelled"
        << "2024-03-05 07:08:09,045 [WARNING] Job on the trim page was cancelled\n";
    QTest::newRow("posix: a job's error")
        << posix << int(LogLevel::Error) << "Job failed\noutput: /o.mp4"
        << "2024-03-05 07:08:09,045 [ERROR] Job failed\noutput: /o.mp4\n";
    // The input mixes a bare LF with a CRLF. Both must come out as one CRLF, so a plain
    // replacement of LF, which would turn the second into CR CR LF, fails this row.
    QTest::newRow("windows: every break is CRLF")
        << windows << critical << "Fatal error:\nE: boom\r\nnext"
        << "2024-03-05 07:08:09,045 [CRITICAL] Fatal error:\r\nE: boom\r\nnext\r\n";
}

void TestStartup::format_log_record()
{
    QFETCH(int, platform);
    QFETCH(int, level);
    QFETCH(QString, message);
    QFETCH(QString, expected);

    // 45 milliseconds must appear as ",045": a two-digit value shows whether the field is padded
    // to three digits.
    const QDateTime time(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
    // The qualifier is needed because this slot has the same name as the function under test and
    // would hide it here.
    QCOMPARE(reelsmith::format_log_record(time, LogLevel(level), message, Platform(platform)),
             expected);
}

void TestStartup::setup_logging_creates_folder_and_appends()
{
    QTemporaryDir tmp;
    const QString folder = test::use_settings_root(tmp.filePath(QStringLiteral("not/yet/there")));
    const QString log = folder + QStringLiteral("/reelsmith.log");
    QDir().mkpath(folder);
    {
        // The inner block closes the file, and so writes out its content, before logging opens the
        // same path.
        QFile earlier(log);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier run\n");
    }

    QCOMPARE(_setup_logging(), log);
    write_log_record(LogLevel::Info, QStringLiteral("one"));
    write_log_record(LogLevel::Critical, QStringLiteral("two\nlines"));

    const QString text = read_all(log);
    QVERIFY2(text.startsWith(QStringLiteral("earlier run\n")), qPrintable(text));
    // "earlier run\n" is 12 characters long. It has to be cut off because parse_log returns
    // nullopt for a text that does not begin with a record.
    const auto records = parse_log(text.mid(12));
    QVERIFY(records);
    QCOMPARE(records->size(), 2);
    QCOMPARE(records->at(0).level, QStringLiteral("INFO"));
    QCOMPARE(records->at(0).message, QStringLiteral("one"));
    QCOMPARE(records->at(1).level, QStringLiteral("CRITICAL"));
    QCOMPARE(records->at(1).message, QStringLiteral("two\nlines"));

    // A fresh folder is created with its parents.
    const QString other = test::use_settings_root(tmp.filePath(QStringLiteral("a/b/c")));
    // A second call in the same process has to follow the new settings root. Unlike the first
    // folder, this one is not made by the test, so the file can exist only if the call created the
    // path.
    QCOMPARE(_setup_logging(), other + QStringLiteral("/reelsmith.log"));
    QVERIFY(QFile::exists(other + QStringLiteral("/reelsmith.log")));
}

// The log grew without bound: every run and now every job adds to it.
void TestStartup::log_is_rotated_past_its_limit()
{
    QTemporaryDir tmp;
    const QString folder = test::use_settings_root(tmp.filePath(QStringLiteral("appdata")));
    const QString log = folder + QStringLiteral("/reelsmith.log");
    const QString older = log + QStringLiteral(".1");
    QVERIFY(QDir().mkpath(folder));
    // Leaves room for 40 bytes. A record with the message "fits" takes 36: 23 for the time, 1
    // space, 6 for "[INFO]", 1 space, 4 for the message and 1 line break. The log then stands 4
    // bytes below the limit, and the next record, 52 bytes long, cannot fit.
    const QByteArray nearly_full(LOG_ROTATE_BYTES - 40, 'x');
    QVERIFY(test::write_file(log, nearly_full));
    QVERIFY(test::write_file(older, "oldest run\n"));

    // Below the limit the log is appended to.
    QCOMPARE(_setup_logging(), log);
    // Setting up logging must not add anything or move a log that still has room.
    QCOMPARE(QFileInfo(log).size(), nearly_full.size());
    write_log_record(LogLevel::Info, QStringLiteral("fits"));
    QCOMPARE(QFileInfo(log).size(), nearly_full.size() + 36);
    QCOMPARE(read_all(older), QStringLiteral("oldest run\n"));

    // The record that would pass the limit starts a new log; the full one replaces the older.
    write_log_record(LogLevel::Info, QStringLiteral("first of the new log"));
    // The older file now has the size of the log that was just full, so "oldest run" is gone: one
    // older log is kept, not a series.
    QCOMPARE(QFileInfo(older).size(), nearly_full.size() + 36);
    auto records = parse_log(read_all(log));
    QVERIFY(records);
    QCOMPARE(records->size(), 1);
    QCOMPARE(records->at(0).message, QStringLiteral("first of the new log"));

    // A log already at its limit when the program starts is moved aside at once.
    QVERIFY(test::write_file(log, QByteArray(LOG_ROTATE_BYTES, 'y')));
    // The size equals the limit exactly, which already counts as full. The new log must be empty,
    // since setting up writes no record.
    QCOMPARE(_setup_logging(), log);
    QCOMPARE(QFileInfo(log).size(), 0);
    QCOMPARE(QFileInfo(older).size(), LOG_ROTATE_BYTES);
    write_log_record(LogLevel::Info, QStringLiteral("start"));
    // If any of the old 'y' bytes were still in the log, they would come before the first record
    // and parse_log would return nullopt.
    records = parse_log(read_all(log));
    QVERIFY(records);
    QCOMPARE(records->size(), 1);
    QCOMPARE(QDir(folder).entryList({QStringLiteral("reelsmith.log*")}).size(), 2);
}

// Two running instances share one log. When one moved the full log aside, the other still had
// that older file open, judged it full and moved it aside once more: the fresh log replaced it,
// and all but the last records of the first instance were lost.
void TestStartup::a_log_shared_by_two_instances_keeps_its_newest_records()
{
    // This process plays instance A, and a child in log-records mode plays instance B. A sets up
    // its log before B starts and writes again after B has ended, so its second record meets a log
    // that was replaced in the meantime.
    QTemporaryDir tmp;
    const QString appdata = tmp.filePath(QStringLiteral("appdata"));
    const QString log = test::use_settings_root(appdata) + QStringLiteral("/reelsmith.log");
    const QString pad(200, u'x');
    const int other_records = 6000;

    QCOMPARE(_setup_logging(), log);
    write_log_record(LogLevel::Info, QStringLiteral("A 0 ") + pad);
    // About 1.4 MB: the other instance moves the log aside once.
    QCOMPARE(run_self(QStringLiteral("log-records"), appdata, {QString::number(other_records)})
                 .exit_code,
             0);
    write_log_record(LogLevel::Info, QStringLiteral("A 1 ") + pad);

    // Both files must begin with a whole record, or parse_log returns nullopt. Joining older
    // before newer puts the messages in the order they were written.
    const auto older = parse_log(read_all(rotated_log_path(log)));
    const auto newer = parse_log(read_all(log));
    QVERIFY(older && newer);
    QStringList messages;
    for (const Record &record : *older + *newer)
        messages.append(record.message.section(u' ', 0, 1));
    // A record that went into the moved file instead of the current one would not be the last
    // entry here.
    QCOMPARE(messages.last(), QStringLiteral("A 1"));
    // The other instance's records right before the last one are all there, in order, at least
    // the size of one full log.
    const qsizetype record_size = reelsmith::format_log_record(QDateTime::currentDateTime(),
                                                               LogLevel::Info,
                                                               QStringLiteral("B 5999 ") + pad)
                                      .size();
    // Counts backwards from the entry before "A 1": with kept at 0 it is compared with "B 5999",
    // with kept at 1 with "B 5998", until a record is missing. The first condition keeps the index
    // from falling below 0.
    qsizetype kept = 0;
    while (kept + 1 < messages.size() && messages.at(messages.size() - 2 - kept) ==
                                             QStringLiteral("B %1").arg(other_records - 1 - kept))
        ++kept;
    // A record such as "B 5999" with its padding takes 239 bytes: 31 for the prefix, 7 for "B 5999
    // ", 200 for the padding and 1 line break. The text is ASCII, so its length is also its size
    // in the file.
    QVERIFY2(kept * record_size >= LOG_ROTATE_BYTES,
             qPrintable(QStringLiteral("%1 records of the other instance kept").arg(kept)));
    QVERIFY(QFileInfo(log).size() <= LOG_ROTATE_BYTES);
    QVERIFY(QFileInfo(rotated_log_path(log)).size() <= LOG_ROTATE_BYTES);
}

void TestStartup::normal_run_exits_with_loop_result()
{
    QTemporaryDir tmp;
    // No branch of run_child is called "normal", so this run uses ClosingPage, whose report gives
    // the lines compared below.
    const ChildResult run = run_self(QStringLiteral("normal"), tmp.path());
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.output,
             QStringLiteral("NAMES:Reelsmith/Reelsmith\n"
                            "FONT:Segoe UI/10/1\n"
                            "STYLE:1\n"));

    const auto records =
        parse_log(read_all(tmp.filePath(QStringLiteral("Reelsmith/reelsmith.log"))));
    QVERIFY(records);
    // A start that succeeds adds one record, and closing the window adds none.
    QCOMPARE(records->size(), 1);
    QCOMPARE(records->at(0).level, QStringLiteral("INFO"));
    QVERIFY2(records->at(0).message.startsWith(
                 QStringLiteral("Reelsmith starting – Reelsmith 1.0.5, Qt ")),
             qPrintable(records->at(0).message));
}

void TestStartup::fatal_start_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("description");

    QTest::newRow("std::exception from a page constructor") << "throwing-page"
                                                            << "std::runtime_error: page exploded";
    QTest::newRow("non-standard exception from a page constructor")
        << "non-standard-throw"
        << "int (not derived from std::exception)";
}

void TestStartup::fatal_start()
{
    QFETCH(QString, mode);
    QFETCH(QString, description);

    QTemporaryDir tmp;
    const QString log = tmp.filePath(QStringLiteral("Reelsmith/reelsmith.log"));
    // The page factory throws before the window is shown, so the child ends by itself, without
    // anything to close it.
    const ChildResult run = run_self(mode, tmp.path());

    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.output,
             QStringLiteral("TITLE:Reelsmith – Error\n"
                            "TEXT:The application could not start.\n\n") +
                 description + QStringLiteral("\n\nLog: ") + log + QStringLiteral("\nEND\n"));

    const auto records = parse_log(read_all(log));
    QVERIFY(records);
    QCOMPARE(records->size(), 2);
    QCOMPARE(records->at(0).level, QStringLiteral("INFO"));
    QCOMPARE(records->at(1).level, QStringLiteral("CRITICAL"));
    // The message spans two or more lines in the file; parse_log joins them again. The path of the
    // log is part of the dialog's text but not of the record.
    QCOMPARE(records->at(1).message, QStringLiteral("Fatal error:\n") + description);
}

void TestStartup::failing_dialog_still_exits_with_one()
{
    QTemporaryDir tmp;
    const ChildResult run = run_self(QStringLiteral("throwing-dialog"), tmp.path());
    // An exception that escaped from the dialog would end the child abnormally and leave the exit
    // code at -1. The CRITICAL record must be there although the dialog failed.
    QCOMPARE(run.exit_code, 1);
    const auto records =
        parse_log(read_all(tmp.filePath(QStringLiteral("Reelsmith/reelsmith.log"))));
    QVERIFY(records);
    QCOMPARE(records->size(), 2);
    QCOMPARE(records->at(1).level, QStringLiteral("CRITICAL"));
}

void TestStartup::window_shown_sees_the_window_before_the_event_loop()
{
    QTemporaryDir tmp;
    const ChildResult run = run_self(QStringLiteral("window-shown"), tmp.path());
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.output, QStringLiteral("SHOWN:1/0\n"));
}

void TestStartup::two_runs_append_to_one_log()
{
    QTemporaryDir tmp;
    // The first run adds one INFO record, the second an INFO and a CRITICAL one, which makes the
    // three records below. The second run must append to the first one's file.
    QCOMPARE(run_self(QStringLiteral("normal"), tmp.path()).exit_code, 0);
    QCOMPARE(run_self(QStringLiteral("throwing-page"), tmp.path()).exit_code, 1);

    const QString text = read_all(tmp.filePath(QStringLiteral("Reelsmith/reelsmith.log")));
    QVERIFY(!text.contains(QLatin1Char('\r')));
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    const auto records = parse_log(text);
    QVERIFY2(records, qPrintable(text));
    QCOMPARE(records->size(), 3);
    QCOMPARE(records->at(0).level, QStringLiteral("INFO"));
    QCOMPARE(records->at(1).level, QStringLiteral("INFO"));
    QCOMPARE(records->at(2).level, QStringLiteral("CRITICAL"));
    for (qsizetype i = 0; i < 2; ++i) {
        // The start record's description is one line.
        QVERIFY(records->at(i).message.startsWith(QStringLiteral("Reelsmith starting – ")));
        QVERIFY(!records->at(i).message.contains(QLatin1Char('\n')));
    }
    // The text comparison works as one of times because of the fixed-width format; equal times are
    // allowed, as both starts may fall in the same millisecond.
    QVERIFY(records->at(0).time <= records->at(1).time);
}

void TestStartup::files_from_arguments_data()
{
    // WORK and OTHER stand for two folders that exist only once the test runs;
    // files_from_arguments puts their real paths into both columns.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no arguments") << QStringList() << QStringList();
    QTest::newRow("relative names resolved against the working folder")
        << QStringList{"a.mp4", "./sub/../b.mkv"} << QStringList{"WORK/a.mp4", "WORK/b.mkv"};
    QTest::newRow("absolute path kept") << QStringList{"OTHER/c.mov"} << QStringList{"OTHER/c.mov"};
    QTest::newRow("given order kept, not sorted")
        << QStringList{"b.mkv", "OTHER/c.mov", "a.mp4"}
        << QStringList{"WORK/b.mkv", "OTHER/c.mov", "WORK/a.mp4"};
    QTest::newRow("missing file, folder and empty argument passed over")
        << QStringList{"missing.mp4", "sub", "", "OTHER", "a.mp4"} << QStringList{"WORK/a.mp4"};
    QTest::newRow("options that are no file passed over")
        << QStringList{"--help", "-x", "a.mp4"} << QStringList{"WORK/a.mp4"};
    QTest::newRow("link to a file counts, kept as the link")
        << QStringList{"link.mp4"} << QStringList{"WORK/link.mp4"};
    QTest::newRow("link to a missing file passed over")
        << QStringList{"dangling.mp4"} << QStringList();
}

void TestStartup::files_from_arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);

    QTemporaryDir tmp;
    const QString work = tmp.filePath(QStringLiteral("work"));
    const QString other = tmp.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(work + QStringLiteral("/sub")) && QDir().mkpath(other));
    for (const QString &file : {work + QStringLiteral("/a.mp4"),
                                work + QStringLiteral("/b.mkv"),
                                other + QStringLiteral("/c.mov")})
        QVERIFY(test::write_file(file, "x"));
    // The first link leads to a file that exists, the second to one that was never created; making
    // a symbolic link does not need its target.
    QVERIFY(QFile::link(work + QStringLiteral("/a.mp4"), work + QStringLiteral("/link.mp4")));
    QVERIFY(
        QFile::link(work + QStringLiteral("/gone.mp4"), work + QStringLiteral("/dangling.mp4")));

    // Takes the list by value, so the fetched row stays as it is. Arguments without a placeholder,
    // such as "a.mp4" or "--help", pass through unchanged.
    const auto placed = [&](QStringList paths) {
        for (QString &path : paths) {
            path.replace(QStringLiteral("WORK"), work);
            path.replace(QStringLiteral("OTHER"), other);
        }
        return paths;
    };
    QCOMPARE(reelsmith::files_from_arguments(placed(arguments), work), placed(expected));
}

// A launcher starts "reelsmith %F" with the files dropped on it; Qt's own options still work and
// are not taken for files (a file named like an option's value lies in the working folder).
void TestStartup::file_arguments_open_on_the_presets_page()
{
    QTemporaryDir tmp;
    const QString first = tmp.filePath(QStringLiteral("first clip.mkv"));
    const QString second = tmp.filePath(QStringLiteral("elsewhere/second.mp4"));
    QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("elsewhere"))));
    QVERIFY(test::make_clip(first, 1.0));
    QVERIFY(test::make_clip(second, 1.0));
    // This file carries the same name as the value of -platform below. If files were collected
    // before Qt removed its own options, it would turn up as a third input.
    QVERIFY(test::write_file(tmp.filePath(QStringLiteral("offscreen")), "x"));

    // Two of the arguments are usable files: a relative name with a space, which needs the working
    // folder passed last, and an absolute path. The missing name and the folder "elsewhere" must
    // be passed over.
    const ChildResult run = run_self(QStringLiteral("open-files"),
                                     tmp.path(),
                                     {QStringLiteral("first clip.mkv"),
                                      QStringLiteral("-platform"),
                                      QStringLiteral("offscreen"),
                                      QStringLiteral("missing.mp4"),
                                      QStringLiteral("elsewhere"),
                                      second},
                                     tmp.path());
    QCOMPARE(run.exit_code, 0);
    const QString both = first + QLatin1Char('|') + second;
    // The inputs lie in different folders, so the expected output path shows which one counts: it
    // is in the folder of the first file, not in "elsewhere".
    QCOMPARE(run.output,
             QStringLiteral("SHOWN:1\nFILES:") + both + QStringLiteral("\nINPUTS:") + both +
                 QStringLiteral("\nHEADLINE:2 files selected\nPROBED:1\nOUTPUT:") +
                 tmp.filePath(QStringLiteral("Reelsmith Output")) + QStringLiteral("\n"));
}

// The mode is read before any application object exists, because a process can hold one at a time
// and run_child makes its own. The test side needs no more than a QCoreApplication: its windows
// are opened in the children, and run_self uses it to find the path of this executable.
int main(int argc, char **argv)
{
    const QByteArray mode = qgetenv(CHILD_VARIABLE);
    if (!mode.isEmpty())
        return run_child(mode, argc, argv);

    QCoreApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup.moc"
