/*
 * Drives InfoUpdateChecker through its whole path against a local HTTPS server: fetching a
 * manifest, judging it, downloading the setup it names and starting the result. A new server is
 * started before a test function or data row and destroyed after it, so bodies, request counts and
 * recorded headers don't carry over. Tests that go as far as a download publish their manifest
 * first, then call checkNow() and then downloadNow(), because a download needs a manifest accepted
 * by the latest check. Several failure tests also list the marlovex-setup-* folders in the temp
 * directory before and after, to show that nothing is left behind.
 */
#include "FileSizeLimit.h"
#include "TestHttpsServer.h"
#include "TestSupport.h"
#include "infoupdatechecker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using TestSupport::TestHttpsServer;

namespace {

// These texts are compared with errorString() character for character, so rewording a message in
// the checker means changing it here too.
const QString kAddressError = QStringLiteral("Ungültige oder unsichere Update-Adresse (https erforderlich).");
const QString kTooLarge = QStringLiteral("Update-Manifest ist zu groß.");
const QString kBadVersion = QStringLiteral("Update-Manifest enthält keine gültige Version.");
const QString kBadSetupUrl = QStringLiteral("Update-Manifest enthält keine gültige Setup-Adresse.");
const QString kBadChecksum = QStringLiteral("Update-Manifest enthält keine gültige SHA-256-Prüfsumme.");
const QString kMismatch = QStringLiteral("Die Prüfsumme des heruntergeladenen Setups stimmt nicht überein.");
// Holds the limit as text, so it matches when the checker was given setMaxSetupSize(1024 * 1024),
// as downloadSizeIsCapped() does.
const QString kSetupTooLarge = QStringLiteral("Das Setup ist größer als 1 MiB; der Download wurde abgebrochen.");
// A prefix, checked with startsWith(): the reason that follows it is left open.
const QString kCannotSave = QStringLiteral("Setup kann nicht gespeichert werden: ");

// Gives 64 lower-case hex digits. The upper-case form is covered by a row of its own in
// manifestResults_data().
QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// The version is a QJsonValue rather than a string so that a row can also pass a JSON number. An
// empty notes text leaves the key out altogether.
QByteArray manifest(const QJsonValue& version, const QString& url, const QString& sha256,
                    const QString& notes = QString())
{
    QJsonObject object{{"version", version}, {"url", url}, {"sha256", sha256}};
    if (!notes.isEmpty())
        object.insert("notes", notes);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Trailing spaces are legal JSON whitespace, so the result still parses to the same object while
// having an exact byte count. The size must not be below json.size().
QByteArray padded(const QByteArray& json, qsizetype size)
{
    return json + QByteArray(size - json.size(), ' ');
}

// Lists the checker's download folders by their name pattern. Callers take one snapshot before a
// download and compare it with a second one afterwards.
QStringList setupFolders()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("marlovex-setup-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

TestHttpsServer::Response redirectTo(const QString& location)
{
    TestHttpsServer::Response response;
    response.status = 302;
    response.headers.append({"Location", location.toUtf8()});
    return response;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row, with init() and cleanup()
// around the row.
class TestInfoUpdateChecker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusedManifestAddress_data();
    void refusedManifestAddress();
    void manifestResults_data();
    void manifestResults();
    void endlessManifestIsCutOff();
    void transportFailures_data();
    void transportFailures();

    void downloadVerified_data();
    void downloadVerified();
    void downloadFailures_data();
    void downloadFailures();
    void shortWriteAbortsDownload_data();
    void shortWriteAbortsDownload();
    void setupFolderCannotBeCreated();
    void downloadNeedsCurrentManifest();
    void cancelIsSilent();
    void downloadSizeIsCapped_data();
    void downloadSizeIsCapped();
    void startSetupRunsOnlyVerifiedFile();

private:
    // Serves a manifest at /update.json offering 1.0 with the given setup bytes at setupPath.
    void offerSetup(const QByteArray& setup, const QString& setupPath = QStringLiteral("/dl/setup.exe"));
    bool checkNow(InfoUpdateChecker& checker, InfoUpdateChecker::Status* status);
    bool downloadNow(InfoUpdateChecker& checker, bool* ok);

    // Its port is part of every address built with url(), so take addresses from the current
    // instance; transportFailures() swaps the server during a test.
    std::unique_ptr<TestHttpsServer> server;
};

// The metatype lets QSignalSpy store the Status argument of checkFinished. The test CA has to be
// trusted before the first request; if that fails here, Qt Test skips all the test functions.
void TestInfoUpdateChecker::initTestCase()
{
    qRegisterMetaType<InfoUpdateChecker::Status>();
    QVERIFY2(TestSupport::trustTestCa(), qPrintable(TestSupport::testTlsFiles().error));
}

void TestInfoUpdateChecker::init()
{
    server = std::make_unique<TestHttpsServer>();
    QVERIFY(server->start());
}

void TestInfoUpdateChecker::cleanup()
{
    server.reset();
}

// The manifest keeps the percent-encoded address while the body is stored under the decoded path.
// The checksum is taken from the bytes passed in, so a test that later replaces the body at that
// path gets a mismatch.
void TestInfoUpdateChecker::offerSetup(const QByteArray& setup, const QString& setupPath)
{
    server->setBody(QStringLiteral("/update.json"),
                    manifest("1.0", server->url(setupPath).toString(), QString::fromLatin1(sha256Hex(setup))));
    server->setBody(QUrl::fromPercentEncoding(setupPath.toUtf8()), setup);
}

// The spy exists before check() because a result can be reported inside that call. wait() returns
// true just for a further signal, hence the isEmpty() test first. Returns false on a timeout,
// leaving *status unset, and also when the signal came more than once.
bool TestInfoUpdateChecker::checkNow(InfoUpdateChecker& checker, InfoUpdateChecker::Status* status)
{
    QSignalSpy spy(&checker, &InfoUpdateChecker::checkFinished);
    checker.setManifestUrl(server->url(QStringLiteral("/update.json")));
    checker.check();
    if (spy.isEmpty() && !spy.wait(15000))
        return false;
    *status = spy.first().first().value<InfoUpdateChecker::Status>();
    return spy.size() == 1;
}

// Works like checkNow(), and also requires the checker to be idle again once it has reported. On a
// timeout *ok keeps its value, so callers preset it to the opposite of what they expect.
bool TestInfoUpdateChecker::downloadNow(InfoUpdateChecker& checker, bool* ok)
{
    QSignalSpy spy(&checker, &InfoUpdateChecker::downloadFinished);
    checker.download();
    if (spy.isEmpty() && !spy.wait(15000))
        return false;
    *ok = spy.first().first().toBool();
    return spy.size() == 1 && !checker.isBusy();
}

void TestInfoUpdateChecker::refusedManifestAddress_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("empty") << QUrl();
    QTest::newRow("http") << QUrl(QStringLiteral("http://127.0.0.1:1/update.json"));
    QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://127.0.0.1/update.json"));
    // The scheme is right here, so it is the missing host alone that must cause the refusal.
    QTest::newRow("no host") << QUrl(QStringLiteral("https:///downloads/marlovex/update.json"));
}

// No event loop runs between check() and the comparison, so the refusal has to be reported
// synchronously, inside check() itself.
void TestInfoUpdateChecker::refusedManifestAddress()
{
    QFETCH(QUrl, url);
    InfoUpdateChecker checker;
    QSignalSpy spy(&checker, &InfoUpdateChecker::checkFinished);
    checker.setManifestUrl(url);
    checker.check();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().value<InfoUpdateChecker::Status>(), InfoUpdateChecker::Failed);
    QCOMPARE(checker.errorString(), kAddressError);
    QVERIFY(!checker.isBusy());
}

// The rows are built around the running version 0.2.30, which manifestResults() confirms through
// the user agent. Status values travel as int and are compared after a cast.
void TestInfoUpdateChecker::manifestResults_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const QString sha = QString::fromLatin1(sha256Hex("setup"));
    const int available = InfoUpdateChecker::UpdatesAvailable;
    const int none = InfoUpdateChecker::NoUpdates;
    const int failed = InfoUpdateChecker::Failed;
    // The expected wording is taken from Qt's own parser on the same input, so the row keeps
    // matching if the installed Qt phrases the error differently.
    QJsonParseError parseError;
    QJsonDocument::fromJson("{\"version\":", &parseError);

