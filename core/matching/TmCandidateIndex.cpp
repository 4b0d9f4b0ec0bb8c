#include "TmCandidateIndex.h"

#include "EditDistance.h"

#include <QScopeGuard>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>

namespace Marlovex {

namespace {

// Keeps the rounding of the bounds below on the side of visiting too many entries.
constexpr double kBoundSlack = 1e-7;
// Entries are listed under the words that a score of this much needs; lookups at lower
// thresholds go through every entry.
constexpr double kIndexedScore = 0.5;
// A listed entry carries in its top bits how high a score may be before the word no longer
// counts among its rarest ones, in steps of (1 - kIndexedScore) / kTopLevel.
constexpr int kLevelShift = 28;
constexpr quint32 kEntryMask = (quint32(1) << kLevelShift) - 1;
constexpr int kTopLevel = 15;
constexpr quint32 kTombstone = 0xFFFFFFFFu;
constexpr size_t kFirstChunk = size_t(64) << 10;
// Blocks from this size on are mapped on their own.
constexpr size_t kMappedBlock = size_t(256) << 10;
constexpr size_t kLargestChunk = size_t(64) << 20;
constexpr size_t kFeederBatch = 4096;
// The reader waits while this many batches wait for the helpers: it may run well ahead, so that
// its read transaction (which holds back other connections' commits) ends soon, but the read
// text does not pile up without end.
constexpr size_t kQueuedBatches = 64;
// Texts of at most this many words have their rarest words picked by insertion.
constexpr int kInsertedTokens = 64;
// Below this many entries the word lists are made on the calling thread alone.
constexpr int kHelpedEntries = 5000;
// From this many candidates of one list on, helpers score them side by side.
constexpr size_t kSharedCandidates = 2048;
// Word numbers from this one on take two 16-bit units; numbers stay below kMostWords.
constexpr qint32 kWideWord = qint32(1) << 15;
constexpr qint32 kMostWords = qint32(1) << 30;

int helperCount()
{
    return std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 4);
}

// Runs fn(0) .. fn(count - 1), fn(0) on the calling thread, and returns when all have. A helper
// that fails (out of memory) fails the call on the calling thread, through its future; so does a
// helper that cannot be started. Either way no helper is still running when the call returns.
template<typename Fn>
void runHelpers(int count, const Fn& fn)
{
    std::vector<std::future<void>> helpers;
    helpers.reserve(size_t(std::max(count - 1, 0)));
    for (int i = 1; i < count; ++i)
        helpers.push_back(std::async(std::launch::async, [&fn, i] { fn(i); }));
    fn(0);
    for (std::future<void>& helper : helpers)
        helper.get();
}

bool isAscii(const char* text, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

inline void prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

quint64 prefixOf(const char* text, int bytes)
{
    quint64 v = 0;
    std::memcpy(&v, text, size_t(std::min(bytes, 8)));
    return v;
}

quint64 hashBytes(const char* text, int bytes)
{
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(bytes);
    while (bytes >= 8) {
        quint64 v;
        std::memcpy(&v, text, 8);
        h = (h ^ v) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
        text += 8;
        bytes -= 8;
    }
    quint64 v = 0;
    std::memcpy(&v, text, size_t(bytes));
    h = (h ^ v) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 32;
    return h;
}

bool tooDifferentInLength(int a, int b, double threshold)
{
    return double(std::max(a, b)) * threshold * 0.5 > double(std::min(a, b));
}

// Fewest words of a text of n words that a score of at least s must share with the other text.
int neededShared(double s, int n)
{
    return std::max(1, int(std::ceil(s * double(n) - kBoundSlack)));
}

// The level from which listed entries must be visited for a score of s (conservatively low).
quint32 lowestLevel(double s)
{
    const double level = std::floor((s - 2.0 * kBoundSlack - kIndexedScore) / (1.0 - kIndexedScore) * kTopLevel);
    return quint32(std::clamp(level, 0.0, double(kTopLevel)));
}

// Open-addressing tables stay at most three quarters full.
bool overLoaded(size_t items, size_t slotCount)
{
    return items * 4 > slotCount * 3;
}

size_t slotCountFor(size_t items)
{
    size_t size = 16;
    while (overLoaded(items, size))
        size *= 2;
    return size;
}

// Gives the pages of a mapped block from its start up to `used` bytes back to the system, beyond
// those given back before (*released bytes); they read as zero afterwards.
void releaseUsedPages(const void* block, size_t blockBytes, size_t used, size_t* released)
{
#ifdef Q_OS_UNIX
    if (blockBytes < kMappedBlock)
        return;
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t end = used / page * page;
    if (end <= *released)
        return;
    madvise(static_cast<char*>(const_cast<void*>(block)) + *released, end - *released, MADV_DONTNEED);
    *released = end;
#else
    (void)block;
    (void)blockBytes;
    (void)used;
    (void)released;
#endif
}

} // namespace

// Chunks double in size up to kLargestChunk, so that a small index stays small and a large one
// has few chunks.
struct TmCandidateIndex::Arena
{
    explicit Arena(size_t firstChunk)
        : chunk(firstChunk)
    {
    }
    ~Arena()
    {
        for (const auto& [block, size] : chunks)
            releaseBlock(block, size);
    }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    char* allocate(size_t bytes, size_t align)
    {
        used = (used + align - 1) & ~(align - 1);
        if (chunks.empty() || used + bytes > chunks.back().second) {
            const size_t size = std::max(chunk, bytes);
            // Room for the block first: a block is never lost to a failed append.
            chunks.reserve(chunks.size() + 1);
            chunks.emplace_back(static_cast<char*>(allocateBlock(size)), size);
            used = 0;
            chunk = std::min(chunk * 2, std::max(chunk, kLargestChunk));
        }
        char* place = chunks.back().first + used;
        used += bytes;
        return place;
    }

