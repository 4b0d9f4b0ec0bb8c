/*
 * Serves canned HTTPS responses on the loopback address and loads the certificates this needs. A
 * new connection gets a buffer that collects bytes until the request head is complete; the request
 * is then recorded, matched by path and answered at once or after a delay. Responses can misstate
 * their length or leave the connection open, to imitate faulty servers. Everything runs on Qt
 * signals, so the thread's event loop must be running.
 */
#include "TestHttpsServer.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace TestSupport {

namespace {

// The fixtures come from tls/make-test-certs.sh beside this file.
TestTlsFiles fixtureTlsFiles()
{
    TestTlsFiles files;
    const QDir dir(QStringLiteral(MARLOVEX_TLS_FIXTURES_DIR));
    files.caCertificate = dir.filePath(QStringLiteral("ca.pem"));
    files.serverCertificate = dir.filePath(QStringLiteral("server.pem"));
    files.serverKey = dir.filePath(QStringLiteral("server.key"));
    files.untrustedCertificate = dir.filePath(QStringLiteral("untrusted.pem"));
    files.untrustedKey = dir.filePath(QStringLiteral("untrusted.key"));
    // The check stops at the first missing file, so error names just that one.
    for (const QString& path : {files.caCertificate, files.serverCertificate, files.serverKey,
                                files.untrustedCertificate, files.untrustedKey}) {
        if (!QFileInfo::exists(path)) {
            files.error = QStringLiteral("missing TLS fixture %1").arg(path);
            break;
        }
    }
    return files;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

const TestTlsFiles& testTlsFiles()
{
    // The files are looked up once per process; a missing fixture stays reported even if it
    // appears later.
    static const TestTlsFiles files = fixtureTlsFiles();
    return files;
}

bool trustTestCa()
{
    static bool done = false;
    if (done)
        return true;
    if (!testTlsFiles().error.isEmpty())
        return false;
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(testTlsFiles().caCertificate);
    if (ca.isEmpty())
        return false;
    // The default configuration is handed out as a copy, so the change takes effect only once it
    // is set back.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(ca);
    QSslConfiguration::setDefaultConfiguration(configuration);
    done = true;
    return true;
}

TestHttpsServer::TestHttpsServer(bool trusted, QObject* parent)
    : QObject(parent)
    , trusted(trusted)
{
    connect(&server, &QSslServer::pendingConnectionAvailable, this, &TestHttpsServer::onConnection);
}

TestHttpsServer::~TestHttpsServer()
{
    server.close();
    // Sockets may be children of this object or of the server member, so both are searched.
    QList<QSslSocket*> sockets = findChildren<QSslSocket*>() + server.findChildren<QSslSocket*>();
    for (QSslSocket* socket : sockets) {
        // Deleting a connected socket can emit disconnected. Cutting the signals first keeps that
        // handler from calling deleteLater on a socket that is already being destroyed.
        disconnect(socket, nullptr, this, nullptr);
        delete socket;
    }
}

bool TestHttpsServer::start()
{
    const TestTlsFiles& files = testTlsFiles();
    if (!files.error.isEmpty())
        return false;
    const QString certPath = trusted ? files.serverCertificate : files.untrustedCertificate;
    const QString keyPath = trusted ? files.serverKey : files.untrustedKey;
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(certPath);
    QFile keyFile(keyPath);
    if (certs.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return false;
    // The key file must hold an elliptic curve key; another kind gives a null key and start fails.
    const QSslKey key(keyFile.readAll(), QSsl::Ec);
    if (key.isNull())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certs.first());
    configuration.setPrivateKey(key);
    // The server asks the client for no certificate. The client's own check of the server is not
    // affected.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(configuration);
    // Port 0 lets the system pick a free port, so port() and url() are useful only after start has
    // succeeded.
    return server.listen(QHostAddress::LocalHost, 0);
}

quint16 TestHttpsServer::port() const
{
    return server.serverPort();
}

QUrl TestHttpsServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path));
}

void TestHttpsServer::setResponse(const QString& path, const Response& response)
{
    responses.insert(path, response);
}

void TestHttpsServer::setBody(const QString& path, const QByteArray& body)
{
    // Starts from a default Response, so status, headers and delay set earlier for this path are
    // replaced too.
    Response response;
    response.body = body;
    setResponse(path, response);
}

int TestHttpsServer::requestCount(const QString& path) const
{
    return int(requests.count(path));
}

void TestHttpsServer::onConnection()
{
    // Several connections may be waiting by the time the signal is handled, so the queue is
    // emptied.
    while (server.hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(server.nextPendingConnection());
        if (!socket)
            continue;
        connect(socket, &QSslSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket]() {
            // The buffers are keyed by address. Without the removal, a later socket at the same
            // address could start with old bytes.
            buffers.remove(socket);
            socket->deleteLater();
        });
        // Data that came in before readyRead was connected might bring no further signal, so it is
        // read here.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void TestHttpsServer::onReadyRead(QSslSocket* socket)
{
    // A request head can arrive in pieces; they add up here until the blank line that ends it.
    QByteArray& buffer = buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.clear();
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    QByteArray target = requestLine.value(1);
    // The query is cut off before decoding, so an encoded question mark stays in the path.
    // "/a%20b?x=1" becomes "/a%20b" and then "/a b".
    target = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    const QString path = QUrl::fromPercentEncoding(target);
    QHash<QByteArray, QByteArray> fields;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Only the first colon splits, so a Host value keeps its port. Lines without a name are
        // skipped, and a repeated name keeps its last value.
        if (colon > 0)
            fields.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Both lists grow together, so the same index in each belongs to one request. This happens
    // before a delay, so a request counts even when its answer is still to come.
    requests << path;
    headers << fields;

    Response response;
    if (responses.contains(path))
        response = responses.value(path);
    else
        response.status = 404;
    if (response.delayMs <= 0) {
        answer(socket, response);
        return;
    }
    // The client may hang up during the delay and the socket be deleted; the QPointer is then null
    // and no answer is sent. The response is captured by value, so a later setResponse does not
    // change it.
    QPointer<QSslSocket> later(socket);
    QTimer::singleShot(response.delayMs, this, [this, later, response]() {
        if (later)
            answer(later, response);
    });
}

void TestHttpsServer::answer(QSslSocket* socket, const Response& response)
{
    // A body of 10 bytes announced as 100 looks to the client like a download that broke off. An
    // announced 0 is sent as it is; only negative values fall back to the body's size.
    const qint64 length = response.announcedLength >= 0 ? response.announcedLength : response.body.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
    if (!response.withoutLength)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto& header : response.headers)
        head += header.first + ": " + header.second + "\r\n";
    if (!response.keepOpen)
        head += "Connection: close\r\n";
    socket->write(head + "\r\n" + response.body);
    // disconnectFromHost sends what is still waiting to be written before it closes, so the body
    // is not cut short.
    if (!response.keepOpen)
        socket->disconnectFromHost();
}

} // namespace TestSupport
