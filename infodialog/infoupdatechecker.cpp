/*
 * Finds, downloads, verifies and starts a newer setup program, driven by asynchronous network
 * replies. check() reads a JSON manifest and stores a setup address and SHA-256 only when the
 * offered version is newer and both are well formed. download() works from those two values,
 * writes into a new temporary folder and compares hashes; startSetup() needs that comparison to
 * have succeeded. One reply pointer serves both requests, so they cannot overlap. Results arrive
 * as checkFinished or downloadFinished, possibly before the starting call returns, while a cancel
 * emits neither.
 */
#include "infoupdatechecker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVersionNumber>

namespace {

constexpr qint64 kMaxManifestBytes = 262144;
constexpr int kTransferTimeoutMs = 30000;
const char kSetupSuffix[] = ".exe";

// Redirects from https to http are refused, and a transfer that stalls for 30000 ms is aborted.
QNetworkRequest baseRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

bool hasSetupSuffix(const QString& text)
{
    return text.endsWith(QLatin1String(kSetupSuffix), Qt::CaseInsensitive);
}

// Accepts lower case only, because the value is later compared with the output of toHex(), which
// is lower case; onManifestFinished() converts the manifest's value first.
bool validSha256(const QByteArray& hex)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(QString::fromLatin1(hex)).hasMatch();
}

// Separators could lead out of the folder, a colon has a special meaning in Windows paths, and
// format characters such as direction overrides can make a name read differently from what it is.
bool unwantedInFileName(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
        || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
}

// The server chooses the name; it must stay one plain file name inside our folder.
QString cleanedFileName(const QUrl& url)
{
    // Decoding comes before the split, so an encoded slash separates too: "a%2Fb.exe" gives
    // "b.exe".
    const QString last = url.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
    QString name;
    for (QChar c : last) {
        if (!unwantedInFileName(c))
            name += c;
    }
    if (!hasSetupSuffix(name))
        name += QLatin1String(kSetupSuffix);
    // The array size of 5 includes the terminating zero, so this matches a name of 4 characters,
    // the bare ".exe", which becomes "setup.exe".
    if (name.size() == int(sizeof(kSetupSuffix)) - 1)
        name.prepend(QStringLiteral("setup"));
    return name;
}

// An unreadable file gives an empty result, which never equals a 64-digit checksum.
QByteArray fileSha256(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&in))
        return {};
    return hash.result().toHex();
}

} // namespace

InfoUpdateChecker::InfoUpdateChecker(QObject* parent)
    : QObject(parent)
{
}

InfoUpdateChecker::~InfoUpdateChecker()
{
    // Stops a running transfer and removes a partial file. A verified setup stays on disk, since
    // startSetup() may have launched it from there.
    cancel();
}

void InfoUpdateChecker::setManifestUrl(const QUrl& url)
{
    manifestUrl = url;
}

void InfoUpdateChecker::setCurrentVersion(const QString& version)
{
    currentVersionOverride = version;
}

QString InfoUpdateChecker::currentVersion() const
{
    if (!currentVersionOverride.isEmpty())
        return currentVersionOverride;
    return QCoreApplication::applicationVersion();
}

bool InfoUpdateChecker::urlAllowed(const QUrl& url) const
{
    // "https:///x.exe" parses as valid but names no server.
    return url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty();
}

