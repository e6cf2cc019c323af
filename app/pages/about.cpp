/*
 * Builds the page that shows the program's version, author, links and licence, and lets the user
 * check for a newer release. The constructor lays out a header and a column of cards, each made by
 * one helper that returns the card's layout for filling. A click on the check button moves the
 * page into a waiting state and starts an UpdateChecker, whose result signal brings the page back
 * with an error, an offer to download or an up-to-date message. The label, the two buttons and the
 * checker are the state that these steps share, and the disabled check button keeps two checks
 * from overlapping.
 */
#include "app/pages/about.h"

#include "app/engine/system/assets.h"
#include "app/styles.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace reelsmith {

namespace {

const QString AUTHOR_NAME = QStringLiteral("Hollisfen");
const QString DESCRIPTION = QStringLiteral(
    "Reelsmith is a free, open-source graphical frontend for FFmpeg designed to make media "
    "encoding accessible to everyone. It is written in C++20 with the Qt 6 toolkit and runs "
    "FFmpeg's own programs for every job, so it carries no media code of its own.");
// The line breaks count on the label being set to plain text; as rich text they would collapse
// into spaces.
const QString LICENSE_TEXT = QStringLiteral(
    "Reelsmith is open-source software, released under the MIT License.\n"
    "FFmpeg is a trademark of Fabrice Bellard; FFmpeg itself is licensed under the LGPL or GPL, "
    "depending on how it was built.\n"
    "Qt 6 — used under the GNU Lesser General Public License v3.");
const QString BUILT_WITH = QStringLiteral("C++20  •  Qt 6  •  CMake  •  nlohmann/json  •  FFmpeg");

// Used both when the button is built and when a check ends, so the caption replaced by "Checking…"
// comes back unchanged.
const QString CHECK_TEXT = QStringLiteral("  Check for Updates");

// The inline sheet of a label. The transparent background overrides the card's own, which would
// otherwise reach the label. With size_px 13 and extra "font-weight: 600;" the result reads
// "font-size: 13px; font-weight: 600; background: transparent;"; an empty extra adds no second
// space.
QString plain_style(const QString &color, int size_px, const QString &extra = QString())
{
    return QStringLiteral("color: %1; font-size: %2px;%3 background: transparent;")
        .arg(color)
        .arg(size_px)
        .arg(extra.isEmpty() ? QString() : u' ' + extra);
}

QString link_button_style(const QString &color, const QString &hover_border)
{
    // The single arg call with six strings fills all the places at once, so its arguments must
    // stay in the order of the numbers %1 to %6.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                          " border-radius: %4; padding: 10px 16px; font-size: 13px;"
                          " font-weight: 600; text-align: left; }"
                          " QPushButton:hover { border-color: %5; background: %6; }")
        .arg(BG_ELEVATED, color, BORDER, RADIUS_SM, hover_border, BG_HOVER);
}

// A card: a frame whose sheet, addressed to every frame, reaches the frames inside it too (labels
// are frames), and the card's title.
QVBoxLayout *add_card(QVBoxLayout *page, const QString &title, int spacing)
{
    // The page layout must already be installed on a widget, since that widget becomes the card's
    // parent.
    auto *card = new QFrame(page->parentWidget());
    card->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid %2;"
                                       " border-radius: %3; padding: 24px; }")
                            .arg(BG_CARD, BORDER, RADIUS_LG));
    // Installing the layout on the card is what lets callers reach the card through parentWidget()
    // of the returned layout and give it to their labels and buttons as parent.
    auto *layout = new QVBoxLayout(card);
    layout->setSpacing(spacing);
    auto *heading = new QLabel(title, card);
    heading->setStyleSheet(
        plain_style(TEXT_MUTED, 10, QStringLiteral("font-weight: 800; letter-spacing: 2px;")));
    layout->addWidget(heading);
    page->addWidget(card);
    return layout;
}

} // namespace

// --- AboutPage ---------------------------------------------------------------------------------

