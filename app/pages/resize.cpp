/*
 * Lays out the resize form and turns its state into a single ffmpeg job. The constructor only
 * builds widgets; _plan_job reads them anew at each call, so what they show at that moment decides
 * the job. Planning runs from the input and format to the output path, then to the target size and
 * the argument list, from which the duration is worked out.
 */
#include "app/pages/resize.h"

#include "app/engine/catalogues/catalogues.h"
#include "app/engine/commands/resize_command.h"
#include "app/engine/system/user_error.h"
#include "app/widgets/common.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace reelsmith {

const OptionList SCALE_ALGORITHMS = {
    {QStringLiteral("Auto (default)"), QString()},
    {QStringLiteral("Bicubic"), QStringLiteral("bicubic")},
    {QStringLiteral("Bilinear"), QStringLiteral("bilinear")},
    {QStringLiteral("Lanczos"), QStringLiteral("lanczos")},
    {QStringLiteral("Neighbor (pixelated)"), QStringLiteral("neighbor")},
    {QStringLiteral("Spline"), QStringLiteral("spline")},
};

ResizePage::ResizePage(QWidget *parent)
    : ToolPage(QStringLiteral("Resize / Scale"),
               QStringLiteral("Change the resolution of your video. Choose a preset or enter a "
                              "custom size."),
               parent)
{
    QWidget *content = _form->parentWidget();

    _add_input_section(QStringLiteral("Video Files (*.mp4 *.mkv *.avi *.mov *.webm *.flv *.ts "
                                      "*.wmv *.mpg);;All Files (*)"),
                       video_summary);

    _add_section(QStringLiteral("Resolution"));
    preset = make_combo(RESOLUTIONS, content);
    _form->addWidget(new ParamRow(QStringLiteral("Preset"), preset, content));
    custom_w = new QLineEdit(content);
    custom_w->setPlaceholderText(QStringLiteral("Width  (e.g. 1280, or -1 for auto)"));
    _form->addWidget(new ParamRow(QStringLiteral("Custom W"), custom_w, content));
    custom_h = new QLineEdit(content);
    custom_h->setPlaceholderText(QStringLiteral("Height (e.g. 720, or -1 for auto)"));
    _form->addWidget(new ParamRow(QStringLiteral("Custom H"), custom_h, content));
    algorithm = make_combo(SCALE_ALGORITHMS, content);
    _form->addWidget(new ParamRow(QStringLiteral("Algorithm"), algorithm, content));

    _add_section(QStringLiteral("Output"));
    output_fmt = make_combo(OUTPUT_FORMATS, content);
    _follow_output_format(output_fmt);
    _form->addWidget(new ParamRow(QStringLiteral("Format"), output_fmt, content));
    _add_output_folder(QStringLiteral(".mp4"));

    _finish_form();
}

JobPlan ResizePage::_plan_job()
{
    const QString input = drop->filepath();
    const QString extension = output_fmt->currentData().toString();
    const QString output_file = _plan_output(input, extension);
    // Both typed fields and the preset's value are handed over as they stand, without trimming or
    // checking here; resize_target_size settles which of them gives the size.
    const QString size =
        resize_target_size(custom_w->text(), custom_h->text(), preset->currentData().toString());
    // The output extension also decides whether the sides must be even, so the format affects the
    // size as well as the file name. The algorithm is applied to the finished command.
    QStringList args = apply_scale_algorithm(
        build_resize_command(input, output_file, size, resize_needs_even_sides(extension)),
        algorithm->currentData().toString());
    // Must stay a statement of its own before the return: it reads args, which the next line moves
    // from.
    const double duration = task_duration(args, {_input_length()});
    return _file_plan(std::move(args), duration, output_file);
}

} // namespace reelsmith
