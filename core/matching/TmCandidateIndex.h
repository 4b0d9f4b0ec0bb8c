#pragma once

#include "Similarity.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;

namespace Marlovex {

// Memory entries prepared once for many lookups. An entry keeps its row id, its source as
// UTF-8 and its words as numbers; the target stays in the file and is read back by row id for
// the few entries a lookup returns. Beside the entries: an inverted index from word to entries
// and the short entries by length. A search visits exactly the entries that score at least
// the needed value, without computing the score of entries that cannot reach it.
class TmCandidateIndex
{
public:
    struct Entry
    {
        // The source in the encoding of encode(); not terminated.
        const char* text = nullptr;
        // Its tokenCount word numbers in 16-bit units: a number below 2^15 in one unit, a larger
        // one in two, the first with its top bit set.
        const quint16* tokens = nullptr;
        qint64 rowid = -1;
        qint32 bytes = 0;
        // In UTF-16 code units, of the source and of its lower-case form.
        qint32 length = 0;
        qint32 lowerLength = 0;
        qint32 tokenCount = 0;
        quint32 hash = 0;
        bool removed = false;
    };

    // Prepares entries on helper threads while the caller is still reading them: each helper
    // fills a part of its own, and finish() joins the parts in the order the entries were given
    // and prepares the word lists. The index is usable only once finish() has returned. A helper
    // that runs out of memory, or cannot be started, fails add() or finish() on the caller's
    // thread with its std::bad_alloc or std::system_error.
    class Feeder
    {
    public:
        explicit Feeder(TmCandidateIndex* index);
        ~Feeder();
        Feeder(const Feeder&) = delete;
        Feeder& operator=(const Feeder&) = delete;

        // The source in the encoding of encode().
        void add(qint64 rowid, const char* text, int bytes);
        void finish();
        // Stops the helpers without preparing what they have, after a failed or stopped read.
        void abandon();

    private:
        struct Batch
        {
            std::vector<char> text;
            std::vector<qint64> rowids;
            std::vector<int> ends;
            size_t number = 0;
        };
        void start();
        void hand();
        void join();
        void run(int part);

        TmCandidateIndex* index;
        Batch filling;
        std::deque<Batch> queue;
        // Per batch, in the order given: the part that prepared it and its number of entries.
        std::vector<std::pair<int, int>> batches;
        std::vector<std::unique_ptr<TmCandidateIndex>> parts;
        std::mutex lock;
        // Guards the index's words, which the helpers number together.
        std::mutex wordLock;
        std::condition_variable ready;
        // The reader waits for room in the queue.
        std::condition_variable room;
        bool done = false;
        bool started = false;
        // Helpers that have ended; before done is set only a failed one ends.
        int stoppedHelpers = 0;
        std::vector<std::future<void>> workers;
    };

    TmCandidateIndex();
    ~TmCandidateIndex();
    // The lookup tables point into the stored texts.
    TmCandidateIndex(const TmCandidateIndex&) = delete;
    TmCandidateIndex& operator=(const TmCandidateIndex&) = delete;

    // Called with the entry number and its exact score.
    using Visitor = std::function<void(int entry, double score)>;

    // Adds an entry after the others; returns its number.
    int append(qint64 rowid, const QString& source);
    int appendEncoded(qint64 rowid, const char* text, int bytes);
    // Ranks the words and lists the entries so far under their rarest words; entries appended
    // later are listed on their own. Lookups need it.
    void finish();
    // The entry is no longer found or visited.
    void remove(int entry);
    void setRowid(int entry, qint64 rowid);

    // Number of the entry with exactly this source text, -1 when there is none.
    int find(const QString& source) const;
    int findEncoded(const char* text, int bytes) const;
    // Every entry with exactly this source text, in entry order: rows whose stored bytes differ
    // can read back as the same text.
    std::vector<int> findAll(const QString& source) const;
    const Entry& at(int entry) const { return entries[size_t(entry)]; }
    QString source(int entry) const;
    // Entries appended, removed ones included.
    int size() const { return int(entries.size()); }
    int liveCount() const { return int(entries.size()) - removedCount; }

    // Visits every entry whose source is not the query's own text, that passes the length
    // pre-filter at threshold, and whose score is at least threshold and at least *needed.
    // The visitor may raise *needed while the search runs; threshold must be above 0.
    void search(const SimilarityText& query, double threshold, const double* needed, const Visitor& visit) const;

