#pragma once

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

} // namespace reelsmith
