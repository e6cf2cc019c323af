#include "app/main_window.h"
#include "app/pages/advanced.h"
#include "app/widgets/common.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace reelsmith;

// Started from a terminal, the application's jobs must leave that terminal alone: a child that
// inherited it as its input changed its modes (ffmpeg switches echo and line editing off and
// puts them back only at a clean exit), and from a background start the change stopped the
// whole application (SIGTTOU) until the user brought it to the foreground.
//
// This executable is also its own helper: with HELPER_VARIABLE set to "MODE:OUTPUT" it runs a main
// window with the Advanced page, starts an ffmpeg writing OUTPUT and, by MODE, lets it finish
// ("finish"), cancels it ("cancel") or closes the window ("close") once ffmpeg runs. Its exit
// status is 0 when the job ended as it should.
namespace {

const char HELPER_VARIABLE[] = "REELSMITH_TERMINAL_HELPER";

// The exit status of the session leader when the helper was stopped by the terminal.
constexpr int HELPER_STOPPED = 86;

int run_helper(const QString &value, int &argc, char **argv)
{
    QApplication app(argc, argv);
    const QString mode = value.section(u':', 0, 0);
    const QString output = value.section(u':', 1);
    const bool finish = mode == QLatin1String("finish");

    MainWindow window(
        {{QStringLiteral("advanced"), QStringLiteral("Advanced"), [](QWidget *parent) {
              return static_cast<Page *>(new AdvancedPage(parent));
          }}});
    window.show();
    auto *page = window.findChild<AdvancedPage *>();
    if (!page)
        return 2;
    page->cmd_edit->setPlainText(
        QStringLiteral("ffmpeg -re -f lavfi -i testsrc=size=320x240:rate=25 -t %1 -f nut \"%2\"")
            .arg(finish ? QStringLiteral("1") : QStringLiteral("600"), output));
    page->runner->run_btn->click();
    if (!finish) {
        if (!QTest::qWaitFor(
                [page] {
                    return page->runner->log->toPlainText().contains(QStringLiteral("time="));
                },
                20000))
            return 3;
        if (mode == QLatin1String("cancel"))
            page->runner->cancel_btn->click();
        else
            window.close();
    }
    if (!QTest::qWaitFor([page] { return test::shows_final_status(page->runner); }, 30000))
        return 4;
    const QString expected =
        finish ? QStringLiteral("✅  Done!") : QStringLiteral("❌  Cancelled by user.");
    return page->runner->status_label->text() == expected ? 0 : 5;
}

// Kills every process of a session.
void kill_session(pid_t session)
{
    for (const qint64 pid : test::session_members(session))
        ::kill(pid_t(pid), SIGKILL);
}

struct TerminalRun
{
    bool ended = false; // the helper's session ended within the time limit
    int exit_code = -1; // the session leader's exit status
    termios before{};
    termios after{};
    QByteArray screen; // what the helper wrote to the terminal
};

// Runs this program as the helper with helper_value on a new pseudo-terminal: as the session's
// foreground job, or as a background job of that session (the way a shell runs "program &").
TerminalRun run_in_terminal(const QByteArray &helper_value, bool background, int timeout_ms)
{
    TerminalRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return run;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    const QByteArray slave_name(ptsname(master));
    // Read through the master: it gives the terminal's modes, also after its session has ended.
    tcgetattr(master, &run.before);

    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    std::vector<QByteArray> variables;
    for (char **variable = environ; *variable; ++variable)
        variables.emplace_back(*variable);
    variables.push_back(QByteArray(HELPER_VARIABLE) + '=' + helper_value);
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    char *argv[] = {program.data(), nullptr};

    const pid_t leader = fork();
    if (leader < 0) {
        close(master);
        return run;
    }
    if (leader == 0) {
        setsid();
        const int slave = open(slave_name.constData(), O_RDWR);
        if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0)
            _exit(120);
        const auto exec_helper = [&] {
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            execve(argv[0], argv, envp.data());
            _exit(121);
        };
        if (!background)
            exec_helper();
        // The leader stays in the terminal's foreground group, like a shell; the helper gets a
        // group of its own.
        const pid_t helper = fork();
        if (helper == 0) {
            setpgid(0, 0);
            exec_helper();
        }
        setpgid(helper, helper);
        int status = 0;
        while (waitpid(helper, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (WIFSTOPPED(status)) {
            ::kill(-helper, SIGKILL);
            waitpid(helper, &status, 0);
            _exit(HELPER_STOPPED);
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 122);
    }

    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    for (;;) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(master, buffer, sizeof buffer)) > 0)
            run.screen.append(buffer, got);
        if (waitpid(leader, &status, WNOHANG) == leader) {
            run.ended = true;
            break;
        }
        if (timer.hasExpired(timeout_ms)) {
            kill_session(leader);
            waitpid(leader, &status, 0);
            break;
        }
        QThread::msleep(20);
    }
    if (run.ended)
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    tcgetattr(master, &run.after);
    close(master);
    return run;
}

QString modes(const termios &t)
{
    return QStringLiteral("iflag %1 oflag %2 cflag %3 lflag %4")
        .arg(t.c_iflag, 0, 16)
        .arg(t.c_oflag, 0, 16)
        .arg(t.c_cflag, 0, 16)
        .arg(t.c_lflag, 0, 16);
}

} // namespace

class TestTerminal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void job_leaves_the_terminal_alone_data();
    void job_leaves_the_terminal_alone();

private:
    QTemporaryDir _dir;
};

void TestTerminal::initTestCase()
{
    QVERIFY(_dir.isValid());
}

void TestTerminal::job_leaves_the_terminal_alone_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("background");

    QTest::newRow("background start: the job finishes") << "finish" << true;
    QTest::newRow("background start: cancel") << "cancel" << true;
    QTest::newRow("foreground: cancel keeps the modes") << "cancel" << false;
    QTest::newRow("foreground: closing the window keeps the modes") << "close" << false;
}

void TestTerminal::job_leaves_the_terminal_alone()
{
    QFETCH(QString, mode);
    QFETCH(bool, background);

    const QString output = _dir.filePath(QStringLiteral("%1-%2.nut").arg(mode).arg(background));
    const TerminalRun run = run_in_terminal((mode + u':' + output).toUtf8(), background, 40000);
    QVERIFY2(run.ended, run.screen.constData());
    QVERIFY2(run.exit_code != HELPER_STOPPED, "the terminal stopped the application");
    QVERIFY2(run.exit_code == 0,
             qPrintable(QStringLiteral("exit %1: %2")
                            .arg(run.exit_code)
                            .arg(QString::fromLocal8Bit(run.screen))));
    QCOMPARE(modes(run.after), modes(run.before));
    QVERIFY(run.after.c_lflag & ECHO);
    QVERIFY(run.after.c_lflag & ICANON);
    QCOMPARE(test::processes_matching(output), QList<qint64>{});
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(HELPER_VARIABLE))
        return run_helper(qEnvironmentVariable(HELPER_VARIABLE), argc, argv);
    QCoreApplication app(argc, argv);
    TestTerminal test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_terminal.moc"
