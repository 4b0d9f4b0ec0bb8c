/*
 * Runs GlobalTmBrowserDialog against SQLite memory files and checks what its table, pair list and
 * information line show. The usual course is to fill a memory, build the dialog on it and poll
 * isReading(), because the table takes its rows only when a read has ended. Three kinds of trigger
 * lead to a read: opening, a pair choice or reload() at once, and a search text after a delay
 * timer. Where a test needs a read to stay unfinished, a LockHolder keeps the file locked, and
 * lockedAgainstReaders() proves the lock was still held when the checks ran. DialogDriver answers
 * the delete question, which has to be queued before the call that opens it.
 */
#include "DialogDriver.h"
#include "GlobalTmBrowserDialog.h"
#include "LockHolder.h"
#include "PlainTextChecks.h"
#include "SideConnection.h"
#include "TestSupport.h"
#include "TranslationMemory.h"
#include "WindowFixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using TestSupport::child;

namespace {

// Shared ownership lets a test and its dialog use the same memory. The totals expected below, such
// as "3 of 3", hold only if the file starts out empty for each test.
std::shared_ptr<Marlovex::TranslationMemory> openMemory()
{
    return Marlovex::TranslationMemory::open(TestSupport::tempFolder() + "/global_tm.sqlite");
}

// Fills the memory in one transaction; entry i reads "source i" / "target i".
void fill(Marlovex::TranslationMemory& tm, const QString& src, const QString& tgt, int count)
{
    // A failing QVERIFY returns from this helper only. The test is then marked as failed, but the
    // calling function runs on.
    QVERIFY(tm.beginBatch());
    for (int i = 0; i < count; ++i)
        QVERIFY(tm.upsert(src, tgt, QStringLiteral("source %1").arg(i), QStringLiteral("target %1").arg(i)));
    QVERIFY(tm.endBatch());
}

// Writes past upsert() to set a chosen time, through the memory's own connection, looked up by
// name. It matches on the source text alone, so entries of several language pairs with the same
// source would all get this time.
void setUpdatedAt(Marlovex::TranslationMemory& tm, const QString& source, const QString& utc)
{
    QSqlQuery query(QSqlDatabase::database(tm.connectionName));
    query.prepare("UPDATE tm SET updated_at=? WHERE source=?");
    query.addBindValue(utc);
    query.addBindValue(source);
    QVERIFY(query.exec());
}

// Texts come in row order, so comparing the list checks the sorting along with the content. A cell
// without an item would be a null pointer here, so the column asked for must be filled in each
// row.
QStringList column(QTableWidget* table, int col)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, col)->text();
    return texts;
}

QString infoText(QWidget* dialog)
{
    return child<QLabel>(dialog, "infoLabel")->text();
}

// The path goes in last because arg() replaces the lowest marker left in the string: a path that
// itself contained "%2" would be altered by a later call. With 2 and 3 the line starts "2 of 3
// entries shown", followed by the path with the platform's separators.
QString expectedInfo(int shown, int total, const Marlovex::TranslationMemory& tm)
{
    return QStringLiteral("%1 of %2 entries shown  |  %3").arg(shown).arg(total).arg(QDir::toNativeSeparators(tm.path));
}

const QString kReading = QStringLiteral("Reading the global translation memory...");

// Whether another program still holds the file locked against readers: a connection that does not
// wait for the lock cannot read.
bool lockedAgainstReaders(const QString& path)
{
    // The name must differ from those of the connections in use, since addDatabase() replaces an
    // existing connection of the same name.
    const QString name = QStringLiteral("lock_probe");
    bool locked = false;
    {
        // The inner block ends the lives of the query and the database handle before
        // removeDatabase(), which would otherwise warn that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        // With a timeout of zero a locked file gives an error at once, where the driver would
        // otherwise keep retrying for a while. Read-only access keeps the probe from creating or
        // changing the file.
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0;QSQLITE_OPEN_READONLY");
        QSqlQuery query(db);
        // Opening succeeds on a locked file too, because SQLite touches the content only with the
        // first statement. The error code is compared so that another failure, such as a missing
        // table, does not count as a lock.
        locked = db.open() && !query.exec("SELECT COUNT(*) FROM tm")
            && query.lastError().nativeErrorCode() == QLatin1String("5"); // SQLITE_BUSY
    }
    QSqlDatabase::removeDatabase(name);
    return locked;
}

