/*
 * Produces the Qt style sheets of the program from templates in which {NAME} stands for a palette
 * colour, a radius or a font list. The templates pass through palette_fill(), which hands fill()
 * the table of names and values, and the results are stored in constants built once during static
 * initialisation. GLOBAL_STYLE joins three filled parts and is set on the whole application, while
 * the card, drop zone and log sheets stay separate. Since the constants are filled before main()
 * runs, a static initialiser in another source file must not rely on them.
 */
#include "app/styles.h"

namespace reelsmith {

namespace {

// Family names in order of preference, inserted as one value after "font-family:". The names carry
// their own quotes, so a template must not quote {UI_FONTS} again. It has to stay above
// GLOBAL_STYLE, because constants in one source file are initialised from top to bottom.
const QString UI_FONTS = QStringLiteral(
    "\"Segoe UI\", \"Inter\", \"Helvetica Neue\", \"Arial\", sans-serif");
// The monospace counterpart, used for text editors and the log. LOG_STYLE and GLOBAL_STYLE both
// read it while they are initialised, so it too must be defined before them.
const QString CODE_FONTS = QStringLiteral(
    "\"Cascadia Code\", \"Fira Code\", \"Consolas\", monospace");

// Replaces each {NAME} of the template with its value.
QString fill(QString text, const std::initializer_list<std::pair<const char *, QString>> &values)
{
    // The braces belong to the search text, so {BORDER} cannot match inside {BORDER_FOCUS}, and
    // {RADIUS} cannot match inside {RADIUS_SM}. A rule's own opening brace is left alone because a
    // line break follows it, not a name. Values go in one after the other, so a value that itself
    // held a {NAME} would be filled only if that name came later in the list.
    for (const auto &[name, value] : values)
        text.replace(QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}'), value);
    // A placeholder without an entry in the list is still in the text here, since nothing checks
    // for leftovers; Qt would then meet it as part of the sheet.
    return text;
}

// The single table of names that the templates may use. A new placeholder needs an entry here as
// well as its use in a template, and the key must match the spelling between the braces exactly,
// including case.
QString palette_fill(const QString &text)
{
    return fill(text,
                {{"BG_DARKEST", BG_DARKEST},
                 {"BG_DARK", BG_DARK},
                 {"BG_CARD", BG_CARD},
                 {"BG_ELEVATED", BG_ELEVATED},
                 {"BG_HOVER", BG_HOVER},
                 {"BG_INPUT", BG_INPUT},
                 {"BORDER_FOCUS", BORDER_FOCUS},
                 {"BORDER", BORDER},
                 {"ACCENT_HOVER", ACCENT_HOVER},
                 {"ACCENT2", ACCENT2},
                 {"ACCENT3", ACCENT3},
                 {"ACCENT", ACCENT},
                 {"DANGER", DANGER},
                 {"TEXT_PRIMARY", TEXT_PRIMARY},
                 {"TEXT_SECONDARY", TEXT_SECONDARY},
                 {"TEXT_MUTED", TEXT_MUTED},
                 {"RADIUS_SM", RADIUS_SM},
                 {"RADIUS_LG", RADIUS_LG},
                 {"RADIUS", RADIUS},
                 {"UI_FONTS", UI_FONTS},
                 {"CODE_FONTS", CODE_FONTS}});
}

// Qt gives type selectors equal weight, so of two equally specific rules the later one wins:
// QLineEdit gets its own background because it follows the transparent QWidget rule, and :pressed
// must stay after :hover because a pressed button is usually hovered too. Selectors such as
// [class="primary"] test a widget property; changing it after the widget is styled needs a
// re-polish. The slider handle's margin of -5px lets it overhang the groove: 6 + 5 + 5 gives its
// 16px height. The :off arrows show a spin box at its limit.
const char *const GLOBAL_HEAD = R"(/* Global */
* {
    font-family: {UI_FONTS};
    font-size: 13px;
    color: {TEXT_PRIMARY};
}
QMainWindow {
    background-color: {BG_DARKEST};
}
QWidget {
    background-color: transparent;
}
QToolTip {
    background-color: {BG_ELEVATED};
    color: {TEXT_PRIMARY};
    border: 1px solid {BORDER};
    border-radius: {RADIUS_SM};
    padding: 6px 10px;
}

/* Labels */
QLabel {
    color: {TEXT_PRIMARY};
    background: transparent;
}
QLabel[class="heading"] {
    font-size: 22px;
    font-weight: 700;
    color: {TEXT_PRIMARY};
}
QLabel[class="subheading"] {
    font-size: 14px;
    font-weight: 500;
    color: {TEXT_SECONDARY};
}
QLabel[class="section"] {
    font-size: 11px;
    font-weight: 700;
    color: {TEXT_MUTED};
    text-transform: uppercase;
    letter-spacing: 1px;
}

/* Buttons */
QPushButton {
    background-color: {BG_ELEVATED};
    color: {TEXT_PRIMARY};
    border: 1px solid {BORDER};
    border-radius: {RADIUS};
    padding: 9px 22px;
    font-weight: 600;
    font-size: 13px;
    min-height: 18px;
}
QPushButton:hover {
    background-color: {BG_HOVER};
    border-color: {TEXT_MUTED};
}
QPushButton:pressed {
    background-color: {BORDER};
}
QPushButton:disabled {
    color: {TEXT_MUTED};
    border-color: {BORDER};
}
QPushButton[class="primary"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 {ACCENT}, stop:1 #8B7CF7);
    color: #FFFFFF;
    border: none;
    font-weight: 700;
    padding: 10px 28px;
}
QPushButton[class="primary"]:hover {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 {ACCENT_HOVER}, stop:1 #9B8FFF);
}
QPushButton[class="primary"]:pressed {
    background: {ACCENT};
}
QPushButton[class="primary"]:disabled {
    background: {BG_ELEVATED};
    color: {TEXT_MUTED};
}
QPushButton[class="danger"] {
    background-color: {DANGER};
    color: #FFFFFF;
    border: none;
    font-weight: 700;
}
QPushButton[class="danger"]:hover {
    background-color: #FF8787;
}
QPushButton[class="success"] {
    background-color: {ACCENT3};
    color: #0B0E14;
    border: none;
    font-weight: 700;
}
QPushButton[class="success"]:hover {
    background-color: #33E0A5;
}

/* Line edits and spin boxes */
QLineEdit, QSpinBox, QDoubleSpinBox {
    background-color: {BG_INPUT};
    color: {TEXT_PRIMARY};
    border: 1px solid {BORDER};
    border-radius: {RADIUS_SM};
    padding: 8px 12px;
    font-size: 13px;
    selection-background-color: {ACCENT};
}
QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus {
    border-color: {BORDER_FOCUS};
}
QLineEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled {
    color: {TEXT_MUTED};
}
QSpinBox::up-button, QDoubleSpinBox::up-button {
    subcontrol-origin: border;
    subcontrol-position: top right;
    width: 24px;
    border: none;
    background: transparent;
}
QSpinBox::down-button, QDoubleSpinBox::down-button {
    subcontrol-origin: border;
    subcontrol-position: bottom right;
    width: 24px;
    border: none;
    background: transparent;
}
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow {
    image: url(:/theme/arrow_up.svg);
    width: 10px;
    height: 6px;
}
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {
    image: url(:/theme/arrow_down.svg);
    width: 10px;
    height: 6px;
}
QSpinBox::up-arrow:disabled, QSpinBox::up-arrow:off,
QDoubleSpinBox::up-arrow:disabled, QDoubleSpinBox::up-arrow:off {
    image: url(:/theme/arrow_up_disabled.svg);
}
QSpinBox::down-arrow:disabled, QSpinBox::down-arrow:off,
QDoubleSpinBox::down-arrow:disabled, QDoubleSpinBox::down-arrow:off {
    image: url(:/theme/arrow_down_disabled.svg);
}

/* Combo boxes */
QComboBox {
    background-color: {BG_INPUT};
    color: {TEXT_PRIMARY};
    border: 1px solid {BORDER};
    border-radius: {RADIUS_SM};
    padding: 8px 12px;
    min-width: 140px;
    font-size: 13px;
}
QComboBox:hover {
    border-color: {TEXT_MUTED};
}
QComboBox:focus {
    border-color: {BORDER_FOCUS};
}
QComboBox:disabled {
    color: {TEXT_MUTED};
    border-color: {BORDER};
}
QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: center right;
    width: 28px;
    border: none;
}
QComboBox::down-arrow {
    image: url(:/theme/arrow_down.svg);
    width: 10px;
    height: 6px;
}
QComboBox::down-arrow:disabled {
    image: url(:/theme/arrow_down_disabled.svg);
}
QComboBox QAbstractItemView {
    background-color: {BG_ELEVATED};
    color: {TEXT_PRIMARY};
    border: 1px solid {BORDER};
    border-radius: {RADIUS_SM};
    selection-background-color: {ACCENT};
    selection-color: #FFFFFF;
    outline: none;
    padding: 4px;
}

/* Text editors */
QTextEdit, QPlainTextEdit {
    background-color: {BG_INPUT};
    color: {TEXT_PRIMARY};
    border: 1px solid {BORDER};
    border-radius: {RADIUS_SM};
    padding: 8px;
    font-family: {CODE_FONTS};
    font-size: 12px;
    selection-background-color: {ACCENT};
}
QTextEdit:focus, QPlainTextEdit:focus {
    border-color: {BORDER_FOCUS};
}

/* Check boxes and radio buttons */
QCheckBox {
    spacing: 8px;
    color: {TEXT_PRIMARY};
}
QCheckBox::indicator {
    width: 18px;
    height: 18px;
    border-radius: 4px;
    border: 2px solid {BORDER};
    background-color: {BG_INPUT};
}
QCheckBox::indicator:hover {
    border-color: {ACCENT};
}
QCheckBox::indicator:checked {
    background-color: {ACCENT};
    border-color: {ACCENT};
    image: none;
}
QCheckBox:disabled {
    color: {TEXT_MUTED};
}
QCheckBox::indicator:disabled {
    border-color: {BORDER};
    background-color: {BG_DARK};
}
QCheckBox::indicator:checked:disabled {
    background-color: {TEXT_MUTED};
    border-color: {TEXT_MUTED};
}
QRadioButton {
    spacing: 8px;
    color: {TEXT_PRIMARY};
}
QRadioButton::indicator {
    width: 18px;
    height: 18px;
    border-radius: 9px;
    border: 2px solid {BORDER};
    background-color: {BG_INPUT};
}
QRadioButton::indicator:hover {
    border-color: {ACCENT};
}
QRadioButton::indicator:checked {
    background-color: {ACCENT};
    border-color: {ACCENT};
}

/* Sliders */
QSlider::groove:horizontal {
    height: 6px;
    background: {BORDER};
    border-radius: 3px;
}
QSlider::handle:horizontal {
    background: {ACCENT};
    width: 16px;
    height: 16px;
    margin: -5px 0;
    border-radius: 8px;
}
QSlider::handle:horizontal:hover {
    background: {ACCENT_HOVER};
}
QSlider::sub-page:horizontal {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 {ACCENT}, stop:1 {ACCENT2});
    border-radius: 3px;
}

