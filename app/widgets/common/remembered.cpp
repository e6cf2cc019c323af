/*
 * Looks up and stores the folder each dialog last used, keyed by the dialog's name. Writes go
 * through remember, which turns a std::exception into a log record instead of passing it to the
 * caller.
 */
#include "app/widgets/common/remembered.h"

#include "app/engine/system/platform.h"
#include "app/engine/system/settings.h"
#include "app/log_file.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace reelsmith {

QString remembered_dialog_folder(const QString &dialog)
{
    if (dialog.isEmpty())
        return QString();
    QString folder = get_last_folder(dialog);
    // A folder removed since (or a drive not plugged in) opens the dialog as near to it as can be.
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        // With D:/clips/trip gone and D:/clips still there, one step gives D:/clips. A root is its
        // own parent and a bare relative name has the parent ".", so without this check the loop
        // could run forever.
        const QString parent = QFileInfo(folder).path();
        if (parent == folder || parent == QStringLiteral("."))
            return QString();
        folder = parent;
    }
    return folder;
}

void remember_dialog_folder(const QString &dialog, const QString &folder)
{
    if (dialog.isEmpty() || folder.isEmpty())
        return;
    // Capturing by reference is fine here because remember runs the lambda before it returns.
    remember(QStringLiteral("the folder of the dialog ") + dialog,
             [&] { set_last_folder(dialog, folder); });
}

QString folder_of_choice(const QString &file)
{
    return QDir::toNativeSeparators(QFileInfo(file).absolutePath());
}

void remember(const QString &what, const std::function<void()> &write)
{
    try {
        write();
    } catch (const std::exception &error) {
        write_log_record_once(LogLevel::Warning,
                              QStringLiteral("Could not remember ") + what + QStringLiteral(": ") +
                                  QString::fromStdString(error.what()));
    }
}

} // namespace reelsmith
