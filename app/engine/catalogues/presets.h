#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace reelsmith {

// One built-in encoding recipe: the output extension it produces and the ffmpeg output options
// it passes (never an input, an output path or "-i").
struct Preset
{
    QString name;
    QString category;
    QString description;
    QString extension;
    QStringList ffmpeg_args = {};
};

// The 36 presets, grouped by category in the order of PRESET_CATEGORIES.
extern const std::vector<Preset> PRESETS;
extern const QStringList PRESET_CATEGORIES;

} // namespace reelsmith
