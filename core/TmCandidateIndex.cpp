/*
 * Finds the stored sources similar enough to a query without scoring each of them. append splits a
 * source into lower-case words, gives each distinct word a number and enters the source in
 * per-word and per-length lists; search then reads just the lists that could hold a good enough
 * score. Pairs of short texts with few words on one side are compared by character, the rest by
 * word, so no pair is scored by both searches. Feeder fills an index from a helper thread and must
 * be finished before the index is read.
 */
#include "TmCandidateIndex.h"

#include "EditDistance.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Marlovex {

namespace {

constexpr int kCharModeMaxLength = 800;
constexpr int kCharModeMaxTokens = 2;
constexpr double kMaxInexactScore = 0.99;
// Keeps the rounding of the bounds below on the side of visiting too many entries.
constexpr double kBoundSlack = 1e-7;

bool isAsciiWordCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// longest must be above 0. Distance 1 over length 5 gives 0.8; distance 0, as for a text that
// differs only in case, gives 0.99, so 1.0 stays reserved for identical sources.
double clampedScore(int distance, int longest)
{
    const double score = 1.0 - double(distance) / double(longest);
    return std::min(kMaxInexactScore, std::max(0.0, score));
}

bool tooDifferentInLength(int a, int b, double threshold)
{
    return double(std::max(a, b)) * threshold * 0.5 > double(std::min(a, b));
}

bool characterMode(int lengthA, int tokensA, int lengthB, int tokensB)
{
    return (tokensA <= kCharModeMaxTokens || tokensB <= kCharModeMaxTokens) && lengthA <= kCharModeMaxLength
        && lengthB <= kCharModeMaxLength;
}

} // namespace

// Expects lower-case text. A single non-ASCII unit sends the whole text through the Unicode
// expression; otherwise runs of letters and digits are cut by hand, so "save-as 2" gives save, as
// and 2.
QStringList similarityTokens(const QString& lower)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(lower.utf16());
    const qsizetype size = lower.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] >= 0x80) {
            static const QRegularExpression sep(QStringLiteral("[^\\p{L}\\p{N}]+"));
            return lower.split(sep, Qt::SkipEmptyParts);
        }
    }
    QStringList result;
    qsizetype begin = -1;
    for (qsizetype i = 0; i <= size; ++i) {
        const bool word = i < size && isAsciiWordCharacter(data[i]);
        if (word && begin < 0)
            begin = i;
        else if (!word && begin >= 0) {
            result.append(lower.mid(begin, i - begin));
            begin = -1;
        }
    }
    return result;
}

int TmCandidateIndex::tokenId(std::u16string_view word) const
{
    const auto it = dictionary.find(word);
    return it == dictionary.end() ? -1 : it->second;
}

int TmCandidateIndex::addToken(std::u16string_view word)
{
    const auto it = dictionary.find(word);
    if (it != dictionary.end())
        return it->second;
    const int id = int(words.size());
    words.emplace_back(reinterpret_cast<const QChar*>(word.data()), qsizetype(word.size()));
    const QString& stored = words.back();
    // The key is a view of the stored copy, not of the caller's buffer, which append reuses. A
    // stored word must therefore not be changed afterwards.
    dictionary.emplace(std::u16string_view(reinterpret_cast<const char16_t*>(stored.utf16()), size_t(stored.size())), id);
    postings.emplace_back();
    return id;
}

