/*
 * Runs the Argos translation script as a real python3 child process and checks its exit code,
 * standard output and standard error. Each test sends a JSON request through runScript, which
 * feeds it to the child's input, closes that input and hands back all three results in one Run. A
 * fake library folder on PYTHONPATH takes the place of the real package, so the tests can switch
 * the library off or make it fail through the environment.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

struct Run
{
    // Stays -1 when python3 does not start within ten seconds, which matches none of the codes the
    // tests expect (0 and 2 to 5).
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runScript(const QByteArray& request, bool withLibrary, const QByteArray& extraEnv = QByteArray())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited PYTHONPATH could bring in a library and spoil the "library missing" row, so it
    // is dropped before the fake folder is put in.
    env.remove(QStringLiteral("PYTHONPATH"));
    if (withLibrary)
        env.insert(QStringLiteral("PYTHONPATH"), QStringLiteral(MARLOVEX_TEST_HELPERS_DIR "/fakeargos"));
    if (!extraEnv.isEmpty())
        env.insert(QString::fromLatin1(extraEnv), QStringLiteral("1"));
    env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("python3"), {QStringLiteral(MARLOVEX_SOURCE_DIR "/tools/argos_translate.py")});
    if (!process.waitForStarted(10000))
        return {};
    process.write(request);
    // Ends the child's input; a script that reads to the end would otherwise sit there until the
    // 30 second wait runs out.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QByteArray request(const QString& source, const QString& target, const QStringList& texts)
{
    QJsonObject object;
    object.insert(QStringLiteral("source"), source);
    object.insert(QStringLiteral("target"), target);
    object.insert(QStringLiteral("texts"), QJsonArray::fromStringList(texts));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class TestArgosScript : public QObject
{
    Q_OBJECT

private slots:
    void translatesInOrderWithCleanOutput();
    void failures_data();
    void failures();
};

void TestArgosScript::translatesInOrderWithCleanOutput()
{
    // The region is dropped for the model (de-AT answers as [de]), and an empty text comes back
    // empty, without a mark, so positions still match.
    const Run run = runScript(request(QStringLiteral("en"), QStringLiteral("de-AT"), {"One", "", "Grüße"}), true);
    QCOMPARE(run.exitCode, 0);
    QJsonParseError error;
    const QJsonDocument answer = QJsonDocument::fromJson(run.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, run.out.constData());
    QCOMPARE(answer.array().toVariantList(), (QVariantList{"[de] One", "", "[de] Grüße"}));
    QVERIFY(run.err.contains("fake argostranslate loaded"));
}

void TestArgosScript::failures_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("withLibrary");
    QTest::addColumn<QByteArray>("env");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    // Exit codes tell the causes apart: 2 for a bad request, 3 for a missing library, 4 for a
    // missing model, 5 for a failed translation.
    QTest::newRow("no JSON") << QByteArray("hello") << true << QByteArray() << 2 << QByteArray("not valid JSON");
    QTest::newRow("no texts") << QByteArray("{\"source\":\"en\",\"target\":\"de\"}") << true << QByteArray() << 2
                              << QByteArray("\"texts\"");
    QTest::newRow("library missing") << request("en", "de", {"x"}) << false << QByteArray() << 3
                                     << QByteArray("not installed");
    QTest::newRow("model missing") << request("en", "ja", {"x"}) << true << QByteArray() << 4
                                   << QByteArray("en -> ja");
    QTest::newRow("translation fails") << request("en", "fr", {"x"}) << true << QByteArray("FAKE_ARGOS_FAIL") << 5
                                       << QByteArray("model crashed");
}

void TestArgosScript::failures()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, withLibrary);
    QFETCH(QByteArray, env);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    const Run run = runScript(input, withLibrary, env);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), run.err.constData());
    // A failed run must leave standard output empty, so that no partial answer can be taken for a
    // result.
    QVERIFY(run.out.isEmpty());
}

MARLOVEX_TEST_MAIN(TestArgosScript)
#include "tst_argosscript.moc"