// Select adds to what is already selected, hence the clearing first; Rows widens the index in
// column 0 to the whole row. Going through the selection model needs neither mouse events nor a
// visible window.
void selectRows(QTableWidget* table, const QList<int>& rows)
{
    table->clearSelection();
    for (int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot whose name it extends.
class TestGlobalTmBrowser : public QObject
{
    Q_OBJECT

private slots:
    void pairsAndNewestFirst();
    void readsWithoutHoldingTheWindow_data();
    void readsWithoutHoldingTheWindow();
    void newestQueryWins();
    void deletingDuringAReadReadsAgain();
    void closingDuringARead();
    void failedReadShowsAMessage_data();
    void failedReadShowsAMessage();
    void pairChoiceReloadsAtOnce();
    void searchWaitsForTheLastKeystroke();
    void storedTextsShownAsTyped_data();
    void storedTextsShownAsTyped();
    void rowLimit_data();
    void rowLimit();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void deletingAPairFallsBackToAll();
    void nothingSelectedAsksNothing();
    void deleteKeyOnlyInTable();
};

// Checks the contents of a freshly opened dialog: the pairs sorted by their codes behind the entry
// for all of them, and the table sorted by time with the newest first.
void TestGlobalTmBrowser::pairsAndNewestFirst()
{
    auto tm = openMemory();
    QVERIFY(tm);
    QVERIFY(tm->upsert("en", "de", "old", "alt"));
    QVERIFY(tm->upsert("en", "fr", "middle", "milieu"));
    QVERIFY(tm->upsert("de", "en", "new", "neu"));
    // Times that disagree with the insertion order, so the order cannot come from the ids.
    setUpdatedAt(*tm, "old", "2024-01-01T10:00:00Z");
    // Inserted as old, middle, new but dated January, March, February, the entries must appear as
    // middle, new, old, which is neither the insertion order nor its reverse.
    setUpdatedAt(*tm, "middle", "2024-03-01T10:00:00Z");
    setUpdatedAt(*tm, "new", "2024-02-01T10:00:00Z");

    GlobalTmBrowserDialog dialog(tm, nullptr);
    QTRY_VERIFY(!dialog.isReading());
    auto* combo = child<QComboBox>(&dialog, "pairsCombo");
    QStringList texts, data;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
        data << combo->itemData(i).toString();
    }
    QCOMPARE(texts, (QStringList{"All language pairs", "de \u2192 en", "en \u2192 de", "en \u2192 fr"}));
    // The item data joins the two codes with a bar, while the visible text uses an arrow. Other
    // tests choose pairs by index and so rely on this sorted order.
    QCOMPARE(data, (QStringList{"", "de|en", "en|de", "en|fr"}));
    QCOMPARE(combo->currentIndex(), 0);

    QTableWidget* table = dialog.table();
    QCOMPARE(column(table, 1), (QStringList{"middle", "new", "old"}));
    QCOMPARE(column(table, 0), (QStringList{"en \u2192 fr", "de \u2192 en", "en \u2192 de"}));
    QCOMPARE(column(table, 2), (QStringList{"milieu", "neu", "alt"}));
    // The stored time is UTC and the cell shows local time. Converting the expected value in the
    // same way keeps the test independent of the machine's time zone and locale.
    const QDateTime when = QDateTime::fromString("2024-03-01T10:00:00Z", Qt::ISODate).toLocalTime();
    QCOMPARE(table->item(0, 3)->text(), QLocale().toString(when, QLocale::ShortFormat));
    QCOMPARE(table->item(0, 1)->toolTip(), QString("middle"));

    const QList<Marlovex::TmRecord> records = tm->records({}, {}, {}, 10);
    // The first cell of a row carries the id of its record. The comparison with records() also
    // shows that the table keeps the order in which the memory delivers the entries.
    QCOMPARE(table->item(0, 0)->data(Qt::UserRole).toLongLong(), records.first().id);
    QCOMPARE(infoText(&dialog), expectedInfo(3, 3, *tm));
}

// The sources are listed newest first. Two entries share the source "house", so their order among
// themselves is not checked here.
void TestGlobalTmBrowser::readsWithoutHoldingTheWindow_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("sources");
    QTest::newRow("opening") << "open" << QStringList{"mouse", "house", "house"};
    QTest::newRow("searching") << "search" << QStringList{"house", "house"};
    QTest::newRow("clearing the search") << "clear" << QStringList{"mouse", "house", "house"};
    QTest::newRow("choosing a pair") << "pair" << QStringList{"mouse", "house"};
}

