/*
 * Checks an InfoDialog from the outside: its labels and update button are found by object name,
 * and a local HTTPS server plays the update site. The update tests set the server's answers, show
 * the dialog, which starts the check, and wait for the check's signal before they click. Handlers
 * for the dialogs that follow are queued on a DialogDriver before the click, because the click
 * itself runs from the event loop. The program has a second mode, in which it starts itself as a
 * child that goes through a whole update until the application quits.
 */
#include "DialogDriver.h"
#include "TestHttpsServer.h"
#include "TestSupport.h"
#include "infodialog.h"
#include "infoupdatechecker.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using TestSupport::DialogDriver;
using TestSupport::TestHttpsServer;

namespace {

// Argument that selects the child mode. main() accepts it together with exactly one more argument,
// the path of the marker file.
const QString kQuitScenario = QStringLiteral("--update-and-quit");

// The checksum is that of the bytes given here, so a test decides whether verification succeeds by
// serving the same bytes or others. The setup address is relative: next to /update.json it means
// /setup.exe, the path under which the tests serve the download.
QByteArray manifestFor(const QByteArray& setup, const QString& version = QStringLiteral("1.0"),
                       const QString& notes = QString())
{
    QJsonObject object{{"version", version},
                       {"url", "setup.exe"},
                       {"sha256", QString::fromLatin1(QCryptographicHash::hash(setup, QCryptographicHash::Sha256).toHex())}};
    // Without notes the key is left out altogether instead of being sent empty.
    if (!notes.isEmpty())
        object.insert("notes", notes);
    return QJsonDocument(object).toJson();
}

// The name must be the object name of a QLabel inside the dialog; the callers dereference the
// result directly.
QLabel* label(const InfoDialog& dialog, const char* name)
{
    return dialog.findChild<QLabel*>(QLatin1String(name));
}

QPushButton* updateButton(const InfoDialog& dialog)
{
    return dialog.findChild<QPushButton*>(QStringLiteral("btUpdate"));
}

// One colour all over, so the pixel that logoColor() samples stays the same however the dialog
// scales the logo.
QPixmap filled(const QColor& color)
{
    QPixmap pixmap(600, 100);
    pixmap.fill(color);
    return pixmap;
}

QColor logoColor(const InfoDialog& dialog)
{
    return label(dialog, "lblLogo")->pixmap().toImage().pixelColor(10, 10);
}

// Folders left by other runs are counted too, so a result means something only in comparison with
// an earlier count.
int setupFolderCount()
{
    return int(QDir(QDir::tempPath()).entryList({QStringLiteral("marlovex-setup-*")}, QDir::Dirs).size());
}

// Leaves the progress dialog alone; the next handler gets the message box that follows it.
void skipProgress(DialogDriver& driver)
{
    driver.pushFor<QProgressDialog>([](QProgressDialog*) {});
}

// Clicks the update button from the event loop, so that the dialogs it opens run inside the
// driver's waitDone: one that no handler answers is closed there instead of blocking the test.
void clickUpdateLater(const InfoDialog& dialog)
{
    QTimer::singleShot(0, updateButton(dialog), &QPushButton::click);
}

// Presses Escape in a progress dialog as soon as events are handled after it shows, the
// earliest a user could.
class EscapeOnShow : public QObject
{
public:
    // Limits the filter to one key press and lets the test confirm that a progress dialog did
    // appear.
    bool pressed = false;

protected:
    // Installed on the application, the filter sees the events of all its objects, hence the cast
    // to pick out progress dialogs.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* progress = qobject_cast<QProgressDialog*>(watched);
        if (progress && event->type() == QEvent::Show && !pressed) {
            pressed = true;
            // The filter runs before the dialog receives its show event, so the key press is
            // queued to arrive after it. With the dialog as context, the call is dropped if the
            // dialog is destroyed first.
            QMetaObject::invokeMethod(
                progress, [progress]() { QTest::keyClick(progress, Qt::Key_Escape); }, Qt::QueuedConnection);
        }
        // Passes the event on; returning true would keep the dialog from handling its own show
        // event.
        return false;
    }
};

} // namespace

