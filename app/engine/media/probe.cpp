/*
 * Runs ffprobe on media files and turns its JSON into MediaInfo records, which the remaining
 * functions query for streams, sizes, rotation and duration. probe_file first asks a process-wide
 * store for a record of the same file; without one it runs ffprobe, has parse_probe_output read
 * the result and stores it. The store also makes threads that want the same file wait for a single
 * run, so a claim taken there has to be released on every path. probe_files spreads a list over
 * several threads that all go through probe_file. Numbers are read leniently, since ffprobe prints
 * many of them as text.
 */
#include "app/engine/media/probe.h"

#include "app/engine/system/locate.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <list>
#include <memory>
#include <string>

namespace reelsmith {

namespace {

constexpr int PROBE_TIMEOUT_MS = 30000;
// What a probe asks ffprobe for: the container and every stream.
const QStringList PROBE_SECTIONS{QStringLiteral("-show_format"), QStringLiteral("-show_streams")};

// Returns copies of the matching records in their original order. A record whose codec_type is
// missing or not text is passed over.
std::vector<Json> streams_of_type(const std::vector<Json> &streams, const char *type)
{
    std::vector<Json> found;
    for (const Json &stream : streams) {
        if (!stream.is_object())
            continue;
        const auto it = stream.find("codec_type");
        if (it != stream.end() && it->is_string() && it->get_ref<const std::string &>() == type)
            found.push_back(stream);
    }
    return found;
}

// Looks at the first record alone: without a textual codec_name there, the answer is N/A even if a
// later stream has one.
QString codec_of_first(const std::vector<Json> &streams)
{
    if (streams.empty())
        return QStringLiteral("N/A");
    const auto it = streams.front().find("codec_name");
    if (it == streams.front().end() || !it->is_string())
        return QStringLiteral("N/A");
    return QString::fromStdString(it->get<std::string>());
}

// Text with surrounding white space removed, as ASCII bytes; empty when the value is not a string.
std::string trimmed_text(const Json &value)
{
    if (!value.is_string())
        return {};
    return QString::fromStdString(value.get<std::string>()).trimmed().toStdString();
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether text is a plain decimal number: optional sign, digits with an optional point (at least
// one digit), optional exponent. "inf", "nan" and hexadecimal forms are not.
bool is_decimal_float(const std::string &text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // a lone sign fail.
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponent_digits = 0;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++exponent_digits;
        }
        if (exponent_digits == 0)
            return false;
    }
    return i == text.size();
}

// Accepts an optional sign and at least one digit, so "", "+" and "12.0" are refused.
bool is_decimal_integer(const std::string &text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i]))
            return false;
    }
    return true;
}

// Takes a JSON number as it is, or a text such as "12.5". The format check comes first because
// from_chars would also accept "inf" and "nan"; it also guarantees that text is not empty when
// front() is called.
std::optional<double> to_float(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    const std::string text = trimmed_text(value);
    if (!is_decimal_float(text))
        return std::nullopt;
    // from_chars takes no leading "+".
    const char *first = text.data() + (text.front() == '+' ? 1 : 0);
    const char *last = text.data() + text.size();
    double result = 0.0;
    const auto [end, error] = std::from_chars(first, last, result, std::chars_format::general);
    // A number outside the range of double, such as "1e999", sets error and counts as unreadable.
    if (error != std::errc() || end != last)
        return std::nullopt;
    return result;
}

// Reads whole numbers from three forms: a JSON integer, a JSON float with its fraction cut off
// (1.9 gives 1), or a text of digits. A text with a fraction, such as "1.9", is refused, not cut.
std::optional<qint64> to_int(const Json &value)
{
    if (value.is_number_integer()) {
        // Unsigned values above the signed maximum would turn negative in the conversion below, so
        // they are refused here.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        // The bounds are -2^63 and 2^63. The upper one is excluded because qint64 ends one below
        // it, and converting a double out of range is undefined behaviour.
        const double number = std::trunc(value.get<double>());
        // The range check also turns away NaN and the infinities.
        if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
            return std::nullopt;
        return qint64(number);
    }
    const std::string text = trimmed_text(value);
    if (!is_decimal_integer(text))
        return std::nullopt;
    const char *first = text.data() + (text.front() == '+' ? 1 : 0);
    const char *last = text.data() + text.size();
    qint64 result = 0;
    const auto [end, error] = std::from_chars(first, last, result);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return result;
}

