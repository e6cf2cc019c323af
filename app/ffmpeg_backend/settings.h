#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace reelsmith {

// The settings folder: "Reelsmith" inside %APPDATA% when that is set, else inside the home
// folder. Created (with its parents) on every call.
QString _config_dir();

// Full path of config.json inside the settings folder.
QString _config_file();

// The settings as an ordered object; an empty object when the file is missing or unreadable.
nlohmann::ordered_json _load_config();

// Rewrites config.json in its written form. Throws std::runtime_error when it cannot.
void _save_config(const nlohmann::ordered_json &config);

// The chosen FFmpeg folder, or an empty string.
QString get_custom_ffmpeg_dir();

// Remembers the chosen FFmpeg folder; other keys are kept in their order. Throws on failure.
void set_custom_ffmpeg_dir(const QString &folder);

} // namespace reelsmith
