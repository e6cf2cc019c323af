#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>
#include <string>

namespace reelsmith {

// JSON as the engine reads it: members kept in the order the text gives them.
using Json = nlohmann::ordered_json;

// What a member that is there but holds no string gives.
enum class NonText {
    empty, // an empty text, as for a missing member (ffprobe's output, the settings file)
    refuse // nlohmann's type_error, whose what() tells what it holds (an answer of a service)
};

// A string member of a JSON object; empty when the value is no object or the member is missing.
QString json_text(const Json &object, const std::string &key, NonText non_text = NonText::empty);

// Whether bytes are well-formed UTF-8 throughout.
bool is_valid_utf8(const QByteArray &bytes);

// Whether the JSON text nests objects and arrays deeper than limit (brackets inside strings do not
// count). Looked at before parsing a file of the application's own: the recursive parser and
// writer would overflow the stack on a file nested tens of thousands deep.
bool json_nests_deeper_than(const QByteArray &text, int limit);

// Replaces the file at path with bytes atomically: they go into a file beside it, which replaces
// it only once complete, so that a crash or a full disk during the write leaves the old file whole
// and a reader never sees half a file; a link there keeps pointing where it did. Returns the
// system's reason on failure, an empty text on success.
QString write_file_atomically(const QString &path, const QByteArray &bytes);

} // namespace reelsmith