    size_t chunk;
    size_t used = 0;
    std::vector<std::pair<char*, size_t>> chunks;
};

void* TmCandidateIndex::allocateBlock(size_t bytes)
{
#ifdef Q_OS_UNIX
    if (bytes >= kMappedBlock) {
        void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            qBadAlloc();
        return block;
    }
#endif
    return ::operator new(bytes);
}

void TmCandidateIndex::releaseBlock(void* block, size_t bytes)
{
#ifdef Q_OS_UNIX
    if (bytes >= kMappedBlock) {
        munmap(block, bytes);
        return;
    }
#endif
    ::operator delete(block);
}

// A query as the index compares it: its text encoded, and its words as numbers (-1 for a word
// no entry holds).
struct TmCandidateIndex::Query
{
    QByteArray text;
    std::vector<qint32> ids;
    // While every word number fits one unit, the entries' units are their numbers and are
    // compared as they are stored, with the query's numbers in units too (unknown words as a
    // unit no entry holds).
    bool narrow = false;
    std::vector<quint16> narrowIds;
    int length = 0;

    // A query never offers its own text as a fuzzy match.
    bool isTextOf(const Entry& entry) const
    {
        return entry.bytes == text.size() && std::memcmp(entry.text, text.constData(), size_t(entry.bytes)) == 0;
    }
};

QByteArray TmCandidateIndex::encode(const QString& text)
{
    QByteArray result;
    result.reserve(text.size());
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = data[i];
        if (c < 0x80) {
            result.append(char(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size && data[i + 1] >= 0xDC00 && data[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(data[i + 1]) - 0xDC00);
            ++i;
        }
        if (c < 0x800) {
            result.append(char(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            result.append(char(0xE0 | (c >> 12)));
            result.append(char(0x80 | ((c >> 6) & 0x3F)));
        } else {
            result.append(char(0xF0 | (c >> 18)));
            result.append(char(0x80 | ((c >> 12) & 0x3F)));
            result.append(char(0x80 | ((c >> 6) & 0x3F)));
        }
        result.append(char(0x80 | (c & 0x3F)));
    }
    return result;
}

QString TmCandidateIndex::decode(const char* text, int bytes)
{
    QString result;
    result.reserve(bytes);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < bytes;) {
        const unsigned char lead = data[i];
        char32_t c = lead;
        int extra = 0;
        if (lead >= 0xF0) {
            c = lead & 0x07;
            extra = 3;
        } else if (lead >= 0xE0) {
            c = lead & 0x0F;
            extra = 2;
        } else if (lead >= 0xC0) {
            c = lead & 0x1F;
            extra = 1;
        }
        ++i;
        for (int k = 0; k < extra && i < bytes; ++k, ++i)
            c = (c << 6) | (data[i] & 0x3F);
        if (c >= 0x10000) {
            result.append(QChar(char16_t(0xD800 + ((c - 0x10000) >> 10))));
            result.append(QChar(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF))));
        } else {
            result.append(QChar(char16_t(c)));
        }
    }
    return result;
}

TmCandidateIndex::TmCandidateIndex()
    : texts(std::make_unique<Arena>(kFirstChunk))
    , tokenStore(std::make_unique<Arena>(kFirstChunk))
    , wordTexts(std::make_unique<Arena>(size_t(1) << 20))
{
    wordSlots.assign(slotCountFor(0), 0);
    sourceSlots.assign(slotCountFor(0), 0);
}

TmCandidateIndex::~TmCandidateIndex() = default;

int TmCandidateIndex::findWord(const char* text, int bytes) const
{
    const quint64 hash = hashBytes(text, bytes);
    const quint64 prefix = prefixOf(text, bytes);
    const size_t mask = wordSlots.size() - 1;
    for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
        const quint64 value = wordSlots[slot];
        if (value == 0)
            return -1;
        if ((value >> 32) != (hash >> 32))
            continue;
        const int id = int(quint32(value) - 1);
        const Word& word = words[size_t(id)];
        if (word.bytes == bytes && word.prefix == prefix
            && (bytes <= 8 || std::memcmp(word.text + 8, text + 8, size_t(bytes - 8)) == 0))
            return id;
    }
}

int TmCandidateIndex::addWord(const char* text, int bytes)
{
    const quint64 hash = hashBytes(text, bytes);
    const quint64 prefix = prefixOf(text, bytes);
    size_t mask = wordSlots.size() - 1;
    size_t slot = size_t(hash) & mask;
    for (;; slot = (slot + 1) & mask) {
        const quint64 value = wordSlots[slot];
        if (value == 0)
            break;
        if ((value >> 32) != (hash >> 32))
            continue;
        const int id = int(quint32(value) - 1);
        const Word& word = words[size_t(id)];
        if (word.bytes == bytes && word.prefix == prefix
            && (bytes <= 8 || std::memcmp(word.text + 8, text + 8, size_t(bytes - 8)) == 0))
            return id;
    }
    const int id = int(words.size());
    if (id >= kMostWords)
        qBadAlloc();
    Word word;
    char* stored = wordTexts->allocate(size_t(bytes), 1);
    std::memcpy(stored, text, size_t(bytes));
    word.text = stored;
    word.bytes = bytes;
    word.prefix = prefix;
    words.push_back(word);
    const quint64 tagged = (hash & 0xFFFFFFFF00000000ull) | quint64(id + 1);
    if (words.size() * 2 <= wordSlots.size()) {
        wordSlots[slot] = tagged;
        return id;
    }
    wordSlots.assign(wordSlots.size() * 2, 0);
    mask = wordSlots.size() - 1;
    for (size_t w = 0; w < words.size(); ++w) {
        const quint64 h = hashBytes(words[w].text, words[w].bytes);
        size_t place = size_t(h) & mask;
        while (wordSlots[place] != 0)
            place = (place + 1) & mask;
        wordSlots[place] = (h & 0xFFFFFFFF00000000ull) | quint64(w + 1);
    }
    return id;
}

qint32 TmCandidateIndex::sharedNumber(int word)
{
    if (size_t(word) < sharedNumbers.size())
        return sharedNumbers[size_t(word)];
    // A part numbers its words in order: a word seen for the first time is the next one.
    qint32 number = -1;
    {
        const std::lock_guard<std::mutex> guard(*sharedWordLock);
        number = sharedWords->addWord(words[size_t(word)].text, words[size_t(word)].bytes);
    }
    sharedNumbers.push_back(number);
    return number;
}

void TmCandidateIndex::addToken(int number, int id)
{
    scratch.push_back(sharedWords ? sharedNumber(id) : id);
    Word& word = words[size_t(id)];
    if (!finished && word.lastEntry != number) {
        word.lastEntry = number;
        ++word.entries;
    }
}

int TmCandidateIndex::append(qint64 rowid, const QString& source)
{
    const QByteArray encoded = encode(source);
    return appendEncoded(rowid, encoded.constData(), int(encoded.size()));
}