// Another program holds the file locked for a while: every read waits for it off the window's
// thread, and the window goes on meanwhile.
void TestGlobalTmBrowser::readsWithoutHoldingTheWindow()
{
    QFETCH(QString, action);
    QFETCH(QStringList, sources);
    auto tm = openMemory();
    QVERIFY(tm->upsert("en", "fr", "house", "maison"));
    QVERIFY(tm->upsert("en", "de", "house", "Haus"));
    QVERIFY(tm->upsert("en", "de", "mouse", "Maus"));

    // Taken before the dialog exists in the "open" case, so that the very first read meets the
    // lock. In the other cases it is taken after the opening read has ended.
    std::unique_ptr<TestSupport::LockHolder> lock;
    if (action == "open")
        lock = std::make_unique<TestSupport::LockHolder>(tm->fileName(), "exclusive", 1.5);
    GlobalTmBrowserDialog dialog(tm, nullptr);
    auto* search = child<QLineEdit>(&dialog, "searchEdit");
    // Found by type alone, so the tests count on the search delay being the timer that this lookup
    // returns.
    auto* timer = dialog.findChild<QTimer*>();
    // Clearing needs a text to clear. Its delayed search has to start before the lock is taken, or
    // it would be mixed up with the read under test.
    if (action == "clear") {
        search->setText("house");
        QTRY_VERIFY(!timer->isActive());
    }
    // Passes at once when the lock is already held, as the read cannot end then. Otherwise it
    // waits until no read is left, so the one started below is the one that meets the lock.
    QTRY_VERIFY(lock || !dialog.isReading());
    if (!lock)
        lock = std::make_unique<TestSupport::LockHolder>(tm->fileName(), "exclusive", 1.5);
    QVERIFY(lock->locked());
    if (action == "search")
        search->setText("house");
    else if (action == "clear")
        search->clear();
    else if (action == "pair")
        child<QComboBox>(&dialog, "pairsCombo")->setCurrentIndex(1); // en → de
    // A changed search text starts its read only when the delay has run out; checking isReading()
    // earlier could find no read yet. For opening and for a pair choice the timer is not running
    // and this passes at once.
    QTRY_VERIFY(!timer->isActive());

    // The lock must still be held at this point. Had a read blocked the window's thread, control
    // would have come back only after the release and this check would fail.
    QVERIFY(lockedAgainstReaders(tm->fileName()));
    QVERIFY(dialog.isReading());
    QCOMPARE(infoText(&dialog), kReading);
    QVERIFY(lock->waitReleased());
    QTRY_VERIFY(!dialog.isReading());
    QCOMPARE(column(dialog.table(), 1), sources);
    // The second number counts the whole memory, whatever the filter: the search for "house" gives
    // "2 of 3".
    QCOMPARE(infoText(&dialog), expectedInfo(int(sources.size()), 3, *tm));
}

