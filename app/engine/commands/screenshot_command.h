#pragma once

#include "app/engine/system/platform.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace reelsmith {

// One frame at timestamp (seeking in the input before decoding), written to output_path exactly
// as named: "-update 1" keeps the image writer from reading a "%d" in the name as a frame number,
// and "-abort_on empty_output" makes a timestamp past the end fail instead of ending well with no
// image at all.
QStringList build_screenshot_command(const QString &input_path,
                                     const QString &output_path,
                                     const QString &timestamp = QStringLiteral("00:00:01"));

// The frame rate of one frame every `seconds` seconds, as the text after "fps=": the shortest
// decimal that reads back as 1.0 / seconds, always with a fractional part, never in exponent form
// ("1.0", "0.5", "0.3333333333333333", "0.0002777777777777778").
QString interval_rate_text(int seconds);

// The output of a multi-frame extraction into the planned image path: "_%0Nd" (N = digits) put
// between the stem and the extension, which ffmpeg replaces by the frame number from 1. Every "%"
// of the path itself is written "%%", so that it stays a "%": a "%04d" in a video's name or in
// the folder is part of a name, never a second number pattern (taken as one, it wrote images
// named without the video's name, over existing ones, or into another folder).
QString numbered_image_pattern(const QString &planned_path,
                               int digits,
                               Platform platform = host_platform());

// The first image that numbered_image_pattern has ffmpeg write (number 1).
QString
first_numbered_image(const QString &planned_path, int digits, Platform platform = host_platform());

// The most images a series of images_per_second over duration seconds may write: the numbers to
// look at before it starts. ffmpeg writes about duration times the rate, rounded (measured with
// "fps=": 4 s every 1 s gave 4 images, 5 s every 2 s 3, 7 s every 2 s 4, 1 s every 3 s none; all
// frames of 8.92 s at 25 frames a second gave 224; a video whose rate changes gives fewer, each
// frame written once); two more than the product rounded up are counted. Absent when the duration
// or the rate is unknown (not above 0).
std::optional<qint64> series_image_limit(double duration, double images_per_second);

// The first image of a series into planned_path's pattern (numbered_image_pattern with digits)
// whose name is taken by any directory entry (name_is_taken), among the numbers 1 to limit, or
// among all numbers when there is no limit. Empty when every one is free. A long series is looked
// up in one listing of the folder instead of one name at a time.
QString first_taken_series_image(const QString &planned_path,
                                 int digits,
                                 std::optional<qint64> limit,
                                 Platform platform = host_platform());

} // namespace reelsmith
