#pragma once

#include "app/engine/media/probe.h"

#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

namespace reelsmith {

// The subtitles to burn into one input, handed unchanged to the command builders.
struct SubtitleSelection
{
    QString subtitle_path = {}; // empty for a track of the input itself
    std::optional<int> subtitle_stream_index = {};
    QString subtitle_codec = {};

    bool operator==(const SubtitleSelection &) const = default;
};

// What a row of the track list stands for: the item data of every row but "No subtitle track".
struct SubtitleTrackRow
{
    QString type = {};  // "embedded" or "external"
    int index = 0;      // embedded: position among the input's subtitle streams, from 0
    QString codec = {}; // embedded: the lower-case codec name

    // The row of an external subtitle file, which the "Subtitle File" field names.
    bool external() const;

    bool operator==(const SubtitleTrackRow &) const = default;
};

// One row of the track list: its text and what it stands for (absent for "No subtitle track").
struct SubtitleTrackOption
{
    QString text = {};
    std::optional<SubtitleTrackRow> row = {};

    bool operator==(const SubtitleTrackOption &) const = default;
};

// The rows the track list offers for a probe result of the input (or for none), in order:
// "No subtitle track", one row per subtitle stream of the input, "External subtitle file". The
// first row, no track, is the one a refilled list shows.
std::vector<SubtitleTrackOption> subtitle_track_options(const std::optional<MediaInfo> &info);

// The text of a track-list row for the subtitle stream at position k of a probe result:
// "Embedded {k+1}: {codec} ({language})", " - {title}" when there is one, then " - text" or
// " - image-based".
QString subtitle_track_label(const Json &stream, int k);

// Whether subtitles can be burnt into an output of this extension (or path), in any letter case:
// every output can but an audio-only one.
bool subtitle_burning_possible(const QString &output_extension);

// The subtitle controls as a start read them. A start checks every input against this copy, so a
// change the user makes while the inputs are being probed does not reach a start already under way.
struct SubtitleChoice
{
    bool burn = false;                        // the check box is checked
    bool video_output = true;                 // the page's output can carry video
    QString video_refusal = {};               // the page's message when it cannot
    std::optional<SubtitleTrackRow> row = {}; // absent for "No subtitle track"
    QString external_path = {}; // the "Subtitle File" text without surrounding white space
    std::optional<MediaInfo> listed_info = {}; // the probe result the track list was filled from

    // The external file whose codec the check of every input needs, once all checks before that
    // step pass; empty otherwise. Its codec comes from detect_subtitle_codec, which runs ffprobe
    // and therefore belongs off the GUI thread.
    QString file_to_detect() const;

    // The checks for one input, in order; file_info is that input's probe result (the listed one
    // stands in when it is absent) and external_codec what detect_subtitle_codec said of
    // file_to_detect(). Absent when nothing is to be burnt; throws UserError with a refusal.
    std::optional<SubtitleSelection> selection_for(const std::optional<MediaInfo> &file_info,
                                                   const QString &external_codec) const;
};

} // namespace reelsmith

Q_DECLARE_METATYPE(reelsmith::SubtitleTrackRow)