// Floor division and remainder of two positive doubles, computed the way Python's // and % do it
// for floats, so that whole units and remainder always agree with each other.
double floor_div(double value, double divisor)
{
    // Taking the remainder off first makes the quotient a whole number apart from rounding. Should
    // the division land just below that number, floor would lose a whole unit, which the 0.5 test
    // gives back. For 3725.5 and 3600 the remainder is 125.5 and the result 1.
    const double remainder = std::fmod(value, divisor);
    const double quotient = (value - remainder) / divisor;
    double whole = std::floor(quotient);
    if (quotient - whole > 0.5)
        whole += 1.0;
    return whole;
}

QString fixed_text(double value, int precision)
{
    // The largest double has 309 digits before the point, so the buffer holds any finite value
    // with the few decimals asked for here.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString zero_padded(QString text, int width)
{
    // "5.500" at width 6 becomes "05.500"; a text already as long as width is left whole, so hours
    // may take more than two digits.
    if (text.size() < width)
        text.prepend(QString(width - text.size(), QLatin1Char('0')));
    return text;
}

// Gives ffprobe's own "index" member, which numbers streams of every kind together, not the
// position among streams of one kind. An index that does not fit an int counts as absent.
std::optional<int> stream_index(const Json &stream)
{
    const auto it = stream.find("index");
    if (it == stream.end())
        return std::nullopt;
    const std::optional<qint64> index = to_int(*it);
    if (!index || *index < std::numeric_limits<int>::min() ||
        *index > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*index);
}

// The record of the stream with the global index stream; nullptr when the probe has none.
const Json *stream_record(const std::optional<MediaInfo> &info, std::optional<int> stream)
{
    // The pointer returned below leads into info->streams, so it is valid only while the caller's
    // info lives unchanged. With stream known to be set, a record without a readable index can
    // never compare equal.
    if (!info || !stream)
        return nullptr;
    for (const Json &record : info->streams) {
        if (stream_index(record) == stream)
            return &record;
    }
    return nullptr;
}

// A missing member becomes JSON null, which to_float and to_int cannot read, so callers end up
// with the default value.
Json member_or_null(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? Json() : *it;
}

// What ffprobe is given to print sections ("-show_format" ...) of path as JSON, without messages.
QStringList ffprobe_json_arguments(const QStringList &sections, const QString &path)
{
    return QStringList{QStringLiteral("-v"),
                       QStringLiteral("quiet"),
                       QStringLiteral("-print_format"),
                       QStringLiteral("json")} +
           sections + QStringList{path};
}

// The records of successful probes, by the ffprobe that made them and the probed file's identity,
// the most recently used first. Probes run on several threads at once.
class RememberedProbes
{
public:
    std::optional<MediaInfo> find(const QString &key)
    {
        const QMutexLocker lock(&_mutex);
        return _find(key);
    }

    // The record of key, when there is one; else, when another thread is probing the same file
    // with the same ffprobe, waits until it has finished (or cancel is set) and looks again.
    // Without a record (and not cancelled), claimed is set: the caller is the one to probe, and
    // must call done(key) afterwards.
    std::optional<MediaInfo>
    find_or_claim(const QString &key, const CancelFlag *cancel, bool &claimed)
    {
        claimed = false;
        QMutexLocker lock(&_mutex);
        // The wait gives up the mutex while sleeping. It is limited to 100 ms because setting the
        // cancel flag wakes nobody: the flag is noticed on the next round.
        while (_in_flight.contains(key)) {
            if (is_set(cancel))
                return std::nullopt;
            _landed.wait(&_mutex, 100);
        }
        // Reached when nobody is probing key. If the probe waited for has failed, there is no
        // record, and the first waiter to get the mutex claims the key while the others go back to
        // waiting.
        if (std::optional<MediaInfo> known = _find(key))
            return known;
        _in_flight.insert(key);
        claimed = true;
        return std::nullopt;
    }

    // Ends the claim of find_or_claim.
    void done(const QString &key)
    {
        const QMutexLocker lock(&_mutex);
        _in_flight.remove(key);
        // All waiters share this one condition whatever their key, so waking a single thread could
        // pick one that waits for another file.
        _landed.wakeAll();
    }
    void remember(const QString &key, const MediaInfo &info)
    {
        const QMutexLocker lock(&_mutex);
        // A key already stored gets the newer record and moves to the front; the size does not
        // change, so nothing needs trimming.
        if (const auto found = _index.constFind(key); found != _index.constEnd()) {
            found.value()->second = info;
            _entries.splice(_entries.begin(), _entries, found.value());
            return;
        }
        _entries.emplace_front(key, info);
        _index.insert(key, _entries.begin());
        _trim();
    }
    // Empties the store and sets its new size, at least 1. Claims in _in_flight stay, so a probe
    // still running can finish normally and store its record afterwards.
    void forget(qsizetype capacity)
    {
        const QMutexLocker lock(&_mutex);
        _capacity = std::max<qsizetype>(capacity, 1);
        _entries.clear();
        _index.clear();
    }

private:
    using Entries = std::list<std::pair<QString, MediaInfo>>;

    // The caller must hold _mutex: even a lookup changes the list, as the record found moves to
    // the front. The result is a copy, which stays valid after the lock is gone.
    std::optional<MediaInfo> _find(const QString &key)
    {
        const auto found = _index.constFind(key);
        if (found == _index.constEnd())
            return std::nullopt;
        _entries.splice(_entries.begin(), _entries, found.value());
        return _entries.front().second;
    }

    void _trim()
    {
        // The back holds the least recently used record. Its key is read for the index before
        // pop_back destroys it.
        while (_index.size() > _capacity) {
            _index.remove(_entries.back().first);
            _entries.pop_back();
        }
    }

    // Guards all the members below.
    QMutex _mutex;
    QWaitCondition _landed;
    // Keys claimed by find_or_claim and not yet given back through done.
    QSet<QString> _in_flight;
    qsizetype _capacity = REMEMBERED_PROBES;
    Entries _entries;
    // Points into _entries. This works because a std::list keeps its iterators valid when elements
    // are spliced or others are inserted or removed.
    QHash<QString, Entries::iterator> _index;
};

RememberedProbes &remembered_probes()
{
    // Created on first use; the language makes that initialisation happen once even when several
    // threads arrive together.
    static RememberedProbes probes;
    return probes;
}

} // namespace

