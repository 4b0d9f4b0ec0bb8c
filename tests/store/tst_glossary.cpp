/*
 * Checks how a project stores its glossary per target language and finds its terms in a text. Each
 * test works on a fresh project made in init, saves a list with setGlossary and reads it back
 * through glossary or glossaryHits. A save replaces the whole list of that one language, or
 * changes nothing when it fails. The two helpers turn pairs into entries and entries into terms,
 * so the tables of test data stay short.
 */
#include "Project.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using Marlovex::GlossaryEntry;
using Marlovex::Project;

namespace {

// Keeps the order of the entries, so one comparison checks both content and sorting.
QStringList terms(const QList<GlossaryEntry>& entries)
{
    QStringList result;
    for (const GlossaryEntry& entry : entries)
        result << entry.term;
    return result;
}

// Passes the pairs on untrimmed and with duplicates, because cleaning them up is what the tests
// expect of setGlossary.
QList<GlossaryEntry> entries(const QList<QPair<QString, QString>>& pairs)
{
    QList<GlossaryEntry> result;
    for (const auto& pair : pairs)
        result.append({pair.first, pair.second});
    return result;
}

} // namespace

class TestGlossary : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Project> project;

private slots:
    // Qt Test runs this before each test and each data row, so no row sees the entries of another.
    // If the check fails, the test function of that row is not run and can rely on a project being
    // there.
    void init()
    {
        QString error;
        project = Project::create(TestSupport::tempProjectPath(), QStringLiteral("g"), QStringLiteral("en"), &error);
        QVERIFY2(project, qPrintable(error));
    }
    void cleanup() { project.reset(); }

    void order_data();
    void order();
    void saveRules_data();
    void saveRules();
    void languagesAreSeparate();
    void hits_data();
    void hits();
    void failedSaveKeepsOldGlossary();
};

void TestGlossary::order_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");
    // Plain byte order would put "Banana" first, since capitals come before small letters in
    // ASCII.
    QTest::newRow("ascii ignores case") << QStringList{"cherry", "Banana", "apple"}
                                        << QStringList{"apple", "Banana", "cherry"};
    // Sorting by the rules of a language would place "Äpfel" near A; here the letters beyond ASCII
    // follow Z.
    QTest::newRow("non-ascii after ascii") << QStringList{"Äpfel", "Zebra"} << QStringList{"Zebra", "Äpfel"};
}

void TestGlossary::order()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);
    QList<GlossaryEntry> list;
    for (const QString& term : input)
        list.append({term, term + "-t"});
    QVERIFY(project->setGlossary(QStringLiteral("de"), list));
    QCOMPARE(terms(project->glossary(QStringLiteral("de"))), expected);
}

void TestGlossary::saveRules_data()
{
    QTest::addColumn<QList<GlossaryEntry>>("input");
    QTest::addColumn<QStringList>("expectedTerms");
    QTest::addColumn<QStringList>("expectedTranslations");
    // Both terms become "apple" once trimmed, so one entry remains, with the trimmed translation
    // of the second.
    QTest::newRow("later duplicate wins, trimmed")
        << entries({{"apple", "Apfel"}, {" apple ", " Apfelbaum "}}) << QStringList{"apple"}
        << QStringList{"Apfelbaum"};
    QTest::newRow("blank terms skipped") << entries({{"   ", "x"}, {"", "y"}, {"pear", "Birne"}})
                                         << QStringList{"pear"} << QStringList{"Birne"};
    // Case is ignored when sorting but not when looking for duplicates, so both entries stay.
    QTest::newRow("case makes separate entries")
        << entries({{"Term", "A"}, {"term", "B"}}) << QStringList{"Term", "term"} << QStringList{"A", "B"};
    QTest::newRow("missing translation stored empty")
        << entries({{"pear", QString()}, {"plum", "  "}}) << QStringList{"pear", "plum"} << QStringList{"", ""};
    QTest::newRow("empty list clears") << QList<GlossaryEntry>() << QStringList() << QStringList();
}