    QTest::newRow("newer") << manifest("1.0", "/dl/setup.exe", sha) << available << QString();
    // The part before the suffix decides: 0.3.0 is newer than 0.2.30 because 3 is greater than 2
    // in the second place.
    QTest::newRow("suffix ignored") << manifest("0.3.0-beta", "setup.exe", sha) << available << QString();
    QTest::newRow("relative upper-case suffix") << manifest("1.0", "Setup-1.0.EXE", sha) << available << QString();
    QTest::newRow("upper-case checksum") << manifest("1.0", "setup.exe", sha.toUpper()) << available << QString();
    // An ftp address is refused for a newer version, as the "ftp setup" row shows. Getting
    // NoUpdates here and in the next row means the version is judged before address and checksum
    // matter.
    QTest::newRow("same version") << manifest("0.2.30", "ftp://x/setup.exe", "") << none << QString();
    QTest::newRow("older version") << manifest("0.1", "ftp://x/setup.exe", "") << none << QString();
    QTest::newRow("trailing zero") << manifest("0.2.30.0", "setup.exe", sha) << none << QString();
    // The limit is inclusive: 256 * 1024 = 262144 bytes are still parsed, and 262145 are refused
    // although the JSON is the same.
    QTest::newRow("exactly the limit") << padded(manifest("0.1", "", ""), 262144) << none << QString();
    QTest::newRow("one byte over") << padded(manifest("0.1", "", ""), 262145) << failed << kTooLarge;
    QTest::newRow("not json") << QByteArray("{\"version\":") << failed
                              << "Update-Manifest ungültig: " + parseError.errorString();
    // An array is valid JSON but not an object. The parser therefore has no error to report, and
    // its text for success ends up in the message.
    QTest::newRow("array") << QByteArray("[]") << failed << QStringLiteral("Update-Manifest ungültig: no error occurred");
    QTest::newRow("no version") << manifest("", "setup.exe", sha) << failed << kBadVersion;
    QTest::newRow("version not a string") << manifest(1.0, "setup.exe", sha) << failed << kBadVersion;
    QTest::newRow("version without number") << manifest("beta", "setup.exe", sha) << failed << kBadVersion;
    QTest::newRow("ftp setup") << manifest("1.0", "ftp://x/setup.exe", sha) << failed << kBadSetupUrl;
    QTest::newRow("http setup") << manifest("1.0", "http://127.0.0.1/setup.exe", sha) << failed << kBadSetupUrl;
    QTest::newRow("msi setup") << manifest("1.0", "setup.msi", sha) << failed << kBadSetupUrl;
    QTest::newRow("no setup") << manifest("1.0", "", sha) << failed << kBadSetupUrl;
    QTest::newRow("setup without host") << manifest("1.0", "https:///x.exe", sha) << failed << kBadSetupUrl;
    // The first row has 63 digits. The second has the right length, 63 + 1 = 64, but its last
    // character is not a hex digit, so length and alphabet are tested separately.
    QTest::newRow("short checksum") << manifest("1.0", "setup.exe", sha.left(63)) << failed << kBadChecksum;
    QTest::newRow("checksum not hex") << manifest("1.0", "setup.exe", sha.left(63) + "g") << failed << kBadChecksum;
}