int TmCandidateIndex::appendEncoded(qint64 rowid, const char* text, int bytes)
{
    const int number = int(entries.size());
    Entry entry;
    entry.rowid = rowid;
    entry.bytes = bytes;
    char* stored = texts->allocate(size_t(bytes), 1);
    std::memcpy(stored, text, size_t(bytes));
    entry.text = stored;

    scratch.clear();
    if (isAscii(text, bytes)) {
        // Plain ASCII keeps its length in lower case; its words are the runs of letters and digits.
        entry.length = bytes;
        entry.lowerLength = bytes;
        lowered.resize(size_t(bytes));
        for (int i = 0; i < bytes; ++i)
            lowered[size_t(i)] = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] + 32) : text[i];
        SimilarityRule::forEachAsciiWord(lowered.data(), bytes, [&](qsizetype begin, qsizetype end) {
            addToken(number, addWord(lowered.data() + begin, int(end - begin)));
        });
    } else {
        const QString source = decode(text, bytes);
        const QString lower = source.toLower();
        entry.length = int(source.size());
        entry.lowerLength = int(lower.size());
        for (const QString& word : similarityTokens(lower)) {
            const QByteArray encoded = encode(word);
            addToken(number, addWord(encoded.constData(), int(encoded.size())));
        }
    }
    entry.tokenCount = int(scratch.size());
    size_t units = scratch.size();
    for (qint32 id : scratch)
        units += id >= kWideWord ? 1 : 0;
    quint16* tokens = reinterpret_cast<quint16*>(tokenStore->allocate(units * sizeof(quint16), alignof(quint16)));
    entry.tokens = tokens;
    for (qint32 id : scratch) {
        if (id >= kWideWord)
            *tokens++ = quint16(0x8000 | (id >> 15));
        *tokens++ = quint16(id & 0x7FFF);
    }
    entry.hash = quint32(hashBytes(text, bytes));
    entries.push_back(entry);
    if (!part)
        place(number);
    return number;
}

void TmCandidateIndex::place(int number)
{
    const Entry& entry = entries[size_t(number)];
    if (entry.length > 0 && SimilarityRule::shortEnoughForCharacters(entry.length)) {
        const size_t bucket = size_t(entry.lowerLength);
        if (shortByLength.size() <= bucket) {
            shortByLength.resize(bucket + 1);
            fewWordsByLength.resize(bucket + 1);
        }
        shortByLength[bucket].push_back(number);
        if (SimilarityRule::fewWordsForCharacters(entry.tokenCount))
            fewWordsByLength[bucket].push_back(number);
    }
    insertSource(number);
    if (finished && listed) {
        thread_local std::vector<std::pair<qint32, quint32>> listedNow;
        listedWords(number, &listedNow);
        for (const auto& [id, packed] : listedNow)
            laterLists[id].push_back(packed);
    }
}

void TmCandidateIndex::absorb(std::vector<std::unique_ptr<TmCandidateIndex>>& parts,
                              const std::vector<std::pair<int, int>>& batches)
{
    // The parts' entries hold this index's word numbers already; only the counts are theirs.
    size_t total = 0;
    for (const auto& piece : parts) {
        for (size_t w = 0; w < piece->sharedNumbers.size(); ++w)
            words[size_t(piece->sharedNumbers[w])].entries += piece->words[w].entries;
        total += piece->entries.size();
    }

    // Room for the entries a memory gains later, so that adding one does not copy them all: a
    // block of its own takes memory only for the pages that are written.
    entries.reserve(entries.size() + total + (entries.size() + total) / 8);
    if (slotCountFor(entries.size() + total) > sourceSlots.size()) {
        sourceSlots.assign(slotCountFor(entries.size() + total), 0);
        sourceUsed = 0;
        for (int number = 0; number < int(entries.size()); ++number) {
            if (!entries[size_t(number)].removed)
                insertSource(number);
        }
    }
    // The parts' entries are let go as they are taken, so that they do not take room twice.
    std::vector<size_t> taken(parts.size(), 0);
    std::vector<size_t> released(parts.size(), 0);
    for (const auto& [p, count] : batches) {
        const auto& from = parts[size_t(p)]->entries;
        for (int i = 0; i < count; ++i) {
            entries.push_back(from[taken[size_t(p)]++]);
            place(int(entries.size()) - 1);
        }
        releaseUsedPages(from.data(), from.capacity() * sizeof(Entry), taken[size_t(p)] * sizeof(Entry),
                         &released[size_t(p)]);
    }
    for (auto& piece : parts) {
        absorbed.push_back(std::move(piece->texts));
        absorbed.push_back(std::move(piece->tokenStore));
        piece.reset();
    }
}

qint64 TmCandidateIndex::orderOf(int word) const
{
    // Words that came after the ranking sort first, the newest first: any fixed order will do.
    return word < rankedWords ? qint64(rank[size_t(word)]) : -1 - qint64(word - rankedWords);
}

// The entry's words in the fixed order, each occurrence on its own. The word at position p of
// that order is among the rarest that the entry must share with a text scoring s as long as
// p <= m - neededShared(s, m), that is while s <= (m - p) / m. The entry is listed under each
// word (at its first occurrence) for which that holds at kIndexedScore, with the level of
// (m - p) / m.
void TmCandidateIndex::listedWords(int number, std::vector<std::pair<qint32, quint32>>* out) const
{
    out->clear();
    const Entry& entry = entries[size_t(number)];
    const int m = entry.tokenCount;
    if (m == 0 || entry.removed)
        return;
    // Only the first positions can be listed: the smallest keys, in order.
    int kept = 0;
    while (kept < m && double(m - kept) / double(m) >= kIndexedScore - 2.0 * kBoundSlack)
        ++kept;
    // Order in the high half, word number in the low half.
    const auto keyOf = [this](qint32 word) {
        return (quint64(orderOf(word) + (qint64(1) << 31)) << 32) | quint32(word);
    };
    thread_local std::vector<quint64> ordered;
    thread_local std::vector<qint32> tokens;
    tokensOf(entry, &tokens);
    if (m > kInsertedTokens) {
        ordered.resize(size_t(m));
        for (int i = 0; i < m; ++i)
            ordered[size_t(i)] = keyOf(tokens[size_t(i)]);
        std::partial_sort(ordered.begin(), ordered.begin() + kept, ordered.end());
    } else {
        // A sentence: each key goes into place among the smallest so far.
        ordered.resize(size_t(kept));
        int filled = 0;
        for (int i = 0; i < m; ++i) {
            const quint64 key = keyOf(tokens[size_t(i)]);
            if (filled == kept && key >= ordered[size_t(kept - 1)])
                continue;
            int k = filled < kept ? filled++ : kept - 1;
            for (; k > 0 && ordered[size_t(k - 1)] > key; --k)
                ordered[size_t(k)] = ordered[size_t(k - 1)];
            ordered[size_t(k)] = key;
        }
    }
    for (int p = 0; p < kept; ++p) {
        if (p > 0 && quint32(ordered[size_t(p)]) == quint32(ordered[size_t(p - 1)]))
            continue;
        const double reach = double(m - p) / double(m);
        const double level = std::ceil((reach - kIndexedScore) / (1.0 - kIndexedScore) * kTopLevel);
        const quint32 packed = (quint32(std::clamp(level, 0.0, double(kTopLevel))) << kLevelShift) | quint32(number);
        out->push_back({qint32(quint32(ordered[size_t(p)])), packed});
    }
}

