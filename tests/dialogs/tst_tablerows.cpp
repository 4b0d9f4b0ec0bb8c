#include "GlobalTmBrowserDialog.h"
#include "HistoryDialog.h"
#include "Project.h"
#include "RowChecks.h"
#include "SegmentHistoryDialog.h"
#include "TestSupport.h"
#include "TranslationMemory.h"

#include <QApplication>
#include <QFileInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The two words differ in the first letter only, so any difference in where the ink starts comes
// from the dots.
const QString kAccented = QStringLiteral("Ölstand");
const QString kPlain = QStringLiteral("Olstand");

// A project whose document has two versions, imported from "Olstand.txt" and "Ölstand.txt" (the
// second changes "Olstand" into "Ölstand"), and the translations "Ölstand" and "Olstand" into de.
std::unique_ptr<Marlovex::Project> historyProject(qint64* documentId)
{
    const QString path = TestSupport::tempProjectPath(QStringLiteral("rows"));
    QString error;
    auto project = Marlovex::Project::create(path, QStringLiteral("rows"), QStringLiteral("en"), &error);
    if (!project)
        return nullptr;
    const QString folder = QFileInfo(path).absolutePath();
    // The files are named after the two words because the version table shows file names; this
    // puts both words into that table.
    const QString first = folder + "/" + kPlain + ".txt";
    const QString second = folder + "/" + kAccented + ".txt";
    TestSupport::writeFile(first, "Olstand\nKeep\n");
    // A negative id means failure. The caller then gets a null project and *documentId is left as
    // it was.
    if (project->addDocument(first, &error) < 0)
        return nullptr;
    *documentId = project->documents().first().id;
    project->addTarget(*documentId, QStringLiteral("de"));
    // Only the first line changes between the versions, so the differences show the old and the
    // new word, while "Keep" stays the same.
    TestSupport::writeFile(second, "Ölstand\nKeep\n");
    if (project->addVersion(*documentId, second, QStringLiteral("accents"), &error) < 0)
        return nullptr;
    const QList<Marlovex::SegmentRow> rows = project->segments(*documentId, QStringLiteral("de"));
    // Both words are also set as translations, which gives the change log a cell for each. The two
    // fixed positions rely on the files having two lines each.
    project->setTranslation(rows.at(0).id, QStringLiteral("de"), kAccented, Marlovex::Draft, QStringLiteral("manual"));
    project->setTranslation(rows.at(1).id, QStringLiteral("de"), kPlain, Marlovex::Draft, QStringLiteral("manual"));
    return project;
}

// The cell that shows `text` in the table, or an invalid index.
QModelIndex cellWith(QTableWidget* table, const QString& text)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            // A cell that was never filled has no item, so the pointer is tested first. The whole
            // text must match, and the search goes row by row.
            if (table->item(row, column) && table->item(row, column)->text() == text)
                return table->model()->index(row, column);
        }
    }
    return {};
}

// Words enough for two or three lines at the dialogs' own sizes, and more in a narrow dialog.
QString longText(const QString& word)
{
    return (word + QLatin1Char(' ')).repeated(40).trimmed();
}

// A project whose document changed one long line between its two versions and gained a short
// one, with a short and a long translation into de.
std::unique_ptr<Marlovex::Project> longTextProject(qint64* documentId)
{
    const QString path = TestSupport::tempProjectPath(QStringLiteral("long"));
    QString error;
    auto project = Marlovex::Project::create(path, QStringLiteral("long"), QStringLiteral("en"), &error);
    if (!project)
        return nullptr;
    const QString folder = QFileInfo(path).absolutePath();
    TestSupport::writeFile(folder + "/a.txt", "Keep\n" + longText(QStringLiteral("before")).toUtf8() + "\n");
    if (project->addDocument(folder + "/a.txt", &error) < 0)
        return nullptr;
    *documentId = project->documents().first().id;
    project->addTarget(*documentId, QStringLiteral("de"));
    TestSupport::writeFile(folder + "/b.txt",
                           "Keep\n" + longText(QStringLiteral("after")).toUtf8() + "\nNew\n");
    if (project->addVersion(*documentId, folder + "/b.txt", QString(), &error) < 0)
        return nullptr;
    const QList<Marlovex::SegmentRow> rows = project->segments(*documentId, QStringLiteral("de"));
    project->setTranslation(rows.at(0).id, QStringLiteral("de"), QStringLiteral("Kurz"), Marlovex::Draft,
                            QStringLiteral("manual"));
    project->setTranslation(rows.at(1).id, QStringLiteral("de"), longText(QStringLiteral("nachher")),
                            Marlovex::Draft, QStringLiteral("manual"));
    return project;
}

