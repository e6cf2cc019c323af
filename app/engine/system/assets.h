#pragma once

#include <QString>

namespace reelsmith {

// The folder that holds the assets for a program in program_dir: "assets" beside the program (a
// build folder, or Windows, where the files lie beside the executable), else the installed
// "../share/reelsmith/assets" when that folder exists.
QString asset_folder(const QString &program_dir);

// Full path of an asset: the asset folder of the running program, then name. The file need not
// exist.
QString _asset_path(const QString &name);

} // namespace reelsmith
