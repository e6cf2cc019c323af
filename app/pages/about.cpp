#include "app/pages/about.h"

#include "app/main_window.h"
#include "app/styles.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QPushButton>
#include <QSslConfiguration>
#include <QTimer>
#include <QVBoxLayout>

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace reelsmith {

const QString APP_VERSION = QStringLiteral(REELSMITH_VERSION);
const QString GITHUB_REPO = QStringLiteral("Hollisfen/Reelsmith");
const QString GITHUB_URL = QStringLiteral("https://github.com/") + GITHUB_REPO;
const QString RELEASES_API = QStringLiteral("https://api.github.com/repos/") + GITHUB_REPO +
                             QStringLiteral("/releases/latest");

namespace {

const QString AUTHOR_NAME = QStringLiteral("Hollisfen");
const QString DESCRIPTION = QStringLiteral(
    "Reelsmith is a free, open-source graphical frontend for FFmpeg designed to make media "
    "encoding accessible to everyone. It is written in C++20 with the Qt 6 toolkit and runs "
    "FFmpeg's own programs for every job, so it carries no media code of its own.");
const QString LICENSE_TEXT = QStringLiteral(
    "Reelsmith is open-source software, released under the MIT License.\n"
    "FFmpeg is a trademark of Fabrice Bellard; FFmpeg itself is licensed under the LGPL or GPL, "
    "depending on how it was built.\n"
    "Qt 6 — used under the GNU Lesser General Public License v3.");
const QString BUILT_WITH = QStringLiteral("C++20  •  Qt 6  •  CMake  •  nlohmann/json  •  FFmpeg");

const QString CHECK_TEXT = QStringLiteral("  Check for Updates");

QString plain_style(const QString &color, int size_px, const QString &extra = QString())
{
    return QStringLiteral("color: %1; font-size: %2px;%3 background: transparent;")
        .arg(color)
        .arg(size_px)
        .arg(extra.isEmpty() ? QString() : u' ' + extra);
}

QString link_button_style(const QString &color, const QString &hover_border)
{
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
    auto *card = new QFrame(page->parentWidget());
    card->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid %2;"
                                       " border-radius: %3; padding: 24px; }")
                            .arg(BG_CARD, BORDER, RADIUS_LG));
    auto *layout = new QVBoxLayout(card);
    layout->setSpacing(spacing);
    auto *heading = new QLabel(title, card);
    heading->setStyleSheet(
        plain_style(TEXT_MUTED, 10, QStringLiteral("font-weight: 800; letter-spacing: 2px;")));
    layout->addWidget(heading);
    page->addWidget(card);
    return layout;
}

QString seconds_text(int milliseconds)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, milliseconds / 1000.0).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

using Json = nlohmann::json;

// A release and each of its assets are JSON objects; anything else is no release.
const Json &object_of(const Json &value, const char *what)
{
    if (!value.is_object()) {
        throw std::runtime_error(std::string("unexpected answer: the ") + what + " is " +
                                 value.type_name() + ", not an object");
    }
    return value;
}

// A member's text: empty when the member is missing; anything but a string is no release.
QString text_member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

VersionKey _version_key(const QString &text)
{
    VersionKey key{0, 0, 0, 0};
    std::size_t found = 0;
    qsizetype i = 0;
    while (i < text.size() && found < key.size()) {
        if (!text.at(i).isDigit()) {
            ++i;
            continue;
        }
        quint64 number = 0;
        for (; i < text.size() && text.at(i).isDigit(); ++i) {
            const auto digit = quint64(text.at(i).digitValue());
            const quint64 max = std::numeric_limits<quint64>::max();
            number = number > (max - digit) / 10 ? max : number * 10 + digit;
        }
        key[found++] = number;
    }
    return key;
}

bool _is_https_address(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() &&
           url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}

std::pair<QString, QString> _release_from_answer(const QByteArray &body)
{
    const Json document = Json::parse(body.constData(), body.constData() + body.size());
    const Json &release = object_of(document, "release");

    QString version = text_member(release, "tag_name");
    qsizetype lead = 0;
    while (lead < version.size() && (version.at(lead) == u'v' || version.at(lead) == u'V'))
        ++lead;
    version.remove(0, lead);

    QString link;
    const auto assets = release.find("assets");
    if (assets != release.end()) {
        for (const Json &asset : assets->get_ref<const Json::array_t &>()) {
            if (text_member(object_of(asset, "asset"), "name")
                    .toLower()
                    .endsWith(QLatin1String(".exe"))) {
                link = text_member(asset, "browser_download_url");
                break;
            }
        }
    }
    // The link is opened in the browser: an answer naming another kind of address (file:, a
    // program's own scheme, plain http) is never offered.
    if (!_is_https_address(link)) {
        link = release.contains("html_url") ? text_member(release, "html_url") : QString();
        if (!_is_https_address(link))
            link = GITHUB_URL + QStringLiteral("/releases");
    }
    return {version, link};
}