// Starts three reads while the file is locked and checks that only the result of the last one
// reaches the table.
void TestGlobalTmBrowser::newestQueryWins()
{
    auto tm = openMemory();
    QVERIFY(tm->upsert("en", "de", "apple", "Apfel"));
    QVERIFY(tm->upsert("en", "de", "pear", "Birne"));
    TestSupport::LockHolder lock(tm->fileName(), "exclusive", 1.5);
    QVERIFY(lock.locked());

    // The reads of the opening and of the first search wait for the lock like the last one.
    GlobalTmBrowserDialog dialog(tm, nullptr);
    // Adds up the rows put into the table, whether they arrive singly or in one block. Showing the
    // outdated results as well would give 2 for the opening, 1 for "apple" and 1 for "pear", so 4
    // in place of 1.
    int inserted = 0;
    connect(dialog.table()->model(), &QAbstractItemModel::rowsInserted, &dialog,
            [&inserted](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    auto* search = child<QLineEdit>(&dialog, "searchEdit");
    auto* timer = dialog.findChild<QTimer*>();
    search->setText("apple");
    // Without this wait the second text would merely restart the delay, and no read for "apple"
    // would ever begin.
    QTRY_VERIFY(!timer->isActive());
    search->setText("pear");
    QTRY_VERIFY(!timer->isActive());
    QVERIFY(lockedAgainstReaders(tm->fileName()));

    QVERIFY(lock.waitReleased());
    QTRY_VERIFY(!dialog.isReading());
    QCOMPARE(column(dialog.table(), 1), QStringList{"pear"});
    QCOMPARE(inserted, 1);
    QCOMPARE(infoText(&dialog), expectedInfo(1, 2, *tm));
}

// Deletes a row while a read is under way. That read may have seen the row, so its result must be
// dropped and the memory read once more.
void TestGlobalTmBrowser::deletingDuringAReadReadsAgain()
{
    auto tm = openMemory();
    fill(*tm, "en", "de", 3);
    GlobalTmBrowserDialog dialog(tm, nullptr);
    QTRY_VERIFY(!dialog.isReading());

    // The read of the search may well have ended already, with the row still in it; what it
    // read is not shown.
    child<QLineEdit>(&dialog, "searchEdit")->setText("source");
    // Starts the read at once, without the search delay. No event is processed between here and
    // the deletion, so the result cannot be shown in between.
    dialog.reload();
    QVERIFY(dialog.isReading());
    // The rows of the earlier read stay in the table during a new one, and can therefore be
    // selected and deleted.
    selectRows(dialog.table(), {1});
    const QString deleted = dialog.table()->item(1, 1)->text();
    // With false no question is asked, which matters here because no driver is set up to answer
    // one.
    QCOMPARE(dialog.removeSelected(false), 1);

    QTRY_VERIFY(!dialog.isReading());
    const QStringList left = column(dialog.table(), 1);
    QCOMPARE(left.size(), 2);
    QVERIFY(!left.contains(deleted));
    QCOMPARE(infoText(&dialog), expectedInfo(2, 2, *tm));
}

// Closing and destroying the dialog must neither wait for the pending read nor harm the memory,
// which the test still holds.
void TestGlobalTmBrowser::closingDuringARead()
{
    auto tm = openMemory();
    fill(*tm, "en", "de", 3);
    TestSupport::LockHolder lock(tm->fileName(), "exclusive", 1.5);
    QVERIFY(lock.locked());
    {
        // The block makes the destructor run before the lock is probed. If it waited for the read,
        // the lock would be gone by then.
        GlobalTmBrowserDialog dialog(tm, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.isReading());
        dialog.reject();
    }
    // Closed while the read still waited for the lock, which it did not wait out.
    QVERIFY(lockedAgainstReaders(tm->fileName()));
    QVERIFY(lock.waitReleased());
    // Gives anything the abandoned read still posted a chance to arrive after the dialog is gone.
    // The count then shows that the memory remains usable.
    QCoreApplication::processEvents();
    QCOMPARE(tm->totalCount(), 3);
}

void TestGlobalTmBrowser::failedReadShowsAMessage_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    // The reasons are SQLite's own messages, which the dialog passes on behind its own
    // introduction.
    QTest::newRow("table dropped by another program") << "drop" << "no such table: tm";
    QTest::newRow("file overwritten") << "overwrite" << "file is not a database";
}

void TestGlobalTmBrowser::failedReadShowsAMessage()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    auto tm = openMemory();
    fill(*tm, "en", "de", 3);
    if (damage == "drop") {
        // The table is dropped through a second connection while the memory stays open, as another
        // program would do it.
        TestSupport::SideConnection side(tm->fileName());
        QVERIFY(side.run("DROP TABLE tm"));
    } else {
        QFile file(tm->fileName());
        // ReadWrite does not truncate, so the bytes replace the start of the file, where SQLite
        // keeps its header. Leaving the block closes the file and so writes the bytes out before
        // the dialog reads.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.write(QByteArray(4096, 'x')) == 4096);
    }

    GlobalTmBrowserDialog dialog(tm, nullptr);
    QTRY_VERIFY(!dialog.isReading());
    QCOMPARE(infoText(&dialog), "The global translation memory could not be read: " + reason);
    QCOMPARE(dialog.table()->rowCount(), 0);
    // The pairs could not be read either, so only the entry for all pairs is left.
    QCOMPARE(child<QComboBox>(&dialog, "pairsCombo")->count(), 1);
}

