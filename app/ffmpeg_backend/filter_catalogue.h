#pragma once

#include "app/ffmpeg_backend/option_list.h"
#include "app/ffmpeg_backend/platform.h"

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
    QString output_path = {};    // the planned output file
};

// The checked filters and then the custom text, joined by ","; "" when there is neither.
//
// Two rows are adapted to the job. "Fade Out (3s)" starts its fade 3 s before the input's end
// when the length is known and longer than that: as written it faded over the first three seconds
// and left the rest silent. "Stabilize (vidstabdetect)" writes its transforms file beside the
// output (the output's name with ".trf"): by default ffmpeg writes transforms.trf into the working
// folder, which fails where that folder cannot be written and overwrites a file of that name. The
// transforms file is planned as the output is: throws UserError when its name is too long or it
// exists (refuse_unusable_output).
QString build_filter_chain(const FilterChainOptions &options, Platform platform = host_platform());

} // namespace reelsmith