AboutPage::AboutPage(QWidget *parent)
    : Page(parent)
{
    QVBoxLayout *layout = _add_scroll_content(20);
    QWidget *content = layout->parentWidget();

    auto *header = new QVBoxLayout;
    header->setAlignment(Qt::AlignHCenter);
    header->setSpacing(10);
    const QString logo_path = _asset_path(QStringLiteral("logo.png"));
    // Without the logo file no label is made, and the header starts with the version line.
    if (QFileInfo::exists(logo_path)) {
        auto *logo = new QLabel(content);
        logo->setObjectName(QStringLiteral("aboutLogo"));
        // The height follows the width, so an 880 x 440 image would become 220 x 110.
        logo->setPixmap(QPixmap(logo_path).scaledToWidth(220, Qt::SmoothTransformation));
        logo->setAlignment(Qt::AlignCenter);
        logo->setStyleSheet(QStringLiteral("background: transparent;"));
        header->addWidget(logo, 0, Qt::AlignHCenter);
    }
    auto *version = new QLabel(QStringLiteral("Version ") + APP_VERSION, content);
    version->setAlignment(Qt::AlignCenter);
    version->setStyleSheet(
        QStringLiteral("color: %1; font-size: 16px; font-weight: 700;").arg(ACCENT));
    header->addWidget(version, 0, Qt::AlignHCenter);
    layout->addLayout(header);

    QVBoxLayout *author = add_card(layout, QStringLiteral("AUTHOR"), 8);
    auto *name = new QLabel(AUTHOR_NAME, author->parentWidget());
    name->setStyleSheet(
        QStringLiteral("color: %1; font-size: 20px; font-weight: 700;").arg(TEXT_PRIMARY));
    author->addWidget(name);
    // Style sheets know no line height; rich text does.
    auto *description = new QLabel(author->parentWidget());
    description->setTextFormat(Qt::RichText);
    // The text is escaped before it goes between the tags, so a "<" or "&" in it would show as
    // itself.
    description->setText(QStringLiteral("<p style=\"line-height: 150%\">") +
                         DESCRIPTION.toHtmlEscaped() + QStringLiteral("</p>"));
    description->setWordWrap(true);
    description->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px; line-height: 1.5;").arg(TEXT_SECONDARY));
    author->addWidget(description);

    QVBoxLayout *links = add_card(layout, QStringLiteral("LINKS"), 8);
    auto *repository = new QPushButton(QStringLiteral("  GitHub Repository  —  ") + GITHUB_REPO,
                                       links->parentWidget());
    repository->setCursor(Qt::PointingHandCursor);
    repository->setStyleSheet(link_button_style(ACCENT2, ACCENT2));
    // The page is the connection's context object, so the connection ends with the page that the
    // lambda captures.
    connect(repository, &QPushButton::clicked, this, [this] { open_url(QUrl(GITHUB_URL)); });
    links->addWidget(repository);
    auto *issues = new QPushButton(QStringLiteral("  Report a Bug / Request a Feature"),
                                   links->parentWidget());
    issues->setCursor(Qt::PointingHandCursor);
    issues->setStyleSheet(link_button_style(TEXT_SECONDARY, TEXT_MUTED));
    connect(issues, &QPushButton::clicked, this, [this] {
        open_url(QUrl(GITHUB_URL + QStringLiteral("/issues")));
    });
    links->addWidget(issues);

    QVBoxLayout *updates = add_card(layout, QStringLiteral("UPDATES"), 10);
    _update_label =
        new QLabel(QStringLiteral("Current version: ") + APP_VERSION, updates->parentWidget());
    _update_label->setTextFormat(Qt::PlainText);
    _update_label->setWordWrap(true);
    _update_label->setStyleSheet(plain_style(TEXT_SECONDARY, 13));
    updates->addWidget(_update_label);
    auto *buttons = new QHBoxLayout;
    _check_btn = new QPushButton(CHECK_TEXT, updates->parentWidget());
    // Style sheets can select on this property. Qt does not restyle a widget when such a property
    // changes later, so it is set while the button is being built.
    _check_btn->setProperty("class", QStringLiteral("primary"));
    _check_btn->setCursor(Qt::PointingHandCursor);
    connect(_check_btn, &QPushButton::clicked, this, &AboutPage::_check_updates);
    buttons->addWidget(_check_btn);
    _download_btn = new QPushButton(QStringLiteral("  Download Update"), updates->parentWidget());
    _download_btn->setProperty("class", QStringLiteral("success"));
    _download_btn->setCursor(Qt::PointingHandCursor);
    // An explicit hide keeps the button out of sight when the page itself is shown; only a result
    // with a newer version shows it.
    _download_btn->hide();
    buttons->addWidget(_download_btn);
    buttons->addStretch();
    updates->addLayout(buttons);

    QVBoxLayout *license = add_card(layout, QStringLiteral("LICENSE"), 8);
    auto *license_text = new QLabel(LICENSE_TEXT, license->parentWidget());
    license_text->setTextFormat(Qt::PlainText);
    license_text->setWordWrap(true);
    license_text->setStyleSheet(plain_style(TEXT_SECONDARY, 12));
    license->addWidget(license_text);

    QVBoxLayout *built_with = add_card(layout, QStringLiteral("BUILT WITH"), 8);
    auto *technologies = new QLabel(BUILT_WITH, built_with->parentWidget());
    technologies->setTextFormat(Qt::PlainText);
    technologies->setStyleSheet(plain_style(TEXT_SECONDARY, 13));
    built_with->addWidget(technologies);

    // Takes up the spare height, so the cards stay together at the top of a tall window.
    layout->addStretch();
}