void TmCandidateIndex::finish()
{
    if (finished)
        return;
    finished = true;
    rankWords();
    listed = entries.size() <= size_t(kEntryMask);
    if (listed)
        listEntries();
}

// The fixed order of the words: fewest entries first, then by word number.
void TmCandidateIndex::rankWords()
{
    rankedWords = int(words.size());
    std::vector<qint32> order(static_cast<size_t>(rankedWords));
    for (int id = 0; id < rankedWords; ++id)
        order[size_t(id)] = id;
    std::sort(order.begin(), order.end(), [this](qint32 a, qint32 b) {
        const qint32 x = words[size_t(a)].entries;
        const qint32 y = words[size_t(b)].entries;
        return x != y ? x < y : a < b;
    });
    rank.assign(size_t(rankedWords), 0);
    for (int i = 0; i < rankedWords; ++i)
        rank[size_t(order[size_t(i)])] = i;
}

// Helpers go through ranges of entries twice: first counting each word's list, then filling the
// lists in place, each range behind the ranges before it, so that every list is in entry order
// and nothing is built twice.
void TmCandidateIndex::listEntries()
{
    const int count = int(entries.size());
    const int helpers = count < kHelpedEntries ? 1 : helperCount();
    const auto range = [count, helpers](int helper) {
        return std::pair<int, int>(int(qint64(count) * helper / helpers), int(qint64(count) * (helper + 1) / helpers));
    };
    std::vector<std::vector<size_t>> next(static_cast<size_t>(helpers));
    runHelpers(helpers, [this, &range, &next](int helper) {
        std::vector<size_t>& counts = next[size_t(helper)];
        counts.assign(size_t(rankedWords), 0);
        std::vector<std::pair<qint32, quint32>> listedNow;
        const auto [begin, end] = range(helper);
        for (int number = begin; number < end; ++number) {
            listedWords(number, &listedNow);
            for (const auto& listing : listedNow)
                ++counts[size_t(listing.first)];
        }
    });
    placeLists(&next);
    runHelpers(helpers, [this, &range, &next](int helper) {
        std::vector<size_t>& places = next[size_t(helper)];
        std::vector<std::pair<qint32, quint32>> listedNow;
        const auto [begin, end] = range(helper);
        for (int number = begin; number < end; ++number) {
            listedWords(number, &listedNow);
            for (const auto& [id, packed] : listedNow)
                lists[places[size_t(id)]++] = packed;
        }
    });
}

// Lays the lists out word after word, each helper's part of a list behind the parts of the
// helpers before it: every helper's count per word becomes the place where its part starts.
void TmCandidateIndex::placeLists(std::vector<std::vector<size_t>>* counts)
{
    listStart.assign(size_t(rankedWords) + 1, 0);
    size_t total = 0;
    for (int id = 0; id < rankedWords; ++id) {
        listStart[size_t(id)] = total;
        for (std::vector<size_t>& helperCounts : *counts) {
            const size_t listedHere = helperCounts[size_t(id)];
            helperCounts[size_t(id)] = total;
            total += listedHere;
        }
    }
    listStart[size_t(rankedWords)] = total;
    lists.resize(total);
}

void TmCandidateIndex::insertSource(int number)
{
    if (overLoaded(size_t(sourceUsed + 1), sourceSlots.size())) {
        sourceSlots.assign(slotCountFor(size_t(sourceUsed + 1)), 0);
        sourceUsed = 0;
        for (int other = 0; other < number; ++other) {
            if (!entries[size_t(other)].removed)
                insertSource(other);
        }
    }
    const size_t mask = sourceSlots.size() - 1;
    size_t slot = size_t(entries[size_t(number)].hash) & mask;
    while (sourceSlots[slot] != 0)
        slot = (slot + 1) & mask;
    sourceSlots[slot] = quint32(number + 1);
    ++sourceUsed;
}

void TmCandidateIndex::remove(int number)
{
    Entry& entry = entries[size_t(number)];
    if (entry.removed)
        return;
    if (!sourceSlots.empty()) {
        const size_t mask = sourceSlots.size() - 1;
        for (size_t slot = size_t(entry.hash) & mask; sourceSlots[slot] != 0;
             slot = (slot + 1) & mask) {
            if (sourceSlots[slot] == quint32(number + 1)) {
                sourceSlots[slot] = kTombstone;
                break;
            }
        }
    }
    entry.removed = true;
    ++removedCount;
}

void TmCandidateIndex::setRowid(int number, qint64 rowid)
{
    entries[size_t(number)].rowid = rowid;
}

int TmCandidateIndex::findEncoded(const char* text, int bytes) const
{
    if (sourceSlots.empty())
        return -1;
    const size_t mask = sourceSlots.size() - 1;
    for (size_t slot = size_t(quint32(hashBytes(text, bytes))) & mask;; slot = (slot + 1) & mask) {
        const quint32 value = sourceSlots[slot];
        if (value == 0)
            return -1;
        if (value == kTombstone)
            continue;
        const Entry& entry = entries[size_t(value - 1)];
        if (entry.bytes == bytes && std::memcmp(entry.text, text, size_t(bytes)) == 0)
            return int(value - 1);
    }
}