// The lower spelling wins; upper is consulted when the first is missing or empty.
QString stream_tag(const Json &stream, const char *lower, const char *upper)
{
    const auto tags = stream.find("tags");
    if (tags == stream.end())
        return QString();
    const QString value = json_text(*tags, lower);
    return value.isEmpty() ? json_text(*tags, upper) : value;
}

// Accepts the flag as a boolean or a number, where anything but 0 means true. A missing or
// differently typed flag means false.
bool is_attached_picture(const Json &stream)
{
    const auto disposition = stream.find("disposition");
    if (disposition == stream.end() || !disposition->is_object())
        return false;
    const auto flag = disposition->find("attached_pic");
    if (flag == disposition->end())
        return false;
    if (flag->is_boolean())
        return flag->get<bool>();
    if (flag->is_number())
        return flag->get<double>() != 0.0;
    return false;
}

// Returns whole degrees from -179 to 180. The first readable rotation in the side data wins; the
// "rotate" tag is a fallback with its sign turned, since it counts the other way round: a tag of
// "90" gives -90.
int stream_rotation(const Json &stream)
{
    std::optional<double> degrees;
    const auto side_data = stream.find("side_data_list");
    if (side_data != stream.end() && side_data->is_array()) {
        for (const Json &entry : *side_data) {
            if (!entry.is_object())
                continue;
            const auto rotation = entry.find("rotation");
            if (rotation != entry.end())
                degrees = to_float(*rotation);
            if (degrees)
                break;
        }
    }
    if (!degrees) {
        const auto tags = stream.find("tags");
        if (tags != stream.end() && tags->is_object()) {
            const auto tag = tags->find("rotate");
            if (tag != tags->end())
                if (const auto clockwise = to_float(*tag))
                    degrees = -*clockwise;
        }
    }
    if (!degrees || !std::isfinite(*degrees))
        return 0;
    // Brings any angle into 0 to 359 first, then maps the upper half to negative values: 270
    // becomes -90, -180 becomes 180 and 450 becomes 90.
    int turn = int(std::lround(std::fmod(*degrees, 360.0)));
    turn = (turn % 360 + 360) % 360;
    return turn > 180 ? turn - 360 : turn;
}

std::vector<Json> MediaInfo::video_streams() const
{
    return streams_of_type(streams, "video");
}

std::vector<Json> MediaInfo::audio_streams() const
{
    return streams_of_type(streams, "audio");
}

std::vector<Json> MediaInfo::subtitle_streams() const
{
    return streams_of_type(streams, "subtitle");
}

