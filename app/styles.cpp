#include "app/styles.h"

namespace reelsmith {

QString _scrollbar()
{
    return QString();
}

const QString GLOBAL_STYLE;
const QString CARD_STYLE;
const QString DROP_ZONE_STYLE;
const QString LOG_STYLE;

} // namespace reelsmith
