// Measures which encoders of the Convert page's catalogues ffmpeg refuses to write into which
// output format: every format of OUTPUT_FORMATS with every video encoder of VIDEO_CODECS and
// every audio encoder of AUDIO_CODECS (stream copy and the automatic rows aside; the automatic
// choices are encoders of the lists), as far as the format carries the stream kind. Each
// combination runs the real ffmpeg on a tiny lavfi clip with the arguments the Convert page
// builds for it (_convert_arguments, the builder without its container check).
//
// It prints the refused encoders per format, with ffmpeg's reason, any pair that is refused only
// in combination, the encoders that fail in every format (a settings matter, not a container
// one), and whether REFUSED_CODECS_BY_EXTENSION says the same. Exit status 0 when it does, 1 when
// it differs, 2 when the measurement could not run.
//
//     measure_container_codecs [parallel runs]

#include "app/engine/catalogues/catalogues.h"
#include "app/engine/commands/container_codecs.h"
#include "app/engine/commands/convert_command.h"
#include "app/engine/system/locate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace reelsmith {

namespace {

// The encoders of a catalogue that the page can name (no automatic row, no stream copy).
QStringList named_encoders(const OptionList &options)
{
    QStringList encoders;
    for (const auto &[label, value] : options) {
        if (!value.isEmpty() && value != QLatin1String("copy"))
            encoders << value;
    }
    return encoders;
}

// What a user types into "Extra Args" for an encoder that fails with its own defaults whatever
// the container: DNxHD's default profile needs one of a few broadcast sizes and bit rates, so it
// is measured with the DNxHR profile (and its pixel format) that the catalogue's preset uses.
QString extra_args_for(const QString &video_codec)
{
    if (video_codec == QLatin1String("dnxhd"))
        return QStringLiteral("-profile:v dnxhr_hq -pix_fmt yuv422p");
    return QString();
}

struct Run
{
    QString extension;
    QString video; // empty: the format carries no picture
    QString audio; // empty: the format carries no sound
    QString extra;
    bool refused = false;
    QString reason;
};

// The line of ffmpeg's messages that says why it failed: a muxer's or encoder's complaint, else
// the header failure, else the last line.
QString reason_of(const QString &messages)
{
    static const QRegularExpression complaint(
        QStringLiteral("^\\[[^\\]]+ @ 0x[0-9a-f]+\\] .*(support|compatible|tag|[Oo]nly|Invalid|"
                       "Unsupported|experimental|required|incompatible|too small)"));
    const QStringList lines =
        messages.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.contains(complaint))
            return line.section(QStringLiteral("] "), 1).trimmed();
    }
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Could not write header")))
            return line.trimmed();
    }
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

void run_all(std::vector<Run> &runs,
             const QString &ffmpeg,
             const QString &source,
             const QString &folder,
             int parallel)
{
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < runs.size(); i = next++) {
            Run &run = runs[i];
            const QString output =
                QDir(folder).filePath(QStringLiteral("out%1").arg(i) + run.extension);
            ConvertOptions options{
                .input_path = source,
                .output_path = output,
                .video_codec = run.video,
                .audio_codec = run.audio,
                .extra_args = run.extra,
            };
            // As the page: the encoder speed for the two x26x encoders picked by name.
            if (run.video == QLatin1String("libx264") || run.video == QLatin1String("libx265"))
                options.preset = QStringLiteral("medium");
            QStringList args{"-y", "-hide_banner", "-nostdin"};
            args << _convert_arguments(options);
            QProcess process;
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(ffmpeg, args);
            // ffmpeg 5.1 with libsvtav1 never exits after the muxer refused the output ("deinit
            // called without sending EOS"): such a run is killed and counted as refused.
            QByteArray messages;
            QElapsedTimer since_refusal;
            bool hung = false;
            while (!process.waitForFinished(250)) {
                messages += process.readAll();
                const bool said_refused = messages.contains("Could not write header") ||
                                          messages.contains("Error initializing output stream");
                if (said_refused && !since_refusal.isValid())
                    since_refusal.start();
                if ((since_refusal.isValid() && since_refusal.elapsed() > 3000) ||
                    process.state() == QProcess::NotRunning) {
                    hung = process.state() != QProcess::NotRunning;
                    break;
                }
            }
            if (hung) {
                process.kill();
                process.waitForFinished(-1);
            }
            messages += process.readAll();
            run.refused =
                hung || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0;
            if (run.refused)
                run.reason = reason_of(QString::fromLocal8Bit(messages));
            if (hung)
                run.reason += QStringLiteral(" (then hung, killed)");
            QFile::remove(output);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < parallel; ++i)
        threads.emplace_back(work);
    for (std::thread &thread : threads)
        thread.join();
}