QString MediaInfo::resolution() const
{
    // The first video stream with a width and a height other than 0 decides, so one without sizes
    // does not hide a later one that has them.
    for (const Json &stream : video_streams()) {
        const qint64 width = _safe_int(member_or_null(stream, "width"));
        const qint64 height = _safe_int(member_or_null(stream, "height"));
        if (width != 0 && height != 0)
            return QStringLiteral("%1x%2").arg(width).arg(height);
    }
    return QStringLiteral("N/A");
}

QString MediaInfo::video_codec() const
{
    return codec_of_first(video_streams());
}

QString MediaInfo::audio_codec() const
{
    return codec_of_first(audio_streams());
}

QString MediaInfo::duration_str() const
{
    return duration_text(duration);
}

QString duration_text(double duration)
{
    if (!(duration > 0.0) || !std::isfinite(duration))
        return QStringLiteral("N/A");
    const double hours = floor_div(duration, 3600.0);
    const double minutes = floor_div(std::fmod(duration, 3600.0), 60.0);
    const double seconds = std::fmod(duration, 60.0);
    // to_chars ignores the locale and rounds exact binary ties to even, as printf does.
    return zero_padded(fixed_text(hours, 0), 2) + QLatin1Char(':') +
           zero_padded(fixed_text(minutes, 0), 2) + QLatin1Char(':') +
           zero_padded(fixed_text(seconds, 3), 6);
}

double _safe_float(const Json &value, double default_value)
{
    return to_float(value).value_or(default_value);
}

qint64 _safe_int(const Json &value, qint64 default_value)
{
    return to_int(value).value_or(default_value);
}

// The result is absent when no ffprobe is found; otherwise the run is returned however it ended,
// so the caller must check its state before using the output. Nothing is looked up or stored among
// the remembered probes.
std::optional<ToolRun> run_ffprobe_json(const QStringList &sections,
                                        const QString &path,
                                        int time_limit_ms,
                                        const CancelFlag *cancel)
{
    const std::optional<QString> ffprobe = find_ffprobe(cancel);
    if (!ffprobe)
        return std::nullopt;
    return run_tool(
        program_to_start(*ffprobe), ffprobe_json_arguments(sections, path), time_limit_ms, cancel);
}

QStringList probe_arguments(const QString &path)
{
    return ffprobe_json_arguments(PROBE_SECTIONS, path);
}

std::optional<MediaInfo> probe_file(const QString &path, const CancelFlag *cancel)
{
    const std::optional<QString> ffprobe = find_ffprobe(cancel);
    if (!ffprobe)
        return std::nullopt;
    const QString program = program_to_start(*ffprobe);
    // Both identities are taken before ffprobe starts, so that they can be compared with the state
    // after it. If either is absent there is no key, and the probe runs without being shared or
    // remembered.
    const std::optional<QString> tool_identity = file_identity(program);
    const std::optional<QString> input_identity = file_identity(path);
    // No path holds a NUL character, so the pair cannot be read another way.
    const std::optional<QString> key =
        tool_identity && input_identity
            ? std::optional<QString>(*tool_identity + QChar(u'\0') + *input_identity)
            : std::nullopt;
    bool claimed = false;
    if (key) {
        // A probe of the same file that runs on another thread (a page probing its list ahead of
        // the start) is waited for rather than run twice.
        if (std::optional<MediaInfo> known =
                remembered_probes().find_or_claim(*key, cancel, claimed)) {
            known->filepath = path;
            return known;
        }
        if (!claimed)
            return std::nullopt; // cancelled while waiting
    }
    // Gives the claim back on every return below, failures included; otherwise other threads would
    // wait for this key until cancelled. It runs when the function is left, after remember, so
    // woken threads find the record already stored.
    const auto release = qScopeGuard([&key, claimed] {
        if (claimed)
            remembered_probes().done(*key);
    });

    // A failed or cancelled run is not remembered, so a later call for the same file tries again.
    const ToolRun run = run_tool(program, probe_arguments(path), PROBE_TIMEOUT_MS, cancel);
    if (!run.succeeded())
        return std::nullopt;
    std::optional<MediaInfo> info = parse_probe_output(path, run.output);
    // Both files are looked at again: a record of a file changed while ffprobe read it, or made
    // by an ffprobe replaced meanwhile, must not pass for the new state.
    if (info && key && file_identity(path) == input_identity &&
        file_identity(program) == tool_identity)
        remembered_probes().remember(*key, *info);
    return info;
}

void _forget_remembered_probes(qsizetype capacity)
{
    remembered_probes().forget(capacity);
}

