/*
 * Shows the ready-made filters as rows of check boxes and plans one ffmpeg job from the checked
 * ones and the user's own filter text. _add_filter_rows creates the rows and returns them in a
 * list; _chain_options later walks such a list and gathers the options from which a chain is
 * built, for video and audio alike. _plan_job combines both chains with the output choice into a
 * single task. With the stabilizer checked, that task also gets an analysis pass, and both passes
 * share one transforms file.
 */
#include "app/pages/filters.h"

#include "app/engine/catalogues/catalogues.h"
#include "app/engine/commands/filters_command.h"
#include "app/engine/media/probe.h"
#include "app/engine/system/user_error.h"
#include "app/styles.h"
#include "app/widgets/common.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace reelsmith {

namespace {

// The Filters page's info line: "Duration: … • Video: … • Audio: … • Res: …".
QString filters_summary(const MediaInfo &info)
{
    return info_line({QStringLiteral("Duration: ") + info.duration_str(),
                      QStringLiteral("Video: ") + info.video_codec(),
                      QStringLiteral("Audio: ") + info.audio_codec(),
                      QStringLiteral("Res: ") + info.resolution()});
}

} // namespace

// The filter text is kept apart from the visible name, so the wording of a row can change without
// affecting the command.
FilterCheckbox::FilterCheckbox(const QString &name,
                               const QString &filter_value,
                               const QString &description,
                               QWidget *parent)
    : QWidget(parent)
    , _filter_value(filter_value)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);

    cb = new QCheckBox(name, this);
    cb->setToolTip(description);
    layout->addWidget(cb);

    desc_label = new QLabel(QStringLiteral("– ") + description, this);
    desc_label->setWordWrap(true);
    desc_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px; background: transparent;").arg(TEXT_SECONDARY));
    // The stretch factor of 1 gives the description all the width the check box leaves, which is
    // the room its word wrap works with.
    layout->addWidget(desc_label, 1);
}

bool FilterCheckbox::is_checked() const
{
    return cb->isChecked();
}

FiltersPage::FiltersPage(QWidget *parent)
    : ToolPage(QStringLiteral("Filters & Effects"),
               QStringLiteral("Apply video and audio filters. Check the filters you want, "
                              "configure custom values, and run."),
               parent)
{
    QWidget *content = _form->parentWidget();

    _add_input_section(QStringLiteral("Media Files (*.mp4 *.mkv *.avi *.mov *.webm *.flv *.ts "
                                      "*.wmv *.mpg);;All Files (*)"),
                       filters_summary);

    _add_section(QStringLiteral("Video Filters"));
    // The returned list keeps the order of the catalogue, and the filter chain is later built in
    // that order.
    video_checks = _add_filter_rows(VIDEO_FILTERS);
    custom_vf = new QLineEdit(content);
    custom_vf->setPlaceholderText(
        QStringLiteral("Additional -vf value  (e.g.  eq=brightness=0.06:contrast=1.5)"));
    _form->addWidget(new ParamRow(QStringLiteral("Custom -vf"), custom_vf, content));

    _add_section(QStringLiteral("Audio Filters"));
    audio_checks = _add_filter_rows(AUDIO_FILTERS);
    custom_af = new QLineEdit(content);
    custom_af->setPlaceholderText(
        QStringLiteral("Additional -af value  (e.g.  equalizer=f=1000:t=q:w=1:g=2)"));
    _form->addWidget(new ParamRow(QStringLiteral("Custom -af"), custom_af, content));

    _add_section(QStringLiteral("Output"));
    output_fmt = make_combo(OUTPUT_FORMATS, content);
    _follow_output_format(output_fmt);
    _form->addWidget(new ParamRow(QStringLiteral("Format"), output_fmt, content));
    _add_output_folder(QStringLiteral(".mp4"));
    extra_args = new QLineEdit(content);
    extra_args->setPlaceholderText(QStringLiteral("Extra ffmpeg arguments (optional)"));
    _form->addWidget(new ParamRow(QStringLiteral("Extra Args"), extra_args, content));

    _finish_form();
}

