#include "app/engine/commands/command_args.h"

#include "app/engine/system/user_error.h"

namespace reelsmith {

namespace {

bool is_word_separator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

} // namespace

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
