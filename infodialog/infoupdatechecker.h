#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QFile;
class QNetworkReply;

// Looks for a newer version in a JSON manifest served over HTTPS, downloads the setup
// program it names, verifies its SHA-256 checksum and starts it.
class InfoUpdateChecker : public QObject
{
    Q_OBJECT
public:
    enum Status { NoUpdates = 0, UpdatesAvailable = 1, Failed = 2 };
    Q_ENUM(Status)

    explicit InfoUpdateChecker(QObject* parent = nullptr);
    ~InfoUpdateChecker() override;

    void setManifestUrl(const QUrl& url);
    void setCurrentVersion(const QString& version);
    QString currentVersion() const;
    bool urlAllowed(const QUrl& url) const;

    QString latestVersion() const { return latest; }
    QString notes() const { return releaseNotes; }
    QString errorString() const { return lastError; }
    // Local path of the verified setup file; empty when there is none.
    QString setupFilePath() const { return setupPath; }
    bool isBusy() const { return reply != nullptr; }
    // The largest setup file that is downloaded, 1 GiB unless a test lowers it.
    void setMaxSetupSize(qint64 bytes) { maxSetupBytes = bytes; }

signals:
    void checkFinished(InfoUpdateChecker::Status status);
    void downloadProgress(qint64 received, qint64 total);
    void downloadFinished(bool ok);

public slots:
    void check();
    void download();
    void cancel();
    bool startSetup();

private slots:
    void onManifestFinished();
    void onDownloadReadyRead();
    void onDownloadFinished();

private:
    void failCheck(const QString& text);
    void failDownload(const QString& text);
    void cleanupDownload();
    void discardSetupFile();
    bool setupValid() const;
    bool writeChunk(const QByteArray& data);
    bool tooLarge(const QNetworkReply* source, qint64 more) const;
    void abortWrite();
    void failTooLarge();
    void stopDownload(const QString& text);

    QNetworkAccessManager network;
    QNetworkReply* reply = nullptr;
    QUrl manifestUrl;
    QString currentVersionOverride;
    QStringList setupArguments;
    QString latest;
    QString releaseNotes;
    QString lastError;
    QUrl setupUrl;
    QByteArray expectedSha256;
    QFile* file = nullptr;
    QString setupPath;
    QString setupFolder;
    QByteArray verifiedSha256;
    QCryptographicHash writtenHash{QCryptographicHash::Sha256};
    qint64 writtenBytes = 0;
    bool cancelled = false;
    bool manifestTooLarge = false;
    qint64 maxSetupBytes = qint64(1) << 30;
};
