#pragma once

#include "app/engine/commands/expected_duration.h"
#include "app/engine/media/probe.h"
#include "app/engine/process/job_plan.h"
#include "app/pages/page.h"
#include "app/widgets/common/file_drop_zone.h"
#include "app/widgets/common/process_runner.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace reelsmith {

class BackgroundCall;
class JobQueue;
class OutputSelector;
class ParamRow;
class UserError;

// The info line of a probed input: duration, resolution and codecs, joined by "  •  ".
QString media_summary(const MediaInfo &info);

// The extension of a file name from its last dot (dot included, case kept); empty when the name
// has no dot after its leading dots.
QString input_suffix(const QString &path);

// The info line of the video pages: "Duration: … • Resolution: … • Codec: …".
QString video_summary(const MediaInfo &info);

// What the info line says when the chosen input could not be probed.
extern const QString PROBE_FAILED_TEXT;

// The size of a probe result in MiB with one decimal ("5.2"), as the info lines show it.
QString size_in_mebibytes(const MediaInfo &info);

// The parts of an info line joined by "  •  ".
QString info_line(const QStringList &parts);

// What a probe result tells of an input's length and streams (a cover picture is no picture
// stream); an input of unknown length without one, or when ffprobe gave no length.
InputLength input_length(const std::optional<MediaInfo> &info);

// The length in seconds of the timeline of a task that runs args on inputs (in the order of their
// "-i"), which its progress is measured against: expected_output_seconds, 0 when nothing tells.
double task_duration(const QStringList &args, const std::vector<InputLength> &inputs);

// What the background work a start waited for found (see StartWork).
struct StartResults
{
    // One probe result per path of StartWork::probes, in order; absent where a probe failed.
    std::vector<std::optional<MediaInfo>> infos = {};
    // The codec of StartWork::subtitle_file; empty when there is none or ffprobe named none.
    QString subtitle_codec = {};
};

// A start that must wait for background work before its job can be planned: what to wait for, and
// the planning that follows with what it found. plan holds what the form held at Start; it returns
// the job's plan or throws UserError.
struct StartWork
{
    // Inputs to probe first, as many at a time as the machine has cores.
    QStringList probes = {};
    // An external subtitle file whose codec ffprobe reads after the probes.
    QString subtitle_file = {};
    std::function<JobPlan(const StartResults &results)> plan = {};
};

// The frame every tool page shares: a frameless scroll area whose content holds the title, the
// subtitle, the page's sections and, last, the job panel and a stretch. It owns the input (its drop
// zone and info line, the probe of a newly chosen file, again at a start when the file has changed
// since), the output folder selector and the job panel, and it runs every start: the page reads its
// form into a JobPlan (_plan_job, or _prepare_start where the start waits for background work
// first) and the frame shows a refusal or launches the job.
class ToolPage : public Page
{
    Q_OBJECT

public:
    // heading_space: the extra space between the subtitle and the first section.
    ToolPage(const QString &title,
             const QString &subtitle,
             QWidget *parent = nullptr,
             int heading_space = 8);

    // The input's drop zone; nullptr on a page without one (or with an input list of its own).
    FileDropZone *drop = nullptr;
    // The line under the input: what the probe of the chosen input found.
    QLabel *info_label = nullptr;
    // The output folder; nullptr on a page without one.
    OutputSelector *output = nullptr;
    // The job panel.
    ProcessRunner *runner = nullptr;

    // The probe result of the chosen input (the first one of a batch); absent before a choice and
    // after a failed probe.
    const std::optional<MediaInfo> &media_info() const { return _media_info; }

    // Opens the drop zone's dialog.
    void open_input_dialog() override;

    // Whether the probe of a newly chosen input is still running.
    bool is_probing_input() const;

    // Gives the page the queue that "Add to Queue" adds its jobs to, under name (the page's name in
    // the queue's rows); the job panel shows the button from now on. Its planning also refuses the
    // names that the queue's jobs will write. The queue must outlive the page or be reset here.
    void set_queue(JobQueue *queue, const QString &name);

    // The status after "Add to Queue": "Added to the queue." or "Added 3 jobs to the queue.".
    static QString added_to_queue_text(std::size_t jobs);

protected:
    // Adds a SectionHeader to the form.
    void _add_section(const QString &title);

    // How a page words the info line of a probed input.
    using InfoSummary = QString (*)(const MediaInfo &info);

    // Adds the "Input" section: the drop zone (several files when multiple) with its dialog
    // filter, and the info line under it (see _add_info_label). Each file the zone delivers with
    // file_dropped is probed in the background (see _on_input_chosen, _on_input_probed): then the
    // info line shows summary of the result, or, when the probe failed, the zone its warning mark
    // and the line PROBE_FAILED_TEXT in the error colour. A newer file replaces an older one, whose
    // results are dropped.
    void _add_input_section(const QString &filter,
                            InfoSummary summary,
                            bool multiple = false,
                            int info_padding = 0);

