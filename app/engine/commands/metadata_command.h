#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace reelsmith {

// The editable tags as (tag key, field label), in the order of the form and of the "-metadata"
// options.
extern const std::vector<std::pair<QString, QString>> METADATA_FIELDS;

struct MetadataOptions
{
    QString input_path = {};
    QString output_path = {};
    // Typed text by tag key; keys outside METADATA_FIELDS are ignored.
    QHash<QString, QString> fields = {};
    // "key1=value1;key2=value2", as typed.
    QString custom_tags = {};
};

// A stream copy of every stream of the input with its global tags carried over, then one
// "-metadata" "key=text" per non-blank field (trimmed, in METADATA_FIELDS order) and one per
// custom piece holding "=" (each piece trimmed, in typed order; pieces without "=" are dropped),
// then the output.
QStringList build_metadata_command(const MetadataOptions &options);

} // namespace reelsmith
