#include "app/startup.h"

#include "app/engine/system/settings.h"
#include "app/styles.h"
#include "app/widgets/common/wheel_guard.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QSysInfo>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace reelsmith {

namespace {

#ifdef Q_OS_UNIX
// The write end of the socket pair through which a termination signal reaches the event loop; a
// signal handler may do little more than write a byte.
int termination_socket = -1;

void on_termination_signal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(termination_socket, &byte, 1);
}
#endif

// While it exists, SIGTERM and SIGINT end the program as the window's close button does: the
// pages' jobs are cancelled and waited for, their ffmpeg children ended, and the event loop returns
// 0. The handlers are in place from construction on, so a signal that comes while the program is
// still starting is kept and acted on as soon as the event loop runs (listen()).
class CloseOnTermination
{
public:
    CloseOnTermination()
    {
#ifdef Q_OS_UNIX
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, _sockets) != 0)
            return;
        termination_socket = _sockets[0];
        struct sigaction action
        {
        };
        action.sa_handler = on_termination_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : {SIGTERM, SIGINT})
            ::sigaction(signal, &action, nullptr);
        _installed = true;
#endif
    }

    // Starts reading the signals kept so far and those to come; needs the application object.
    void listen()
    {
#ifdef Q_OS_UNIX
        if (!_installed || _notifier)
            return;
        _notifier = std::make_unique<QSocketNotifier>(_sockets[1], QSocketNotifier::Read);
        QObject::connect(_notifier.get(), &QSocketNotifier::activated, _notifier.get(), [this] {
            char byte = 0;
            [[maybe_unused]] const auto got = ::read(_sockets[1], &byte, 1);
            if (_window)
                _window->close();
            QCoreApplication::exit(0);
        });
#endif
    }

    // The window a signal closes; without one a signal only ends the event loop.
    void set_window(QWidget *window) { _window = window; }

    ~CloseOnTermination()
    {
#ifdef Q_OS_UNIX
        if (!_installed)
            return;
        for (const int signal : {SIGTERM, SIGINT})
            ::signal(signal, SIG_DFL);
        _notifier.reset();
        termination_socket = -1;
        ::close(_sockets[0]);
        ::close(_sockets[1]);
#endif
    }

    CloseOnTermination(const CloseOnTermination &) = delete;
    CloseOnTermination &operator=(const CloseOnTermination &) = delete;

private:
    QPointer<QWidget> _window;
#ifdef Q_OS_UNIX
    bool _installed = false;
    int _sockets[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> _notifier;
#endif
};

QString demangled(const std::type_info &type)
{
#if defined(__GNUG__)
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && name)
        return QString::fromUtf8(name.get());
#endif
    return QString::fromUtf8(type.name());
}

} // namespace

QString platform_description()
{
    return QStringLiteral("Reelsmith %1, Qt %2, %3, %4")
        .arg(QStringLiteral(REELSMITH_VERSION),
             QString::fromLatin1(qVersion()),
             QSysInfo::prettyProductName(),
             QSysInfo::currentCpuArchitecture());
}

QString describe_exception(const std::exception &error)
{
    return demangled(typeid(error)) + QStringLiteral(": ") + QString::fromLocal8Bit(error.what());
}

QString describe_current_exception()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return describe_exception(error);
    } catch (...) {
#if defined(__GNUG__)
        if (const std::type_info *type = abi::__cxa_current_exception_type())
            return demangled(*type) + QStringLiteral(" (not derived from std::exception)");
#endif
        return QStringLiteral("Unknown exception");
    }
}

QStringList files_from_arguments(const QStringList &arguments, const QString &working_dir)
{
    const QDir base(working_dir);
    QStringList files;
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        const QString path = QDir::cleanPath(base.absoluteFilePath(argument));
        if (QFileInfo(path).isFile())
            files.append(path);
    }
    return files;
}

void apply_application_look(QApplication &app)
{
    QCoreApplication::setApplicationName(QStringLiteral("Reelsmith"));
    QCoreApplication::setOrganizationName(QStringLiteral("Reelsmith"));
    QFont font(QStringLiteral("Segoe UI"), 10);
    font.setHintingPreference(QFont::PreferFullHinting);
    QApplication::setFont(font);
    app.setStyleSheet(GLOBAL_STYLE);
    guard_wheel_of_unfocused_boxes(app);
}

void show_fatal_message_box(const QString &title, const QString &text)
{
    QMessageBox::critical(nullptr, title, text);
}

int run_application(int &argc, char **argv, const StartupOptions &options)
{
    std::unique_ptr<QApplication> app;
    // Declared after the application object so that its notifier goes first.
    CloseOnTermination close_on_termination;
    const QString log_path = _setup_logging();
    write_log_record(LogLevel::Info,
                     QStringLiteral("Reelsmith starting – ") + platform_description());

    QString description;
    try {
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
            Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
        app = std::make_unique<QApplication>(argc, argv);
        // QCoreApplication adopts the environment's C locale; numbers written with printf-style
        // calls must keep the point as decimal separator.
        std::setlocale(LC_NUMERIC, "C");
        apply_application_look(*app);
        close_on_termination.listen();

        MainWindow window(options.page_defs);
        close_on_termination.set_window(&window);
        // Qt has taken its own options (-platform, -style ...) out of the arguments by now.
        window.open_files(
            files_from_arguments(QCoreApplication::arguments().mid(1), QDir::currentPath()));
        window.show();
        if (options.window_shown)
            options.window_shown(window);
        return app->exec();
    } catch (...) {
        description = describe_current_exception();
    }

    write_log_record(LogLevel::Critical, QStringLiteral("Fatal error:\n") + description);
    try {
        if (!QCoreApplication::instance())
            app = std::make_unique<QApplication>(argc, argv);
        options.show_fatal_dialog(QStringLiteral("Reelsmith – Error"),
                                  QStringLiteral("The application could not start.\n\n") +
                                      description + QStringLiteral("\n\nLog: ") + log_path);
    } catch (...) {
        // Nothing more can be told to the user; the exit code says it.
    }
    return 1;
}

} // namespace reelsmith
