#pragma once

#include "app/engine/commands/concat_list.h"
#include "app/engine/media/probe.h"
#include "app/engine/process/job_plan.h"
#include "app/engine/system/platform.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace reelsmith {

struct MergeOptions
{
    QStringList input_paths = {};
    QString output_path = {};
    bool reencode = false;
    // Where a stream-copy merge writes its list file; the system's temporary folder when empty.
    QString list_folder = {};
    Platform platform = host_platform();
    // What ffprobe found in each input, in the same order; empty to take the inputs as they come.
    std::vector<MediaInfo> input_infos = {};
};

// The arguments of one merge and, for a stream copy, the list file they name. The file has to
// outlive ffmpeg's run: it goes into the job plan's temporary files.
struct MergeCommand
{
    QStringList args;
    std::shared_ptr<TemporaryFile> list_file; // absent when re-encoding
};

// Stream copy: refuses inputs whose probes differ from the first one's in video codec, rotation,
// picture size, pixel format, audio codec, sample rate or channel count (the copied stream would
// change its parameters midway), then writes a new concat list of the inputs (see
// write_concat_list, which refuses paths with line breaks and reports a list it cannot write) and
// returns "-f concat -safe 0 -i LIST -c copy OUT".
// Re-encode: "-i" per input, then a concat filter graph mapped to the output; no list file. Inputs
// that all share the first one's picture (displayed size, rotation, square pixels, frame rate,
// yuv420p) and sound (sample rate, channel layout) go to the concat filter as they are:
// "[i:v][i:a]" each. Otherwise every input is brought to the picture of the first input that has
// video (its size as shown, a quarter turn swapping width and height; fitted inside it with its
// aspect ratio kept, padded, square pixels, its frame rate, yuv420p) and to the sound of the first
// input that has audio; an input without video gets black frames and one without audio silence,
// each of its own duration. With no video (or no audio) in any input the output has none. Without
// probes the inputs are taken as they come, one video and one audio stream each.

MergeCommand build_merge_command(const MergeOptions &options);

} // namespace reelsmith
