/*
 * Stores the encoding recipes as plain data: each entry joins display text and a file extension to
 * ffmpeg options already split into one element per argument, so filter chains need no shell
 * quoting. Some options depend on each other: with libvpx-vp9, "-crf" means constant quality only
 * beside "-b:v 0", and "-sc_threshold 0" stops scene cuts from adding keyframes between those set
 * by "-g", where 60 frames last 2 s at 30 fps. In the padded presets, a 1920x1080 source fitted
 * into 1080x1920 becomes 1080x608, with (1920 - 608) / 2 = 656 rows above it.
 */
#include "app/engine/catalogues/presets.h"

namespace reelsmith {

// Every entry in PRESETS repeats one of these strings as its category, and only equal text ties
// the two together: an entry spelt "Social media" would compile but belong to no category listed
// here. A rename must therefore be made in both places. The entries also run in this order, four
// for Mobile, then six for Social Media, and so on to three for Special. A new recipe belongs
// inside the run of its category, and a new category needs its string here at the same position as
// its run of entries.
const QStringList PRESET_CATEGORIES = {
    QStringLiteral("Mobile"),
    QStringLiteral("Social Media"),
    QStringLiteral("Web"),
    QStringLiteral("Professional"),
    QStringLiteral("Archival"),
    QStringLiteral("Streaming"),
    QStringLiteral("Low Bandwidth"),
    QStringLiteral("Legacy"),
    QStringLiteral("Audio"),
    QStringLiteral("Special"),
};

// The vertical and square social-media presets fit the picture into their frame and pad it:
// "-s" alone kept a 16:9 source's shape through the sample aspect ratio (1080x1920 pixels at SAR
// 256:81, still shown as 16:9).
// clang-format off
const std::vector<Preset> PRESETS = {
    {
        .name = QStringLiteral("MP4 Full Android Compatible"),
        .category = QStringLiteral("Mobile"),
        .description = QStringLiteral("Maximum compatibility with Android devices. H.264 Baseline "
                                      "profile, Level 3.0, 720×480, 23.976 fps, AAC stereo 128 "
                                      "kbps, aspect ratio preserved, faststart enabled."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "baseline", "-level", "3.0",
            "-vf", "scale=720:480:force_original_aspect_ratio=decrease,pad=720:480:(ow-iw)/2:(oh-ih)/2,setsar=1",
            "-r", "24000/1001", "-pix_fmt", "yuv420p", "-b:v", "1200k", "-c:a", "aac",
            "-b:a", "128k", "-ac", "2", "-ar", "48000", "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 iPhone / iPad"),
        .category = QStringLiteral("Mobile"),
        .description = QStringLiteral("Optimized for Apple iOS devices. H.264 High profile, "
                                      "1080p, AAC 192 kbps, faststart."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "high", "-level", "4.1", "-pix_fmt", "yuv420p",
            "-crf", "22", "-preset", "medium", "-s", "1920x1080", "-c:a", "aac", "-b:a", "192k",
            "-ac", "2", "-ar", "48000", "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 WhatsApp"),
        .category = QStringLiteral("Mobile"),
        .description = QStringLiteral("Compressed for WhatsApp sharing (16 MB limit). H.264 "
                                      "Baseline, 480p, low bitrate, AAC mono 64 kbps."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "baseline", "-level", "3.1", "-pix_fmt", "yuv420p",
            "-b:v", "600k", "-maxrate", "600k", "-bufsize", "1200k", "-s", "854x480", "-c:a", "aac",
            "-b:a", "64k", "-ac", "1", "-ar", "44100", "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 Telegram"),
        .category = QStringLiteral("Mobile"),
        .description = QStringLiteral("Optimized for Telegram (up to 2 GB). H.264 Main profile, "
                                      "720p, CRF 24, AAC stereo 128 kbps."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "main", "-level", "4.0", "-pix_fmt", "yuv420p",
            "-crf", "24", "-preset", "medium", "-s", "1280x720", "-c:a", "aac", "-b:a", "128k",
            "-ac", "2", "-ar", "48000", "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 YouTube Upload"),
        .category = QStringLiteral("Social Media"),
        .description = QStringLiteral("YouTube recommended settings. H.264 High, 1080p, CRF 18, "
                                      "AAC 384 kbps, faststart."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "high", "-level", "4.2", "-pix_fmt", "yuv420p",
            "-crf", "18", "-preset", "slow", "-g", "30", "-bf", "2", "-c:a", "aac", "-b:a", "384k",
            "-ac", "2", "-ar", "48000", "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 YouTube 4K"),
        .category = QStringLiteral("Social Media"),
        .description = QStringLiteral("YouTube 4K upload settings. H.264 High, 3840×2160, CRF 16, "
                                      "AAC 384 kbps."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "high", "-level", "5.1", "-pix_fmt", "yuv420p",
            "-crf", "16", "-preset", "slow", "-s", "3840x2160", "-c:a", "aac", "-b:a", "384k",
            "-ac", "2", "-ar", "48000", "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 Instagram Reels / Stories"),
        .category = QStringLiteral("Social Media"),
        .description = QStringLiteral("Vertical 9:16 for Instagram Reels/Stories. H.264 Main, "
                                      "1080×1920, 30 fps, AAC 128 kbps."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "main", "-level", "4.0", "-pix_fmt", "yuv420p",
            "-crf", "23", "-preset", "medium",
            "-vf", "scale=1080:1920:force_original_aspect_ratio=decrease,pad=1080:1920:(ow-iw)/2:(oh-ih)/2,setsar=1",
            "-r", "30", "-c:a", "aac", "-b:a", "128k", "-ac", "2", "-ar", "44100",
            "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 Instagram Feed"),
        .category = QStringLiteral("Social Media"),
        .description = QStringLiteral("Square 1:1 for Instagram Feed posts. H.264 Main, "
                                      "1080×1080, 30 fps, AAC 128 kbps."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "main", "-level", "4.0", "-pix_fmt", "yuv420p",
            "-crf", "23", "-preset", "medium",
            "-vf", "scale=1080:1080:force_original_aspect_ratio=decrease,pad=1080:1080:(ow-iw)/2:(oh-ih)/2,setsar=1",
            "-r", "30", "-c:a", "aac", "-b:a", "128k", "-ac", "2", "-ar", "44100",
            "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 TikTok"),
        .category = QStringLiteral("Social Media"),
        .description = QStringLiteral("Vertical 9:16 optimized for TikTok. H.264, 1080×1920, 30 "
                                      "fps, high bitrate, AAC stereo."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "high", "-level", "4.0", "-pix_fmt", "yuv420p",
            "-crf", "20", "-preset", "medium",
            "-vf", "scale=1080:1920:force_original_aspect_ratio=decrease,pad=1080:1920:(ow-iw)/2:(oh-ih)/2,setsar=1",
            "-r", "30", "-c:a", "aac", "-b:a", "192k", "-ac", "2", "-ar", "44100",
            "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 Twitter / X"),
        .category = QStringLiteral("Social Media"),
        .description = QStringLiteral("Twitter/X compatible. H.264 Main, 1280×720, CRF 23, AAC "
                                      "128 kbps, faststart."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "main", "-level", "3.1", "-pix_fmt", "yuv420p",
            "-crf", "23", "-preset", "medium", "-s", "1280x720", "-r", "30", "-c:a", "aac",
            "-b:a", "128k", "-ac", "2", "-ar", "44100", "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 Web / HTML5"),
        .category = QStringLiteral("Web"),
        .description = QStringLiteral("Universal web browser playback. H.264 Main, 720p, CRF 22, "
                                      "AAC 128 kbps, faststart."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "main", "-level", "3.1", "-pix_fmt", "yuv420p",
            "-crf", "22", "-preset", "medium", "-s", "1280x720", "-c:a", "aac", "-b:a", "128k",
            "-ac", "2", "-ar", "44100", "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("WebM VP9 (Web)"),
        .category = QStringLiteral("Web"),
        .description = QStringLiteral("VP9 + Opus for modern browsers. Excellent compression, "
                                      "720p, CRF 30."),
        .extension = QStringLiteral(".webm"),
        .ffmpeg_args = {
            "-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-s", "1280x720",
            "-pix_fmt", "yuv420p", "-c:a", "libopus", "-b:a", "128k", "-ac", "2", "-ar", "48000",
        },
    },
    {
        .name = QStringLiteral("GIF Animated (480p)"),
        .category = QStringLiteral("Web"),
        .description = QStringLiteral("Generate animated GIF at 480p, 10 fps. Uses palettegen for "
                                      "good quality."),
        .extension = QStringLiteral(".gif"),
        .ffmpeg_args = {
            "-vf", "fps=10,scale=854:-2:flags=lanczos,split[s0][s1];[s0]palettegen[p];[s1][p]paletteuse",
            "-loop", "0",
        },
    },
    {
        .name = QStringLiteral("MOV ProRes 422 (Editing)"),
        .category = QStringLiteral("Professional"),
        .description = QStringLiteral("Apple ProRes 422 for professional NLE editing. Visually "
                                      "lossless, very large files."),
        .extension = QStringLiteral(".mov"),
        .ffmpeg_args = {
            "-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le", "-c:a", "pcm_s16le",
        },
    },
    {
        .name = QStringLiteral("MOV ProRes 4444 (VFX)"),
        .category = QStringLiteral("Professional"),
        .description = QStringLiteral("Apple ProRes 4444 with alpha channel support. For "
                                      "compositing and VFX workflows."),
        .extension = QStringLiteral(".mov"),
        .ffmpeg_args = {
            "-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuva444p10le", "-c:a", "pcm_s24le",
        },
    },
    {
        .name = QStringLiteral("MKV DNxHR HQ (DaVinci Resolve)"),
        .category = QStringLiteral("Professional"),
        .description = QStringLiteral("DNxHR HQ for DaVinci Resolve and Avid. High quality "
                                      "intermediate codec."),
        .extension = QStringLiteral(".mkv"),
        .ffmpeg_args = {
            "-c:v", "dnxhd", "-profile:v", "dnxhr_hq", "-pix_fmt", "yuv422p", "-c:a", "pcm_s16le",
        },
    },
    {
        .name = QStringLiteral("MKV Lossless (FFV1)"),
        .category = QStringLiteral("Archival"),
        .description = QStringLiteral("FFV1 lossless compression inside MKV. Perfect quality "
                                      "preservation, large files."),
        .extension = QStringLiteral(".mkv"),
        .ffmpeg_args = {
            "-c:v", "ffv1", "-level", "3", "-coder", "1", "-context", "1", "-slicecrc", "1",
            "-c:a", "flac",
        },
    },
    {
        .name = QStringLiteral("MKV H.265 Archival"),
        .category = QStringLiteral("Archival"),
        .description = QStringLiteral("H.265/HEVC near-lossless archival. CRF 14, veryslow preset "
                                      "for best compression."),
        .extension = QStringLiteral(".mkv"),
        .ffmpeg_args = {
            "-c:v", "libx265", "-crf", "14", "-preset", "veryslow", "-pix_fmt", "yuv420p",
            "-c:a", "flac",
        },
    },
    {
        .name = QStringLiteral("MKV H.264 Archival"),
        .category = QStringLiteral("Archival"),
        .description = QStringLiteral("High quality H.264 archival. CRF 16, veryslow, 10-bit if "
                                      "possible."),
        .extension = QStringLiteral(".mkv"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-crf", "16", "-preset", "veryslow", "-profile:v", "high",
            "-pix_fmt", "yuv420p", "-c:a", "flac",
        },
    },
    {
        .name = QStringLiteral("MP4 Streaming (Low Latency)"),
        .category = QStringLiteral("Streaming"),
        .description = QStringLiteral("Low-latency streaming ready. H.264, 720p, keyframe every "
                                      "2s, faststart."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "main", "-level", "3.1", "-pix_fmt", "yuv420p",
            "-crf", "23", "-preset", "veryfast", "-g", "60", "-keyint_min", "60",
            "-sc_threshold", "0", "-s", "1280x720", "-c:a", "aac", "-b:a", "128k", "-ac", "2",
            "-ar", "44100", "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 HLS / DASH Ready"),
        .category = QStringLiteral("Streaming"),
        .description = QStringLiteral("Prepared for HLS/DASH segmentation. H.264 Main, 1080p, "
                                      "fixed GOP, CBR."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "main", "-level", "4.0", "-pix_fmt", "yuv420p",
            "-b:v", "4500k", "-maxrate", "4500k", "-bufsize", "9000k", "-preset", "medium",
            "-g", "48", "-keyint_min", "48", "-sc_threshold", "0", "-s", "1920x1080", "-c:a", "aac",
            "-b:a", "192k", "-ac", "2", "-ar", "48000", "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 Ultra Compressed"),
        .category = QStringLiteral("Low Bandwidth"),
        .description = QStringLiteral("Maximum compression for email/slow networks. H.264 "
                                      "Baseline, 360p, CRF 32, AAC 64 kbps."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-crf", "32",
            "-preset", "veryslow", "-s", "640x360", "-c:a", "aac", "-b:a", "64k", "-ac", "1",
            "-ar", "22050", "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 Balanced (1080p)"),
        .category = QStringLiteral("Low Bandwidth"),
        .description = QStringLiteral("Good quality/size ratio for general use. H.264 High, "
                                      "1080p, CRF 24, AAC 128 kbps."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "high", "-pix_fmt", "yuv420p", "-crf", "24",
            "-preset", "medium", "-s", "1920x1080", "-c:a", "aac", "-b:a", "128k", "-ac", "2",
            "-ar", "48000", "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("AVI Legacy Compatible"),
        .category = QStringLiteral("Legacy"),
        .description = QStringLiteral("AVI with MPEG-4 + MP3 for old systems. Maximum backward "
                                      "compatibility."),
        .extension = QStringLiteral(".avi"),
        .ffmpeg_args = {
            "-c:v", "mpeg4", "-q:v", "5", "-s", "720x480", "-c:a", "libmp3lame", "-b:a", "192k",
            "-ac", "2", "-ar", "44100",
        },
    },
    {
        .name = QStringLiteral("MP4 DVD Standard (NTSC)"),
        .category = QStringLiteral("Legacy"),
        .description = QStringLiteral("DVD-like NTSC settings. 720×480, 29.97 fps, MPEG-4, AC3 "
                                      "audio."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "mpeg4", "-b:v", "5000k", "-s", "720x480", "-r", "29.97", "-pix_fmt", "yuv420p",
            "-c:a", "ac3", "-b:a", "384k", "-ac", "6", "-ar", "48000",
        },
    },
    {
        .name = QStringLiteral("MP4 DVD Standard (PAL)"),
        .category = QStringLiteral("Legacy"),
        .description = QStringLiteral("DVD-like PAL settings. 720×576, 25 fps, MPEG-4, AC3 audio."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "mpeg4", "-b:v", "5000k", "-s", "720x576", "-r", "25", "-pix_fmt", "yuv420p",
            "-c:a", "ac3", "-b:a", "384k", "-ac", "6", "-ar", "48000",
        },
    },
    {
        .name = QStringLiteral("MP3 High Quality (320 kbps)"),
        .category = QStringLiteral("Audio"),
        .description = QStringLiteral("Extract audio as high-quality MP3, 320 kbps, stereo, 48 "
                                      "kHz."),
        .extension = QStringLiteral(".mp3"),
        .ffmpeg_args = {
            "-vn", "-c:a", "libmp3lame", "-b:a", "320k", "-ac", "2", "-ar", "48000",
        },
    },
    {
        .name = QStringLiteral("MP3 Podcast (128 kbps Mono)"),
        .category = QStringLiteral("Audio"),
        .description = QStringLiteral("Podcast-optimized MP3. Mono, 128 kbps, 44.1 kHz."),
        .extension = QStringLiteral(".mp3"),
        .ffmpeg_args = {
            "-vn", "-c:a", "libmp3lame", "-b:a", "128k", "-ac", "1", "-ar", "44100",
        },
    },
    {
        .name = QStringLiteral("AAC High Quality (256 kbps)"),
        .category = QStringLiteral("Audio"),
        .description = QStringLiteral("Extract audio as AAC, 256 kbps, stereo, 48 kHz."),
        .extension = QStringLiteral(".aac"),
        .ffmpeg_args = {
            "-vn", "-c:a", "aac", "-b:a", "256k", "-ac", "2", "-ar", "48000",
        },
    },
    {
        .name = QStringLiteral("FLAC Lossless"),
        .category = QStringLiteral("Audio"),
        .description = QStringLiteral("Lossless audio extraction as FLAC. No quality loss."),
        .extension = QStringLiteral(".flac"),
        .ffmpeg_args = {
            "-vn", "-c:a", "flac",
        },
    },
    {
        .name = QStringLiteral("WAV Uncompressed (16-bit)"),
        .category = QStringLiteral("Audio"),
        .description = QStringLiteral("Uncompressed PCM 16-bit WAV. Studio quality, large files."),
        .extension = QStringLiteral(".wav"),
        .ffmpeg_args = {
            "-vn", "-c:a", "pcm_s16le", "-ar", "48000",
        },
    },
    {
        .name = QStringLiteral("Opus Voice (48 kbps)"),
        .category = QStringLiteral("Audio"),
        .description = QStringLiteral("Opus codec optimized for voice. Extremely efficient at 48 "
                                      "kbps."),
        .extension = QStringLiteral(".ogg"),
        .ffmpeg_args = {
            "-vn", "-c:a", "libopus", "-b:a", "48k", "-ac", "1", "-application", "voip",
        },
    },
    {
        .name = QStringLiteral("Opus Music (192 kbps)"),
        .category = QStringLiteral("Audio"),
        .description = QStringLiteral("Opus codec for music. Excellent quality at 192 kbps."),
        .extension = QStringLiteral(".ogg"),
        .ffmpeg_args = {
            "-vn", "-c:a", "libopus", "-b:a", "192k", "-ac", "2", "-application", "audio",
        },
    },
    {
        .name = QStringLiteral("MP4 Presentation / Screencast"),
        .category = QStringLiteral("Special"),
        .description = QStringLiteral("Screencast with sharp text and low frame rate. H.264, "
                                      "1080p, 15 fps, CRF 20, AAC 96 kbps."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-tune", "stillimage", "-pix_fmt", "yuv420p", "-crf", "20",
            "-preset", "slow", "-r", "15", "-s", "1920x1080", "-c:a", "aac", "-b:a", "96k",
            "-ac", "2", "-ar", "44100", "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 Surveillance / CCTV"),
        .category = QStringLiteral("Special"),
        .description = QStringLiteral("Low bitrate long-recording style. H.264 Baseline, 480p, 10 "
                                      "fps, 400 kbps."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-b:v", "400k",
            "-r", "10", "-s", "854x480", "-c:a", "aac", "-b:a", "48k", "-ac", "1", "-ar", "22050",
            "-movflags", "+faststart",
        },
    },
    {
        .name = QStringLiteral("MP4 Slow Motion (60 fps)"),
        .category = QStringLiteral("Special"),
        .description = QStringLiteral("High frame rate for smooth slow-motion playback. H.264 "
                                      "High, 1080p, 60 fps, CRF 18."),
        .extension = QStringLiteral(".mp4"),
        .ffmpeg_args = {
            "-c:v", "libx264", "-profile:v", "high", "-pix_fmt", "yuv420p", "-crf", "18",
            "-preset", "slow", "-r", "60", "-s", "1920x1080", "-c:a", "aac", "-b:a", "192k",
            "-ac", "2", "-ar", "48000", "-movflags", "+faststart",
        },
    },
};
// clang-format on

} // namespace reelsmith
