#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QThread>
#include <QUrl>

#include <array>
#include <atomic>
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

// Asks for the latest release on a thread of its own, with an event loop of its own, and reports
// once through result: ("error", message) or (version, link).
//
// Destroying a checker that still runs aborts its request and waits for its thread (which then
// reports nothing), so its owner may go away at any time.
class UpdateChecker : public QThread
{
    Q_OBJECT

public:
    explicit UpdateChecker(UpdateCheckOptions options = {}, QObject *parent = nullptr);
    ~UpdateChecker() override;

    // Aborts the request and waits until the thread has ended; no result is reported.
    void stop();

signals:
    void result(const QString &first, const QString &second);
    // Carries stop() over to the request, on the checker's thread.
    void _abort_requested();

protected:
    void run() override;

private:
    std::pair<QString, QString> _ask();

    const UpdateCheckOptions _options;
    std::atomic<bool> _stopped{false};
};

} // namespace reelsmith