void TestGlossary::saveRules()
{
    QFETCH(QList<GlossaryEntry>, input);
    QFETCH(QStringList, expectedTerms);
    QFETCH(QStringList, expectedTranslations);
    // Gives every row something to replace: "old" must be gone afterwards, also when the new list
    // is empty.
    QVERIFY(project->setGlossary(QStringLiteral("de"), entries({{"old", "alt"}})));
    QVERIFY(project->setGlossary(QStringLiteral("de"), input));
    const QList<GlossaryEntry> stored = project->glossary(QStringLiteral("de"));
    QCOMPARE(terms(stored), expectedTerms);
    QStringList translations;
    for (const GlossaryEntry& entry : stored)
        translations << entry.translation;
    QCOMPARE(translations, expectedTranslations);
}

void TestGlossary::languagesAreSeparate()
{
    QVERIFY(project->setGlossary(QStringLiteral("de"), entries({{"house", "Haus"}})));
    QVERIFY(project->setGlossary(QStringLiteral("fr"), entries({{"house", "maison"}})));
    // Clearing one language must not touch the same term in another.
    QVERIFY(project->setGlossary(QStringLiteral("de"), {}));
    QCOMPARE(project->glossary(QStringLiteral("de")).size(), 0);
    QCOMPARE(project->glossary(QStringLiteral("fr")).first().translation, QStringLiteral("maison"));
}

void TestGlossary::hits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // The hit carries the term as stored, not as the text spells it.
    QTest::newRow("any case") << "Check the api settings" << QStringList{"API"};
    QTest::newRow("no word boundaries") << "concatenate" << QStringList{"cat"};
    // SQLite's built-in LIKE and lower() fold only ASCII letters, so this row fails if the search
    // relies on them alone.
    QTest::newRow("non-ascii case") << "ärger" << QStringList{"Ä"};
    // The hits come in glossary order, not in the order of the text: "(" sorts before "a" although
    // a.b* occurs first.
    QTest::newRow("literal, no pattern") << "costs a.b* (net)" << QStringList{"(net)", "a.b*"};
    // Read as a regular expression, a.b* would match "ax" here.
    QTest::newRow("pattern chars do not match others") << "axb" << QStringList();
    // "cat" occurs twice, once inside "category", and is still reported once.
    QTest::newRow("term inside longer term") << "the category cat" << QStringList{"cat", "category"};
}

void TestGlossary::hits()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QVERIFY(project->setGlossary(QStringLiteral("de"),
                                 entries({{"API", "API"}, {"cat", "Katze"}, {"category", "Kategorie"}, {"Ä", "A"},
                                          {"a.b*", "x"}, {"(net)", "netto"}})));
    QCOMPARE(terms(project->glossaryHits(text, QStringLiteral("de"))), expected);
}

void TestGlossary::failedSaveKeepsOldGlossary()
{
    QVERIFY(project->setGlossary(QStringLiteral("de"), entries({{"keep", "behalten"}})));
    {
        // The trigger refuses only the term "bad". With "good" beside it in the list, the save can
        // fail halfway, and then neither the removal of "keep" nor the new "good" may remain.
        QSqlQuery trigger(project->db());
        QVERIFY(trigger.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON glossary WHEN NEW.term='bad' BEGIN SELECT RAISE(ABORT,'refused'); END")));
    }
    // Has to be announced before the save. Qt Test also fails the test if the warning does not
    // come, so this checks the logging as well.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SQL error: .*refused")));
    QVERIFY(!project->setGlossary(QStringLiteral("de"), entries({{"good", "gut"}, {"bad", "schlecht"}})));
    QVERIFY(project->lastError.contains(QStringLiteral("refused")));
    const QList<GlossaryEntry> stored = project->glossary(QStringLiteral("de"));
    QCOMPARE(terms(stored), QStringList{"keep"});
}

MARLOVEX_TEST_MAIN(TestGlossary)
#include "tst_glossary.moc"
