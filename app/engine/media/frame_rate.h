#pragma once

#include "app/engine/media/probe.h"

#include <QString>

#include <optional>

namespace reelsmith {

// A rate member of ffprobe's stream record ("avg_frame_rate", "r_frame_rate") as ffprobe writes
// it ("30000/1001", "25/1"), when both its terms are positive whole numbers; absent otherwise
// ("0/0" for a still picture, a missing or non-text member).
std::optional<QString> stream_frame_rate(const Json &stream, const char *key);

// The frames per second of a rate that stream_frame_rate gave ("30000/1001" is 29.97...).
double frames_per_second(const QString &rate);

} // namespace reelsmith