void InfoUpdateChecker::check()
{
    if (reply)
        return;
    lastError.clear();
    // Only the manifest of this check may name what download() fetches.
    setupUrl.clear();
    expectedSha256.clear();
    manifestTooLarge = false;
    cancelled = false;
    if (!urlAllowed(manifestUrl)) {
        failCheck(tr("Ungültige oder unsichere Update-Adresse (https erforderlich)."));
        return;
    }
    QNetworkRequest request = baseRequest(manifestUrl);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("%1/%2").arg(QCoreApplication::applicationName(), currentVersion()));
    request.setRawHeader("Cache-Control", "no-cache");
    reply = network.get(request);
    connect(reply, &QNetworkReply::readyRead, this, [this]() {
        if (reply && reply->bytesAvailable() > kMaxManifestBytes) {
            // Set before abort(), which emits finished and so runs onManifestFinished() at once;
            // that slot reads the flag and clears the reply.
            manifestTooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &InfoUpdateChecker::onManifestFinished);
}

void InfoUpdateChecker::onManifestFinished()
{
    QNetworkReply* finished = reply;
    // Cleared before any signal goes out, so a slot on checkFinished can call download() straight
    // away.
    reply = nullptr;
    if (!finished)
        return;
    finished->deleteLater();

    if (manifestTooLarge) {
        failCheck(tr("Update-Manifest ist zu groß."));
        return;
    }
    if (finished->error() != QNetworkReply::NoError) {
        failCheck(finished->errorString());
        return;
    }
    // One byte more than the limit tells a body of exactly 262144 bytes from a longer one.
    const QByteArray body = finished->read(kMaxManifestBytes + 1);
    if (body.size() > kMaxManifestBytes) {
        failCheck(tr("Update-Manifest ist zu groß."));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (!document.isObject()) {
        failCheck(tr("Update-Manifest ungültig: %1").arg(parseError.errorString()));
        return;
    }
    const QJsonObject manifest = document.object();
    latest = manifest.value(QLatin1String("version")).toString().trimmed();
    releaseNotes = manifest.value(QLatin1String("notes")).toString();
    const QByteArray sha256 = manifest.value(QLatin1String("sha256")).toString().trimmed().toLower().toUtf8();
    // A relative address is resolved against the one the manifest was finally loaded from, after
    // redirects.
    const QString urlText = manifest.value(QLatin1String("url")).toString().trimmed();
    // An empty reference would resolve to the manifest itself.
    const QUrl url = urlText.isEmpty() ? QUrl() : finished->url().resolved(QUrl(urlText));

    // Text after the numbers is ignored, so "1.3-beta" counts as 1.3.
    const QVersionNumber offered = QVersionNumber::fromString(latest);
    if (offered.isNull()) {
        failCheck(tr("Update-Manifest enthält keine gültige Version."));
        return;
    }
    const QVersionNumber running = QVersionNumber::fromString(currentVersion());
    // Normalizing drops trailing zeros, so 1.2.0 is no update for 1.2. Address and checksum are
    // checked only after this, so a manifest without a newer version may lack them.
    if (QVersionNumber::compare(offered.normalized(), running.normalized()) <= 0) {
        emit checkFinished(NoUpdates);
        return;
    }
    if (!urlAllowed(url) || !hasSetupSuffix(url.path(QUrl::FullyDecoded))) {
        failCheck(tr("Update-Manifest enthält keine gültige Setup-Adresse."));
        return;
    }
    if (!validSha256(sha256)) {
        failCheck(tr("Update-Manifest enthält keine gültige SHA-256-Prüfsumme."));
        return;
    }
    // Stored only after every check has passed; until then download() has nothing to fetch.
    setupUrl = url;
    expectedSha256 = sha256;
    emit checkFinished(UpdatesAvailable);
}

bool InfoUpdateChecker::setupValid() const
{
    return urlAllowed(setupUrl) && hasSetupSuffix(setupUrl.path(QUrl::FullyDecoded)) && validSha256(expectedSha256);
}

// Returns without a signal when a transfer is running or no valid setup is known, so callers must
// not simply wait for downloadFinished. An earlier setup file is discarded before the new one is
// created.
void InfoUpdateChecker::download()
{
    if (reply || !setupValid())
        return;
    lastError.clear();
    cancelled = false;
    discardSetupFile();

    // A private folder of our own, so no other program's file can be hit or swapped in.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/marlovex-setup-XXXXXX"));
    if (!folder.isValid()) {
        failDownload(tr("Setup kann nicht gespeichert werden: %1").arg(folder.errorString()));
        return;
    }
    // The QTemporaryDir object ends with this function and would take the directory with it; from
    // here on discardSetupFile() removes it.
    folder.setAutoRemove(false);
    setupFolder = folder.path();
    setupPath = QDir(setupFolder).filePath(cleanedFileName(setupUrl));
    file = new QFile(setupPath);
    // NewOnly fails if the file already exists, and Unbuffered lets a full disk show up at the
    // write itself.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        // The message is taken first because cleanupDownload() deletes the file object.
        const QString text = tr("Setup kann nicht gespeichert werden: %1").arg(file->errorString());
        cleanupDownload();
        discardSetupFile();
        failDownload(text);
        return;
    }
    writtenHash.reset();
    writtenBytes = 0;
    reply = network.get(baseRequest(setupUrl));
    connect(reply, &QNetworkReply::readyRead, this, &InfoUpdateChecker::onDownloadReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &InfoUpdateChecker::downloadProgress);
    connect(reply, &QNetworkReply::finished, this, &InfoUpdateChecker::onDownloadFinished);
}

// Hashes the bytes as received, independently of what reaches the disk. A short write counts as a
// failure.
bool InfoUpdateChecker::writeChunk(const QByteArray& data)
{
    writtenHash.addData(data);
    writtenBytes += data.size();
    return file->write(data) == data.size();
}

// A server need not announce the size, and may announce any: neither may fill the disk.
bool InfoUpdateChecker::tooLarge(const QNetworkReply* source, qint64 more) const
{
    const QVariant announced = source->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() > maxSetupBytes)
        return true;
    // Tested before writing: with a limit of 100, 90 bytes written and 20 more to come are
    // refused, and the file stays at 90.
    return writtenBytes + more > maxSetupBytes;
}