/* Progress bars */
QProgressBar {
    background-color: {BG_INPUT};
    border: none;
    border-radius: 6px;
    text-align: center;
    color: {TEXT_PRIMARY};
    font-weight: 600;
    font-size: 11px;
    min-height: 12px;
    max-height: 12px;
}
QProgressBar::chunk {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 {ACCENT}, stop:1 {ACCENT2});
    border-radius: 6px;
}

/* Tabs */
QTabWidget::pane {
    border: 1px solid {BORDER};
    border-radius: {RADIUS};
    background-color: {BG_CARD};
    padding: 8px;
}
QTabBar::tab {
    background-color: {BG_ELEVATED};
    color: {TEXT_SECONDARY};
    border: 1px solid {BORDER};
    border-bottom: none;
    border-top-left-radius: {RADIUS_SM};
    border-top-right-radius: {RADIUS_SM};
    padding: 8px 18px;
    margin-right: 2px;
    font-weight: 500;
}
QTabBar::tab:selected {
    background-color: {BG_CARD};
    color: {TEXT_PRIMARY};
    border-bottom: 2px solid {ACCENT};
}
QTabBar::tab:hover:!selected {
    background-color: {BG_HOVER};
    color: {TEXT_PRIMARY};
}

/* Group boxes */
QGroupBox {
    background-color: {BG_CARD};
    border: 1px solid {BORDER};
    border-radius: {RADIUS};
    margin-top: 16px;
    padding: 20px 16px 16px 16px;
    font-weight: 600;
    font-size: 13px;
    color: {TEXT_PRIMARY};
}
QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    padding: 2px 12px;
    color: {ACCENT};
    font-weight: 700;
    font-size: 12px;
}