void TestInfoUpdateChecker::manifestResults()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    server->setBody(QStringLiteral("/update.json"), body);

    InfoUpdateChecker checker;
    InfoUpdateChecker::Status result;
    QVERIFY(checkNow(checker, &result));
    QCOMPARE(int(result), status);
    QCOMPARE(checker.errorString(), error);
    // headers.last() belongs to the latest request, here the one for the manifest. A version bump
    // changes this value and also the meaning of the rows near 0.2.30.
    QCOMPARE(server->headers.last().value("user-agent"), QByteArray("Marlovex/0.2.30"));
    QCOMPARE(server->headers.last().value("cache-control"), QByteArray("no-cache"));
}

// The server announces 100 MiB but has just 300000 bytes to send, which is already above the limit
// of 262144. The checker must give up by itself: the 10 second bound is tighter than the 15
// seconds checkNow() would wait.
void TestInfoUpdateChecker::endlessManifestIsCutOff()
{
    TestHttpsServer::Response response;
    response.body = QByteArray(300000, ' ');
    response.announcedLength = 100 * 1024 * 1024;
    response.keepOpen = true;
    server->setResponse(QStringLiteral("/update.json"), response);

    InfoUpdateChecker checker;
    InfoUpdateChecker::Status result;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(checkNow(checker, &result));
    QCOMPARE(result, InfoUpdateChecker::Failed);
    QCOMPARE(checker.errorString(), kTooLarge);
    QVERIFY(clock.elapsed() < 10000);
}

