/*
 * Turns the queue into JSON text and back, keeping no state between calls. On the way out,
 * queue_file_text has entry_json build one object per job, which nests its single task through
 * task_json. On the way in, parse_queue_file checks the bytes, then the format and version, and
 * then rebuilds each job through entry_of and task_of. The readers fetch values through the member
 * helpers, which check presence and type and end in refuse, so a QueueFileError leaves instead of
 * a half-read queue. Both directions share the key tables, and a key written by one side has to
 * match the name the other side reads.
 */
#include "app/engine/queue/queue_file.h"

#include "app/engine/system/json_text.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace reelsmith {

namespace {

constexpr const char *FORMAT_KEY = "format";
constexpr const char *FORMAT_NAME = "reelsmith-queue";
constexpr const char *VERSION_KEY = "version";
// parse_queue_file refuses any other number, so raising this makes the files already on disk
// unreadable to it. Keys that a file may lack ("born", "input_files", "image_series") are read as
// optional under the same number instead.
constexpr int VERSION = 1;

// These words are stored on disk: renaming one makes a file that holds the old word fail with "A
// job has an unknown state.". Each QueueState needs its row here, and the array's size has to grow
// with a new one.
constexpr std::array<std::pair<QueueState, const char *>, 7> STATE_KEYS{{
    {QueueState::Waiting, "waiting"},
    {QueueState::Running, "running"},
    {QueueState::Paused, "paused"},
    {QueueState::Done, "done"},
    {QueueState::Failed, "failed"},
    {QueueState::Cancelled, "cancelled"},
    {QueueState::Interrupted, "interrupted"},
}};

// Stored on disk as well, under "output_kind", and looked up in both directions like STATE_KEYS.
constexpr std::array<std::pair<JobOutputKind, const char *>, 3> KIND_KEYS{{
    {JobOutputKind::File, "file"},
    {JobOutputKind::Folder, "folder"},
    {JobOutputKind::RunFolder, "run_folder"},
}};

// The key that the file stores for value ("waiting", "file", ...).
template <typename Value, std::size_t N>
const char *key_of(const std::array<std::pair<Value, const char *>, N> &keys, Value value)
{
    // A linear search is enough for tables of three and seven rows.
    for (const auto &[known, key] : keys) {
        if (known == value)
            return key;
    }
    return "";
}

// The value that the file's key stands for; absent for a key of no value.
template <typename Value, std::size_t N>
std::optional<Value> value_of(const std::array<std::pair<Value, const char *>, N> &keys,
                              const QString &key)
{
    for (const auto &[value, known] : keys) {
        // The comparison is exact and case-sensitive: "done" gives Done, "Done" gives no value.
        if (key == QLatin1String(known))
            return value;
    }
    return std::nullopt;
}

Json text_list(const QStringList &texts)
{
    // Made an array explicitly, so that an empty list is written as [] and not as null, which
    // text_list_of would refuse on reading.
    Json list = Json::array();
    for (const QString &text : texts)
        list.push_back(text.toStdString());
    return list;
}

Json task_json(const PlannedTask &task)
{
    Json passes = Json::array();
    for (const QStringList &pass : task.preceding_passes)
        passes.push_back(text_list(pass));
    Json json = Json::object();
    json["args"] = text_list(task.args);
    // JSON has no NaN or infinity; the library would write null for them, and number_member would
    // then refuse the whole file. 0.0 keeps the file readable.
    json["duration"] = std::isfinite(task.duration) ? task.duration : 0.0;
    json["planned_output"] = task.planned_output.toStdString();
    json["preceding_passes"] = std::move(passes);
    // The key is left out for a task without a series, and task_of takes its absence to mean just
    // that.
    if (const std::optional<ImageSeries> &series = task.image_series) {
        Json images = Json::object();
        images["planned"] = series->planned.toStdString();
        images["digits"] = series->digits;
        // Unlike "image_series" itself, "limit" is always present within it: null stands for no
        // limit, because task_of fetches it with member, which refuses a missing key.
        images["limit"] = series->limit ? Json(*series->limit) : Json();
        json["image_series"] = std::move(images);
    }
    return json;
}

// The pace is not stored, as it has a meaning only while the job runs. The temporary files are
// written from kept_files, their recorded content, and not from plan.temporary_files.
Json entry_json(const QueueEntry &entry)
{
    Json tasks = Json::array();
    for (const PlannedTask &task : entry.plan.tasks)
        tasks.push_back(task_json(task));
    Json kept = Json::array();
    for (const KeptTemporaryFile &file : entry.kept_files) {
        Json json = Json::object();
        json["path"] = file.path.toStdString();
        json["folder"] = file.folder.toStdString();
        json["suffix"] = file.suffix.toStdString();
        // The content may be any bytes, while a JSON string has to be valid UTF-8, so it goes
        // through Base64: the four bytes "file" become "ZmlsZQ==".
        json["content"] = file.content.toBase64().toStdString();
        kept.push_back(std::move(json));
    }
    Json plan = Json::object();
    plan["tasks"] = std::move(tasks);
    plan["working_folder"] = entry.plan.working_folder.toStdString();
    plan["adds_overwrite"] = entry.plan.adds_overwrite;
    plan["temporary_files"] = std::move(kept);

    Json json = Json::object();
    json["id"] = entry.id;
    json["page"] = entry.page.toStdString();
    json["input"] = entry.input.toStdString();
    json["output"] = entry.output.toStdString();
    json["output_kind"] = key_of(KIND_KEYS, entry.output_kind);
    json["state"] = key_of(STATE_KEYS, entry.state);
    json["message"] = entry.message.toStdString();
    // Guarded like a task's duration: a value that is not finite would be written as null and
    // refused on reading.
    json["progress"] = std::isfinite(entry.progress) ? entry.progress : 0.0;
    if (entry.claimed) {
        Json claimed = Json::object();
        claimed["path"] = entry.claimed->path.toStdString();
        claimed["device"] = entry.claimed->identity.device;
        claimed["file"] = entry.claimed->identity.file;
        claimed["born"] = entry.claimed->identity.born;
        json["claimed"] = std::move(claimed);
    } else {
        // Written as null rather than left out, since entry_of requires the key to be there.
        json["claimed"] = nullptr;
    }
    Json inputs = Json::array();
    for (const RecordedInput &input : entry.recorded_inputs) {
        Json file = Json::object();
        file["path"] = input.path.toStdString();
        file["identity"] = input.identity.toStdString();
        inputs.push_back(std::move(file));
    }
    json["input_files"] = std::move(inputs);
    json["plan"] = std::move(plan);
    return json;
}

// Being [[noreturn]], it lets callers go on after a check as if it had passed: they dereference an
// optional or return a value without an else branch.
[[noreturn]] void refuse(const QString &reason)
{
    throw QueueFileError(reason);
}

// The result refers into object, so it is valid only as long as that object lives. find gives
// end() for a value that is not an object too, so such a value is refused like a missing key.
const Json &member(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end())
        refuse(QStringLiteral("A job has no \"%1\".").arg(QLatin1String(key)));
    return *found;
}

