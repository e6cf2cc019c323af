#include "app/pages/advanced.h"

#include "app/engine/commands/command_args.h"
#include "app/engine/process/output_file.h"
#include "app/engine/system/user_error.h"
#include "app/styles.h"
#include "app/widgets/common.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace reelsmith {

const std::vector<std::pair<QString, QString>> EXAMPLES{
    {QStringLiteral("Convert MP4 → WebM VP9"),
     QStringLiteral("ffmpeg -i input.mp4 -c:v libvpx-vp9 -crf 30 -b:v 0 -c:a libopus output.webm")},
    {QStringLiteral("GIF from video"),
     QStringLiteral("ffmpeg -i input.mp4 -vf \"fps=10,scale=480:-1:flags=lanczos\" -loop 0 "
                    "output.gif")},
    {QStringLiteral("Picture-in-picture"),
     QStringLiteral("ffmpeg -i main.mp4 -i overlay.mp4 -filter_complex "
                    "\"[1:v]scale=320:-1[pip];[0:v][pip]overlay=W-w-10:H-h-10\" output.mp4")},
    {QStringLiteral("Speed up 2x"),
     QStringLiteral("ffmpeg -i input.mp4 -vf \"setpts=0.5*PTS\" -af \"atempo=2.0\" output.mp4")},
    {QStringLiteral("Add subtitles"),
     QStringLiteral("ffmpeg -i input.mp4 -vf \"subtitles=subs.srt\" output.mp4")},
    {QStringLiteral("Extract subtitle track"),
     QStringLiteral("ffmpeg -i input.mkv -map 0:s:0 output.srt")},
    {QStringLiteral("Audio normalization"),
     QStringLiteral("ffmpeg -i input.mp4 -af loudnorm=I=-16:TP=-1.5:LRA=11 output.mp4")},
    {QStringLiteral("Average bitrate encode"),
     QStringLiteral("ffmpeg -i input.mp4 -c:v libx264 -b:v 2M -c:a aac output.mp4")},
};

QString example_preview(const QString &command)
{
    if (command.size() > 80)
        return command.left(80) + QStringLiteral("...");
    return command;
}

QStringList advanced_command_args(const QString &text)
{
    const QString command = text.trimmed();
    if (command.isEmpty())
        throw UserError(QStringLiteral("No command entered."));

    QStringList args;
    try {
        args = split_command_args(command);
    } catch (const UserError &error) {
        throw UserError(QStringLiteral("Invalid command syntax: ") + error.message());
    }

    if (!args.isEmpty()) {
        const QString first = args.first().toLower();
        if (first == QLatin1String("ffmpeg") || first == QLatin1String("ffmpeg.exe"))
            args.removeFirst();
    }
    return args;
}

bool makes_own_overwrite_choice(const QStringList &args)
{
    return args.contains(QStringLiteral("-y")) || args.contains(QStringLiteral("-n"));
}

QString advanced_working_folder(const QStringList &args, const QString &home)
{
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != QLatin1String("-i") || !QDir::isAbsolutePath(args[i + 1]))
            continue;
        const QFileInfo folder(QFileInfo(args[i + 1]).absolutePath());
        return folder.isDir() ? folder.absoluteFilePath() : home;
    }
    return home;
}

AdvancedPage::AdvancedPage(QWidget *parent)
    : ToolPage(QStringLiteral("Advanced / Custom Command"),
               QStringLiteral("Run any ffmpeg command directly. Type or paste the full command "
                              "below."),
               parent)
{
    QWidget *content = _form->parentWidget();

    _add_section(QStringLiteral("Command"));
    cmd_edit = new QPlainTextEdit(content);
    cmd_edit->setMinimumHeight(120);
    cmd_edit->setMaximumHeight(200);
    // Tab moves on to the next control, so that Start is reachable from the keyboard; a tab
    // character is only a blank to the command's splitter.
    cmd_edit->setTabChangesFocus(true);
    cmd_edit->setPlaceholderText(
        QStringLiteral("Enter full ffmpeg command...\n\n"
                       "Example: ffmpeg -i input.mp4 -c:v libx265 -crf 28 output.mp4\n\n"
                       "The 'ffmpeg' prefix is optional – it will be auto-resolved."));
    cmd_edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: %1; color: %2; "
                                           "border: 1px solid %3; border-radius: 8px; "
                                           "padding: 12px; font-family: \"Cascadia Code\", "
                                           "\"Consolas\", monospace; font-size: 13px; }")
                                .arg(BG_INPUT, TEXT_PRIMARY, BORDER));
    _form->addWidget(cmd_edit);

    _add_section(QStringLiteral("Quick Examples"));
    for (const auto &[label, command] : EXAMPLES) {
        auto *row = new QHBoxLayout;
        auto *button = new QPushButton(label, content);
        // The theme's 9 px vertical padding would clip the label inside 32 px.
        button->setStyleSheet(QStringLiteral("padding-top: 0px; padding-bottom: 0px;"));
        hold_fixed_height(button, 32);
        button->setCursor(Qt::PointingHandCursor);
        button->setProperty("example_cmd", command);
        connect(button, &QPushButton::clicked, this, &AdvancedPage::_insert_example);
        row->addWidget(button);

        auto *preview = new QLabel(example_preview(command), content);
        preview->setWordWrap(true);
        preview->setStyleSheet(
            QStringLiteral("color: %1; font-size: 11px; background: transparent;").arg(TEXT_MUTED));
        row->addWidget(preview, 1);
        _form->addLayout(row);
    }

    _finish_form();
}