std::vector<int> TmCandidateIndex::findAll(const QString& source) const
{
    std::vector<int> found;
    if (sourceSlots.empty())
        return found;
    const QByteArray encoded = encode(source);
    const int bytes = int(encoded.size());
    const size_t mask = sourceSlots.size() - 1;
    for (size_t slot = size_t(quint32(hashBytes(encoded.constData(), bytes))) & mask; sourceSlots[slot] != 0;
         slot = (slot + 1) & mask) {
        const quint32 value = sourceSlots[slot];
        if (value == kTombstone)
            continue;
        const Entry& entry = entries[size_t(value - 1)];
        if (entry.bytes == bytes && std::memcmp(entry.text, encoded.constData(), size_t(bytes)) == 0)
            found.push_back(int(value - 1));
    }
    std::sort(found.begin(), found.end());
    return found;
}

int TmCandidateIndex::find(const QString& source) const
{
    const QByteArray encoded = encode(source);
    return findEncoded(encoded.constData(), int(encoded.size()));
}

QString TmCandidateIndex::source(int number) const
{
    const Entry& entry = entries[size_t(number)];
    return decode(entry.text, entry.bytes);
}

bool TmCandidateIndex::sourceLess(int a, int b) const
{
    const Entry& x = entries[size_t(a)];
    const Entry& y = entries[size_t(b)];
    const int common = std::min(x.bytes, y.bytes);
    const int order = std::memcmp(x.text, y.text, size_t(common));
    return order != 0 ? order < 0 : x.bytes < y.bytes;
}

bool TmCandidateIndex::inSourceOrder() const
{
    for (int entry = 1; entry < size(); ++entry) {
        if (!sourceLess(entry - 1, entry))
            return false;
    }
    return true;
}

qint64 TmCandidateIndex::maxRowid() const
{
    qint64 largest = 0;
    for (const Entry& entry : entries)
        largest = std::max(largest, entry.rowid);
    return largest;
}

void TmCandidateIndex::tokensOf(const Entry& entry, std::vector<qint32>* out) const
{
    out->resize(size_t(entry.tokenCount));
    const quint16* unit = entry.tokens;
    for (qint32& id : *out) {
        id = *unit++;
        if (id & 0x8000)
            id = ((id & 0x7FFF) << 15) | *unit++;
    }
}

QString TmCandidateIndex::lowerSource(const Entry& entry) const
{
    if (entry.bytes == entry.length)
        return QString::fromLatin1(entry.text, entry.bytes).toLower();
    return decode(entry.text, entry.bytes).toLower();
}

void TmCandidateIndex::search(const SimilarityText& query, double threshold, const double* needed,
                              const Visitor& visit) const
{
    if (!(threshold > 0.0) || query.text.isEmpty() || liveCount() == 0 || !finished)
        return;
    Query prepared;
    prepared.text = encode(query.text);
    prepared.length = int(query.text.size());
    prepared.ids.reserve(size_t(query.tokens.size()));
    for (const QString& word : query.tokens) {
        const QByteArray encoded = encode(word);
        prepared.ids.push_back(findWord(encoded.constData(), int(encoded.size())));
    }
    prepared.narrow = words.size() <= size_t(kWideWord);
    if (prepared.narrow) {
        for (qint32 id : prepared.ids)
            prepared.narrowIds.push_back(id < 0 ? quint16(0xFFFF) : quint16(id));
    }
    if (SimilarityRule::shortEnoughForCharacters(query.text.size()))
        searchCharacters(query, prepared, threshold, needed, visit);
    if (!query.tokens.isEmpty())
        searchTokens(prepared, threshold, needed, visit);
}

// Every pair scored character by character has both texts short and few words on one side:
// those entries sit in the length buckets, and only lengths that can reach the score are read.
void TmCandidateIndex::searchCharacters(const SimilarityText& query, const Query& prepared, double threshold,
                                        const double* needed, const Visitor& visit) const
{
    const int queryLength = int(query.text.size());
    const int queryTokens = int(query.tokens.size());
    const int queryLower = int(query.lower.size());
    const auto& buckets = SimilarityRule::fewWordsForCharacters(queryTokens) ? shortByLength : fewWordsByLength;
    const double floor = std::max(threshold, *needed);
    if (floor > SimilarityRule::kMaxInexactScore || buckets.empty())
        return;
    // A score s needs the shorter lower-case text to be at least s times the longer one.
    const int lowest = std::max(1, int(std::floor(double(queryLower) * floor - kBoundSlack)) - 1);
    const double longestReachable = std::ceil(double(queryLower) / floor + kBoundSlack) + 1.0;
    const int highest = int(std::min(double(buckets.size()) - 1.0, longestReachable));
    const char16_t* queryChars = reinterpret_cast<const char16_t*>(query.lower.utf16());
    for (int length = lowest; length <= highest; ++length) {
        for (int number : buckets[size_t(length)]) {
            const Entry& entry = entries[size_t(number)];
            if (entry.removed || tooDifferentInLength(queryLength, entry.length, threshold))
                continue;
            if (prepared.isTextOf(entry))
                continue;
            const double required = std::max(threshold, *needed);
            const int longest = std::max(queryLower, entry.lowerLength);
            const int allowance = distanceAllowance(required, longest);
            if (std::abs(queryLower - entry.lowerLength) > allowance)
                continue;
            const QString lower = lowerSource(entry);
            const double score = SimilarityRule::sequenceScoreWithin(
                queryChars, queryLower, reinterpret_cast<const char16_t*>(lower.utf16()), int(lower.size()), allowance);
            if (score >= threshold && score >= *needed)
                visit(number, score);
        }
    }
}

void TmCandidateIndex::scoreTokens(int number, const Query& prepared, double threshold, const double* needed,
                                   const Visitor& visit) const
{
    const double score = tokenScore(number, prepared, threshold, std::max(threshold, *needed), &callerTables);
    if (score >= 0.0)
        visit(number, score);
}