// Qt Test runs the slots in the order of their declaration and takes a slot ending in _data as the
// source of rows for the test of that name. init() and cleanup() run around every row, not just
// around every test function.
class TestInfoDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaults();
    void textSetters();
    void website_data();
    void website();
    void logoFollowsPalette_data();
    void logoFollowsPalette();
    void unusableUpdateAddress_data();
    void unusableUpdateAddress();
    void checkResults_data();
    void checkResults();
    void declinedQuestionDownloadsNothing();
    void failedDownloadIsReported();
    void setupThatCannotStartIsReported();
    void cancelledDownloadIsQuiet_data();
    void cancelledDownloadIsQuiet();
    void verifiedUpdateStartsSetupAndQuits();

private:
    // Serves a manifest announcing the checksum of announced and a setup download of served,
    // shows the dialog, accepts the update question and waits for the outcome's message box.
    // The caller returns when the current test has failed.
    void acceptUpdate(InfoDialog& dialog, DialogDriver& driver, const QByteArray& announced,
                      const QByteArray& served);
    // New for each row, so the answers set and the requests counted belong to that row alone.
    std::unique_ptr<TestHttpsServer> server;
};

// Comes before any connection to the test server. A failure here makes Qt Test skip all the tests.
void TestInfoDialog::initTestCase()
{
    QVERIFY2(TestSupport::trustTestCa(), qPrintable(TestSupport::testTlsFiles().error));
}

void TestInfoDialog::init()
{
    server = std::make_unique<TestHttpsServer>();
    QVERIFY(server->start());
}

// Runs after a failed test as well. The dialogs are locals of the test functions, so they are gone
// before their server is.
void TestInfoDialog::cleanup()
{
    server.reset();
}

void TestInfoDialog::defaults()
{
    InfoDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Info"));
    QCOMPARE(label(dialog, "lblName")->text(), QStringLiteral("Marlovex 0.2.30"));
    QCOMPARE(label(dialog, "lblWebsite")->text(),
             QStringLiteral("<a href=\"http://marlovex-tests\">marlovex-tests</a>"));
    QVERIFY(label(dialog, "lblBuild")->text().startsWith(QStringLiteral("Built on ") + QStringLiteral(__DATE__)));
    QCOMPARE(label(dialog, "lblQt")->text(), QStringLiteral("Based on Qt %1 (64 bit)").arg(QT_VERSION_STR));
    // Measured in device-independent pixels, so the expected 300 does not depend on the screen's
    // scale factor.
    QCOMPARE(label(dialog, "lblLogo")->pixmap().deviceIndependentSize().width(), 300.0);
    // The dialog is never shown here, so isVisible() would be false for every label. isHidden() is
    // true just for those hidden explicitly.
    for (const char* hidden : {"lblIcon", "lblDescription", "lblCopyright", "lblExtra"})
        QVERIFY2(label(dialog, hidden)->isHidden(), hidden);
    QVERIFY(updateButton(dialog)->isHidden());
    QVERIFY(!dialog.updateCheckEnabled());
    // Matches a text that is nothing but a capitalised word in angle brackets, such as "<Name>".
    // The website's "<a href=…" does not match, as it begins with a small letter. Hidden labels
    // are checked too.
    const QRegularExpression placeholder(QStringLiteral("^<[A-Z][a-z]+>$"));
    for (QLabel* l : dialog.findChildren<QLabel*>())
        QVERIFY2(!placeholder.match(l->text()).hasMatch(), qPrintable(l->objectName()));
}

void TestInfoDialog::textSetters()
{
    InfoDialog dialog;
    dialog.setDescription(QStringLiteral("Text<br>more"));
    QVERIFY(!label(dialog, "lblDescription")->isHidden());
    dialog.setDescription(QString());
    QVERIFY(label(dialog, "lblDescription")->isHidden());

    // With an empty version, neither the spaces typed after the name nor a separator may remain at
    // the end.
    dialog.setProgramName(QStringLiteral("Name  "));
    dialog.setVersion(QString());
    QCOMPARE(label(dialog, "lblName")->text(), QStringLiteral("Name"));
    // The version is still empty from above, so name and version are now both missing and the
    // label has nothing to show.
    dialog.setProgramName(QString());
    QVERIFY(label(dialog, "lblName")->isHidden());

    QPixmap icon(150, 150);
    icon.fill(Qt::red);
    dialog.setApplicationIcon(icon);
    QVERIFY(!label(dialog, "lblIcon")->isHidden());
    QCOMPARE(label(dialog, "lblIcon")->pixmap().height(), 32);
}

