#include "support/test_support.h"

#include "app/ffmpeg_backend/job.h"
#include "app/pages/tool_page.h"
#include "app/widgets/common/layout_helpers.h"
#include "app/widgets/common/process_runner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QtGlobal>

#include <cmath>

namespace reelsmith::test {

namespace {

QMutex warnings_mutex;
QStringList recorded_warnings;
QtMessageHandler previous_handler = nullptr;

void guard_handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("Destroyed while"))) {
        QMutexLocker lock(&warnings_mutex);
        recorded_warnings.append(message);
    }
    if (previous_handler)
        previous_handler(type, context, message);
}

} // namespace

void install_destroyed_warning_guard()
{
    previous_handler = qInstallMessageHandler(guard_handler);
}

QStringList destroyed_warnings()
{
    QMutexLocker lock(&warnings_mutex);
    return recorded_warnings;
}

QString use_settings_root(const QString &folder)
{
    qputenv("APPDATA", QFile::encodeName(folder));
    return QDir(folder).filePath(QStringLiteral("Reelsmith"));
}

QString write_script(const QString &path, const QString &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write("#!/bin/sh\n");
    file.write(body.toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther);
    return path;
}

QString wrap_ffprobe(const QString &folder, const QString &before)
{
    const QString real = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (real.isEmpty() || !QDir().mkpath(folder))
        return QString();
    return write_script(QDir(folder).filePath(QStringLiteral("ffprobe")),
                        QStringLiteral("if [ \"$1\" = \"-version\" ]; then exec '%1' -version; fi\n"
                                       "for last in \"$@\"; do :; done\n"
                                       "%2\n"
                                       "exec '%1' \"$@\"\n")
                            .arg(real, before));
}

QString write_fake_ffprobe(const QString &folder, const QByteArray &answer, int exit_code)
{
    const QString answer_path = QDir(folder).filePath(QStringLiteral("answer.json"));
    const QString arguments = QDir(folder).filePath(QStringLiteral("arguments.txt"));
    QFile file(answer_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(answer) != answer.size())
        return QString();
    file.close();
    // Only absolute commands: the tests run it with a PATH that holds nothing else.
    return write_script(
        QDir(folder).filePath(QStringLiteral("ffprobe")),
        QStringLiteral(
            "if [ \"$1\" = -version ]; then echo 'ffprobe version 5.1-test'; exit 0; fi\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
            "echo 'this goes to standard error only' >&2\n"
            "/bin/cat '%2'\n"
            "exit %3\n")
            .arg(arguments, answer_path)
            .arg(exit_code));
}

EnvironmentGuard::EnvironmentGuard(const char *name, const QByteArray &value)
    : _name(name)
    , _had_value(qEnvironmentVariableIsSet(name))
    , _old_value(qgetenv(name))
{
    qputenv(name, value);
}

EnvironmentGuard::~EnvironmentGuard()
{
    if (_had_value)
        qputenv(_name, _old_value);
    else
        qunsetenv(_name);
}

JobRecorder::JobRecorder(Job *job)
{
    connect(job, &Job::log_output, this, [this](const QString &text) {
        events.append(QStringLiteral("log:") + text);
        logs.append(text);
    });
    connect(job, &Job::progress, this, [this](double percent) {
        events.append(QStringLiteral("progress:") + QString::number(percent));
        percents.append(percent);
    });
    connect(job, &Job::output_batch, this, [this](const QStringList &texts, double percent) {
        batched.append(texts);
        if (!std::isnan(percent))
            batch_percents.append(percent);
        if (finished)
            batch_after_final = true;
    });
    connect(job, &Job::finished_ok, this, [this](const QString &message) {
        events.append(QStringLiteral("ok:") + message);
        finished = true;
    });
    connect(job, &Job::finished_error, this, [this](const QString &message) {
        events.append(QStringLiteral("error:") + message);
        finished = true;
    });
}

bool JobRecorder::batches_match() const
{
    const bool same_progress =
        percents.isEmpty() ? batch_percents.isEmpty()
                           : !batch_percents.isEmpty() && batch_percents.last() == percents.last();
    return batched == logs && same_progress && !batch_after_final;
}

QString install_fake_ffmpeg(const QString &folder,
                            const QString &settings_dir,
                            const QString &body,
                            const QString &folder_name,
                            const QString &version_extra)
{
    const QDir root(folder);
    const QString tools = root.filePath(folder_name);
    QDir().mkpath(tools);
    const QString script = QStringLiteral("for a in \"$@\"; do printf '[%s]' \"$a\"; done >> '%1'\n"
                                          "echo >> '%1'\n"
                                          "if [ \"$1\" = \"-version\" ]; then\n"
                                          "    echo 'ffmpeg version 9.9-test'\n"
                                          "    %2\n"
                                          "    exit 0\n"
                                          "fi\n"
                                          "echo $$ > '%3'\n")
                               .arg(root.filePath(QStringLiteral("invocations.log")),
                                    version_extra.isEmpty() ? QStringLiteral(":") : version_extra,
                                    root.filePath(QStringLiteral("child.pid"))) +
                           body;
    const QString script_path =
        write_script(QDir(tools).filePath(QStringLiteral("ffmpeg")), script);

    QDir().mkpath(settings_dir);
    QFile config(QDir(settings_dir).filePath(QStringLiteral("config.json")));
    if (config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        config.write(QJsonDocument(QJsonObject{{QStringLiteral("ffmpeg_dir"), tools}}).toJson());
    return script_path;
}

bool fake_ffmpeg_alive(const QString &folder)
{
    QFile pid_file(QDir(folder).filePath(QStringLiteral("child.pid")));
    if (!pid_file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pid = pid_file.readAll().trimmed();
    return !pid.isEmpty() && QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid));
}

