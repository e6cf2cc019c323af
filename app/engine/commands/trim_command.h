#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace reelsmith {

// Command builders return ffmpeg's arguments without the program and without the "-y"
// "-hide_banner" prefix that the job runners add.

// Every member has an initialiser so that callers may leave any of them out of a designated
// initialiser list without -Wmissing-field-initializers. Empty times are not passed.
struct TrimOptions
{
    QString input_path = {};
    QString output_path = {};
    QString start_time = {};
    QString end_time = {};
    QString duration = {};
    bool copy_codec = true;
};

// A stream copy keeps every picture, sound and subtitle stream of the input; a re-encoding lets
// ffmpeg choose its streams.
QStringList build_trim_command(const TrimOptions &options);

// The seconds of a time as ffmpeg reads the values of "-ss", "-to" and "-t": [-][HH:]MM:SS or
// [-]S, each with an optional fraction (".5") and unit ("s", "ms", "us"). Absent for a text that
// ffmpeg would not read either.
std::optional<double> parse_ffmpeg_time(const QString &text);

// Refuses, with a UserError naming the file's length, a cut that would hold nothing: a start at or
// past the end of a file that lasts file_duration seconds (unknown when not above 0), an end not
// after the start (an empty start is 0), or, without an end, a duration not above 0. The end wins
// over the duration, as in the argument list. A time that parse_ffmpeg_time cannot read is left
// for ffmpeg to judge.
void refuse_empty_trim(const TrimOptions &options, double file_duration);

} // namespace reelsmith