double TmCandidateIndex::tokenScore(int number, const Query& prepared, double threshold, double required,
                                    ScoringTables* tables) const
{
    const Entry& entry = entries[size_t(number)];
    const int queryTokens = int(prepared.ids.size());
    if (entry.removed || SimilarityRule::characterMode(prepared.length, queryTokens, entry.length, entry.tokenCount))
        return -1.0;
    if (tooDifferentInLength(prepared.length, entry.length, threshold))
        return -1.0;
    if (prepared.isTextOf(entry))
        return -1.0;
    const int longest = std::max(queryTokens, entry.tokenCount);
    const int allowance = distanceAllowance(required, longest);
    if (std::abs(queryTokens - entry.tokenCount) > allowance)
        return -1.0;
    if (prepared.narrow) {
        return pairedScore(prepared.narrowIds.data(), queryTokens, entry.tokens, entry.tokenCount, allowance, required,
                           tables->paired.data());
    }
    tokensOf(entry, &tables->tokens);
    return pairedScore(prepared.ids.data(), queryTokens, tables->tokens.data(), entry.tokenCount, allowance, required,
                       tables->paired.data());
}

template<typename Number>
double TmCandidateIndex::pairedScore(const Number* query, int queryTokens, const Number* tokens, int count,
                                     int allowance, double required, qint32* pairedWith) const
{
    // Every word of the longer text that is not paired with an equal word costs an edit.
    int shared = 0;
    for (int w = 0; w < count; ++w) {
        qint32& pairs = pairedWith[tokens[w]];
        if (pairs < queryCount[size_t(tokens[w])]) {
            ++pairs;
            ++shared;
        }
    }
    for (int w = 0; w < count; ++w)
        pairedWith[tokens[w]] = 0;
    if (std::max(queryTokens, count) - shared > allowance)
        return -1.0;
    const double score = SimilarityRule::sequenceScoreWithin(query, queryTokens, tokens, count, allowance);
    return score >= required ? score : -1.0;
}

void TmCandidateIndex::searchTokens(const Query& prepared, double threshold, const double* needed,
                                    const Visitor& visit) const
{
    if (std::max(threshold, *needed) > SimilarityRule::kMaxInexactScore)
        return;
    countQueryWords(prepared);
    if (!listed || threshold < kIndexedScore) {
        for (int number = 0; number < int(entries.size()); ++number)
            scoreTokens(number, prepared, threshold, needed, visit);
    } else {
        searchListed(prepared, threshold, needed, visit);
    }
    forgetQueryWords(prepared);
}

// Unknown words can pair with nothing: a number no entry holds stands for them.
void TmCandidateIndex::countQueryWords(const Query& prepared) const
{
    if (queryCount.size() < words.size()) {
        queryCount.resize(words.size(), 0);
        callerTables.paired.resize(words.size(), 0);
    }
    for (qint32 id : prepared.ids) {
        if (id >= 0)
            ++queryCount[size_t(id)];
    }
}

void TmCandidateIndex::forgetQueryWords(const Query& prepared) const
{
    for (qint32 id : prepared.ids) {
        if (id >= 0)
            queryCount[size_t(id)] = 0;
    }
}

namespace {

// A word of the query in the fixed order of the words, with its occurrence: only a first
// occurrence can be the first common word.
struct QueryWord
{
    qint64 order;
    int occurrence;
    qint32 id;
    bool operator<(const QueryWord& other) const
    {
        return order != other.order ? order < other.order : occurrence < other.occurrence;
    }
};

// The query's words in the fixed order given by orderOf; unknown words (-1) first.
template<typename OrderOf>
std::vector<QueryWord> inFixedOrder(const std::vector<qint32>& ids, const OrderOf& orderOf)
{
    std::vector<QueryWord> ordered;
    ordered.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const qint32 id = ids[i];
        int occurrence = 1;
        if (id >= 0) {
            for (size_t k = 0; k < i; ++k)
                occurrence += ids[k] == id ? 1 : 0;
        }
        ordered.push_back({id < 0 ? LLONG_MIN : orderOf(id), occurrence, id});
    }
    std::sort(ordered.begin(), ordered.end());
    return ordered;
}

} // namespace

// A word-by-word score s between n and m words needs at least s * max(n, m) words in common
// (each occurrence counted on its own). Put every text's words in one fixed order, rarest
// first; the first common word in that order then sits among the first n - ceil(s * n) + 1
// of the query and among the first m - ceil(s * m) + 1 of the entry. So only the query's
// rarest words are looked up, and under each only the entries that have it that far up.
void TmCandidateIndex::searchListed(const Query& prepared, double threshold, const double* needed,
                                    const Visitor& visit) const
{
    const int queryTokens = int(prepared.ids.size());
    const std::vector<QueryWord> ordered = inFixedOrder(prepared.ids, [this](qint32 id) { return orderOf(id); });
    startVisit();
    std::vector<quint32> gathered;
    for (int i = 0; i < queryTokens; ++i) {
        // The needed score may have risen while the earlier lists were read.
        const double floor = std::max(threshold, *needed);
        if (floor > SimilarityRule::kMaxInexactScore || i > queryTokens - neededShared(floor, queryTokens))
            break;
        const QueryWord& word = ordered[size_t(i)];
        if (word.id < 0 || word.occurrence != 1)
            continue;
        gatherListed(size_t(word.id), lowestLevel(floor), &gathered);
        scoreGathered(gathered, prepared, threshold, needed, visit);
    }
}

// Marks every entry as not yet gathered in this search.
void TmCandidateIndex::startVisit() const
{
    if (seen.size() < entries.size()) {
        seen.reserve(entries.capacity());
        seen.resize(entries.size(), 0);
    }
    if (++stamp == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        stamp = 1;
    }
}

// The entries listed under the word from the level on that were not gathered before. Lists are
// in entry order; the level of each tells whether the word is that far up.
void TmCandidateIndex::gatherListed(size_t id, quint32 level, std::vector<quint32>* gathered) const
{
    gathered->clear();
    const auto gather = [&](quint32 packed) {
        const quint32 number = packed & kEntryMask;
        if ((packed >> kLevelShift) < level || seen[number] == stamp)
            return;
        seen[number] = stamp;
        gathered->push_back(number);
    };
    if (id < size_t(rankedWords)) {
        for (size_t k = listStart[id]; k < listStart[id + 1]; ++k)
            gather(lists[k]);
    }
    if (const auto later = laterLists.find(qint32(id)); later != laterLists.end()) {
        for (quint32 packed : later->second)
            gather(packed);
    }
}

