// Whatever ffprobe prints for the tag read, the tags come out without a crash, and a field is
// filled only from its own name or its upper-case form.

#include "app/engine/commands/metadata_command.h"
#include "app/engine/media/format_tags.h"
#include "fuzz_support.h"

using namespace reelsmith;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const TagMap tags =
        parse_format_tags(QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size)));
    for (const auto &[key, label] : METADATA_FIELDS) {
        const QString text = tag_field_text(tags, key);
        fuzz::check(text.isEmpty() || text == tag_value(tags, key) ||
                        text == tag_value(tags, key.toUpper()),
                    "a field shows its own tag",
                    key);
    }
    return 0;
}
