#pragma once

#include "app/engine/system/platform.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace reelsmith {

// The folder proposed for the outputs of input: the input's folder, plus subdirectory as a further
// component when one is given, in the platform's native form
// (Windows: "C:/Videos/clip.mkv" + "Reelsmith Output" -> "C:\Videos\Reelsmith Output").
QString output_folder_suggestion(const QString &input,
                                 const QString &subdirectory,
                                 Platform platform = host_platform());

// The folder that a file-mode text turns into when the selector switches to folder mode: the text
// without its last component, in native form ("C:/out/result.mp4" -> "C:\out" on Windows).
QString output_parent_folder(const QString &text, Platform platform = host_platform());

// The output location of a page: a text field and a button that opens a save dialog (file mode)
// or a folder dialog (folder mode).
class OutputSelector : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString output_path READ output_path)

public:
    // (caption, start folder) -> the chosen folder, empty when cancelled.
    using FolderDialog = std::function<QString(const QString &caption, const QString &dir)>;
    // (caption, start location, name filter) -> the chosen file, empty when cancelled.
    using SaveDialog =
        std::function<QString(const QString &caption, const QString &dir, const QString &filter)>;

    explicit OutputSelector(const QString &default_suffix = QStringLiteral(".mp4"),
                            QWidget *parent = nullptr);

    // The field's text without leading and trailing white space, or, while the field holds a
    // dialog's answer unchanged, that answer exactly: a folder named "Exports " is another folder
    // than "Exports".
    QString output_path() const;

    bool is_directory_mode() const { return _directory_mode; }
    void set_directory_mode(bool enabled);

    // Proposes a folder beside input unless the field already holds something (or force is set).
    void suggest_directory(const QString &input,
                           bool force = false,
                           const QString &subdirectory = QString());

    void set_suffix(const QString &suffix);

    // Remembers the page's output folder in the settings file under page_key: a folder that the
    // user chooses in the dialog or types (and leaves the field) is stored, an emptied field
    // forgets it, and a proposal of suggest_directory is never stored. Called once the page is
    // built: when the field is empty and a remembered folder still exists, the field shows it, so
    // that suggest_directory proposes nothing while it is there.
    void remember_output_folder(const QString &page_key);

    // "<page key>.output" on the pages of the main window: with the field empty, the dialog opens
    // in the folder of its last choice. Empty (nothing remembered) by default.
    QString dialog_key;

    void _browse();
    void _apply_mode_text();

    QLineEdit *path_edit = nullptr;
    QLineEdit *line = nullptr; // the same field as path_edit
    QPushButton *browse_btn = nullptr;

    // The dialogs _browse opens; tests replace them to run without a modal dialog.
    FolderDialog folder_dialog = [this](const QString &caption, const QString &dir) {
        return _run_folder_dialog(caption, dir);
    };
    SaveDialog save_dialog =
        [this](const QString &caption, const QString &dir, const QString &filter) {
            return _run_save_dialog(caption, dir, filter);
        };

private:
    QString _run_folder_dialog(const QString &caption, const QString &dir);
    QString _run_save_dialog(const QString &caption, const QString &dir, const QString &filter);

    void _store_output_folder();

    QString _suffix;
    QString _output_key;
    // Whether the user has typed into the field since its text was last stored.
    bool _typed = false;
    bool _directory_mode = false;
    // The last location a dialog gave (or the remembered folder shown at start), as it gave it.
    QString _dialog_answer;
};

} // namespace reelsmith