/* List widgets */
QListWidget {
    background-color: {BG_INPUT};
    border: 1px solid {BORDER};
    border-radius: {RADIUS_SM};
    padding: 4px;
    outline: none;
}
QListWidget::item {
    padding: 8px 12px;
    border-radius: {RADIUS_SM};
    color: {TEXT_PRIMARY};
}
QListWidget::item:selected {
    background-color: {ACCENT};
    color: #FFFFFF;
}
QListWidget::item:hover:!selected {
    background-color: {BG_HOVER};
}

/* Tables */
QTableWidget {
    background-color: {BG_INPUT};
    color: {TEXT_PRIMARY};
    border: 1px solid {BORDER};
    border-radius: {RADIUS_SM};
    gridline-color: {BORDER};
    selection-background-color: {ACCENT};
    selection-color: #FFFFFF;
    outline: none;
}
QTableWidget::item {
    padding: 6px 10px;
    border: none;
}
QTableWidget::item:selected {
    background-color: {ACCENT};
    color: #FFFFFF;
}
QHeaderView::section {
    background-color: {BG_ELEVATED};
    color: {TEXT_SECONDARY};
    border: none;
    border-bottom: 1px solid {BORDER};
    border-right: 1px solid {BORDER};
    padding: 8px 12px;
    font-weight: 700;
    font-size: 12px;
}
QHeaderView::section:hover {
    background-color: {BG_HOVER};
    color: {TEXT_PRIMARY};
}
QTableCornerButton::section {
    background-color: {BG_ELEVATED};
    border: none;
    border-bottom: 1px solid {BORDER};
    border-right: 1px solid {BORDER};
}

)";

