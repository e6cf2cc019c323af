#pragma once

#include <QString>

namespace reelsmith {

// The rules that differ between Windows and everything else are decided by the functions below,
// which take the platform as a parameter, so the rules of both can be checked on any host.
enum class Platform { Windows, Posix };

constexpr Platform host_platform()
{
#ifdef Q_OS_WIN
    return Platform::Windows;
#else
    return Platform::Posix;
#endif
}

// "ffmpeg" -> "ffmpeg.exe" on Windows, unchanged elsewhere.
QString executable_name(const QString &tool, Platform platform = host_platform());

// Joins a folder and a name with the platform's separator (no doubled separator).
QString join_path(const QString &folder, const QString &name, Platform platform = host_platform());

// Last path component ("clip.mp4" for "/a/clip.mp4"; both separators count on Windows).
QString file_name_of(const QString &path, Platform platform = host_platform());

// The path without its last component; "." for a bare name. Separators are kept as written.
QString parent_of(const QString &path, Platform platform = host_platform());

// Absolute against current_dir, with ".", ".." and repeated separators removed lexically (links
// are not resolved). On Windows the result uses "\" and keeps its letter case.
QString absolute_clean_path(const QString &path,
                            Platform platform = host_platform(),
                            const QString &current_dir = QString());

// absolute_clean_path, then lower-cased on Windows: the form in which two paths are compared.
QString normalised_path(const QString &path,
                        Platform platform = host_platform(),
                        const QString &current_dir = QString());

// "/" -> "\" on Windows, doubled separators collapsed and a trailing separator dropped (a bare root
// keeps its separator).
QString native_path(const QString &path, Platform platform = host_platform());

} // namespace reelsmith
