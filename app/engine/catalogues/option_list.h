#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace reelsmith {

// An ordered list of (display label, value) pairs. The first pair is the default; the value alone
// carries the choice, and an empty value leaves the setting to the command builder.
using OptionList = std::vector<std::pair<QString, QString>>;

} // namespace reelsmith