int TmCandidateIndex::append(const QString& source, const QString& target)
{
    const int number = int(entries.size());
    Entry entry;
    entry.source = source;
    entry.target = target;
    entry.length = int(source.size());
    entry.tokenBegin = qsizetype(tokens.size());

    const char16_t* data = reinterpret_cast<const char16_t*>(source.utf16());
    const qsizetype size = source.size();
    const bool ascii = std::all_of(data, data + size, [](char16_t c) { return c < 0x80; });
    if (ascii) {
        // Plain ASCII keeps its length in lower case; its words are the runs of letters and digits.
        entry.lowerLength = entry.length;
        lowered.resize(size_t(size));
        for (qsizetype i = 0; i < size; ++i)
            lowered[size_t(i)] = data[i] >= u'A' && data[i] <= u'Z' ? char16_t(data[i] + 32) : data[i];
        qsizetype begin = -1;
        for (qsizetype i = 0; i <= size; ++i) {
            const bool word = i < size && isAsciiWordCharacter(lowered[size_t(i)]);
            if (word && begin < 0) {
                begin = i;
            } else if (!word && begin >= 0) {
                tokens.push_back(addToken(std::u16string_view(lowered.data() + begin, size_t(i - begin))));
                begin = -1;
            }
        }
    } else {
        // Lower-casing can change the length of non-ASCII text, so lowerLength is measured on the
        // result and kept apart from length.
        const QString lower = source.toLower();
        entry.lowerLength = int(lower.size());
        for (const QString& word : similarityTokens(lower))
            tokens.push_back(addToken(std::u16string_view(reinterpret_cast<const char16_t*>(word.utf16()),
                                                          size_t(word.size()))));
    }
    entry.tokenCount = int(qsizetype(tokens.size()) - entry.tokenBegin);

    // An entry may appear only once in a word's list: tokens 0 1 0 2 become 0 1 2. The length of
    // the list is then the number of entries holding the word, which searchTokens uses as its
    // rarity.
    scratch.assign(tokens.begin() + entry.tokenBegin, tokens.end());
    std::sort(scratch.begin(), scratch.end());
    scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
    for (int id : scratch)
        postings[size_t(id)].push_back(number);

    if (entry.length > 0 && entry.length <= kCharModeMaxLength) {
        // Entries are admitted by their original length but filed under the lower-case length, on
        // which the character score is based. Both lists grow together, so one size check serves
        // both.
        const size_t bucket = size_t(entry.lowerLength);
        if (shortByLength.size() <= bucket) {
            shortByLength.resize(bucket + 1);
            fewWordsByLength.resize(bucket + 1);
        }
        shortByLength[bucket].push_back(number);
        if (entry.tokenCount <= kCharModeMaxTokens)
            fewWordsByLength[bucket].push_back(number);
    }

    entries.push_back(std::move(entry));
    // The key views the text held by the entry, so an entry's source must stay unchanged;
    // setTarget replaces only the target, which no key views.
    const QString& stored = entries.back().source;
    bySource.emplace(std::u16string_view(reinterpret_cast<const char16_t*>(stored.utf16()), size_t(stored.size())),
                     number);
    return number;
}

namespace {
constexpr size_t kFeederBatch = 4096;
} // namespace

TmCandidateIndex::Feeder::Feeder(TmCandidateIndex* index)
    : index(index)
    , worker([this] { run(); })
{
    filling.reserve(kFeederBatch);
}

TmCandidateIndex::Feeder::~Feeder()
{
    finish();
}

void TmCandidateIndex::Feeder::add(const QString& source, const QString& target)
{
    filling.emplace_back(source, target);
    if (filling.size() < kFeederBatch)
        return;
    hand(std::move(filling));
    filling = Batch();
    filling.reserve(kFeederBatch);
}

void TmCandidateIndex::Feeder::hand(Batch batch)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        queue.push_back(std::move(batch));
    }
    ready.notify_one();
}

