#include "app/engine/commands/command_args.h"

#include "app/engine/system/user_error.h"

#include <QSet>

namespace reelsmith {

namespace {

bool is_word_separator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

// ffmpeg's options that take no value; any other is taken to have one, unless an option follows.
const QSet<QString> OPTIONS_WITHOUT_VALUE = {
    QStringLiteral("-y"),
    QStringLiteral("-n"),
    QStringLiteral("-vn"),
    QStringLiteral("-an"),
    QStringLiteral("-sn"),
    QStringLiteral("-dn"),
    QStringLiteral("-shortest"),
    QStringLiteral("-re"),
    QStringLiteral("-copyts"),
    QStringLiteral("-start_at_zero"),
    QStringLiteral("-accurate_seek"),
    QStringLiteral("-noaccurate_seek"),
    QStringLiteral("-autorotate"),
    QStringLiteral("-noautorotate"),
    QStringLiteral("-autoscale"),
    QStringLiteral("-noautoscale"),
    QStringLiteral("-copyinkf"),
    QStringLiteral("-fix_sub_duration"),
    QStringLiteral("-find_stream_info"),
    QStringLiteral("-nostdin"),
    QStringLiteral("-stdin"),
    QStringLiteral("-hide_banner"),
    QStringLiteral("-stats"),
    QStringLiteral("-nostats"),
    QStringLiteral("-benchmark"),
    QStringLiteral("-benchmark_all"),
    QStringLiteral("-debug_ts"),
    QStringLiteral("-xerror"),
    QStringLiteral("-ignore_unknown"),
    QStringLiteral("-copy_unknown"),
    QStringLiteral("-dump"),
    QStringLiteral("-hex"),
    QStringLiteral("-report"),
    QStringLiteral("-vstats"),
    QStringLiteral("-psnr"),
};

// Whether a word is an option rather than a value: a dash and a letter.
bool looks_like_option(const QString &word)
{
    return word.size() > 1 && word.startsWith(u'-') && word.at(1).isLetter();
}

} // namespace

bool is_ffmpeg_option(const QString &word)
{
    return word.size() > 1 && word.startsWith(u'-');
}

bool option_takes_value(const QStringList &args, qsizetype at)
{
    return at + 1 < args.size() && !OPTIONS_WITHOUT_VALUE.contains(args.at(at)) &&
           !looks_like_option(args.at(at + 1));
}

QList<qsizetype> output_name_places(const QStringList &args)
{
    QList<qsizetype> places;
    for (qsizetype at = 0; at < args.size(); ++at) {
        if (!is_ffmpeg_option(args.at(at)))
            places << at;
        else if (option_takes_value(args, at))
            ++at;
    }
    return places;
}

QStringList split_command_args(const QString &extra_args)
{
    QStringList words;
    QString word;
    bool in_word = false; // also true for a word that so far is only an empty quoted piece
    QChar quote;          // the open quote character, or null outside quotes

    const qsizetype length = extra_args.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = extra_args.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word.append(c);
            continue;
        }
        if (is_word_separator(c) || c == QLatin1Char('#')) {
            if (in_word) {
                words.append(word);
                word.clear();
                in_word = false;
            }
            if (c == QLatin1Char('#')) {
                // The comment runs to the end of its line; the line feed itself separates words.
                while (i + 1 < length && extra_args.at(i + 1) != QLatin1Char('\n'))
                    ++i;
            }
            continue;
        }
        in_word = true;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else
            word.append(c);
    }
    if (!quote.isNull())
        throw UserError(QStringLiteral("No closing quotation"));
    if (in_word)
        words.append(word);
    return words;
}

} // namespace reelsmith