void TestInfoUpdateChecker::transportFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error"); // empty: any non-empty text
    QTest::newRow("untrusted certificate") << "untrusted" << QString();
    QTest::newRow("redirect to http") << "http" << QStringLiteral("Insecure redirect");
    QTest::newRow("not found") << "missing" << QString();
}

// The "missing" row sets no response at all, so the new server has nothing to offer at
// /update.json. The manifest for the untrusted row is a good one, which leaves the certificate as
// the reason for failing.
void TestInfoUpdateChecker::transportFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    const QByteArray good = manifest("1.0", "setup.exe", QString::fromLatin1(sha256Hex("x")));
    if (kind == "untrusted") {
        // Assigning the new server destroys the one from init(), so it has to be started and
        // filled again. Its address is read later, in checkNow().
        server = std::make_unique<TestHttpsServer>(false);
        QVERIFY(server->start());
        server->setBody(QStringLiteral("/update.json"), good);
    } else if (kind == "http") {
        server->setResponse(QStringLiteral("/update.json"),
                            redirectTo(QStringLiteral("http://127.0.0.1:%1/update.json").arg(server->port())));
    }

    InfoUpdateChecker checker;
    InfoUpdateChecker::Status result;
    QVERIFY(checkNow(checker, &result));
    QCOMPARE(result, InfoUpdateChecker::Failed);
    QVERIFY(!checker.errorString().isEmpty());
    if (!error.isEmpty())
        QCOMPARE(checker.errorString(), error);
    // With an untrusted certificate the TLS handshake fails before any HTTP request is sent, hence
    // 0. In the other rows the first request arrives and is answered, hence 1.
    QCOMPARE(server->requestCount(QStringLiteral("/update.json")), kind == "untrusted" ? 0 : 1);
}

// Expected names after decoding: %5C is a backslash, %3A a colon and %01 a control character, and
// all three are dropped. "x/../evil.EXE" is cut to its last segment. "%0A.exe" loses the line
// feed, and as just the suffix remains, the name falls back to setup.exe.
void TestInfoUpdateChecker::downloadVerified_data()
{
    QTest::addColumn<QString>("urlPath");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain") << "/dl/setup.exe" << "setup.exe";
    QTest::newRow("separators and controls") << "/dl/we%5Cird%3Aname%01.exe" << "weirdname.exe";
    QTest::newRow("encoded slash") << "/dl/x%2F..%2Fevil.EXE" << "evil.EXE";
    QTest::newRow("nothing but the suffix") << "/dl/%0A.exe" << "setup.exe";
}

