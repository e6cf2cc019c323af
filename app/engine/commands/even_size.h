#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace reelsmith {

// The filters that bring a picture of the probed size to an even size before a 4:2:0 format
// (x264 and x265 refuse odd sizes in 4:2:0): a crop to the even size below, the odd column and
// row dropped. A side of one pixel has nothing to drop; it is first padded to two. Empty when the
// size is even or unknown.
QString even_size_filters(const std::optional<QSize> &size);

// Whether pixel_format, as ffmpeg names it, is a 4:2:0 format.
bool is_420_pixel_format(const QString &pixel_format);

// filter added at the end of the first "-vf" (or "-filter:v") chain of args, so that it sees what
// that chain made; a new "-vf" at the end when there is none.
QStringList end_video_filter_with(QStringList args, const QString &filter);

} // namespace reelsmith