QList<int> rowHeights(const QTableView* table)
{
    QList<int> heights;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        heights << table->rowHeight(row);
    return heights;
}

// The pieces a dialog under test reads, and that must live as long as it.
struct DialogContent
{
    std::function<std::unique_ptr<Marlovex::Project>(qint64*)> project; // for the history dialog
    QStringList historyTexts;                                          // for the segment history
    QList<std::pair<QString, QString>> memoryPairs;                    // en to de, for the memory browser
};

struct OpenDialog
{
    std::unique_ptr<Marlovex::Project> project;
    std::shared_ptr<Marlovex::TranslationMemory> memory;
    std::unique_ptr<QDialog> dialog;
};

// Builds the dialog of `kind` ("history", "segmentHistory" or "memory") on `content`, with the
// tab of `tableName` current. False when its content could not be made.
bool openDialog(const QString& kind, const QString& tableName, const DialogContent& content, OpenDialog* open)
{
    if (kind == QLatin1String("history")) {
        qint64 documentId = -1;
        open->project = content.project(&documentId);
        if (!open->project)
            return false;
        auto* history = new HistoryDialog(open->project.get(), documentId, QStringLiteral("doc.txt"),
                                          QStringLiteral("de"));
        open->dialog.reset(history);
        if (tableName == QLatin1String("logTable"))
            history->findChild<QTabWidget*>(QStringLiteral("tabs"))->setCurrentIndex(1);
        return true;
    }
    if (kind == QLatin1String("segmentHistory")) {
        QList<Marlovex::HistoryEntry> entries;
        for (const QString& text : content.historyTexts) {
            Marlovex::HistoryEntry entry;
            entry.text = text;
            entry.status = Marlovex::Draft;
            entries << entry;
        }
        open->dialog = std::make_unique<SegmentHistoryDialog>(entries);
        return true;
    }
    open->memory = Marlovex::TranslationMemory::open(TestSupport::tempFolder() + "/global_tm.sqlite");
    if (!open->memory)
        return false;
    for (const auto& pair : content.memoryPairs) {
        if (!open->memory->upsert(QStringLiteral("en"), QStringLiteral("de"), pair.first, pair.second))
            return false;
    }
    auto browser = std::make_unique<GlobalTmBrowserDialog>(open->memory);
    // Its rows are read on a thread of their own.
    const bool read = QTest::qWaitFor([&browser] { return !browser->isReading(); });
    open->dialog = std::move(browser);
    return read;
}

} // namespace

// Rows of the dialogs' tables are high enough for capitals with diacritics.
class TestTableRows : public QObject
{
    Q_OBJECT

private slots:
    void rowsHoldAccentedCapitals_data();
    void rowsHoldAccentedCapitals();
    void rowsFitShownWidths_data();
    void rowsFitShownWidths();
};

void TestTableRows::rowsHoldAccentedCapitals_data()
{
    // "history" and "segmentHistory" pick their own branch in the test; any other value opens the
    // memory browser.
    QTest::addColumn<QString>("dialogKind");
    QTest::addColumn<QString>("tableName");
    QTest::newRow("history: versions") << "history" << "versionTable";
    QTest::newRow("history: differences") << "history" << "diffTable";
    QTest::newRow("history: change log") << "history" << "logTable";
    QTest::newRow("segment history") << "segmentHistory" << "historyTable";
    QTest::newRow("memory browser") << "memory" << "tmTable";
}

