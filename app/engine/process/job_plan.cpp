#include "app/engine/process/job_plan.h"

#include <QFile>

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

} // namespace reelsmith
