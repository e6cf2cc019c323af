#include "app/pages/batch_tool_page.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/commands/subtitles.h"
#include "app/engine/process/background.h"
#include "app/engine/process/worker.h"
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
    if (const std::size_t count = info.subtitle_streams().size(); count > 0)
        parts << QStringLiteral("Subtitles: ") + QString::number(count);
    return parts.join(QStringLiteral("  •  "));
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
    _add_section(QStringLiteral("Input"));
    drop = _add_drop_zone(true, BATCH_MEDIA_FILTER);
    info_label = _add_info_label(4);
    _show_probe_outcome_in(info_label);
    connect(drop, &FileDropZone::file_dropped, this, &BatchToolPage::_on_file);
    connect(drop, &FileDropZone::files_dropped, this, &BatchToolPage::_on_files);
}

void BatchToolPage::_use_settings_key(const QString &key)
{
    ToolPage::_use_settings_key(key);
    if (subtitles)
        subtitles->dialog_key = key + QStringLiteral(".subtitles");
}

void BatchToolPage::_add_output_folder_row()
{
    output_row = _add_output_folder(QStringLiteral(".mp4"));
    output = _output_selector();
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

void BatchToolPage::_add_job_panel()
{
    runner = new ProcessRunner(_form->parentWidget());
    _finish_form(runner);
}

QString BatchToolPage::_first_input() const
{
    return drop->filepath();
}

void BatchToolPage::_on_file(const QString &path)
{
    _probe_input(path, [this, path](const std::optional<MediaInfo> &info) {
        _media_info = info;
        if (info)
            info_label->setText(media_details(*info));
        subtitles->_populate_subtitle_tracks(info);
        _suggest_output_folder(path);
    });
}

void BatchToolPage::_on_files(const QStringList &paths)
{
    _input_files = paths;
    _sync_output_mode();
}

void BatchToolPage::_sync_output_mode()
{
    output->set_directory_mode(true);
    output_row->set_label(QStringLiteral("Output Folder"));
    if (!_input_files.isEmpty())
        _suggest_output_folder(_input_files.first());
}

void BatchToolPage::_start_inputs(const QString &extension,
                                  const SubtitleChoice &subtitles,
                                  BuildArgs build_args)
{
    const QStringList inputs = _input_files.isEmpty() ? QStringList{_first_input()} : _input_files;
    const std::optional<QString> folder = _prepare_output_folder();
    if (!folder)
        return;

    const QString subtitle_file = subtitles.file_to_detect();
    _probe_inputs(
        inputs,
        [this, inputs, folder = *folder, extension, subtitle_file, build_args](
            const std::vector<std::optional<MediaInfo>> &infos) {
            if (subtitle_file.isEmpty()) {
                _plan_and_launch(inputs, folder, extension, infos, QString(), build_args);
                return;
            }
            // ffprobe reads the external file's codec, which decides between text and
            // picture burning; it is the same file for every input.
            _wait_in_start(run_in_background<QString>(
                this,
                [subtitle_file](const CancelFlag &cancelled) {
                    return detect_subtitle_codec(subtitle_file, &cancelled);
                },
                [this, inputs, folder, extension, infos, build_args](const QString &codec) {
                    runner->set_preparing(false);
                    _plan_and_launch(inputs, folder, extension, infos, codec, build_args);
                }));
        });
}

void BatchToolPage::_plan_and_launch(const QStringList &inputs,
                                     const QString &folder,
                                     const QString &extension,
                                     const std::vector<std::optional<MediaInfo>> &infos,
                                     const QString &external_codec,
                                     const BuildArgs &build_args)
{
    std::vector<PlannedTask> tasks;
    QSet<QString> reserved;
    try {
        for (qsizetype i = 0; i < inputs.size(); ++i) {
            const std::optional<MediaInfo> &info = infos[std::size_t(i)];
            const QString planned = _plan_file(inputs[i], folder, extension, &reserved);
            QStringList args = build_args(inputs[i], planned, info, external_codec);
            tasks.push_back({.args = std::move(args),
                             .duration = info ? info->duration : 0.0,
                             .planned_output = planned});
        }
    } catch (const UserError &error) {
        _show_refusal(error);
        return;
    }

    if (tasks.size() == 1) {
        const PlannedTask &task = tasks.front();
        _launch_ffmpeg(task.args, task.duration, task.planned_output);
    } else {
        JobPlan plan{
            .tasks = std::move(tasks), .output = folder, .output_kind = JobOutputKind::Folder};
        _launch(new FFmpegWorker(std::move(plan)), runner, folder, JobOutputKind::Folder);
    }
}

} // namespace reelsmith
