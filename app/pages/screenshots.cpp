#include "app/pages/screenshots.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/commands/screenshot_command.h"
#include "app/engine/media/frame_rate.h"
#include "app/styles.h"
#include "app/widgets/common.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace reelsmith {

const OptionList IMAGE_FORMATS = {
    {QStringLiteral("PNG (.png)"), QStringLiteral(".png")},
    {QStringLiteral("JPEG (.jpg)"), QStringLiteral(".jpg")},
    {QStringLiteral("BMP (.bmp)"), QStringLiteral(".bmp")},
    {QStringLiteral("WebP (.webp)"), QStringLiteral(".webp")},
};

const OptionList MODES = {
    {QStringLiteral("Single frame at timestamp"), QStringLiteral("single")},
    {QStringLiteral("Multiple frames (every N seconds)"), QStringLiteral("interval")},
    {QStringLiteral("Extract all frames"), QStringLiteral("all")},
};

namespace {

const QString DEFAULT_TIMESTAMP = QStringLiteral("00:00:01.000");

// ffmpeg's default encoder for ".webp" is the animated one, which gathers every frame of a run
// into one animation named after the first number; the still-image encoder writes one image per
// frame, as the other formats do.
QStringList still_image_encoder(const QString &planned)
{
    if (_extension(planned) == QLatin1String(".webp"))
        return {QStringLiteral("-c:v"), QStringLiteral("libwebp")};
    return {};
}

// A row whose field the mode hides: a trailing stretch takes the empty row's width, which would
// otherwise centre the caption in it.
ParamRow *row_keeping_its_caption(const QString &caption, QWidget *field, QWidget *parent)
{
    auto *row = new ParamRow(caption, field, parent);
    if (auto *layout = qobject_cast<QHBoxLayout *>(row->layout()))
        layout->addStretch();
    return row;
}

// A rate member of a stream record in frames per second; 0 when it is none ("0/0", missing).
double rate_of(const Json &stream, const char *key)
{
    const std::optional<QString> rate = stream_frame_rate(stream, key);
    return rate ? frames_per_second(*rate) : 0.0;
}

// The highest frame rate any video stream of info names: ffmpeg writes all frames at a constant
// rate, which it takes from one of them. 0 when none names one.
double highest_frame_rate(const MediaInfo &info)
{
    double rate = 0.0;
    for (const Json &stream : info.video_streams()) {
        rate = std::max({rate, rate_of(stream, "r_frame_rate"), rate_of(stream, "avg_frame_rate")});
    }
    return rate;
}

} // namespace

ScreenshotsPage::ScreenshotsPage(QWidget *parent)
    : ToolPage(QStringLiteral("Screenshots / Frame Extraction"),
               QStringLiteral("Extract frames from a video as image files."),
               parent)
{
    QWidget *content = _form->parentWidget();

    _add_input_section(QStringLiteral("Video Files (*.mp4 *.mkv *.avi *.mov *.webm *.flv *.ts "
                                      "*.wmv *.mpg);;All Files (*)"),
                       video_summary);

    _add_section(QStringLiteral("Extraction Mode"));
    mode = make_combo(MODES, content);
    connect(mode, &QComboBox::currentIndexChanged, this, &ScreenshotsPage::_on_mode);
    _form->addWidget(new ParamRow(QStringLiteral("Mode"), mode, content));

    timestamp = new QLineEdit(DEFAULT_TIMESTAMP, content);
    timestamp->setPlaceholderText(QStringLiteral("HH:MM:SS.mmm"));
    _form->addWidget(row_keeping_its_caption(QStringLiteral("Timestamp"), timestamp, content));

    interval = new QSpinBox(content);
    interval->setRange(1, 3600);
    interval->setValue(5);
    interval->setSuffix(QStringLiteral(" sec"));
    _form->addWidget(row_keeping_its_caption(QStringLiteral("Interval"), interval, content));

    _add_section(QStringLiteral("Output"));
    img_fmt = make_combo(IMAGE_FORMATS, content);
    _follow_output_format(img_fmt);
    _form->addWidget(new ParamRow(QStringLiteral("Image Format"), img_fmt, content));

    _add_output_folder(QStringLiteral(".png"));

    note_label = new QLabel(QStringLiteral("The original video name is used automatically; frame "
                                           "numbers are added for multi-frame extraction."),
                            content);
    note_label->setWordWrap(true);
    note_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px; background: transparent;").arg(TEXT_SECONDARY));
    _form->addWidget(note_label);

    _finish_form();

    _on_mode();
}

