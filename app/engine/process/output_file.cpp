#include "app/engine/process/output_file.h"

#include "app/engine/commands/output_paths.h"
#include "app/engine/commands/screenshot_command.h"
#include "app/engine/media/probe.h"
#include "app/engine/system/user_error.h"

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif
#endif

namespace reelsmith {

namespace {

// Time limit of the packet check; it reads a container's header and one packet.
constexpr int PACKET_CHECK_TIMEOUT_MS = 15000;

// The planner's refusal of path, when it has one now.
QString refusal_of(const QString &path)
{
    try {
        refuse_unusable_output(path);
    } catch (const UserError &error) {
        return error.message();
    }
    return QString();
}

#ifdef Q_OS_WIN
std::optional<FileIdentity> identity_of_handle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}
#elif defined(Q_OS_LINUX)
// statx, for the birth time that stat does not give; dirfd and name as statx takes them (an empty
// name with AT_EMPTY_PATH: the open file dirfd).
std::optional<FileIdentity> identity_at(int dirfd, const char *name, int flags)
{
    struct statx status
    {
    };
    if (::statx(dirfd, name, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &status) != 0 ||
        !(status.stx_mask & STATX_TYPE) || !S_ISREG(status.stx_mode))
        return std::nullopt;
    const quint64 born =
        (status.stx_mask & STATX_BTIME)
            ? quint64(status.stx_btime.tv_sec) * 1000000000u + status.stx_btime.tv_nsec
            : 0;
    return FileIdentity{quint64(makedev(status.stx_dev_major, status.stx_dev_minor)),
                        quint64(status.stx_ino),
                        born};
}
#else
std::optional<FileIdentity> identity_of_status(const struct stat &status)
{
    if (!S_ISREG(status.st_mode))
        return std::nullopt;
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}
#endif

// The identity of the file that file has open.
std::optional<FileIdentity> identity_of_open_file(QFile &file)
{
#ifdef Q_OS_WIN
    return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())));
#elif defined(Q_OS_LINUX)
    return identity_at(file.handle(), "", AT_EMPTY_PATH);
#else
    struct stat status
    {
    };
    if (::fstat(file.handle(), &status) != 0)
        return std::nullopt;
    return identity_of_status(status);
#endif
}

} // namespace

std::optional<FileIdentity> regular_file_identity(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
#ifdef Q_OS_WIN
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()),
                                      0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr,
                                      OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::optional<FileIdentity> identity = identity_of_handle(handle);
    CloseHandle(handle);
    return identity;
#elif defined(Q_OS_LINUX)
    return identity_at(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW);
#else
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return identity_of_status(status);
#endif
}

OutputClaim::OutputClaim(const QString &path)
    : _path(path)
{
    auto file = std::make_unique<QFile>(path);
    // NewOnly: an exclusive creation (O_EXCL, CREATE_NEW), which fails on anything that stands at
    // the name (also a dangling link) and on a name too long for a file: the planner's reasons, so
    // it is asked only once the creation has failed.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // A taken or too long name is refused; any other reason is ffmpeg's to report.
        _refusal = refusal_of(path);
        return;
    }
    _created = identity_of_open_file(*file);
    if (!_created) {
        file->remove();
        return;
    }
    _file = std::move(file);
}

OutputClaim::~OutputClaim() = default;

bool OutputClaim::holds_the_name() const
{
    return _created && regular_file_identity(_path) == _created;
}

bool OutputClaim::remove()
{
    // The file is still open here, so no other file can have its identity (on Windows the file
    // index carries a sequence number that changes when an index is reused, and a file that is
    // open cannot be removed).
    if (!holds_the_name())
        return false;
#ifdef Q_OS_WIN
    _file->close();
#endif
    return QFile::remove(_path);
}

QString taken_series_refusal(const ImageSeries &series)
{
    const QString taken = first_taken_series_image(series.planned, series.digits, series.limit);
    return taken.isEmpty() ? QString() : refusal_of(taken);
}

std::optional<bool> holds_no_packet(const QString &path, const CancelFlag *cancel)
{
    const std::optional<ToolRun> run = run_ffprobe_json({QStringLiteral("-read_intervals"),
                                                         QStringLiteral("%+#1"),
                                                         QStringLiteral("-show_entries"),
                                                         QStringLiteral("packet=stream_index")},
                                                        path,
                                                        PACKET_CHECK_TIMEOUT_MS,
                                                        cancel);
    if (!run || !run->finished())
        return std::nullopt;
    // An output without packets in a container that needs them (Matroska, MP3) is unreadable.
    if (!run->succeeded())
        return true;
    const Json document = Json::parse(run->output.begin(), run->output.end(), nullptr, false);
    if (!document.is_object())
        return true;
    const auto packets = document.find("packets");
    return packets == document.end() || !packets->is_array() || packets->empty();
}

} // namespace reelsmith