// A pair choice must use the search text already typed, even though its delay is still running.
void TestGlobalTmBrowser::pairChoiceReloadsAtOnce()
{
    auto tm = openMemory();
    QVERIFY(tm->upsert("en", "de", "house", "Haus"));
    QVERIFY(tm->upsert("en", "de", "mouse", "Maus"));
    QVERIFY(tm->upsert("en", "fr", "house", "maison"));

    GlobalTmBrowserDialog dialog(tm, nullptr);
    QTRY_VERIFY(!dialog.isReading());
    auto* search = child<QLineEdit>(&dialog, "searchEdit");
    auto* timer = dialog.findChild<QTimer*>();
    search->setText("house");
    QVERIFY(timer->isActive());
    // Still all three rows, as the search has not been run yet.
    QCOMPARE(dialog.table()->rowCount(), 3);

    child<QComboBox>(&dialog, "pairsCombo")->setCurrentIndex(1); // en → de
    // The read starts with the choice, not when the search delay is over.
    QVERIFY(dialog.isReading());
    QTRY_VERIFY(!dialog.isReading());
    // Both filters took effect: the pair alone would leave "Haus" and "Maus", the search alone
    // "Haus" and "maison".
    QCOMPARE(column(dialog.table(), 2), QStringList{"Haus"});
    QCOMPARE(infoText(&dialog), expectedInfo(1, 3, *tm));
}

// Typing restarts a single-shot timer, so a query starts only once the keyboard has been quiet for
// the whole interval.
void TestGlobalTmBrowser::searchWaitsForTheLastKeystroke()
{
    auto tm = openMemory();
    QVERIFY(tm->upsert("en", "de", "apple", "Apfel"));
    QVERIFY(tm->upsert("en", "de", "pear", "Birne"));

    GlobalTmBrowserDialog dialog(tm, nullptr);
    QTRY_VERIFY(!dialog.isReading());
    auto* search = child<QLineEdit>(&dialog, "searchEdit");
    auto* timer = dialog.findChild<QTimer*>();
    QVERIFY(timer);
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 250);
    // Counts the timeouts, each of which stands for one delayed query.
    QSignalSpy queries(timer, &QTimer::timeout);

    QTest::keyClicks(search, "appl");
    QCOMPARE(dialog.table()->rowCount(), 2);
    QTest::qWait(200);
    QTest::keyClick(search, Qt::Key_E);
    QTest::qWait(100);
    // 300 ms after the first keystroke, but only 100 ms after the last one.
    QCOMPARE(queries.count(), 0);
    QCOMPARE(dialog.table()->rowCount(), 2);
    QTRY_COMPARE(queries.count(), 1);
    QTRY_VERIFY(!dialog.isReading());
    QCOMPARE(column(dialog.table(), 1), QStringList{"apple"});
    // Waits longer than the interval of 250 ms to show that the five keystrokes led to one query
    // and no second one follows.
    QTest::qWait(300);
    QCOMPARE(queries.count(), 1);

    // Clearing the field (as its clear button does) goes through the same delay.
    search->clear();
    QVERIFY(timer->isActive());
    QCOMPARE(dialog.table()->rowCount(), 1);
    QTRY_COMPARE(dialog.table()->rowCount(), 2);
}

// Each text holds markup that Qt would render as rich text if it were left to guess the format.
// The language row is put together by the dialog from a code that contains tags.
void TestGlobalTmBrowser::storedTextsShownAsTyped_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("languages") << 0 << QString("<b>en</b> \u2192 de");
    QTest::newRow("source with line breaks and blanks") << 1 << QString("<b>Hello</b>\n  world");
    QTest::newRow("target") << 2 << QString("<font size=7 color=red>Hallo</font> &amp; mehr");
}