// Results keep the order of paths, one slot each. A slot stays empty when its probe fails or when
// cancelling came before its turn.
std::vector<std::optional<MediaInfo>>
probe_files(const QStringList &paths, int parallel, const CancelFlag *cancel)
{
    std::vector<std::optional<MediaInfo>> results(std::size_t(paths.size()));
    // Shared counter that hands each position to one thread. Since no two threads write the same
    // slot and the vector never grows, the results need no lock.
    std::atomic<qsizetype> next{0};
    const auto probe_some = [&] {
        for (qsizetype i = next++; i < paths.size() && !is_set(cancel); i = next++)
            results[std::size_t(i)] = probe_file(paths[i], cancel);
    };
    // The calling thread probes too; QThread (not std::thread) gives QProcess what it needs.
    std::vector<std::unique_ptr<QThread>> helpers;
    // The calling thread is the one subtracted: parallel 4 with 3 paths starts 2 helpers. With no
    // paths this is -1 and the loop starts none; a parallel below 1 counts as 1.
    const qsizetype extra = std::min<qsizetype>(std::max(parallel, 1), paths.size()) - 1;
    for (qsizetype i = 0; i < extra; ++i) {
        helpers.emplace_back(QThread::create(probe_some));
        helpers.back()->start();
    }
    probe_some();
    // The helpers use next, results and the arguments by reference, so all of them must have ended
    // before this function returns.
    for (const auto &helper : helpers)
        helper->wait();
    return results;
}

// Builds a record from ffprobe's JSON, or returns nothing when its overall shape is wrong. Single
// unreadable numbers do not reject the file; they take the defaults of _safe_float and _safe_int.
std::optional<MediaInfo> parse_probe_output(const QString &path, const QByteArray &output)
{
    Json document;
    try {
        document = Json::parse(output.constData(), output.constData() + output.size());
    } catch (const Json::exception &) {
        return std::nullopt;
    }
    if (!document.is_object())
        return std::nullopt;

    // A missing member counts as empty; one of another kind (null included) is not ffprobe's.
    const Json format = document.value("format", Json::object());
    const Json streams = document.value("streams", Json::array());
    if (!format.is_object() || !streams.is_array())
        return std::nullopt;

    MediaInfo info;
    info.filepath = path;
    info.format_name = json_text(format, "format_name");
    info.format_long_name = json_text(format, "format_long_name");
    info.duration = _safe_float(member_or_null(format, "duration"));
    info.size = _safe_int(member_or_null(format, "size"));
    info.bit_rate = _safe_int(member_or_null(format, "bit_rate"));
    // One stream entry that is not an object rejects the whole output, so every record kept here
    // is an object.
    for (const Json &stream : streams) {
        if (!stream.is_object())
            return std::nullopt;
        info.streams.push_back(stream);
    }
    return info;
}

// Prefers the first video stream that is not an attached picture: with cover art at index 0 and
// the film at index 1 the result is 1. The number is ffprobe's index over all streams, as
// stream_record expects it.
std::optional<int> get_primary_video_stream_index(const std::optional<MediaInfo> &info)
{
    if (!info)
        return std::nullopt;
    const std::vector<Json> video = info->video_streams();
    for (const Json &stream : video) {
        if (is_attached_picture(stream))
            continue;
        if (const std::optional<int> index = stream_index(stream))
            return index;
    }
    // Second pass for files whose only video is an attached picture: now any video stream with a
    // readable index will do.
    for (const Json &stream : video) {
        if (const std::optional<int> index = stream_index(stream))
            return index;
    }
    return std::nullopt;
}

// The size is given only when both sides are above 0, so callers never get a half-known one.
std::optional<QSize> picture_size(const std::optional<MediaInfo> &info, std::optional<int> stream)
{
    const Json *record = stream_record(info, stream);
    if (!record)
        return std::nullopt;
    // The member is checked for first because indexing a const JSON object with a missing key is
    // undefined; -1 stands for missing or unreadable and fails the test below.
    const auto value = [record](const char *key) {
        return record->contains(key) ? _safe_int((*record)[key], -1) : qint64(-1);
    };
    const qint64 width = value("width");
    const qint64 height = value("height");
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return QSize(int(width), int(height));
}

// An unknown stream and a record without a textual pix_fmt both give an empty string, so callers
// cannot tell them apart.
QString picture_pixel_format(const std::optional<MediaInfo> &info, std::optional<int> stream)
{
    const Json *record = stream_record(info, stream);
    if (!record)
        return QString();
    const auto it = record->find("pix_fmt");
    if (it == record->end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

} // namespace reelsmith
