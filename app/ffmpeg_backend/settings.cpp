#include "app/ffmpeg_backend/settings.h"

#include "app/ffmpeg_backend/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <stdexcept>
#include <string>

namespace reelsmith {

namespace {

const QString SETTINGS_FOLDER_NAME = QStringLiteral("Reelsmith");
const QString SETTINGS_FILE_NAME = QStringLiteral("config.json");
constexpr const char *FFMPEG_DIR_KEY = "ffmpeg_dir";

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

bool starts_with_byte_order_mark(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF");
}

bool is_valid_utf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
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
    const nlohmann::ordered_json empty = nlohmann::ordered_json::object();

    QFile file(_config_file());
    if (!file.open(QIODevice::ReadOnly))
        return empty;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return empty;

    // The parser would skip a byte-order mark silently; the settings file never has one, so a
    // file that starts with it is treated like any other unreadable content.
    if (starts_with_byte_order_mark(bytes) || !is_valid_utf8(bytes))
        return empty;

    nlohmann::ordered_json config =
        nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (config.is_discarded() || !config.is_object())
        return empty;
    return config;
}

void _save_config(const nlohmann::ordered_json &config)
{
    const QString folder = settings_folder_path();
    if (!create_settings_folder(folder))
        fail(QStringLiteral("Cannot create the settings folder %1.").arg(folder));

    std::string text;
    try {
        text = config.dump(2, ' ', true);
    } catch (const nlohmann::json::exception &error) {
        fail(QStringLiteral("Cannot encode the settings: %1").arg(QString::fromUtf8(error.what())));
    }

    const QString path = join_path(folder, SETTINGS_FILE_NAME);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Cannot write the settings file %1: %2").arg(path, file.errorString()));
    const qint64 size = qint64(text.size());
    if (file.write(text.data(), size) != size || !file.flush())
        fail(QStringLiteral("Cannot write the settings file %1: %2").arg(path, file.errorString()));
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Cannot write the settings file %1: %2").arg(path, file.errorString()));
}

QString get_custom_ffmpeg_dir()
{
    const nlohmann::ordered_json config = _load_config();
    const auto found = config.find(FFMPEG_DIR_KEY);
    // Only a hand-edited file can hold something other than a string here; it counts as no choice.
    if (found == config.end() || !found->is_string())
        return QString();
    return QString::fromStdString(found->get<std::string>());
}

void set_custom_ffmpeg_dir(const QString &folder)
{
    nlohmann::ordered_json config = _load_config();
    config[FFMPEG_DIR_KEY] = folder.toStdString();
    _save_config(config);
}

} // namespace reelsmith