QString string_member(const Json &object, const char *key)
{
    const Json &value = member(object, key);
    if (!value.is_string())
        refuse(QStringLiteral("\"%1\" is not a text.").arg(QLatin1String(key)));
    return QString::fromStdString(value.get<std::string>());
}

// Only for quantities that cannot be negative: duration and progress. Whole numbers are accepted
// and converted, so 5 reads as 5.0, while -1 is refused as out of range.
double number_member(const Json &object, const char *key)
{
    const Json &value = member(object, key);
    if (!value.is_number())
        refuse(QStringLiteral("\"%1\" is not a number.").arg(QLatin1String(key)));
    const double number = value.get<double>();
    if (!std::isfinite(number) || number < 0.0)
        refuse(QStringLiteral("\"%1\" is out of range.").arg(QLatin1String(key)));
    return number;
}

quint64 unsigned_member(const Json &object, const char *key)
{
    const Json &value = member(object, key);
    // The parser stores an integer without a sign as unsigned. -1 and 3.0 are therefore both
    // refused here, and get below cannot wrap or cut off a value.
    if (!value.is_number_unsigned())
        refuse(QStringLiteral("\"%1\" is not a whole number.").arg(QLatin1String(key)));
    return value.get<quint64>();
}

// Job ids stay far below where counting on from the highest one would wrap around (and within
// what every JSON reader holds exactly), so that a new job's id is never an old one's.
constexpr quint64 MAX_ID = quint64(1) << 53;

quint64 id_member(const Json &object, const char *key)
{
    const quint64 id = unsigned_member(object, key);
    if (id > MAX_ID)
        refuse(QStringLiteral("\"%1\" is out of range.").arg(QLatin1String(key)));
    return id;
}