void TestInfoDialog::website_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // empty: hidden
    // Covers two steps at once: the spaces around the input are trimmed and a missing scheme
    // becomes http.
    QTest::newRow("bare domain") << "  example.com  " << "<a href=\"http://example.com\">example.com</a>";
    // The link keeps the encoded %20, while the visible text drops the scheme and shows a real
    // space.
    QTest::newRow("with path") << "https://example.com/a%20b" << "<a href=\"https://example.com/a%20b\">example.com/a b</a>";
    // The label holds rich text, so a raw <b> from the address would act as markup. In the link it
    // is percent-encoded, and the visible text leaves the query out.
    QTest::newRow("markup escaped") << "https://example.com/?q=<b>"
                                    << "<a href=\"https://example.com/?q=%3Cb%3E\">example.com/</a>";
    QTest::newRow("empty") << "   " << QString();
}

void TestInfoDialog::website()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    InfoDialog dialog;
    dialog.setWebsite(input);
    QCOMPARE(label(dialog, "lblWebsite")->isHidden(), expected.isEmpty());
    if (!expected.isEmpty())
        QCOMPARE(label(dialog, "lblWebsite")->text(), expected);
}

void TestInfoDialog::logoFollowsPalette_data()
{
    QTest::addColumn<int>("lightness");
    QTest::addColumn<bool>("hasDark");
    QTest::addColumn<bool>("viaApplication");
    QTest::addColumn<bool>("expectDark");
    // This row and the next pin the boundary: a window colour of lightness 127 selects the dark
    // logo, 128 the light one.
    QTest::newRow("127 is dark") << 127 << true << false << true;
    QTest::newRow("128 is light") << 128 << true << false << false;
    // Even on black, the light logo stays when there is no dark one to replace it.
    QTest::newRow("no dark logo") << 0 << false << false << false;
    QTest::newRow("system switches to dark") << 20 << true << true << true;
}

void TestInfoDialog::logoFollowsPalette()
{
    QFETCH(int, lightness);
    QFETCH(bool, hasDark);
    QFETCH(bool, viaApplication);
    QFETCH(bool, expectDark);
    const QPalette saved = QApplication::palette();
    InfoDialog dialog;
    dialog.setLogo(filled(Qt::red), hasDark ? filled(Qt::blue) : QPixmap());
    // Relies on the application's palette being light at the start, so that the switch to blue
    // further down is a real change.
    QCOMPARE(logoColor(dialog), QColor(Qt::red));

    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, QColor(lightness, lightness, lightness));
    // A palette set on the application reaches the dialog by inheritance, the way a change of the
    // system's theme would; the other branch changes the dialog alone.
    if (viaApplication)
        QApplication::setPalette(palette);
    else
        dialog.setPalette(palette);
    // Delivers change events that may still be queued, before the logo is sampled.
    QCoreApplication::processEvents();
    const QColor shown = logoColor(dialog);
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the changed palette to the tests that follow.
    QApplication::setPalette(saved);
    QCOMPARE(shown, expectDark ? QColor(Qt::blue) : QColor(Qt::red));
}

void TestInfoDialog::unusableUpdateAddress_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("empty") << QUrl();
    // The bracket of the IPv6 host is never closed, so QUrl treats the address as invalid.
    QTest::newRow("invalid") << QUrl(QStringLiteral("https://[::1/update.json"));
}

void TestInfoDialog::unusableUpdateAddress()
{
    QFETCH(QUrl, url);
    InfoDialog dialog;
    dialog.setUpdateUrl(url);
    QVERIFY(!dialog.updateCheckEnabled());
    // Watches the checker itself and exists before show(), so a check that ended at once would be
    // recorded as well.
    QSignalSpy spy(dialog.updateChecker(), &InfoUpdateChecker::checkFinished);
    dialog.show();
    QVERIFY(updateButton(dialog)->isHidden());
    QVERIFY(!dialog.updateChecker()->isBusy());
    QCOMPARE(spy.size(), 0);
}

void TestInfoDialog::checkResults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("failed");
    // The installed version is 0.2.30. The first row offers 1.0, the second the installed version
    // itself, and the third asks for a path that has no answer set.
    QTest::newRow("update available") << "/update.json" << "Update 1.0 verfügbar" << true << false;
    QTest::newRow("up to date") << "/current.json" << "Keine Updates verfügbar" << false << false;
    QTest::newRow("check failed") << "/missing.json" << "Update-Prüfung fehlgeschlagen" << false << true;
}

