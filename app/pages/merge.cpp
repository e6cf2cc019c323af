#include "app/pages/merge.h"

#include "app/engine/catalogues/catalogues.h"
#include "app/engine/commands/merge_command.h"
#include "app/engine/commands/output_paths.h"
#include "app/engine/process/worker.h"
#include "app/engine/system/platform.h"
#include "app/engine/system/user_error.h"
#include "app/widgets/common.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace reelsmith {

MergePage::MergePage(QWidget *parent)
    : ToolPage(QStringLiteral("Merge / Concatenate"),
               QStringLiteral("Combine multiple media files into one. Files must share the same "
                              "codec and parameters for the concat demuxer."),
               parent)
{
    QWidget *content = _form->parentWidget();

    _add_section(QStringLiteral("Input Files"));
    drop = new MultiFileDropZone(QStringLiteral("Media Files (*.mp4 *.mkv *.avi *.mov *.webm *.ts "
                                                "*.mp3 *.flac *.wav *.ogg);;All Files (*)"),
                                 content);
    connect(drop, &MultiFileDropZone::files_changed, this, &MergePage::_on_files_changed);
    _form->addWidget(drop);

    info_label = _add_info_label();
    info_label->setText(
        QStringLiteral("Drag files in the desired order. You can reorder them in the list."));
    file_list = new FileOrderList(drop, content);
    _form->addWidget(file_list);

    _add_section(QStringLiteral("Output"));
    output_fmt = make_combo(OUTPUT_FORMATS, content);
    connect(output_fmt, &QComboBox::currentIndexChanged, this, &MergePage::_on_format_change);
    _form->addWidget(new ParamRow(QStringLiteral("Format"), output_fmt, content));

    _add_output_folder(QStringLiteral(".mp4"));
    output = _output_selector();

    reencode =
        new QCheckBox(QStringLiteral("Re-encode (slower but works with mixed formats)"), content);
    _form->addWidget(reencode);

    runner = new ProcessRunner(content);
    _finish_form(runner);
}

void MergePage::_on_files_changed(const QStringList &files)
{
    if (!files.isEmpty())
        _suggest_output_folder(files.first());
}

void MergePage::_on_format_change()
{
    output->set_suffix(output_fmt->currentData().toString());
}

void MergePage::open_input_dialog()
{
    drop->browse();
}

void MergePage::_use_settings_key(const QString &key)
{
    ToolPage::_use_settings_key(key);
    drop->dialog_key = key + QStringLiteral(".input");
}

void MergePage::_start()
{
    const QStringList inputs = drop->filepaths();
    if (inputs.size() < 2) {
        runner->set_error(QStringLiteral("Please add at least 2 files."));
        return;
    }
    const std::optional<QString> folder = _prepare_output_folder();
    if (!folder)
        return;

    QString output_file;
    try {
        output_file = _plan_file(inputs.first(), *folder, output_fmt->currentData().toString());
    } catch (const UserError &error) {
        _show_refusal(error);
        return;
    }

    const bool reencode_inputs = reencode->isChecked();
    // The concat demuxer skips a file it cannot open and still ends well, so a merge would report
    // success for an output that lacks a part: every input must be readable before it starts.
    // The probes also show a stream copy which inputs differ and a re-encode what they need.
    _probe_inputs(inputs,
                  [this, inputs, output_file, reencode_inputs](
                      const std::vector<std::optional<MediaInfo>> &infos) {
                      _run_if_readable(inputs, output_file, reencode_inputs, infos);
                  });
}

void MergePage::_run_if_readable(const QStringList &inputs,
                                 const QString &output_file,
                                 bool reencode_inputs,
                                 const std::vector<std::optional<MediaInfo>> &infos)
{
    std::vector<MediaInfo> probed;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        if (!infos.at(size_t(i))) {
            runner->set_error(
                QStringLiteral("Could not probe '%1' (ffprobe not found or invalid file).")
                    .arg(file_name_of(inputs.at(i))));
            return;
        }
        probed.push_back(*infos.at(size_t(i)));
    }
    _run(inputs, output_file, reencode_inputs, std::move(probed));
}

void MergePage::_run(const QStringList &inputs,
                     const QString &output_file,
                     bool reencode_inputs,
                     std::vector<MediaInfo> infos)
{
    MergeCommand command;
    try {
        command = build_merge_command({
            .input_paths = inputs,
            .output_path = output_file,
            .reencode = reencode_inputs,
            .input_infos = std::move(infos),
        });
    } catch (const UserError &error) {
        runner->set_error(error.message());
        return;
    }
    // The job owns the list file from here on and removes it once ffmpeg is done with it.
    JobPlan plan{.output = output_file};
    plan.tasks.push_back({.args = command.args, .planned_output = output_file});
    if (command.list_file)
        plan.temporary_files.push_back(std::move(command.list_file));
    auto *job = new FFmpegWorker(std::move(plan));
    _launch(job, runner, output_file, ProcessRunner::OutputKind::File);
}

} // namespace reelsmith
