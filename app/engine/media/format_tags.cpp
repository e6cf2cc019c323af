/*
 * Turns ffprobe's JSON report into an ordered list of container tags and looks values up in it.
 * read_format_tags runs ffprobe and hands what it printed to parse_format_tags; the resulting map
 * is what tag_value and tag_field_text search. A failure along that path, from an absent ffprobe
 * to malformed JSON, ends in an empty map rather than an exception.
 */
#include "app/engine/media/format_tags.h"

#include "app/engine/media/probe.h"

#include <nlohmann/json.hpp>
#include <string>

namespace reelsmith {

namespace {

constexpr int TAG_READ_TIMEOUT_MS = 15000;

using OrderedJson = nlohmann::ordered_json;

} // namespace

TagMap parse_format_tags(const QByteArray &output)
{
    // ffprobe writes UTF-8; a stray invalid byte becomes U+FFFD rather than losing every tag.
    const QByteArray text = QString::fromUtf8(output).toUtf8();
    // The ordered JSON type keeps members as printed; the plain one would sort the tags by name.
    OrderedJson document;
    try {
        document = OrderedJson::parse(text.constData(), text.constData() + text.size());
    } catch (const OrderedJson::exception &) {
        return {};
    }
    if (!document.is_object())
        return {};
    const auto format = document.find("format");
    if (format == document.end() || !format->is_object())
        return {};
    const auto tags = format->find("tags");
    if (tags == format->end() || !tags->is_object())
        return {};

    TagMap map;
    for (auto it = tags->begin(); it != tags->end(); ++it) {
        const OrderedJson &value = it.value();
        // A number 3 becomes "3". The replace handler keeps dump from throwing on invalid UTF-8.
        const std::string shown =
            value.is_string() ? value.get<std::string>()
                              : value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
        map.emplace_back(QString::fromStdString(it.key()), QString::fromStdString(shown));
    }
    return map;
}

TagMap read_format_tags(const QString &path, const CancelFlag *cancel)
{
    const std::optional<ToolRun> run =
        run_ffprobe_json({QStringLiteral("-show_format")}, path, TAG_READ_TIMEOUT_MS, cancel);
    if (!run || !run->finished())
        return {};
    return parse_format_tags(run->output);
}

QString tag_value(const TagMap &tags, const QString &name)
{
    // The comparison is case-sensitive, and the first match wins.
    for (const auto &[tag, value] : tags) {
        if (tag == name)
            return value;
    }
    return QString();
}

QString tag_field_text(const TagMap &tags, const QString &key)
{
    const QString exact = tag_value(tags, key);
    if (!exact.isEmpty())
        return exact;
    return tag_value(tags, key.toUpper());
}

} // namespace reelsmith