void TestInfoDialog::checkResults()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(bool, failed);
    server->setBody(QStringLiteral("/update.json"), manifestFor("setup"));
    server->setBody(QStringLiteral("/current.json"), manifestFor("setup", QStringLiteral("0.2.30")));

    InfoDialog dialog;
    dialog.setUpdateUrl(server->url(path));
    QVERIFY(dialog.updateCheckEnabled());
    QPushButton* button = updateButton(dialog);
    // Before any check the button already carries the text of the "up to date" result, so that
    // text alone does not prove that a check took place; the signal does.
    QCOMPARE(button->text(), QStringLiteral("Keine Updates verfügbar"));
    QSignalSpy spy(&dialog, &InfoDialog::updateCheckFinished);
    dialog.show();
    QCOMPARE(button->text(), QStringLiteral("Suche nach Updates …"));
    QVERIFY(!button->isEnabled());
    QVERIFY(spy.wait(15000));

    QCOMPARE(button->text(), text);
    QCOMPARE(button->isEnabled(), enabled);
    QCOMPARE(spy.first().first().toBool(), enabled);
    QCOMPARE(dialog.isUpdateAvailable(), enabled);
    QCOMPARE(button->toolTip(), failed ? dialog.updateChecker()->errorString() : QStringLiteral("Update installieren"));
    // Were the error string empty, the comparison above would still succeed with two empty texts.
    if (failed)
        QVERIFY(!button->toolTip().isEmpty());

    // The check runs once per address, not on every show.
    dialog.hide();
    dialog.show();
    // Leaves time for an unwanted second check to reach the server before the counts are compared.
    QTest::qWait(100);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(server->requests.size(), 1);
}

void TestInfoDialog::declinedQuestionDownloadsNothing()
{
    server->setBody(QStringLiteral("/update.json"), manifestFor("setup", QStringLiteral("1.2"), QStringLiteral("Fixes")));
    // The setup can be downloaded, so a count of zero requests comes from the refusal and not from
    // a missing file.
    server->setBody(QStringLiteral("/setup.exe"), "setup");
    InfoDialog dialog;
    dialog.setUpdateUrl(server->url(QStringLiteral("/update.json")));
    QSignalSpy spy(&dialog, &InfoDialog::updateCheckFinished);
    dialog.show();
    QVERIFY(spy.wait(15000));

    QString title, text, details;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    DialogDriver driver;
    // The values are copied while the box is open and compared after it has closed. The button is
    // pressed last, since that ends the box.
    driver.pushFor<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        details = box->detailedText();
        defaultButton = box->standardButton(box->defaultButton());
        TestSupport::pressButton(box, QMessageBox::No);
    });
    clickUpdateLater(dialog);
    QVERIFY(driver.waitDone());

    QCOMPARE(title, QStringLiteral("Update"));
    QCOMPARE(text, QStringLiteral("Version 1.2 ist verfügbar (installiert: 0.2.30).\n\nDas Update wird heruntergeladen. "
                                  "Danach wird dieses Programm beendet und das Setup gestartet.\n\nJetzt aktualisieren?"));
    QCOMPARE(details, QStringLiteral("Fixes"));
    // Pressing Enter without reading must not start an update.
    QCOMPARE(defaultButton, QMessageBox::No);
    QCOMPARE(server->requestCount(QStringLiteral("/setup.exe")), 0);
    QVERIFY(dialog.isVisible());
}

void TestInfoDialog::acceptUpdate(InfoDialog& dialog, DialogDriver& driver, const QByteArray& announced,
                                  const QByteArray& served)
{
    server->setBody(QStringLiteral("/update.json"), manifestFor(announced));
    TestHttpsServer::Response setup;
    setup.body = served;
    // Keeps the download running for 300 ms, so that a progress dialog appears and uses up the
    // handler queued for it.
    setup.delayMs = 300;
    server->setResponse(QStringLiteral("/setup.exe"), setup);
    dialog.setUpdateUrl(server->url(QStringLiteral("/update.json")));
    QSignalSpy checked(&dialog, &InfoDialog::updateCheckFinished);
    dialog.show();
    QVERIFY(checked.wait(15000));

    // The handlers must be queued in the order in which the dialogs appear: question, progress,
    // outcome.
    driver.pushMessageBox(QMessageBox::Yes);
    skipProgress(driver);
    driver.pushMessageBox(QMessageBox::Ok);
    clickUpdateLater(dialog);
    QVERIFY(driver.waitDone(15000));
}

