#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace reelsmith {

// Shell-like word splitting of typed ffmpeg arguments: both quote kinds group, backslashes are
// ordinary characters (Windows paths survive), an unquoted "#" starts a comment to the end of its
// line. Throws UserError when a quote is left open.
QStringList split_command_args(const QString &extra_args);

// How ffmpeg's argument list (without the program) is read here: a word that starts with a dash
// and has more after it is an option ("-" alone names standard input or output); an option takes
// the next word as its value unless it is one of ffmpeg's options without a value ("-y", "-vn",
// "-shortest" ...), it is the last word or the next word is an option itself (a dash and a letter:
// "-1.5" is a value); every other word names an output, and the options before it since the
// previous output name are that output's.
bool is_ffmpeg_option(const QString &word);
bool option_takes_value(const QStringList &args, qsizetype at);

// The places in args of the words that name outputs, in order.
QList<qsizetype> output_name_places(const QStringList &args);

} // namespace reelsmith