QString silent_for(int seconds)
{
    return QStringLiteral("i=0; while [ $i -lt %1 ]; do sleep 0.05; i=$((i+1)); done\n")
        .arg(seconds * 20);
}

int run_program(const QString &program, const QStringList &args, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return -1;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool make_clip(const QString &path,
               double seconds,
               const QStringList &extra_args,
               bool with_audio,
               const QString &size)
{
    const QString length = QString::number(seconds);
    QStringList args{QStringLiteral("-y"),
                     QStringLiteral("-hide_banner"),
                     QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=%1:rate=25:duration=%2").arg(size, length)};
    if (with_audio) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(length);
    }
    args << extra_args << path;
    return run_program(QStringLiteral("ffmpeg"), args) == 0 && QFile::exists(path);
}

QByteArray first_gray_frame(const QStringList &input_args, QString *log)
{
    QStringList args{
        QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error")};
    args << input_args << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-f")
         << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt") << QStringLiteral("gray")
         << QStringLiteral("-");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0) {
        if (log)
            *log = QString::fromUtf8(ffmpeg.readAllStandardError());
        return QByteArray();
    }
    return ffmpeg.readAllStandardOutput();
}

int differing_pixels(const QByteArray &left, const QByteArray &right)
{
    int count = 0;
    for (qsizetype i = 0; i < qMin(left.size(), right.size()); ++i) {
        if (qAbs(int(uchar(left.at(i))) - int(uchar(right.at(i)))) > 40)
            ++count;
    }
    return count;
}

QString subtitle_overlay_graph(const QString &subtitle_selector, const QString &video_selector)
{
    return QStringLiteral("[%1][%2]scale2ref[scaled_subtitle][video_base];[video_base]"
                          "[scaled_subtitle]overlay=eof_action=pass:repeatlast=0"
                          "[subtitle_overlay]")
        .arg(subtitle_selector, video_selector);
}

QString probe_entry(const QString &path, const QString &entries, const QString &select)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error")};
    if (!select.isEmpty())
        args << QStringLiteral("-select_streams") << select;
    args << QStringLiteral("-show_entries") << entries << QStringLiteral("-of")
         << QStringLiteral("default=noprint_wrappers=1:nokey=1") << path;
    QProcess process;
    process.start(QStringLiteral("ffprobe"), args);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

double probe_duration(const QString &path)
{
    bool ok = false;
    const double value = probe_entry(path, QStringLiteral("format=duration")).toDouble(&ok);
    return ok ? value : -1.0;
}

QHash<QString, QString> style_declarations(const QString &body)
{
    QHash<QString, QString> found;
    for (const QString &declaration : body.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        found.insert(declaration.left(colon).trimmed().toLower(),
                     declaration.mid(colon + 1).trimmed().toLower());
    }
    return found;
}

QStringList form_outline(const QLayout *layout, const QHash<const QWidget *, QString> &names)
{
    QStringList items;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QSpacerItem *spacer = item->spacerItem()) {
            if (spacer->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)
                items << QStringLiteral("stretch");
            else
                items << QStringLiteral("space %1").arg(spacer->sizeHint().height());
        } else if (QWidget *widget = item->widget()) {
            const QString kind = widget->property("class").toString();
            if (names.contains(widget))
                items << names.value(widget);
            else if (auto *row = qobject_cast<ParamRow *>(widget))
                items << QStringLiteral("row ") + row->label->text();
            else if (auto *label = qobject_cast<QLabel *>(widget); label && !kind.isEmpty())
                items << kind + QStringLiteral(" ") + label->text();
            else if (auto *button = qobject_cast<QPushButton *>(widget))
                items << QStringLiteral("button ") + button->text();
            else
                items << QString::fromLatin1(widget->metaObject()->className());
        } else if (const QLayout *inner = item->layout()) {
            items << QStringLiteral("row(") +
                         form_outline(inner, names).join(QStringLiteral(", ")) +
                         QStringLiteral(")");
        }
    }
    return items;
}

bool wait_for_probe(const ToolPage *page, int timeout_ms)
{
    return QTest::qWaitFor([page] { return !page->is_probing_input(); }, timeout_ms);
}

bool shows_final_status(const ProcessRunner *runner)
{
    const QString status = runner->status_label->text();
    return status.startsWith(QStringLiteral("✅")) || status.startsWith(QStringLiteral("❌"));
}

QList<qint64> processes_matching(const QString &needle)
{
    QList<qint64> found;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile cmdline(proc.filePath(entry + QStringLiteral("/cmdline")));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        QByteArray text = cmdline.readAll();
        text.replace('\0', ' ');
        if (text.contains(needle.toUtf8()))
            found.append(pid);
    }
    return found;
}

} // namespace reelsmith::test