void AdvancedPage::_insert_example()
{
    const auto *button = qobject_cast<const QPushButton *>(sender());
    if (!button)
        return;
    const QString command = button->property("example_cmd").toString();
    if (!command.isEmpty())
        cmd_edit->setPlainText(command);
}

namespace {

// The file that a typed name names, when it is a file here (a relative name is the working
// folder's); empty for anything else: a device, a stream's address, "-" for standard input or
// output, a filter graph. Reading those could wait on a network or a camera, and they tell no
// length.
QString local_file(const QString &name, const QString &folder)
{
    if (name.isEmpty() || name == QLatin1String("-") || name.contains(QLatin1String("://")))
        return QString();
    const QString path = QDir(folder).absoluteFilePath(name);
    return QFileInfo(path).isFile() ? path : QString();
}

// Whether two existing files are one: the same device and inode once links are followed, however
// the paths reach it (spelt otherwise, a link to it, a hard link).
bool same_file(const QString &left, const QString &right)
{
    const std::optional<FileIdentity> one =
        regular_file_identity(QFileInfo(left).canonicalFilePath());
    const std::optional<FileIdentity> other =
        regular_file_identity(QFileInfo(right).canonicalFilePath());
    return one && other && one->is_same_file(*other);
}

} // namespace

StartWork AdvancedPage::_prepare_start()
{
    const QStringList args = advanced_command_args(cmd_edit->toPlainText());
    const QString folder = advanced_working_folder(args, QDir::homePath());
    // Per "-i", in order: the file probed for it, or nothing.
    QStringList files;
    StartWork work;
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) != QLatin1String("-i"))
            continue;
        files << local_file(args.at(i + 1), folder);
        if (!files.back().isEmpty())
            work.probes << files.back();
    }
    // ffmpeg refuses an output spelt as one of its inputs, but not one that only reaches the same
    // file ("./in.mp4", through a link): with "-y" it would write over its own source.
    for (const qsizetype place : output_name_places(args)) {
        const QString output = local_file(args.at(place), folder);
        if (output.isEmpty())
            continue;
        for (const QString &file : files) {
            if (!file.isEmpty() && same_file(output, file)) {
                throw UserError(
                    QStringLiteral("The output '%1' is the input file itself. Choose another "
                                   "output name.")
                        .arg(args.at(place)));
            }
        }
    }
    work.plan = [this, args, files](const StartResults &results) {
        std::vector<InputLength> inputs;
        std::size_t next = 0;
        for (const QString &file : files) {
            const bool probed = !file.isEmpty() && next < results.infos.size();
            inputs.push_back(input_length(probed ? results.infos[next++] : std::nullopt));
        }
        return _plan(args, inputs);
    };
    return work;
}

JobPlan AdvancedPage::_plan_job()
{
    return _plan(advanced_command_args(cmd_edit->toPlainText()), {});
}

JobPlan AdvancedPage::_plan(QStringList args, const std::vector<InputLength> &inputs) const
{
    const QString folder = advanced_working_folder(args, QDir::homePath());
    const bool adds_overwrite = !makes_own_overwrite_choice(args);
    // The limits typed in the command tell how long its output will be, else its inputs' lengths.
    const double duration = task_duration(args, inputs);
    // The command has no planned output: the panel shows the folder it ran in.
    return {
        .tasks = {{std::move(args), duration}},
        .output = folder,
        .output_kind = JobOutputKind::RunFolder,
        .working_folder = folder,
        .adds_overwrite = adds_overwrite,
    };
}

} // namespace reelsmith