// Can be called again, as the destructor does: after the join the thread is no longer joinable.
// With 10000 entries, add has handed over two batches of 4096 and the remaining 1808 go from here.
void TmCandidateIndex::Feeder::finish()
{
    if (!worker.joinable())
        return;
    if (!filling.empty())
        hand(std::move(filling));
    filling = Batch();
    {
        const std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    ready.notify_one();
    worker.join();
}

void TmCandidateIndex::Feeder::run()
{
    for (;;) {
        Batch batch;
        {
            std::unique_lock<std::mutex> guard(lock);
            ready.wait(guard, [this] { return done || !queue.empty(); });
            // Ends only once the queue is empty, so batches queued before done was set are still
            // appended. One worker takes them in order, which keeps entry numbers in reading
            // order; callers rank equal scores by these numbers.
            if (queue.empty())
                return;
            batch = std::move(queue.front());
            queue.pop_front();
        }
        for (const auto& [source, target] : batch)
            index->append(source, target);
    }
}

int TmCandidateIndex::find(const QString& source) const
{
    const auto it =
        bySource.find(std::u16string_view(reinterpret_cast<const char16_t*>(source.utf16()), size_t(source.size())));
    return it == bySource.end() ? -1 : it->second;
}

void TmCandidateIndex::setTarget(int entry, const QString& target)
{
    entries[size_t(entry)].target = target;
}

// needed is read again for each candidate, since the visitor may raise it. It must not be lowered,
// because the lists to read are chosen from its value at the start. Identical sources are left
// out; callers get them from find.
void TmCandidateIndex::search(const SimilarityText& query, double threshold, const double* needed,
                              const Visitor& visit) const
{
    if (!(threshold > 0.0) || query.text.isEmpty() || entries.empty())
        return;
    if (query.text.size() <= kCharModeMaxLength)
        searchCharacters(query, threshold, needed, visit);
    if (!query.tokens.isEmpty())
        searchTokens(query, threshold, needed, visit);
}

// Every pair scored character by character has both texts short and few words on one side:
// those entries sit in the length buckets, and only lengths that can reach the score are read.
void TmCandidateIndex::searchCharacters(const SimilarityText& query, double threshold, const double* needed,
                                        const Visitor& visit) const
{
    const int queryLength = int(query.text.size());
    const int queryTokens = int(query.tokens.size());
    const int queryLower = int(query.lower.size());
    const auto& buckets = queryTokens <= kCharModeMaxTokens ? shortByLength : fewWordsByLength;
    const double floor = std::max(threshold, *needed);
    if (floor > kMaxInexactScore || buckets.empty())
        return;
    // A score s needs the shorter lower-case text to be at least s times the longer one.
    const int lowest = std::max(1, int(std::floor(double(queryLower) * floor - kBoundSlack)) - 1);
    const double longestReachable = std::ceil(double(queryLower) / floor + kBoundSlack) + 1.0;
    // For 20 characters and a floor of 0.75, lengths 13 to 28 are read if the buckets reach that
    // far: 15 and 26.67, widened for rounding. The minimum is taken as a double, since a very
    // small floor could give a length too large for an int.
    const int highest = int(std::min(double(buckets.size()) - 1.0, longestReachable));
    const char16_t* queryChars = reinterpret_cast<const char16_t*>(query.lower.utf16());
    for (int length = lowest; length <= highest; ++length) {
        for (int number : buckets[size_t(length)]) {
            const Entry& entry = entries[size_t(number)];
            if (tooDifferentInLength(queryLength, entry.length, threshold) || entry.source == query.text)
                continue;
            const double required = std::max(threshold, *needed);
            const int longest = std::max(queryLower, entry.lowerLength);
            const int allowance = distanceAllowance(required, longest);
            // The edit distance is at least the difference in length, so this check saves
            // lower-casing the entry.
            if (std::abs(queryLower - entry.lowerLength) > allowance)
                continue;
            const QString lower = entry.source.toLower();
            const int distance = boundedEditDistance(queryChars, queryLower,
                                                     reinterpret_cast<const char16_t*>(lower.utf16()),
                                                     int(lower.size()), allowance);
            if (distance > allowance)
                continue;
            const double score = clampedScore(distance, longest);
            if (score >= threshold && score >= *needed)
                visit(number, score);
        }
    }
}

// A word-by-word score s over n and m words needs at least s * max(n, m) words in common, so
// at least ceil(s * n) of the query's words; an entry then holds at least one of any
// n - ceil(s * n) + 1 of them. Taking the rarest ones keeps the visited lists short.
void TmCandidateIndex::searchTokens(const SimilarityText& query, double threshold, const double* needed,
                                    const Visitor& visit) const
{
    const int queryLength = int(query.text.size());
    const int queryTokens = int(query.tokens.size());
    const double floor = std::max(threshold, *needed);
    if (floor > kMaxInexactScore)
        return;

    std::vector<int> ids(static_cast<size_t>(queryTokens));
    std::vector<std::pair<qsizetype, int>> byRarity;
    byRarity.reserve(size_t(queryTokens));
    for (int i = 0; i < queryTokens; ++i) {
        const QString& word = query.tokens.at(i);
        const int id = tokenId(std::u16string_view(reinterpret_cast<const char16_t*>(word.utf16()), size_t(word.size())));
        ids[size_t(i)] = id;
        // A word unknown to the index counts as the rarest: it uses up a probe at no cost, since
        // no entry can hold it.
        byRarity.push_back({id < 0 ? 0 : qsizetype(postings[size_t(id)].size()), id});
    }
    // Ten words at a floor of 0.75 need 8 in common, so 3 probes are enough: an entry with none of
    // those three could share at most 7.
    const int common = std::max(1, int(std::ceil(floor * double(queryTokens) - kBoundSlack)));
    const int probes = queryTokens - common + 1;
    if (probes <= 0)
        return;
    std::sort(byRarity.begin(), byRarity.end());

    // These working arrays belong to the index although the method is const, so two searches on
    // one index must not overlap, neither from two threads nor from inside a visitor.
    if (seen.size() < entries.size())
        seen.resize(entries.size(), 0);
    if (queryCount.size() < postings.size()) {
        queryCount.resize(postings.size(), 0);
        pairedCount.resize(postings.size(), 0);
    }
    for (int id : ids) {
        if (id >= 0)
            ++queryCount[size_t(id)];
    }
    // A new stamp makes the old marks stale without clearing seen. When it wraps to 0 the marks
    // are cleared, as old ones could equal a reused stamp.
    if (++stamp == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        stamp = 1;
    }

    for (int p = 0; p < probes; ++p) {
        const int id = byRarity[size_t(p)].second;
        if (id < 0)
            continue;
        for (int number : postings[size_t(id)]) {
            if (seen[size_t(number)] == stamp)
                continue;
            seen[size_t(number)] = stamp;
            const Entry& entry = entries[size_t(number)];
            if (characterMode(queryLength, queryTokens, entry.length, entry.tokenCount))
                continue;
            if (tooDifferentInLength(queryLength, entry.length, threshold) || entry.source == query.text)
                continue;
            const double required = std::max(threshold, *needed);
            const int longest = std::max(queryTokens, entry.tokenCount);
            const int allowance = distanceAllowance(required, longest);
            if (std::abs(queryTokens - entry.tokenCount) > allowance)
                continue;
            // Every word of the longer text that is not paired with an equal word costs an edit.
            const int* entryTokens = tokens.data() + entry.tokenBegin;
            // Repeats count only as often as the query has them: for query "a b a" and entry "a a
            // a", two words are shared, and the third costs at least one edit.
            int shared = 0;
            for (int w = 0; w < entry.tokenCount; ++w) {
                int& paired = pairedCount[size_t(entryTokens[w])];
                if (paired < queryCount[size_t(entryTokens[w])]) {
                    ++paired;
                    ++shared;
                }
            }
            // Has to run before the next continue, because the following entry needs these
            // counters at zero.
            for (int w = 0; w < entry.tokenCount; ++w)
                pairedCount[size_t(entryTokens[w])] = 0;
            if (longest - shared > allowance)
                continue;
            const int distance = boundedEditDistance(ids.data(), queryTokens, entryTokens, entry.tokenCount, allowance);
            if (distance > allowance)
                continue;
            const double score = clampedScore(distance, longest);
            if (score >= threshold && score >= *needed)
                visit(number, score);
        }
    }
    // Zeroes just the counters this query raised. An early return added after the counting would
    // leave them set and distort later searches.
    for (int id : ids) {
        if (id >= 0)
            queryCount[size_t(id)] = 0;
    }
}

} // namespace Marlovex
