#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace reelsmith {

// The encoders of VIDEO_CODECS and AUDIO_CODECS that ffmpeg 5.1 refuses to write into the
// container of an output extension of OUTPUT_FORMATS, as tools/measure_container_codecs measured
// them. The refusals factor: an encoder refused by a container is refused whatever the other
// stream's encoder is, and no pair of accepted encoders is refused together. Stream copy depends
// on the input and is not listed. An audio-only container lists no video encoders and the
// picture-only one no audio encoders: those streams are never written there.
struct RefusedCodecs
{
    QStringList video = {};
    QStringList audio = {};
};

extern const QMap<QString, RefusedCodecs> REFUSED_CODECS_BY_EXTENSION;

// Refuses (UserError) an encoder that the container of extension cannot hold, naming the
// encoder's catalogue label and the format's; the video encoder is named first. An empty codec
// means no such stream is written (or ffmpeg's own choice) and is never refused, nor is "copy".
void refuse_codecs_the_container_cannot_hold(const QString &extension,
                                             const QString &video_codec,
                                             const QString &audio_codec);

} // namespace reelsmith
