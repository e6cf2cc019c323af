/*
 * Tests the update check at three levels: the rules that read version texts and release answers, a
 * checker talking to a local HTTPS server, and a page whose buttons are clicked. initTestCase
 * makes a certificate and starts the Python server; the port it prints and that certificate go
 * into the options the server tests use. The requested path picks the server's behaviour. The
 * server logs a request before it answers, so tests read the log to learn that a request has
 * arrived or that none was made. The log is shared by the whole run, so tests compare it with a
 * count taken beforehand.
 */
#include "app/main_window.h"
#include "app/pages/about.h"
#include "app/styles.h"
#include "support/gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <type_traits>

using namespace reelsmith;

// A QTest data table stores its columns by meta type, so this makes VersionKey usable in addColumn
// and QFETCH. The macro specializes a Qt template, which is why it stands at global scope and
// names the type in full.
Q_DECLARE_METATYPE(reelsmith::VersionKey)

class TestAboutPage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase first, then the test slots in the order of their declaration, then
    // cleanupTestCase. A slot ending in _data is not a test of its own: it fills the table for the
    // slot of the same name without that ending, which then runs once per row.
    void initTestCase();
    void cleanupTestCase();

    void version_key_data();
    void version_key();
    void release_answer_data();
    void release_answer();
    void release_answer_failures_data();
    void release_answer_failures();
    void default_request_goes_to_the_service();

    void check_against_a_server_data();
    void check_against_a_server();
    void sends_the_service_headers();
    void a_silent_server_runs_into_the_time_limit();
    void a_trickling_server_runs_into_the_total_time_limit();
    void an_untrusted_certificate_gives_the_failure();
    void stopping_a_check_reports_nothing();
    void destroying_a_checker_during_its_request_reports_nothing_data();
    void destroying_a_checker_during_its_request_reports_nothing();
    void a_receiver_may_destroy_the_checker_on_its_result_data();
    void a_receiver_may_destroy_the_checker_on_its_result();
    void the_check_runs_on_the_thread_of_its_owner();

    void texts_and_cards();
    void result_rules_data();
    void result_rules();
    void a_check_walks_the_update_card_through_its_states();
    void download_opens_the_latest_link_once_after_two_checks();
    void download_opens_only_https_addresses_data();
    void download_opens_only_https_addresses();
    void a_second_click_during_a_check_starts_nothing();
    void destroying_the_page_during_a_check_ends_it();
    void closing_the_window_does_not_wait_for_a_check();

private:
    // The address of path on the local server.
    QUrl url(const QString &path) const;
    // The default limit suits tests that expect an answer. Time-out tests pass a short limit, and
    // tests that end the check themselves pass 60000, so that the limit cannot be what ended it.
    UpdateCheckOptions options(const QString &path, int limit_ms = 10000) const;
    // The paths the server was asked for, in order.
    QStringList requested_paths() const;
    // Reads the whole log anew on each call, so a polling macro such as QTRY_COMPARE_WITH_TIMEOUT
    // sees requests that arrive while it waits.
    QList<QJsonObject> requests() const;

    // Holds the settings, the certificate and key, the server script and the request log. It is
    // declared before _server and so is destroyed after it, which keeps the folder in place while
    // the process object goes.
    QTemporaryDir _dir;
    // The one self-signed certificate of this run, handed to checkers as trusted. Without it the
    // handshake with the local server fails, which an_untrusted_certificate_gives_the_failure
    // makes use of.
    QList<QSslCertificate> _certificate;
    std::unique_ptr<QProcess> _server;
    // Stays 0 until the server has printed the port that the system chose for it, so url is of use
    // only after initTestCase has passed.
    int _port = 0;
};

namespace {

// An HTTPS server on 127.0.0.1 with the test's own certificate. Each request is logged as one JSON
// line; the path picks the answer.
const char SERVER_SCRIPT[] = R"PY(
import http.server, json, ssl, sys, time

cert, key, log_path, limit = sys.argv[1:4] + [int(sys.argv[4])]
RELEASES = {
    "/newer-exe": {
        "tag_name": "v1.0.6",
        "html_url": "https://example.test/releases/v1.0.6",
        "assets": [
            {"name": "Reelsmith-1.0.6.zip",
             "browser_download_url": "https://example.test/dl/Reelsmith-1.0.6.zip"},
            {"name": "Reelsmith-Setup.EXE",
             "browser_download_url": "https://example.test/dl/Reelsmith-Setup.EXE"},
        ],
    },
    "/newer-no-assets": {"tag_name": "1.0.10", "html_url": "https://example.test/releases/1.0.10"},
    "/same": {"tag_name": "v1.0.5", "html_url": "https://example.test/releases/v1.0.5",
              "assets": []},
    "/older": {"tag_name": "1.0.4", "html_url": "https://example.test/releases/1.0.4"},
    "/newer-file-links": {
        "tag_name": "v1.0.6",
        "html_url": "file:///etc/passwd",
        "assets": [{"name": "Reelsmith-Setup.exe", "browser_download_url": "file:///bin/sh"}],
    },
    "/newer-http-asset": {
        "tag_name": "v1.0.6",
        "html_url": "https://example.test/releases/v1.0.6",
        "assets": [{"name": "Reelsmith-Setup.exe",
                    "browser_download_url": "http://example.test/dl/Reelsmith-Setup.exe"}],
    },
}

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with open(log_path, "a") as log:
            log.write(json.dumps({"path": self.path, "accept": self.headers.get("Accept"),
                                  "user_agent": self.headers.get("User-Agent")}) + "\n")
        if self.path in RELEASES:
            self.reply(200, json.dumps(RELEASES[self.path]).encode())
        elif self.path == "/missing":
            self.reply(404, b'{"message": "Not Found"}')
        elif self.path == "/refused":
            self.reply(403, b'{"message": "API rate limit exceeded"}')
        elif self.path == "/not-json":
            self.reply(200, b"<html>Service Unavailable</html>")
        elif self.path == "/moved":
            self.send_response(302)
            self.send_header("Location", "/newer-exe")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.path == "/at-the-size-limit":
            body = json.dumps(RELEASES["/newer-exe"]).encode()
            self.reply(200, body + b" " * (limit - len(body)))
        elif self.path == "/oversized":
            # More than the limit at once, then nothing: only a check made while the answer
            # streams in ends before the time limit.
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(8 * limit))
            self.end_headers()
            try:
                self.wfile.write(b" " * (limit + 65536))
                self.wfile.flush()
                time.sleep(120)
            except OSError:
                pass
        elif self.path == "/silent":
            time.sleep(120)
        elif self.path == "/trickle":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            try:
                for _ in range(100000):
                    self.wfile.write(b" ")
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                pass

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Receives a checker's one result on the GUI thread.
struct Answer
{
    // Empty until the checker has reported. When it is still empty after run_check, no result came
    // within the wait.
    std::optional<std::pair<QString, QString>> result;
    // Time from just before start() to the result; -1 when there was none, which also fails the
    // lower bounds in the time-out tests.
    qint64 elapsed_ms = -1;
};

