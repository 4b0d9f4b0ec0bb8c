/*
 * Checks that CommandEngine runs an external program on a batch of texts, reads its JSON answer
 * and reports the end through the finished signal once per batch. Most tests go through runBatch,
 * which starts an engine, waits for the signal and condenses it into an Outcome; the cancel and
 * runaway tests hold the engine themselves because they act on it or need the program's process
 * id. The program is a Python script whose first argument selects how it behaves.
 */
#include "CommandEngine.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <signal.h>

using Marlovex::CommandEngine;

namespace {

const QString kScript = QStringLiteral(MARLOVEX_TEST_HELPERS_DIR "/fake_engine.py");

// The finished signals of one batch in short: how many came, and the content of the last. With no
// signal the defaults stay, so reports is 0 and ok is false.
struct Outcome
{
    int reports = 0;
    bool ok = false;
    QStringList results;
    QString error;
};

Outcome outcomeOf(const QSignalSpy& spy)
{
    Outcome outcome;
    outcome.reports = int(spy.count());
    // last() must not be called on an empty list, so a batch that never reported leaves here.
    if (spy.isEmpty())
        return outcome;
    const QList<QVariant> last = spy.last();
    outcome.ok = last.at(0).toBool();
    outcome.results = last.at(1).toStringList();
    outcome.error = last.at(2).toString();
    return outcome;
}

// Runs one batch to its end and lets late process events arrive before counting signals.
Outcome runBatch(const QString& program, const QStringList& arguments, const QStringList& texts,
                 const QString& source = QStringLiteral("en"), const QString& target = QStringLiteral("de"))
{
    CommandEngine engine(program, arguments, nullptr);
    QSignalSpy spy(&engine, &CommandEngine::finished);
    engine.start(texts, source, target);
    // The signal can come inside start(), as it does for a blank program name. Waiting then would
    // look for a second signal and lose the full 20 seconds.
    if (spy.isEmpty())
        spy.wait(20000);
    QTest::qWait(50);
    return outcomeOf(spy);
}

QStringList scriptArgs(const QStringList& rest)
{
    return QStringList{kScript} + rest;
}

// Signal 0 delivers nothing and just tests whether the process exists. A child that has ended but
// was not yet collected by its parent still counts as alive, so the tests poll this while the
// event loop runs.
bool processAlive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class TestCommandEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls a _data function before the test of the same name and then runs that test once
    // for each row.
    void answers_data();
    void answers();
    void failures_data();
    void failures();
    void noProgramReportsInsideStart_data();
    void noProgramReportsInsideStart();
    void bareNameIsNotTakenFromCurrentFolder();
    void cancelKillsProgramAndReportsOnce();
    void cancelOutsideRunningBatch();
    void runawayOutputStopsProgram_data();
    void runawayOutputStopsProgram();
    void longErrorTextIsCut_data();
    void longErrorTextIsCut();
};

void TestCommandEngine::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the test functions, so a machine without
    // python3 gives one clear message and not a row of failed batches.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty(), "python3 is needed");
    // The runner must replace these for the child and pass everything else through.
    qputenv("PYTHONIOENCODING", "latin-1");
    qputenv("PYTHONUTF8", "0");
    // The "environment" row reads all three back from inside the child and expects utf-8, 1 and
    // kept.
    qputenv("MARLOVEX_PROBE", "kept");
}

