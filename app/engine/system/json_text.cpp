/*
 * Reads string members out of parsed JSON, checks raw bytes for encoding and bracket depth before
 * they are parsed, and replaces files on disk. The functions share no state and can be called in
 * any order.
 */
#include "app/engine/system/json_text.h"

#include <QSaveFile>
#include <QStringDecoder>

namespace reelsmith {

QString json_text(const Json &object, const std::string &key, NonText non_text)
{
    if (!object.is_object())
        return QString();
    const auto found = object.find(key);
    if (found == object.end() || (!found->is_string() && non_text == NonText::empty))
        return QString();
    return QString::fromStdString(found->get<std::string>());
}

bool is_valid_utf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() is lazy: the conversion to QString does the work, so without it hasError() would
    // have nothing to report.
    const QString decoded = decoder.decode(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

bool json_nests_deeper_than(const QByteArray &text, int limit)
{
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // A backslash shields just the next character: in "a\\" the second one is used up, so
            // the quote after it ends the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // With limit 2, [[1]] passes and the third bracket of [[[ returns at once.
            if (++depth > limit)
                return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

QString write_file_atomically(const QString &path, const QByteArray &bytes)
{
    const auto reason_of = [](const QSaveFile &file) {
        // An empty result means success, so a failure needs some text.
        const QString reason = file.errorString();
        return reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return reason_of(file);
    // Qt 6.4's commit() reports success after its own final flush failed (a full disk), and the
    // file is then replaced by an empty one: flush first and give up on a failure.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Taken first, because cancelWriting() sets an error of its own.
        const QString reason = reason_of(file);
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return reason_of(file);
    return QString();
}

} // namespace reelsmith