QList<FilterCheckbox *> FiltersPage::_add_filter_rows(const OptionList &catalogue)
{
    QList<FilterCheckbox *> checks;
    // The filter text is passed twice, as the value for the command and as the description, so the
    // user reads the very filter that will run.
    for (const auto &[label, filter] : catalogue) {
        auto *check = new FilterCheckbox(label, filter, filter, _form->parentWidget());
        _form->addWidget(check);
        // The list only refers to the rows; their parent widget owns them, so clearing the list
        // would not remove a row from the form.
        checks << check;
    }
    return checks;
}

// Shared by the video and the audio chain, which differ only in the rows and the edit passed in.
// It reads the widgets at the time of the call and changes nothing.
FilterChainOptions FiltersPage::_chain_options(const QList<FilterCheckbox *> &checks,
                                               const QLineEdit *custom,
                                               const QString &transforms_path) const
{
    QStringList filters;
    // ffmpeg applies the filters of a chain from left to right, so the order matters. It follows
    // the rows and not the clicks: of rows A, B and C, checking C and then A gives A, C. With
    // nothing checked the list stays empty and the custom text alone can still make a chain.
    for (const FilterCheckbox *check : checks) {
        if (check->is_checked())
            filters << check->filter_value();
    }
    return {
        .filters = filters,
        .custom_text = custom->text(),
        .input_duration = _input_duration(),
        .transforms_path = transforms_path,
    };
}

QString FiltersPage::_build_vf(const QString &transforms_path) const
{
    // _plan_job does not come through here for its video chain, because it needs the options
    // themselves to build the analysis chain as well.
    return build_filter_chain(_chain_options(video_checks, custom_vf, transforms_path));
}

QString FiltersPage::_build_af() const
{
    // No transforms path is given, since the stabilizer is a video filter.
    return build_filter_chain(_chain_options(audio_checks, custom_af));
}

JobPlan FiltersPage::_plan_job()
{
    const QString input = drop->filepath();
    // The output is settled first because the plan, the task and the command all have to name the
    // same file.
    const QString output_file = _plan_output(input, output_fmt->currentData().toString());

    JobPlan plan{.output = output_file};
    PlannedTask task{.planned_output = output_file};
    // The stabilizer runs in two passes: vidstabdetect analyses the motion into a transforms file
    // of the temporary folder, then vidstabtransform reads it in the pass that writes the output.
    FilterChainOptions video = _chain_options(video_checks, custom_vf);
    if (uses_stabilizer(video.filters)) {
        // From here on the plan owns the file: it goes with a refusal below as with the job.
        plan.temporary_files.push_back(create_transforms_file());
        // Must be set before either chain is built from these options: the analysis pass writes
        // its result to this path and the final pass reads it from there. A chain built earlier
        // would still hold an empty path.
        video.transforms_path = plan.temporary_files.back()->path();
        // Kept apart from the task's main arguments, as this pass runs before them and only
        // prepares the transforms file.
        task.preceding_passes << build_filters_analysis_command(
            input, build_stabilize_analysis_chain(video));
    }
    // The video chain is built from the local options and not by _build_vf, so that it carries the
    // transforms path set above. Without the stabilizer that path is simply empty. The picture
    // size is that of the primary video stream.
    task.args = build_filters_command({
        .input_path = input,
        .output_path = output_file,
        .video_filters = build_filter_chain(video),
        .audio_filters = _build_af(),
        .extra_args = extra_args->text(),
        .video_size = picture_size(media_info(), get_primary_video_stream_index(media_info())),
    });
    // Worked out from the finished arguments together with the input's length, so it has to follow
    // the assignment of the arguments.
    task.duration = task_duration(task.args, {_input_length()});
    // Moved into the plan as its last use; the local task must not be read after this line.
    plan.tasks.push_back(std::move(task));
    return plan;
}

} // namespace reelsmith
