// Any config.json is read without a crash; when a folder is chosen, the written form reads back as
// the same settings, with the folder.

#include "app/engine/system/settings.h"
#include "fuzz_support.h"

using namespace reelsmith;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const std::string folder = data.ConsumeRandomLengthString(64);
    const std::string rest = data.ConsumeRemainingBytesAsString();

    nlohmann::ordered_json config = _parse_config(QByteArray::fromStdString(rest));
    fuzz::check(config.is_object(), "settings are an object");
    // The folder as the dialog would give it: valid text.
    config["ffmpeg_dir"] = QString::fromUtf8(folder).toStdString();
    std::string text;
    try {
        text = _config_text(config);
    } catch (const std::runtime_error &) {
        fuzz::fail("settings that were read can be written");
    }
    for (const char c : text)
        fuzz::check((unsigned char)c < 0x80, "the written form is ASCII");
    const nlohmann::ordered_json again = _parse_config(QByteArray::fromStdString(text));
    fuzz::check(again == config,
                "the written form reads back",
                QString::fromStdString(text.substr(0, 200)));
    return 0;
}
