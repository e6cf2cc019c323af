#pragma once

#include "app/engine/process/cancel_flag.h"
#include "app/engine/process/job_plan.h"

#include <QFile>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace reelsmith {

// Which file a directory entry is: the device, the inode and the moment the file was made (on
// Windows the volume serial number and the file index, whose sequence number changes when an
// index is reused). A name that is reused by another file gets another identity, also when the
// file system hands the new file the inode of one just removed, as ext4 does.
struct FileIdentity
{
    quint64 device = 0;
    quint64 file = 0;
    // Nanoseconds from 1970 to the file's birth; 0 where the file system does not keep it (and on
    // Windows, where the file index tells files apart).
    quint64 born = 0;

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;

    // Whether other is the same file, where either side may not know its birth (a claim kept by
    // an older version of the queue file): then the device and the inode decide.
    bool is_same_file(const FileIdentity &other) const
    {
        return device == other.device && file == other.file &&
               (born == 0 || other.born == 0 || born == other.born);
    }
};

// The identity of the regular file at path, not following a link at its end; absent when the entry
// there is missing, a link, a folder or anything else.
std::optional<FileIdentity> regular_file_identity(const QString &path);

// The name of a job's output, claimed right before ffmpeg starts: the empty file the job created
// there, held open until the claim ends, so that its identity cannot pass to another file (a
// file number is reused as soon as its file is gone).
class OutputClaim
{
public:
    // Creates path as a new empty file, failing rather than opening anything that stands there (a
    // file, a folder, a link even dangling), so that no other writer can have the name while the
    // job runs and ffmpeg writes into the job's own file. A creation that fails on a name the
    // planner refuses (refuse_unusable_output: taken, too long) gives its refusal; any other
    // reason not to create it claims nothing (ffmpeg then meets that reason itself).
    explicit OutputClaim(const QString &path);
    ~OutputClaim();
    OutputClaim(const OutputClaim &) = delete;
    OutputClaim &operator=(const OutputClaim &) = delete;

    // The name claimed.
    const QString &path() const { return _path; }
    // The planner's "already exists" refusal when the name was taken; empty otherwise.
    const QString &refusal() const { return _refusal; }
    // Whether the job created the file.
    bool created() const { return _created.has_value(); }
    // The identity of the file the job created; absent when it created none.
    const std::optional<FileIdentity> &identity() const { return _created; }
    // Whether the entry at the name is still the job's file (not a file that took its place).
    bool holds_the_name() const;
    // Removes the job's file when the entry at the name is still that file, never another one;
    // true when it was removed.
    bool remove();

private:
    QString _path;
    QString _refusal;
    std::optional<FileIdentity> _created;
    std::unique_ptr<QFile> _file;
};

// The planner's "already exists" refusal of the first image of series whose name is taken now (by
// any directory entry); empty when the series may write every one of its names.
QString taken_series_refusal(const ImageSeries &series);

// Whether the media file at path holds not a single packet: true when ffprobe finds none or cannot
// read the file at all, false when it reads one, absent when no ffprobe was found (or cancel was
// set). Reads only up to the first packet, so it is quick for a file of any length.
std::optional<bool> holds_no_packet(const QString &path, const CancelFlag *cancel = nullptr);

} // namespace reelsmith

Q_DECLARE_METATYPE(reelsmith::FileIdentity)
