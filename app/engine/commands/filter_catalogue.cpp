/*
 * Holds the two tables of ready-made filters and turns a selection of their strings into
 * comma-joined ffmpeg chains. Both chain builders pass the selected strings through
 * filter_for_job, which recognises two rows by their exact text and rewrites them with the job's
 * length or transforms path. For stabilizing, the analysis chain has to run first, because the
 * output chain reads the file it writes.
 */
#include "app/engine/commands/filter_catalogue.h"

#include "app/engine/commands/subtitles.h"

#include <QLocale>

#include <cmath>

namespace reelsmith {

namespace {

// These constants must stay above the tables: objects in one source file are initialised in order,
// and the tables copy them. Sharing the text also keeps the rows and the comparisons in
// filter_for_job equal.
const QString FADE_OUT = QStringLiteral("afade=t=out:st=0:d=3");
constexpr double FADE_OUT_SECONDS = 3.0;
const QString STABILIZE_DETECT = QStringLiteral("vidstabdetect");

// Seconds as a plain decimal to the microsecond, as ffprobe gives durations ("5", "7.005333").
QString plain_seconds(double seconds)
{
    // Rounding first removes binary noise that the shortest form would otherwise print in full,
    // and 'f' rules out an exponent.
    return QString::number(std::round(seconds * 1e6) / 1e6, 'f', QLocale::FloatingPointShortest);
}

// Both passes take the path from here, so they name the same file with the same escaping.
QString escaped_transforms_path(const FilterChainOptions &job, Platform platform)
{
    return _escape_subtitles_filter_path(job.transforms_path, platform);
}

QString filter_for_job(const QString &filter, const FilterChainOptions &job, Platform platform)
{
    // An unknown length (0) or one of at most 3 s keeps the start at 0, so the start never turns
    // negative. With 65.5 s the row becomes "afade=t=out:st=62.5:d=3".
    if (filter == FADE_OUT && job.input_duration > FADE_OUT_SECONDS) {
        return QStringLiteral("afade=t=out:st=%1:d=3")
            .arg(plain_seconds(job.input_duration - FADE_OUT_SECONDS));
    }
    if (filter == STABILIZE_DETECT && !job.transforms_path.isEmpty()) {
        return QStringLiteral("vidstabtransform=input='%1'")
            .arg(escaped_transforms_path(job, platform));
    }
    return filter;
}

} // namespace

const OptionList VIDEO_FILTERS = {
    {QStringLiteral("Deinterlace (yadif)"), QStringLiteral("yadif")},
    {QStringLiteral("Denoise (hqdn3d)"), QStringLiteral("hqdn3d")},
    {QStringLiteral("Sharpen (unsharp)"), QStringLiteral("unsharp=5:5:1.0:5:5:0.0")},
    {QStringLiteral("Blur (boxblur)"), QStringLiteral("boxblur=2:1")},
    {QStringLiteral("Mirror Horizontal"), QStringLiteral("hflip")},
    {QStringLiteral("Mirror Vertical"), QStringLiteral("vflip")},
    {QStringLiteral("Rotate 90° CW"), QStringLiteral("transpose=1")},
    {QStringLiteral("Rotate 90° CCW"), QStringLiteral("transpose=2")},
    {QStringLiteral("Rotate 180°"), QStringLiteral("transpose=1,transpose=1")},
    {QStringLiteral("Grayscale"),
     QStringLiteral("colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3")},
    {QStringLiteral("Sepia"),
     QStringLiteral("colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:.534:.131")},
    {QStringLiteral("Vignette"), QStringLiteral("vignette")},
    {QStringLiteral("Fade In (2s)"), QStringLiteral("fade=t=in:st=0:d=2")},
    {QStringLiteral("Vintage"), QStringLiteral("curves=vintage")},
    {QStringLiteral("Negate/Invert"), QStringLiteral("negate")},
    {QStringLiteral("Edge Detection"), QStringLiteral("edgedetect")},
    {QStringLiteral("Stabilize (vidstabdetect)"), STABILIZE_DETECT},
};

const OptionList AUDIO_FILTERS = {
    {QStringLiteral("Normalize Volume"), QStringLiteral("loudnorm")},
    {QStringLiteral("Increase Volume (+10dB)"), QStringLiteral("volume=10dB")},
    {QStringLiteral("Decrease Volume (-10dB)"), QStringLiteral("volume=-10dB")},
    {QStringLiteral("Bass Boost"), QStringLiteral("bass=g=10")},
    {QStringLiteral("Treble Boost"), QStringLiteral("treble=g=5")},
    {QStringLiteral("Echo"), QStringLiteral("aecho=0.8:0.88:60:0.4")},
    {QStringLiteral("Fade In (3s)"), QStringLiteral("afade=t=in:st=0:d=3")},
    {QStringLiteral("Fade Out (3s)"), FADE_OUT},
    {QStringLiteral("Tempo x1.5"), QStringLiteral("atempo=1.5")},
    {QStringLiteral("Tempo x2.0"), QStringLiteral("atempo=2.0")},
    {QStringLiteral("Tempo x0.5"), QStringLiteral("atempo=0.5")},
    {QStringLiteral("High Pass (200Hz)"), QStringLiteral("highpass=f=200")},
    {QStringLiteral("Low Pass (3000Hz)"), QStringLiteral("lowpass=f=3000")},
    {QStringLiteral("Noise Reduction"), QStringLiteral("afftdn=nf=-25")},
    {QStringLiteral("Stereo to Mono"), QStringLiteral("pan=mono|c0=0.5*c0+0.5*c1")},
};

bool uses_stabilizer(const QStringList &filters)
{
    // Compares whole list elements, so a stabilizer typed into custom_text is not noticed.
    return filters.contains(STABILIZE_DETECT);
}

QString build_filter_chain(const FilterChainOptions &options, Platform platform)
{
    QStringList chain;
    for (const QString &filter : options.filters)
        chain << filter_for_job(filter, options, platform);
    const QString custom = options.custom_text.trimmed();
    // A text of blanks adds no element, since joining an empty one would leave a trailing comma.
    if (!custom.isEmpty())
        chain << custom;
    return chain.join(u',');
}

QString build_stabilize_analysis_chain(const FilterChainOptions &options, Platform platform)
{
    const qsizetype at = options.filters.indexOf(STABILIZE_DETECT);
    // This test must precede first(at), which requires a position within the list.
    if (at < 0 || options.transforms_path.isEmpty())
        return QString();
    QStringList chain;
    // With yadif, vidstabdetect and negate checked, only yadif is taken here, giving
    // "yadif,vidstabdetect=result='...'". Later rows and the custom text follow the stabilizer in
    // the output chain, so they are left out.
    for (const QString &filter : options.filters.first(at))
        chain << filter_for_job(filter, options, platform);
    chain << STABILIZE_DETECT +
                 QStringLiteral("=result='%1'").arg(escaped_transforms_path(options, platform));
    return chain.join(u',');
}

} // namespace reelsmith
