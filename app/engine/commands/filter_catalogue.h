#pragma once

#include "app/engine/catalogues/option_list.h"
#include "app/engine/system/platform.h"

#include <QString>
#include <QStringList>

namespace reelsmith {

// The ready-made filters of the Filters page: (label, filter string) in the order of their check
// boxes, which is also the order in which checked filters are joined. A filter string is one
// ffmpeg filter with its options, or, with a comma, several in a row.
extern const OptionList VIDEO_FILTERS; // 17 rows, for "-vf"
extern const OptionList AUDIO_FILTERS; // 15 rows, for "-af"

struct FilterChainOptions
{
    QStringList filters = {};    // filter strings of the checked rows, in catalogue order
    QString custom_text = {};    // the user's own filters, taken as typed; blanks around dropped
    double input_duration = 0.0; // the input's probed length in seconds, 0 when unknown
    // The stabilizer's transforms file, written by the analysis pass and read by the output's
    // pass (see build_stabilize_analysis_chain); empty: the row's text is left as it is.
    QString transforms_path = {};
};

// Whether filters (checked rows' filter strings) hold "Stabilize (vidstabdetect)", which needs an
// analysis pass and a transforms file before the output's pass.
bool uses_stabilizer(const QStringList &filters);

// The chain of the job's output: the checked filters and then the custom text, joined by ",";
// "" when there is neither.
//
// Two rows are adapted to the job. "Fade Out (3s)" starts its fade 3 s before the input's end
// when the length is known and longer than that: as written it faded over the first three seconds
// and left the rest silent. "Stabilize (vidstabdetect)" becomes vidstabtransform reading
// transforms_path: vidstabdetect alone only analyses the motion, so the output was a plain
// re-encode. The path is escaped like a subtitles path.
QString build_filter_chain(const FilterChainOptions &options, Platform platform = host_platform());

// The chain of the stabilizer's analysis pass: the checked filters before the stabilizer (so that
// it sees the frames the output's pass transforms), then vidstabdetect writing transforms_path.
// "" when the stabilizer is not checked or transforms_path is empty.
QString build_stabilize_analysis_chain(const FilterChainOptions &options,
                                       Platform platform = host_platform());

} // namespace reelsmith
