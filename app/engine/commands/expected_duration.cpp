#include "app/engine/commands/expected_duration.h"

#include "app/engine/commands/command_args.h"
#include "app/engine/commands/convert_command.h"
#include "app/engine/commands/trim_command.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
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

// One token as ffmpeg's filter parsers read it (av_get_token), from at on: blanks before it
// skipped, a backslash taking the next character as it is, quotes '...' taking what they enclose
// as it is; it ends at one of terms outside quotes, and blanks after it are dropped.
QString read_token(const QString &text, qsizetype &at, QStringView terms)
{
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    QString token;
    qsizetype kept = 0; // the length that dropping the blanks at the end leaves
    while (at < text.size() && !terms.contains(text.at(at))) {
        const QChar c = text.at(at++);
        if (c == u'\\' && at < text.size()) {
            token += text.at(at++);
            kept = token.size();
        } else if (c == u'\'') {
            while (at < text.size() && text.at(at) != u'\'')
                token += text.at(at++);
            if (at < text.size())
                ++at;
            kept = token.size();
        } else {
            token += c;
            if (!c.isSpace())
                kept = token.size();
        }
    }
    token.truncate(kept);
    return token;
}

struct Filter
{
    QString name;      // without an "@instance"
    QString arguments; // unquoted once, as the graph's parser hands them to the filter
};

// The filters of graph (chains joined by "," and ";", with "[label]"s around them), in order.
std::vector<Filter> filters_of(const QString &graph)
{
    std::vector<Filter> filters;
    qsizetype at = 0;
    const auto skip_labels = [&graph, &at] {
        for (;;) {
            while (at < graph.size() && graph.at(at).isSpace())
                ++at;
            if (at >= graph.size() || graph.at(at) != u'[')
                return;
            const qsizetype end = graph.indexOf(u']', at);
            at = end < 0 ? graph.size() : end + 1;
        }
    };
    while (at < graph.size()) {
        skip_labels();
        Filter filter{.name = read_token(graph, at, u"=,;[").section(u'@', 0, 0), .arguments = {}};
        if (at < graph.size() && graph.at(at) == u'=') {
            ++at;
            filter.arguments = read_token(graph, at, u"[],;");
        }
        filters.push_back(std::move(filter));
        skip_labels();
        if (at < graph.size())
            ++at; // the "," or ";" after it
    }
    return filters;
}

// The value of a filter's first option when it is key (named, "key=value", or given by its
// place), unquoted as the filter's option parser does; absent when another option comes first.
std::optional<QString> first_option(const QString &arguments, QLatin1String key)
{
    static const QRegularExpression named(QStringLiteral(R"(^([A-Za-z0-9_/.-]+)=)"));
    qsizetype at = 0;
    if (const QRegularExpressionMatch match = named.match(arguments); match.hasMatch()) {
        if (match.captured(1) != key)
            return std::nullopt;
        at = match.capturedEnd();
    }
    return read_token(arguments, at, u":");
}

// The value of an expression of numbers, "+", "-", "*", "/" and parentheses; with pts given, the
// names PTS (pts) and STARTPTS (0) too. Absent for anything else.
class Expression
{
public:
    Expression(const QString &text, std::optional<double> pts)
        : _text(text)
        , _pts(pts)
    {
    }

    std::optional<double> value()
    {
        const std::optional<double> result = _sum();
        _skip_blanks();
        if (!result || _at != _text.size())
            return std::nullopt;
        return result;
    }

private:
    void _skip_blanks()
    {
        while (_at < _text.size() && _text.at(_at).isSpace())
            ++_at;
    }

    // Whether the next character (after blanks) is c; it is taken when so.
    bool _take(QChar c)
    {
        _skip_blanks();
        if (_at >= _text.size() || _text.at(_at) != c)
            return false;
        ++_at;
        return true;
    }

    std::optional<double> _sum()
    {
        std::optional<double> result = _product();
        while (result) {
            if (_take(u'+')) {
                const std::optional<double> next = _product();
                result = next ? std::optional(*result + *next) : std::nullopt;
            } else if (_take(u'-')) {
                const std::optional<double> next = _product();
                result = next ? std::optional(*result - *next) : std::nullopt;
            } else {
                break;
            }
        }
        return result;
    }

    std::optional<double> _product()
    {
        std::optional<double> result = _factor();
        while (result) {
            if (_take(u'*')) {
                const std::optional<double> next = _factor();
                result = next ? std::optional(*result * *next) : std::nullopt;
            } else if (_take(u'/')) {
                const std::optional<double> next = _factor();
                result = next ? std::optional(*result / *next) : std::nullopt;
            } else {
                break;
            }
        }
        return result;
    }

    std::optional<double> _factor()
    {
        // A typed expression nested deeper than any real one is not read (nor the stack
        // exhausted by it).
        if (++_depth > MAX_DEPTH)
            return std::nullopt;
        const auto leave = qScopeGuard([this] { --_depth; });
        if (_take(u'-')) {
            const std::optional<double> inner = _factor();
            return inner ? std::optional(-*inner) : std::nullopt;
        }
        if (_take(u'+'))
            return _factor();
        if (_take(u'(')) {
            const std::optional<double> inner = _sum();
            return inner && _take(u')') ? inner : std::nullopt;
        }
        static const QRegularExpression atom(QStringLiteral(
            R"((?:((?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?)|([A-Za-z_]\w*)))"));
        const QRegularExpressionMatch match =
            atom.match(_text,
                       _at,
                       QRegularExpression::NormalMatch,
                       QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch())
            return std::nullopt;
        _at = match.capturedEnd();
        if (!match.captured(1).isEmpty())
            return match.captured(1).toDouble();
        if (_pts && match.captured(2) == QLatin1String("PTS"))
            return *_pts;
        if (_pts && match.captured(2) == QLatin1String("STARTPTS"))
            return 0.0;
        return std::nullopt;
    }

