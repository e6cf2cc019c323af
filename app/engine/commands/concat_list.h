#pragma once

#include "app/engine/system/platform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace reelsmith {

// The text of ffmpeg's concat list for paths, in order: one line "file '<path>'" per path, every
// single quote of the path written as '\'' (close the quote, an escaped quote, open it again),
// UTF-8 without a byte-order mark, each line ended by "\n" ("\r\n" on Windows).
QByteArray concat_list_text(const QStringList &paths, Platform platform = host_platform());

// A concat list written for one stream-copy merge. The file gets a new name of its own in the
// folder, starting with "ffmpeg_concat" and ending with ".txt"; it is created exclusively (never
// over an existing file or link) and is readable and writable by its owner only. It is removed
// when the object goes, or earlier with remove().
class ConcatListFile
{
public:
    // Writes the list of paths into folder (the system's temporary folder when empty). Throws
    // UserError when a path holds a line feed or a carriage return (ffmpeg's list reader ends a
    // line at either, so the rest of the path would be read as a directive of its own), and
    // "Could not write the file list: " with the system's reason when the file cannot be written.
    static std::unique_ptr<ConcatListFile> write(const QStringList &paths,
                                                 const QString &folder = QString(),
                                                 Platform platform = host_platform());

    ~ConcatListFile();
    ConcatListFile(const ConcatListFile &) = delete;
    ConcatListFile &operator=(const ConcatListFile &) = delete;

    const QString &path() const { return _path; }

    // Removes the file now; later calls, and the destructor, do nothing more.
    void remove();

private:
    explicit ConcatListFile(const QString &path);

    QString _path;
    bool _removed = false;
};

} // namespace reelsmith
