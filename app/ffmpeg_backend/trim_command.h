#pragma once

#include <QString>
#include <QStringList>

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

QStringList build_trim_command(const TrimOptions &options);

} // namespace reelsmith
