#include "app/pages/tool_page.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/process/background.h"
#include "app/engine/process/job.h"
#include "app/engine/process/worker.h"
#include "app/engine/system/platform.h"
#include "app/engine/system/user_error.h"
#include "app/pages/job_log.h"
#include "app/styles.h"
#include "app/widgets/common.h"

#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

namespace reelsmith {

const QString PROBE_FAILED_TEXT =
    QStringLiteral("Could not probe file (ffprobe not found or invalid file)");

QString media_summary(const MediaInfo &info)
{
    const QString separator = QStringLiteral("  •  ");
    return QStringLiteral("Duration: ") + info.duration_str() + separator + info.resolution() +
           separator + QStringLiteral("Video: ") + info.video_codec() + separator +
           QStringLiteral("Audio: ") + info.audio_codec();
}

QString video_summary(const MediaInfo &info)
{
    const QString separator = QStringLiteral("  •  ");
    return QStringLiteral("Duration: ") + info.duration_str() + separator +
           QStringLiteral("Resolution: ") + info.resolution() + separator +
           QStringLiteral("Codec: ") + info.video_codec();
}

QString input_suffix(const QString &path)
{
    const QString name = file_name_of(path);
    const qsizetype dot = _extension_start(name);
    return dot < 0 ? QString() : name.mid(dot);
}

QString size_in_mebibytes(const MediaInfo &info)
{
    char buffer[64];
    const auto result = std::to_chars(
        buffer, buffer + sizeof buffer, double(info.size) / 1048576.0, std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

std::optional<QString> create_output_folder(const QString &folder)
{
    std::error_code error;
#ifdef Q_OS_WIN
    const std::filesystem::path path(folder.toStdWString());
#else
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
#endif
    std::filesystem::create_directories(path, error);
    if (!error && !std::filesystem::is_directory(path, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        return QString::fromLocal8Bit(error.message());
    return std::nullopt;
}

ToolPage::ToolPage(const QString &title,
                   const QString &subtitle,
                   QWidget *parent,
                   int heading_space)
    : Page(parent)
{
    _form = _add_scroll_content(16);
    QWidget *content = _form->parentWidget();

    auto *title_label = new QLabel(title, content);
    title_label->setProperty("class", "heading");
    _form->addWidget(title_label);

    auto *subtitle_label = new QLabel(subtitle, content);
    subtitle_label->setProperty("class", "subheading");
    subtitle_label->setWordWrap(true);
    _form->addWidget(subtitle_label);
    _form->addSpacing(heading_space);
}

void ToolPage::_add_section(const QString &title)
{
    _form->addWidget(new SectionHeader(title, _form->parentWidget()));
}

FileDropZone *ToolPage::_add_drop_zone(bool multiple, const QString &filter)
{
    auto *drop = new FileDropZone(multiple, filter, _form->parentWidget());
    _form->addWidget(drop);
    _drop = drop;
    return drop;
}

QLabel *ToolPage::_add_info_label(int vertical_padding)
{
    auto *label = new QLabel(_form->parentWidget());
    label->setWordWrap(true);
    const QString padding = vertical_padding > 0
                                ? QStringLiteral(" padding: %1px 0px;").arg(vertical_padding)
                                : QString();
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;%2 background: transparent;")
                             .arg(TEXT_SECONDARY, padding));
    _form->addWidget(label);
    return label;
}

void ToolPage::_show_probe_outcome_in(QLabel *info_label)
{
    _input_info = info_label;
    _input_info_style = info_label->styleSheet();
}

void ToolPage::_show_probe_outcome(bool probed)
{
    if (!_input_info)
        return;
    if (probed) {
        _input_info->setStyleSheet(_input_info_style);
        return;
    }
    _input_info->setText(PROBE_FAILED_TEXT);
    // The line's own sheet with the error colour in place of its normal one.
    QString error_style = _input_info_style;
    error_style.replace(TEXT_SECONDARY, DANGER);
    _input_info->setStyleSheet(error_style);
    if (_drop)
        _drop->mark_unreadable();
}

ParamRow *ToolPage::_add_output_folder(const QString &default_suffix)
{
    QWidget *content = _form->parentWidget();
    _output = new OutputSelector(default_suffix, content);
    _output->set_directory_mode(true);
    auto *row = new ParamRow(QStringLiteral("Output Folder"), _output, content);
    _form->addWidget(row);
    return row;
}

void ToolPage::open_input_dialog()
{
    if (_drop)
        _drop->browse();
}

void ToolPage::_use_settings_key(const QString &key)
{
    if (_drop)
        _drop->dialog_key = key + QStringLiteral(".input");
    if (_output) {
        _output->dialog_key = key + QStringLiteral(".output");
        _output->remember_output_folder(key);
    }
}

void ToolPage::_suggest_output_folder(const QString &input)
{
    _output->suggest_directory(input, false, QStringLiteral("Reelsmith Output"));
}

std::optional<QString> ToolPage::_prepare_output_folder()
{
    const QString folder = _output->output_path();
    if (folder.isEmpty()) {
        _runner->set_error(QStringLiteral("No output folder specified."));
        return std::nullopt;
    }
    if (!_make_output_folder(folder, _runner))
        return std::nullopt;
    return folder;
}

std::optional<QString>
ToolPage::_plan_output(const QString &input, const QString &suffix, const NameTaken &derived_taken)
{
    if (input.isEmpty()) {
        _runner->set_error(QStringLiteral("No input file selected."));
        return std::nullopt;
    }
    const std::optional<QString> folder = _prepare_output_folder();
    if (!folder)
        return std::nullopt;
    try {
        if (!derived_taken)
            return _plan_file(input, *folder, suffix);
        const QString planned = plan_folder_output_path(input, *folder, suffix);
        return _keep_both ? first_free_name(planned, derived_taken) : planned;
    } catch (const UserError &error) {
        _show_refusal(error);
        return std::nullopt;
    }
}

QString ToolPage::_plan_file(const QString &input,
                             const QString &folder,
                             const QString &suffix,
                             QSet<QString> *reserved) const
{
    const QString output = _keep_both
                               ? build_free_folder_output_path(input, folder, suffix, reserved)
                               : build_folder_output_path(input, folder, suffix, reserved);
    if (reserved) {
        reserved->insert(normalised_path(output));
        // A later input of the batch that would create the same name is still refused as such,
        // although this one got another name.
        reserved->insert(normalised_path(plan_folder_output_path(input, folder, suffix)));
    }
    return output;
}

void ToolPage::_show_refusal(const UserError &error)
{
    _runner->set_error(error.message());
    if (dynamic_cast<const TakenNameError *>(&error))
        _runner->offer_keep_both();
}

void ToolPage::_finish_form(ProcessRunner *runner)
{
    _form->addSpacing(8);
    _form->addWidget(runner);
    _form->addStretch();
    _runner = runner;
    connect(runner, &ProcessRunner::run_requested, this, [this] { _request_start(false); });
    connect(runner, &ProcessRunner::keep_both_requested, this, [this] { _request_start(true); });
    connect(runner, &ProcessRunner::preparation_cancelled, this, &ToolPage::_cancel_start);
}

void ToolPage::_request_start(bool keep_both)
{
    // The way of naming holds for this one start, also where it continues after a wait.
    _keep_both = keep_both;
    // A probe that a cancelled start ended is run again: the start needs what it tells.
    if (!is_probing_input() && _probe_done)
        _probe_input(_probe_path, _probe_done);
    if (is_probing_input()) {
        _start_after_probe = true;
        _runner->set_preparing(true);
        return;
    }
    _start();
}

void ToolPage::_cancel_start()
{
    if (_start_after_probe && _input_probe) {
        _input_probe->cancel();
        _input_probe = nullptr;
    }
    _start_after_probe = false;
    for (const QPointer<BackgroundCall> &call : std::exchange(_start_work, {})) {
        if (call)
            call->cancel();
    }
    _start_cancelled();
    _runner->set_error(QStringLiteral("Cancelled by user."));
}

void ToolPage::_wait_in_start(BackgroundCall *call)
{
    _start_work.removeAll(nullptr);
    _start_work.append(call);
    _runner->set_preparing(true);
}

void ToolPage::_probe_input(const QString &path, ProbeDone done)
{
    if (_input_probe)
        _input_probe->cancel();
    _probe_path = path;
    _probe_done = done;
    _input_probe = run_in_background<std::optional<MediaInfo>>(
        this,
        [path](const CancelFlag &cancelled) { return probe_file(path, &cancelled); },
        [this, done = std::move(done)](const std::optional<MediaInfo> &info) {
            _input_probe = nullptr;
            _probe_done = nullptr;
            done(info);
            _show_probe_outcome(info.has_value());
            if (std::exchange(_start_after_probe, false)) {
                _runner->set_preparing(false);
                _start();
            }
        });
}

void ToolPage::_probe_inputs(const QStringList &paths, ProbesDone done)
{
    _wait_in_start(run_in_background<std::vector<std::optional<MediaInfo>>>(
        this,
        [paths](const CancelFlag &cancelled) {
            return probe_files(paths, QThread::idealThreadCount(), &cancelled);
        },
        [this, done = std::move(done)](const std::vector<std::optional<MediaInfo>> &infos) {
            _runner->set_preparing(false);
            done(infos);
        }));
}

bool ToolPage::_make_output_folder(const QString &folder, ProcessRunner *runner)
{
    if (const auto reason = create_output_folder(folder)) {
        runner->set_error(QStringLiteral("Could not create output folder: ") + *reason);
        return false;
    }
    return true;
}

void ToolPage::_launch_ffmpeg(const QStringList &args,
                              double duration,
                              const QString &planned_output,
                              const QString &output_folder)
{
    JobPlan plan;
    plan.tasks.push_back({.args = args, .duration = duration, .planned_output = planned_output});
    if (planned_output.isEmpty()) {
        plan.output = output_folder;
        plan.output_kind = JobOutputKind::Folder;
    } else {
        plan.output = planned_output;
    }
    auto *job = new FFmpegWorker(std::move(plan));
    _launch(job, _runner, job->plan().output, job->plan().output_kind);
}

void ToolPage::_launch(Job *job,
                       ProcessRunner *runner,
                       const QString &output,
                       ProcessRunner::OutputKind kind)
{
    _replace_worker(job);
    log_job_when_finished(job,
                          settings_key().isEmpty() ? QString::fromLatin1(metaObject()->className())
                                                   : settings_key());
    runner->connect_worker(job);
    runner->set_job_output(output, kind);
    runner->set_running(true);
    job->start();
}

} // namespace reelsmith
