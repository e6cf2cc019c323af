#include "app/engine/process/job_plan.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/system/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace reelsmith {

TemporaryFile::TemporaryFile(const QString &path)
    : _path(path)
{
}

TemporaryFile::~TemporaryFile()
{
    remove();
}

void TemporaryFile::remove()
{
    // Once only: a later file of the same name is none of this object's business.
    if (_removed)
        return;
    _removed = true;
    QFile::remove(_path);
}

std::shared_ptr<TemporaryFile> create_temporary_file(const QString &folder,
                                                     const QString &name_template,
                                                     const QByteArray &content,
                                                     const QString &failure)
{
    const QString where = folder.isEmpty() ? temporary_folder() : folder;
    // QTemporaryFile creates the file with O_CREAT | O_EXCL (CREATE_NEW on Windows) and mode 0600,
    // trying further random names while one is taken.
    QTemporaryFile file(QDir(where).filePath(name_template));
    file.setAutoRemove(false);
    if (!file.open())
        throw UserError(failure + file.errorString());

    // From here on the file exists: its owner removes it whatever happens next.
    auto created = std::make_shared<TemporaryFile>(file.fileName());
    if (file.write(content) != content.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        throw UserError(failure + reason);
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw UserError(failure + file.errorString());
    return created;
}

QString output_folder(const QString &output, JobOutputKind kind)
{
    if (output.isEmpty())
        return QString();
    const QFileInfo info(output);
    return kind == JobOutputKind::File ? info.absolutePath()
                                       : QDir::cleanPath(info.absoluteFilePath());
}

} // namespace reelsmith