template<typename Fn>
void TmCandidateIndex::forEachFetchedAhead(const std::vector<quint32>& gathered, size_t begin, size_t end,
                                           const Fn& fn) const
{
    constexpr size_t kAhead = 8;
    for (size_t k = begin; k < std::min(end, begin + 2 * kAhead); ++k)
        prefetch(&entries[gathered[k]]);
    for (size_t k = begin; k < std::min(end, begin + kAhead); ++k)
        prefetch(entries[gathered[k]].tokens);
    for (size_t k = begin; k < end; ++k) {
        if (k + 2 * kAhead < end)
            prefetch(&entries[gathered[k + 2 * kAhead]]);
        if (k + kAhead < end)
            prefetch(entries[gathered[k + kAhead]].tokens);
        fn(k);
    }
}

// The candidates of one list are gathered first and scored with their entries and words
// fetched ahead: the lookup waits on memory, not on arithmetic. A long list is scored by helpers
// side by side against the needed score as it was at the start; their hits then go to the
// visitor in list order, each checked against the needed score as it is by then, so that the
// visitor sees exactly what scoring one by one would show it.
void TmCandidateIndex::scoreGathered(const std::vector<quint32>& gathered, const Query& prepared, double threshold,
                                     const double* needed, const Visitor& visit) const
{
    const size_t count = gathered.size();
    const int helpers = count < kSharedCandidates ? 1 : helperCount();
    if (helpers > 1) {
        std::vector<std::vector<std::pair<quint32, double>>> hits(static_cast<size_t>(helpers));
        const double required = std::max(threshold, *needed);
        helperTables.resize(size_t(helpers - 1));
        for (ScoringTables& tables : helperTables)
            tables.paired.resize(callerTables.paired.size(), 0);
        const auto scorePart = [&](int helper) {
            scoreRange(gathered, count * size_t(helper) / size_t(helpers),
                       count * size_t(helper + 1) / size_t(helpers), prepared, threshold, required,
                       helper == 0 ? &callerTables : &helperTables[size_t(helper - 1)], &hits[size_t(helper)]);
        };
        bool scored = true;
        try {
            runHelpers(helpers, scorePart);
        } catch (const std::system_error&) {
            // No thread to help: score them all here.
            scored = false;
        }
        if (scored) {
            for (const auto& part : hits) {
                for (const auto& [number, score] : part) {
                    if (score >= threshold && score >= *needed)
                        visit(int(number), score);
                }
            }
            return;
        }
    }
    forEachFetchedAhead(gathered, 0, count,
                        [&](size_t k) { scoreTokens(int(gathered[k]), prepared, threshold, needed, visit); });
}

void TmCandidateIndex::scoreRange(const std::vector<quint32>& gathered, size_t begin, size_t end,
                                  const Query& prepared, double threshold, double required, ScoringTables* tables,
                                  std::vector<std::pair<quint32, double>>* hits) const
{
    forEachFetchedAhead(gathered, begin, end, [&](size_t k) {
        const double score = tokenScore(int(gathered[k]), prepared, threshold, required, tables);
        if (score >= 0.0)
            hits->push_back({gathered[k], score});
    });
}

TmCandidateIndex::Feeder::Feeder(TmCandidateIndex* index)
    : index(index)
{
    const int helpers = helperCount();
    for (int p = 0; p < helpers; ++p) {
        parts.push_back(std::make_unique<TmCandidateIndex>());
        parts.back()->part = true;
        parts.back()->sharedWords = index;
        parts.back()->sharedWordLock = &wordLock;
    }
}

// A feeder that was not finished (a failed read, or a failure on the way) gives up what it has.
TmCandidateIndex::Feeder::~Feeder()
{
    abandon();
}

// The helpers start with the first batch rather than in the constructor: a helper that cannot be
// started then fails the read on the reader's thread, and the destructor stops those already
// running.
void TmCandidateIndex::Feeder::start()
{
    started = true;
    workers.reserve(parts.size());
    for (size_t p = 0; p < parts.size(); ++p)
        workers.push_back(std::async(std::launch::async, [this, p] { run(int(p)); }));
}

void TmCandidateIndex::Feeder::add(qint64 rowid, const char* text, int bytes)
{
    filling.text.insert(filling.text.end(), text, text + bytes);
    filling.rowids.push_back(rowid);
    filling.ends.push_back(int(filling.text.size()));
    if (filling.rowids.size() >= kFeederBatch)
        hand();
}

void TmCandidateIndex::Feeder::hand()
{
    if (!started)
        start();
    bool stopped = false;
    {
        std::unique_lock<std::mutex> guard(lock);
        room.wait(guard, [this] { return queue.size() < kQueuedBatches || stoppedHelpers > 0; });
        stopped = stoppedHelpers > 0;
        if (stopped) {
            queue.clear();
        } else {
            filling.number = batches.size();
            batches.push_back({-1, int(filling.rowids.size())});
            queue.push_back(std::move(filling));
        }
    }
    // Only a failure stops a helper before the end; joining passes it on.
    if (stopped) {
        join();
        return;
    }
    ready.notify_one();
    filling = Batch();
}

void TmCandidateIndex::Feeder::finish()
{
    if (!filling.rowids.empty())
        hand();
    join();
    index->absorb(parts, batches);
    index->finish();
}

// A helper's failure (out of memory) goes on from here, on the reader's thread, through its
// future.
void TmCandidateIndex::Feeder::join()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    ready.notify_all();
    for (std::future<void>& worker : workers)
        worker.get();
    workers.clear();
}

void TmCandidateIndex::Feeder::abandon()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        queue.clear();
        done = true;
    }
    ready.notify_all();
    // A future whose failure was passed on is no longer valid.
    for (std::future<void>& worker : workers) {
        if (worker.valid())
            worker.wait();
    }
    workers.clear();
}

void TmCandidateIndex::Feeder::run(int part)
{
    // However the helper ends, the reader no longer waits for room from it.
    const auto leaving = qScopeGuard([this] {
        {
            const std::lock_guard<std::mutex> guard(lock);
            ++stoppedHelpers;
        }
        room.notify_all();
    });
    TmCandidateIndex& piece = *parts[size_t(part)];
    for (;;) {
        Batch batch;
        {
            std::unique_lock<std::mutex> guard(lock);
            ready.wait(guard, [this] { return done || !queue.empty(); });
            if (queue.empty())
                return;
            batch = std::move(queue.front());
            queue.pop_front();
            batches[batch.number].first = part;
        }
        room.notify_one();
        int begin = 0;
        for (size_t i = 0; i < batch.rowids.size(); ++i) {
            piece.appendEncoded(batch.rowids[i], batch.text.data() + begin, batch.ends[i] - begin);
            begin = batch.ends[i];
        }
    }
}

