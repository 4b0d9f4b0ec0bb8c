#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace Marlovex {

class TmCandidateIndex;

// Prepares the index of one language pair of a memory file on a thread of its own, through a
// read-only connection of its own, so that the first lookup finds it ready or waits only for
// what is left.
class TmIndexBuilder
{
public:
    // file: the database file as SQLite names it (absolute).
    TmIndexBuilder(const QString& file, const QString& sourceLanguage, const QString& targetLanguage);
    // Stops a build that is still running.
    ~TmIndexBuilder();
    TmIndexBuilder(const TmIndexBuilder&) = delete;
    TmIndexBuilder& operator=(const TmIndexBuilder&) = delete;

    // Waits for the build. The index as it was read, whatever was committed since; null when the
    // read failed.
    std::shared_ptr<TmCandidateIndex> takeRead();
    // Whether takeRead() would return at once.
    bool finished() const { return done.load(std::memory_order_acquire); }
    // After takeRead: the largest row id read, and whether the rows came in source order.
    qint64 maxRowidRead() const { return readMaxRowid; }
    bool readInSourceOrder() const { return readSourceOrder; }
    // Known once taken: the build failed for lack of memory (or of a thread to run on). What it had
    // allocated is given back; reading the memory again would only fail the same way.
    bool ranOutOfMemory() const { return outOfMemory; }

private:
    static int waitForLock(void* self, int attempts);
    void run();
    void build();
    void giveUp();

    QString file;
    QString sourceLanguage;
    QString targetLanguage;
    std::shared_ptr<TmCandidateIndex> index;
    bool read = false;
    bool outOfMemory = false;
    qint64 readMaxRowid = 0;
    bool readSourceOrder = false;
    // Guards connection against an interrupt while it opens or closes.
    std::mutex lock;
    sqlite3* connection = nullptr;
    std::atomic<bool> stopped{false};
    std::atomic<bool> done{false};
    std::thread worker;
};

} // namespace Marlovex
