#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace reelsmith {

// The sound of input_path, without any picture, written to output_path. Empty settings add no
// option: ffmpeg then picks its default encoder for the output's extension and keeps the input's
// rate and channels. Without audio_stream ffmpeg picks one sound stream itself (the one with the
// most channels); with it, the audio stream at that position (counted from 0) is taken.
struct ExtractAudioOptions
{
    QString input_path = {};
    QString output_path = {};
    QString audio_codec = {}; // may be "copy"
    QString bitrate = {};     // as typed, e.g. "192k"
    QString sample_rate = {}; // in Hz, e.g. "44100"
    QString channels = {};    // e.g. "2"
    std::optional<int> audio_stream = std::nullopt;
};

QStringList build_extract_audio_command(const ExtractAudioOptions &options);

} // namespace reelsmith