void TestInfoUpdateChecker::downloadVerified()
{
    QFETCH(QString, urlPath);
    QFETCH(QString, fileName);
    // The pattern makes lost or swapped bytes visible: i = 37 gives 259, which is stored as 3.
    QByteArray setup(300 * 1024, '\0');
    for (int i = 0; i < setup.size(); ++i)
        setup[i] = char(i * 7);
    // The setup address is resolved against the manifest's final address.
    server->setResponse(QStringLiteral("/update.json"), redirectTo(server->url("/b/update.json").toString()));
    // mid(4) strips "/dl/" and leaves a relative address. "setup.exe" resolved against
    // /b/update.json gives /b/setup.exe, where the body is stored; resolved against the first
    // address it would give /setup.exe, where nothing is.
    server->setBody(QStringLiteral("/b/update.json"),
                    manifest("1.0", urlPath.mid(4), QString::fromLatin1(sha256Hex(setup)), "Notes"));
    server->setBody("/b/" + QUrl::fromPercentEncoding(urlPath.mid(4).toUtf8()), setup);

    InfoUpdateChecker checker;
    InfoUpdateChecker::Status result;
    QVERIFY(checkNow(checker, &result));
    QCOMPARE(result, InfoUpdateChecker::UpdatesAvailable);
    QCOMPARE(checker.latestVersion(), QStringLiteral("1.0"));
    QCOMPARE(checker.notes(), QStringLiteral("Notes"));

    QSignalSpy progress(&checker, &InfoUpdateChecker::downloadProgress);
    bool ok = false;
    QVERIFY(downloadNow(checker, &ok));
    QVERIFY2(ok, qPrintable(checker.errorString()));
    QVERIFY(!progress.isEmpty());
    // The last progress report must show both received and total as the full 307200 bytes.
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(setup.size()));
    QCOMPARE(progress.last().at(1).toLongLong(), qint64(setup.size()));

    const QFileInfo info(checker.setupFilePath());
    QCOMPARE(info.fileName(), fileName);
    QCOMPARE(TestSupport::readFile(info.filePath()), setup);
    // The setup lies in a folder of its own directly below the temp directory. Group and others
    // may have neither read nor write permission on it, so other users can't list it or exchange
    // the file.
    const QFileInfo folder(info.absolutePath());
    QCOMPARE(folder.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
}

void TestInfoUpdateChecker::downloadFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error"); // empty: any non-empty text
    QTest::newRow("checksum mismatch") << "mismatch" << kMismatch;
    QTest::newRow("connection lost mid-body") << "cut" << QString();
    QTest::newRow("redirect to http") << "http" << QStringLiteral("Insecure redirect");
    QTest::newRow("not found") << "missing" << QString();
}

// offerSetup() first publishes a matching pair, then just the setup's response is spoiled. The
// check therefore still succeeds and the failure falls into the download.
void TestInfoUpdateChecker::downloadFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    const QByteArray setup(100000, 'x');
    offerSetup(setup);
    const QString path = QStringLiteral("/dl/setup.exe");
    if (kind == "mismatch") {
        // The length is the same 100000 bytes, so nothing but the checksum can tell the
        // difference.
        server->setBody(path, QByteArray(100000, 'y'));
    } else if (kind == "cut") {
        // Announces 100000 bytes and delivers 5000, so the body ends early.
        TestHttpsServer::Response response;
        response.body = setup.left(5000);
        response.announcedLength = setup.size();
        server->setResponse(path, response);
    } else if (kind == "http") {
        server->setResponse(path, redirectTo(QStringLiteral("http://127.0.0.1:%1/setup.exe").arg(server->port())));
    } else {
        TestHttpsServer::Response missing;
        missing.status = 404;
        server->setResponse(path, missing);
    }
    const QStringList foldersBefore = setupFolders();

    InfoUpdateChecker checker;
    InfoUpdateChecker::Status result;
    QVERIFY(checkNow(checker, &result));
    QCOMPARE(result, InfoUpdateChecker::UpdatesAvailable);
    bool ok = true;
    QVERIFY(downloadNow(checker, &ok));
    QVERIFY(!ok);
    QVERIFY(!checker.errorString().isEmpty());
    if (!error.isEmpty())
        QCOMPARE(checker.errorString(), error);
    else
        QVERIFY(checker.errorString() != kMismatch);
    QVERIFY(checker.setupFilePath().isEmpty());
    QCOMPARE(setupFolders(), foldersBefore);
    QVERIFY(!checker.startSetup());
}

