#include "app/engine/system/update_check.h"

#include "app/engine/system/json_text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <charconv>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace reelsmith {

const QString APP_VERSION = QStringLiteral(REELSMITH_VERSION);
const QString GITHUB_REPO = QStringLiteral("Hollisfen/Reelsmith");
const QString GITHUB_URL = QStringLiteral("https://github.com/") + GITHUB_REPO;
const QString RELEASES_API = QStringLiteral("https://api.github.com/repos/") + GITHUB_REPO +
                             QStringLiteral("/releases/latest");

namespace {

QString seconds_text(int milliseconds)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, milliseconds / 1000.0).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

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
    return json_text(object, key, NonText::refuse);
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

// --- UpdateChecker -----------------------------------------------------------------------------

UpdateChecker::UpdateChecker(UpdateCheckOptions options, QObject *parent)
    : QObject(parent)
    , _options(std::move(options))
    , _manager(new QNetworkAccessManager(this))
    , _limit(new QTimer(this))
{
    _limit->setSingleShot(true);
    // A coarse timer may fire up to 5 % early: a 15 s limit ended the check after 14.8 s.
    _limit->setTimerType(Qt::PreciseTimer);
    // Qt's transfer time-out only counts quiet time: a server that trickles a byte now and then
    // would hold the check forever. This limit covers the whole request.
    connect(_limit, &QTimer::timeout, this, [this] { _abort(Abort::time_limit); });
}

UpdateChecker::~UpdateChecker()
{
    stop();
}

void UpdateChecker::start()
{
    if (is_running())
        return;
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

    _aborted = Abort::none;
    _reply = _manager->get(request);
    connect(_reply, &QNetworkReply::readyRead, this, &UpdateChecker::_on_ready_read);
    connect(_reply, &QNetworkReply::finished, this, &UpdateChecker::_on_finished);
    _limit->start(_options.time_limit_ms);
}

void UpdateChecker::stop()
{
    // A result already on its way is dropped.
    ++_run;
    _reporting = false;
    QNetworkReply *reply = std::exchange(_reply, nullptr);
    if (!reply)
        return;
    _limit->stop();
    // Cut first: abort() reports finished at once, and that must not become a result.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void UpdateChecker::_abort(Abort reason)
{
    if (!_reply)
        return;
    _aborted = reason;
    // Reports finished at once, which gives the result.
    _reply->abort();
}

void UpdateChecker::_on_ready_read()
{
    // The answer stays in the reply until it is complete; what has come so far is all available.
    if (_reply && _reply->bytesAvailable() > MAX_ANSWER_BYTES)
        _abort(Abort::too_large);
}

void UpdateChecker::_on_finished()
{
    QNetworkReply *reply = std::exchange(_reply, nullptr);
    if (!reply)
        return;
    _limit->stop();
    reply->disconnect(this);
    reply->deleteLater();
    const std::pair<QString, QString> outcome = _outcome(reply);
    // Reported from the event loop, not from inside the reply's own signals (or its abort()): a
    // receiver may destroy the checker there, which destroys the reply. A stop() or the checker's
    // end before then drops the result.
    _reporting = true;
    QMetaObject::invokeMethod(
        this,
        [this, run = _run, outcome] {
            if (run != _run)
                return;
            _reporting = false;
            emit result(outcome.first, outcome.second);
        },
        Qt::QueuedConnection);
}

std::pair<QString, QString> UpdateChecker::_outcome(QNetworkReply *reply) const
{
    const QString error = QStringLiteral("error");
    if (_aborted == Abort::time_limit) {
        return {error,
                QStringLiteral("Request timed out after %1 s.")
                    .arg(seconds_text(_options.time_limit_ms))};
    }
    if (_aborted == Abort::too_large) {
        return {error,
                QStringLiteral("Answer too large (more than %1 bytes).").arg(MAX_ANSWER_BYTES)};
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

} // namespace reelsmith
