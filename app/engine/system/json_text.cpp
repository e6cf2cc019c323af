#include "app/engine/system/json_text.h"

namespace reelsmith {

QString json_text(const Json &object, const std::string &key, NonText non_text)
{
    if (!object.is_object())
        return QString();
    const auto found = object.find(key);
    if (found == object.end() || (!found->is_string() && non_text == NonText::empty))
        return QString();
    return QString::fromStdString(found->get<std::string>());
}

} // namespace reelsmith