// Both setups are eight times the limit, so the whole file can never fit: 524288 bytes against
// 65536, and 8192 against 1024.
void TestInfoUpdateChecker::shortWriteAbortsDownload_data()
{
    QTest::addColumn<int>("setupSize");
    QTest::addColumn<int>("fileLimit");
    QTest::newRow("large setup") << 512 * 1024 << 64 * 1024;
    // Below the 16 KiB that a buffered file keeps in memory until it is closed.
    QTest::newRow("setup smaller than a write buffer") << 8 * 1024 << 1024;
}

void TestInfoUpdateChecker::shortWriteAbortsDownload()
{
    QFETCH(int, setupSize);
    QFETCH(int, fileLimit);
    offerSetup(QByteArray(setupSize, 'z'));
    InfoUpdateChecker checker;
    InfoUpdateChecker::Status result;
    QVERIFY(checkNow(checker, &result));
    QCOMPARE(result, InfoUpdateChecker::UpdatesAvailable);
    const QStringList foldersBefore = setupFolders();

    // A file size limit makes the file system refuse part of a write, as a full disk would.
    bool ok = true;
    bool finished = false;
    {
        // The limit covers just the download and ends with this block. It applies to whatever file
        // the process writes, so the results are checked outside, where test output can't run into
        // it.
        TestSupport::FileSizeLimit limit{rlim_t(fileLimit)};
        QVERIFY(limit.active);
        finished = downloadNow(checker, &ok);
    }

    QVERIFY(finished);
    QVERIFY(!ok);
    QVERIFY2(checker.errorString().startsWith(kCannotSave), qPrintable(checker.errorString()));
    QVERIFY(checker.setupFilePath().isEmpty());
    QCOMPARE(setupFolders(), foldersBefore);
}

void TestInfoUpdateChecker::setupFolderCannotBeCreated()
{
    offerSetup("setup");
    InfoUpdateChecker checker;
    InfoUpdateChecker::Status result;
    QVERIFY(checkNow(checker, &result));
    QCOMPARE(result, InfoUpdateChecker::UpdatesAvailable);

    // QDir::tempPath() follows TMPDIR on Unix. Pointing it at a regular file makes creating a
    // folder below it fail, even for a privileged user.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QString blocker = TestSupport::tempFolder() + "/not-a-folder";
    QVERIFY(TestSupport::writeFile(blocker, "file"));
    qputenv("TMPDIR", blocker.toLocal8Bit());
    QSignalSpy spy(&checker, &InfoUpdateChecker::downloadFinished);
    checker.download();
    // Restored at once, before any check can leave the function. This is early enough because
    // download() reports this failure before it returns.
    qputenv("TMPDIR", savedTmp);

    QCOMPARE(spy.size(), 1); // reported inside download()
    QCOMPARE(spy.first().first().toBool(), false);
    QVERIFY2(checker.errorString().startsWith(kCannotSave), qPrintable(checker.errorString()));
    QVERIFY(!checker.isBusy());
    // The folder is created before the network is used, so a failure there costs no request.
    QCOMPARE(server->requestCount(QStringLiteral("/dl/setup.exe")), 0);
    QCOMPARE(TestSupport::readFile(blocker), QByteArray("file"));
}

