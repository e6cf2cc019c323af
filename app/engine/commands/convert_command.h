#pragma once

#include <QMap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace reelsmith {

// Output extensions that carry sound only, and pictures only; every other one carries both.
extern const QSet<QString> AUDIO_ONLY_EXTENSIONS;
extern const QSet<QString> VIDEO_ONLY_EXTENSIONS;

// The codecs chosen for "Auto (compatible)", by lower-case output extension.
extern const QMap<QString, QString> DEFAULT_VIDEO_CODEC_BY_EXTENSION;
extern const QMap<QString, QString> DEFAULT_AUDIO_CODEC_BY_EXTENSION;

bool _has_video_output(const QString &extension);
bool _has_audio_output(const QString &extension);

// The automatic codec for an output extension; "" when the output has no such stream or the
// extension has no default.
QString _auto_video_codec(const QString &extension);
QString _auto_audio_codec(const QString &extension);

// The choices of one conversion. Empty texts add no option; values are passed on unchecked.
struct ConvertOptions
{
    QString input_path = {};
    QString output_path = {};
    QString video_codec = {};
    QString audio_codec = {};
    QString video_bitrate = {};
    QString audio_bitrate = {};
    QString resolution = {};
    QString frame_rate = {};
    QString sample_rate = {};
    QString channels = {};
    QString preset = {};
    QString crf = {};
    QString extra_args = {};
    bool burn_subtitles = false;
    QString subtitle_path = {};
    std::optional<int> subtitle_stream_index = {};
    QString subtitle_codec = QStringLiteral("subrip");
    std::optional<int> video_stream_index = {};
    // The probed picture size and pixel format of the main video stream; absent or empty when
    // unknown.
    std::optional<QSize> video_size = {};
    QString video_pixel_format = {};
};

// ffmpeg's arguments for one conversion (without the program and the "-y" "-hide_banner"
// prefix). Throws UserError when subtitles are to be burnt into an output without video, when
// the output's container cannot hold an encoder it would write (REFUSED_CODECS_BY_EXTENSION), or
// when extra_args leaves a quote open.
//
// x264 and x265 refuse an odd size in 4:2:0. When one of them writes the picture, no size is
// chosen (resolution or a typed -s), the output is 4:2:0 (a typed -pix_fmt, else the probed
// format) and the probed size is odd, the picture is brought to the even size below
// (even_size_filters): after the subtitles filter in the same -vf, after the overlay of
// image-based subtitles, else in a -vf of its own. A -vf or -filter_complex typed among the extra
// arguments without burning is the user's own chain and is left as it is.
QStringList build_convert_command(const ConvertOptions &options);

// The same arguments without the container check, for any pair of encoders; the program that
// measures which pairs ffmpeg refuses (tools/measure_container_codecs) runs these.
QStringList _convert_arguments(const ConvertOptions &options);

} // namespace reelsmith
