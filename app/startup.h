#pragma once

#include "app/engine/system/platform.h"
#include "app/log_file.h"
#include "app/main_window.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <vector>

class QApplication;

namespace reelsmith {

// One line naming the program, Qt, the operating system and the CPU architecture.
QString platform_description();

// The kind and message of an exception: "std::runtime_error: what".
QString describe_exception(const std::exception &error);

// The currently handled exception, whatever its type (call inside a catch block).
QString describe_current_exception();

// Application names, font, style sheet and the wheel's rule for combo and spin boxes, as the
// running program has them.
void apply_application_look(QApplication &app);

// The fatal dialog: QMessageBox::critical with no parent window.
void show_fatal_message_box(const QString &title, const QString &text);

// The files to open that the command line or a launcher's %F hands the program: of the arguments
// Qt has left (the program's name excluded), those that name existing regular files (a link to one
// counts), in the given order, relative ones resolved against working_dir, all made absolute.
// Anything else (a missing file, a folder, an option Qt does not know) is passed over.
QStringList files_from_arguments(const QStringList &arguments, const QString &working_dir);

struct StartupOptions
{
    std::vector<PageDef> page_defs = PAGE_DEFS;
    // Shows the fatal-error message; exceptions from it are ignored.
    std::function<void(const QString &title, const QString &text)> show_fatal_dialog =
        show_fatal_message_box;
    // Called with the main window right after it is shown, before the event loop runs (a
    // measuring tool watches the first paint from here); may be empty.
    std::function<void(MainWindow &window)> window_shown;
};

// The whole program: logging, the application object, the main window (with the files of the
// command line selected on its Presets page) and the event loop. Returns the event loop's result,
// or 1 after a fatal start-up failure (which is logged and shown in one dialog).
int run_application(int &argc, char **argv, const StartupOptions &options = {});

} // namespace reelsmith
