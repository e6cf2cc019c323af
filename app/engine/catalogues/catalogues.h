#pragma once

#include "app/engine/catalogues/option_list.h"

namespace reelsmith {

// The fixed choices of the pages' drop-down lists, in the order they are shown. The codec and
// setting lists start with a row whose empty value leaves the setting to ffmpeg or to the
// automatic codec choice; OUTPUT_FORMATS and ENCODING_PRESETS have no such row. Values reach
// ffmpeg as the text written here.

extern const OptionList VIDEO_CODECS;     // after "-c:v"
extern const OptionList AUDIO_CODECS;     // after "-c:a"
extern const OptionList OUTPUT_FORMATS;   // the output file's extension
extern const OptionList RESOLUTIONS;      // after "-s"
extern const OptionList FRAME_RATES;      // after "-r"
extern const OptionList SAMPLE_RATES;     // after "-ar"
extern const OptionList AUDIO_CHANNELS;   // after "-ac"
extern const OptionList ENCODING_PRESETS; // after "-preset"; no empty row

} // namespace reelsmith