void TestTableRows::rowsHoldAccentedCapitals()
{
    QFETCH(QString, dialogKind);
    QFETCH(QString, tableName);

    DialogContent content;
    content.project = historyProject;
    content.historyTexts = QStringList{kAccented, kPlain};
    content.memoryPairs = {{QStringLiteral("oil level"), kAccented}, {QStringLiteral("oil"), kPlain}};
    OpenDialog open;
    QVERIFY(openDialog(dialogKind, tableName, content, &open));
    QDialog* dialog = open.dialog.get();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* table = dialog->findChild<QTableWidget*>(tableName);
    QVERIFY(table);
    QVERIFY(table->rowCount() > 0);

    const QString suffix = tableName == QLatin1String("versionTable") ? QStringLiteral(".txt") : QString();
    const QModelIndex accented = cellWith(table, kAccented + suffix);
    const QModelIndex plain = cellWith(table, kPlain + suffix);
    QVERIFY(accented.isValid());
    QVERIFY(plain.isValid());
    // Selection colours would change the ink; the rows' text is what is looked at.
    table->clearSelection();
    table->setCurrentIndex(QModelIndex());
    QApplication::processEvents();

    const int accentTop = TestSupport::firstInkRow(table, accented);
    const int plainTop = TestSupport::firstInkRow(table, plain);
    QVERIFY2(accentTop > 0 && accentTop < plainTop, qPrintable(QStringLiteral("%1 vs %2").arg(accentTop).arg(plainTop)));
    QVERIFY2(TestSupport::lowRows(table).isEmpty(), qPrintable(TestSupport::lowRows(table)));
}

void TestTableRows::rowsFitShownWidths_data()
{
    QTest::addColumn<QString>("dialogKind");
    QTest::addColumn<QString>("tableName");
    QTest::newRow("history: differences") << "history" << "diffTable";
    QTest::newRow("history: change log") << "history" << "logTable";
    QTest::newRow("segment history") << "segmentHistory" << "historyTable";
    QTest::newRow("memory browser") << "memory" << "tmTable";
}

void TestTableRows::rowsFitShownWidths()
{
    QFETCH(QString, dialogKind);
    QFETCH(QString, tableName);

    DialogContent content;
    content.project = longTextProject;
    content.historyTexts = QStringList{QStringLiteral("Kurz"), longText(QStringLiteral("nachher")), QStringLiteral("Eins")};
    content.memoryPairs = {{QStringLiteral("Keep"), QStringLiteral("Kurz")},
                           {longText(QStringLiteral("after")), longText(QStringLiteral("nachher"))},
                           {QStringLiteral("One"), QStringLiteral("Eins")}};
    OpenDialog open;
    QVERIFY(openDialog(dialogKind, tableName, content, &open));
    QDialog* dialog = open.dialog.get();
    auto* table = dialog->findChild<QTableWidget*>(tableName);
    QVERIFY(table);

    // Shown at the dialog's own size, then narrower and wider: each time the rows are as high as
    // the view's own full fit at the widths shown.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    for (const QSize& size : {dialog->size(), QSize(640, 560), QSize(1200, 700)}) {
        dialog->resize(size);
        QApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::fitPending(table), 20000);
        QVERIFY(table->rowCount() >= 2);
        const QList<int> fitted = rowHeights(table);
        table->resizeRowsToContents();
        QCOMPARE(fitted, rowHeights(table));
        QVERIFY(*std::max_element(fitted.begin(), fitted.end()) > TestSupport::fullLineHeight(table));
    }
}

MARLOVEX_TEST_MAIN(TestTableRows)
#include "tst_tablerows.moc"
