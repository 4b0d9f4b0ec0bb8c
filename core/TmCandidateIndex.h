#pragma once

#include "Similarity.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Marlovex {

// Memory entries prepared once for many lookups: each source's length, lower-case length and
// words as numbers, an inverted index from word to entries and the short entries by length.
// A search visits exactly the entries that score at least the needed value, without computing
// the score of entries that cannot reach it.
class TmCandidateIndex
{
public:
    struct Entry
    {
        QString source;
        QString target;
        int length = 0;
        int lowerLength = 0;
        int tokenCount = 0;
        qsizetype tokenBegin = 0;
    };

    // Appends entries on a second thread while the caller is still reading them, in the order
    // given; the index is complete, and only then usable, once finish() has returned.
    class Feeder
    {
    public:
        explicit Feeder(TmCandidateIndex* index);
        ~Feeder();
        Feeder(const Feeder&) = delete;
        Feeder& operator=(const Feeder&) = delete;

        void add(const QString& source, const QString& target);
        void finish();

    private:
        using Batch = std::vector<std::pair<QString, QString>>;
        void hand(Batch batch);
        void run();

        TmCandidateIndex* index;
        Batch filling;
        std::deque<Batch> queue;
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
        std::thread worker;
    };

    TmCandidateIndex() = default;
    // The lookup tables point into the stored texts.
    TmCandidateIndex(const TmCandidateIndex&) = delete;
    TmCandidateIndex& operator=(const TmCandidateIndex&) = delete;

    // Called with the entry number and its exact score.
    using Visitor = std::function<void(int entry, double score)>;

    // Adds an entry after the others; returns its number.
    int append(const QString& source, const QString& target);
    // Number of the entry with exactly this source text, -1 when there is none.
    int find(const QString& source) const;
    void setTarget(int entry, const QString& target);
    const Entry& at(int entry) const { return entries[size_t(entry)]; }
    int size() const { return int(entries.size()); }

    // Visits every entry whose source is not the query's own text, that passes the length
    // pre-filter at threshold, and whose score is at least threshold and at least *needed.
    // The visitor may raise *needed while the search runs; threshold must be above 0.
    void search(const SimilarityText& query, double threshold, const double* needed, const Visitor& visit) const;

private:
    void searchCharacters(const SimilarityText& query, double threshold, const double* needed,
                          const Visitor& visit) const;
    void searchTokens(const SimilarityText& query, double threshold, const double* needed,
                      const Visitor& visit) const;

    int tokenId(std::u16string_view word) const;
    int addToken(std::u16string_view word);

    std::vector<Entry> entries;
    std::vector<int> tokens;
    // Word texts by number; the dictionary's keys point into them (a QString's text stays put).
    std::vector<QString> words;
    std::unordered_map<std::u16string_view, int> dictionary;
    // Keys point into the entries' source texts, which are never changed.
    std::unordered_map<std::u16string_view, int> bySource;
    std::vector<std::vector<int>> postings;
    // Entries of at most the character-mode length, by lower-case length: all of them, and
    // those with at most the character-mode number of words.
    std::vector<std::vector<int>> shortByLength;
    std::vector<std::vector<int>> fewWordsByLength;
    std::vector<int> scratch;
    std::vector<char16_t> lowered;
    mutable std::vector<quint32> seen;
    // Occurrences of each word in the query, and per candidate those already paired with it.
    mutable std::vector<int> queryCount;
    mutable std::vector<int> pairedCount;
    mutable quint32 stamp = 0;
};

// The words of a lower-case text exactly as SimilarityText splits them; quicker for ASCII text.
QStringList similarityTokens(const QString& lower);

} // namespace Marlovex
