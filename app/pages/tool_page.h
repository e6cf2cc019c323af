#pragma once

#include "app/engine/media/probe.h"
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

class QLabel;
class QVBoxLayout;

namespace reelsmith {

class BackgroundCall;
class Job;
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

// The frame every tool page shares: a frameless scroll area whose content holds the title, the
// subtitle, the page's sections and, last, the job panel and a stretch.
class ToolPage : public Page
{
    Q_OBJECT

public:
    // heading_space: the extra space between the subtitle and the first section.
    ToolPage(const QString &title,
             const QString &subtitle,
             QWidget *parent = nullptr,
             int heading_space = 8);

    // Opens the drop zone's dialog.
    void open_input_dialog() override;

    // Whether the probe of a newly chosen input is still running.
    bool is_probing_input() const { return !_input_probe.isNull(); }

protected:
    // Adds a SectionHeader to the form.
    void _add_section(const QString &title);

    // Adds the input's drop zone (single or multiple mode) with its dialog filter.
    FileDropZone *_add_drop_zone(bool multiple, const QString &filter);

    // Adds the "Input" section of a single-file page: the drop zone, whose file_dropped runs the
    // page's on_file, and the info line under it.
    template <typename PageClass>
    FileDropZone *_add_input_section(const QString &filter,
                                     void (PageClass::*on_file)(const QString &),
                                     QLabel **info_label)
    {
        _add_section(QStringLiteral("Input"));
        FileDropZone *drop = _add_drop_zone(false, filter);
        connect(drop, &FileDropZone::file_dropped, static_cast<PageClass *>(this), on_file);
        *info_label = _add_info_label();
        _show_probe_outcome_in(*info_label);
        return drop;
    }

    // Makes info_label, with the input's drop zone, show how the probe of the input went (see
    // _probe_input).
    void _show_probe_outcome_in(QLabel *info_label);

    // Adds the word-wrapped info line under the input, empty at first, with vertical_padding pixels
    // above and below its text.
    QLabel *_add_info_label(int vertical_padding = 0);

    // Adds the "Output Folder" row: an OutputSelector with default_suffix, in folder mode. The
    // selector becomes the one _suggest_output_folder and _prepare_output_folder work on.
    ParamRow *_add_output_folder(const QString &default_suffix);
    OutputSelector *_output_selector() const { return _output; }

    // Proposes "Reelsmith Output" beside input; changes nothing while the field holds text.
    void _suggest_output_folder(const QString &input);

    // The first steps of every start: the output folder is given ("No output folder specified.")
    // and is created with its parents ("Could not create output folder: " and the reason). Shows
    // the failure in the job panel and returns nothing, else returns the folder.
    std::optional<QString> _prepare_output_folder();

    // Whether the names a job derives from a planned name (a series of numbered images) are taken.
    using NameTaken = std::function<bool(const QString &planned)>;

    // The first steps of a start from one input, each failure shown in the job panel: an input is
    // chosen ("No input file selected."), the output folder is ready (_prepare_output_folder), and
    // the output file is planned in it with suffix's extension (_plan_file, whose refusals are
    // shown with _show_refusal). Returns the planned file, or nothing after a failure. A job that
    // never writes the planned name itself but derives its outputs from it (derived_taken given)
    // is not refused here for an existing file of that name (plan_folder_output_path); the page
    // checks the derived names itself, and a start that keeps both plans the first name whose
    // derived names are free.
    std::optional<QString>
    _plan_output(const QString &input, const QString &suffix, const NameTaken &derived_taken = {});

    // Plans the output file for input in folder: build_folder_output_path, or, in a start that
    // keeps both files ("Keep both"), build_free_folder_output_path. With reserved (a batch's
    // names so far) the planned name and the name taken for it are added to it. Throws UserError.
    QString _plan_file(const QString &input,
                       const QString &folder,
                       const QString &suffix,
                       QSet<QString> *reserved = nullptr) const;