void TestInfoDialog::failedDownloadIsReported()
{
    InfoDialog dialog;
    QSignalSpy started(&dialog, &InfoDialog::updateStarted);
    DialogDriver driver;
    acceptUpdate(dialog, driver, "setup", "not the setup");
    // A failed check inside acceptUpdate() leaves just that function. Without this test the code
    // would go on to compare texts that were never recorded.
    if (QTest::currentTestFailed())
        return;

    // Entry 0 belongs to the update question and entry 1 to the box with the outcome. value()
    // gives an empty string if the second box never came, so the comparison fails instead of the
    // access.
    QCOMPARE(driver.titles.value(1), QStringLiteral("Update"));
    QCOMPARE(driver.texts.value(1), QStringLiteral("Das Update konnte nicht geladen werden:\n"
                                                   "Die Prüfsumme des heruntergeladenen Setups stimmt nicht überein."));
    QCOMPARE(started.size(), 0);
    QVERIFY(dialog.isVisible());
    // The update is still on offer, so the user can try again.
    QVERIFY(updateButton(dialog)->isEnabled());
}

void TestInfoDialog::setupThatCannotStartIsReported()
{
    const QByteArray notAProgram = "no program at all";
    InfoDialog dialog;
    QSignalSpy started(&dialog, &InfoDialog::updateStarted);
    DialogDriver driver;
    // Announced and served bytes are the same, so the checksum matches and the failure comes from
    // starting the file.
    acceptUpdate(dialog, driver, notAProgram, notAProgram);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(driver.texts.value(1), QStringLiteral("Das Setup konnte nicht gestartet werden."));
    QCOMPARE(started.size(), 0);
    QVERIFY(dialog.isVisible());
    QVERIFY(updateButton(dialog)->isEnabled());
    // The downloaded file is still there, complete, after the failed start.
    QCOMPARE(TestSupport::readFile(dialog.updateChecker()->setupFilePath()), notAProgram);
}

void TestInfoDialog::cancelledDownloadIsQuiet_data()
{
    // cancelledDownloadIsQuiet() compares these values literally; any value other than the two
    // escape ones ends up clicking the cancel button.
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << "cancel button";
    QTest::newRow("escape key") << "escape key";
    // The dialog may take events the moment it shows, before the download has even started.
    QTest::newRow("escape key as it shows") << "escape as it shows";
}

void TestInfoDialog::cancelledDownloadIsQuiet()
{
    QFETCH(QString, how);
    server->setBody(QStringLiteral("/update.json"), manifestFor("setup"));
    TestHttpsServer::Response slow;
    slow.body = "setup";
    // Matches the limit on the clock below: a cancel that waited for the server's answer would
    // take at least these 3 seconds and fail the test.
    slow.delayMs = 3000;
    server->setResponse(QStringLiteral("/setup.exe"), slow);
    InfoDialog dialog;
    dialog.setUpdateUrl(server->url(QStringLiteral("/update.json")));
    QSignalSpy spy(&dialog, &InfoDialog::updateCheckFinished);
    dialog.show();
    QVERIFY(spy.wait(15000));
    // Taken after the check and before the click, so a difference at the end comes from the
    // cancelled download.
    const int foldersBefore = setupFolderCount();

    DialogDriver driver;
    driver.pushMessageBox(QMessageBox::Yes);
    QString progressLabel;
    EscapeOnShow escapeOnShow;
    if (how == "escape as it shows") {
        // Installed on the application because the progress dialog does not exist yet. No driver
        // handler is queued for that dialog in this case; the filter closes it.
        qApp->installEventFilter(&escapeOnShow);
    } else {
        // A check that fails in here returns from the handler, not from the test. The label is
        // stored for comparison after the dialog has gone.
        driver.pushFor<QProgressDialog>([&](QProgressDialog* progress) {
            progressLabel = progress->labelText();
            QCOMPARE(progress->windowModality(), Qt::WindowModal);
            auto* cancel = progress->findChild<QPushButton*>();
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QStringLiteral("Abbrechen"));
            if (how == "escape key")
                QTest::keyClick(progress, Qt::Key_Escape);
            else
                cancel->click();
        });
    }
    QElapsedTimer clock;
    clock.start();
    clickUpdateLater(dialog);
    QVERIFY(driver.waitDone());
    QVERIFY(clock.elapsed() < 3000);
    qApp->removeEventFilter(&escapeOnShow);

    if (how == "escape as it shows")
        QVERIFY(escapeOnShow.pressed);
    else
        QCOMPARE(progressLabel, QStringLiteral("Lade Update 1.0 …"));
    // Gives a late message box time to appear; the next line would find it as the active modal
    // widget.
    QTest::qWait(100);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(!dialog.updateChecker()->isBusy());
    QCOMPARE(setupFolderCount(), foldersBefore);
    QVERIFY(dialog.isVisible());
}

