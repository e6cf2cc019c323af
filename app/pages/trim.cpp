/*
 * Builds the form for cutting one segment and turns its fields into a job. Once an input is
 * probed, the output suffix is set to match it. Planning then collects the fields into
 * TrimOptions, checks them against the input's duration, builds the argument list from them and
 * derives the task's duration from that list.
 */
#include "app/pages/trim.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/commands/trim_command.h"
#include "app/engine/system/platform.h"
#include "app/engine/system/user_error.h"
#include "app/styles.h"
#include "app/widgets/common.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace reelsmith {

TrimPage::TrimPage(QWidget *parent)
    : ToolPage(QStringLiteral("Trim / Cut"),
               QStringLiteral("Extract a segment from your media file by specifying start and end "
                              "times. Stream copy mode is ultra-fast with no quality loss."),
               parent)
{
    // The fields and rows below get this widget as parent, so Qt deletes them along with it.
    QWidget *content = _form->parentWidget();

    _add_input_section(QStringLiteral("Media Files (*.mp4 *.mkv *.avi *.mov *.webm *.flv *.ts "
                                      "*.wmv *.mpg);;All Files (*)"),
                       media_summary);

    _add_section(QStringLiteral("Time Range"));
    start_time = new QLineEdit(content);
    start_time->setPlaceholderText(QStringLiteral("HH:MM:SS.mmm  (e.g. 00:01:30.000)"));
    _form->addWidget(new ParamRow(QStringLiteral("Start Time"), start_time, content));

    end_time = new QLineEdit(content);
    end_time->setPlaceholderText(QStringLiteral("HH:MM:SS.mmm  (e.g. 00:05:00.000)"));
    _form->addWidget(new ParamRow(QStringLiteral("End Time"), end_time, content));

    duration_input = new QLineEdit(content);
    duration_input->setPlaceholderText(
        QStringLiteral("Alternative: duration in seconds (e.g. 30)"));
    _form->addWidget(new ParamRow(QStringLiteral("Duration (alt.)"), duration_input, content));

    copy_check =
        new QCheckBox(QStringLiteral("Stream copy (no re-encoding – fast, lossless)"), content);
    copy_check->setChecked(true);
    _form->addWidget(copy_check);

    _add_section(QStringLiteral("Output"));
    _add_output_folder(QStringLiteral(".mp4"));

    _finish_form();
}

void TrimPage::_on_input_probed(const QString &path)
{
    // Replaces the .mp4 suffix set in the constructor before the base class handles the probe.
    output->set_suffix(input_suffix(path));
    ToolPage::_on_input_probed(path);
}

JobPlan TrimPage::_plan_job()
{
    const QString input = drop->filepath();
    const QString output_file = _plan_output(input, _extension(input));
    const TrimOptions options{
        .input_path = input,
        .output_path = output_file,
        .start_time = start_time->text().trimmed(),
        .end_time = end_time->text().trimmed(),
        .duration = duration_input->text().trimmed(),
        .copy_codec = copy_check->isChecked(),
    };
    // The call's result is not used, so a refusal can only stop the plan by throwing; it must come
    // before the command is built.
    refuse_empty_trim(options, _input_duration());
    QStringList args = build_trim_command(options);
    // Reads args, so it has to run before the next statement moves them away.
    const double duration = task_duration(args, {_input_length()});
    return _file_plan(std::move(args), duration, output_file);
}

} // namespace reelsmith
