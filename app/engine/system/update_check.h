#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

#include <array>
#include <utility>

namespace reelsmith {

// The program's own version, as the build gives it ("1.0.5").
extern const QString APP_VERSION;
// The repository on the code-hosting service: owner, slash, repository.
extern const QString GITHUB_REPO;
// The repository's web page; its "/issues" and "/releases" pages lie below it.
extern const QString GITHUB_URL;
// The query for the repository's latest published release.
extern const QString RELEASES_API;

// Four numbers compared from the left: the first difference decides.
using VersionKey = std::array<quint64, 4>;

// The runs of decimal digits in text, read as numbers, padded with zeros and cut to four:
// "1.0.5-rc2" gives (1, 0, 5, 2), "2" gives (2, 0, 0, 0), a text without digits (0, 0, 0, 0).
// A number too large for 64 bits counts as the largest one.
VersionKey _version_key(const QString &text);

// Whether link is an https address with a host: the only kind the page opens from an answer.
bool _is_https_address(const QString &link);

// What the release query's answer says: the version (the tag without its leading "v"/"V"s) and
// the link to offer (the first ".exe" asset's download address, else the release page, else the
// repository's releases page; an address that is not https counts as none). Throws std::exception,
// whose what() tells why, when body is not JSON or not shaped like a release.
std::pair<QString, QString> _release_from_answer(const QByteArray &body);

// Where and how the update check asks. The defaults are the real service, 15 s for the whole
// request and the system's certificate authorities.
struct UpdateCheckOptions
{
    QUrl url = QUrl(RELEASES_API);
    // For the whole request, from the start to the last byte; not only for a quiet connection.
    int time_limit_ms = 15000;
    // Certificates trusted for this request besides the system's.
    QList<QSslCertificate> trusted_certificates = {};
};

// The longest answer the check reads: a release is a few kilobytes. A longer one is refused while
// it arrives, before the rest of it is waited for.
constexpr qint64 MAX_ANSWER_BYTES = qint64(1) << 20;

// Asks for the latest release with the network manager's own asynchronous replies, on the thread
// that owns the checker (no thread of its own, no event loop of its own: that thread's event loop
// carries the request), and reports once per start through result: ("error", message) or
// (version, link).
//
// Destroying a checker whose request still runs aborts the request without a result, so its
// owner may go away at any time.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    explicit UpdateChecker(UpdateCheckOptions options = {}, QObject *parent = nullptr);
    ~UpdateChecker() override;

    // Sends the query; the result follows later, from this object's thread's event loop. Does
    // nothing while a request runs.
    void start();
    // Aborts the request; no result is reported for it.
    void stop();
    // Whether a request has been sent and has neither reported nor been stopped.
    bool is_running() const { return _reply != nullptr || _reporting; }

signals:
    void result(const QString &first, const QString &second);

private:
    // Why the checker itself aborted the request.
    enum class Abort { none, time_limit, too_large };

    void _abort(Abort reason);
    void _on_ready_read();
    void _on_finished();
    std::pair<QString, QString> _outcome(QNetworkReply *reply) const;

    const UpdateCheckOptions _options;
    QNetworkAccessManager *_manager = nullptr;
    QTimer *_limit = nullptr;
    QNetworkReply *_reply = nullptr;
    Abort _aborted = Abort::none;
    // A finished request whose result is about to be reported.
    bool _reporting = false;
    // Counts stop()s: a result on its way belongs to the run it was found in.
    quint64 _run = 0;
};

} // namespace reelsmith