// This body runs while the child widgets still exist; the base class destructors delete them
// afterwards.
AboutPage::~AboutPage()
{
    // A check still under way is aborted before the widgets its result would change go.
    delete _checker;
}

void AboutPage::_check_updates()
{
    // Only _on_update_result enables the button again, so every check has to end in a result
    // signal before another can be started.
    _check_btn->setEnabled(false);
    _check_btn->setText(QStringLiteral("  Checking…"));
    _update_label->setTextFormat(Qt::PlainText);
    _update_label->setText(QStringLiteral("Connecting to GitHub…"));
    _update_label->setStyleSheet(plain_style(TEXT_SECONDARY, 13));
    // Withdraws the offer of an earlier check, whose link may no longer fit the coming result.
    _download_btn->hide();

    // The previous check has reported.
    delete _checker;
    // The old checker is deleted here and not in _on_update_result, where it would still be
    // delivering its own signal. The new one is connected before it starts, so no result can be
    // missed.
    _checker = new UpdateChecker(update_check_options, this);
    connect(_checker, &UpdateChecker::result, this, &AboutPage::_on_update_result);
    _checker->start();
}

// The meaning of second depends on first: after "error" it is the message to show, otherwise first
// is the released version and second the address to download it from. An empty first, or a version
// that is not newer, counts as up to date, and second is then ignored.
void AboutPage::_on_update_result(const QString &first, const QString &second)
{
    _check_btn->setEnabled(true);
    _check_btn->setText(CHECK_TEXT);

    // Tested first, so that the word "error" is never compared as a version.
    if (first == QLatin1String("error")) {
        _update_label->setTextFormat(Qt::PlainText);
        _update_label->setText(QStringLiteral("Could not check for updates: ") + second);
        _update_label->setStyleSheet(plain_style(DANGER, 13));
        return;
    }
    // The comparison is strict: a release equal to APP_VERSION, or older than it, falls through to
    // the up-to-date message.
    if (!first.isEmpty() && _version_key(first) > _version_key(APP_VERSION)) {
        // The version comes from the network: it is shown as text, never as markup.
        _update_label->setTextFormat(Qt::RichText);
        // arg fills only the first piece, before the version is appended, so a "%1" inside the
        // version would stay as it is.
        _update_label->setText(
            QStringLiteral("New version available: <b style=\"color: %1;\">").arg(ACCENT3) +
            first.toHtmlEscaped() + QStringLiteral("</b> (current: ") + APP_VERSION +
            QStringLiteral(")"));
        _update_label->setStyleSheet(plain_style(TEXT_PRIMARY, 13));
        _download_btn->show();
        // The button outlives each check. Without this, finding a new version twice would leave
        // two connections, and one click would open two links. It removes every receiver of
        // clicked, so any other connection to this signal would be lost too.
        disconnect(_download_btn, &QPushButton::clicked, nullptr, nullptr);
        // An address that fails the https test is not opened; the button then leads to the
        // repository's releases page.
        const QUrl link(_is_https_address(second) ? second
                                                  : GITHUB_URL + QStringLiteral("/releases"));
        // The link is captured by value, because the local variable is gone by the time of the
        // click.
        connect(_download_btn, &QPushButton::clicked, this, [this, link] { open_url(link); });
        return;
    }
    _update_label->setTextFormat(Qt::PlainText);
    _update_label->setText(QStringLiteral("You are up to date!  (v") + APP_VERSION +
                           QStringLiteral(")"));
    _update_label->setStyleSheet(plain_style(ACCENT3, 13, QStringLiteral("font-weight: 600;")));
}

bool AboutPage::_default_open_url(const QUrl &url)
{
    // Hands the address to the desktop's own handler and passes on whether Qt reports success.
    return QDesktopServices::openUrl(url);
}

} // namespace reelsmith
