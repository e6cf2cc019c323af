/*
 * Holds what the single-file and batch pages share: the input section, the subtitle controls, the
 * output folder and the start. Choosing files stores their list and suggests a folder from the
 * first one. A start takes a snapshot of the controls and hands back the files to probe together
 * with a function that later turns the probe results into one task per input. The section helpers
 * create the widgets that the other methods use, so a derived page has to call them while it
 * builds its form.
 */
#include "app/pages/batch_tool_page.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/commands/subtitles.h"
#include "app/engine/system/platform.h"
#include "app/engine/system/user_error.h"
#include "app/widgets/common.h"

#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include <utility>

namespace reelsmith {

const QString BATCH_MEDIA_FILTER = QStringLiteral(
    "Media Files (*.mp4 *.m4v *.mkv *.avi *.mov *.webm *.flv *.ts *.mts *.m2ts *.wmv *.mpg *.mpeg "
    "*.vob *.3gp *.mp3 *.aac *.flac *.wav *.ogg);;All Files (*)");

QString media_details(const MediaInfo &info)
{
    QStringList parts{
        QStringLiteral("Format: ") + info.format_long_name,
        QStringLiteral("Duration: ") + info.duration_str(),
        QStringLiteral("Resolution: ") + info.resolution(),
        QStringLiteral("Video: ") + info.video_codec(),
        QStringLiteral("Audio: ") + info.audio_codec(),
        QStringLiteral("Size: ") + size_in_mebibytes(info) + QStringLiteral(" MB"),
    };
    // An input without subtitle tracks gets no such part, rather than a count of 0.
    if (const std::size_t count = info.subtitle_streams().size(); count > 0)
        parts << QStringLiteral("Subtitles: ") + QString::number(count);
    return info_line(parts);
}

BatchToolPage::BatchToolPage(const QString &title,
                             const QString &subtitle,
                             int heading_space,
                             QWidget *parent)
    : ToolPage(title, subtitle, parent, heading_space)
{
}

void BatchToolPage::_add_input_section()
{
    ToolPage::_add_input_section(BATCH_MEDIA_FILTER, media_details, true, 4);
    // The base call above has to come first, since it sets up the drop zone connected here.
    connect(drop, &FileDropZone::files_dropped, this, &BatchToolPage::_on_files);
}

void BatchToolPage::_use_settings_key(const QString &key)
{
    ToolPage::_use_settings_key(key);
    // The selector exists only after _add_subtitle_section(), so a key set earlier does not reach
    // it. A key "convert" becomes "convert.subtitles".
    if (subtitles)
        subtitles->dialog_key = key + QStringLiteral(".subtitles");
}

void BatchToolPage::_add_output_folder_row()
{
    output_row = _add_output_folder(QStringLiteral(".mp4"));
}

void BatchToolPage::_add_subtitle_section(std::function<QString()> output_extension,
                                          const QString &video_refusal,
                                          std::function<bool()> carries_video)
{
    _add_section(QStringLiteral("Subtitles"));
    subtitles = new SubtitleTrackSelector(std::move(output_extension),
                                          video_refusal,
                                          _form->parentWidget(),
                                          std::move(carries_video));
    subtitles->add_to(_form);
}

QString BatchToolPage::_first_input() const
{
    return drop->filepath();
}

void BatchToolPage::_on_input_probed(const QString &path)
{
    // Reads the selector without a null check: the subtitle section must have been added before an
    // input is probed.
    subtitles->_populate_subtitle_tracks(media_info());
    ToolPage::_on_input_probed(path);
}

void BatchToolPage::_on_files(const QStringList &paths)
{
    _input_files = paths;
    _sync_output_mode();
}

void BatchToolPage::_sync_output_mode()
{
    // Folder mode applies to a single file as well as to several.
    output->set_directory_mode(true);
    output_row->set_label(QStringLiteral("Output Folder"));
    if (!_input_files.isEmpty())
        _suggest_output_folder(_input_files.first());
}

StartWork BatchToolPage::_start_inputs(const QString &extension, BuildArgs build_args)
{
    const SubtitleChoice choice = subtitles->_subtitle_choice();
    // Falls back to the drop zone's path, so the list has at least one element and the plan below
    // at least one task.
    const QStringList inputs = _input_files.isEmpty() ? QStringList{_first_input()} : _input_files;
    const QString folder = _prepare_output_folder();
    return {
        .probes = inputs,
        // It is the same file for every input.
        .subtitle_file = choice.file_to_detect(),
        .plan =
            [this, choice, inputs, folder, extension, build_args](const StartResults &results) {
                // Runs after this function has returned, so the choice, inputs and folder are
                // captured by value; later changes to the controls do not alter them.
                JobPlan plan{.output = folder};
                // Shared by all turns of the loop, so that "a/clip.mov" and "b/clip.mkv" do not
                // end up with the same output in the one folder.
                BatchNames names;
                for (qsizetype i = 0; i < inputs.size(); ++i) {
                    // The results are matched to the inputs by position, which relies on the
                    // probes being that same list in the same order.
                    const std::optional<MediaInfo> &info = results.infos[std::size_t(i)];
                    const QString planned = _plan_file(inputs[i], folder, extension, &names);
                    // The braces build a BatchInput of references, valid only during this call;
                    // build_args must not keep them.
                    QStringList args =
                        build_args({inputs[i], planned, info, results.subtitle_codec, choice});
                    const double duration = task_duration(args, {input_length(info)});
                    plan.tasks.push_back({std::move(args), duration, planned});
                }
                if (plan.is_batch()) {
                    plan.output_kind = JobOutputKind::Folder;
                } else {
                    // A single input reports its own file in place of the folder set at the start.
                    plan.output = plan.tasks.front().planned_output;
                }
                return plan;
            },
    };
}

} // namespace reelsmith