    // Adds the word-wrapped info line under the input, empty at first, with vertical_padding pixels
    // above and below its text; it becomes info_label.
    QLabel *_add_info_label(int vertical_padding = 0);

    // Adds the "Output Folder" row: an OutputSelector with default_suffix, in folder mode; it
    // becomes output.
    ParamRow *_add_output_folder(const QString &default_suffix);

    // Proposes "Reelsmith Output" beside input; changes nothing while the field holds text.
    void _suggest_output_folder(const QString &input);

    // Makes format (a combo of extensions) the output's format: each choice becomes the output
    // selector's suffix, and the folder is proposed beside the chosen input again.
    void _follow_output_format(QComboBox *format);

    // The probed duration of the chosen input in seconds; 0 without a probe result.
    double _input_duration() const;

    // What the probe of the chosen input tells of its length (see input_length).
    InputLength _input_length() const { return input_length(_media_info); }

    // The plan of one ffmpeg run that writes output, which the panel shows after a success.
    static JobPlan _file_plan(QStringList args, double duration, const QString &output);

    // What a page does besides when a new input is chosen, right after its probe began (start
    // more reads of it with _read_input).
    virtual void _on_input_chosen(const QString &path) { Q_UNUSED(path); }

    // What a page does with the probe of its new input, once media_info() and the info line hold
    // the result: by default it proposes the output folder beside the input.
    virtual void _on_input_probed(const QString &path) { _suggest_output_folder(path); }

    // Reads more about the chosen input in the background (Metadata's tags). launch starts the work
    // and returns its call; the work calls delivered once its result is shown. A start requested
    // meanwhile waits for it, as it waits for the probe; a start cancelled while it ran launches it
    // again at the next start. A newly chosen input drops it.
    using InputRead = std::function<BackgroundCall *(std::function<void()> delivered)>;
    void _read_input(InputRead launch);

    // Probes paths in the background, as many at a time as the machine has cores, so that a start
    // later finds their results remembered and only probes what has changed since (a page whose
    // inputs are a list, probed only at start). A call for other paths ends an older one that
    // still runs; one for the same paths leaves it running.
    void _probe_ahead(const QStringList &paths);

    // The output folder of a start: given ("No output folder specified.") and created with its
    // parents ("Could not create output folder: " and the reason). Throws UserError.
    QString _prepare_output_folder() const;

    // The refusal of a start without input: "No input file selected." when input is empty.
    static void _refuse_missing_input(const QString &input);

    // Whether the names a job derives from a planned name (a series of numbered images) are taken.
    using NameTaken = std::function<bool(const QString &planned)>;

    // The first steps of a start from one input: an input is chosen ("No input file selected."),
    // the output folder is ready (_prepare_output_folder), and the output file is planned in it
    // with suffix's extension (_plan_file). Throws UserError. A job that never writes the planned
    // name itself but derives its outputs from it (derived_taken given) is not refused here for an
    // existing file of that name (plan_folder_output_path); the page checks the derived names
    // itself, and a start that keeps both plans the first name whose derived names are free.
    QString
    _plan_output(const QString &input, const QString &suffix, const NameTaken &derived_taken = {});

    // The names the inputs of a batch planned so far take, as normalised paths.
    struct BatchNames
    {
        // The names the inputs would create: a later input that would create one of them is
        // refused ("Multiple inputs would create …").
        QSet<QString> planned = {};
        // The names the inputs were given (their planned names, or the free ones "Keep both"
        // took instead): "Keep both" gives a later input none of them.
        QSet<QString> handed_out = {};
    };

    // Plans the output file for input in folder: build_folder_output_path, or, in a start that
    // keeps both files ("Keep both"), the first free name after it. With batch (the names of a
    // batch's inputs so far) the planned name is refused when an earlier input would create it,
    // "Keep both" passes over the names given so far, and both names are added to it. A name that
    // a job of the queue will write is refused as a taken one (see _refuse_queued_name) and
    // skipped by "Keep both". Throws UserError.
    QString _plan_file(const QString &input,
                       const QString &folder,
                       const QString &suffix,
                       BatchNames *batch = nullptr) const;

    // Whether a job of the page's queue will write path.
    bool _queued_name(const QString &path) const;

    // Refuses path, as TakenNameError, when a job of the page's queue will write it
    // (_refuse_as_queued).
    void _refuse_queued_name(const QString &path) const;

    // Throws TakenNameError for path, a name that a job of the queue will write: "'{name}' will be
    // written by a job in the queue. Select another folder.".
    [[noreturn]] static void _refuse_as_queued(const QString &path);

