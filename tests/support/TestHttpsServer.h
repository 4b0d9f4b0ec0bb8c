#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <utility>

namespace TestSupport {

// The committed test certificates: a test CA with a server certificate for 127.0.0.1/localhost,
// and a self-signed one that no one trusts.
struct TestTlsFiles
{
    QString caCertificate;
    QString serverCertificate;
    QString serverKey;
    QString untrustedCertificate;
    QString untrustedKey;
    QString error; // empty when all files exist
};
const TestTlsFiles& testTlsFiles();

// Adds the test CA to this process's default TLS configuration; returns false when unavailable.
bool trustTestCa();

// A small HTTPS/1.1 server on 127.0.0.1 that answers fixed responses by decoded path.
class TestHttpsServer : public QObject
{
    Q_OBJECT
public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        qint64 announcedLength = -1; // Content-Length to send when >= 0, else the body's size
        bool withoutLength = false;  // send no Content-Length: the body ends when the connection closes
        bool keepOpen = false;       // after the body, leave the connection hanging
        int delayMs = 0;             // wait this long before answering
        QByteArray reason;           // reason phrase of the status line; empty for the usual one
    };

    explicit TestHttpsServer(bool trusted = true, QObject* parent = nullptr);
    ~TestHttpsServer() override;

    bool start();
    quint16 port() const;
    QUrl url(const QString& path) const;

    void setResponse(const QString& path, const Response& response);
    void setBody(const QString& path, const QByteArray& body);

    int requestCount(const QString& path) const;
    QStringList requests;                          // decoded paths, in arrival order
    QList<QHash<QByteArray, QByteArray>> headers;  // lower-cased names, per request

private:
    void onConnection();
    void onReadyRead(QSslSocket* socket);
    void answer(QSslSocket* socket, const Response& response);

    bool trusted;
    QSslServer server;
    QHash<QString, Response> responses;
    QHash<QSslSocket*, QByteArray> buffers;
};

} // namespace TestSupport
