// split_command_args never crashes; a text without quotes is never refused, and without comments
// either it is plain splitting at white space.

#include "app/engine/commands/command_args.h"
#include "app/engine/system/user_error.h"
#include "fuzz_support.h"

#include <QRegularExpression>

using namespace reelsmith;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(bytes), qsizetype(size));
    QStringList words;
    bool refused = false;
    try {
        words = split_command_args(text);
    } catch (const UserError &) {
        refused = true;
    }

    const bool has_quote = text.contains(u'\'') || text.contains(u'"');
    if (!has_quote) {
        fuzz::check(!refused, "a text without quotes is never refused", text);
        if (!text.contains(u'#')) {
            static const QRegularExpression blanks(QStringLiteral("[ \\t\\r\\n]+"));
            const QStringList model = text.split(blanks, Qt::SkipEmptyParts);
            fuzz::check(words == model, "plain splitting at white space", text);
        }
    }
    return 0;
}
