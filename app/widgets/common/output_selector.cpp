#include "app/widgets/common/output_selector.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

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
    _apply_mode_text();
}

QString OutputSelector::output_path() const
{
    const QString text = path_edit->text();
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
    _suffix = suffix;
}

void OutputSelector::_browse()
{
    if (_directory_mode) {
        QString start = output_path();
        if (!start.isEmpty() && QFileInfo(start).isFile())
            start = parent_of(start);
        const QString folder = folder_dialog(QStringLiteral("Select Output Folder"), start);
        if (!folder.isEmpty()) {
            _dialog_answer = folder;
            path_edit->setText(folder);
        }
        return;
    }
    const QString filter =
        QStringLiteral("Media Files (*") + _suffix + QStringLiteral(");;All Files (*)");
    const QString path = save_dialog(QStringLiteral("Save Output"), QString(), filter);
    if (!path.isEmpty()) {
        _dialog_answer = path;
        path_edit->setText(path);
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
    return QFileDialog::getSaveFileName(this, caption, dir, filter);
}

} // namespace reelsmith
