#pragma once

#include <QString>

namespace reelsmith {

// Palette: colours as "#RRGGBB", radii as "Npx", inserted as they are into style sheets.
inline const QString BG_DARKEST = QStringLiteral("#0B0E14");
inline const QString BG_DARK = QStringLiteral("#0F1219");
inline const QString BG_CARD = QStringLiteral("#161B26");
inline const QString BG_ELEVATED = QStringLiteral("#1C2333");
inline const QString BG_HOVER = QStringLiteral("#232B3E");
inline const QString BG_INPUT = QStringLiteral("#131824");
inline const QString BORDER = QStringLiteral("#1E2738");
inline const QString BORDER_FOCUS = QStringLiteral("#6C5CE7");
inline const QString ACCENT = QStringLiteral("#6C5CE7");
inline const QString ACCENT_HOVER = QStringLiteral("#7E6FF2");
inline const QString ACCENT2 = QStringLiteral("#00B4D8");
inline const QString ACCENT3 = QStringLiteral("#00D68F");
inline const QString WARN = QStringLiteral("#FDCB6E");
inline const QString DANGER = QStringLiteral("#FF6B6B");
inline const QString TEXT_PRIMARY = QStringLiteral("#E8ECF4");
inline const QString TEXT_SECONDARY = QStringLiteral("#8892A8");
inline const QString TEXT_MUTED = QStringLiteral("#5A6478");
inline const QString TEXT_ACCENT = ACCENT;
inline const QString RADIUS = QStringLiteral("10px");
inline const QString RADIUS_SM = QStringLiteral("6px");
inline const QString RADIUS_LG = QStringLiteral("14px");

// The application style sheet, set once on the application object.
extern const QString GLOBAL_STYLE;

// Component sheets, each addressed to one object name: "card", "dropZone", "logPanel".
extern const QString CARD_STYLE;
extern const QString DROP_ZONE_STYLE;
extern const QString LOG_STYLE;

// A label's own sheet: its text in colour, size px and weight, on a transparent background.
QString label_style(const QString &colour, int size, int weight);

// The scroll-bar rules of GLOBAL_STYLE.
QString _scrollbar();

} // namespace reelsmith