    // Shows a refusal in the job panel; the refusal of a taken name (TakenNameError) comes with
    // the offer to keep both files.
    void _show_refusal(const UserError &error);

    // Adds the job panel (wired to _start), then the stretch that keeps the form at the top.
    void _finish_form(ProcessRunner *runner);

    // Creates folder with all missing parents; on failure shows "Could not create output folder: "
    // and the system's reason in the panel and returns false.
    bool _make_output_folder(const QString &folder, ProcessRunner *runner);

    // Makes job the current one and starts it in the order the job panel expects. output (of
    // that kind) is what the panel shows after a success; nothing when empty.
    void _launch(Job *job,
                 ProcessRunner *runner,
                 const QString &output = QString(),
                 ProcessRunner::OutputKind kind = ProcessRunner::OutputKind::File);

    // Starts an FFmpegWorker with args and duration as the page's job. planned_output is the file
    // it writes, for the checks after ffmpeg ends; empty where the output is no single file, whose
    // outputs then go into output_folder.
    void _launch_ffmpeg(const QStringList &args,
                        double duration,
                        const QString &planned_output,
                        const QString &output_folder = QString());

    // Probes the page's newly chosen input off the GUI thread; done runs on the GUI thread with the
    // result once ffprobe has answered. Then, when the probe failed, the input's drop zone shows
    // its warning mark and the info line PROBE_FAILED_TEXT in the error colour; when it succeeded,
    // the info line has its normal colour. A newer request replaces an older one, whose result is
    // dropped. A start requested while the probe runs waits for it: _start runs right after done.
    using ProbeDone = std::function<void(const std::optional<MediaInfo> &info)>;
    void _probe_input(const QString &path, ProbeDone done);

    // Probes every path, as many at a time as the machine has cores, while the job panel's start
    // button is disabled; done runs on the GUI thread with one result per path, in order. The
    // page's start sequence continues in done, which should use what _start read before the probes
    // began (the form may change meanwhile).
    using ProbesDone = std::function<void(const std::vector<std::optional<MediaInfo>> &infos)>;
    void _probe_inputs(const QStringList &paths, ProbesDone done);

    // Makes a start wait for call (work in the background that the start continues after): the
    // job panel says so until the page ends the preparation, and its cancel button cancels call.
    void _wait_in_start(BackgroundCall *call);

    // What a page does besides, when the user cancels a start that waits: ends waits of its own.
    virtual void _start_cancelled() {}

    virtual void _start() = 0;

    // The drop zone remembers its dialog's folder as "<key>.input", the output selector its
    // dialog's as "<key>.output" and the output folder the user chose as the page's.
    void _use_settings_key(const QString &key) override;

    QVBoxLayout *_form = nullptr;

private:
    // The job panel's start button (keep_both false) or its "Keep both" (true): runs _start, or,
    // while the input's probe runs, right after it.
    void _request_start(bool keep_both);

    // The cancel button while a start waits: ends the probes it waits for at once (their children
    // are killed), and the panel returns to idle with "Cancelled by user.". An input whose probe
    // was ended so is probed again at the next start.
    void _cancel_start();

    // Shows the outcome of the input's probe in the drop zone and the line of
    // _show_probe_outcome_in.
    void _show_probe_outcome(bool probed);

    ProcessRunner *_runner = nullptr;
    OutputSelector *_output = nullptr;
    FileDropZone *_drop = nullptr;
    bool _keep_both = false;
    QLabel *_input_info = nullptr;
    QString _input_info_style;
    QPointer<BackgroundCall> _input_probe;
    bool _start_after_probe = false;
    // The input probe requested last, until it has delivered.
    QString _probe_path;
    ProbeDone _probe_done;
    QList<QPointer<BackgroundCall>> _start_work;
};

// Creates folder and its parents. Returns the system's reason when that fails, else nothing.
std::optional<QString> create_output_folder(const QString &folder);

} // namespace reelsmith