sqlite3* TmCandidateIndex::sqliteHandle(const QSqlDatabase& db)
{
    if (!db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

namespace {

// Runs the statement over the two language codes; false with SQLite's message on failure.
class PairStatement
{
public:
    PairStatement(sqlite3* db, const char* text, const QString& sourceLanguage, const QString& targetLanguage)
        : db(db)
    {
        ok = sqlite3_prepare_v2(db, text, -1, &statement, nullptr) == SQLITE_OK && bind(1, sourceLanguage)
            && bind(2, targetLanguage);
        if (!ok)
            error = QString::fromUtf8(sqlite3_errmsg(db));
    }
    ~PairStatement() { sqlite3_finalize(statement); }

    // As the driver binds a text: a null text as NULL.
    bool bind(int position, const QString& value)
    {
        if (value.isNull())
            return sqlite3_bind_null(statement, position) == SQLITE_OK;
        return sqlite3_bind_text16(statement, position, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT)
            == SQLITE_OK;
    }
    PairStatement(const PairStatement&) = delete;
    PairStatement& operator=(const PairStatement&) = delete;

    // True for a row; false at the end or on failure (then ok is false).
    bool next()
    {
        if (!ok)
            return false;
        const int result = sqlite3_step(statement);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE) {
            ok = false;
            error = QString::fromUtf8(sqlite3_errmsg(db));
        }
        return false;
    }

    sqlite3* db;
    sqlite3_stmt* statement = nullptr;
    bool ok = false;
    QString error;
};

// The statement that reads row id and source in the order of the plain read: through the key's
// index alone when the plain read walks that index (the usual plan), in row order when it scans
// the table, and otherwise the plain statement itself with the row id added.
const char* orderedRowStatement(sqlite3* db, const QString& sourceLanguage, const QString& targetLanguage)
{
    PairStatement plan(db, "EXPLAIN QUERY PLAN SELECT source, target FROM tm WHERE src_lang=? AND tgt_lang=?",
                       sourceLanguage, targetLanguage);
    QStringList steps;
    while (plan.next())
        steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan.statement, 3)));
    if (steps.size() == 1 && steps.first().contains(QLatin1String("INDEX sqlite_autoindex_tm_1 (src_lang=? AND tgt_lang=?)")))
        return "SELECT rowid, source FROM tm INDEXED BY sqlite_autoindex_tm_1 WHERE src_lang=? AND tgt_lang=?";
    if (steps == QStringList{QStringLiteral("SCAN tm")})
        return "SELECT rowid, source FROM tm NOT INDEXED WHERE src_lang=? AND tgt_lang=?";
    return "SELECT rowid, source, target FROM tm WHERE src_lang=? AND tgt_lang=?";
}

} // namespace

bool TmCandidateIndex::load(const QSqlDatabase& db, const QString& sourceLanguage, const QString& targetLanguage,
                            TmCandidateIndex* index, QString* error)
{
    sqlite3* handle = sqliteHandle(db);
    if (!handle) {
        if (error)
            *error = QStringLiteral("The memory is not an SQLite database.");
        return false;
    }
    return load(handle, sourceLanguage, targetLanguage, index, error);
}

bool TmCandidateIndex::load(sqlite3* handle, const QString& sourceLanguage, const QString& targetLanguage,
                            TmCandidateIndex* index, QString* error)
{
    PairStatement rows(handle, orderedRowStatement(handle, sourceLanguage, targetLanguage), sourceLanguage,
                       targetLanguage);
    Feeder feeder(index);
    while (rows.next()) {
        const qint64 rowid = sqlite3_column_int64(rows.statement, 0);
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.statement, 1));
        const int bytes = sqlite3_column_bytes(rows.statement, 1);
        if (text && isAscii(text, bytes)) {
            feeder.add(rowid, text, bytes);
            continue;
        }
        // What the driver hands out as text, which is what every other reader compares.
        const void* wide = sqlite3_column_text16(rows.statement, 1);
        const int units = sqlite3_column_bytes16(rows.statement, 1) / 2;
        const QString source = wide ? QString(reinterpret_cast<const QChar*>(wide), units) : QString();
        const QByteArray encoded = encode(source);
        feeder.add(rowid, encoded.constData(), int(encoded.size()));
    }
    if (!rows.ok) {
        feeder.abandon();
        if (error)
            *error = rows.error;
        return false;
    }
    feeder.finish();
    return true;
}

namespace {

// The source as load() stores it: what the driver hands out as text, encoded.
QByteArray storedSource(sqlite3_stmt* statement, int column)
{
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int bytes = sqlite3_column_bytes(statement, column);
    if (text && isAscii(text, bytes))
        return QByteArray(text, bytes);
    const void* wide = sqlite3_column_text16(statement, column);
    const int units = sqlite3_column_bytes16(statement, column) / 2;
    return TmCandidateIndex::encode(wide ? QString(reinterpret_cast<const QChar*>(wide), units) : QString());
}

} // namespace

bool TmCandidateIndex::readAfter(sqlite3* db, const QString& sourceLanguage, const QString& targetLanguage,
                                 qint64 after, int limit, std::vector<std::pair<qint64, QByteArray>>* rows,
                                 QString* error)
{
    // NOT INDEXED: the pair's index would walk every row of the pair; the row id range reads only
    // the new ones.
    PairStatement read(db,
                       "SELECT rowid, source FROM tm NOT INDEXED WHERE src_lang=? AND tgt_lang=? AND rowid>? "
                       "ORDER BY rowid LIMIT ?",
                       sourceLanguage, targetLanguage);
    read.ok = read.ok && sqlite3_bind_int64(read.statement, 3, after) == SQLITE_OK
        && sqlite3_bind_int(read.statement, 4, limit) == SQLITE_OK;
    while (read.next())
        rows->emplace_back(sqlite3_column_int64(read.statement, 0), storedSource(read.statement, 1));
    if (!read.ok && error)
        *error = read.error.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(db)) : read.error;
    return read.ok;
}

} // namespace Marlovex
