/*
 * Keeps a page's output location in a text field that the user, a dialog, a proposal or a
 * remembered folder can fill. Other code reads it through output_path, which trims typed text but
 * returns a dialog's answer untouched. Two flags steer the rest: _directory_mode picks the dialog
 * and the wording, and _typed separates the user's edits from text set by code. A folder is
 * written to the settings only after a typed edit or a folder dialog, and only once
 * remember_output_folder has supplied a key.
 */
#include "app/widgets/common/output_selector.h"

#include "app/engine/system/settings.h"
#include "app/widgets/common/file_drop_zone.h"
#include "app/widgets/common/remembered.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace reelsmith {

QString
output_folder_suggestion(const QString &input, const QString &subdirectory, Platform platform)
{
    QString folder = parent_of(input, platform);
    if (!subdirectory.isEmpty())
        folder = join_path(folder, subdirectory, platform);
    return native_path(folder, platform);
}

QString output_parent_folder(const QString &text, Platform platform)
{
    return native_path(parent_of(text, platform), platform);
}

OutputSelector::OutputSelector(const QString &default_suffix, QWidget *parent)
    : QWidget(parent)
    , _suffix(default_suffix)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    path_edit = new QLineEdit(this);
    line = path_edit;
    browse_btn = new QPushButton(this);
    layout->addWidget(path_edit, 1);
    layout->addWidget(browse_btn);

    connect(browse_btn, &QPushButton::clicked, this, &OutputSelector::_browse);
    // QLineEdit emits textEdited for the user's edits but not for setText, so a proposed folder
    // never counts as typed.
    connect(path_edit, &QLineEdit::textEdited, this, [this] { _typed = true; });
    connect(path_edit, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also arrives when the field is left without an edit; resetting the flag
        // here stores each typed change once.
        if (std::exchange(_typed, false))
            _store_output_folder();
    });
    _apply_mode_text();
}

QString OutputSelector::output_path() const
{
    const QString text = path_edit->text();
    // After a dialog gave "Exports ", the blank survives while the text is unchanged; once edited
    // to " Exports2 ", it reads as "Exports2".
    if (!_dialog_answer.isEmpty() && text == _dialog_answer)
        return text;
    return text.trimmed();
}

void OutputSelector::set_directory_mode(bool enabled)
{
    if (enabled == _directory_mode)
        return;
    const QString text = output_path();
    _directory_mode = enabled;
    // Text that names an existing folder stays as it is. Anything else, including a path that does
    // not exist, is taken for a file and loses its last component.
    if (enabled && !text.isEmpty() && !QFileInfo(text).isDir())
        path_edit->setText(output_parent_folder(text));
    _apply_mode_text();
}

void OutputSelector::suggest_directory(const QString &input,
                                       bool force,
                                       const QString &subdirectory)
{
    if (input.isEmpty())
        return;
    if (!output_path().isEmpty() && !force)
        return;
    path_edit->setText(output_folder_suggestion(input, subdirectory));
}

void OutputSelector::set_suffix(const QString &suffix)
{
    // Used when the next save dialog builds its filter; a path already in the field keeps its
    // extension.
    _suffix = suffix;
}

void OutputSelector::remember_output_folder(const QString &page_key)
{
    // The key is set before the early return, so later choices are stored even when the field is
    // already filled.
    _output_key = page_key;
    if (page_key.isEmpty() || !output_path().isEmpty())
        return;
    // A remembered folder that is gone (removed, or on a drive not plugged in) is not shown: the
    // page proposes its folder beside the input instead.
    const QString folder = get_output_folder(page_key);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        // Kept as it was stored: a typed folder lost its blanks before it was stored, and one
        // that a dialog gave ("Exports ") is another folder without them.
        _dialog_answer = folder;
        path_edit->setText(folder);
    }
}

void OutputSelector::_store_output_folder()
{
    if (_output_key.isEmpty())
        return;
    const QString folder = output_path();
    remember(QStringLiteral("the output folder of the page ") + _output_key,
             [&] { set_output_folder(_output_key, folder); });
}

void OutputSelector::_browse()
{
    if (_directory_mode) {
        QString start = output_path();
        // With an existing file's path in the field, the folder dialog starts in that file's
        // folder.
        if (!start.isEmpty() && QFileInfo(start).isFile())
            start = parent_of(start);
        if (start.isEmpty())
            start = remembered_dialog_folder(dialog_key);
        const QString folder = folder_dialog(QStringLiteral("Select Output Folder"), start);
        if (!folder.isEmpty()) {
            // Set before the text, because setText signals textChanged at once and a slot calling
            // output_path must already get the exact answer. _store_output_folder below reads the
            // folder the same way.
            _dialog_answer = folder;
            path_edit->setText(folder);
            // The choice replaces any pending typed edit, so the next editingFinished does not
            // store it a second time.
            _typed = false;
            remember_dialog_folder(dialog_key, folder);
            _store_output_folder();
        }
        return;
    }
    // With the suffix ".mp4" this gives "Media Files (*.mp4);;All Files (*)".
    const QString filter =
        QStringLiteral("Media Files (*") + _suffix + QStringLiteral(");;All Files (*)");
    const QString path =
        save_dialog(QStringLiteral("Save Output"), remembered_dialog_folder(dialog_key), filter);
    if (!path.isEmpty()) {
        // A chosen file updates the field and the dialog's remembered folder, but not the page's
        // stored output folder.
        _dialog_answer = path;
        path_edit->setText(path);
        remember_dialog_folder(dialog_key, folder_of_choice(path));
    }
}

void OutputSelector::_apply_mode_text()
{
    if (_directory_mode) {
        path_edit->setPlaceholderText(QStringLiteral("Output folder..."));
        browse_btn->setText(QStringLiteral("Select Folder..."));
    } else {
        path_edit->setPlaceholderText(QStringLiteral("Output file path..."));
        browse_btn->setText(QStringLiteral("Browse..."));
    }
}

QString OutputSelector::_run_folder_dialog(const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(this, caption, dir, QFileDialog::ShowDirsOnly);
}

QString
OutputSelector::_run_save_dialog(const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(
        this, caption, dir, filter, nullptr, name_filter_dialog_options());
}

} // namespace reelsmith
