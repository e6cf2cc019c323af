#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>
#include <string>

namespace reelsmith {

// The settings folder: "Reelsmith" inside %APPDATA% when that is set, else inside the home
// folder. Created (with its parents) on every call.
QString _config_dir();

// Full path of config.json inside the settings folder.
QString _config_file();

// The settings as an ordered object; an empty object when the file is missing or unreadable.
nlohmann::ordered_json _load_config();

// The settings in the bytes of a config.json; an empty object when they are not ours to read
// (invalid UTF-8 or JSON, not an object, nested deeper than settings ever are).
nlohmann::ordered_json _parse_config(QByteArray bytes);

// The written form: two-space indent, non-ASCII as \u escapes, no trailing line break. Throws
// std::runtime_error when the settings cannot be encoded.
std::string _config_text(const nlohmann::ordered_json &config);

// The chosen FFmpeg folder, or an empty string.
QString get_custom_ffmpeg_dir();

// Remembers the chosen FFmpeg folder; other keys are kept in their order. Throws
// std::runtime_error, whose what() tells why, on failure, and also without writing anything when
// a settings file is there but cannot be read (a folder, a FIFO, no permission).
void set_custom_ffmpeg_dir(const QString &folder);

// What the application remembers between runs besides the FFmpeg folder, each written like it
// (atomically, other keys kept in their order, refused without writing when the file is there but
// cannot be read; std::runtime_error on failure). A writer that would store what the file already
// holds does not write.
//
// "last_folders": {"<page key>.<dialog>": folder} -- the folder each file or folder dialog last
// showed a choice in, where it opens next time.
QString get_last_folder(const QString &dialog);
void set_last_folder(const QString &dialog, const QString &folder);

// "output_folders": {"<page key>": folder} -- the output folder the user chose or typed on a page.
// An empty folder removes the page's entry.
QString get_output_folder(const QString &page);
void set_output_folder(const QString &page, const QString &folder);

// "preset": the name of the preset last chosen on the Presets page.
QString get_chosen_preset();
void set_chosen_preset(const QString &name);

// "jobs_at_once": how many ffmpeg jobs run at the same time ("Run up to N jobs at once"), also the
// files of a batch started from a page. 1 when unset or unreadable; always within 1 and the number
// of cores (QThread::idealThreadCount()), a stored value outside is brought inside.
int get_jobs_at_once();
void set_jobs_at_once(int count);

// The most jobs that may run at once: the number of cores, at least 1.
int max_jobs_at_once();
// count brought within 1 and max_jobs_at_once().
int clamped_jobs_at_once(qint64 count);

} // namespace reelsmith
