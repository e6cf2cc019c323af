/*
 * Builds the common parts of a tool page and carries a start from button press to running or
 * queued job. A chosen file launches background reads kept in _reads, with the probe at index 0;
 * their callbacks fill _media_info and the info line. A start passes through _request_start,
 * _start, _wait_for_probes, _wait_for_subtitle_codec and _plan_and_launch, and returns to the
 * event loop wherever it has to wait. _keep_both, _to_queue and _start_inputs are set when a start
 * begins and read by the later steps, while a UserError thrown during preparation or planning ends
 * in _show_refusal. The form is built top down, and _finish_form has to run before anything that
 * uses runner.
 */
#include "app/pages/tool_page.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/commands/subtitles.h"
#include "app/engine/process/background.h"
#include "app/engine/process/job.h"
#include "app/engine/process/worker.h"
#include "app/engine/queue/job_queue.h"
#include "app/engine/system/locate.h"
#include "app/engine/system/platform.h"
#include "app/engine/system/settings.h"
#include "app/engine/system/user_error.h"
#include "app/pages/job_log.h"
#include "app/styles.h"
#include "app/widgets/common.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

namespace reelsmith {

// The extern declaration in the header gives this constant external linkage; a namespace-level
// const would otherwise be private to this source file.
const QString PROBE_FAILED_TEXT =
    QStringLiteral("Could not probe file (ffprobe not found or invalid file)");

QString media_summary(const MediaInfo &info)
{
    return info_line({QStringLiteral("Duration: ") + info.duration_str(),
                      info.resolution(),
                      QStringLiteral("Video: ") + info.video_codec(),
                      QStringLiteral("Audio: ") + info.audio_codec()});
}

QString video_summary(const MediaInfo &info)
{
    return info_line({QStringLiteral("Duration: ") + info.duration_str(),
                      QStringLiteral("Resolution: ") + info.resolution(),
                      QStringLiteral("Codec: ") + info.video_codec()});
}

// A negative index stands for no extension and has to be caught here, because mid() with -1 would
// return the whole name instead of nothing.
QString input_suffix(const QString &path)
{
    const QString name = file_name_of(path);
    const qsizetype dot = _extension_start(name);
    return dot < 0 ? QString() : name.mid(dot);
}

QString size_in_mebibytes(const MediaInfo &info)
{
    // to_chars ignores the locale, so the decimal separator is a point on any system. For example,
    // 1572864 bytes divided by 1048576 gives "1.5".
    char buffer[64];
    const auto result = std::to_chars(
        buffer, buffer + sizeof buffer, double(info.size) / 1048576.0, std::chars_format::fixed, 1);
    // to_chars writes no terminating null, so the length has to come from the end pointer it
    // returns.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

namespace {

using Probes = std::vector<std::optional<MediaInfo>>;

// The probe of a newly chosen input, with the identity its file had when the probe began.
struct InputProbe
{
    std::optional<QString> identity;
    std::optional<MediaInfo> info;
};

// Probes paths off the GUI thread, as many at a time as the machine has cores; done gets one
// result per path, on receiver's thread.
BackgroundCall *
probe_in_background(QObject *receiver, const QStringList &paths, std::function<void(Probes)> done)
{
    // The paths are captured by value because the work runs on another thread and may outlast the
    // caller's list. The cancel flag is handed on to probe_files so that a cancelled call can stop
    // the probing early.
    return run_in_background<Probes>(
        receiver,
        [paths](const CancelFlag &cancelled) {
            return probe_files(paths, QThread::idealThreadCount(), &cancelled);
        },
        std::move(done));
}

} // namespace

// Uses the error_code overloads, so a failure comes back as text for the caller to word instead of
// as an exception. A folder that already exists counts as success.
std::optional<QString> create_output_folder(const QString &folder)
{
    std::error_code error;
#ifdef Q_OS_WIN
    // Windows paths are built from wide characters, since a narrow string would pass through the
    // code page and could lose characters. Elsewhere the file system takes the bytes that
    // encodeName produces.
    const std::filesystem::path path(folder.toStdWString());
#else
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
#endif
    std::filesystem::create_directories(path, error);
    // Catches a path that exists but is something other than a folder, in case create_directories
    // did not report it. When this check itself fails, its error is replaced by not_a_directory.
    if (!error && !std::filesystem::is_directory(path, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        return QString::fromLocal8Bit(error.message());
    return std::nullopt;
}

InputLength input_length(const std::optional<MediaInfo> &info)
{
    if (!info)
        return {};
    // True for real video streams only. An audio file whose one video stream is its cover picture
    // therefore ends up with has_video false and has_audio true.
    const auto is_picture = [](const Json &stream) { return !is_attached_picture(stream); };
    const std::vector<Json> video = info->video_streams();
    // A duration of zero or less is passed on as absent, so that an unknown length is not
    // calculated with as a real length of 0 seconds.
    return {
        .seconds = info->duration > 0.0 ? std::optional<double>(info->duration) : std::nullopt,
        .has_video = std::any_of(video.begin(), video.end(), is_picture),
        .has_audio = !info->audio_streams().empty(),
    };
}

double task_duration(const QStringList &args, const std::vector<InputLength> &inputs)
{
    return expected_output_seconds(args, inputs).value_or(0.0);
}

QString info_line(const QStringList &parts)
{
    return parts.join(QStringLiteral("  •  "));
}

// Builds just the heading. The derived page adds its sections below it in display order and then
// calls _finish_form; until then runner is null. Widgets are parented to the scroll content, which
// owns them.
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

void ToolPage::_add_input_section(const QString &filter,
                                  InfoSummary summary,
                                  bool multiple,
                                  int info_padding)
{
    _add_section(QStringLiteral("Input"));
    drop = new FileDropZone(multiple, filter, _form->parentWidget());
    _form->addWidget(drop);
    _add_info_label(info_padding);
    // Kept as the normal look of the line, from which _show_probe_outcome derives the error look
    // and to which it returns. It has to be read after _add_info_label has set the sheet.
    _info_style = info_label->styleSheet();
    _summary = summary;
    connect(drop, &FileDropZone::file_dropped, this, &ToolPage::_on_file);
}

QLabel *ToolPage::_add_info_label(int vertical_padding)
{
    info_label = new QLabel(_form->parentWidget());
    info_label->setWordWrap(true);
    // The fragment begins with a space and ends with a semicolon so that it fits into the sheet
    // below: 6 gives " padding: 6px 0px;", while 0 or less adds nothing.
    const QString padding = vertical_padding > 0
                                ? QStringLiteral(" padding: %1px 0px;").arg(vertical_padding)
                                : QString();
    info_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px;%2 background: transparent;")
            .arg(TEXT_SECONDARY, padding));
    _form->addWidget(info_label);
    return info_label;
}

void ToolPage::_show_probe_outcome(bool probed)
{
    if (probed) {
        // An earlier file may have left the error colour behind, so success puts the normal sheet
        // back. The text was already set by _show_input_probe.
        info_label->setStyleSheet(_info_style);
        return;
    }
    info_label->setText(PROBE_FAILED_TEXT);
    // The line's own sheet with the error colour in place of its normal one.
    QString error_style = _info_style;
    // Works because the sheet contains TEXT_SECONDARY literally, as _add_info_label wrote it. If
    // the line were given another colour there, this replacement would find nothing and the error
    // would look like normal text.
    error_style.replace(TEXT_SECONDARY, DANGER);
    info_label->setStyleSheet(error_style);
    drop->mark_unreadable();
}

ParamRow *ToolPage::_add_output_folder(const QString &default_suffix)
{
    QWidget *content = _form->parentWidget();
    output = new OutputSelector(default_suffix, content);
    output->set_directory_mode(true);
    auto *row = new ParamRow(QStringLiteral("Output Folder"), output, content);
    _form->addWidget(row);
    return row;
}

void ToolPage::open_input_dialog()
{
    if (drop)
        drop->browse();
}

// Call this after the input section and the output folder have been added: a selector that does
// not exist yet is skipped silently and gets no key. A key "trim" gives "trim.input" and
// "trim.output".
void ToolPage::_use_settings_key(const QString &key)
{
    if (drop)
        drop->dialog_key = key + QStringLiteral(".input");
    if (output) {
        output->dialog_key = key + QStringLiteral(".output");
        output->remember_output_folder(key);
    }
}

void ToolPage::_suggest_output_folder(const QString &input)
{
    output->suggest_directory(input, false, QStringLiteral("Reelsmith Output"));
}

void ToolPage::_follow_output_format(QComboBox *format)
{
    // The extension comes from the item's data, not from its visible text, so each item needs its
    // extension as data. The handler uses output and drop without a check, so both must exist
    // before the choice can change.
    connect(format, &QComboBox::currentIndexChanged, this, [this, format] {
        output->set_suffix(format->currentData().toString());
        _suggest_output_folder(drop->filepath());
    });
}

double ToolPage::_input_duration() const
{
    return _media_info ? _media_info->duration : 0.0;
}

JobPlan ToolPage::_file_plan(QStringList args, double duration, const QString &output)
{
    return {.tasks = {{std::move(args), duration, output}}, .output = output};
}

// Replaces the reads of the previous input. _media_info keeps the earlier result until the new
// probe delivers, and a start that is already waiting goes on waiting, now for the new reads.
void ToolPage::_on_file(const QString &path)
{
    // The list is emptied before the calls are cancelled, so the new probe gets index 0.
    for (PendingRead &read : std::exchange(_reads, {})) {
        if (read.call)
            read.call->cancel();
    }
    // The probe has to be the first read added, because is_probing_input looks at the front of the
    // list. This is why _on_input_chosen, where pages add their own reads, is called after it.
    _read_input([this, path](std::function<void()> delivered) {
        return run_in_background<InputProbe>(
            this,
            [path](const CancelFlag &cancelled) {
                // Looked at first: a file replaced while ffprobe reads it is probed again at the
                // start.
                std::optional<QString> identity = file_identity(path);
                return InputProbe{std::move(identity), probe_file(path, &cancelled)};
            },
            [this, path, delivered = std::move(delivered)](const InputProbe &probe) {
                // Identity and result are stored before delivered() is called, since that call may
                // run a waiting start at once, and the start compares the identity and plans from
                // _media_info.
                _probed_identity = probe.identity;
                _show_input_probe(path, probe.info);
                delivered();
            });
    });
    _on_input_chosen(path);
}

void ToolPage::_show_input_probe(const QString &path, const std::optional<MediaInfo> &info)
{
    _media_info = info;
    if (info)
        info_label->setText(_summary(*info));
    // The hook runs after _media_info is set, so a page can read the new result in it. The outcome
    // is shown last, so after a failed probe the error text stands even if the hook changed the
    // line.
    _on_input_probed(path);
    _show_probe_outcome(info.has_value());
}

void ToolPage::_read_input(InputRead launch)
{
    _reads.push_back({.launch = std::move(launch), .call = nullptr});
    // Reads are addressed by index because adding another one may reallocate the vector and leave
    // references dangling.
    _launch_read(_reads.size() - 1);
}

void ToolPage::_launch_read(std::size_t index)
{
    // Serves the first launch as well as a repeat after a cancelled start, hence the reset of
    // delivered. The index stays valid because reads are only appended until a new input replaces
    // the whole list.
    PendingRead &read = _reads[index];
    read.delivered = false;
    read.call = read.launch([this, index] { _read_delivered(index); });
}

void ToolPage::_read_delivered(std::size_t index)
{
    _reads[index].call = nullptr;
    _reads[index].delivered = true;
    // The order of the tests matters: the flag is cleared only once nothing is pending. With a
    // probe and one page read, the first delivery leaves the flag set and the second one starts
    // the job. Clearing it in the same step keeps the start from running twice.
    if (!_reads_pending() && std::exchange(_start_after_reads, false)) {
        runner->set_preparing(false);
        _start();
    }
}

bool ToolPage::_reads_pending() const
{
    // An empty list counts as nothing pending, so a page without background reads starts directly.
    return std::any_of(
        _reads.begin(), _reads.end(), [](const PendingRead &read) { return !read.delivered; });
}

bool ToolPage::is_probing_input() const
{
    // The front read is the probe. Its call is null once it has delivered or a cancelled start has
    // ended it, so both cases count as not running.
    return !_reads.empty() && !_reads.front().call.isNull();
}

QString ToolPage::_prepare_output_folder() const
{
    const QString folder = output->output_path();
    if (folder.isEmpty())
        throw UserError(QStringLiteral("No output folder specified."));
    if (const auto reason = create_output_folder(folder))
        throw UserError(QStringLiteral("Could not create output folder: ") + *reason);
    return folder;
}

void ToolPage::_refuse_missing_input(const QString &input)
{
    if (input.isEmpty())
        throw UserError(QStringLiteral("No input file selected."));
}

QString
ToolPage::_plan_output(const QString &input, const QString &suffix, const NameTaken &derived_taken)
{
    // The input is checked before the folder is prepared, so a start without an input leaves no
    // new folder on disk.
    _refuse_missing_input(input);
    const QString folder = _prepare_output_folder();
    if (!derived_taken)
        return _plan_file(input, folder, suffix);
    const QString planned = plan_folder_output_path(input, folder, suffix);
    // Without "Keep both" the name is returned unchecked, because the job does not write it
    // itself; the page has to test the derived names.
    if (!_keep_both)
        return planned;
    // A candidate is passed over when its derived names are taken or when a queued job will write
    // the candidate itself.
    return first_free_name(planned, [this, &derived_taken](const QString &candidate) {
        return derived_taken(candidate) || _queued_name(candidate);
    });
}

QString ToolPage::_plan_file(const QString &input,
                             const QString &folder,
                             const QString &suffix,
                             BatchNames *batch) const
{
    // The batch's planned names are passed in so that two inputs leading to one output are
    // noticed, such as "a.mp4" and "a.mov" both converted to "a.mkv" in the same folder.
    const QString planned =
        plan_folder_output_path(input, folder, suffix, batch ? &batch->planned : nullptr);
    const QString output_file =
        _keep_both
            ? free_output_path(planned,
                               batch ? &batch->handed_out : nullptr,
                               host_platform(),
                               [this](const QString &candidate) { return _queued_name(candidate); })
            : planned;
    // Both checks look at the final name, so they also cover a free name found by "Keep both".
    // Since they throw before the batch is updated, a refused input leaves no names behind in it.
    refuse_unusable_output(output_file);
    _refuse_queued_name(output_file);
    if (batch) {
        // A later input of the batch that would create the same name is still refused as such,
        // although this one got another name. One that would create the free name this one got
        // ("a (2).mp4" after "a.mp4" was given "a (2).mkv") is no such clash: "Keep both" gives it
        // the next free name.
        batch->planned.insert(normalised_path(planned));
        batch->handed_out.insert(normalised_path(output_file));
    }
    return output_file;
}

// Needs runner, so it has to come after _finish_form. A null queue takes the page's queue away
// again and makes the panel's queue button unavailable.
void ToolPage::set_queue(JobQueue *queue, const QString &name)
{
    _queue = queue;
    _queue_name = name;
    runner->set_queue_available(queue != nullptr);
}

QString ToolPage::added_to_queue_text(std::size_t jobs)
{
    return jobs == 1 ? QStringLiteral("Added to the queue.")
                     : QStringLiteral("Added %1 jobs to the queue.").arg(jobs);
}

bool ToolPage::_queued_name(const QString &path) const
{
    // _queue is a QPointer and turns null when the queue is destroyed. Without a queue no name
    // counts as reserved, so the checks built on this one let the path through.
    return _queue && _queue->is_reserved(path);
}

void ToolPage::_refuse_queued_name(const QString &path) const
{
    if (_queued_name(path))
        _refuse_as_queued(path);
}

void ToolPage::_refuse_as_queued(const QString &path)
{
    throw TakenNameError(queued_name_refusal(path));
}

bool ToolPage::_queued_argument(const QString &argument) const
{
    return _queue && _queue->has_argument(argument);
}

bool ToolPage::_queued_image_series(const QString &planned, int digits) const
{
    return _queue && _queue->reserves_series(planned, digits);
}

QStringList ToolPage::_queue_inputs() const
{
    if (!drop)
        return {};
    const QStringList paths = drop->filepaths();
    // Falls back to the single path when the zone reports no list. With nothing chosen, the result
    // may be a list holding one empty string rather than an empty list.
    return paths.isEmpty() ? QStringList{drop->filepath()} : paths;
}

void ToolPage::_show_refusal(const UserError &error)
{
    runner->set_error(error.message());
    // The cast finds the derived type because the callers catch by reference; catching by value
    // would slice the error to UserError and the offer would not appear.
    if (dynamic_cast<const TakenNameError *>(&error))
        runner->offer_keep_both();
}

void ToolPage::_finish_form()
{
    runner = new ProcessRunner(_form->parentWidget());
    _form->addSpacing(8);
    _form->addWidget(runner);
    _form->addStretch();
    connect(runner, &ProcessRunner::run_requested, this, [this] { _request_start(false); });
    connect(runner, &ProcessRunner::queue_requested, this, [this] { _request_start(false, true); });
    // "Keep both" answers the refusal of the start just made, to the queue or not.
    connect(runner, &ProcessRunner::keep_both_requested, this, [this] {
        _request_start(true, _to_queue);
    });
    connect(runner, &ProcessRunner::preparation_cancelled, this, &ToolPage::_cancel_start);
}

void ToolPage::_request_start(bool keep_both, bool to_queue)
{
    // The way of naming and where the plan goes hold for this one start, also where it continues
    // after a wait.
    _keep_both = keep_both;
    // Without a queue the request becomes an ordinary launch. The pointer is tested again in
    // _enqueue, since the queue can disappear during a wait.
    _to_queue = to_queue && _queue;
    // A read that a cancelled start ended is run again: the start needs what it tells.
    for (std::size_t i = 0; i < _reads.size(); ++i) {
        // Neither delivered nor running is the state in which _cancel_start leaves a read it
        // ended. Reads that have delivered keep their result and are not repeated.
        if (!_reads[i].delivered && !_reads[i].call)
            _launch_read(i);
    }
    if (_reads_pending()) {
        // _read_delivered continues the start when the last read is in. Until then the panel shows
        // the preparation, and its cancel button leads to _cancel_start.
        _start_after_reads = true;
        runner->set_preparing(true);
        return;
    }
    _start();
}

void ToolPage::_cancel_start()
{
    // Input reads are cancelled only if the start was waiting for them. Clearing the flag also
    // keeps a late delivery from starting the job after all.
    if (std::exchange(_start_after_reads, false)) {
        for (PendingRead &read : _reads) {
            if (read.call)
                read.call->cancel();
            // A null call together with delivered still false marks the read for a new launch in
            // _request_start.
            read.call = nullptr;
        }
    }
    for (const QPointer<BackgroundCall> &call : std::exchange(_start_work, {})) {
        if (call)
            call->cancel();
    }
    // The start may have waited for the probes ahead of it: they end with it, and the next start
    // probes what they could not.
    if (_ahead) {
        _ahead->cancel();
        _ahead = nullptr;
    }
    _start_cancelled();
    runner->set_error(QStringLiteral("Cancelled by user."));
}

void ToolPage::_wait_in_start(BackgroundCall *call)
{
    // Removes entries whose call has been destroyed in the meantime; otherwise the list would grow
    // with each wait.
    _start_work.removeAll(nullptr);
    _start_work.append(call);
    runner->set_preparing(true);
}

StartWork ToolPage::_prepare_start()
{
    const QString input = drop ? drop->filepath() : QString();
    // Read before any new probe begins, so a file replaced during that probe has a different
    // identity at the next start and is probed again.
    const std::optional<QString> identity = input.isEmpty() ? std::nullopt : file_identity(input);
    // The test that identity holds a value is needed because two absent optionals compare equal: a
    // file whose identity could not be read either time would otherwise pass as unchanged.
    if (input.isEmpty() || (identity && identity == _probed_identity))
        return {.plan = [this](const StartResults &) { return _plan_job(); }};
    // The file changed on disk since its probe (an editor exported it again under the same name):
    // the plan takes its facts from a probe made now, as a batch page's start does. What differs
    // from the earlier result is shown as a new choice of the file would show it; an equal one
    // leaves the form as it is (the chosen audio track).
    return {
        .probes = {input},
        .plan =
            [this, input, identity](const StartResults &results) {
                _probed_identity = identity;
                // front() is valid because exactly one path was requested in probes. Failed probes
                // are compared too: if this one and the earlier one both failed, the two are equal
                // and the form stays as it is.
                if (const std::optional<MediaInfo> &info = results.infos.front();
                    info != _media_info)
                    _show_input_probe(input, info);
                return _plan_job();
            },
    };
}

void ToolPage::_start()
{
    StartWork work;
    // Recorded before the waits, so the queue's rows show the inputs chosen at the start even if
    // the selection changes while it waits.
    _start_inputs = _queue_inputs();
    try {
        work = _prepare_start();
    } catch (const UserError &error) {
        _show_refusal(error);
        return;
    }
    _wait_for_probes(std::move(work));
}

void ToolPage::_probe_ahead(const QStringList &paths)
{
    if (_ahead) {
        // The comparison includes the order, so the same files in a different order count as other
        // paths and restart the probing.
        if (paths == _ahead_paths)
            return;
        _ahead->cancel();
    }
    _ahead_paths = paths;
    // The results are remembered by probing itself; nothing here needs them.
    _ahead = probe_in_background(this, paths, [](const Probes &) {});
}

void ToolPage::_wait_for_probes(StartWork work)
{
    if (work.probes.isEmpty()) {
        _wait_for_subtitle_codec(std::move(work), {});
        return;
    }
    // Copied out first because work is moved into the callback within the same call, and function
    // arguments have no fixed order of evaluation.
    const QStringList paths = work.probes;
    _wait_in_start(probe_in_background(this, paths, [this, work = std::move(work)](Probes infos) {
        // Ends this wait before the next step, which turns the preparing state on again if it has
        // to wait for a codec.
        runner->set_preparing(false);
        _wait_for_subtitle_codec(work, {.infos = std::move(infos)});
    }));
}

void ToolPage::_wait_for_subtitle_codec(StartWork work, StartResults results)
{
    // Reached after the probes or directly when there are none, so the two waits run one after the
    // other and planning sees the results of both.
    if (work.subtitle_file.isEmpty()) {
        _plan_and_launch(work, results);
        return;
    }
    // ffprobe reads the external file's codec, which decides between text and picture burning.
    const QString file = work.subtitle_file;
    _wait_in_start(run_in_background<QString>(
        this,
        [file](const CancelFlag &cancelled) { return detect_subtitle_codec(file, &cancelled); },
        [this, work = std::move(work), results = std::move(results)](QString codec) mutable {
            runner->set_preparing(false);
            // Added to the results that already hold the probes, so the planning function gets
            // everything in one object. The callback is mutable so that it can change its captured
            // copy.
            results.subtitle_codec = std::move(codec);
            _plan_and_launch(work, results);
        }));
}

void ToolPage::_plan_and_launch(const StartWork &work, const StartResults &results)
{
    JobPlan plan;
    try {
        plan = work.plan(results);
    } catch (const UserError &error) {
        _show_refusal(error);
        return;
    }
    // A plan without tasks is no error: the start ends here without a message, a job or a queue
    // entry.
    if (plan.tasks.empty())
        return;
    if (_to_queue)
        _enqueue(plan);
    else
        _launch(std::move(plan));
}

void ToolPage::_enqueue(const JobPlan &plan)
{
    // The queue may have gone while the start waited.
    if (!_queue)
        return;
    const std::vector<quint64> added = _queue->add(_queue_name, plan, _start_inputs);
    runner->set_queued(added_to_queue_text(added.size()));
}

void ToolPage::_launch(JobPlan plan)
{
    // Output path and kind are copied before the plan is moved into the worker, because they are
    // still needed below for the panel and the signal.
    const QString output_path = plan.output;
    const JobOutputKind kind = plan.output_kind;
    auto *worker = new FFmpegWorker(std::move(plan));
    // A batch runs its files as many at once as the user chose.
    if (worker->plan().is_batch())
        worker->set_tasks_at_once(get_jobs_at_once());
    // From here on the order counts: the job becomes the page's current one, and the log and the
    // panel are connected to it before it runs.
    Job *job = worker;
    _replace_worker(job);
    // Pages without a settings key are logged under their class name. metaObject() is virtual, so
    // this is the name of the derived page where that declares Q_OBJECT.
    log_job_when_finished(job,
                          settings_key().isEmpty() ? QString::fromLatin1(metaObject()->className())
                                                   : settings_key());
    runner->connect_worker(job);
    runner->set_job_output(output_path, kind);
    runner->set_running(true);
    emit job_started(job, output_path, kind);
    // Comes last, so that the panel and the receivers of job_started are ready before the job can
    // report anything.
    job->start();
}

} // namespace reelsmith
