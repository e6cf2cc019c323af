#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace reelsmith {

// What is known of one input of an argument list: its length in seconds (absent when not probed)
// and whether it holds a picture and sound.
struct InputLength
{
    std::optional<double> seconds = {};
    bool has_video = true;
    bool has_audio = true;
};

// How long the output of ffmpeg's argument list args (without the program) will be, in seconds,
// as far as the list and its inputs (in the order of their "-i") tell. With several outputs it is
// the last one named (output_name_places), and only its own options count: those after the output
// name before it (and any after its name). Its length: each input's length cut by the "-ss", "-t"
// and "-to" before its "-i"; the longest input, or the sum for a "concat" filter graph; each
// stream's tempo changes in the filters ("atempo=K", chained; "setpts=K*PTS", "setpts=PTS/K",
// "setpts='(PTS-STARTPTS)/K'": numbers, PTS and STARTPTS with + - * / and parentheses, linear in
// PTS; every filter graph counts, and of the output's "-vf" and "-af" only the last of each, as
// ffmpeg applies them), the output lasting as long as its longest stream; then the output's own
// "-ss", "-t" and "-to". Only the streams the output holds count: "-vn", "-an" and a "-frames:v 1"
// picture leave streams out, so do a sound-only container or a picture one (by the extension of
// the output's name) and "-map"s of plain forms ("0", "0:v", "1:a:0") that take no stream of a
// kind; a "-map" of another form (a label) leaves the kinds as they are. A time ffmpeg could not
// read is passed over. Absent when nothing tells (an input of unknown length and no limit that
// says it).
std::optional<double> expected_output_seconds(const QStringList &args,
                                              const std::vector<InputLength> &inputs);

} // namespace reelsmith