// is_type is a pointer to one of Json's own type tests, such as &Json::is_array, and what
// completes the message: "jobs" holding a number gives "\"jobs\" is not a list.".
const Json &typed_member(const Json &object,
                         const char *key,
                         bool (Json::*is_type)() const noexcept,
                         const char *what)
{
    const Json &value = member(object, key);
    if (!(value.*is_type)())
        refuse(QStringLiteral("\"%1\" is not %2.").arg(QLatin1String(key), QLatin1String(what)));
    return value;
}

const Json &array_member(const Json &object, const char *key)
{
    return typed_member(object, key, &Json::is_array, "a list");
}

const Json &object_member(const Json &object, const char *key)
{
    return typed_member(object, key, &Json::is_object, "an object");
}

// Takes the list itself and not a key, since it serves both "args" and the elements of
// "preceding_passes", which are lists without a name.
QStringList text_list_of(const Json &list)
{
    if (!list.is_array())
        refuse(QStringLiteral("An argument list is not a list."));
    QStringList texts;
    for (const Json &text : list) {
        if (!text.is_string())
            refuse(QStringLiteral("An argument is not a text."));
        texts.append(QString::fromStdString(text.get<std::string>()));
    }
    return texts;
}

PlannedTask task_of(const Json &json)
{
    if (!json.is_object())
        refuse(QStringLiteral("A task is not an object."));
    PlannedTask task;
    task.args = text_list_of(member(json, "args"));
    task.duration = number_member(json, "duration");
    task.planned_output = string_member(json, "planned_output");
    for (const Json &pass : array_member(json, "preceding_passes"))
        task.preceding_passes.append(text_list_of(pass));
    // Written only for a series of images.
    if (json.contains("image_series")) {
        const Json &images = object_member(json, "image_series");
        const quint64 digits = unsigned_member(images, "digits");
        // Checked while still a quint64, before the cast to int below. A number of 18 digits still
        // fits into a qint64, one of 19 may not.
        if (digits < 1 || digits > 18)
            refuse(QStringLiteral("\"digits\" is out of range."));
        const Json &limit = member(images, "limit");
        // The limit is stored signed, so an unsigned value above the largest qint64, such as
        // 9223372036854775808, would turn negative when converted. null passes and becomes an
        // absent limit.
        if (!limit.is_null() &&
            (!limit.is_number_unsigned() ||
             limit.get<quint64>() > quint64(std::numeric_limits<qint64>::max())))
            refuse(QStringLiteral("\"limit\" is not a whole number."));
        task.image_series = ImageSeries{
            .planned = string_member(images, "planned"),
            .digits = int(digits),
            .limit = limit.is_null() ? std::nullopt : std::optional<qint64>(limit.get<qint64>()),
        };
    }
    return task;
}

// Rebuilds what entry_json wrote, with the state exactly as stored: a job saved as "running" comes
// back as Running, and turning it into Interrupted is left to the caller.
QueueEntry entry_of(const Json &json)
{
    if (!json.is_object())
        refuse(QStringLiteral("A job is not an object."));
    QueueEntry entry;
    entry.id = id_member(json, "id");
    entry.page = string_member(json, "page");
    entry.input = string_member(json, "input");
    entry.output = string_member(json, "output");
    const std::optional<JobOutputKind> kind =
        value_of(KIND_KEYS, string_member(json, "output_kind"));
    if (!kind)
        refuse(QStringLiteral("A job has an unknown output kind."));
    entry.output_kind = *kind;
    const std::optional<QueueState> state = value_of(STATE_KEYS, string_member(json, "state"));
    if (!state)
        refuse(QStringLiteral("A job has an unknown state."));
    entry.state = *state;
    entry.message = string_member(json, "message");
    // A value above 100 is cut to 100 rather than refused; a negative one has already been refused
    // by number_member.
    entry.progress = std::min(number_member(json, "progress"), 100.0);

    // The key has to be present, and null means that no run has claimed an output. device and file
    // are required for a claim, as they tell which file it was.
    const Json &claimed = member(json, "claimed");
    if (!claimed.is_null()) {
        if (!claimed.is_object())
            refuse(QStringLiteral("\"claimed\" is not an object."));
        entry.claimed = ClaimedOutput{
            .path = string_member(claimed, "path"),
            .identity = {.device = unsigned_member(claimed, "device"),
                         .file = unsigned_member(claimed, "file"),
                         // Kept since the birth was recorded; older files lack it.
                         .born = claimed.contains("born") ? unsigned_member(claimed, "born") : 0}};
    }

    // Kept since the inputs' identities were recorded; older files lack them.
    if (json.contains("input_files")) {
        for (const Json &file : array_member(json, "input_files")) {
            if (!file.is_object())
                refuse(QStringLiteral("An input file is not an object."));
            entry.recorded_inputs.push_back(RecordedInput{
                .path = string_member(file, "path"),
                .identity = string_member(file, "identity"),
            });
        }
    }

    const Json &plan = object_member(json, "plan");
    for (const Json &task : array_member(plan, "tasks"))
        entry.plan.tasks.push_back(task_of(task));
    // A QueueEntry stands for one task by definition, so a plan with none or with several is
    // refused instead of being split or cut.
    if (entry.plan.tasks.size() != 1)
        refuse(QStringLiteral("A job has not exactly one task."));
    // The file holds the output and its kind once, at the level of the job; the plan gets its
    // copies from there.
    entry.plan.output = entry.output;
    entry.plan.output_kind = entry.output_kind;
    entry.plan.working_folder = string_member(plan, "working_folder");
    entry.plan.adds_overwrite =
        typed_member(plan, "adds_overwrite", &Json::is_boolean, "true or false").get<bool>();
    // The order of the list is kept, because kept_files is matched by position with the plan's
    // temporary files.
    for (const Json &file : array_member(plan, "temporary_files")) {
        if (!file.is_object())
            refuse(QStringLiteral("A temporary file is not an object."));
        entry.kept_files.push_back(KeptTemporaryFile{
            .path = string_member(file, "path"),
            .folder = string_member(file, "folder"),
            .suffix = string_member(file, "suffix"),
            .content = QByteArray::fromBase64(string_member(file, "content").toLatin1()),
        });
    }
    return entry;
}

} // namespace

