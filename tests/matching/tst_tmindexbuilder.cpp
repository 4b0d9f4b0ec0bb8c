#include "TmIndexBuilder.h"

#include "LockHolder.h"
#include "SideConnection.h"
#include "TestSupport.h"
#include "TmCandidateIndex.h"

#include <QtTest>

using Marlovex::TmIndexBuilder;

class TestTmIndexBuilder : public QObject
{
    Q_OBJECT

private:
    // A memory file with the pair's rows 1 to 3, the third deleted again.
    QString memoryFile(const QString& name)
    {
        const QString path = TestSupport::tempFolder() + QLatin1Char('/') + name;
        TestSupport::SideConnection raw(path);
        const bool made = raw.run(QStringLiteral(
                              "CREATE TABLE tm(id INTEGER PRIMARY KEY AUTOINCREMENT, src_lang TEXT NOT NULL, "
                              "tgt_lang TEXT NOT NULL, source TEXT NOT NULL, target TEXT NOT NULL, "
                              "updated_at TEXT NOT NULL, UNIQUE(src_lang, tgt_lang, source))"))
            && raw.run(QStringLiteral("INSERT INTO tm(src_lang, tgt_lang, source, target, updated_at) VALUES "
                                      "('en', 'de', 'b second', 'x', 'now'), ('en', 'de', 'a first', 'y', 'now'), "
                                      "('en', 'de', 'c third', 'z', 'now')"))
            && raw.run(QStringLiteral("DELETE FROM tm WHERE id = 3"));
        return made ? path : QString();
    }

private slots:
    void readsRowsInSourceOrder();
    void stopsWithoutWaitingForALock();
};

// What the lookups build on: the largest row id read, and the rows in source order.
void TestTmIndexBuilder::readsRowsInSourceOrder()
{
    const QString path = memoryFile(QStringLiteral("builder-read.sqlite"));
    QVERIFY(!path.isEmpty());
    TmIndexBuilder builder(path, QStringLiteral("en"), QStringLiteral("de"));
    const auto index = builder.takeRead();
    QVERIFY(index);
    QCOMPARE(index->liveCount(), 2);
    QCOMPARE(index->source(0), QStringLiteral("a first"));
    QCOMPARE(builder.maxRowidRead(), qint64(2));
    QVERIFY(builder.readInSourceOrder());
}

// A build that waits for another program's lock stops at once when it is no longer wanted (a
// memory attached again, a project closed), rather than when the lock is let go.
void TestTmIndexBuilder::stopsWithoutWaitingForALock()
{
    const QString path = memoryFile(QStringLiteral("builder-locked.sqlite"));
    QVERIFY(!path.isEmpty());
    TestSupport::LockHolder lock(path, QStringLiteral("exclusive"), 3.0);
    QVERIFY(lock.locked());
    {
        TmIndexBuilder builder(path, QStringLiteral("en"), QStringLiteral("de"));
        QTest::qSleep(300);
        QVERIFY(!builder.finished());
    }
    QVERIFY(lock.holding());
    QVERIFY(lock.waitReleased());
}

MARLOVEX_TEST_MAIN(TestTmIndexBuilder)

#include "tst_tmindexbuilder.moc"
