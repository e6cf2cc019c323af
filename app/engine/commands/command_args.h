#pragma once

#include <QString>
#include <QStringList>

namespace reelsmith {

// Shell-like word splitting of typed ffmpeg arguments: both quote kinds group, backslashes are
// ordinary characters (Windows paths survive), an unquoted "#" starts a comment to the end of its
// line. Throws UserError when a quote is left open.
QStringList split_command_args(const QString &extra_args);

} // namespace reelsmith
