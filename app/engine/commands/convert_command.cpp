#include "app/engine/commands/convert_command.h"

#include "app/engine/commands/command_args.h"
#include "app/engine/commands/container_codecs.h"
#include "app/engine/commands/even_size.h"
#include "app/engine/commands/output_paths.h"
#include "app/engine/commands/subtitles.h"

namespace reelsmith {

const QSet<QString> AUDIO_ONLY_EXTENSIONS = {
    QStringLiteral(".mp3"),
    QStringLiteral(".aac"),
    QStringLiteral(".flac"),
    QStringLiteral(".wav"),
    QStringLiteral(".ogg"),
    QStringLiteral(".opus"),
    QStringLiteral(".m4a"),
    QStringLiteral(".wma"),
};

const QSet<QString> VIDEO_ONLY_EXTENSIONS = {QStringLiteral(".gif")};

const QMap<QString, QString> DEFAULT_VIDEO_CODEC_BY_EXTENSION = {
    {QStringLiteral(".avi"), QStringLiteral("mpeg4")},
    {QStringLiteral(".flv"), QStringLiteral("libx264")},
    {QStringLiteral(".mkv"), QStringLiteral("libx264")},
    {QStringLiteral(".mov"), QStringLiteral("libx264")},
    {QStringLiteral(".mp4"), QStringLiteral("libx264")},
    {QStringLiteral(".ts"), QStringLiteral("libx264")},
    {QStringLiteral(".webm"), QStringLiteral("libvpx-vp9")},
    {QStringLiteral(".wmv"), QStringLiteral("mpeg4")},
};

const QMap<QString, QString> DEFAULT_AUDIO_CODEC_BY_EXTENSION = {
    {QStringLiteral(".aac"), QStringLiteral("aac")},
    {QStringLiteral(".avi"), QStringLiteral("libmp3lame")},
    {QStringLiteral(".flac"), QStringLiteral("flac")},
    {QStringLiteral(".flv"), QStringLiteral("aac")},
    {QStringLiteral(".m4a"), QStringLiteral("aac")},
    {QStringLiteral(".mkv"), QStringLiteral("aac")},
    {QStringLiteral(".mov"), QStringLiteral("aac")},
    {QStringLiteral(".mp3"), QStringLiteral("libmp3lame")},
    {QStringLiteral(".mp4"), QStringLiteral("aac")},
    {QStringLiteral(".ogg"), QStringLiteral("libvorbis")},
    {QStringLiteral(".opus"), QStringLiteral("libopus")},
    {QStringLiteral(".ts"), QStringLiteral("aac")},
    {QStringLiteral(".wav"), QStringLiteral("pcm_s16le")},
    {QStringLiteral(".webm"), QStringLiteral("libopus")},
    {QStringLiteral(".wma"), QStringLiteral("wmav2")},
};

bool _has_video_output(const QString &extension)
{
    return !AUDIO_ONLY_EXTENSIONS.contains(extension);
}

bool _has_audio_output(const QString &extension)
{
    return !VIDEO_ONLY_EXTENSIONS.contains(extension);
}

QString _auto_video_codec(const QString &extension)
{
    if (!_has_video_output(extension) || !_has_audio_output(extension))
        return QString();
    return DEFAULT_VIDEO_CODEC_BY_EXTENSION.value(extension);
}

QString _auto_audio_codec(const QString &extension)
{
    if (!_has_audio_output(extension))
        return QString();
    return DEFAULT_AUDIO_CODEC_BY_EXTENSION.value(extension);
}

namespace {

// The encoders that a conversion writes: the automatic ones for empty choices, and one that
// re-encodes the picture instead of a copy when subtitles are burnt into it. Empty for a stream
// kind that the output does not carry or that is left to ffmpeg.
std::pair<QString, QString>
written_codecs(const ConvertOptions &options, const QString &extension, bool burns)
{
    QString video_codec =
        options.video_codec.isEmpty() ? _auto_video_codec(extension) : options.video_codec;
    const QString audio_codec =
        options.audio_codec.isEmpty() ? _auto_audio_codec(extension) : options.audio_codec;
    // Burnt subtitles change the picture, so it cannot be copied.
    if (burns && video_codec == QLatin1String("copy")) {
        video_codec = _auto_video_codec(extension);
        if (video_codec.isEmpty())
            video_codec = QStringLiteral("libx264");
    }
    return {_has_video_output(extension) ? video_codec : QString(),
            _has_audio_output(extension) ? audio_codec : QString()};
}

// What a conversion writes, decided once for the check and the arguments: the output's
// extension, how subtitles are burnt and the encoders.
struct ConversionPlan
{
    QString extension;
    SubtitleBurnPlan burn;
    QString video_codec;
    QString audio_codec;
};

ConversionPlan plan_conversion(const ConvertOptions &options)
{
    const QString extension = _extension(options.output_path);
    SubtitleBurnPlan burn =
        _plan_subtitle_burn(_subtitle_burn_request(options),
                            _has_video_output(extension),
                            QStringLiteral("Subtitle burn-in requires a video output format."));
    auto [video_codec, audio_codec] = written_codecs(options, extension, burn.burns());
    return {.extension = extension,
            .burn = std::move(burn),
            .video_codec = std::move(video_codec),
            .audio_codec = std::move(audio_codec)};
}

// The filters that bring the picture to the even size below when x264 or x265 would be given an
// odd size in 4:2:0, which they refuse; "" otherwise.
QString
even_size_step(const ConvertOptions &options, const QString &video_codec, const QStringList &extra)
{
    if (video_codec != QLatin1String("libx264") && video_codec != QLatin1String("libx265"))
        return QString();
    if (!options.resolution.isEmpty() || extra.contains(QStringLiteral("-s")))
        return QString();
    // ffmpeg applies the last -pix_fmt; without one the encoder keeps the input's format.
    const qsizetype typed = extra.lastIndexOf(QStringLiteral("-pix_fmt"));
    const QString pixel_format =
        typed >= 0 && typed + 1 < extra.size() ? extra.at(typed + 1) : options.video_pixel_format;
    if (!is_420_pixel_format(pixel_format))
        return QString();
    return even_size_filters(options.video_size);
}

// Whether the extra arguments hold a video filter chain or graph of the user's own.
bool has_typed_video_chain(const QStringList &extra)
{
    static const QStringList options{
        QStringLiteral("-vf"),
        QStringLiteral("-filter:v"),
        QStringLiteral("-filter"),
        QStringLiteral("-filter_complex"),
        QStringLiteral("-lavfi"),
    };
    for (const QString &option : options) {
        if (extra.contains(option))
            return true;
    }
    return false;
}

QStringList conversion_arguments(const ConvertOptions &options, const ConversionPlan &plan)
{
    const bool video_output = _has_video_output(plan.extension);
    const bool audio_output = _has_audio_output(plan.extension);
    const SubtitleBurnPlan &burn = plan.burn;
    const QString &video_codec = plan.video_codec;
    const QString &audio_codec = plan.audio_codec;

    QStringList extra = split_command_args(options.extra_args);
    const QString even_size = even_size_step(options, video_codec, extra);
    QString video_filter = burn.text_filter;
    if (burn.mode == SubtitleBurnMode::Text) {
        // ffmpeg keeps only the last of two "-vf" options: a typed one dropped the subtitles
        // filter and the job still succeeded. The typed filter runs after the subtitles instead.
        auto [rest, typed_filter] = _extract_video_filter(extra);
        if (!typed_filter.isEmpty())
            video_filter += u',' + typed_filter;
        extra = rest;
    }
    // The even size is what the encoder is given, so it ends the chain. Image-based subtitles
    // take it behind their overlay below.
    if (!even_size.isEmpty() &&
        (burn.mode == SubtitleBurnMode::Text ||
         (burn.mode == SubtitleBurnMode::None && !has_typed_video_chain(extra))))
        video_filter = video_filter.isEmpty() ? even_size : video_filter + u',' + even_size;

    QStringList output;
    if (!video_output)
        output << QStringLiteral("-vn");
    else if (!video_codec.isEmpty())
        output << QStringLiteral("-c:v") << video_codec;
    if (!video_filter.isEmpty())
        output << QStringLiteral("-vf") << video_filter;
    if (!audio_output)
        output << QStringLiteral("-an");
    else if (!audio_codec.isEmpty())
        output << QStringLiteral("-c:a") << audio_codec;

    const auto add = [&output](bool wanted, const char *option, const QString &value) {
        if (wanted && !value.isEmpty())
            output << QString::fromLatin1(option) << value;
    };
    add(video_output, "-b:v", options.video_bitrate);
    add(audio_output, "-b:a", options.audio_bitrate);
    add(video_output, "-s", options.resolution);
    add(video_output, "-r", options.frame_rate);
    add(audio_output, "-ar", options.sample_rate);
    add(audio_output, "-ac", options.channels);
    add(video_output, "-preset", options.preset);
    add(video_output, "-crf", options.crf);
    output << extra;

    QStringList args{QStringLiteral("-i"), options.input_path};
    args << burn.extra_input;
    if (burn.mode == SubtitleBurnMode::Image) {
        if (!even_size.isEmpty())
            output = end_video_filter_with(output, even_size);
        const auto [mapping, rest] = _bitmap_subtitle_mapping(burn, output);
        args << mapping;
        output = rest;
        if (audio_output)
            args << QStringLiteral("-map") << QStringLiteral("0:a?");
    }
    args << QStringLiteral("-sn") << output << options.output_path;
    return args;
}

} // namespace

QStringList build_convert_command(const ConvertOptions &options)
{
    const ConversionPlan plan = plan_conversion(options);
    refuse_codecs_the_container_cannot_hold(plan.extension, plan.video_codec, plan.audio_codec);
    return conversion_arguments(options, plan);
}

QStringList _convert_arguments(const ConvertOptions &options)
{
    return conversion_arguments(options, plan_conversion(options));
}

} // namespace reelsmith