void TestGlobalTmBrowser::storedTextsShownAsTyped()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    // The memory's file may lie anywhere; its path goes into the information line.
    const QString folder = TestSupport::tempFolder() + "/<font size=7>shared</font>";
    QVERIFY(QDir().mkpath(folder));
    auto tm = Marlovex::TranslationMemory::open(folder + "/global_tm.sqlite");
    QVERIFY(tm);
    // Only the column under test gets the odd text, the others get plain values.
    QVERIFY(tm->upsert(column == 0 ? "<b>en</b>" : "en", "de", column == 1 ? text : "Hello",
                       column == 2 ? text : "Hallo"));

    GlobalTmBrowserDialog dialog(tm, nullptr);
    QTRY_VERIFY(!dialog.isReading());
    QTableWidgetItem* item = dialog.table()->item(0, column);
    QVERIFY(item);
    QCOMPARE(item->text(), text);
    // The raw tool tip may be escaped, so the comparison uses what a user would get to see. The
    // information line is checked in the same way, because it contains the path.
    QCOMPARE(TestSupport::shownToolTip(item->toolTip()), text);
    auto* info = child<QLabel>(&dialog, "infoLabel");
    QCOMPARE(TestSupport::shownLabelText(info), expectedInfo(1, 1, *tm));
}

void TestGlobalTmBrowser::rowLimit_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("limited");
    QTest::newRow("below") << 4999 << false;
    // Exactly 5000 entries count as limited although none is left out: the note appears as soon as
    // the table is full. With 5001 the line reads "5000 of 5001" plus the note.
    QTest::newRow("exactly") << 5000 << true;
    QTest::newRow("above") << 5001 << true;
}

void TestGlobalTmBrowser::rowLimit()
{
    QFETCH(int, entries);
    QFETCH(bool, limited);
    auto tm = openMemory();
    fill(*tm, "en", "de", entries);

    GlobalTmBrowserDialog dialog(tm, nullptr);
    QTRY_VERIFY(!dialog.isReading());
    const int shown = qMin(entries, 5000);
    QCOMPARE(dialog.table()->rowCount(), shown);
    QString expected = expectedInfo(shown, entries, *tm);
    if (limited)
        expected += QStringLiteral("  |  limited to 5000 - refine the search");
    QCOMPARE(infoText(&dialog), expected);
}

// The deletion count is what removeSelected() should return, so 0 also stands for a declined
// question.
void TestGlobalTmBrowser::deleteAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("deleted");
    QTest::newRow("no") << int(QMessageBox::No) << 0;
    QTest::newRow("yes") << int(QMessageBox::Yes) << 2;
}

void TestGlobalTmBrowser::deleteAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(int, deleted);
    auto tm = openMemory();
    fill(*tm, "en", "de", 4);

    GlobalTmBrowserDialog dialog(tm, nullptr);
    QTRY_VERIFY(!dialog.isReading());
    // A title of its own shows that the question takes over the window's title.
    dialog.setWindowTitle("Browser");
    // Two rows with a gap between them, so deleting a contiguous range would be noticed. Their
    // texts are read now, because the rows move up after a deletion.
    selectRows(dialog.table(), {0, 2});
    const QString first = dialog.table()->item(0, 1)->text();
    const QString third = dialog.table()->item(2, 1)->text();

    TestSupport::DialogDriver driver;
    // Queued beforehand, as removeSelected() returns only after the question has been answered.
    driver.pushMessageBox(QMessageBox::StandardButton(answer));
    QCOMPARE(dialog.removeSelected(true), deleted);
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{"Browser"});
    QCOMPARE(driver.texts.value(0), QString("Delete 2 selected entries from the global translation memory?\n"
                                            "This affects all projects that use it and cannot be undone."));

    // Asks the memory itself, before the dialog has finished reading again.
    QCOMPARE(tm->totalCount(), 4 - deleted);
    QTRY_VERIFY(!dialog.isReading());
    QCOMPARE(dialog.table()->rowCount(), 4 - deleted);
    QCOMPARE(infoText(&dialog), expectedInfo(4 - deleted, 4 - deleted, *tm));
    const QStringList left = column(dialog.table(), 1);
    QCOMPARE(left.contains(first), deleted == 0);
    QCOMPARE(left.contains(third), deleted == 0);
}