// Runs one check from start to result on the calling thread and returns what it reported. The
// event loop has to turn for the check to advance, so the wait uses qWaitFor rather than a sleep.
Answer run_check(const UpdateCheckOptions &options)
{
    Answer answer;
    // receiver and timer are declared before checker, as is answer. The checker is therefore
    // destroyed first, while the things its connected lambda refers to still exist.
    QObject receiver;
    QElapsedTimer timer;
    UpdateChecker checker(options);
    QObject::connect(&checker,
                     &UpdateChecker::result,
                     &receiver,
                     [&](const QString &first, const QString &second) {
                         answer.result.emplace(first, second);
                         answer.elapsed_ms = timer.elapsed();
                     });
    // Started before the check, so that elapsed_ms covers the connection and handshake too, and so
    // that the lambda reads a timer that is already running.
    timer.start();
    checker.start();
    // 30 s is longer than the limits passed in here (10 s at most), so a check that runs into its
    // own limit still reports before the wait gives up. If nothing came, the check is stopped and
    // the empty answer tells the caller.
    if (!QTest::qWaitFor([&] { return answer.result.has_value(); }, 30000))
        checker.stop();
    return answer;
}

// Makes page keep the links it opens instead of starting a browser.
std::shared_ptr<QList<QUrl>> record_opened_links(AboutPage &page)
{
    // Shared between the page's callback and the test, so the list lives as long as either of them
    // needs it, whichever goes first.
    auto opened = std::make_shared<QList<QUrl>>();
    // Captures the shared pointer by value, since this function has returned by the time a button
    // is clicked. Returning true plays the part of an opener that succeeded.
    page.open_url = [opened](const QUrl &link) {
        opened->append(link);
        return true;
    };
    return opened;
}

// The text a user would read. Only a label set to rich text is converted; one left in another
// format comes back unchanged, markup included. The conversion also turns escaped characters back,
// so a version holding angle brackets compares equal only if the page escaped it: unescaped, the
// brackets would be taken for a tag and vanish.
QString plain_text(const QLabel *label)
{
    return label->textFormat() == Qt::RichText
               ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
               : label->text();
}

} // namespace

// Prepares what the tests share. The order matters: warnings are recorded from the start, the
// settings folder is redirected before a page or window exists, the certificate is made before the
// server that loads it, and the port is read last. A failed check here keeps Qt Test from running
// the test functions.
void TestAboutPage::initTestCase()
{
    test::install_destroyed_warning_guard();
    QVERIFY(_dir.isValid());
    test::use_settings_root(_dir.filePath(QStringLiteral("settings")));
    qApp->setStyleSheet(GLOBAL_STYLE);

    const QString cert = _dir.filePath(QStringLiteral("cert.pem"));
    const QString key = _dir.filePath(QStringLiteral("key.pem"));
    QString log;
    QCOMPARE(test::run_program(QStringLiteral("openssl"),
                               {"req",
                                "-x509",
                                "-newkey",
                                "ec",
                                "-pkeyopt",
                                "ec_paramgen_curve:prime256v1",
                                "-nodes",
                                "-keyout",
                                key,
                                "-out",
                                cert,
                                "-days",
                                "2",
                                "-subj",
                                "/CN=127.0.0.1",
                                "-addext",
                                "subjectAltName=IP:127.0.0.1,DNS:localhost"},
                               &log),
             0);
    // fromPath gives an empty list for a file it cannot read as a certificate. Checking the size
    // here makes that show up at once rather than as handshake failures in later tests.
    _certificate = QSslCertificate::fromPath(cert);
    QCOMPARE(_certificate.size(), 1);

    const QString script = _dir.filePath(QStringLiteral("server.py"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Writes up to the terminating zero of the array. The file is closed before the server starts,
    // so the script is complete on disk when Python reads it.
    file.write(SERVER_SCRIPT);
    file.close();
    _server = std::make_unique<QProcess>();
    // Sends the server's error output on to the test's own, so a Python traceback is seen in the
    // test log. Standard output stays with QProcess, because the port is read from it.
    _server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The arguments follow the order in which the script reads sys.argv: certificate, key, log,
    // size limit. Passing MAX_ANSWER_BYTES lets /at-the-size-limit and /oversized follow the
    // program's own limit instead of a second copy of the number.
    _server->start(QStringLiteral("python3"),
                   {script,
                    cert,
                    key,
                    _dir.filePath(QStringLiteral("requests.log")),
                    QString::number(MAX_ANSWER_BYTES)});
    QVERIFY(_server->waitForStarted(10000));
    // Waits for a whole line, so that a port is not read half-written. The server prints it once
    // its socket is listening and wrapped in TLS, so a connection made from here on is accepted or
    // queued.
    QVERIFY(QTest::qWaitFor([this] { return _server->canReadLine(); }, 10000));
    // toInt gives 0 for a line that is no number, which the next check catches.
    _port = _server->readLine().trimmed().toInt();
    QVERIFY(_port > 0);
}

// _server is null when initTestCase failed before making it, hence the test. The warning check
// comes last so that it covers what the whole run recorded.
void TestAboutPage::cleanupTestCase()
{
    if (_server) {
        // serve_forever does not end by itself and a handler may be asleep for 120 s, so the
        // process is killed. Waiting for its end keeps the QProcess from being destroyed while its
        // process still runs, which would raise the kind of warning the guard records.
        _server->kill();
        _server->waitForFinished();
    }
    QCOMPARE(test::destroyed_warnings(), QStringList());
}

QUrl TestAboutPage::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(_port).arg(path));
}

UpdateCheckOptions TestAboutPage::options(const QString &path, int limit_ms) const
{
    // Differs from default-constructed options in all three members: the local address, the limit
    // asked for, and the trust in this run's certificate. Designated initializers must keep the
    // order in which the struct declares its members.
    return {.url = url(path), .time_limit_ms = limit_ms, .trusted_certificates = _certificate};
}

// One object per logged request, oldest first. The server closes the log before it replies, so
// once a checker has its answer the request is in here.
QList<QJsonObject> TestAboutPage::requests() const
{
    QList<QJsonObject> found;
    QFile log(_dir.filePath(QStringLiteral("requests.log")));
    // The server creates the log with its first request. A file that cannot be opened therefore
    // counts as no requests, and a count taken early is 0.
    if (!log.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray &line : log.readAll().split('\n')) {
        // Every entry ends in a line feed, so splitting leaves an empty last piece. Without this
        // test it would be counted as a request.
        if (!line.isEmpty())
            found << QJsonDocument::fromJson(line).object();
    }
    return found;
}

QStringList TestAboutPage::requested_paths() const
{
    QStringList paths;
    for (const QJsonObject &request : requests())
        paths << request.value(QStringLiteral("path")).toString();
    return paths;
}

// --- Rules -----------------------------------------------------------------------------------

void TestAboutPage::version_key_data()
{
    // A key is four numbers taken from the runs of digits in a text, from left to right, with 0
    // for those that are absent. The rows pin which runs count and what becomes of the rest.
    QTest::addColumn<QString>("text");
    QTest::addColumn<VersionKey>("key");

    QTest::newRow("1.0.5") << "1.0.5" << VersionKey{1, 0, 5, 0};
    QTest::newRow("1.0.10: numbers, not text") << "1.0.10" << VersionKey{1, 0, 10, 0};
    QTest::newRow("2") << "2" << VersionKey{2, 0, 0, 0};
    // The runs are 1, 0, 5 and the 2 of "rc2", so a suffix fills the fourth place. Such a version
    // ranks above plain 1.0.5, as the 1.0.5-beta1 row of result_rules_data shows on the page.
    QTest::newRow("1.0.5-rc2") << "1.0.5-rc2" << VersionKey{1, 0, 5, 2};
    QTest::newRow("1.2.3.4.5: four numbers kept") << "1.2.3.4.5" << VersionKey{1, 2, 3, 4};
    QTest::newRow("no digits") << "beta" << VersionKey{0, 0, 0, 0};
    QTest::newRow("empty") << "" << VersionKey{0, 0, 0, 0};
    QTest::newRow("leading zeros do not matter") << "v007.08" << VersionKey{7, 8, 0, 0};
    QTest::newRow("letters only separate") << "r1b2c3" << VersionKey{1, 2, 3, 0};
    // A run too long for an unsigned 64-bit number is held at the largest value,
    // 18446744073709551615. It neither wraps round to a small number nor fails, so the version
    // still ranks high.
    QTest::newRow("a number too large for 64 bits")
        << "1.99999999999999999999999" << VersionKey{1, 18446744073709551615ull, 0, 0};
}

