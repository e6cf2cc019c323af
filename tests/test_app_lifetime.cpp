#include "app/main_window.h"
#include "app/pages/advanced.h"
#include "app/startup.h"
#include "app/widgets/common.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

using namespace reelsmith;

// This executable is also its own helper: with REELSMITH_LIFETIME_CHILD set to a file path, it
// runs the whole application whose Advanced page starts a long, silent ffmpeg writing that file;
// with REELSMITH_SIGNAL_WHILE_STARTING set to a signal number, the application's only page sends
// the program that signal while the window is being built.
namespace {

const char CHILD_VARIABLE[] = "REELSMITH_LIFETIME_CHILD";
const char EARLY_SIGNAL_VARIABLE[] = "REELSMITH_SIGNAL_WHILE_STARTING";

class StartingPage : public AdvancedPage
{
public:
    explicit StartingPage(const QString &output)
    {
        cmd_edit->setPlainText(
            QStringLiteral("ffmpeg -v quiet -nostats -re -f lavfi -i testsrc=size=320x240:rate=25 "
                           "-t 600 -f nut \"%1\"")
                .arg(output));
        QTimer::singleShot(0, this, [this] { runner->run_btn->click(); });
    }
};

int run_child(const QString &output, int &argc, char **argv)
{
    StartupOptions options;
    options.page_defs = {{QStringLiteral("advanced"),
                          QStringLiteral("Advanced"),
                          [output](QWidget *) -> Page * { return new StartingPage(output); }}};
    return run_application(argc, argv, options);
}

int run_child_signalled_while_starting(int signal, int &argc, char **argv)
{
    StartupOptions options;
    options.page_defs = {{QStringLiteral("advanced"),
                          QStringLiteral("Advanced"),
                          [signal](QWidget *parent) -> Page * {
                              ::raise(signal);
                              return new AdvancedPage(parent);
                          }}};
    return run_application(argc, argv, options);
}

} // namespace

class TestAppLifetime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killed_application_leaves_no_ffmpeg();
    void termination_signal_closes_like_the_window_data();
    void termination_signal_closes_like_the_window();
    void termination_signal_while_starting_ends_cleanly_data();
    void termination_signal_while_starting_ends_cleanly();

private:
    // Starts the application as a child with its job running; returns false when it did not.
    bool start_application(QProcess &child, const QString &output);

    QTemporaryDir _dir;
};

void TestAppLifetime::initTestCase()
{
    QVERIFY(_dir.isValid());
}

bool TestAppLifetime::start_application(QProcess &child, const QString &output)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CHILD_VARIABLE), output);
    env.insert(QStringLiteral("APPDATA"), _dir.filePath(QStringLiteral("appdata")));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted(10000))
        return false;
    // ffmpeg runs once it has opened its output.
    return QTest::qWaitFor(
        [&] { return QFileInfo::exists(output) && !test::processes_matching(output).isEmpty(); },
        20000);
}

// Killed outright, the application runs no code of its own: the kernel must end its ffmpeg.
void TestAppLifetime::killed_application_leaves_no_ffmpeg()
{
    const QString output = _dir.filePath(QStringLiteral("killed.nut"));
    QProcess child;
    QVERIFY(start_application(child, output));

    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QTRY_VERIFY_WITH_TIMEOUT(test::processes_matching(output).isEmpty(), 5000);
}

void TestAppLifetime::termination_signal_closes_like_the_window_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestAppLifetime::termination_signal_closes_like_the_window()
{
    QFETCH(int, signal);

    const QString output = _dir.filePath(QStringLiteral("signal-%1.nut").arg(signal));
    QProcess child;
    QVERIFY(start_application(child, output));

    ::kill(pid_t(child.processId()), signal);
    // The job is cancelled and waited for, as when the window is closed, and the exit is clean.
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(test::processes_matching(output).isEmpty());
    // What ffmpeg wrote before it was stopped stays.
    QVERIFY(QFileInfo::exists(output));
}

void TestAppLifetime::termination_signal_while_starting_ends_cleanly_data()
{
    termination_signal_closes_like_the_window_data();
}

// A signal that comes before the window is up (a session ending while the program starts) is kept
// and ends the program cleanly once its event loop runs, instead of killing it.
void TestAppLifetime::termination_signal_while_starting_ends_cleanly()
{
    QFETCH(int, signal);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(EARLY_SIGNAL_VARIABLE), QString::number(signal));
    env.insert(QStringLiteral("APPDATA"), _dir.filePath(QStringLiteral("appdata")));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(10000));
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(EARLY_SIGNAL_VARIABLE))
        return run_child_signalled_while_starting(
            qEnvironmentVariableIntValue(EARLY_SIGNAL_VARIABLE), argc, argv);
    if (qEnvironmentVariableIsSet(CHILD_VARIABLE))
        return run_child(qEnvironmentVariable(CHILD_VARIABLE), argc, argv);
    QCoreApplication app(argc, argv);
    TestAppLifetime test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app_lifetime.moc"