void TestCommandEngine::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("expected");

    // The empty third text is sent like the others and comes back as the bare "[en>de] ", which
    // shows that the engine does not filter blanks out of a batch.
    QTest::newRow("array in order, UTF-8 both ways")
        << scriptArgs({"echo"}) << QStringList{"Hello", "Grüße – ünïcode", "", "third"} << "en" << "de"
        << QStringList{"[en>de] Hello", "[en>de] Grüße – ünïcode", "[en>de] ", "[en>de] third"};
    QTest::newRow("empty batch") << scriptArgs({"echo"}) << QStringList{} << "en" << "de" << QStringList{};
    QTest::newRow("object with texts") << scriptArgs({"object", "3"}) << QStringList{"a", "b", "c"} << "en"
                                       << "de" << QStringList{"A", "B", "C"};
    // The answer has four elements of which the first is a string. The others turn into empty
    // texts instead of being dropped; dropping them would shift later results and break the count.
    QTest::newRow("non-string elements are empty")
        << scriptArgs({"mixed"}) << QStringList{"1", "2", "3", "4"} << "en" << "de"
        << QStringList{"first", "", "", ""};
    // The script answers with the request it received. QJsonObject keeps its keys sorted, hence
    // source, target, texts; the ü travels as UTF-8 and not as an escape.
    QTest::newRow("request is compact UTF-8 JSON")
        << scriptArgs({"request"}) << QStringList{"Grüße \"A\""} << "en" << "de"
        << QStringList{QStringLiteral("{\"source\":\"en\",\"target\":\"de\",\"texts\":[\"Grüße \\\"A\\\"\"]}")};
    // Six arguments come back as six results, so six texts are needed. Both markers in {src}{src}
    // are replaced (frfr), {SRC} and {Tgt} stay because case counts, and "a {src} b" remains one
    // argument.
    QTest::newRow("placeholders after splitting")
        << scriptArgs({"args", "--from={src}", "{SRC}", "{src}{src}", "{tgt}", "a {src} b", "{Tgt}"})
        << QStringList{"1", "2", "3", "4", "5", "6"} << "fr" << "pt-BR"
        << QStringList{"--from=fr", "{SRC}", "frfr", "pt-BR", "a fr b", "{Tgt}"};
    QTest::newRow("environment") << scriptArgs({"env", "PYTHONIOENCODING", "PYTHONUTF8", "MARLOVEX_PROBE"})
                                 << QStringList{"1", "2", "3"} << "en" << "de"
                                 << QStringList{"utf-8", "1", "kept"};
}

void TestCommandEngine::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, texts);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QStringList, expected);

    const Outcome outcome = runBatch(QStringLiteral("python3"), arguments, texts, source, target);
    QCOMPARE(outcome.reports, 1);
    // Compared before ok, so that a failed batch shows its error message in the test log.
    QCOMPARE(outcome.error, QString());
    QVERIFY(outcome.ok);
    QCOMPARE(outcome.results, expected);
}

void TestCommandEngine::failures_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("prefixOnly");

    const QStringList two{"one", "two"};
    // A non-zero exit code outweighs the answer on standard output, and the program's error text
    // follows the code on a new line.
    QTest::newRow("exit 1 discards a valid answer")
        << "python3" << scriptArgs({"fail", "1"}) << two
        << "The translation program failed (exit code 1).\nmodel for de missing" << false;
    QTest::newRow("exit 7") << "python3" << scriptArgs({"fail", "7"}) << two
                            << "The translation program failed (exit code 7).\nmodel for de missing" << false;
    // The rest of this message is the parser's own wording, so the row compares the beginning and
    // then asks that some reason follows.
    QTest::newRow("no output") << "python3" << scriptArgs({"silent"}) << two
                               << "Invalid output from translation program: " << true;
    QTest::newRow("chatter before the JSON") << "python3" << scriptArgs({"garbage"}) << two
                                             << "Invalid output from translation program: " << true;
    // Three texts went out and two came back. The engine refuses the whole batch, since it cannot
    // tell which text lacks its translation.
    QTest::newRow("too few in object") << "python3" << scriptArgs({"object", "2"}) << QStringList{"a", "b", "c"}
                                       << "Expected 3 translations but received 2." << false;
    QTest::newRow("too many in array") << "python3" << scriptArgs({"mixed"}) << two
                                       << "Expected 2 translations but received 4." << false;
    // An answer without texts counts as zero translations, not as invalid output.
    QTest::newRow("object without texts") << "python3" << scriptArgs({"env"}) << QStringList{"a"}
                                          << "Expected 1 translations but received 0." << false;
    QTest::newRow("missing file") << "/nonexistent/marlovex-engine" << QStringList{} << two
                                  << "Cannot start '/nonexistent/marlovex-engine': " << true;
    // For a bare name the reason is a fixed sentence of the engine, so the whole message can be
    // compared; the row above ends in words that can vary.
    QTest::newRow("name not on the search path")
        << "marlovex-no-such-engine" << QStringList{} << two
        << "Cannot start 'marlovex-no-such-engine': Program not found on the search path." << false;
}