void TestAboutPage::version_key()
{
    QFETCH(QString, text);
    QFETCH(VersionKey, key);
    QCOMPARE(_version_key(text), key);
}

void TestAboutPage::release_answer_data()
{
    // link follows an order of preference: the first .exe asset's address, then the release page,
    // then the repository's releases. An address that is not https, or has no host, is passed over
    // for the next choice.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("link");

    // The .zip is skipped, Setup.EXE matches although its ending is in capitals, and other.exe is
    // not reached because the first match decides. The tag v1.0.6 gives the version 1.0.6.
    QTest::newRow("first .exe asset in any letter case")
        << QByteArray(
               R"({"tag_name": "v1.0.6", "html_url": "https://h.test/r", "assets": [)"
               R"({"name": "a.zip", "browser_download_url": "https://h.test/a.zip"},)"
               R"({"name": "Setup.EXE", "browser_download_url": "https://h.test/Setup.EXE"},)"
               R"({"name": "other.exe", "browser_download_url": "https://h.test/other.exe"}]})")
        << "1.0.6"
        << "https://h.test/Setup.EXE";
    // Only the front of the tag is stripped: both leading letters of vV1.2v go, while the last v
    // stays.
    QTest::newRow("every leading v and V removed")
        << QByteArray(R"({"tag_name": "vV1.2v", "html_url": "https://h.test/r"})") << "1.2v"
        << "https://h.test/r";
    QTest::newRow("no .exe asset: the release page")
        << QByteArray(
               R"({"tag_name": "1.1", "html_url": "https://h.test/r", "assets": [{"name": "a.dmg"}]})")
        << "1.1"
        << "https://h.test/r";
    // The search ends at the first .exe, whether or not it has a link. The usable address of b.exe
    // is not tried, and the release page takes its place.
    QTest::newRow("the first .exe without a link: the release page")
        << QByteArray(
               R"({"tag_name": "1.1", "html_url": "https://h.test/r", "assets": [{"name": "a.exe"},)"
               R"({"name": "b.exe", "browser_download_url": "https://h.test/b.exe"}]})")
        << "1.1"
        << "https://h.test/r";
    QTest::newRow("no release page: the repository's releases")
        << QByteArray(R"({"tag_name": "1.1"})") << "1.1" << GITHUB_URL + "/releases";
    // A file: address in the answer was opened as it stood.
    QTest::newRow("a file: asset link: the release page")
        << QByteArray(R"({"tag_name": "1.1", "html_url": "https://h.test/r", "assets": [)"
                      R"({"name": "a.exe", "browser_download_url": "file:///bin/sh"}]})")
        << "1.1"
        << "https://h.test/r";
    QTest::newRow("an http asset link and a file: release page: the repository's releases")
        << QByteArray(R"({"tag_name": "1.1", "html_url": "file:///etc/passwd", "assets": [)"
                      R"({"name": "a.exe", "browser_download_url": "http://h.test/a.exe"}]})")
        << "1.1" << GITHUB_URL + "/releases";
    QTest::newRow("a release page of another scheme: the repository's releases")
        << QByteArray(R"({"tag_name": "1.1", "html_url": "reelsmith-open:h.test/r"})") << "1.1"
        << GITHUB_URL + "/releases";
    QTest::newRow("https without a host: the repository's releases")
        << QByteArray(R"({"tag_name": "1.1", "html_url": "https:///r"})") << "1.1"
        << GITHUB_URL + "/releases";
    // The scheme is compared without regard to case, but the address is returned as it was sent,
    // so the expected text keeps its capitals.
    QTest::newRow("HTTPS in capitals is https")
        << QByteArray(R"({"tag_name": "1.1", "html_url": "HTTPS://h.test/r"})") << "1.1"
        << "HTTPS://h.test/r";
    // A missing tag is no failure: it gives an empty version. Its key is all zeros, so the page
    // treats it as up to date.
    QTest::newRow("no tag") << QByteArray(R"({"html_url": "https://h.test/r"})") << ""
                            << "https://h.test/r";
}

void TestAboutPage::release_answer()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, version);
    QFETCH(QString, link);
    // The pair stands in parentheses because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the angle brackets and braces.
    QCOMPARE(_release_from_answer(body), (std::pair<QString, QString>{version, link}));
}

void TestAboutPage::release_answer_failures_data()
{
    // message is just the beginning of the failure's text. For errors raised by nlohmann/json that
    // is the bracketed name and number, so these rows do not depend on the library's wording after
    // it.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    QTest::newRow("not JSON") << QByteArray("<html>") << "[json.exception.parse_error.101]";
    QTest::newRow("a list") << QByteArray("[]")
                            << "unexpected answer: the release is array, not an object";
    QTest::newRow("assets not a list")
        << QByteArray(R"({"tag_name": "1", "assets": {}})") << "[json.exception.type_error.303]";
    QTest::newRow("an asset not an object")
        << QByteArray(R"({"tag_name": "1", "assets": ["x.exe"]})")
        << "unexpected answer: the asset is string, not an object";
    QTest::newRow("a tag that is no text")
        << QByteArray(R"({"tag_name": 106})") << "[json.exception.type_error.302]";
}

void TestAboutPage::release_answer_failures()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // The rule function reports a bad answer by throwing. The checker turns such an exception into
    // an "error" result with the same text, as the invalid JSON row of check_against_a_server_data
    // shows.
    try {
        _release_from_answer(body);
        QFAIL("no failure");
    } catch (const std::exception &failure) {
        QVERIFY2(QString::fromUtf8(failure.what()).startsWith(message), failure.what());
    }
}

void TestAboutPage::default_request_goes_to_the_service()
{
    // These literals are written out on purpose of comparison, not taken from the constants. A new
    // APP_VERSION needs changes here and in the expected texts, and also in the server's releases
    // and the result_rules_data rows, which are chosen to be newer, equal or older than 1.0.5.
    QCOMPARE(APP_VERSION, QStringLiteral("1.0.5"));
    QCOMPARE(GITHUB_REPO, QStringLiteral("Hollisfen/Reelsmith"));
    QCOMPARE(GITHUB_URL, QStringLiteral("https://github.com/Hollisfen/Reelsmith"));
    QCOMPARE(RELEASES_API,
             QStringLiteral("https://api.github.com/repos/Hollisfen/Reelsmith/releases/latest"));
    // Only the values are compared and no request is sent, so this test needs no connection to the
    // service.
    const UpdateCheckOptions defaults;
    QCOMPARE(defaults.url, QUrl(RELEASES_API));
    QCOMPARE(defaults.time_limit_ms, 15000);
    QVERIFY(defaults.trusted_certificates.isEmpty());
    // A new page starts with the service's address. Page tests that click the check button
    // therefore replace update_check_options first; otherwise the click would ask the real
    // service.
    AboutPage page;
    QCOMPARE(page.update_check_options.url, QUrl(RELEASES_API));
}

// --- The check against a local HTTPS server ---------------------------------------------------

void TestAboutPage::check_against_a_server_data()
{
    // first and second are the two strings of the result signal: version and link after success,
    // or the word "error" and a message after a failure.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("newer release with an .EXE asset")
        << "/newer-exe"
        << "1.0.6"
        << "https://example.test/dl/Reelsmith-Setup.EXE";
    QTest::newRow("newer release without assets") << "/newer-no-assets"
                                                  << "1.0.10"
                                                  << "https://example.test/releases/1.0.10";
    // The checker reports an equal or older version like a newer one. Comparing it with the
    // running version is left to the page, which result_rules covers.
    QTest::newRow("same version") << "/same"
                                  << "1.0.5"
                                  << "https://example.test/releases/v1.0.5";
    QTest::newRow("older version") << "/older"
                                   << "1.0.4"
                                   << "https://example.test/releases/1.0.4";
    // The server answers /moved with a 302 to /newer-exe, so the expected result is that of the
    // redirect's target.
    QTest::newRow("a redirect is followed") << "/moved"
                                            << "1.0.6"
                                            << "https://example.test/dl/Reelsmith-Setup.EXE";
    // 404 has a message of its own, whereas the 403 row below gets the general one with the status
    // number in it.
    QTest::newRow("404") << "/missing"
                         << "error"
                         << "No releases published yet.";
    QTest::newRow("403") << "/refused"
                         << "error"
                         << "GitHub API error: 403";
    // The server pads a valid release with blanks up to exactly the limit. Blanks after the object
    // are legal JSON, so the answer still parses, and the row pins that the limit itself is
    // allowed.
    QTest::newRow("an answer of exactly the size limit is read")
        << "/at-the-size-limit"
        << "1.0.6"
        << "https://example.test/dl/Reelsmith-Setup.EXE";
    // Only the whole answer was measured: a server that sent too much and then stalled held the
    // check until its time limit.
    QTest::newRow("an answer over the size limit is refused while it arrives")
        << "/oversized"
        << "error"
        << "Answer too large (more than 1048576 bytes).";
    // Here the exception's whole text is expected, unlike in release_answer_failures_data, so this
    // row depends on the library's exact wording.
    QTest::newRow("invalid JSON")
        << "/not-json"
        << "error"
        << "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while "
           "parsing value - invalid literal; last read: '<'";
}

void TestAboutPage::check_against_a_server()
{
    QFETCH(QString, path);
    QFETCH(QString, first);
    QFETCH(QString, second);
    // Uses the 10 s limit of options(). If the stalled /oversized answer were noticed only when
    // that limit ran out, the time-out message would come instead of the size message and its row
    // would fail.
    const Answer answer = run_check(options(path));
    QVERIFY(answer.result.has_value());
    QCOMPARE(answer.result->first, first);
    QCOMPARE(answer.result->second, second);
}

void TestAboutPage::sends_the_service_headers()
{
    // Earlier tests have logged requests too, so the count is taken first. Finding before + 1
    // afterwards also shows that one check sends exactly one request.
    const qsizetype before = requests().size();
    QVERIFY(run_check(options(QStringLiteral("/same"))).result.has_value());
    const QList<QJsonObject> all = requests();
    QCOMPARE(all.size(), before + 1);
    QCOMPARE(all.last().value("path").toString(), QStringLiteral("/same"));
    QCOMPARE(all.last().value("accept").toString(),
             QStringLiteral("application/vnd.github.v3+json"));
    QCOMPARE(all.last().value("user_agent").toString(), QStringLiteral("Reelsmith"));
}

void TestAboutPage::a_silent_server_runs_into_the_time_limit()
{
    // The server logs this request and then sends nothing for 120 s, so the checker's own limit
    // has to end it. The message gives the limit in seconds: 1000 ms reads as "1 s", and 1500 ms
    // in the next test as "1.5 s".
    const Answer answer = run_check(options(QStringLiteral("/silent"), 1000));
    QVERIFY(answer.result.has_value());
    QCOMPARE(*answer.result,
             (std::pair<QString, QString>{"error", "Request timed out after 1 s."}));
    // The lower bound leaves room for a timer that fires a little early. The upper one allows for
    // a busy machine, yet stays far below the server's 120 s.
    QVERIFY2(answer.elapsed_ms >= 900 && answer.elapsed_ms < 3000,
             qPrintable(QString::number(answer.elapsed_ms)));
}

// A byte every 50 ms never leaves the connection quiet long enough for Qt's transfer time-out.
void TestAboutPage::a_trickling_server_runs_into_the_total_time_limit()
{
    // The server announces 100000 bytes and sends one every 0.05 s, which would take 5000 s. About
    // 30 bytes arrive within the 1.5 s, so just a limit on the total time can end this check.
    const Answer answer = run_check(options(QStringLiteral("/trickle"), 1500));
    QVERIFY(answer.result.has_value());
    QCOMPARE(*answer.result,
             (std::pair<QString, QString>{"error", "Request timed out after 1.5 s."}));
    QVERIFY2(answer.elapsed_ms >= 1400 && answer.elapsed_ms < 3500,
             qPrintable(QString::number(answer.elapsed_ms)));
}

void TestAboutPage::an_untrusted_certificate_gives_the_failure()
{
    // Trusted for one request ...
    QCOMPARE(run_check(options(QStringLiteral("/newer-exe"))).result->first,
             QStringLiteral("1.0.6"));
    // ... and for that request only: the next one without it is refused.
    UpdateCheckOptions untrusted = options(QStringLiteral("/newer-exe"));
    // The address stays the same and the certificate list is the one difference from the request
    // before, so the refusal can be put down to it.
    untrusted.trusted_certificates.clear();
    // Taken after the trusted request, which is in the log as well.
    const qsizetype before = requests().size();
    const Answer answer = run_check(untrusted);
    QVERIFY(answer.result.has_value());
    QCOMPARE(answer.result->first, QStringLiteral("error"));
    // Only the start is compared, because the rest of the message comes from the TLS library in
    // use.
    QVERIFY2(answer.result->second.startsWith(QStringLiteral("SSL handshake failed")),
             qPrintable(answer.result->second));
    // Nothing was asked over the connection that was not trusted.
    QCOMPARE(requests().size(), before);
}

void TestAboutPage::stopping_a_check_reports_nothing()
{
    bool reported = false;
    QObject receiver;
    const qsizetype before = requests().size();
    // With a limit of 60 s the check cannot end by itself while the test runs, so what is seen
    // afterwards is the effect of stop().
    auto checker = std::make_unique<UpdateChecker>(options(QStringLiteral("/silent"), 60000));
    connect(checker.get(), &UpdateChecker::result, &receiver, [&reported] { reported = true; });
    checker->start();
    QVERIFY(checker->is_running());
    // Waits until the server has logged the request, so that stop() meets one that is under way
    // rather than one not yet sent.
    QTRY_COMPARE_WITH_TIMEOUT(requests().size(), before + 1, 10000);
    checker->stop();
    QVERIFY(!checker->is_running());
    // Turns the event loop for a while, so that a result posted for later delivery would arrive
    // before the check below.
    QTest::qWait(50);
    QVERIFY(!reported);
}

// The abort in the destructor reported finished, and a result went out while the checker was
// being destroyed (through a queued connection, after it was gone).
void TestAboutPage::destroying_a_checker_during_its_request_reports_nothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("answered");

    QTest::newRow("before the answer") << "/silent" << false;
    QTest::newRow("while the answer streams in") << "/trickle" << true;
}

void TestAboutPage::destroying_a_checker_during_its_request_reports_nothing()
{
    QFETCH(QString, path);
    QFETCH(bool, answered);
    int reported = 0;
    QObject receiver;
    const qsizetype before = requests().size();
    auto *checker = new UpdateChecker(options(path, 60000));
    // The direct connection counts a result emitted while the destructor runs; the queued one
    // below counts a result posted then and delivered later. Both raise the same counter, so 0 at
    // the end rules out both.
    connect(checker, &UpdateChecker::result, &receiver, [&reported] { ++reported; });
    connect(
        checker,
        &UpdateChecker::result,
        &receiver,
        [&reported] { ++reported; },
        Qt::QueuedConnection);
    bool headers = false;
    if (answered) {
        checker->start();
        // The checker's one reply.
        auto *reply = checker->findChild<QNetworkReply *>();
        QVERIFY(reply);
        // Connected before the event loop turns again, so the signal cannot be missed. It comes
        // with the answer's headers, while the body of /trickle still has most of its bytes to
        // come, so the delete falls in the middle of an answer.
        connect(reply, &QNetworkReply::metaDataChanged, &receiver, [&headers] { headers = true; });
        QTRY_VERIFY_WITH_TIMEOUT(headers, 10000);
    } else {
        checker->start();
        // /silent sends no headers to wait for. The entry in the server's log shows instead that
        // the request is out.
        QTRY_COMPARE_WITH_TIMEOUT(requests().size(), before + 1, 10000);
    }
    QElapsedTimer timer;
    timer.start();
    delete checker;
    // The limit is 60 s, so a destructor that waited for the request to end would overrun this
    // bound.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    // Gives the queued connection a chance to deliver before the counter is read.
    QTest::qWait(100);
    QCOMPARE(reported, 0);
}

// The result came straight from inside the reply's finished signal: a receiver that destroyed the
// checker there destroyed the reply while it was still emitting (or inside its abort()).
void TestAboutPage::a_receiver_may_destroy_the_checker_on_its_result_data()
{
    // The rows are three ways for a result to arise: a complete answer, the time limit running out
    // during /silent, and the size limit being passed during /oversized.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("limit_ms");
    QTest::addColumn<QString>("first");

    QTest::newRow("an answer") << "/same" << 10000 << "1.0.5";
    QTest::newRow("the time limit") << "/silent" << 500 << "error";
    QTest::newRow("the size limit") << "/oversized" << 10000 << "error";
}

void TestAboutPage::a_receiver_may_destroy_the_checker_on_its_result()
{
    QFETCH(QString, path);
    QFETCH(int, limit_ms);
    QFETCH(QString, first);
    std::optional<QString> reported;
    bool reply_done = false;
    bool reported_after_the_reply = false;
    QObject receiver;
    auto *checker = new UpdateChecker(options(path, limit_ms));
    // The text is copied and reply_done is read before the delete, because the checker may not be
    // touched after it. The pointer is captured by value, so the lambda does not depend on the
    // local variable.
    connect(checker, &UpdateChecker::result, checker, [&, checker](const QString &text) {
        reported = text;
        reported_after_the_reply = reply_done;
        delete checker;
    });
    checker->start();
    // The event loop has not turned since start(), so the reply is still there to be found among
    // the checker's children.
    auto *reply = checker->findChild<QNetworkReply *>();
    QVERIFY(reply);
    // Connected after the checker's own handler, so it runs once that has returned.
    connect(reply, &QNetworkReply::finished, &receiver, [&reply_done] { reply_done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(reported.has_value(), 10000);
    QCOMPARE(*reported, first);
    // The reply had delivered its finished signal (and left its abort()) before the result came.
    QVERIFY(reported_after_the_reply);
}

// The check ran on a thread of its own with an event loop of its own.
void TestAboutPage::the_check_runs_on_the_thread_of_its_owner()
{
    // Checked at compile time: making UpdateChecker a thread class would stop this file from
    // building.
    static_assert(!std::is_base_of_v<QThread, UpdateChecker>);
    QThread *reported_on = nullptr;
    QObject receiver;
    UpdateChecker checker(options(QStringLiteral("/newer-exe")));
    // A direct connection runs the receiver on the thread that emits.
    connect(
        &checker,
        &UpdateChecker::result,
        &receiver,
        [&reported_on] { reported_on = QThread::currentThread(); },
        Qt::DirectConnection);
    checker.start();
    // The checker still belongs to the thread that made it, and the next check finds no thread
    // object directly below it.
    QCOMPARE(checker.thread(), QThread::currentThread());
    QVERIFY(checker.findChildren<QThread *>(Qt::FindDirectChildrenOnly).isEmpty());
    // Without this thread's event loop nothing moves.
    QThread::msleep(500);
    // The sleep blocks this thread without handling events, and 500 ms is ample for a local server
    // to answer. A check with an event loop of its own would have reported by now; this one does
    // so when the wait below turns the loop.
    QVERIFY(!reported_on);
    QTRY_VERIFY_WITH_TIMEOUT(reported_on, 10000);
    QCOMPARE(reported_on, QThread::currentThread());
}

// --- The page --------------------------------------------------------------------------------

void TestAboutPage::texts_and_cards()
{
    // Walks the page's layouts by position, so adding or moving a widget shifts the indices used
    // below. The page is not shown, which is why button visibility is tested with isHidden and not
    // isVisible.
    AboutPage page;
    const auto opened = record_opened_links(page);

    auto *outer = qobject_cast<QVBoxLayout *>(page.layout());
    QVERIFY(outer);
    QCOMPARE(outer->contentsMargins(), QMargins(0, 0, 0, 0));
    auto *scroll = qobject_cast<QScrollArea *>(outer->itemAt(0)->widget());
    QVERIFY(scroll);
    QVERIFY(scroll->widgetResizable());
    QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
    auto *content = qobject_cast<QVBoxLayout *>(scroll->widget()->layout());
    QVERIFY(content);
    QCOMPARE(content->contentsMargins(), QMargins(28, 24, 28, 24));
    QCOMPARE(content->spacing(), 20);
    // The header, five cards, the closing stretch.
    QCOMPARE(content->count(), 7);
    QVERIFY(content->itemAt(6)->spacerItem());

    // Header: the logo at 220 px wide, then the version.
    QLayout *header = content->itemAt(0)->layout();
    QVERIFY(header);
    QCOMPARE(header->spacing(), 10);
    QCOMPARE(header->count(), 2);
    auto *logo = qobject_cast<QLabel *>(header->itemAt(0)->widget());
    QVERIFY(logo);
    QCOMPARE(logo->pixmap().width(), 220);
    auto *version = qobject_cast<QLabel *>(header->itemAt(1)->widget());
    QCOMPARE(version->text(), QStringLiteral("Version 1.0.5"));
    QVERIFY(version->alignment() & Qt::AlignHCenter);
    // style_declarations returns names and values in lower case, so colour constants are lowered
    // before they are compared here and below.
    const auto version_style = test::style_declarations(version->styleSheet());
    QCOMPARE(version_style.value("color"), ACCENT.toLower());
    QCOMPARE(version_style.value("font-size"), QStringLiteral("16px"));
    QCOMPARE(version_style.value("font-weight"), QStringLiteral("700"));

    // Five cards, each a frame whose sheet is addressed to frames, with a muted title.
    const QStringList titles{"AUTHOR", "LINKS", "UPDATES", "LICENSE", "BUILT WITH"};
    // Belongs to titles by index: the UPDATES card, at index 2, is the one with a spacing of 10.
    const QList<int> spacings{8, 8, 10, 8, 8};
    QList<QFrame *> cards;
    for (int i = 0; i < 5; ++i) {
        // The header is item 0 of the content, so card i is item i + 1.
        auto *card = qobject_cast<QFrame *>(content->itemAt(i + 1)->widget());
        QVERIFY(card);
        cards << card;
        const auto sheet = test::style_rule(card->styleSheet(), QStringLiteral("QFrame"));
        QCOMPARE(sheet.value("background"), BG_CARD.toLower());
        QCOMPARE(sheet.value("border"), QStringLiteral("1px solid ") + BORDER.toLower());
        QCOMPARE(sheet.value("border-radius"), RADIUS_LG);
        QCOMPARE(sheet.value("padding"), QStringLiteral("24px"));
        auto *layout = qobject_cast<QVBoxLayout *>(card->layout());
        QVERIFY(layout);
        QCOMPARE(layout->spacing(), spacings[i]);
        auto *title = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
        QVERIFY(title);
        QCOMPARE(title->text(), titles[i]);
        const auto title_style = test::style_declarations(title->styleSheet());
        QCOMPARE(title_style.value("color"), TEXT_MUTED.toLower());
        QCOMPARE(title_style.value("font-size"), QStringLiteral("10px"));
        QCOMPARE(title_style.value("font-weight"), QStringLiteral("800"));
        QCOMPARE(title_style.value("letter-spacing"), QStringLiteral("2px"));
        QCOMPARE(title_style.value("background"), QStringLiteral("transparent"));
    }
    // Index 0 in a card is its title, so its content starts at 1. An item that is a layout, such
    // as the button row of the updates card, has no widget and gives null here; that row is
    // fetched through layout() instead.
    const auto widget_at = [&cards](int card, int index) {
        return cards[card]->layout()->itemAt(index)->widget();
    };

    // Author.
    auto *name = qobject_cast<QLabel *>(widget_at(0, 1));
    QCOMPARE(name->text(), QStringLiteral("Hollisfen"));
    QCOMPARE(test::style_declarations(name->styleSheet()).value("font-size"),
             QStringLiteral("20px"));
    auto *description = qobject_cast<QLabel *>(widget_at(0, 2));
    QVERIFY(description->wordWrap());
    QVERIFY(description->text().contains(QStringLiteral("line-height: 150%")));
    const QString about = plain_text(description);
    QVERIFY(about.startsWith(
        QStringLiteral("Reelsmith is a free, open-source graphical frontend for FFmpeg designed "
                       "to make media encoding accessible to everyone. ")));
    // Takes everything after the first full stop followed by a blank. The check below then finds
    // no further such break, so the description has exactly two sentences.
    const QString last_sentence = about.section(QStringLiteral(". "), 1);
    QVERIFY2(last_sentence.contains(QStringLiteral("C++20")) &&
                 last_sentence.contains(QStringLiteral("Qt 6")) && last_sentence.endsWith(u'.') &&
                 !last_sentence.chopped(1).contains(QStringLiteral(". ")),
             qPrintable(last_sentence));
    QCOMPARE(test::colour_of(description), TEXT_SECONDARY.toLower());

    // Links: both open the repository's pages through the URL opener.
    auto *repository = qobject_cast<QPushButton *>(widget_at(1, 1));
    auto *issues = qobject_cast<QPushButton *>(widget_at(1, 2));
    QCOMPARE(repository->text(), QStringLiteral("  GitHub Repository  —  Hollisfen/Reelsmith"));
    QCOMPARE(issues->text(), QStringLiteral("  Report a Bug / Request a Feature"));
    for (QPushButton *button : {repository, issues}) {
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        const auto look = test::style_rule(button->styleSheet(), QStringLiteral("QPushButton"));
        QCOMPARE(look.value("background"), BG_ELEVATED.toLower());
        QCOMPARE(look.value("border"), QStringLiteral("1px solid ") + BORDER.toLower());
        QCOMPARE(look.value("border-radius"), RADIUS_SM);
        QCOMPARE(look.value("padding"), QStringLiteral("10px 16px"));
        QCOMPARE(look.value("text-align"), QStringLiteral("left"));
        QCOMPARE(test::style_rule(button->styleSheet(), QStringLiteral("QPushButton:hover"))
                     .value("background"),
                 BG_HOVER.toLower());
    }
    QCOMPARE(test::style_rule(repository->styleSheet(), "QPushButton").value("color"),
             ACCENT2.toLower());
    QCOMPARE(test::style_rule(repository->styleSheet(), "QPushButton:hover").value("border-color"),
             ACCENT2.toLower());
    QCOMPARE(test::style_rule(issues->styleSheet(), "QPushButton").value("color"),
             TEXT_SECONDARY.toLower());
    QCOMPARE(test::style_rule(issues->styleSheet(), "QPushButton:hover").value("border-color"),
             TEXT_MUTED.toLower());
    // The mouse events go straight to the buttons, so they work on a page that is not shown. The
    // recorded list also pins the order: the repository first, then its issues page.
    QTest::mouseClick(repository, Qt::LeftButton);
    QTest::mouseClick(issues, Qt::LeftButton);
    QCOMPARE(*opened,
             (QList<QUrl>{QUrl(GITHUB_URL), QUrl(GITHUB_URL + QStringLiteral("/issues"))}));

    // Updates.
    QCOMPARE(widget_at(2, 1), page.update_label());
    QCOMPARE(page.update_label()->text(), QStringLiteral("Current version: 1.0.5"));
    QVERIFY(page.update_label()->wordWrap());
    QCOMPARE(test::colour_of(page.update_label()), TEXT_SECONDARY.toLower());
    QCOMPARE(page.check_button()->text(), QStringLiteral("  Check for Updates"));
    QCOMPARE(page.check_button()->property("class").toString(), QStringLiteral("primary"));
    QCOMPARE(page.check_button()->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(page.download_button()->text(), QStringLiteral("  Download Update"));
    QCOMPARE(page.download_button()->property("class").toString(), QStringLiteral("success"));
    QCOMPARE(page.download_button()->cursor().shape(), Qt::PointingHandCursor);
    // isHidden tells whether the button itself was hidden, whatever the state of its page.
    // isVisible would be false here for every widget of the page, as it has not been shown.
    QVERIFY(page.download_button()->isHidden());
    QVERIFY(page.check_button()->isEnabled());
    // There is no checker before the first click: opening the page does not start a check.
    QVERIFY(!page.checker());
    QLayout *buttons = cards[2]->layout()->itemAt(2)->layout();
    QCOMPARE(buttons->count(), 3);
    QCOMPARE(buttons->itemAt(0)->widget(), page.check_button());
    QCOMPARE(buttons->itemAt(1)->widget(), page.download_button());
    // The third item is a stretch that takes up the spare width, which keeps both buttons at the
    // left.
    QVERIFY(buttons->itemAt(2)->spacerItem()->expandingDirections() & Qt::Horizontal);

    // Licence: three lines, the third with one blank on each side of an em dash.
    auto *license = qobject_cast<QLabel *>(widget_at(3, 1));
    QVERIFY(license->wordWrap());
    const QStringList lines = license->text().split(u'\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].contains(QStringLiteral("License")));
    QVERIFY(lines[1].contains(QStringLiteral("FFmpeg")) &&
            lines[1].contains(QStringLiteral("LGPL")) && lines[1].contains(QStringLiteral("GPL")));
    QVERIFY(lines[2].contains(QStringLiteral(" — ")));
    QCOMPARE(test::style_declarations(license->styleSheet()).value("font-size"),
             QStringLiteral("12px"));

    // Technologies, FFmpeg and Qt 6 among them.
    auto *built_with = qobject_cast<QLabel *>(widget_at(4, 1));
    const QStringList technologies = built_with->text().split(QStringLiteral("  •  "));
    QCOMPARE(technologies, (QStringList{"C++20", "Qt 6", "CMake", "nlohmann/json", "FFmpeg"}));
    QCOMPARE(test::colour_of(built_with), TEXT_SECONDARY.toLower());
}

void TestAboutPage::result_rules_data()
{
    // The rows are measured against the running version, whose key is 1, 0, 5, 0. status is the
    // text as read on the label, color its expected colour, and download whether the download
    // button is offered.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("color");
    QTest::addColumn<bool>("download");

    const QString up_to_date = QStringLiteral("You are up to date!  (v1.0.5)");
    QTest::newRow("1.0.6 is newer")
        << "1.0.6"
        << "https://example.test/L"
        << "New version available: 1.0.6 (current: 1.0.5)" << TEXT_PRIMARY << true;
    // The keys compare 10 with 5 in the third place. As text, "1.0.10" would sort before "1.0.5"
    // and the update would be missed.
    QTest::newRow("1.0.10 is newer: numbers, not text")
        << "1.0.10"
        << "https://example.test/L"
        << "New version available: 1.0.10 (current: 1.0.5)" << TEXT_PRIMARY << true;
    // The digit of "beta1" lands in the fourth place, giving 1, 0, 5, 1 against 1, 0, 5, 0. A
    // suffix with a number therefore counts as newer than the plain version.
    QTest::newRow("1.0.5-beta1 is newer: its fourth number")
        << "1.0.5-beta1"
        << "https://example.test/L"
        << "New version available: 1.0.5-beta1 (current: 1.0.5)" << TEXT_PRIMARY << true;
    // The digits still give the key 2, 0, 0, 0, so this counts as newer. The status must show the
    // angle brackets literally, which plain_text finds only when the page has escaped them.
    QTest::newRow("a version with markup is shown as text")
        << "<i>2.0</i>"
        << "https://example.test/L"
        << "New version available: <i>2.0</i> (current: 1.0.5)" << TEXT_PRIMARY << true;
    QTest::newRow("same version") << "1.0.5"
                                  << "https://example.test/L" << up_to_date << ACCENT3 << false;
    QTest::newRow("same version with a fourth zero")
        << "1.0.5.0"
        << "https://example.test/L" << up_to_date << ACCENT3 << false;
    QTest::newRow("older counts as up to date")
        << "1.0.4"
        << "https://example.test/L" << up_to_date << ACCENT3 << false;
    QTest::newRow("empty version") << ""
                                   << "https://example.test/L" << up_to_date << ACCENT3 << false;
    // Without digits the key is 0, 0, 0, 0, which ranks below the running version. The same holds
    // for the empty version above.
    QTest::newRow("a tag without digits")
        << "latest"
        << "https://example.test/L" << up_to_date << ACCENT3 << false;
    // The word "error" in first marks a failure, and second is then shown as a message instead of
    // being kept as a link.
    QTest::newRow("failure") << "error"
                             << "No releases published yet."
                             << "Could not check for updates: No releases published yet." << DANGER
                             << false;
    QTest::newRow("failure text with markup stays text")
        << "error"
        << "last read: '<b>'"
        << "Could not check for updates: last read: '<b>'" << DANGER << false;
}

void TestAboutPage::result_rules()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, status);
    QFETCH(QString, color);
    QFETCH(bool, download);

    AboutPage page;
    const auto opened = record_opened_links(page);
    // Puts the button into the state it has during a check, so that finding it enabled below shows
    // that _on_update_result did it. No checker or server takes part in this test.
    page.check_button()->setEnabled(false);
    page._on_update_result(first, second);
    QCOMPARE(plain_text(page.update_label()), status);
    QCOMPARE(test::colour_of(page.update_label()), color.toLower());
    QCOMPARE(!page.download_button()->isHidden(), download);
    QVERIFY(page.check_button()->isEnabled());
    QCOMPARE(page.check_button()->text(), QStringLiteral("  Check for Updates"));
    if (download) {
        // The version in bold, in the success colour.
        QVERIFY(page.update_label()->text().contains(
            QStringLiteral("<b style=\"color: %1;\">").arg(ACCENT3)));
        // Clicks right after the result, so the link recorded must be the one that came with it.
        QTest::mouseClick(page.download_button(), Qt::LeftButton);
        QCOMPARE(*opened, QList<QUrl>{QUrl(second)});
    } else if (color == ACCENT3) {
        QCOMPARE(test::style_declarations(page.update_label()->styleSheet()).value("font-weight"),
                 QStringLiteral("600"));
    }
}

void TestAboutPage::a_check_walks_the_update_card_through_its_states()
{
    AboutPage page;
    // Shown because isVisible is checked below, and that needs a visible page.
    page.show();
    const auto opened = record_opened_links(page);

    page.update_check_options = options(QStringLiteral("/newer-exe"));
    QTest::mouseClick(page.check_button(), Qt::LeftButton);
    // No event loop has been run by the test since the click, and a result arrives through that
    // loop. The state during the check can therefore be inspected without racing the server.
    QCOMPARE(page.update_label()->text(), QStringLiteral("Connecting to GitHub…"));
    QCOMPARE(test::colour_of(page.update_label()), TEXT_SECONDARY.toLower());
    QCOMPARE(page.check_button()->text(), QStringLiteral("  Checking…"));
    QVERIFY(!page.check_button()->isEnabled());
    QVERIFY(page.download_button()->isHidden());
    // The check button is enabled again when a result has been handled, so it serves as the sign
    // that the check is over. The wait is longer than the check's own 10 s limit.
    QTRY_VERIFY_WITH_TIMEOUT(page.check_button()->isEnabled(), 15000);
    QCOMPARE(plain_text(page.update_label()),
             QStringLiteral("New version available: 1.0.6 (current: 1.0.5)"));
    QVERIFY(page.download_button()->isVisible());
    QTest::mouseClick(page.download_button(), Qt::LeftButton);
    QCOMPARE(*opened, QList<QUrl>{QUrl("https://example.test/dl/Reelsmith-Setup.EXE")});

    // A failure afterwards hides the download again and shows the message in the danger colour.
    page.update_check_options = options(QStringLiteral("/missing"));
    QTest::mouseClick(page.check_button(), Qt::LeftButton);
    // Checked before the wait, so the old download is withdrawn by the click itself and not just
    // when the new result comes.
    QVERIFY(page.download_button()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(page.check_button()->isEnabled(), 15000);
    QCOMPARE(page.update_label()->text(),
             QStringLiteral("Could not check for updates: No releases published yet."));
    QCOMPARE(test::colour_of(page.update_label()), DANGER.toLower());
    QVERIFY(page.download_button()->isHidden());

    page.update_check_options = options(QStringLiteral("/refused"));
    QTest::mouseClick(page.check_button(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page.check_button()->isEnabled(), 15000);
    QCOMPARE(page.update_label()->text(),
             QStringLiteral("Could not check for updates: GitHub API error: 403"));

    // Up to date: the colour of the failure is gone.
    page.update_check_options = options(QStringLiteral("/same"));
    QTest::mouseClick(page.check_button(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page.check_button()->isEnabled(), 15000);
    QCOMPARE(page.update_label()->text(), QStringLiteral("You are up to date!  (v1.0.5)"));
    QCOMPARE(test::colour_of(page.update_label()), ACCENT3.toLower());
    QVERIFY(page.download_button()->isHidden());
    // The one link is from the click on the download button above; the later checks opened nothing
    // by themselves.
    QCOMPARE(opened->size(), 1);
}

// Each newer result connected another click handler: one click opened every link found so far.
void TestAboutPage::download_opens_the_latest_link_once_after_two_checks()
{
    AboutPage page;
    page.show();
    const auto opened = record_opened_links(page);
    page.update_check_options = options(QStringLiteral("/newer-exe"));
    QTest::mouseClick(page.check_button(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page.check_button()->isEnabled(), 15000);
    // The same page is used for a second check with another link, so whatever the first result
    // left behind on the download button would show up in the click below.
    page.update_check_options = options(QStringLiteral("/newer-no-assets"));
    QTest::mouseClick(page.check_button(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page.check_button()->isEnabled(), 15000);
    QCOMPARE(plain_text(page.update_label()),
             QStringLiteral("New version available: 1.0.10 (current: 1.0.5)"));

    QTest::mouseClick(page.download_button(), Qt::LeftButton);
    // Comparing the whole list covers both points: just one address was opened, and it is that of
    // the second result.
    QCOMPARE(*opened, QList<QUrl>{QUrl("https://example.test/releases/1.0.10")});
}

void TestAboutPage::download_opens_only_https_addresses_data()
{
    // path selects the server's release and opened is the address one click on download must lead
    // to. The tag is v1.0.6 in all three rows, so the status text is the same and only the link
    // differs.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("opened");

    // Download opened a file:///… address straight from the answer.
    QTest::newRow("file: asset and release page: the repository's releases")
        << "/newer-file-links" << GITHUB_URL + "/releases";
    QTest::newRow("an http asset: the https release page")
        << "/newer-http-asset"
        << "https://example.test/releases/v1.0.6";
    QTest::newRow("an https asset") << "/newer-exe"
                                    << "https://example.test/dl/Reelsmith-Setup.EXE";
}

void TestAboutPage::download_opens_only_https_addresses()
{
    QFETCH(QString, path);
    QFETCH(QString, opened);
    AboutPage page;
    page.show();
    const auto links = record_opened_links(page);
    page.update_check_options = options(path);
    QTest::mouseClick(page.check_button(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page.check_button()->isEnabled(), 15000);
    QCOMPARE(plain_text(page.update_label()),
             QStringLiteral("New version available: 1.0.6 (current: 1.0.5)"));
    QVERIFY(page.download_button()->isVisible());
    QTest::mouseClick(page.download_button(), Qt::LeftButton);
    QCOMPARE(*links, QList<QUrl>{QUrl(opened)});

    // A result handed to the page directly is held to the same rule.
    links->clear();
    // 2.0 is newer, so the download button is offered, but its link does not qualify and the
    // repository's releases are opened. The page applies this rule itself, since this call does
    // not pass through _release_from_answer.
    page._on_update_result(QStringLiteral("2.0"), QStringLiteral("file:///bin/sh"));
    QTest::mouseClick(page.download_button(), Qt::LeftButton);
    QCOMPARE(*links, QList<QUrl>{QUrl(GITHUB_URL + "/releases")});
}

void TestAboutPage::a_second_click_during_a_check_starts_nothing()
{
    AboutPage page;
    page.show();
    // 1.5 s is long enough for the second click, 300 ms later, to fall within the check, and short
    // enough for the check to end by itself before the test does.
    page.update_check_options = options(QStringLiteral("/silent"), 1500);
    const qsizetype before = requested_paths().size();
    QTest::mouseClick(page.check_button(), Qt::LeftButton);
    const UpdateChecker *first = page.checker();
    QVERIFY(first);
    QTest::qWait(300);
    QVERIFY(!page.check_button()->isEnabled());
    QTest::mouseClick(page.check_button(), Qt::LeftButton);
    // Still the same checker object, so the second click did not replace the one at work. The log
    // is compared at the end as well, to show that no further request went out.
    QCOMPARE(page.checker(), first);

    QTRY_VERIFY_WITH_TIMEOUT(page.check_button()->isEnabled(), 10000);
    QCOMPARE(page.check_button()->text(), QStringLiteral("  Check for Updates"));
    QCOMPARE(page.update_label()->text(),
             QStringLiteral("Could not check for updates: Request timed out after 1.5 s."));
    // mid(before) leaves out what earlier tests asked for; what remains must be a single request.
    QCOMPARE(requested_paths().mid(before), QStringList{"/silent"});
}

void TestAboutPage::destroying_the_page_during_a_check_ends_it()
{
    auto *page = new AboutPage;
    page->show();
    page->update_check_options = options(QStringLiteral("/silent"), 60000);
    const qsizetype before = requested_paths().size();
    QTest::mouseClick(page->check_button(), Qt::LeftButton);
    // A QPointer turns null when its object is destroyed, so the test can ask about the checker
    // after the page has gone.
    QPointer<const UpdateChecker> checker(page->checker());
    // Makes sure that the request has reached the server, so the page is destroyed while the check
    // is truly under way.
    QTRY_COMPARE_WITH_TIMEOUT(requested_paths().size(), before + 1, 10000);
    QVERIFY(checker->is_running());

    QElapsedTimer timer;
    timer.start();
    delete page;
    // The server would stay silent for 120 s and the limit is 60 s, so finishing within a second
    // shows that deleting the page does not wait for the check.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(checker.isNull());
}

void TestAboutPage::closing_the_window_does_not_wait_for_a_check()
{
    // A window with the About page as its single page. The cast gives the lambda the return type
    // Page *, instead of the AboutPage * it would otherwise deduce.
    const std::vector<PageDef> rows{
        {QStringLiteral("about"), QStringLiteral("About"), [](QWidget *parent) {
             return static_cast<Page *>(new AboutPage(parent));
         }}};
    auto *window = new MainWindow(rows);
    window->show();
    auto *page = window->findChild<AboutPage *>();
    QVERIFY(page);
    page->update_check_options = options(QStringLiteral("/silent"), 60000);
    const qsizetype before = requested_paths().size();
    QTest::mouseClick(page->check_button(), Qt::LeftButton);
    QPointer<const UpdateChecker> checker(page->checker());
    QTRY_COMPARE_WITH_TIMEOUT(requested_paths().size(), before + 1, 10000);

    QElapsedTimer timer;
    timer.start();
    // close() returns true when the window accepts it. It does not delete this window, so the page
    // and its check are still there for the check after the time bound.
    QVERIFY(window->close());
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(checker->is_running());
    // The window goes when the event loop has ended; the check ends with it.
    delete window;
    // The timer has been running since before close(), so the 2 s cover closing and destroying
    // together.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(checker.isNull());
}

// Supplies main() with the application object that the page tests and qApp need. The .moc file is
// included at the end because a class with Q_OBJECT is defined in this source file, and its
// generated code needs the full definition above it.
QTEST_MAIN(TestAboutPage)
#include "test_about_page.moc"