    // UTF-8 in which a lone surrogate is written like a code point of its own, so that two texts
    // are equal exactly when their encodings are, and byte order is code point order.
    static QByteArray encode(const QString& text);
    static QString decode(const char* text, int bytes);
    // Byte order of the two entries' sources, the order of SQLite's binary collation.
    bool sourceLess(int a, int b) const;
    // Whether the entries came in source order, so that an entry appended later can be visited
    // in its place by comparing sources.
    bool inSourceOrder() const;
    // The largest row id of any entry, removed ones included; 0 when there is none.
    qint64 maxRowid() const;

    // Reads the row id and source of every memory row of the language pair, in the order in
    // which "SELECT source, target FROM tm WHERE src_lang=? AND tgt_lang=?" returns them, and
    // prepares them. False with the driver's message when the read fails. Running out of memory
    // (or of threads) ends it with the standard library's exception, on the caller's thread.
    static bool load(const QSqlDatabase& db, const QString& sourceLanguage, const QString& targetLanguage,
                     TmCandidateIndex* index, QString* error);
    static bool load(sqlite3* db, const QString& sourceLanguage, const QString& targetLanguage,
                     TmCandidateIndex* index, QString* error);
    // The row ids and sources (in the encoding of encode()) of the pair's rows with a row id above
    // after, in row id order, at most limit of them (-1: all); false with SQLite's message when the read
    // fails. Rows are never given a row id below one already used, so these are every row added
    // since the rows up to after were read.
    static bool readAfter(sqlite3* db, const QString& sourceLanguage, const QString& targetLanguage, qint64 after,
                          int limit, std::vector<std::pair<qint64, QByteArray>>* rows, QString* error);
    // The connection's SQLite handle, null when the driver is not SQLite.
    static sqlite3* sqliteHandle(const QSqlDatabase& db);

private:
    struct Arena;
    struct Query;

    // Large blocks are pages of their own, so that freeing a large index gives its memory back
    // to the system at once instead of leaving it in the heap beside the next build.
    static void* allocateBlock(size_t bytes);
    static void releaseBlock(void* block, size_t bytes);
    template<typename T>
    struct PageAllocator
    {
        using value_type = T;
        PageAllocator() = default;
        template<typename U>
        PageAllocator(const PageAllocator<U>&)
        {
        }
        T* allocate(size_t count) { return static_cast<T*>(allocateBlock(count * sizeof(T))); }
        void deallocate(T* block, size_t count) { releaseBlock(block, count * sizeof(T)); }
        template<typename U>
        bool operator==(const PageAllocator<U>&) const
        {
            return true;
        }
        template<typename U>
        bool operator!=(const PageAllocator<U>&) const
        {
            return false;
        }
    };

    void searchCharacters(const SimilarityText& query, const Query& prepared, double threshold, const double* needed,
                          const Visitor& visit) const;
    void searchTokens(const Query& prepared, double threshold, const double* needed, const Visitor& visit) const;
    // The steps of a word-by-word search: the query's words counted for pairing (and forgotten
    // again), the entries listed under its rarest words gathered, then scored.
    void countQueryWords(const Query& prepared) const;
    void forgetQueryWords(const Query& prepared) const;
    void searchListed(const Query& prepared, double threshold, const double* needed, const Visitor& visit) const;
    void startVisit() const;
    void gatherListed(size_t id, quint32 level, std::vector<quint32>* gathered) const;
    void scoreGathered(const std::vector<quint32>& gathered, const Query& prepared, double threshold,
                       const double* needed, const Visitor& visit) const;
    // What scoring one candidate writes: per word, how many of the candidate's words were paired
    // with it (zero again between candidates), and the candidate's word numbers.
    struct ScoringTables
    {
        std::vector<qint32> paired;
        std::vector<qint32> tokens;
    };
    // Scores one entry word by word when it can reach the needed score.
    void scoreTokens(int number, const Query& prepared, double threshold, const double* needed,
                     const Visitor& visit) const;
    // The entry's word-by-word score when it is at least required (itself at least threshold),
    // else -1. Writes nothing but the tables, so that helpers with tables of their own may score
    // entries side by side.
    double tokenScore(int number, const Query& prepared, double threshold, double required,
                      ScoringTables* tables) const;
    // Scores the candidates from begin to end against required and keeps the hits in list order.
    void scoreRange(const std::vector<quint32>& gathered, size_t begin, size_t end, const Query& prepared,
                    double threshold, double required, ScoringTables* tables,
                    std::vector<std::pair<quint32, double>>* hits) const;
    // The score of the entry's word numbers against the query's when their words can pair well
    // enough and the distance stays within allowance, else -1; pairedWith as in ScoringTables.
    template<typename Number>
    double pairedScore(const Number* query, int queryTokens, const Number* tokens, int count, int allowance,
                       double required, qint32* pairedWith) const;
    // The entry's word numbers.
    void tokensOf(const Entry& entry, std::vector<qint32>* out) const;
    // Calls fn(k) for k from begin to end with the entries and words of the next candidates
    // fetched ahead.
    template<typename Fn>
    void forEachFetchedAhead(const std::vector<quint32>& gathered, size_t begin, size_t end, const Fn& fn) const;
    QString lowerSource(const Entry& entry) const;