// When the last entries of the chosen pair are deleted, the pair leaves the list and the view must
// not stay filtered by it.
void TestGlobalTmBrowser::deletingAPairFallsBackToAll()
{
    auto tm = openMemory();
    QVERIFY(tm->upsert("en", "de", "one", "eins"));
    QVERIFY(tm->upsert("en", "fr", "one", "un"));
    QVERIFY(tm->upsert("en", "fr", "two", "deux"));

    GlobalTmBrowserDialog dialog(tm, nullptr);
    QTRY_VERIFY(!dialog.isReading());
    auto* combo = child<QComboBox>(&dialog, "pairsCombo");
    combo->setCurrentIndex(2); // en → fr
    QTRY_VERIFY(!dialog.isReading());
    QCOMPARE(dialog.table()->rowCount(), 2);
    dialog.table()->selectAll();
    QCOMPARE(dialog.removeSelected(false), 2);

    QTRY_VERIFY(!dialog.isReading());
    // What remains is the entry for all pairs and "en → de". The former index 2 no longer exists,
    // so the choice goes back to 0.
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(column(dialog.table(), 2), QStringList{"eins"});
}

void TestGlobalTmBrowser::nothingSelectedAsksNothing()
{
    auto tm = openMemory();
    fill(*tm, "en", "de", 2);
    GlobalTmBrowserDialog dialog(tm, nullptr);
    QTRY_VERIFY(!dialog.isReading());
    dialog.table()->clearSelection();

    TestSupport::DialogDriver driver;
    // This answer is meant to stay unused: one still pending after the short wait means that no
    // question was opened.
    driver.pushMessageBox(QMessageBox::Yes);
    QCOMPARE(dialog.removeSelected(true), 0);
    QTest::qWait(50);
    QCOMPARE(driver.pending(), 1);
    QCOMPARE(tm->totalCount(), 2);
}

// Key events depend on the focus, so this test shows the dialog and waits for its window to become
// active.
void TestGlobalTmBrowser::deleteKeyOnlyInTable()
{
    auto tm = openMemory();
    fill(*tm, "en", "de", 3);
    GlobalTmBrowserDialog dialog(tm, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTRY_VERIFY(!dialog.isReading());

    // In the search field Del edits the text and leaves the entries alone.
    auto* search = child<QLineEdit>(&dialog, "searchEdit");
    search->setFocus();
    search->setText("abc");
    // With the cursor behind "a", Del removes the "b" and leaves "ac". The selected row makes sure
    // that a key reaching the table would have something to delete.
    search->setCursorPosition(1);
    selectRows(dialog.table(), {0});
    TestSupport::DialogDriver driver;
    // Stays queued through the first half of the test and answers the question in the second half.
    driver.pushMessageBox(QMessageBox::Yes);
    QTest::keyClick(search, Qt::Key_Delete);
    QCOMPARE(search->text(), QString("ac"));
    QTest::qWait(50);
    QCOMPARE(driver.pending(), 1);
    QCOMPARE(tm->totalCount(), 3);

    // In the table it deletes the selection after the question.
    search->clear();
    // The timer comes first: the cleared text starts its read only after the delay, and until then
    // isReading() may be false with the old filter still in force.
    QTRY_VERIFY(!dialog.findChild<QTimer*>()->isActive());
    QTRY_VERIFY(!dialog.isReading());
    QCOMPARE(dialog.table()->rowCount(), 3);
    dialog.table()->setFocus();
    selectRows(dialog.table(), {0});
    // Sent later from the event loop because the key opens a question, and a direct keyClick()
    // would return only after the answer. The focus widget is looked up at that time, too.
    QTimer::singleShot(0, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete); });
    QVERIFY(driver.waitDone());
    QTRY_COMPARE(tm->totalCount(), 2);
    QTRY_COMPARE(dialog.table()->rowCount(), 2);
}

MARLOVEX_TEST_MAIN(TestGlobalTmBrowser)
#include "tst_globaltmbrowser.moc"