void TestCommandEngine::failures()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, texts);
    QFETCH(QString, error);
    QFETCH(bool, prefixOnly);

    const Outcome outcome = runBatch(program, arguments, texts);
    QCOMPARE(outcome.reports, 1);
    QVERIFY(!outcome.ok);
    QVERIFY(outcome.results.isEmpty());
    if (prefixOnly) {
        QVERIFY2(outcome.error.startsWith(error), qPrintable(outcome.error));
        QVERIFY2(outcome.error.size() > error.size(), "the reason is missing");
    } else {
        QCOMPARE(outcome.error, error);
    }
}

void TestCommandEngine::noProgramReportsInsideStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("empty") << QString();
    // A name of blanks and tabs counts as no program at all.
    QTest::newRow("blanks") << QStringLiteral("  \t ");
}

void TestCommandEngine::noProgramReportsInsideStart()
{
    QFETCH(QString, program);
    CommandEngine engine(program, {kScript}, nullptr);
    QSignalSpy spy(&engine, &CommandEngine::finished);
    engine.start({"text"}, QStringLiteral("en"), QStringLiteral("de"));
    // No event loop has run since start(), so the one signal counted here was sent from within
    // that call. Callers must be ready for it before start() returns.
    QCOMPARE(spy.count(), 1);
    const Outcome outcome = outcomeOf(spy);
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.error, QStringLiteral("No translation program configured."));
    // Looks for QProcess children of the engine: none may be left over when there was nothing to
    // run.
    QVERIFY(engine.findChildren<QProcess*>().isEmpty());
}

void TestCommandEngine::bareNameIsNotTakenFromCurrentFolder()
{
    const QString folder = TestSupport::tempFolder();
    const QString marker = folder + "/ran";
    const QString name = QStringLiteral("marlovex-local-engine");
    // The script leaves a marker file when it runs and answers with an empty array, which is a
    // valid answer to the empty batches below.
    QVERIFY(TestSupport::writeFile(folder + "/" + name,
                                   QStringLiteral("#!/bin/sh\ntouch '%1'\necho '[]'\n").arg(marker).toUtf8()));
    QVERIFY(QFile::setPermissions(folder + "/" + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder));
    const Outcome bare = runBatch(name, {}, {});
    const Outcome withFolder = runBatch("./" + name, {}, {});
    // The current folder belongs to the whole process. It goes back before the checks, because a
    // failing QVERIFY returns at once and would leave later tests in the temporary folder.
    QDir::setCurrent(previous);

    QVERIFY(!bare.ok);
    QVERIFY2(bare.error.startsWith("Cannot start 'marlovex-local-engine': "), qPrintable(bare.error));
    QVERIFY2(withFolder.ok, qPrintable(withFolder.error));
    // The marker comes from the ./ run: the script itself works, so the bare name failed in the
    // lookup and not because of a broken script.
    QVERIFY(QFileInfo::exists(marker));
}

void TestCommandEngine::cancelKillsProgramAndReportsOnce()
{
    const QString pidFile = TestSupport::tempFolder() + "/pid";
    CommandEngine engine(QStringLiteral("python3"), scriptArgs({"hang", pidFile}), nullptr);
    QSignalSpy spy(&engine, &CommandEngine::finished);
    engine.start({"a", "b"}, QStringLiteral("en"), QStringLiteral("de"));
    // The program writes its process id once it is up. Waiting for the file makes sure that
    // cancel() meets a running process and not one that is still starting.
    QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::readFile(pidFile).isEmpty(), 20000);
    const qint64 pid = TestSupport::readFile(pidFile).toLongLong();
    QVERIFY(pid > 0);
    QVERIFY(processAlive(pid));
    QCOMPARE(spy.count(), 0);

    engine.cancel();
    // cancel() reports before it returns; no events are processed between the two lines.
    QCOMPARE(spy.count(), 1);
    const Outcome outcome = outcomeOf(spy);
    QVERIFY(!outcome.ok);
    QVERIFY(outcome.results.isEmpty());
    QCOMPARE(outcome.error, QStringLiteral("Cancelled."));

    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 5000);
    // The batch is over by now, so a second cancel() must stay silent, and so must the end of the
    // killed process, which gets 100 ms to show up.
    engine.cancel();
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
}

