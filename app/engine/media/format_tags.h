#pragma once

#include "app/engine/process/cancel_flag.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace reelsmith {

// A file's container tags as ffprobe prints them: (name, value) pairs in ffprobe's order, each
// name spelt as ffprobe spells it (Matroska files often carry TITLE, ARTIST ...).
using TagMap = std::vector<std::pair<QString, QString>>;

// The tags under "format" and then "tags" in what ffprobe printed, in print order. Values that
// are not strings are given as their JSON text. Empty when the output is not JSON or either
// member is missing or not an object.
TagMap parse_format_tags(const QByteArray &output);

// Runs ffprobe with "-v" "quiet" "-print_format" "json" "-show_format" and path, waits for it
// at most 15 s and returns the tags it printed. The exit status is not looked at: whatever JSON
// was printed counts. Empty when ffprobe is not found, cannot be started, runs out of time, is
// cancelled (it is then killed) or prints nothing usable.
TagMap read_format_tags(const QString &path, const CancelFlag *cancel = nullptr);

// The value of the tag named exactly name; empty when there is none.
QString tag_value(const TagMap &tags, const QString &name);

// What an edit field for key shows: the tag named key, or, when that is missing or empty, the tag
// named key in upper case (TITLE for title); empty when both are. Other spellings (Title) do not
// count.
QString tag_field_text(const TagMap &tags, const QString &key);

} // namespace reelsmith
