#include "app/engine/commands/expected_duration.h"

#include "app/engine/commands/convert_command.h"
#include "app/engine/commands/trim_command.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace reelsmith {

namespace {

// The "-ss", "-t" and "-to" of one input or of the output.
struct Limits
{
    std::optional<double> start;
    std::optional<double> duration;
    std::optional<double> end;

    // The length left of length seconds (absent: unknown) once the limits have cut it. "-t" wins
    // over "-to", as in ffmpeg.
    std::optional<double> cut(std::optional<double> length) const
    {
        const double from = std::max(0.0, start.value_or(0.0));
        std::optional<double> until;
        if (length)
            until = *length;
        if (duration)
            until = until ? std::min(*until, from + *duration) : from + *duration;
        else if (end)
            until = until ? std::min(*until, *end) : *end;
        if (!until)
            return std::nullopt;
        return std::max(0.0, *until - from);
    }

    bool read(const QString &option, const QString &value)
    {
        std::optional<double> *slot = option == QLatin1String("-ss")   ? &start
                                      : option == QLatin1String("-t")  ? &duration
                                      : option == QLatin1String("-to") ? &end
                                                                       : nullptr;
        if (!slot)
            return false;
        if (const std::optional<double> seconds = parse_ffmpeg_time(value))
            *slot = *seconds;
        return true;
    }
};

bool is_filter_option(const QString &option, QChar kind)
{
    if (kind == u'v')
        return option == QLatin1String("-vf") || option.startsWith(QLatin1String("-filter:v"));
    return option == QLatin1String("-af") || option.startsWith(QLatin1String("-filter:a"));
}

// The factor by which the filters in graph stretch a stream's length: atempo speeds sound up by
// its factor; setpts=K*PTS (or PTS*K) stretches the picture by K, setpts=PTS/K shrinks it.
double stretch_of(const QString &graph, QChar kind)
{
    double stretch = 1.0;
    if (kind == u'a') {
        static const QRegularExpression atempo(QStringLiteral(R"(\batempo=(?:tempo=)?([0-9.]+))"));
        for (auto it = atempo.globalMatch(graph); it.hasNext();) {
            const double factor = it.next().captured(1).toDouble();
            if (factor > 0.0)
                stretch /= factor;
        }
        return stretch;
    }
    static const QRegularExpression setpts(QStringLiteral(
        R"((?<![a])setpts=(?:expr=)?(?:([0-9.]+)\*PTS|PTS\*([0-9.]+)|PTS/([0-9.]+))(?![-+*/\w]))"));
    for (auto it = setpts.globalMatch(graph); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString times = match.captured(1) + match.captured(2);
        const double factor =
            times.isEmpty() ? 1.0 / match.captured(3).toDouble() : times.toDouble();
        if (factor > 0.0 && std::isfinite(factor))
            stretch *= factor;
    }
    return stretch;
}

// The stream kinds an output holds: by its container (the extension of its name), then by the
// "-map"s given for it.
struct Kinds
{
    bool video = true;
    bool audio = true;
};

// Output extensions of still pictures, which hold no sound.
const QSet<QString> PICTURE_EXTENSIONS = {
    QStringLiteral(".png"),
    QStringLiteral(".jpg"),
    QStringLiteral(".jpeg"),
    QStringLiteral(".bmp"),
    QStringLiteral(".tif"),
    QStringLiteral(".tiff"),
    QStringLiteral(".webp"),
};

Kinds kinds_of_container(const QString &output)
{
    const QString extension = u'.' + QFileInfo(output).suffix().toLower();
    return {.video = _has_video_output(extension),
            .audio = _has_audio_output(extension) && !PICTURE_EXTENSIONS.contains(extension)};
}

// The kinds one "-map" takes, for the plain forms "0", "0:v", "0:a", "0:v:0", "0:s" ... (a "?"
// after it changes nothing here); absent for any other form (a label, an index, a negative map).
std::optional<Kinds> kinds_of_map(const QString &map)
{
    static const QRegularExpression plain(QStringLiteral(R"(^\d+(?::([vVasdt])(?::\d+)?)?\??$)"));
    const QRegularExpressionMatch match = plain.match(map);
    if (!match.hasMatch())
        return std::nullopt;
    const QString kind = match.captured(1);
    if (kind.isEmpty())
        return Kinds{};
    return Kinds{.video = kind.compare(QLatin1String("v"), Qt::CaseInsensitive) == 0,
                 .audio = kind == QLatin1String("a")};
}

// Whether an argument is an option rather than a value: a dash and a letter ("-1.5" and "-" are
// values).
bool looks_like_option(const QString &argument)
{
    return argument.size() > 1 && argument.startsWith(u'-') && argument.at(1).isLetter();
}

} // namespace

