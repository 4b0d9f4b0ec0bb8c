/*
 * Checks how the format registry finds handlers by file path and by id, and the filter text it
 * builds for an open dialog. Two tests are table-driven: Qt Test runs the slot ending in _data
 * first, then calls its namesake once per row. The other two compare handler pointers and fixed
 * texts directly.
 */
#include "FormatRegistry.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QTest>

using namespace Marlovex;

namespace {

struct KnownFormat
{
    const char* id;
    const char* name;
    const char* extension;
};

// Registry order and the fixed names of every format the program knows.
const KnownFormat kKnownFormats[] = {
    {"docx", "Word document", "docx"},
    {"odt", "OpenDocument text", "odt"},
    {"txt", "Plain text", "txt"},
};

} // namespace

// Q_OBJECT in a .cpp file needs the .moc include at the end, or the meta-object code is missing at
// link time.
class TestFormatRegistry : public QObject
{
    Q_OBJECT

private slots:
    void forFile_data();
    void forFile();
    void byId_data();
    void byId();
    void handlersAreShared();
    void openFileFilter();
};

// An empty expectedId means that no handler may be found.
void TestFormatRegistry::forFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expectedId");

    QTest::newRow("plain") << "/tmp/notes.txt" << "txt";
    QTest::newRow("upper case suffix") << "NOTES.TXT" << "txt";
    // Only "Txt", after the last dot, counts, and it matches "txt" regardless of case.
    QTest::newRow("last dot counts") << "Report.final.Txt" << "txt";
    QTest::newRow("word, upper case") << "Report.DOCX" << "docx";
    QTest::newRow("opendocument") << "dir.with.dots/letter.odt" << "odt";
    QTest::newRow("no dot") << "notes" << "";
    QTest::newRow("other suffix after a known one") << "text.txt.bak" << "";
    QTest::newRow("unknown") << "scan.pdf" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("dot only") << "notes." << "";
}

void TestFormatRegistry::forFile()
{
    QFETCH(QString, path);
    QFETCH(QString, expectedId);

    const FormatHandler* handler = FormatRegistry::forFile(path);
    // Returning here keeps the null handler from being dereferenced below.
    if (expectedId.isEmpty()) {
        QVERIFY(!handler);
        return;
    }
    QVERIFY(handler);
    QCOMPARE(handler->id(), expectedId);
    // The one shared handler, the same that the id finds.
    QCOMPARE(handler, FormatRegistry::byId(expectedId));
}

void TestFormatRegistry::byId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("found");

    QTest::newRow("txt") << "txt" << true;
    QTest::newRow("docx") << "docx" << true;
    QTest::newRow("odt") << "odt" << true;
    // Unlike the suffix in forFile, an id must match in exact case.
    QTest::newRow("case-sensitive") << "TXT" << false;
    QTest::newRow("case-sensitive odt") << "ODT" << false;
    QTest::newRow("case-sensitive docx") << "DOCX" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("suffix with dot") << ".txt" << false;
}

void TestFormatRegistry::byId()
{
    QFETCH(QString, id);
    QFETCH(bool, found);

    const FormatHandler* handler = FormatRegistry::byId(id);
    if (!found) {
        QVERIFY(!handler);
        return;
    }
    QVERIFY(handler);
    QCOMPARE(handler->id(), id);
}

void TestFormatRegistry::handlersAreShared()
{
    const FormatHandler* first = FormatRegistry::byId(QStringLiteral("txt"));
    QVERIFY(first);
    // Compares addresses, so an equal but separate handler would fail.
    QCOMPARE(FormatRegistry::forFile(QStringLiteral("a.txt")), first);
    QCOMPARE(FormatRegistry::byId(QStringLiteral("txt")), first);
    for (const KnownFormat& format : kKnownFormats) {
        const FormatHandler* handler = FormatRegistry::byId(QLatin1String(format.id));
        QVERIFY2(handler, format.id);
        QCOMPARE(handler->id(), QLatin1String(format.id));
        QCOMPARE(handler->displayName(), QLatin1String(format.name));
        // Exactly one extension is expected, written without a dot.
        QCOMPARE(handler->extensions(), QStringList{QLatin1String(format.extension)});
    }
}

void TestFormatRegistry::openFileFilter()
{
    // The combined entry comes first, then one per format in the same order, separated by ";;". A
    // new format changes this text in two places, as well as kKnownFormats.
    QCOMPARE(FormatRegistry::openFileFilter(),
             QStringLiteral("Supported documents (*.docx *.odt *.txt);;Word document (*.docx);;"
                            "OpenDocument text (*.odt);;Plain text (*.txt)"));
}

MARLOVEX_TEST_MAIN(TestFormatRegistry)
#include "tst_formatregistry.moc"