// Without an accepted manifest download() is a silent no-op: not busy, no signal, no request. This
// holds for a checker that never checked and for one whose latest check failed.
void TestInfoUpdateChecker::downloadNeedsCurrentManifest()
{
    InfoUpdateChecker fresh;
    QSignalSpy freshSpy(&fresh, &InfoUpdateChecker::downloadFinished);
    fresh.download();
    QVERIFY(!fresh.isBusy());

    offerSetup("setup");
    InfoUpdateChecker checker;
    InfoUpdateChecker::Status result;
    QVERIFY(checkNow(checker, &result));
    QCOMPARE(result, InfoUpdateChecker::UpdatesAvailable);
    // A later manifest that fails must not leave the earlier setup address usable.
    server->setBody(QStringLiteral("/update.json"), manifest("2.0", "setup.exe", "bad"));
    QVERIFY(checkNow(checker, &result));
    QCOMPARE(result, InfoUpdateChecker::Failed);

    QSignalSpy spy(&checker, &InfoUpdateChecker::downloadFinished);
    checker.download();
    QVERIFY(!checker.isBusy());
    // Gives a queued signal or a late request time to show up before the counts are compared, for
    // both checkers.
    QTest::qWait(100);
    QCOMPARE(spy.size(), 0);
    QCOMPARE(freshSpy.size(), 0);
    QCOMPARE(server->requestCount(QStringLiteral("/dl/setup.exe")), 0);
}

// Covers cancel() in three states: idle, during a check and during a download. The cancelled
// operations must not emit their finished signal, and the checker must be idle as soon as cancel()
// returns.
void TestInfoUpdateChecker::cancelIsSilent()
{
    InfoUpdateChecker checker;
    checker.cancel(); // idle: nothing happens

    // A verified download first, then a cancelled check must leave that file alone.
    offerSetup("verified setup");
    InfoUpdateChecker::Status result;
    QVERIFY(checkNow(checker, &result));
    bool ok = false;
    QVERIFY(downloadNow(checker, &ok));
    QVERIFY(ok);
    const QString verified = checker.setupFilePath();

    // One byte of an announced 1000, so the check stays pending until it is cancelled.
    TestHttpsServer::Response hanging;
    hanging.body = "{";
    hanging.announcedLength = 1000;
    hanging.keepOpen = true;
    server->setResponse(QStringLiteral("/update.json"), hanging);
    QSignalSpy checkSpy(&checker, &InfoUpdateChecker::checkFinished);
    checker.check();
    // The first request came from the check before the download. A count of 2 proves that the
    // second check has reached the server, so cancel() meets a running request.
    QTRY_COMPARE_WITH_TIMEOUT(server->requestCount(QStringLiteral("/update.json")), 2, 10000);
    checker.cancel();
    QVERIFY(!checker.isBusy());
    QTest::qWait(100);
    QCOMPARE(checkSpy.size(), 0);
    QVERIFY(QFileInfo::exists(verified));

    // A cancelled download emits nothing and leaves no file behind.
    server->setBody(QStringLiteral("/update.json"),
                    manifest("1.0", "/dl/big.exe", QString::fromLatin1(sha256Hex("x"))));
    TestHttpsServer::Response stalled;
    stalled.body = QByteArray(64 * 1024, 's');
    stalled.announcedLength = 1024 * 1024;
    stalled.keepOpen = true;
    server->setResponse(QStringLiteral("/dl/big.exe"), stalled);
    QVERIFY(checkNow(checker, &result));
    QCOMPARE(result, InfoUpdateChecker::UpdatesAvailable);
    // Taken while the folder of the earlier verified setup still exists, which is why one folder
    // fewer is expected at the end.
    const QStringList foldersBefore = setupFolders();
    QSignalSpy progress(&checker, &InfoUpdateChecker::downloadProgress);
    QSignalSpy finished(&checker, &InfoUpdateChecker::downloadFinished);
    checker.download();
    QVERIFY(checker.isBusy());
    QTRY_COMPARE_WITH_TIMEOUT(server->requestCount(QStringLiteral("/dl/big.exe")), 1, 10000);
    QTest::qWait(200); // part of the body is on disk by now
    checker.cancel();
    QVERIFY(!checker.isBusy());
    QTest::qWait(100);
    QCOMPARE(finished.size(), 0);
    QVERIFY(checker.setupFilePath().isEmpty());
    QCOMPARE(setupFolders().size(), foldersBefore.size() - 1); // the earlier verified one went too
    QVERIFY(!QFileInfo::exists(verified));
}