// The bars are 8px thick with a radius of 4px, half of that, which rounds their ends fully. The
// minimum handle length of 40px keeps the handle large enough to grab when the content is very
// long. Setting the add-line and sub-line parts to zero removes the arrow buttons at both ends.
const char *const SCROLLBAR_RULES = R"(/* Scroll bars */
QScrollBar:vertical {
    background: {BG_DARK};
    width: 8px;
    margin: 0;
    border-radius: 4px;
}
QScrollBar::handle:vertical {
    background: {BORDER};
    min-height: 40px;
    border-radius: 4px;
}
QScrollBar::handle:vertical:hover {
    background: {TEXT_MUTED};
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
    height: 0;
}
QScrollBar:horizontal {
    background: {BG_DARK};
    height: 8px;
    margin: 0;
    border-radius: 4px;
}
QScrollBar::handle:horizontal {
    background: {BORDER};
    min-width: 40px;
    border-radius: 4px;
}
QScrollBar::handle:horizontal:hover {
    background: {TEXT_MUTED};
}
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal {
    width: 0;
}

)";

// The orientation is that of the splitter, not of the line drawn: a horizontal splitter has its
// panes side by side, so its handle is a vertical line and takes a width, while a vertical one
// takes a height.
const char *const SPLITTER_RULES = R"(/* Splitters */
QSplitter::handle {
    background: {BORDER};
}
QSplitter::handle:horizontal {
    width: 1px;
}
QSplitter::handle:vertical {
    height: 1px;
}
)";

