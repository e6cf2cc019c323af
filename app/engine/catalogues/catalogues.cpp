/*
 * Defines the drop-down choices as constant tables of label and value pairs, with no logic of
 * their own: the label is written for the reader, the value is spelt the way ffmpeg expects it on
 * its command line. The included header does more than name the type: a const at namespace scope
 * is private to its source file by default, and the extern declarations there are what let other
 * files link to these tables. The tables are filled during static initialisation, whose order
 * between source files is not fixed, so the initialiser of a global in another file must not read
 * them.
 */
#include "app/engine/catalogues/catalogues.h"

namespace reelsmith {

// The values are ffmpeg encoder names, not names of video formats, which is why AV1 has two rows:
// libaom-av1 and libsvtav1 are different encoders for the same format. An encoder works only if
// the ffmpeg build in use includes it. "copy" is no encoder at all: it passes the compressed
// packets on unchanged, so it cannot be combined with anything that alters the picture, such as
// scaling or a filter.
const OptionList VIDEO_CODECS = {
    {QStringLiteral("Auto (compatible)"), QString()},
    {QStringLiteral("Stream copy"), QStringLiteral("copy")},
    {QStringLiteral("H.264 (libx264)"), QStringLiteral("libx264")},
    {QStringLiteral("H.265/HEVC (libx265)"), QStringLiteral("libx265")},
    {QStringLiteral("VP9 (libvpx-vp9)"), QStringLiteral("libvpx-vp9")},
    {QStringLiteral("AV1 (libaom-av1)"), QStringLiteral("libaom-av1")},
    {QStringLiteral("AV1 (libsvtav1)"), QStringLiteral("libsvtav1")},
    {QStringLiteral("MPEG-4"), QStringLiteral("mpeg4")},
    {QStringLiteral("ProRes (prores_ks)"), QStringLiteral("prores_ks")},
    {QStringLiteral("DNxHD (dnxhd)"), QStringLiteral("dnxhd")},
    {QStringLiteral("FFV1 (Lossless)"), QStringLiteral("ffv1")},
};

// As with video, each named value is an ffmpeg encoder. The WAV row names the sample layout rather
// than the file type: pcm_s16le is uncompressed signed 16-bit little-endian sound. With "copy" the
// sound is not decoded, so its sample rate and channel count cannot be changed on the way.
const OptionList AUDIO_CODECS = {
    {QStringLiteral("Auto (compatible)"), QString()},
    {QStringLiteral("Stream copy"), QStringLiteral("copy")},
    {QStringLiteral("AAC"), QStringLiteral("aac")},
    {QStringLiteral("MP3 (libmp3lame)"), QStringLiteral("libmp3lame")},
    {QStringLiteral("Opus (libopus)"), QStringLiteral("libopus")},
    {QStringLiteral("Vorbis (libvorbis)"), QStringLiteral("libvorbis")},
    {QStringLiteral("FLAC"), QStringLiteral("flac")},
    {QStringLiteral("WAV (pcm_s16le)"), QStringLiteral("pcm_s16le")},
    {QStringLiteral("AC3"), QStringLiteral("ac3")},
    {QStringLiteral("E-AC3"), QStringLiteral("eac3")},
    {QStringLiteral("ALAC"), QStringLiteral("alac")},
};

// The values keep their leading dot, so one can be appended directly to a base name: "clip" and
// ".mkv" give "clip.mkv". ffmpeg chooses the container from that ending unless a format is forced.
// Containers for video and for sound alone share this list, and not every codec fits every
// container: WebM, for example, takes VP8, VP9 or AV1 with Vorbis or Opus.
const OptionList OUTPUT_FORMATS = {
    {QStringLiteral("MP4 (.mp4)"), QStringLiteral(".mp4")},
    {QStringLiteral("MKV (.mkv)"), QStringLiteral(".mkv")},
    {QStringLiteral("WebM (.webm)"), QStringLiteral(".webm")},
    {QStringLiteral("AVI (.avi)"), QStringLiteral(".avi")},
    {QStringLiteral("MOV (.mov)"), QStringLiteral(".mov")},
    {QStringLiteral("FLV (.flv)"), QStringLiteral(".flv")},
    {QStringLiteral("TS (.ts)"), QStringLiteral(".ts")},
    {QStringLiteral("MP3 (.mp3)"), QStringLiteral(".mp3")},
    {QStringLiteral("AAC (.aac)"), QStringLiteral(".aac")},
    {QStringLiteral("FLAC (.flac)"), QStringLiteral(".flac")},
    {QStringLiteral("WAV (.wav)"), QStringLiteral(".wav")},
    {QStringLiteral("OGG (.ogg)"), QStringLiteral(".ogg")},
    {QStringLiteral("OPUS (.opus)"), QStringLiteral(".opus")},
    {QStringLiteral("GIF (.gif)"), QStringLiteral(".gif")},
};

// Each value is width, a lowercase x, then height, the form "-s" reads. The frame is scaled to
// exactly that size, with no cropping or padding. The sizes are 16:9 or the nearest even width to
// it, since 4:2:0 video needs even dimensions: 480 * 16 / 9 is 853.3, hence 854, and 240 * 16 / 9
// is 426.7, hence 426.
const OptionList RESOLUTIONS = {
    {QStringLiteral("Original"), QString()},
    {QStringLiteral("3840x2160 (4K)"), QStringLiteral("3840x2160")},
    {QStringLiteral("2560x1440 (2K)"), QStringLiteral("2560x1440")},
    {QStringLiteral("1920x1080 (Full HD)"), QStringLiteral("1920x1080")},
    {QStringLiteral("1280x720 (HD)"), QStringLiteral("1280x720")},
    {QStringLiteral("854x480 (480p)"), QStringLiteral("854x480")},
    {QStringLiteral("640x360 (360p)"), QStringLiteral("640x360")},
    {QStringLiteral("426x240 (240p)"), QStringLiteral("426x240")},
};

// 29.97 and 23.976 are the usual short decimals for the NTSC rates 30000/1001 (about 29.97003) and
// 24000/1001 (about 23.97602). As an output option the rate is met by dropping or repeating
// frames, so the duration stays the same: going from 60 to 30 drops every second frame.
const OptionList FRAME_RATES = {
    {QStringLiteral("Original"), QString()},
    {QStringLiteral("60"), QStringLiteral("60")},
    {QStringLiteral("30"), QStringLiteral("30")},
    {QStringLiteral("29.97"), QStringLiteral("29.97")},
    {QStringLiteral("25"), QStringLiteral("25")},
    {QStringLiteral("24"), QStringLiteral("24")},
    {QStringLiteral("23.976"), QStringLiteral("23.976")},
    {QStringLiteral("15"), QStringLiteral("15")},
};

// The unit belongs to the label only; "-ar" takes the bare number of samples per second. A rate
// can carry sound only up to half its value, so 8000 keeps nothing above 4000 Hz.
const OptionList SAMPLE_RATES = {
    {QStringLiteral("Original"), QString()},
    {QStringLiteral("48000 Hz"), QStringLiteral("48000")},
    {QStringLiteral("44100 Hz"), QStringLiteral("44100")},
    {QStringLiteral("22050 Hz"), QStringLiteral("22050")},
    {QStringLiteral("16000 Hz"), QStringLiteral("16000")},
    {QStringLiteral("8000 Hz"), QStringLiteral("8000")},
};

// The value is the total channel count, with the low-frequency channel counted as one: 5.1 is 5 +
// 1 = 6 and 7.1 is 7 + 1 = 8.
const OptionList AUDIO_CHANNELS = {
    {QStringLiteral("Original"), QString()},
    {QStringLiteral("Mono (1)"), QStringLiteral("1")},
    {QStringLiteral("Stereo (2)"), QStringLiteral("2")},
    {QStringLiteral("5.1 Surround (6)"), QStringLiteral("6")},
    {QStringLiteral("7.1 Surround (8)"), QStringLiteral("8")},
};

// These are the speed names of libx264 and libx265, ordered from fastest to slowest; a slower one
// spends more time to compress better. Other encoders may read "-preset" differently: libsvtav1
// expects a number. The word "default" in the medium label refers to the default of those two
// encoders, and must stay out of the value, which has to be the bare name.
const OptionList ENCODING_PRESETS = {
    {QStringLiteral("ultrafast"), QStringLiteral("ultrafast")},
    {QStringLiteral("superfast"), QStringLiteral("superfast")},
    {QStringLiteral("veryfast"), QStringLiteral("veryfast")},
    {QStringLiteral("faster"), QStringLiteral("faster")},
    {QStringLiteral("fast"), QStringLiteral("fast")},
    {QStringLiteral("medium (default)"), QStringLiteral("medium")},
    {QStringLiteral("slow"), QStringLiteral("slow")},
    {QStringLiteral("slower"), QStringLiteral("slower")},
    {QStringLiteral("veryslow"), QStringLiteral("veryslow")},
};

} // namespace reelsmith