void InfoUpdateChecker::abortWrite()
{
    stopDownload(tr("Setup kann nicht gespeichert werden: %1").arg(file->errorString()));
}

void InfoUpdateChecker::failTooLarge()
{
    stopDownload(tr("Das Setup ist größer als %1 MiB; der Download wurde abgebrochen.").arg(maxSetupBytes / (1024 * 1024)));
}

// The reply is detached before abort(), whose finished signal would otherwise run
// onDownloadFinished() in the middle of this. When called from that slot, the reply is already
// null and only the file is dropped.
void InfoUpdateChecker::stopDownload(const QString& text)
{
    QNetworkReply* running = reply;
    reply = nullptr;
    if (running) {
        disconnect(running, nullptr, this, nullptr);
        running->abort();
        running->deleteLater();
    }
    cleanupDownload();
    discardSetupFile();
    failDownload(text);
}

void InfoUpdateChecker::onDownloadReadyRead()
{
    if (!reply || !file)
        return;
    const QByteArray data = reply->readAll();
    if (tooLarge(reply, data.size())) {
        failTooLarge();
        return;
    }
    if (!writeChunk(data))
        abortWrite();
}

void InfoUpdateChecker::onDownloadFinished()
{
    QNetworkReply* finished = reply;
    reply = nullptr;
    if (finished)
        finished->deleteLater();

    if (cancelled) {
        // A cancelled check has no file of its own; a verified earlier download stays.
        if (file) {
            cleanupDownload();
            discardSetupFile();
        }
        return;
    }
    if (!finished || !file)
        return;
    if (finished->error() != QNetworkReply::NoError) {
        const QString text = finished->errorString();
        cleanupDownload();
        discardSetupFile();
        failDownload(text);
        return;
    }
    // Bytes may still be buffered after the last readyRead, so the tail passes the same size check
    // and hash.
    const QByteArray rest = finished->readAll();
    if (tooLarge(finished, rest.size())) {
        failTooLarge();
        return;
    }
    if (!writeChunk(rest) || !file->flush()) {
        abortWrite();
        return;
    }
    file->close();
    if (file->error() != QFileDevice::NoError) {
        abortWrite();
        return;
    }
    cleanupDownload();
    const QByteArray actual = fileSha256(setupPath);
    // The first hash covers the file as read back from disk, the second the bytes that came over
    // the network; both must match the manifest.
    if (actual != expectedSha256 || writtenHash.result().toHex() != expectedSha256) {
        discardSetupFile();
        failDownload(tr("Die Prüfsumme des heruntergeladenen Setups stimmt nicht überein."));
        return;
    }
    // A non-empty value marks the file as verified, which startSetup() requires.
    verifiedSha256 = actual;
    emit downloadFinished(true);
}

void InfoUpdateChecker::cancel()
{
    if (!reply)
        return;
    cancelled = true;
    // Removes all connections to this object and restores only finished, which abort() emits. A
    // cancelled check thus ends in onDownloadFinished() too, where the manifest is not read.
    disconnect(reply, nullptr, this, nullptr);
    connect(reply, &QNetworkReply::finished, this, &InfoUpdateChecker::onDownloadFinished);
    reply->abort();
}

bool InfoUpdateChecker::startSetup()
{
    if (reply || setupPath.isEmpty() || verifiedSha256.isEmpty() || !QFileInfo::exists(setupPath))
        return false;
    // The file may have changed since it was verified; never start anything else.
    if (fileSha256(setupPath) != verifiedSha256) {
        discardSetupFile();
        return false;
    }
    // Downloaded files carry no execute permission here.
    QFile::setPermissions(setupPath, QFile::permissions(setupPath) | QFile::ReadOwner | QFile::ExeOwner);
    // A detached process keeps running after this program has quit.
    return QProcess::startDetached(setupPath, setupArguments);
}

void InfoUpdateChecker::failCheck(const QString& text)
{
    // Stored before the signal, so slots find the new text.
    lastError = text;
    emit checkFinished(Failed);
}

void InfoUpdateChecker::failDownload(const QString& text)
{
    lastError = text;
    emit downloadFinished(false);
}

void InfoUpdateChecker::cleanupDownload()
{
    // Deleting the object closes the file but leaves it on disk. This has to come before
    // discardSetupFile(), because Windows does not remove a file that is still open here.
    delete file;
    file = nullptr;
}

void InfoUpdateChecker::discardSetupFile()
{
    // The file goes first, since rmdir() removes only an empty folder. Clearing the paths and the
    // hash makes a later startSetup() refuse.
    if (!setupPath.isEmpty())
        QFile::remove(setupPath);
    if (!setupFolder.isEmpty())
        QDir().rmdir(setupFolder);
    setupPath.clear();
    setupFolder.clear();
    verifiedSha256.clear();
}