    // Whether a job of the page's queue that will still run has argument among its arguments (the
    // pattern of a series of numbered images, whose names no planned output holds).
    bool _queued_argument(const QString &argument) const;

    // Whether a job of the page's queue that will still run writes a series of numbered images
    // with digits digits into planned's names (JobQueue::reserves_series).
    bool _queued_image_series(const QString &planned, int digits) const;

    // The inputs of a plan's tasks as the queue's rows show them, read at the start: task i's
    // input at i, or one input for all. By default the drop zone's files.
    virtual QStringList _queue_inputs() const;

    // Adds 8 px, the job panel (runner, wired to the start) and the stretch that keeps the form at
    // the top.
    void _finish_form();

    // A start: reads the form into the plan of its job. Throws UserError with a refusal, which the
    // frame shows in the job panel (a taken name with the offer to keep both files). A plan
    // without tasks starts nothing. Pages whose start waits override _prepare_start instead.
    virtual JobPlan _plan_job() { return {}; }

    // A start that waits for background work (the probes of its inputs, an external subtitle
    // file's codec): reads the form, makes the checks that need no waiting, and returns what to
    // wait for with the planning that follows. Throws UserError. By default _plan_job plans; the
    // chosen input of the drop zone is probed again first when its file changed on disk since its
    // probe (its file_identity differs), and media_info() and the info line take a result that
    // differs from the earlier one.
    virtual StartWork _prepare_start();

    // What a page does besides, when the user cancels a start that waits.
    virtual void _start_cancelled() {}

    // The drop zone remembers its dialog's folder as "<key>.input", the output selector its
    // dialog's as "<key>.output" and the output folder the user chose as the page's.
    void _use_settings_key(const QString &key) override;

    QVBoxLayout *_form = nullptr;

private:
    // A background read of the chosen input: the probe first, then the page's own.
    struct PendingRead
    {
        InputRead launch;
        QPointer<BackgroundCall> call;
        bool delivered = false;
    };

    // The drop zone's file_dropped: drops the reads of the previous input and begins the new ones.
    void _on_file(const QString &path);
    void _launch_read(std::size_t index);
    void _read_delivered(std::size_t index);
    bool _reads_pending() const;

    // The job panel's start button (keep_both false) or its "Keep both" (true): runs _start, or,
    // once the reads of the chosen input have delivered, right after them. With to_queue the plan
    // goes to the queue (_enqueue) instead of being launched here.
    void _request_start(bool keep_both, bool to_queue = false);

    // Asks the page what its start needs, waits for it, then plans and launches; a refusal is
    // shown in the job panel.
    void _start();
    void _wait_for_probes(StartWork work);
    void _wait_for_subtitle_codec(StartWork work, StartResults results);
    void _plan_and_launch(const StartWork &work, const StartResults &results);

    // Makes a start wait for call: the job panel says so until the call delivers, and its cancel
    // button cancels call.
    void _wait_in_start(BackgroundCall *call);

    // The cancel button while a start waits: ends the work it waits for at once (children are
    // killed), and the panel returns to idle with "Cancelled by user.". An input read ended so is
    // run again at the next start.
    void _cancel_start();

    // Shows a refusal in the job panel; the refusal of a taken name (TakenNameError) comes with
    // the offer to keep both files.
    void _show_refusal(const UserError &error);

    // Makes the plan's job the current one and starts it in the order the job panel expects.
    void _launch(JobPlan plan);

    // Adds the plan's tasks to the queue, each a job of its own, and says so in the job panel.
    void _enqueue(const JobPlan &plan);

    // Takes info, the probe of the chosen input path, as media_info() and shows it: the info
    // line, the page's hook (_on_input_probed), and the outcome in the drop zone.
    void _show_input_probe(const QString &path, const std::optional<MediaInfo> &info);

    // Shows the outcome of the input's probe in the drop zone and the info line.
    void _show_probe_outcome(bool probed);

    InfoSummary _summary = nullptr;
    std::optional<MediaInfo> _media_info;
    // The file_identity of the chosen input when the probe behind _media_info began.
    std::optional<QString> _probed_identity;
    bool _keep_both = false;
    bool _to_queue = false;
    QPointer<JobQueue> _queue;
    QString _queue_name;
    QStringList _start_inputs;
    QString _info_style;
    std::vector<PendingRead> _reads;
    bool _start_after_reads = false;
    QList<QPointer<BackgroundCall>> _start_work;
    QPointer<BackgroundCall> _ahead;
    QStringList _ahead_paths;
};

// Creates folder and its parents. Returns the system's reason when that fails, else nothing.
std::optional<QString> create_output_folder(const QString &folder);

} // namespace reelsmith
