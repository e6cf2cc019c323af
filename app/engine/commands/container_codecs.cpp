#include "app/engine/commands/container_codecs.h"

#include "app/engine/catalogues/catalogues.h"
#include "app/engine/system/user_error.h"

namespace reelsmith {

namespace {

// The label of value in options; the value itself when the catalogue does not list it.
QString label_of(const OptionList &options, const QString &value)
{
    for (const auto &[label, option_value] : options) {
        if (option_value == value)
            return label;
    }
    return value;
}

} // namespace

// Measured with Debian's ffmpeg 5.1 (tools/measure_container_codecs); in catalogue order.
const QMap<QString, RefusedCodecs> REFUSED_CODECS_BY_EXTENSION = {
    // "Could not find tag for codec ... codec not currently supported in container"; FLAC in MP4
    // "is experimental".
    {QStringLiteral(".mp4"),
     {.video = {"prores_ks", "dnxhd", "ffv1"}, .audio = {"flac", "pcm_s16le"}}},
    // "Only VP8 or VP9 or AV1 video and Vorbis or Opus audio ... are supported for WebM."
    {QStringLiteral(".webm"),
     {.video = {"libx264", "libx265", "mpeg4", "prores_ks", "dnxhd", "ffv1"},
      .audio = {"aac", "libmp3lame", "flac", "pcm_s16le", "ac3", "eac3", "alac"}}},
    {QStringLiteral(".avi"), {.video = {}, .audio = {"libopus", "alac"}}},
    // "vp9 only supported in MP4", "opus only supported in MP4"; with libsvtav1 ffmpeg then
    // never exits.
    {QStringLiteral(".mov"),
     {.video = {"libvpx-vp9", "libaom-av1", "libsvtav1"}, .audio = {"libopus", "flac"}}},
    {QStringLiteral(".flv"),
     {.video = {"libx265",
                "libvpx-vp9",
                "libaom-av1",
                "libsvtav1",
                "mpeg4",
                "prores_ks",
                "dnxhd",
                "ffv1"},
      .audio = {"libopus", "libvorbis", "flac", "pcm_s16le", "ac3", "eac3", "alac"}}},
    // "Exactly one MP3 audio stream is required."
    {QStringLiteral(".mp3"),
     {.video = {},
      .audio = {"aac", "libopus", "libvorbis", "flac", "pcm_s16le", "ac3", "eac3", "alac"}}},
    // "Only AAC streams can be muxed by the ADTS muxer"
    {QStringLiteral(".aac"),
     {.video = {},
      .audio = {"libmp3lame", "libopus", "libvorbis", "flac", "pcm_s16le", "ac3", "eac3", "alac"}}},
    {QStringLiteral(".flac"),
     {.video = {},
      .audio = {"aac", "libmp3lame", "libopus", "libvorbis", "pcm_s16le", "ac3", "eac3", "alac"}}},
    // "Codec ... not supported in WAVE format"
    {QStringLiteral(".wav"), {.video = {}, .audio = {"libopus", "alac"}}},
    // "Unsupported codec id in stream 0"
    {QStringLiteral(".ogg"),
     {.video = {}, .audio = {"aac", "libmp3lame", "pcm_s16le", "ac3", "eac3", "alac"}}},
    {QStringLiteral(".opus"),
     {.video = {}, .audio = {"aac", "libmp3lame", "pcm_s16le", "ac3", "eac3", "alac"}}},
    // "GIF muxer supports only a single video GIF stream."
    {QStringLiteral(".gif"),
     {.video = {"libx264",
                "libx265",
                "libvpx-vp9",
                "libaom-av1",
                "libsvtav1",
                "mpeg4",
                "prores_ks",
                "dnxhd",
                "ffv1"},
      .audio = {}}},
};

void refuse_codecs_the_container_cannot_hold(const QString &extension,
                                             const QString &video_codec,
                                             const QString &audio_codec)
{
    const auto found = REFUSED_CODECS_BY_EXTENSION.constFind(extension);
    if (found == REFUSED_CODECS_BY_EXTENSION.cend())
        return;
    const auto refuse = [&extension](const QString &codec_label, const char *kind) {
        throw UserError(
            QStringLiteral("%1 cannot hold %2 %3. Choose another codec or format.")
                .arg(label_of(OUTPUT_FORMATS, extension), codec_label, QString::fromLatin1(kind)));
    };
    if (!video_codec.isEmpty() && found->video.contains(video_codec))
        refuse(label_of(VIDEO_CODECS, video_codec), "video");
    if (!audio_codec.isEmpty() && found->audio.contains(audio_codec))
        refuse(label_of(AUDIO_CODECS, audio_codec), "audio");
}

} // namespace reelsmith
