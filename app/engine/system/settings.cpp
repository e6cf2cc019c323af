#include "app/engine/system/settings.h"

#include "app/engine/system/json_text.h"
#include "app/engine/system/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace reelsmith {

namespace {

const QString SETTINGS_FOLDER_NAME = QStringLiteral("Reelsmith");
const QString SETTINGS_FILE_NAME = QStringLiteral("config.json");
constexpr const char *FFMPEG_DIR_KEY = "ffmpeg_dir";
constexpr const char *LAST_FOLDERS_KEY = "last_folders";
constexpr const char *OUTPUT_FOLDERS_KEY = "output_folders";
constexpr const char *PRESET_KEY = "preset";
constexpr const char *JOBS_AT_ONCE_KEY = "jobs_at_once";

// The folder that holds the settings folder: %APPDATA% when it is defined, else the home folder.
QString settings_base()
{
    if (qEnvironmentVariableIsSet("APPDATA"))
        return qEnvironmentVariable("APPDATA");
    return QDir::homePath();
}

QString settings_folder_path()
{
    return native_path(join_path(settings_base(), SETTINGS_FOLDER_NAME));
}

// Creates the settings folder with its parents; false when it is not a folder afterwards.
bool create_settings_folder(const QString &folder)
{
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

const QByteArray UTF8_BYTE_ORDER_MARK = QByteArrayLiteral("\xEF\xBB\xBF");

// Settings never nest; a file nested deeper than this is not one of ours. Rewriting a file nested
// tens of thousands deep overflowed the stack in the recursive writer.
constexpr int MAX_SETTINGS_DEPTH = 100;

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// The bytes of the settings file at path; absent when it cannot be read, with the reason in
// *reason. Only a regular file is opened: a FIFO would block the reader until someone writes.
std::optional<QByteArray> read_settings_file(const QString &path, QString *reason)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *reason = QStringLiteral("No such file");
        return std::nullopt;
    }
    if (!info.isFile()) {
        *reason = QStringLiteral("Not a regular file");
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

} // namespace

QString _config_dir()
{
    const QString folder = settings_folder_path();
    create_settings_folder(folder);
    return folder;
}

QString _config_file()
{
    return join_path(_config_dir(), SETTINGS_FILE_NAME);
}

nlohmann::ordered_json _load_config()
{
    QString reason;
    const std::optional<QByteArray> bytes = read_settings_file(_config_file(), &reason);
    if (!bytes)
        return nlohmann::ordered_json::object();
    return _parse_config(*bytes);
}

nlohmann::ordered_json _parse_config(QByteArray bytes)
{
    const nlohmann::ordered_json empty = nlohmann::ordered_json::object();
    // Older Windows editors start a UTF-8 file with a byte-order mark; it is not part of the JSON.
    // The parser would skip a second one on its own; that is no file of ours.
    if (bytes.startsWith(UTF8_BYTE_ORDER_MARK))
        bytes.remove(0, UTF8_BYTE_ORDER_MARK.size());
    if (bytes.startsWith(UTF8_BYTE_ORDER_MARK) || !is_valid_utf8(bytes) ||
        json_nests_deeper_than(bytes, MAX_SETTINGS_DEPTH))
        return empty;

    nlohmann::ordered_json config =
        nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (config.is_discarded() || !config.is_object())
        return empty;
    return config;
}

std::string _config_text(const nlohmann::ordered_json &config)
{
    try {
        return config.dump(2, ' ', true);
    } catch (const nlohmann::json::exception &error) {
        fail(QStringLiteral("Cannot encode the settings: %1").arg(QString::fromUtf8(error.what())));
    }
}

QString get_custom_ffmpeg_dir()
{
    // Only a hand-edited file can hold something other than a string here; it counts as no choice.
    return json_text(_load_config(), FFMPEG_DIR_KEY);
}

namespace {

// Rewrites config.json in its written form. Throws std::runtime_error when it cannot.
void save_config(const nlohmann::ordered_json &config)
{
    const QString folder = settings_folder_path();
    if (!create_settings_folder(folder))
        fail(QStringLiteral("Cannot create the settings folder %1.").arg(folder));

    const std::string text = _config_text(config);

    // The new text replaces the old file only once complete: a crash or a full disk during the
    // write leaves the old settings whole, and a reader never sees half a file. A link to the
    // settings file keeps pointing where it did.
    const QString path = join_path(folder, SETTINGS_FILE_NAME);
    const QString reason =
        write_file_atomically(path, QByteArray(text.data(), qsizetype(text.size())));
    if (!reason.isEmpty())
        fail(QStringLiteral("Cannot write the settings file %1: %2").arg(path, reason));
}

// Reads the settings, lets change edit them and writes them back when that changed anything. A
// file that is there but cannot be read may hold other keys: writing only the edited ones would
// lose them, so nothing is written then.
void update_config(const std::function<void(nlohmann::ordered_json &config)> &change)
{
    const QString path = _config_file();
    QString reason;
    const std::optional<QByteArray> bytes = read_settings_file(path, &reason);
    if (!bytes && QFileInfo::exists(path)) {
        fail(QStringLiteral("Cannot read the settings file %1 (%2); it was left as it is.")
                 .arg(path, reason));
    }
    nlohmann::ordered_json config =
        bytes ? _parse_config(*bytes) : nlohmann::ordered_json::object();
    const nlohmann::ordered_json before = config;
    change(config);
    if (config != before)
        save_config(config);
}

// The object under key, made one first when it is missing or something else.
nlohmann::ordered_json &object_member(nlohmann::ordered_json &config, const char *key)
{
    nlohmann::ordered_json &member = config[key];
    if (!member.is_object())
        member = nlohmann::ordered_json::object();
    return member;
}

QString nested_string(const char *group, const QString &name)
{
    const nlohmann::ordered_json config = _load_config();
    const auto found = config.find(group);
    if (found == config.end())
        return QString();
    return json_text(*found, name.toStdString());
}

void set_nested_string(const char *group, const QString &name, const QString &value)
{
    update_config([&](nlohmann::ordered_json &config) {
        if (value.isEmpty()) {
            // Forgetting adds nothing: no group is made for it.
            const auto found = config.find(group);
            if (found != config.end() && found->is_object())
                found->erase(name.toStdString());
            return;
        }
        object_member(config, group)[name.toStdString()] = value.toStdString();
    });
}

} // namespace

void set_custom_ffmpeg_dir(const QString &folder)
{
    update_config(
        [&](nlohmann::ordered_json &config) { config[FFMPEG_DIR_KEY] = folder.toStdString(); });
}

QString get_last_folder(const QString &dialog)
{
    return nested_string(LAST_FOLDERS_KEY, dialog);
}

void set_last_folder(const QString &dialog, const QString &folder)
{
    set_nested_string(LAST_FOLDERS_KEY, dialog, folder);
}

QString get_output_folder(const QString &page)
{
    return nested_string(OUTPUT_FOLDERS_KEY, page);
}

void set_output_folder(const QString &page, const QString &folder)
{
    set_nested_string(OUTPUT_FOLDERS_KEY, page, folder);
}

QString get_chosen_preset()
{
    return json_text(_load_config(), PRESET_KEY);
}

void set_chosen_preset(const QString &name)
{
    update_config([&](nlohmann::ordered_json &config) { config[PRESET_KEY] = name.toStdString(); });
}

int get_jobs_at_once()
{
    const nlohmann::ordered_json config = _load_config();
    const auto found = config.find(JOBS_AT_ONCE_KEY);
    if (found == config.end() || !found->is_number_integer())
        return 1;
    // Read as a signed number: an unsigned one beyond its range would turn negative.
    if (found->is_number_unsigned())
        return clamped_jobs_at_once(found->get<quint64>() > quint64(INT_MAX)
                                        ? qint64(INT_MAX)
                                        : qint64(found->get<quint64>()));
    return clamped_jobs_at_once(found->get<qint64>());
}

void set_jobs_at_once(int count)
{
    update_config([&](nlohmann::ordered_json &config) {
        config[JOBS_AT_ONCE_KEY] = clamped_jobs_at_once(count);
    });
}

int max_jobs_at_once()
{
    return std::max(1, QThread::idealThreadCount());
}

int clamped_jobs_at_once(qint64 count)
{
    return int(std::clamp<qint64>(count, 1, max_jobs_at_once()));
}

} // namespace reelsmith
