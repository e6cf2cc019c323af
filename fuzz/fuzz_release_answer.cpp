// The About page's reading of a release answer and of version texts never crashes; a version key
// always has four numbers and orders a text the same as its "v"-prefixed form.

#include "app/engine/system/update_check.h"
#include "fuzz_support.h"

#include <exception>

using namespace reelsmith;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const QString version = fuzz::text(data, 40);
    const VersionKey key = _version_key(version);
    fuzz::check(
        key == _version_key(QStringLiteral("v") + version), "a leading v changes nothing", version);
    fuzz::check(_version_key(version + QStringLiteral(".0.0.0.0")) == key,
                "zeros at the end change nothing",
                version);

    const std::string body = data.ConsumeRemainingBytesAsString();
    try {
        const auto [tag, link] = _release_from_answer(QByteArray::fromStdString(body));
        fuzz::check(!tag.startsWith(u'v') && !tag.startsWith(u'V'), "the tag loses its v", tag);
        fuzz::check(!link.isEmpty(), "a release always has a link");
    } catch (const std::exception &) {
        // An answer that is no release is a failure the page shows.
    }
    return 0;
}