// The limit of 1 MiB is inclusive: 1048576 bytes pass and 1048577 fail. Without an announced
// length the checker can find the excess just by counting what arrives.
void TestInfoUpdateChecker::downloadSizeIsCapped_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("accepted");
    const qint64 mebibyte = 1024 * 1024;
    QTest::newRow("unannounced, over the limit") << 3 * mebibyte << false << false;
    QTest::newRow("unannounced, one byte over") << mebibyte + 1 << false << false;
    QTest::newRow("unannounced, exactly the limit") << mebibyte << false << true;
    QTest::newRow("announced, over the limit") << 3 * mebibyte << true << false;
    QTest::newRow("announced, exactly the limit") << mebibyte << true << true;
}

void TestInfoUpdateChecker::downloadSizeIsCapped()
{
    QFETCH(qint64, size);
    QFETCH(bool, announced);
    QFETCH(bool, accepted);
    QByteArray setup(size, '\0');
    for (qsizetype i = 0; i < setup.size(); ++i)
        setup[i] = char(i * 13);
    // The manifest carries the correct checksum for the full body, so an oversized setup can be
    // refused for its size alone. The response set below replaces the body from offerSetup() to
    // control whether a length is sent.
    offerSetup(setup);
    TestHttpsServer::Response response;
    response.body = setup;
    response.withoutLength = !announced;
    server->setResponse(QStringLiteral("/dl/setup.exe"), response);

    InfoUpdateChecker checker;
    checker.setMaxSetupSize(1024 * 1024);
    InfoUpdateChecker::Status result;
    QVERIFY(checkNow(checker, &result));
    QCOMPARE(result, InfoUpdateChecker::UpdatesAvailable);
    const QStringList foldersBefore = setupFolders();
    // Preset to the wrong answer, so a value that was never written can't pass.
    bool ok = !accepted;
    QVERIFY(downloadNow(checker, &ok));
    if (accepted) {
        QVERIFY2(ok, qPrintable(checker.errorString()));
        QCOMPARE(TestSupport::readFile(checker.setupFilePath()), setup);
        return;
    }
    QVERIFY(!ok);
    QCOMPARE(checker.errorString(), kSetupTooLarge);
    QVERIFY(checker.setupFilePath().isEmpty());
    QCOMPARE(setupFolders(), foldersBefore);
    QVERIFY(!checker.startSetup());
}

// Uses a shell script as the setup. On Unix the #! line and the execute permission decide whether
// it runs, not the .exe suffix, and the marker file proves that it did.
void TestInfoUpdateChecker::startSetupRunsOnlyVerifiedFile()
{
    InfoUpdateChecker checker;
    QVERIFY(!checker.startSetup());

    const QString marker = TestSupport::tempFolder() + "/started";
    const QByteArray script = "#!/bin/sh\necho started > '" + marker.toUtf8() + "'\n";
    offerSetup(script);
    InfoUpdateChecker::Status result;
    QVERIFY(checkNow(checker, &result));
    bool ok = false;
    QVERIFY(downloadNow(checker, &ok));
    QVERIFY(ok);
    QVERIFY(checker.startSetup());
    // startSetup() returns without waiting for the script's result, so the marker is polled for.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 10000);
    QVERIFY(QFileInfo(checker.setupFilePath()).permissions() & QFile::ExeOwner);

    // A file changed after verification is removed, not started.
    QFile::remove(marker);
    QVERIFY(checkNow(checker, &result));
    QVERIFY(downloadNow(checker, &ok));
    QVERIFY(ok);
    const QString path = checker.setupFilePath();
    // The file is overwritten at the same path after downloadNow() succeeded, so startSetup() can
    // notice it just by checking the content again.
    QVERIFY(TestSupport::writeFile(path, "#!/bin/sh\necho tampered > '" + marker.toUtf8() + "'\n"));
    QVERIFY(!checker.startSetup());
    QVERIFY(!QFileInfo::exists(path));
    // Leaves time for a wrongly started script to write the marker before its absence is checked.
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(marker));
}

MARLOVEX_TEST_MAIN(TestInfoUpdateChecker)
#include "tst_infoupdatechecker.moc"