// The selector names the object "card", so the frame must be a QFrame with exactly that object
// name. Without the name in the selector, the border and background would also reach frames nested
// inside the card, labels included, because a style sheet applies to child widgets too.
const char *const CARD_RULES = R"(QFrame#card {
    background-color: {BG_CARD};
    border: 1px solid {BORDER};
    border-radius: {RADIUS_LG};
    padding: 0;
}
)";

// BORDER's value and the word "dashed" appear once each, in the border declaration: the drop
// zone's drag-over look is made from this text by replacing them.
const char *const DROP_ZONE_RULES = R"(QFrame#dropZone {
    background-color: {BG_INPUT};
    border: 2px dashed {BORDER};
    border-radius: {RADIUS_LG};
    min-height: 120px;
}
QFrame#dropZone:hover {
    border-color: {ACCENT};
    background-color: rgba(108, 92, 231, 0.05);
}
)";

// Applies only to a QPlainTextEdit whose object name is "logPanel". A selector with an object name
// outranks the plain QPlainTextEdit rule of the global sheet, so the log gets 11px text where
// other editors have 12px. The background is written out as a literal colour and does not follow
// the palette.
const char *const LOG_RULES = R"(QPlainTextEdit#logPanel {
    background-color: #0A0D11;
    color: {ACCENT3};
    border: 1px solid {BORDER};
    border-radius: {RADIUS_SM};
    font-family: {CODE_FONTS};
    font-size: 11px;
    padding: 10px;
}
)";

} // namespace

// Returns bare declarations without a selector, meant for a widget's own style sheet. For example,
// colour "#FFFFFF", size 13 and weight 600 give "color: #FFFFFF; font-size: 13px; font-weight:
// 600; background: transparent;". Nothing is checked, so the colour must be text that Qt style
// sheets accept and the size is in pixels.
QString label_style(const QString &colour, int size, int weight)
{
    // Each arg() call fills the lowest-numbered marker left, so the order of the calls must match
    // %1, %2 and %3.
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
        .arg(colour)
        .arg(size)
        .arg(weight);
}

// Fills the scroll bar template anew on each call, so the result can be appended to another sheet
// without further replacement.
QString _scrollbar()
{
    return palette_fill(QString::fromUtf8(SCROLLBAR_RULES));
}

// The order of the parts is the order of the rules in the final sheet, which decides between
// equally specific ones. The first two templates end with a blank line, so the parts join without
// running into each other. This definition must stay below the font constants, whereas the
// templates are plain pointers to literals and are ready before any of this runs.
const QString GLOBAL_STYLE = palette_fill(QString::fromUtf8(GLOBAL_HEAD)) + _scrollbar()
                             + palette_fill(QString::fromUtf8(SPLITTER_RULES));
const QString CARD_STYLE = palette_fill(QString::fromUtf8(CARD_RULES));
// The placeholders are already gone from this text, so code that derives another look from it has
// to search for the value of BORDER, not for "{BORDER}".
const QString DROP_ZONE_STYLE = palette_fill(QString::fromUtf8(DROP_ZONE_RULES));
const QString LOG_STYLE = palette_fill(QString::fromUtf8(LOG_RULES));

} // namespace reelsmith
