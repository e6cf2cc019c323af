#pragma once

#include "app/pages/tool_page.h"

#include <QString>

#include <utility>
#include <vector>

class QPlainTextEdit;

namespace reelsmith {

// Ready-made commands: (button label, command text).
extern const std::vector<std::pair<QString, QString>> EXAMPLES;

// The text shown beside an example's button: its first 80 characters, "..." when longer.
QString example_preview(const QString &command);

// The typed command as ffmpeg's arguments: split, a leading bare "ffmpeg"/"ffmpeg.exe" dropped.
// Throws UserError with the page's message when there is nothing to run or a quote is left open.
QStringList advanced_command_args(const QString &text);

// Whether the arguments choose themselves whether ffmpeg overwrites: a stand-alone "-y" or "-n".
// The job then adds no "-y" of its own.
bool makes_own_overwrite_choice(const QStringList &args);

// The folder a typed command runs in, so that its relative names land beside its input: the
// folder of the first argument after a "-i" that is an absolute path, when that folder exists;
// else home.
QString advanced_working_folder(const QStringList &args, const QString &home);

// Runs a complete ffmpeg command typed or pasted by the user.
class AdvancedPage : public ToolPage
{
    Q_OBJECT

public:
    explicit AdvancedPage(QWidget *parent = nullptr);

    QPlainTextEdit *cmd_edit = nullptr;

protected:
    // The typed inputs that are files here are probed first: their lengths tell how long the
    // output will be where the command types no limit. An output that is one of those files,
    // by whatever name, is refused (UserError).
    StartWork _prepare_start() override;
    JobPlan _plan_job() override;

private:
    void _insert_example();
    // The job of args, whose inputs (in the order of their "-i") have the lengths given; an input
    // left out is of unknown length.
    JobPlan _plan(QStringList args, const std::vector<InputLength> &inputs) const;
};

} // namespace reelsmith