// --- _UpdateChecker ----------------------------------------------------------------------------

_UpdateChecker::_UpdateChecker(UpdateCheckOptions options, QObject *parent)
    : QThread(parent)
    , _options(std::move(options))
{
}

_UpdateChecker::~_UpdateChecker()
{
    stop();
}

void _UpdateChecker::stop()
{
    _stopped.store(true);
    emit _abort_requested();
    wait();
}

void _UpdateChecker::run()
{
    const auto [first, second] = _ask();
    if (!_stopped.load())
        emit result(first, second);
}

std::pair<QString, QString> _UpdateChecker::_ask()
{
    const QString error = QStringLiteral("error");

    QNetworkAccessManager manager;
    QNetworkRequest request(_options.url);
    request.setRawHeader("Accept", "application/vnd.github.v3+json");
    request.setRawHeader("User-Agent", "Reelsmith");
    // Redirects are followed, but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!_options.trusted_certificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(_options.trusted_certificates);
        request.setSslConfiguration(ssl);
    }

    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(this, &_UpdateChecker::_abort_requested, reply, &QNetworkReply::abort);
    // Qt's transfer time-out only counts quiet time: a server that trickles a byte now and then
    // would hold the check forever. This limit covers the whole request.
    bool timed_out = false;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, reply, [reply, &timed_out] {
        timed_out = true;
        reply->abort();
    });
    limit.start(_options.time_limit_ms);
    // A stop() that came before the connection above was made.
    if (_stopped.load())
        reply->abort();
    if (!reply->isFinished())
        loop.exec();

    if (timed_out) {
        return {error,
                QStringLiteral("Request timed out after %1 s.")
                    .arg(seconds_text(_options.time_limit_ms))};
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 404)
        return {error, QStringLiteral("No releases published yet.")};
    if (status >= 400)
        return {error, QStringLiteral("GitHub API error: ") + QString::number(status)};
    if (reply->error() != QNetworkReply::NoError)
        return {error, reply->errorString()};
    try {
        return _release_from_answer(reply->readAll());
    } catch (const std::exception &failure) {
        return {error, QString::fromUtf8(failure.what())};
    }
}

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
    if (QFileInfo::exists(logo_path)) {
        auto *logo = new QLabel(content);
        logo->setObjectName(QStringLiteral("aboutLogo"));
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
    _check_btn->setProperty("class", QStringLiteral("primary"));
    _check_btn->setCursor(Qt::PointingHandCursor);
    connect(_check_btn, &QPushButton::clicked, this, &AboutPage::_check_updates);
    buttons->addWidget(_check_btn);
    _download_btn = new QPushButton(QStringLiteral("  Download Update"), updates->parentWidget());
    _download_btn->setProperty("class", QStringLiteral("success"));
    _download_btn->setCursor(Qt::PointingHandCursor);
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

    layout->addStretch();
}

AboutPage::~AboutPage()
{
    // A check still under way is aborted; its thread ends before the page goes.
    delete _checker;
}

void AboutPage::_check_updates()
{
    _check_btn->setEnabled(false);
    _check_btn->setText(QStringLiteral("  Checking…"));
    _update_label->setTextFormat(Qt::PlainText);
    _update_label->setText(QStringLiteral("Connecting to GitHub…"));
    _update_label->setStyleSheet(plain_style(TEXT_SECONDARY, 13));
    _download_btn->hide();

    // The previous check has reported, so its thread has ended or is about to.
    delete _checker;
    _checker = new _UpdateChecker(update_check_options, this);
    connect(_checker,
            &_UpdateChecker::result,
            this,
            &AboutPage::_on_update_result,
            Qt::QueuedConnection);
    _checker->start();
}

void AboutPage::_on_update_result(const QString &first, const QString &second)
{
    _check_btn->setEnabled(true);
    _check_btn->setText(CHECK_TEXT);

    if (first == QLatin1String("error")) {
        _update_label->setTextFormat(Qt::PlainText);
        _update_label->setText(QStringLiteral("Could not check for updates: ") + second);
        _update_label->setStyleSheet(plain_style(DANGER, 13));
        return;
    }
    if (!first.isEmpty() && _version_key(first) > _version_key(APP_VERSION)) {
        // The version comes from the network: it is shown as text, never as markup.
        _update_label->setTextFormat(Qt::RichText);
        _update_label->setText(
            QStringLiteral("New version available: <b style=\"color: %1;\">").arg(ACCENT3) +
            first.toHtmlEscaped() + QStringLiteral("</b> (current: ") + APP_VERSION +
            QStringLiteral(")"));
        _update_label->setStyleSheet(plain_style(TEXT_PRIMARY, 13));
        _download_btn->show();
        disconnect(_download_btn, &QPushButton::clicked, nullptr, nullptr);
        const QUrl link(_is_https_address(second) ? second
                                                  : GITHUB_URL + QStringLiteral("/releases"));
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
    return QDesktopServices::openUrl(url);
}

} // namespace reelsmith
