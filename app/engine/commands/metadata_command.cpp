/*
 * Builds the ffmpeg arguments that copy a file while changing its tags. The order of the list
 * matters: ffmpeg applies options to the next file named, so the mapping, codec and tag options
 * stand between the input and the output. The table sets which typed fields are read and in which
 * order, and the custom pieces follow them.
 */
#include "app/engine/commands/metadata_command.h"

namespace reelsmith {

const std::vector<std::pair<QString, QString>> METADATA_FIELDS{
    {QStringLiteral("title"), QStringLiteral("Title")},
    {QStringLiteral("artist"), QStringLiteral("Artist")},
    {QStringLiteral("album"), QStringLiteral("Album")},
    {QStringLiteral("album_artist"), QStringLiteral("Album Artist")},
    {QStringLiteral("date"), QStringLiteral("Date / Year")},
    {QStringLiteral("track"), QStringLiteral("Track Number")},
    {QStringLiteral("genre"), QStringLiteral("Genre")},
    {QStringLiteral("composer"), QStringLiteral("Composer")},
    {QStringLiteral("comment"), QStringLiteral("Comment")},
    {QStringLiteral("description"), QStringLiteral("Description")},
    {QStringLiteral("copyright"), QStringLiteral("Copyright")},
    {QStringLiteral("encoder"), QStringLiteral("Encoder")},
};

QStringList build_metadata_command(const MetadataOptions &options)
{
    // Without "-map 0", "-c copy" keeps only the one stream of each kind that ffmpeg picks by
    // default: a second audio track or subtitle was lost in the copy.
    QStringList args{QStringLiteral("-i"),
                     options.input_path,
                     QStringLiteral("-map"),
                     QStringLiteral("0"),
                     QStringLiteral("-c"),
                     QStringLiteral("copy"),
                     QStringLiteral("-map_metadata"),
                     QStringLiteral("0")};
    for (const auto &[key, label] : METADATA_FIELDS) {
        // A key missing from the hash gives an empty text, so an absent field and a blank one both
        // add no option, and the tag carried over from the input stays.
        const QString text = options.fields.value(key).trimmed();
        if (!text.isEmpty())
            args << QStringLiteral("-metadata") << key + u'=' + text;
    }
    const QString custom = options.custom_tags.trimmed();
    if (!custom.isEmpty()) {
        // A semicolon always ends a piece: "comment=x;y" gives "comment=x", and "y" is dropped for
        // want of "=".
        for (const QString &piece : custom.split(u';')) {
            const QString tag = piece.trimmed();
            if (tag.contains(u'='))
                args << QStringLiteral("-metadata") << tag;
        }
    }
    args << options.output_path;
    return args;
}

} // namespace reelsmith