    int findWord(const char* text, int bytes) const;
    int addWord(const char* text, int bytes);
    // A part's word numbered in the index it is prepared for.
    qint32 sharedNumber(int word);
    void addToken(int number, int id);
    void insertSource(int number);
    // Puts an appended entry into the lookup tables.
    void place(int number);
    // Takes over the entries of parts prepared on their own, in the order of the batches.
    void absorb(std::vector<std::unique_ptr<TmCandidateIndex>>& parts, const std::vector<std::pair<int, int>>& batches);
    void listedWords(int number, std::vector<std::pair<qint32, quint32>>* out) const;
    // The steps of finish().
    void rankWords();
    void listEntries();
    void placeLists(std::vector<std::vector<size_t>>* counts);
    qint64 orderOf(int word) const;

    std::vector<Entry, PageAllocator<Entry>> entries;
    std::unique_ptr<Arena> texts;
    std::unique_ptr<Arena> tokenStore;
    std::vector<std::unique_ptr<Arena>> absorbed;
    // A part only prepares entries; the index that absorbs it makes the lookup tables. Its
    // entries hold the word numbers of that index, which the parts share under the lock: each
    // part's words map to them.
    bool part = false;
    TmCandidateIndex* sharedWords = nullptr;
    std::mutex* sharedWordLock = nullptr;
    std::vector<qint32> sharedNumbers;
    int removedCount = 0;

    // Words: their UTF-8 texts with the first eight bytes as a number, how many entries hold
    // them while appending (and the last one counted), and an open-addressing table of
    // (hash << 32 | word number + 1).
    struct Word
    {
        quint64 prefix = 0;
        const char* text = nullptr;
        qint32 bytes = 0;
        qint32 entries = 0;
        qint32 lastEntry = -1;
    };
    std::unique_ptr<Arena> wordTexts;
    std::vector<Word> words;
    std::vector<quint64> wordSlots;

    // Open-addressing table of entry numbers + 1 by source.
    std::vector<quint32> sourceSlots;
    int sourceUsed = 0;

    // After finish(): a fixed order of the words, rarest first, and per word the entries that
    // hold it among their rarest words, packed with how far up the word sits. The lists of the
    // entries present at finish() lie one after the other (word w's from listStart[w] up to
    // listStart[w + 1]); entries placed later are listed in laterLists.
    bool finished = false;
    // Whether entries are listed under words at all (entry numbers fit the packing).
    bool listed = false;
    int rankedWords = 0;
    std::vector<qint32> rank;
    std::vector<quint32, PageAllocator<quint32>> lists;
    std::vector<size_t> listStart;
    std::unordered_map<qint32, std::vector<quint32>> laterLists;

    // Entries of at most the character-mode length, by lower-case length: all of them, and
    // those with at most the character-mode number of words.
    std::vector<std::vector<qint32>> shortByLength;
    std::vector<std::vector<qint32>> fewWordsByLength;

    std::vector<qint32> scratch;
    std::vector<char> lowered;
    mutable std::vector<quint32> seen;
    // Occurrences of each word in the query; the caller's scoring tables, and those of each helper
    // that scores beside it.
    mutable std::vector<qint32> queryCount;
    mutable ScoringTables callerTables;
    mutable std::vector<ScoringTables> helperTables;
    mutable quint32 stamp = 0;
};

} // namespace Marlovex