void TestCommandEngine::cancelOutsideRunningBatch()
{
    CommandEngine early(QStringLiteral("python3"), scriptArgs({"echo"}), nullptr);
    QSignalSpy earlySpy(&early, &CommandEngine::finished);
    // Cancelling an engine that was never started still gives one "Cancelled." report, and
    // repeating it gives no other.
    early.cancel();
    QCOMPARE(earlySpy.count(), 1);
    QCOMPARE(outcomeOf(earlySpy).error, QStringLiteral("Cancelled."));
    early.cancel();
    QCOMPARE(earlySpy.count(), 1);

    CommandEngine late(QStringLiteral("python3"), scriptArgs({"echo"}), nullptr);
    QSignalSpy lateSpy(&late, &CommandEngine::finished);
    late.start({"x"}, QStringLiteral("en"), QStringLiteral("de"));
    QVERIFY(lateSpy.wait(20000));
    // After a finished batch cancel() changes nothing: the count stays at 1 and the last report is
    // still the successful one.
    late.cancel();
    QTest::qWait(50);
    QCOMPARE(lateSpy.count(), 1);
    QVERIFY(outcomeOf(lateSpy).ok);
}

void TestCommandEngine::runawayOutputStopsProgram_data()
{
    QTest::addColumn<QString>("stream");
    QTest::newRow("standard output") << QStringLiteral("stdout");
    QTest::newRow("standard error") << QStringLiteral("stderr");
}

// The stand-in writes 80 MiB and then keeps running: the runner must not wait for it.
void TestCommandEngine::runawayOutputStopsProgram()
{
    QFETCH(QString, stream);
    // The stream is part of the name so that one row never reads the process id left by the other.
    const QString pidFile = TestSupport::tempFolder() + "/pid-" + stream;
    CommandEngine engine(QStringLiteral("python3"), scriptArgs({"flood", stream, "80", pidFile}), nullptr);
    QSignalSpy spy(&engine, &CommandEngine::finished);
    engine.start({"a"}, QStringLiteral("en"), QStringLiteral("de"));
    QVERIFY(spy.wait(20000));
    QTest::qWait(50);
    QCOMPARE(spy.count(), 1);
    const Outcome outcome = outcomeOf(spy);
    QVERIFY(!outcome.ok);
    QVERIFY(outcome.results.isEmpty());
    // The limit holds for either stream: the 80 MiB go to one of them, and 64 MiB are enough to
    // stop the program.
    QCOMPARE(outcome.error, QStringLiteral("The translation program wrote more than 64 MiB of output and was stopped."));
    const qint64 pid = TestSupport::readFile(pidFile).toLongLong();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 5000);
}

void TestCommandEngine::longErrorTextIsCut_data()
{
    QTest::addColumn<QString>("filler");
    QTest::addColumn<int>("prefix");
    QTest::newRow("ASCII") << QStringLiteral("y") << 0;
    QTest::newRow("two-byte character cut") << QStringLiteral("ü") << 1;
    QTest::newRow("three-byte character cut after one byte") << QStringLiteral("€") << 2;
    QTest::newRow("three-byte character cut after two bytes") << QStringLiteral("€") << 0;
    QTest::newRow("four-byte character cut") << QString::fromUtf8("\xF0\x9F\x98\x80") << 1;
}

// About 1 MiB of error text: the message holds its first 4 KiB, cut before a split character.
void TestCommandEngine::longErrorTextIsCut()
{
    QFETCH(QString, filler);
    QFETCH(int, prefix);
    const Outcome outcome =
        runBatch(QStringLiteral("python3"), scriptArgs({"noisy", filler, QString::number(prefix)}), {"a"});
    QCOMPARE(outcome.reports, 1);
    QVERIFY(!outcome.ok);
    // Whole characters that fit into 4096 bytes after the prefix. For ü with a prefix of 1 that is
    // 4095 / 2 = 2047, and the one byte left over, half a character, must not show up in the
    // message.
    const int whole = (4096 - prefix) / int(filler.toUtf8().size());
    const QString expected = QStringLiteral("The translation program failed (exit code 1).\n") + QString(prefix, 'p')
        + filler.repeated(whole) + QStringLiteral("\n…");
    QCOMPARE(outcome.error, expected);
}

MARLOVEX_TEST_MAIN(TestCommandEngine)
#include "tst_commandengine.moc"
