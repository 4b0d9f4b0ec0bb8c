/*
 * Lists memory records on a worker thread, over an SQLite connection that only this thread uses.
 * start() ends the previous read and launches run(), which passes rows through hand() into a
 * Progress guarded by the mutex, and take() moves out what has gathered. The row loop and SQLite's
 * busy and progress handlers look at one atomic stop flag, so stop() can join without sitting out
 * a long query or a lock. start() and stop() touch the thread object without the mutex and must
 * not overlap.
 */
#include "TmRecordReader.h"

#include "StoreHelpers.h"

#include <sqlite3.h>

#include <chrono>

namespace Marlovex {

namespace {

// As long as the store's own connections wait for a lock, in steps short enough to stop promptly.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kBusyStepMs = 10;
// Virtual machine steps between two looks at the stop flag.
constexpr int kStepsPerCheck = 1000;

// The pointer must be the address of the reader's stopping flag, as run() registers it with both
// handlers.
const std::atomic<bool>& flag(void* stopping)
{
    return *static_cast<const std::atomic<bool>*>(stopping);
}

// SQLite's own busy timeout sleeps on through an interrupt.
int waitForLock(void* stopping, int attempts)
{
    // SQLite counts the earlier calls for the same lock: attempts 0 to 499 sleep 10 ms each, and
    // at 500 the product reaches 5000, where 0 makes the statement fail as busy.
    if (flag(stopping).load() || attempts * kBusyStepMs >= kBusyTimeoutMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyStepMs));
    // Looked at again, so that a stop during the sleep does not lead to one more try.
    return flag(stopping).load() ? 0 : 1;
}

// Non-zero ends the running statement with SQLITE_INTERRUPT. Unlike sqlite3_interrupt, it also
// reaches a statement that starts just after the stop.
int stopRequested(void* stopping)
{
    return flag(stopping).load() ? 1 : 0;
}

// A prepared statement that remembers failure in ok. After the first failure bind() and next() do
// nothing, so a caller can run through all its steps and look at ok once at the end.
class Statement
{
public:
    Statement(sqlite3* db, const QString& text)
    {
        // The length is given in bytes, two for each UTF-16 unit. A failed prepare leaves the
        // statement null, which sqlite3_finalize accepts.
        ok = sqlite3_prepare16_v2(db, text.utf16(), int(text.size() * 2), &statement, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Texts are bound as the driver binds them.
    void bind(int position, const QString& value)
    {
        ok = ok && sqlite3_bind_text16(statement, position, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT)
                == SQLITE_OK;
    }
    void bind(int position, int value) { ok = ok && sqlite3_bind_int(statement, position, value) == SQLITE_OK; }

    // True for a row; false at the end or on failure (then ok is false).
    bool next()
    {
        if (!ok)
            return false;
        const int result = sqlite3_step(statement);
        ok = result == SQLITE_ROW || result == SQLITE_DONE;
        return result == SQLITE_ROW;
    }

    // As the driver reads a text column.
    QString text(int column) const
    {
        // The text is fetched before its size: this call converts the value to UTF-16, and the
        // byte count, halved into characters, then belongs to that form.
        const void* characters = sqlite3_column_text16(statement, column);
        return QString(static_cast<const QChar*>(characters), sqlite3_column_bytes16(statement, column) / 2);
    }
    qint64 number(int column) const { return sqlite3_column_int64(statement, column); }

    bool ok = false;

private:
    sqlite3_stmt* statement = nullptr;
};

bool readCount(sqlite3* db, int* count)
{
    Statement statement(db, QStringLiteral("SELECT COUNT(*) FROM tm"));
    if (statement.next())
        *count = int(statement.number(0));
    return statement.ok;
}

bool readPairs(sqlite3* db, QList<std::pair<QString, QString>>* pairs)
{
    Statement statement(db, QStringLiteral("SELECT DISTINCT src_lang, tgt_lang FROM tm ORDER BY 1, 2"));
    while (statement.next())
        pairs->append({statement.text(0), statement.text(1)});
    return statement.ok;
}

} // namespace

TmRecordReader::TmRecordReader(std::function<void()> notify)
    : notify(std::move(notify))
{
}

TmRecordReader::~TmRecordReader()
{
    stop();
}

void TmRecordReader::start(const QString& file, const TmRecordQuery& query)
{
    stop();
    // Cleared only after stop() has joined the old thread, which could otherwise miss its stop and
    // read on.
    stopping.store(false);
    // File and query are captured by value, since the caller's objects may be gone while the
    // thread runs.
    worker = std::thread([this, file, query] { run(file, query); });
}

void TmRecordReader::stop()
{
    stopping.store(true);
    if (worker.joinable())
        worker.join();
    // Once the thread is joined nothing can add to pending, so rows of the stopped read cannot
    // turn up in the next one.
    const std::lock_guard<std::mutex> guard(lock);
    pending = Progress();
    notified = false;
}

TmRecordReader::Progress TmRecordReader::take()
{
    const std::lock_guard<std::mutex> guard(lock);
    Progress taken = std::move(pending);
    // Moving leaves flags and numbers as they were; without the reset a finished read would be
    // reported again.
    pending = Progress();
    notified = false;
    return taken;
}

// Applies a change under the mutex and wakes the taker at most once per take(): three rows handed
// over before it cause one notify. The call comes after the mutex is released, since take() needs
// the same mutex.
void TmRecordReader::hand(const std::function<void(Progress&)>& change)
{
    bool wake = false;
    {
        const std::lock_guard<std::mutex> guard(lock);
        change(pending);
        wake = !notified;
        notified = true;
    }
    if (wake && notify)
        notify();
}

void TmRecordReader::run(const QString& file, const TmRecordQuery& query)
{
    sqlite3* db = nullptr;
    const bool opened = !file.isEmpty()
        && sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            == SQLITE_OK;
    bool ok = opened;
    if (opened) {
        // The flag outlives the connection, because the destructor joins this thread first.
        sqlite3_busy_handler(db, waitForLock, &stopping);
        sqlite3_progress_handler(db, kStepsPerCheck, stopRequested, &stopping);
    }
    // One read transaction: the count and the pairs belong to the rows shown.
    ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && readRecords(db, query);
    int total = 0;
    ok = ok && readCount(db, &total);
    QList<std::pair<QString, QString>> pairs;
    ok = ok && (!query.withPairs || readPairs(db, &pairs));
    QString error;
    if (!ok)
        error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("the memory has no file");
    // Closed after the error text is copied, as the text belongs to the connection. Closing also
    // ends the read transaction, and the helpers have finalized their statements by then.
    sqlite3_close(db);
    // A stopped statement looks like a failure here, so nothing is reported for it.
    if (stopping.load())
        return;
    hand([&](Progress& progress) {
        progress.finished = true;
        progress.ok = ok;
        progress.error = error;
        progress.totalCount = total;
        progress.pairsRead = ok && query.withPairs;
        progress.pairs = pairs;
    });
}

bool TmRecordReader::readRecords(sqlite3* db, const TmRecordQuery& query)
{
    QStringList texts;
    Statement statement(db, TranslationMemory::recordsStatement(query.sourceLanguage, query.targetLanguage,
                                                                query.filter, &texts));
    int position = 1;
    // The texts come in the order of the placeholders, with the limit last. Two languages and a
    // filter give four texts at positions 1 to 4, and the limit goes to 5.
    for (const QString& text : texts)
        statement.bind(position++, text);
    statement.bind(position, query.limit);
    while (statement.next() && !stopping.load()) {
        TmRecord record;
        record.id = statement.number(0);
        record.srcLang = statement.text(1);
        record.tgtLang = statement.text(2);
        record.source = statement.text(3);
        record.target = statement.text(4);
        record.updatedAt = ProjectInternal::fromStoredTime(statement.text(5));
        hand([&record](Progress& progress) { progress.records.append(std::move(record)); });
    }
    return statement.ok;
}

} // namespace Marlovex
