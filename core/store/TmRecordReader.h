#pragma once

#include "TranslationMemory.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

struct sqlite3;

namespace Marlovex {

// What a browser of the global memory lists: the rows of TranslationMemory::records(), the
// number of all entries and, when asked for, the language pairs.
struct TmRecordQuery
{
    QString sourceLanguage;
    QString targetLanguage;
    QString filter;
    int limit = 0;
    bool withPairs = false;
};

// Reads what a query asks for on a thread of its own, through a read-only connection of its own
// and inside one read transaction, so that the window that asked can go on meanwhile. A new read
// stops the one before it: only the newest hands anything over.
class TmRecordReader
{
public:
    // What the read has handed over since the last take().
    struct Progress
    {
        QList<TmRecord> records;
        // The rest only once the read has ended.
        bool finished = false;
        bool ok = false;
        QString error;
        int totalCount = 0;
        bool pairsRead = false;
        QList<std::pair<QString, QString>> pairs;
    };

    // notify is called on the reading thread when take() has something new, once until the next
    // take(); it must not wait for the thread that takes.
    explicit TmRecordReader(std::function<void()> notify);
    // Stops a read that still runs.
    ~TmRecordReader();
    TmRecordReader(const TmRecordReader&) = delete;
    TmRecordReader& operator=(const TmRecordReader&) = delete;

    // Stops the read that runs and starts this one. file: the database file as SQLite names it.
    void start(const QString& file, const TmRecordQuery& query);
    // Stops the read that runs, also while it waits for another program's lock; nothing more of
    // it is handed over.
    void stop();
    Progress take();

private:
    void run(const QString& file, const TmRecordQuery& query);
    bool readRecords(sqlite3* db, const TmRecordQuery& query);
    void hand(const std::function<void(Progress&)>& change);

    std::function<void()> notify;
    std::mutex lock;
    Progress pending;
    bool notified = false;
    // Read by the connection's busy and progress handlers.
    std::atomic<bool> stopping{false};
    std::thread worker;
};

} // namespace Marlovex