    static constexpr int MAX_DEPTH = 64;

    const QString _text;
    const std::optional<double> _pts;
    qsizetype _at = 0;
    int _depth = 0;
};

// The factor by which a setpts expression stretches the timestamps: f(1) - f(0) when f(PTS) is
// linear; absent when it is not, or uses anything else (the frame's number, the time base ...).
std::optional<double> setpts_factor(const QString &expression)
{
    const std::optional<double> at0 = Expression(expression, 0.0).value();
    const std::optional<double> at1 = Expression(expression, 1.0).value();
    const std::optional<double> at2 = Expression(expression, 2.0).value();
    if (!at0 || !at1 || !at2)
        return std::nullopt;
    const double factor = *at1 - *at0;
    if (std::abs(*at2 - *at1 - factor) > 1e-9 * std::max(1.0, std::abs(factor)))
        return std::nullopt;
    return factor;
}

// The factor by which the filters in graph stretch a stream's length: atempo speeds sound up by
// its factor; setpts stretches the picture by the factor of its expression (2*PTS: by 2,
// PTS/2: by a half). A factor that cannot be read, or is not above 0, changes nothing.
double stretch_of(const QString &graph, QChar kind)
{
    const auto usable = [](std::optional<double> factor) {
        return factor && *factor > 0.0 && std::isfinite(*factor);
    };
    double stretch = 1.0;
    for (const Filter &filter : filters_of(graph)) {
        if (kind == u'a' && filter.name == QLatin1String("atempo")) {
            const std::optional<QString> tempo =
                first_option(filter.arguments, QLatin1String("tempo"));
            if (const std::optional<double> speed =
                    tempo ? Expression(*tempo, std::nullopt).value() : std::nullopt;
                usable(speed))
                stretch /= *speed;
        } else if (kind == u'v' && filter.name == QLatin1String("setpts")) {
            const std::optional<QString> expression =
                first_option(filter.arguments, QLatin1String("expr"));
            if (const std::optional<double> factor =
                    expression ? setpts_factor(*expression) : std::nullopt;
                usable(factor))
                stretch *= *factor;
        }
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

// The options that belong to one output (besides its limits).
struct OutputOptions
{
    // The last chain of each kind, the one ffmpeg applies (an earlier "-vf" or "-af" is replaced,
    // not added to).
    QString video_chain = {};
    QString audio_chain = {};
    bool video_dropped = false;
    bool audio_dropped = false;
    bool one_picture = false;
    // The kinds the "-map"s take together; absent when there is none, or one of another form.
    std::optional<Kinds> mapped = {};
    bool map_unknown = false;
};

} // namespace

std::optional<double> expected_output_seconds(const QStringList &args,
                                              const std::vector<InputLength> &inputs)
{
    std::vector<std::optional<double>> lengths;
    bool any_video = false;
    bool any_audio = false;
    // The filter graphs, which all apply, whatever the output.
    QString graphs;
    bool concat = false;
    // The limits read since the last "-i": those of the next input, or, after the last one, the
    // output's.
    Limits limits;
    // The options of the output measured, the last: those after the output name before it.
    OutputOptions output;

    const QList<qsizetype> outputs = output_name_places(args);
    const qsizetype measured = outputs.isEmpty() ? args.size() - 1 : outputs.last();
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &option = args.at(i);
        if (!is_ffmpeg_option(option)) {
            // An earlier output's name: what came before it was that output's alone.
            if (i < measured) {
                limits = {};
                output = {};
            }
            continue;
        }
        if (option == QLatin1String("-vn")) {
            output.video_dropped = true;
            continue;
        }
        if (option == QLatin1String("-an")) {
            output.audio_dropped = true;
            continue;
        }
        // An option without a value ("-sn", "-shortest").
        if (!option_takes_value(args, i))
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
            output.video_chain = value;
        } else if (is_filter_option(option, u'a')) {
            output.audio_chain = value;
        } else if ((option == QLatin1String("-frames:v") || option == QLatin1String("-vframes")) &&
                   value == QLatin1String("1")) {
            output.one_picture = true;
        } else if (option == QLatin1String("-map")) {
            if (const std::optional<Kinds> kinds = kinds_of_map(value)) {
                const std::optional<Kinds> &mapped = output.mapped;
                output.mapped = Kinds{.video = (mapped && mapped->video) || kinds->video,
                                      .audio = (mapped && mapped->audio) || kinds->audio};
            } else {
                output.map_unknown = true;
            }
        }
    }
    // The output holds only the kinds its container can and its "-map"s take.
    Kinds held = kinds_of_container(args.value(measured));
    if (output.mapped && !output.map_unknown) {
        held.video = held.video && output.mapped->video;
        held.audio = held.audio && output.mapped->audio;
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
        const bool video = any_video && !output.video_dropped && !output.one_picture && held.video;
        const bool audio = any_audio && !output.audio_dropped && held.audio;
        if (video)
            longest = *base * stretch_of(graphs + output.video_chain, u'v');
        if (audio)
            longest = std::max(longest.value_or(0.0),
                               *base * stretch_of(graphs + output.audio_chain, u'a'));
        if (!video && !audio)
            longest = output.one_picture ? std::optional<double>() : base;
    }
    return limits.cut(longest);
}

} // namespace reelsmith
