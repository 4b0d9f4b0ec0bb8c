#include "DialogDriver.h"
#include "PlainTextChecks.h"
#include "TestHttpsServer.h"
#include "TestSupport.h"
#include "infodialog.h"
#include "infoupdatechecker.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using TestSupport::DialogDriver;
using TestSupport::TestHttpsServer;

namespace {

// Shows the dialog with its update check pointed at `manifest`; false when the check never finished.
bool showChecked(InfoDialog& dialog, const QUrl& manifest)
{
    // The address is set and the spy attached before show(), because showing the dialog sets the
    // check going.
    dialog.setUpdateUrl(manifest);
    QSignalSpy checked(&dialog, &InfoDialog::updateCheckFinished);
    dialog.show();
    return checked.wait(15000);
}

} // namespace

// Texts that come from the update server are shown as they are, never read as markup.
class TestUpdateTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(TestSupport::trustTestCa(), qPrintable(TestSupport::testTlsFiles().error)); }
    void versionWithMarkupIsShownLiterally();
    void failedCheckToolTipShowsErrorAsTyped();
};

void TestUpdateTexts::versionWithMarkupIsShownLiterally()
{
    TestHttpsServer server;
    QVERIFY(server.start());
    const QString version = QStringLiteral("9.1<br><font size=7 color=red>beta</font>");
    const QJsonObject manifest{
        {"version", version},
        {"url", "setup.exe"},
        {"sha256", QString::fromLatin1(QCryptographicHash::hash("announced", QCryptographicHash::Sha256).toHex())}};
    server.setBody(QStringLiteral("/update.json"), QJsonDocument(manifest).toJson());
    TestHttpsServer::Response setup;
    setup.body = "served";
    setup.delayMs = 300;
    server.setResponse(QStringLiteral("/setup.exe"), setup);

    InfoDialog dialog;
    QVERIFY(showChecked(dialog, server.url(QStringLiteral("/update.json"))));
    QVERIFY(dialog.isUpdateAvailable());

    QStringList texts;
    QList<bool> shownAsTyped;
    auto record = [&](QMessageBox* box, QMessageBox::StandardButton button) {
        texts << box->text();
        shownAsTyped << TestSupport::showsTextAsTyped(box);
        TestSupport::pressButton(box, button);
    };
    QString progressText;
    bool progressLiteral = false;
    DialogDriver driver;
    driver.pushFor<QMessageBox>([&](QMessageBox* box) { record(box, QMessageBox::Yes); });
    driver.pushFor<QProgressDialog>([&](QProgressDialog* progress) {
        progressText = progress->labelText();
        const QList<QLabel*> labels = progress->findChildren<QLabel*>();
        progressLiteral = labels.size() == 1 && TestSupport::showsTextAsTyped(labels.first());
    });
    driver.pushFor<QMessageBox>([&](QMessageBox* box) { record(box, QMessageBox::Ok); });
    // From the event loop, so that a dialog no handler answers is closed by waitDone.
    QTimer::singleShot(0, dialog.findChild<QPushButton*>(QStringLiteral("btUpdate")), &QPushButton::click);
    QVERIFY(driver.waitDone(15000));

    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.at(0).startsWith(QStringLiteral("Version %1 ist verfügbar").arg(version)), qPrintable(texts.at(0)));
    QCOMPARE(progressText, QStringLiteral("Lade Update %1 …").arg(version));
    QVERIFY(shownAsTyped.at(0));
    QVERIFY(progressLiteral);
    // The failure box carries the checker's error text, which may come from the network layer.
    QVERIFY(texts.at(1).startsWith(QStringLiteral("Das Update konnte nicht geladen werden:\n")));
    QVERIFY(shownAsTyped.at(1));
}

void TestUpdateTexts::failedCheckToolTipShowsErrorAsTyped()
{
    TestHttpsServer server;
    QVERIFY(server.start());
    // The network layer's error text quotes the server's reason phrase.
    TestHttpsServer::Response gone;
    gone.status = 404;
    gone.reason = "<font size=7 color=red>Gone</font>";
    server.setResponse(QStringLiteral("/update.json"), gone);

    InfoDialog dialog;
    QVERIFY(showChecked(dialog, server.url(QStringLiteral("/update.json"))));
    const QString error = dialog.updateChecker()->errorString();
    // The raw markup must be in the error first; without it the tool tip comparison would prove
    // nothing.
    QVERIFY2(error.contains(QStringLiteral("<font size=7 color=red>Gone</font>")), qPrintable(error));
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("btUpdate"));
    QCOMPARE(TestSupport::shownToolTip(button->toolTip()), error);
}

MARLOVEX_TEST_MAIN(TestUpdateTexts)
#include "tst_updatetexts.moc"