// entries are written in the order given, which is the queue's order. next_id is stored too, so
// that the id of a removed last job is not given out again after a restart.
QByteArray queue_file_text(const std::vector<QueueEntry> &entries, quint64 next_id)
{
    Json jobs = Json::array();
    for (const QueueEntry &entry : entries)
        jobs.push_back(entry_json(entry));
    Json json = Json::object();
    json[FORMAT_KEY] = FORMAT_NAME;
    json[VERSION_KEY] = VERSION;
    json["next_id"] = next_id;
    json["jobs"] = std::move(jobs);
    try {
        // Encoding throws for a string that is not valid UTF-8; the library's exception is turned
        // into the QueueFileError that callers expect.
        return QByteArray::fromStdString(json.dump(2, ' ', true));
    } catch (const nlohmann::json::exception &error) {
        refuse(QStringLiteral("Cannot encode the queue: %1").arg(QString::fromUtf8(error.what())));
    }
}

QueueFileContent parse_queue_file(const QByteArray &bytes)
{
    if (!is_valid_utf8(bytes))
        refuse(QStringLiteral("It is not UTF-8 text."));
    // Runs on the raw bytes before the parser, so that a deeply nested text is turned away before
    // any tree is built from it.
    if (json_nests_deeper_than(bytes, MAX_QUEUE_FILE_DEPTH))
        refuse(QStringLiteral("It is nested deeper than a queue file."));
    // With exceptions switched off, a syntax error gives a discarded value, which is tested next,
    // instead of a throw of the library's own type.
    const Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded())
        refuse(QStringLiteral("It is not JSON."));
    // The object test has to come first: value() throws when called on anything else. A missing
    // format key yields null, which differs from the name and is refused as well.
    if (!json.is_object() || json.value(FORMAT_KEY, Json()) != FORMAT_NAME)
        refuse(QStringLiteral("It is not a queue file."));
    const Json &version = member(json, VERSION_KEY);
    if (version != VERSION)
        refuse(QStringLiteral("It is a queue file of another version."));

    QueueFileContent content;
    content.next_id = id_member(json, "next_id");
    // One bad job refuses the whole file, since the exception leaves before content is returned.
    for (const Json &job : array_member(json, "jobs")) {
        QueueEntry entry = entry_of(job);
        // Jobs are found by id alone, so a duplicate would make calls for one job reach another.
        for (const QueueEntry &earlier : content.entries) {
            if (earlier.id == entry.id)
                refuse(QStringLiteral("Two jobs have the id %1.").arg(entry.id));
        }
        // Corrects a next_id that lags behind the jobs: with a stored 5 and a job 7, it becomes 8.
        if (entry.id >= content.next_id)
            content.next_id = entry.id + 1;
        content.entries.push_back(std::move(entry));
    }
    // Reached with 0 only when there are no jobs, as any job has raised it to at least 1 above.
    if (content.next_id == 0)
        content.next_id = 1;
    return content;
}

} // namespace reelsmith