int measure(int parallel)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const std::optional<QString> found = find_ffmpeg();
    if (!found) {
        err << "ffmpeg not found\n";
        return 2;
    }
    const QString ffmpeg = program_to_start(*found);
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source.mkv"));
    // 256 pixels wide: DNxHR refuses narrower pictures. Three frames and a little sound.
    QProcess maker;
    maker.start(ffmpeg, {"-y",       "-hide_banner", "-v",   "error",
                         "-f",       "lavfi",        "-i",   "testsrc=size=256x144:rate=25",
                         "-f",       "lavfi",        "-i",   "sine=frequency=440:sample_rate=48000",
                         "-t",       "0.12",         "-c:v", "libx264",
                         "-pix_fmt", "yuv420p",      "-c:a", "aac",
                         source});
    if (!maker.waitForFinished(60000) || maker.exitCode() != 0) {
        err << "could not make the source clip\n";
        return 2;
    }

    const QStringList video_encoders = named_encoders(VIDEO_CODECS);
    const QStringList audio_encoders = named_encoders(AUDIO_CODECS);
    std::vector<Run> runs;
    for (const auto &[label, extension] : OUTPUT_FORMATS) {
        const QStringList videos =
            _has_video_output(extension) ? video_encoders : QStringList{QString()};
        const QStringList audios =
            _has_audio_output(extension) ? audio_encoders : QStringList{QString()};
        for (const QString &video : videos) {
            for (const QString &audio : audios)
                runs.push_back({extension, video, audio, extra_args_for(video), false, {}});
        }
    }

    QElapsedTimer timer;
    timer.start();
    run_all(runs, ffmpeg, source, folder.path(), parallel);
    out << runs.size() << " combinations, " << timer.elapsed() << " ms with " << parallel
        << " at a time\n\n";

    // refused[extension][(video, audio)]
    QMap<QString, QMap<std::pair<QString, QString>, const Run *>> by_format;
    for (const Run &run : runs)
        by_format[run.extension][{run.video, run.audio}] = &run;

    // Encoders that fail in every format that carries their stream kind.
    QStringList always_failing;
    for (const QString &video : video_encoders) {
        bool all = true;
        for (const Run &run : runs)
            all = all && (run.video != video || run.refused);
        if (all)
            always_failing << video;
    }
    for (const QString &audio : audio_encoders) {
        bool all = true;
        for (const Run &run : runs)
            all = all && (run.audio != audio || run.refused);
        if (all)
            always_failing << audio;
    }

    QMap<QString, RefusedCodecs> measured;
    QStringList pairs;
    for (const auto &[label, extension] : OUTPUT_FORMATS) {
        const auto &cells = by_format[extension];
        const QStringList videos =
            _has_video_output(extension) ? video_encoders : QStringList{QString()};
        const QStringList audios =
            _has_audio_output(extension) ? audio_encoders : QStringList{QString()};
        RefusedCodecs refused;
        QStringList reasons;
        for (const QString &video : videos) {
            if (video.isEmpty())
                continue;
            bool all = true;
            for (const QString &audio : audios)
                all = all && cells[{video, audio}]->refused;
            if (all) {
                refused.video << video;
                reasons << QStringLiteral("  video %1: %2")
                               .arg(video, cells[{video, audios.first()}]->reason);
            }
        }
        for (const QString &audio : audios) {
            if (audio.isEmpty())
                continue;
            bool all = true;
            for (const QString &video : videos)
                all = all && cells[{video, audio}]->refused;
            if (all) {
                refused.audio << audio;
                reasons << QStringLiteral("  audio %1: %2")
                               .arg(audio, cells[{videos.first(), audio}]->reason);
            }
        }
        // Whatever the two lists do not explain is a pair that fails only in combination, or
        // one that the lists say fails but ran.
        for (const QString &video : videos) {
            for (const QString &audio : audios) {
                const bool explained =
                    refused.video.contains(video) || refused.audio.contains(audio);
                const Run *run = cells[{video, audio}];
                if (run->refused != explained) {
                    pairs << QStringLiteral("%1 %2 + %3: %4")
                                 .arg(extension, video, audio, run->reason);
                }
            }
        }
        out << label << ": refuses video [" << refused.video.join(u' ') << "] audio ["
            << refused.audio.join(u' ') << "]\n";
        for (const QString &line : reasons)
            out << line << "\n";
        if (!refused.video.isEmpty() || !refused.audio.isEmpty())
            measured.insert(extension, refused);
    }

    out << "\nfailing in every format: "
        << (always_failing.isEmpty() ? QStringLiteral("none") : always_failing.join(u' ')) << "\n";
    out << "pairs refused only together: " << (pairs.isEmpty() ? QStringLiteral("none") : QString())
        << "\n";
    for (const QString &pair : pairs)
        out << "  " << pair << "\n";

    bool same = measured.keys() == REFUSED_CODECS_BY_EXTENSION.keys();
    for (auto it = measured.cbegin(); same && it != measured.cend(); ++it) {
        const RefusedCodecs &known = REFUSED_CODECS_BY_EXTENSION.value(it.key());
        same = it->video == known.video && it->audio == known.audio;
    }
    out << "\nREFUSED_CODECS_BY_EXTENSION " << (same ? "matches" : "DIFFERS from")
        << " the measurement\n";
    if (!same || !pairs.isEmpty()) {
        out << "measured table:\n";
        for (auto it = measured.cbegin(); it != measured.cend(); ++it) {
            const auto quoted = [](const QStringList &codecs) {
                QStringList items;
                for (const QString &codec : codecs)
                    items << QStringLiteral("\"%1\"").arg(codec);
                return items.join(QStringLiteral(", "));
            };
            out << "    {\"" << it.key() << "\", {{" << quoted(it->video) << "}, {"
                << quoted(it->audio) << "}}},\n";
        }
    }
    return same && pairs.isEmpty() ? 0 : 1;
}

} // namespace

} // namespace reelsmith

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int parallel =
        argc > 1 ? std::max(1, std::atoi(argv[1])) : std::max(1, QThread::idealThreadCount());
    return reelsmith::measure(parallel);
}
