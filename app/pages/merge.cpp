#include "app/pages/merge.h"

#include "app/engine/catalogues/catalogues.h"
#include "app/engine/commands/merge_command.h"
#include "app/engine/commands/output_paths.h"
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

    _add_info_label();
    info_label->setText(
        QStringLiteral("Drag files in the desired order. You can reorder them in the list."));
    file_list = new FileOrderList(drop, content);
    _form->addWidget(file_list);

    _add_section(QStringLiteral("Output"));
    output_fmt = make_combo(OUTPUT_FORMATS, content);
    connect(output_fmt, &QComboBox::currentIndexChanged, this, &MergePage::_on_format_change);
    _form->addWidget(new ParamRow(QStringLiteral("Format"), output_fmt, content));

    _add_output_folder(QStringLiteral(".mp4"));

    reencode =
        new QCheckBox(QStringLiteral("Re-encode (slower but works with mixed formats)"), content);
    _form->addWidget(reencode);

    _finish_form();
}

void MergePage::_on_files_changed(const QStringList &files)
{
    if (!files.isEmpty())
        _suggest_output_folder(files.first());
    // The start probes every input; probed now, while the user orders them, it finds them known.
    _probe_ahead(files);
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

namespace {

// The probe results of a merge's inputs. A merge goes on only when every input could be probed;
// else the first one that could not is named.
std::vector<MediaInfo> readable_inputs(const QStringList &inputs,
                                       const std::vector<std::optional<MediaInfo>> &infos)
{
    std::vector<MediaInfo> probed;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        if (!infos.at(size_t(i))) {
            throw UserError(
                QStringLiteral("Could not probe '%1' (ffprobe not found or invalid file).")
                    .arg(file_name_of(inputs.at(i))));
        }
        probed.push_back(*infos.at(size_t(i)));
    }
    return probed;
}

// What the inputs of a merge's argument list are: each probed file in its own "-i" for the concat
// filter (each_own_input), else the concat demuxer's list, one input as long as all files
// together.
std::vector<InputLength> merge_input_lengths(const std::vector<MediaInfo> &infos,
                                             bool each_own_input)
{
    std::vector<InputLength> lengths;
    for (const MediaInfo &info : infos)
        lengths.push_back(input_length(info));
    if (each_own_input)
        return lengths;
    InputLength list{.seconds = 0.0, .has_video = false, .has_audio = false};
    for (const InputLength &length : lengths) {
        list.seconds = length.seconds && list.seconds ? *list.seconds + *length.seconds
                                                      : std::optional<double>();
        list.has_video = list.has_video || length.has_video;
        list.has_audio = list.has_audio || length.has_audio;
    }
    return {list};
}

} // namespace

QStringList MergePage::_queue_inputs() const
{
    return drop->filepaths();
}

StartWork MergePage::_prepare_start()
{
    const QStringList inputs = drop->filepaths();
    if (inputs.size() < 2)
        throw UserError(QStringLiteral("Please add at least 2 files."));
    const QString folder = _prepare_output_folder();
    const QString output_file =
        _plan_file(inputs.first(), folder, output_fmt->currentData().toString());
    const bool reencode_inputs = reencode->isChecked();
    // The concat demuxer skips a file it cannot open and still ends well, so a merge would report
    // success for an output that lacks a part: every input must be readable before it starts.
    // The probes also show a stream copy which inputs differ and a re-encode what they need.
    return {
        .probes = inputs,
        .plan =
            [inputs, output_file, reencode_inputs](const StartResults &results) {
                const std::vector<MediaInfo> infos = readable_inputs(inputs, results.infos);
                MergeCommand command = build_merge_command({
                    .input_paths = inputs,
                    .output_path = output_file,
                    .reencode = reencode_inputs,
                    .input_infos = infos,
                });
                const double duration =
                    task_duration(command.args, merge_input_lengths(infos, !command.list_file));
                JobPlan plan = _file_plan(command.args, duration, output_file);
                // The job removes the list file once ffmpeg is done with it.
                if (command.list_file)
                    plan.temporary_files.push_back(std::move(command.list_file));
                return plan;
            },
    };
}

} // namespace reelsmith
