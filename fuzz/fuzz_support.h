#pragma once

// Shared by the fuzz targets: a failed property stops the run with a message, so that libFuzzer
// keeps the input that broke it.

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

namespace reelsmith::fuzz {

[[noreturn]] inline void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "property violated: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline void check(bool holds, const char *what, const QString &detail = QString())
{
    if (!holds)
        fail(what, detail);
}

// A text of the input, of at most max_length bytes, decoded as UTF-8.
inline QString text(FuzzedDataProvider &data, std::size_t max_length = 64)
{
    return QString::fromStdString(data.ConsumeRandomLengthString(max_length));
}

// A text made mostly of the characters paths and options are made of, so that the builders see
// separators, dots, quotes and percent signs often.
inline QString path_like(FuzzedDataProvider &data, std::size_t max_length = 40)
{
    static const char alphabet[] = "/\\.:'\"%0123456789 abcxyzABC-_,;[]#\n\r";
    QString result;
    const std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, max_length);
    for (std::size_t i = 0; i < length && data.remaining_bytes() > 0; ++i) {
        if (data.ConsumeBool())
            result += QLatin1Char(
                alphabet[data.ConsumeIntegralInRange<std::size_t>(0, sizeof alphabet - 2)]);
        else
            result += QChar(data.ConsumeIntegralInRange<char16_t>(0x20, 0x2FF));
    }
    return result;
}

} // namespace reelsmith::fuzz