void TestInfoDialog::verifiedUpdateStartsSetupAndQuits()
{
    // Quitting needs an event loop of its own: the scenario runs in a child of this test.
    const QString marker = TestSupport::tempFolder() + QStringLiteral("/setup-started");
    QProcess child;
    // Puts the child's error output into what readAll() returns, which becomes the failure
    // message.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {kQuitScenario, marker});
    // Longer than the child's own limits of 30 seconds for the update and 10 for the marker, so a
    // stuck child normally ends by itself with a telling exit code.
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAll().constData());
    QVERIFY(QFileInfo::exists(marker));
}

namespace {

// Exit codes of the child: 0 success, others name the step that went wrong.
int runUpdateAndQuit(QApplication& app, const QString& marker)
{
    // initTestCase() and init() do not run in the child, so it sets up the certificate and the
    // server itself.
    if (!TestSupport::trustTestCa())
        return 2;
    TestHttpsServer server;
    if (!server.start())
        return 2;
    // The setup is a shell script that creates the marker file, which proves that it really ran.
    // The path stands in single quotes and so must not contain one.
    const QByteArray script = "#!/bin/sh\necho started > '" + marker.toUtf8() + "'\n";
    server.setBody(QStringLiteral("/update.json"), manifestFor(script));
    server.setBody(QStringLiteral("/setup.exe"), script);

    InfoDialog dialog;
    dialog.setUpdateUrl(server.url(QStringLiteral("/update.json")));
    bool started = false;
    QObject::connect(&dialog, &InfoDialog::updateStarted, [&started]() { started = true; });
    QObject::connect(&dialog, &InfoDialog::updateCheckFinished, &dialog, [&](bool available) {
        if (!available) {
            app.exit(3);
            return;
        }
        // Posted instead of clicked directly, so that this handler returns before the click opens
        // dialogs with event loops of their own.
        QTimer::singleShot(0, updateButton(dialog), &QPushButton::click);
    });
    DialogDriver driver;
    // One handler for the question is enough: a successful update ends the application without a
    // box for the outcome.
    driver.pushMessageBox(QMessageBox::Yes);
    // Ends the event loop with code 4 if the update never quits the application.
    QTimer::singleShot(30000, &app, [&app]() { app.exit(4); });
    dialog.show();
    const int result = app.exec();
    if (result != 0)
        return result;
    // An exit code of 0 says no more than that the event loop ended normally; the signal and the
    // closed dialog show that the update was the reason.
    if (!started || dialog.isVisible())
        return 5;
    QElapsedTimer clock;
    clock.start();
    // The setup runs as a process of its own and may write the marker after the event loop has
    // ended, so it gets up to 10 seconds.
    while (!QFileInfo::exists(marker) && clock.elapsed() < 10000)
        QTest::qWait(20);
    return QFileInfo::exists(marker) ? 0 : 6;
}

} // namespace

int main(int argc, char* argv[])
{
    // Stands before the QApplication, which already reads its environment while it is being
    // constructed.
    TestSupport::isolateEnvironment();
    QApplication app(argc, argv);
    TestSupport::prepareApplication();
    const QStringList arguments = QCoreApplication::arguments();
    // Decided before Qt Test sees the arguments, as it would try to read the scenario's name as an
    // option of its own.
    if (arguments.size() == 3 && arguments.at(1) == kQuitScenario)
        return runUpdateAndQuit(app, arguments.at(2));
    TestInfoDialog tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_infodialog.moc"