void ScreenshotsPage::_on_mode()
{
    const QString chosen = mode->currentData().toString();
    timestamp->setVisible(chosen == QLatin1String("single"));
    interval->setVisible(chosen == QLatin1String("interval"));
}

JobPlan ScreenshotsPage::_plan_job()
{
    const QString input = drop->filepath();
    // A series never writes the planned name itself, only numbered names derived from it.
    const bool single = mode->currentData().toString() == QLatin1String("single");
    const QString planned =
        _plan_output(input,
                     img_fmt->currentData().toString(),
                     single ? NameTaken() : NameTaken([this](const QString &name) {
                         return !_first_taken_image(name).isEmpty() || _queued_series(name);
                     }));
    QStringList args = _build_args(input, planned);
    // A series runs over the whole input; one picture's status lines have no useful time.
    const double duration = single ? _input_duration() : task_duration(args, {_input_length()});
    // A series of numbered images is no single file to check afterwards; its folder is shown.
    PlannedTask task{.args = std::move(args), .duration = duration};
    if (single)
        task.planned_output = planned;
    else
        task.image_series = _image_series(planned);
    return {
        .tasks = {std::move(task)},
        .output = single ? planned : parent_of(planned),
        .output_kind = single ? JobOutputKind::File : JobOutputKind::Folder,
    };
}

QStringList ScreenshotsPage::_build_args(const QString &input, const QString &planned) const
{
    const QString chosen = mode->currentData().toString();
    if (chosen == QLatin1String("single")) {
        const QString time = timestamp->text().trimmed();
        return build_screenshot_command(input, planned, time.isEmpty() ? DEFAULT_TIMESTAMP : time);
    }

    const int digits = _series_digits();
    // The first image's name is longer than the planned one by the frame number, which may make
    // it too long for a file name.
    refuse_unusable_output(first_numbered_image(planned, digits));
    if (const QString taken = _first_taken_image(planned); !taken.isEmpty())
        refuse_unusable_output(taken);
    // A series that a queued job will write into the same names.
    if (_queued_series(planned))
        _refuse_as_queued(first_numbered_image(planned, digits));

    QStringList args{QStringLiteral("-i"), input};
    if (chosen == QLatin1String("interval"))
        args << QStringLiteral("-vf")
             << QStringLiteral("fps=") + interval_rate_text(interval->value());
    args << still_image_encoder(planned);
    // The image writer keeps a constant rate by default: a video whose frame rate changes had
    // frames repeated to fill the gaps. Every frame is written once, as it comes.
    if (chosen == QLatin1String("all"))
        args << QStringLiteral("-fps_mode") << QStringLiteral("passthrough");
    args << numbered_image_pattern(planned, digits);
    return args;
}

int ScreenshotsPage::_series_digits() const
{
    return mode->currentData().toString() == QLatin1String("interval") ? 4 : 6;
}

bool ScreenshotsPage::_queued_series(const QString &planned) const
{
    // The pattern as it stands finds a job whose series was queued before the queue kept series;
    // the series itself also finds one into the same folder reached through a link.
    const int digits = _series_digits();
    return _queued_argument(numbered_image_pattern(planned, digits)) ||
           _queued_image_series(planned, digits);
}

ImageSeries ScreenshotsPage::_image_series(const QString &planned) const
{
    // Without a probed duration (or frame rate) the series may write any number.
    const bool every_interval = mode->currentData().toString() == QLatin1String("interval");
    const double rate = every_interval ? 1.0 / double(interval->value())
                        : media_info() ? highest_frame_rate(*media_info())
                                       : 0.0;
    return {
        .planned = planned,
        .digits = _series_digits(),
        .limit = series_image_limit(_input_duration(), rate),
    };
}

QString ScreenshotsPage::_first_taken_image(const QString &planned) const
{
    // "-y" is always given, and ffmpeg's "-n" would not protect numbered images either: every
    // name the series may write must be free. A series every 2 s replaced Holiday_0002.png of an
    // earlier one when only its first image, deleted meanwhile, was looked at.
    const ImageSeries series = _image_series(planned);
    return first_taken_series_image(series.planned, series.digits, series.limit);
}

} // namespace reelsmith
