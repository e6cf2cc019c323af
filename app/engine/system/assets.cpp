/*
 * Locates the assets folder from where the running executable lies and builds paths within it.
 */
#include "app/engine/system/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace reelsmith {

QString asset_folder(const QString &program_dir)
{
    const QString beside = program_dir + QStringLiteral("/assets");
    const QString installed = program_dir + QStringLiteral("/../share/reelsmith/assets");
    // The installed folder is chosen only if it exists; when neither does, the path beside the
    // program is returned.
    if (!QFileInfo(beside).isDir() && QFileInfo(installed).isDir())
        return QDir::cleanPath(installed);
    return beside;
}

QString _asset_path(const QString &name)
{
    return asset_folder(QCoreApplication::applicationDirPath()) + QLatin1Char('/') + name;
}

} // namespace reelsmith
