#pragma once

#include <QString>

#include <functional>

namespace reelsmith {

// What the widgets remember between runs, kept in the settings file (settings.h). A failure to
// write the file never interrupts the user: it goes into the log file, once per distinct failure
// in a run. Widgets without a settings key (an empty text) remember nothing.

// The folder a dialog opens in: the folder last remembered for dialog, or, when that is gone, its
// nearest parent that still exists; empty when nothing is remembered.
QString remembered_dialog_folder(const QString &dialog);

// Remembers folder as the place where dialog opens next time. Empty dialog or folder: nothing.
void remember_dialog_folder(const QString &dialog, const QString &folder);

// The folder of a chosen file, for remember_dialog_folder.
QString folder_of_choice(const QString &file);

// Runs write (a settings setter); a failure is logged as a warning about what, not thrown.
void remember(const QString &what, const std::function<void()> &write);

} // namespace reelsmith