std::optional<double> expected_output_seconds(const QStringList &args,
                                              const std::vector<InputLength> &inputs)
{
    std::vector<std::optional<double>> lengths;
    bool any_video = false;
    bool any_audio = false;
    // The limits read since the last "-i": those of the next input, or, after the last one, the
    // output's.
    Limits limits;
    // The filter graphs, which all apply, and the last chain of each kind, the one ffmpeg applies
    // (an earlier "-vf" or "-af" is replaced, not added to).
    QString graphs;
    QString video_chain;
    QString audio_chain;
    bool concat = false;
    bool video_dropped = false;
    bool audio_dropped = false;
    bool one_picture = false;
    // The kinds the "-map"s take together; absent when there is none, or one of another form.
    std::optional<Kinds> mapped;
    bool map_unknown = false;

    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &option = args.at(i);
        if (option == QLatin1String("-vn")) {
            video_dropped = true;
            continue;
        }
        if (option == QLatin1String("-an")) {
            audio_dropped = true;
            continue;
        }
        // An output name, the last argument, or an option without a value ("-sn", "-shortest"):
        // the next argument is an option too.
        if (!option.startsWith(u'-') || i + 1 >= args.size() || looks_like_option(args.at(i + 1)))
            continue;
        const QString &value = args.at(++i);
        if (option == QLatin1String("-i")) {
            const std::size_t number = lengths.size();
            const InputLength known = number < inputs.size() ? inputs[number] : InputLength{};
            lengths.push_back(limits.cut(known.seconds));
            any_video = any_video || known.has_video;
            any_audio = any_audio || known.has_audio;
            limits = {};
        } else if (limits.read(option, value)) {
        } else if (option == QLatin1String("-filter_complex") ||
                   option == QLatin1String("-lavfi")) {
            graphs += value + u';';
            concat = concat || value.contains(QLatin1String("concat="));
        } else if (is_filter_option(option, u'v')) {
            video_chain = value;
        } else if (is_filter_option(option, u'a')) {
            audio_chain = value;
        } else if ((option == QLatin1String("-frames:v") || option == QLatin1String("-vframes")) &&
                   value == QLatin1String("1")) {
            one_picture = true;
        } else if (option == QLatin1String("-map")) {
            if (const std::optional<Kinds> kinds = kinds_of_map(value)) {
                mapped = Kinds{.video = (mapped && mapped->video) || kinds->video,
                               .audio = (mapped && mapped->audio) || kinds->audio};
            } else {
                map_unknown = true;
            }
        }
    }
    // The output (the last argument) holds only the kinds its container can and its "-map"s take.
    Kinds held = kinds_of_container(args.isEmpty() ? QString() : args.last());
    if (mapped && !map_unknown) {
        held.video = held.video && mapped->video;
        held.audio = held.audio && mapped->audio;
    }

    std::optional<double> base;
    for (const std::optional<double> &length : lengths) {
        if (!length) {
            base.reset();
            break;
        }
        base = concat ? base.value_or(0.0) + *length : std::max(base.value_or(0.0), *length);
    }
    std::optional<double> longest;
    if (base) {
        const bool video = any_video && !video_dropped && !one_picture && held.video;
        const bool audio = any_audio && !audio_dropped && held.audio;
        if (video)
            longest = *base * stretch_of(graphs + video_chain, u'v');
        if (audio)
            longest =
                std::max(longest.value_or(0.0), *base * stretch_of(graphs + audio_chain, u'a'));
        if (!video && !audio)
            longest = one_picture ? std::optional<double>() : base;
    }
    return limits.cut(longest);
}

} // namespace reelsmith
