/*
 * Checks the memory's lookups, pre-translation and version matching against slow reference
 * versions written out here. TextMaker draws related texts from a seed, fill stores them through
 * the project and the global memory, plainCandidates reads the rows back, and plainMatches or
 * plainBest works out what the real calls have to return. The tests differ in what happens between
 * filling and looking up: writes through the tested objects, a second handle or project, or raw
 * SQL, before, during or after a background preparation. The expected rows have to be read after
 * the last write and before the lookup they judge. All random choices come from one generator per
 * test, so the order of its draws is part of each test.
 */
#include "LockHolder.h"
#include "MatchChecks.h"
#include "Project.h"
#include "SideConnection.h"
#include "TestSupport.h"
#include "TranslationMemory.h"
#include "VersionMatcher.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <vector>

using namespace Marlovex;

// The quick lookups of the memory against a plain scan that scores every candidate, on random
// memories full of near-duplicates and equal scores.

using TestSupport::sameMatches;

namespace {

// The raw text decides identity and the 800 limit, the lower-case form is what character mode
// compares, and the tokens are what word mode compares. Keeping all three spares a scan from
// splitting the same candidate again for every query.
struct PlainText
{
    QString text;
    QString lower;
    QStringList tokens;
};

// Lower-casing comes before the split, so words compare without regard to case: "Open file_name"
// gives "open", "file" and "name". A text of punctuation alone gives no token.
PlainText plainText(const QString& text)
{
    // The Unicode classes keep "straße" in one piece and make the underscore a separator, which \w
    // would count as part of a word. Being static, the pattern is compiled once for many thousands
    // of calls.
    static const QRegularExpression sep(QStringLiteral("[^\\p{L}\\p{N}]+"));
    const QString lower = text.toLower();
    return {text, lower, lower.split(sep, Qt::SkipEmptyParts)};
}

// Edit distance with insertion, removal and replacement at cost 1 each, keeping only two rows of
// the table. It takes a QString, where the elements are UTF-16 units, or a QStringList, where they
// are whole words: "abcde" against "abcxy" gives 2, and so do two word lists that differ in two
// places.
template<typename Sequence>
int plainDistance(const Sequence& a, const Sequence& b)
{
    // One cell more than b has elements, as cell 0 stands for the empty start of b. With an empty
    // b the rows still have that cell, and the result is the length of a.
    std::vector<int> previous(size_t(b.size()) + 1);
    std::vector<int> current(size_t(b.size()) + 1);
    // The row for an empty start of a: reaching the first j elements of b takes j insertions.
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            // The three ways to reach this cell: drop the element of a, insert the element of b,
            // or keep or replace the pair at the given cost.
            current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1,
                                           previous[size_t(j - 1)] + cost});
        }
        std::swap(previous, current);
    }
    // The swap has moved the last finished row into previous; current holds outdated numbers by
    // now. If a is empty the loop never ran, and the starting row already holds the answer, the
    // length of b.
    return previous.back();
}

// The order of the tests matters: empty texts first, then identity, then the choice of mode. "one
// two" against "one two three" has a side with two words, so it is compared by letters: 6 edits
// over 13 units, about 0.54, where words would have given 1 - 1/3.
double plainSimilarity(const PlainText& a, const PlainText& b)
{
    // Two empty texts count as identical, one empty text against any other as 0. Settling this
    // here also keeps an empty pair away from the division below.
    if (b.text.isEmpty())
        return a.text.isEmpty() ? 1.0 : 0.0;
    if (a.text.isEmpty())
        return 0.0;
    // Identity is judged on the raw text, case and punctuation included. "Save" and "save" go on
    // to the distance below and end at the 0.99 cap.
    if (a.text == b.text)
        return 1.0;
    double s = 0.0;
    // The 800 limit is measured on the raw texts, while the divisor uses the lower-case lengths,
    // which can differ: "İ" becomes two units in lower case. A text without any token counts as
    // having at most two words, so "..." is compared by letters.
    if ((a.tokens.size() <= 2 || b.tokens.size() <= 2) && a.text.size() <= 800 && b.text.size() <= 800) {
        s = 1.0 - double(plainDistance(a.lower, b.lower)) / double(std::max(a.lower.size(), b.lower.size()));
    } else {
        // A side without tokens would have passed the test above, so this is reached only when one
        // of the texts is longer than 800 units. It keeps two such texts from dividing by zero.
        if (a.tokens.isEmpty() || b.tokens.isEmpty())
            return 0.0;
        s = 1.0 - double(plainDistance(a.tokens, b.tokens)) / double(std::max(a.tokens.size(), b.tokens.size()));
    }
    // The cap reserves 1.0 for identical texts. Texts that differ only in case or separators have
    // distance 0 and would otherwise score the same as an exact hit.
    return std::min(0.99, std::max(0.0, s));
}

// One row of either memory, with its source already prepared for scoring. The fromGlobal mark is
// carried into the TmMatch, so a hit from the wrong memory can be told from the right one.
struct PlainCandidate
{
    QString source;
    QString target;
    bool fromGlobal = false;
    PlainText text;
};

// Part of the expected result, not just a shortcut. "a b c d" against "a b c" and a word of 40
// letters scores 0.75 by words, but the lengths are 7 and 46, and 46 * 0.6 * 0.5 = 13.8 is more
// than 7, so at 0.6 the pair is dropped. The comparison is strict: 10 against 3 gives 3.0 and is
// still scored. A threshold of 0 drops nothing.
bool lengthRulesOut(const QString& a, const QString& b, double threshold)
{
    const int la = int(a.size());
    const int lb = int(b.size());
    return double(std::max(la, lb)) * threshold * 0.5 > double(std::min(la, lb));
}

// Scores the candidates in the order given, sorts by score and cuts to the limit. Candidates have
// to arrive with the project rows first, because that order decides between equal scores.
QList<TmMatch> plainMatches(const QList<PlainCandidate>& candidates, const QString& source, double threshold,
                            int limit)
{
    const PlainText query = plainText(source);
    QList<TmMatch> matches;
    for (const PlainCandidate& c : candidates) {
        // An identical source skips both the length test and the threshold, so it is listed even
        // at threshold 1.5, which no other candidate can reach.
        if (c.source == source) {
            matches.append({c.source, c.target, 1.0, c.fromGlobal});
            continue;
        }
        if (lengthRulesOut(source, c.source, threshold))
            continue;
        const double score = plainSimilarity(query, c.text);
        if (score >= threshold)
            matches.append({c.source, c.target, score, c.fromGlobal});
    }
    // The sort has to be stable. Many scores tie here, and with limit 1 and two candidates at 0.75
    // the one visited first must be the one that stays; an unstable sort could keep either.
    std::stable_sort(matches.begin(), matches.end(), [](const TmMatch& a, const TmMatch& b) { return a.score > b.score; });
    // The limit is applied after sorting, so it cuts the lowest scores. Limit 0 leaves an empty
    // list, and the lower bound of 0 keeps a negative limit from reaching resize.
    if (matches.size() > limit)
        matches.resize(std::max(limit, 0));
    return matches;
}

// Index of the candidate pre-translation takes, -1 for none, with its score.
std::pair<int, double> plainBest(const QList<PlainCandidate>& candidates, const QString& source, double threshold)
{
    const PlainText query = plainText(source);
    int best = -1;
    double bestScore = 0.0;
    for (int i = 0; i < candidates.size(); ++i) {
        const PlainCandidate& c = candidates.at(i);
        // The first identical source ends the scan whatever the threshold is. No other candidate
        // could beat it, as all the rest are capped at 0.99.
        if (c.source == source)
            return {i, 1.0};
        if (lengthRulesOut(source, c.source, threshold))
            continue;
        const double score = plainSimilarity(query, c.text);
        // Only a strictly better score replaces the best, so the first of equal candidates wins,
        // as in the stable sort of plainMatches. Because bestScore starts at 0, a candidate
        // scoring 0 is never taken, even at threshold 0, where plainMatches would list it.
        if (score < threshold || score <= bestScore)
            continue;
        best = i;
        bestScore = score;
    }
    return {best, bestScore};
}

// Version matching as three plain passes, every free old segment of the location scored.
QList<SegmentMatch> plainMatchSegments(const QList<StoredSegment>& olds, const QList<Segment>& news,
                                       const QList<QByteArray>& hashes, QList<char>* used)
{
    // The loops below take a negative oldIndex to mean "not matched yet", so a default
    // SegmentMatch has to start that way.
    QList<SegmentMatch> matches(news.size());
    // This form of fill also resizes, so whatever the caller left in the list is gone and there is
    // one flag per old segment.
    used->fill(0, olds.size());
    // Pass 0 pairs equal hashes at the same location, pass 1 equal hashes anywhere. Pass 0 has to
    // finish for all new segments first: otherwise a paragraph that moved could take the old
    // segment that an unmoved one further down still matches in place.
    for (int pass = 0; pass < 2; ++pass) {
        for (qsizetype i = 0; i < news.size(); ++i) {
            if (matches.at(i).oldIndex >= 0)
                continue;
            for (int k = 0; k < olds.size(); ++k) {
                // The used flag gives each old segment away at most once. Of several old segments
                // with the same text, the first free one is taken, so repeated paragraphs pair up
                // in document order.
                if (used->at(k) || olds.at(k).hash != hashes.at(i)
                    || (pass == 0 && olds.at(k).location != news.at(i).location))
                    continue;
                matches[i] = {k, SegmentChange::Unchanged};
                (*used)[k] = 1;
                break;
            }
        }
    }
    // Edited paragraphs come last, so they choose only among old segments that no unchanged
    // paragraph has claimed.
    for (qsizetype i = 0; i < news.size(); ++i) {
        if (matches.at(i).oldIndex >= 0)
            continue;
        // Starting at the threshold with a strict comparison leaves out a score of exactly 0.6,
        // such as "abcde" against "abcxy", and lets the first of equal scores win.
        double best = 0.6;
        int bestIndex = -1;
        for (int k = 0; k < olds.size(); ++k) {
            const QString& a = olds.at(k).source;
            const QString& b = news.at(i).source;
            // An edited paragraph is looked for at its own location only. The shorter text must
            // have at least half the length of the longer: 5 against 10 is scored, 4 against 10 is
            // not.
            if (used->at(k) || olds.at(k).location != news.at(i).location
                || 2 * std::min(a.size(), b.size()) < std::max(a.size(), b.size()))
                continue;
            const double score = plainSimilarity(plainText(a), plainText(b));
            if (score > best) {
                best = score;
                bestIndex = k;
            }
        }
        // New segments choose in document order and a choice is final, even if a later segment
        // would have scored higher against the same old one. The result therefore depends on this
        // order.
        if (bestIndex >= 0) {
            matches[i] = {bestIndex, SegmentChange::Modified};
            (*used)[bestIndex] = 1;
        }
    }
    return matches;
}

// Seventeen significant digits tell any two doubles apart, so scores that differ only in the last
// bit look different in a failure message. "@g" marks a global entry; the target is not printed.
QString describe(const QList<TmMatch>& matches)
{
    QStringList parts;
    for (const TmMatch& m : matches)
        parts << QStringLiteral("%1%2 %3").arg(m.source, m.fromGlobal ? "@g" : "").arg(m.score, 0, 'g', 17);
    return parts.join(QStringLiteral(" | "));
}

// Random texts from a small vocabulary, so that many candidates share words and scores tie.
class TextMaker
{
public:
    // Words are drawn from the first `vocabulary` of the list and, beyond it, made-up ones.
    explicit TextMaker(quint32 seed, int vocabulary = 36)
        : random(seed)
        , vocabulary(vocabulary)
    {
    }

    // Multiplying a bounded draw by a fraction below 1 favours small indices and never reaches
    // vocabulary: a draw of 30 with 0.5 gives word 15. With a vocabulary of 8 only the first eight
    // words appear; with 200,000 most indices lie past the list and give words such as "v5120".
    QString word()
    {
        // The words outside ASCII reach the edges of the rule: "Straße" changes its letters in
        // upper case, "İz" grows in lower case, and the emoji in "x😀" is a surrogate pair that is
        // neither letter nor digit, so the token is just "x".
        static const QStringList words{
            "the",  "file", "open", "save", "print", "page", "a",     "Table", "row",    "of",  "to",   "and",
            "is",   "not",  "new",  "old",  "42",    "7",   "Straße", "naïve", "ÉCOLE",  "İz",  "日本", "x😀",
            "tab",  "in",   "on",   "it",   "cat",   "cut", "data",  "menu",  "window", "ok",  "no",   "yes"};
        // Lower indices more often, like the words of a language.
        const int pick = int(random.bounded(vocabulary) * random.generateDouble());
        // Beyond the list, made-up words.
        return pick < words.size() ? words.at(pick) : QStringLiteral("v%1").arg(pick);
    }

    // Apart from the rare long text, one draw in twenty gives punctuation only and one in twenty
    // an empty text. These have no tokens and test the paths that ordinary sentences miss.
    QString sentence()
    {
        // Rarely a text over the character-mode length, which is then compared word by word.
        if (random.bounded(80) == 0)
            return sentenceOf(int(random.bounded(170, 200)));
        const int kind = int(random.bounded(20));
        if (kind == 0)
            return QStringList{"...", "!!!", "--", "?", "·"}.at(int(random.bounded(5)));
        if (kind == 1)
            return QStringLiteral("");
        // The upper bound of a range is exclusive. Kinds 2 to 5 give one or two words, which
        // brings in character mode; the other fourteen kinds give 3 to 11 words.
        return sentenceOf(kind < 6 ? int(random.bounded(1, 3)) : int(random.bounded(3, 12)));
    }

    // Joins drawn words with drawn separators and sometimes a closing full stop or a capital. None
    // of these changes the lower-case tokens, so longer sentences of the same words differ as
    // texts yet all score 0.99, which produces many ties.
    QString sentenceOf(int words)
    {
        // The plain blank is listed three times out of seven, so it is drawn more often than each
        // of the others.
        static const QStringList separators{" ", " ", " ", ", ", "  ", " - ", ". "};
        QString text;
        for (int i = 0; i < words; ++i) {
            if (i > 0)
                text += separators.at(int(random.bounded(separators.size())));
            text += word();
        }
        if (random.bounded(3) == 0)
            text += QStringLiteral(".");
        if (random.bounded(4) == 0 && !text.isEmpty())
            text[0] = text.at(0).toUpper();
        return text;
    }

    // Makes one small edit, so that the result usually scores near the text it came from.
    // Splitting an empty text still gives one empty part, so the draws over parts.size() always
    // have something to choose from.
    QString changed(const QString& text)
    {
        QStringList parts = text.split(QLatin1Char(' '));
        switch (random.bounded(6)) {
        case 0:
            parts[int(random.bounded(parts.size()))] = word();
            break;
        case 1:
            // The last remaining part is never removed; a single word comes back unchanged.
            if (parts.size() > 1)
                parts.removeAt(int(random.bounded(parts.size())));
            break;
        case 2:
            parts.insert(int(random.bounded(parts.size() + 1)), word());
            break;
        // Upper case leaves most tokens as they were, but "Straße" becomes "STRASSE" and so a
        // different word in lower case.
        case 3:
            return text.toUpper();
        // An added mark changes the text but not its tokens, which gives 0.99 in word mode and a
        // little less in character mode.
        case 4:
            return text + QStringLiteral("!");
        // Cuts one UTF-16 unit, not one character. At the end of "x😀" this leaves half of a
        // surrogate pair, so a text in known may not read back from SQLite as it was written.
        default:
            return text.isEmpty() ? text : text.left(text.size() - 1);
        }
        return parts.join(QLatin1Char(' '));
    }

    // One query in four is a fresh sentence. Of the others, one in five is a known source as it
    // stands, so about 15 in 100 queries look for an exact hit, and the rest are near misses. An
    // empty list returns before anything is drawn from it.
    QString query(const QStringList& known)
    {
        if (known.isEmpty() || random.bounded(4) == 0)
            return sentence();
        const QString base = known.at(int(random.bounded(known.size())));
        return random.bounded(5) == 0 ? base : variant(base);
    }

    QString variant(const QString& text)
    {
        // The memory's columns refuse a null text; an empty one is a text like any other.
        const QString result = changed(text);
        return result.isNull() ? QStringLiteral("") : result;
    }

    // The tests draw their own choices from this generator too. Adding, removing or moving a
    // single draw changes every later text and step for the same seed.
    QRandomGenerator random;
    int vocabulary;
};

} // namespace

// QtTest runs init before and cleanup after each test function, and for each row of those with
// data, so a row never sees what another row wrote.
class TestTmEquivalence : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Project> project;
    // A second project and raw SQLite clients on the same two files, as other programs would write.
    std::unique_ptr<Project> otherProject;
    // A connection of its own sees committed rows only. That makes it the yardstick for what the
    // project file holds, besides being a way to write behind the project's back.
    std::unique_ptr<TestSupport::SideConnection> rawProject;
    std::unique_ptr<TestSupport::SideConnection> rawGlobal;
    // The very handle the project is given in init, so a write through it counts as the memory's
    // own. A write through otherHandle reaches the same file without passing through this one.
    std::shared_ptr<TranslationMemory> global;
    std::shared_ptr<TranslationMemory> otherHandle;
    // Sources the tests have tried to store, as a pool to draw related texts from. Entries stay
    // after a row is deleted or a batch fails, and may repeat, so a text in here is not sure to be
    // in either file.
    QStringList known;

    // The candidates exactly as the memory describes its visit: project rows as SQLite returns
    // them, then the global entries whose source the project does not hold. Read through a
    // connection of their own, as a project opened afresh reads them, unless the project is in
    // the middle of a transaction (its own connection then sees its uncommitted rows).
    QList<PlainCandidate> plainCandidates(const QString& language, bool insideBatch = false)
    {
        QList<PlainCandidate> result;
        QSet<QString> sources;
        QSqlQuery query(insideBatch ? project->db() : rawProject->db());
        // No ORDER BY: the order of these rows decides between equal scores in plainMatches, so
        // sorting them here would change the expected lists.
        query.prepare(QStringLiteral("SELECT source, target FROM tm WHERE src_lang=? AND tgt_lang=?"));
        query.addBindValue(project->sourceLanguage);
        query.addBindValue(language);
        if (!query.exec())
            return result;
        while (query.next()) {
            const QString source = query.value(0).toString();
            // The source is taken as read back, not as it was written, since SQLite can return a
            // different text for a lone surrogate. Both the scoring and the set of project sources
            // rest on this form.
            sources.insert(source);
            result.append({source, query.value(1).toString(), false, plainText(source)});
        }
        for (const TmEntry& entry : global->entries(project->sourceLanguage, language)) {
            // A project row hides the global entry of the same source: if both hold "Open", only
            // the project's target is a candidate, never both.
            if (!sources.contains(entry.source))
                result.append({entry.source, entry.target, true, plainText(entry.source)});
        }
        return result;
    }

    // The two counts are numbers of writes; a source drawn twice can leave fewer rows. The global
    // loop draws from known, so known must not be empty by then, which means at least one project
    // entry on a first call.
    void fill(TextMaker& maker, const QString& language, int projectEntries, int globalEntries)
    {
        // Both batches stay open over all the writes, so thousands of rows are committed together
        // at the end instead of one by one. Nobody else sees them before the two endBatch calls.
        project->beginBatch();
        global->beginBatch();
        for (int i = 0; i < projectEntries; ++i) {
            // Every third entry varies the source stored just before it, which builds clusters of
            // near-duplicates.
            const QString source = i % 3 == 0 && !known.isEmpty() ? maker.variant(known.last()) : maker.sentence();
            project->upsertTm(source, language, QStringLiteral("p%1").arg(i));
            known << source;
        }
        QList<TmEntry> pairs;
        // In every ten entries, numbers 0 and 5 repeat a known source, 1, 3, 7 and 9 vary one, and
        // 2, 4, 6 and 8 are fresh sentences.
        for (int i = 0; i < globalEntries; ++i) {
            // Some global entries repeat project sources with other targets.
            const QString source = i % 5 == 0 ? known.at(int(maker.random.bounded(known.size())))
                                              : (i % 2 ? maker.variant(known.at(int(maker.random.bounded(known.size()))))
                                                       : maker.sentence());
            global->upsert(project->sourceLanguage, language, source, QStringLiteral("g%1").arg(i));
            known << source;
        }
        global->endBatch();
        project->endBatch();
    }

    // A document of one line with the language as a target, as a project in use has: the
    // memories are prepared for the project's target languages.
    bool addOneLineDocument(const QString& name, const QString& language)
    {
        const QString path = TestSupport::tempFolder() + QLatin1Char('/') + name;
        QString error;
        if (!TestSupport::writeFile(path, "One line\n") || project->addDocument(path, &error) <= 0) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        // Takes the document just added to be the last one in the project's list.
        return project->addTarget(project->documents().constLast().id, language);
    }

    // Looks up `first` and then further queries at 0.6; empty when every lookup equals the plain
    // scan of what the files hold now, otherwise what differed.
    QString differencesFromPlain(TextMaker& maker, const QString& language, const QString& first, int queries)
    {
        // Read once for all the queries, as nothing in the loop writes. The read goes through the
        // raw connection, so the project must not be in an open batch here, or its uncommitted
        // rows would be missing from the expected side.
        const QList<PlainCandidate> candidates = plainCandidates(language);
        for (int i = 0; i < queries; ++i) {
            // The first query is usually the source that was just written, the one most likely to
            // show a change that was missed.
            const QString query = i == 0 ? first : maker.query(known);
            const QList<TmMatch> expected = plainMatches(candidates, query, 0.6, 5);
            const QList<TmMatch> actual = project->tmMatches(query, language, 0.6, 5);
            if (!sameMatches(expected, actual))
                return QStringLiteral("query \"%1\"\nexpected %2\nactual   %3").arg(query, describe(expected), describe(actual));
        }
        return {};
    }

private slots:
    // The order follows the files: the project and the memory are created first, then the second
    // project and the raw connections open what is already there. The triggers need the tm table,
    // so they come last.
    void init()
    {
        QString error;
        project = Project::create(TestSupport::tempProjectPath(), QStringLiteral("eq"), QStringLiteral("en"), &error);
        QVERIFY2(project, qPrintable(error));
        const QString memoryPath = TestSupport::tempFolder() + "/global.sqlite";
        global = TranslationMemory::open(memoryPath, &error);
        QVERIFY2(global, qPrintable(error));
        otherHandle = TranslationMemory::open(memoryPath, &error);
        QVERIFY2(otherHandle, qPrintable(error));
        project->setGlobalTm(global);
        otherProject = Project::open(project->path, &error);
        QVERIFY2(otherProject, qPrintable(error));
        rawProject = std::make_unique<TestSupport::SideConnection>(project->path);
        rawGlobal = std::make_unique<TestSupport::SideConnection>(memoryPath);
        // Writes of targets starting with "refuse" fail, as a full disk or a lock would make them.
        QVERIFY(rawProject->run(QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON tm WHEN NEW.target "
                                               "LIKE 'refuse%' BEGIN SELECT RAISE(ABORT, 'refused by test'); END")));
        // An insert trigger does not fire for an UPDATE, so changing the target of a stored row
        // needs a trigger of its own. Both are stored in the project file and bind every
        // connection to it, including a project that a test opens later.
        QVERIFY(rawProject->run(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON tm WHEN NEW.target "
                                               "LIKE 'refuse%' BEGIN SELECT RAISE(ABORT, 'refused by test'); END")));
        // QtTest uses one object for all tests and rows, so sources of the previous row would
        // still be in the list.
        known.clear();
    }
    // Runs after a failed test as well. Everything that has the two files open is released here,
    // so that the next init starts from new ones.
    void cleanup()
    {
        rawProject.reset();
        rawGlobal.reset();
        otherProject.reset();
        project.reset();
        global.reset();
        otherHandle.reset();
    }

    void suggestions_data();
    void suggestions();
    void suggestionsWithFailuresAndOtherWriters_data();
    void suggestionsWithFailuresAndOtherWriters();
    void unusualTexts();
    void backgroundPreparation_data();
    void backgroundPreparation();
    void readyWithoutWaiting_data();
    void readyWithoutWaiting();
    void foreignCommits_data();
    void foreignCommits();
    void projectBackgroundPreparation_data();
    void projectBackgroundPreparation();
    void preTranslation();
    void versionMatching();
};

// The larger memories get fewer steps because the plain scan visits every candidate at every step:
// 400 steps over 400 entries are at most 160,000 comparisons, 60 steps over 41,000 entries already
// about 2.5 million.
void TestTmEquivalence::suggestions_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("projectEntries");
    QTest::addColumn<int>("globalEntries");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("vocabulary");
    QTest::newRow("seed 1") << 1u << 150 << 250 << 400 << 36;
    QTest::newRow("seed 2") << 2u << 150 << 250 << 400 << 36;
    QTest::newRow("seed 3") << 3u << 150 << 250 << 400 << 36;
    // Enough entries to be read in several batches prepared on several threads, and listed by
    // several threads.
    QTest::newRow("seed 8, 20,000 global entries") << 8u << 6000 << 20000 << 60 << 36;
    // Eight words only: every word is common, so that the lists of a query's rarest words hold
    // tens of thousands of candidates, which helpers score side by side.
    QTest::newRow("seed 9, 40,000 global entries of eight words") << 9u << 1000 << 40000 << 60 << 8;
    // More than 32,768 distinct words: the later ones are stored in two units.
    QTest::newRow("seed 10, 20,000 global entries of 200,000 words") << 10u << 2000 << 20000 << 80 << 200000;
}

void TestTmEquivalence::suggestions()
{
    QFETCH(quint32, seed);
    QFETCH(int, projectEntries);
    QFETCH(int, globalEntries);
    QFETCH(int, steps);
    QFETCH(int, vocabulary);
    TextMaker maker(seed, vocabulary);
    const QString language = QStringLiteral("de");
    fill(maker, language, projectEntries, globalEntries);

    // Thresholds on the scores that small word and letter counts produce, and the two the
    // window uses; 0 and values above 1 cover the edges.
    const QList<double> thresholds{0.6, 0.75, 1.0 - 1.0 / 3.0, 0.5, 0.8, 0.9, 0.99, 1.0, 1.5, 0.0, 0.2, 1e-9};
    // Limit 1 shows whether the right one of several equal scores comes first, 0 has to give
    // nothing, and 1000 shows far more of the list than 5 does.
    const QList<int> limits{5, 1, 0, 1000};
    QList<PlainCandidate> candidates = plainCandidates(language);
    for (int step = 0; step < steps; ++step) {
        // Confirmations and writes of other handles between lookups, as in a working session.
        const int write = int(maker.random.bounded(40));
        // Only the draws 0 to 5 of 40 write anything, so most lookups meet an unchanged memory and
        // a few come right after a change.
        if (write < 3) {
            // Draw 0 stores a known source again under a new target, so a target that is no longer
            // current shows up as a difference; draws 1 and 2 store a text that is mostly new.
            const QString source = write == 0 ? known.at(int(maker.random.bounded(known.size()))) : maker.query(known);
            QVERIFY(project->upsertTm(source, language, QStringLiteral("c%1").arg(step)));
            known << source;
        } else if (write == 3) {
            const QString source = maker.query(known);
            QVERIFY(otherHandle->upsert(project->sourceLanguage, language, source, QStringLiteral("o%1").arg(step)));
            known << source;
        } else if (write == 4) {
            QVERIFY(project->addToGlobalTm(language, {{maker.query(known), QStringLiteral("a%1").arg(step), false}}) >= 0);
        } else if (write == 5 && step % 7 == 0) {
            // The id may be gone already, so the number of removed rows is not checked.
            otherHandle->remove({qint64(maker.random.bounded(1, 300))});
        }
        // The expected side works on a copy of the rows, which has to be read again after a write.
        // When draw 5 removed nothing, this is merely one read too many.
        if (write <= 5)
            candidates = plainCandidates(language);

        const QString query = maker.query(known);
        const double threshold = thresholds.at(int(maker.random.bounded(thresholds.size())));
        const int limit = limits.at(int(maker.random.bounded(limits.size())));
        const QList<TmMatch> expected = plainMatches(candidates, query, threshold, limit);
        const QList<TmMatch> actual = project->tmMatches(query, language, threshold, limit);
        if (!sameMatches(expected, actual))
            QFAIL(qPrintable(QStringLiteral("query \"%1\" at %2 limit %3\nexpected %4\nactual   %5")
                                 .arg(query)
                                 .arg(threshold)
                                 .arg(limit)
                                 .arg(describe(expected), describe(actual))));
    }
}

void TestTmEquivalence::suggestionsWithFailuresAndOtherWriters_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::newRow("seed 4") << 4u;
    QTest::newRow("seed 5") << 5u;
}

// Lookups between refused writes, failed batches, writes of a second project and of raw SQLite
// clients on both files: always what a fresh read returns.
void TestTmEquivalence::suggestionsWithFailuresAndOtherWriters()
{
    QFETCH(quint32, seed);
    TextMaker maker(seed);
    const QString language = QStringLiteral("de");
    fill(maker, language, 120, 200);
    const QList<double> thresholds{0.6, 0.75, 0.5, 0.9, 0.3};
    // Returns the difference as text, empty for none, instead of failing on the spot: QFAIL
    // returns from the function it stands in, which would only leave the lambda. It also lets a
    // caller close a batch before reporting.
    const auto check = [&](bool insideBatch, const QString& when) {
        const QList<PlainCandidate> candidates = plainCandidates(language, insideBatch);
        for (int i = 0; i < 3; ++i) {
            const QString query = maker.query(known);
            const double threshold = thresholds.at(int(maker.random.bounded(thresholds.size())));
            const QList<TmMatch> expected = plainMatches(candidates, query, threshold, 5);
            const QList<TmMatch> actual = project->tmMatches(query, language, threshold, 5);
            if (!sameMatches(expected, actual))
                return QStringLiteral("after %1: query \"%2\" at %3\nexpected %4\nactual   %5")
                    .arg(when, query)
                    .arg(threshold)
                    .arg(describe(expected), describe(actual));
        }
        // Spelled out as QString because all returns of the lambda have to agree on one type.
        return QString();
    };
    const auto someKnown = [&] { return known.at(int(maker.random.bounded(known.size()))); };
    // Doubles each quote for an SQL literal: it's becomes 'it''s'. The statements are filled in by
    // chained arg calls, so a text holding a marker such as %2 would be filled in as well;
    // TextMaker never produces a percent sign.
    const auto quoted = [](const QString& text) { return QStringLiteral("'") + QString(text).replace("'", "''") + "'"; };

    for (int step = 0; step < 150; ++step) {
        const int kind = int(maker.random.bounded(9));
        QString when;
        switch (kind) {
        case 0: {
            when = QStringLiteral("a confirmation");
            const QString source = maker.query(known);
            QVERIFY(project->upsertTm(source, language, QStringLiteral("c%1").arg(step)));
            known << source;
            break;
        }
        // One refused write for a text that is mostly new and one for a known source, then a write
        // that succeeds. The lookups that follow must show the last one and no trace of the
        // refused targets.
        case 1:
            when = QStringLiteral("refused writes");
            QVERIFY(!project->upsertTm(maker.query(known), language, QStringLiteral("refuse%1").arg(step)));
            QVERIFY(!project->upsertTm(someKnown(), language, QStringLiteral("refuse%1").arg(step)));
            QVERIFY(project->upsertTm(maker.query(known), language, QStringLiteral("after%1").arg(step)));
            break;
        case 2: {
            when = QStringLiteral("a failed batch");
            QVERIFY(project->beginBatch());
            for (int i = 0; i < 3; ++i) {
                // The first write of the batch gives a known source a new target, the other two
                // are mostly new texts. The failed commit has to undo both kinds.
                const QString source = i == 0 ? someKnown() : maker.query(known);
                QVERIFY(project->upsertTm(source, language, QStringLiteral("b%1.%2").arg(step).arg(i)));
                known << source;
            }
            // Reads through the project's own connection, the only one that sees the uncommitted
            // rows. The result is kept until endBatch has run, as failing here would leave the
            // test with the batch open.
            const QString inside = check(true, QStringLiteral("writes inside a batch"));
            // Puts off foreign key checks to the commit of this transaction. Without it the insert
            // below would be refused at once and the batch itself could still succeed.
            QVERIFY(project->run(QStringLiteral("PRAGMA defer_foreign_keys=ON")));
            QVERIFY(project->run(QStringLiteral("INSERT INTO translations(segment_id,lang,text,status,updated_at) "
                                                "VALUES(999999,'de','x',1,'2024-01-01T00:00:00Z')")));
            // The translation refers to segment 999999, which this project does not have, so the
            // commit must fail. The check after the switch then compares the lookups with the
            // committed rows alone, so nothing of the batch may still show.
            QVERIFY(!project->endBatch());
            if (!inside.isEmpty())
                QFAIL(qPrintable(inside));
            break;
        }
        case 3: {
            when = QStringLiteral("a write of a second project");
            const QString source = maker.query(known);
            QVERIFY(otherProject->upsertTm(source, language, QStringLiteral("o%1").arg(step)));
            known << source;
            break;
        }
        case 4: {
            when = QStringLiteral("a raw insert into the project file");
            const QString source = maker.query(known);
            // REPLACE deletes a stored row with the same key before it inserts, so a repeated
            // source comes back as a new row rather than as one changed in place.
            rawProject->run(QStringLiteral("INSERT OR REPLACE INTO tm(src_lang,tgt_lang,source,target,updated_at) "
                                           "VALUES('en','de',%1,'r%2','2024-01-01T00:00:00Z')")
                                .arg(quoted(source))
                                .arg(step));
            known << source;
            break;
        }
        case 5:
            when = QStringLiteral("raw deletions and a changed target in the project file");
            // A statement that matches no row still succeeds, so it does not matter that the drawn
            // source may have been deleted earlier.
            QVERIFY(rawProject->run(QStringLiteral("DELETE FROM tm WHERE source=%1").arg(quoted(someKnown()))));
            QVERIFY(rawProject->run(QStringLiteral("UPDATE tm SET target='u%1' WHERE source=%2")
                                        .arg(step)
                                        .arg(quoted(someKnown()))));
            break;
        case 6: {
            when = QStringLiteral("a raw insert into the global file");
            const QString source = maker.query(known);
            rawGlobal->run(QStringLiteral("INSERT OR REPLACE INTO tm(src_lang,tgt_lang,source,target,updated_at) "
                                          "VALUES('en','de',%1,'rg%2','2024-01-01T00:00:00Z')")
                               .arg(quoted(source))
                               .arg(step));
            known << source;
            break;
        }
        case 7:
            when = QStringLiteral("raw deletions and a changed target in the global file");
            QVERIFY(rawGlobal->run(QStringLiteral("DELETE FROM tm WHERE source=%1").arg(quoted(someKnown()))));
            QVERIFY(rawGlobal->run(QStringLiteral("UPDATE tm SET target='ug%1' WHERE source=%2")
                                       .arg(step)
                                       .arg(quoted(someKnown()))));
            break;
        default:
            when = QStringLiteral("nothing");
            break;
        }
        const QString failure = check(false, when);
        if (!failure.isEmpty())
            QFAIL(qPrintable(failure));
    }
}

// Texts that differ only in a lone surrogate, a replacement character, a surrogate pair or an
// embedded NUL. SQLite stores a lone surrogate as bytes of its own but hands it back as U+FFFD,
// so several rows of one memory can read back as the same text: each of them is identical.
void TestTmEquivalence::unusualTexts()
{
    const QString language = QStringLiteral("de");
    // Each half alone is not a valid character; high directly followed by low is the valid pair
    // for U+10000.
    const QChar high(char16_t(0xD800));
    const QChar low(char16_t(0xDC00));
    const QStringList texts{QStringLiteral("Ende der Datei") + high,
                            QStringLiteral("Ende der Datei") + QChar(char16_t(0xFFFD)),
                            QStringLiteral("Ende der Datei") + high + low,
                            QStringLiteral("Ende der Datei") + low,
                            QStringLiteral("Ende der Datei") + QChar(char16_t(0)),
                            QStringLiteral("Ende der Datei") + high + QStringLiteral("x"),
                            QStringLiteral("Ende der Datei"),
                            QStringLiteral("ende der datei ") + high,
                            high + QStringLiteral(" ") + low};
    // The global memory gets all nine texts, the project five of them. Texts 0 and 3 end in lone
    // surrogates and read back from the project with U+FFFD, so they hide the global text 1, which
    // really ends in U+FFFD, although the project never stored that one.
    for (int i = 0; i < texts.size(); ++i) {
        QVERIFY(global->upsert(project->sourceLanguage, language, texts.at(i), QStringLiteral("g%1").arg(i)));
        if (i == 0 || i == 3 || i == 4 || i == 6 || i == 8)
            QVERIFY(project->upsertTm(texts.at(i), language, QStringLiteral("p%1").arg(i)));
    }
    // Two global rows with no project row near them. Both read back as "Anfang" and U+FFFD, so the
    // query with that text below expects two matches at 1.0, with the targets a1 and a2.
    QVERIFY(global->upsert(project->sourceLanguage, language, QStringLiteral("Anfang") + high,
                           QStringLiteral("a1")));
    QVERIFY(global->upsert(project->sourceLanguage, language, QStringLiteral("Anfang") + low, QStringLiteral("a2")));
    const QList<PlainCandidate> candidates = plainCandidates(language);
    QStringList queries = texts;
    queries << QStringLiteral("Anfang") + QChar(char16_t(0xFFFD)) << QStringLiteral("Anfang!");
    for (const QString& query : std::as_const(queries)) {
        for (double threshold : {0.6, 0.9, 0.99}) {
            const QList<TmMatch> expected = plainMatches(candidates, query, threshold, 5);
            const QList<TmMatch> actual = project->tmMatches(query, language, threshold, 5);
            QVERIFY2(sameMatches(expected, actual),
                     qPrintable(QStringLiteral("expected %1\nactual   %2").arg(describe(expected), describe(actual))));
        }
    }
}

// What lands on the global memory while its candidates are prepared in the background.
enum class Landing {
    // "Own" goes through the project or memory under test, "Other" through a second handle or
    // project on the same file, "Raw" through plain SQL. The tests add the number of the value to
    // their seeds, so a new value in the middle would change the texts of those after it.
    Nothing,
    OwnWrite,
    OtherHandleWrite,
    RawDelete,
    RawTargetChange,
    OwnRemoval,
    OpenOwnBatch,
    OwnAddition,
    OwnContribution,
    RefusedOwnWrite,
    FailedOwnBatch,
    OtherProjectWrite,
    RawInsert,
    RawSourceChange,
    ReplacedRow,
    LargeBatch
};

// When another program's change lands, relative to the memory's preparation.
enum class Moment { AfterPreparation, WhilePreparing, WhileReadingAgain };

void TestTmEquivalence::backgroundPreparation_data()
{
    QTest::addColumn<int>("landing");
    QTest::addColumn<int>("delayMs");
    const QList<std::pair<const char*, Landing>> landings{{"nothing", Landing::Nothing},
                                                          {"own write", Landing::OwnWrite},
                                                          {"write of another handle", Landing::OtherHandleWrite},
                                                          {"raw deletion", Landing::RawDelete},
                                                          {"raw target change", Landing::RawTargetChange},
                                                          {"own removal", Landing::OwnRemoval},
                                                          {"open batch of its own", Landing::OpenOwnBatch}};
    for (const auto& [name, landing] : landings) {
        // Without a delay the write tends to land before or during the reading, with 20 ms later.
        // The exact moment is left to chance, and the expected result is the same for all of them.
        for (int delay : {0, 20})
            QTest::addRow("%s after %d ms", name, delay) << int(landing) << delay;
    }
}

// Attaching the memory starts preparing its candidates for the project's languages in the
// background; a write that lands before, while or after they are read never shows in a lookup
// as anything but what a fresh read returns.
void TestTmEquivalence::backgroundPreparation()
{
    QFETCH(int, landing);
    QFETCH(int, delayMs);
    TextMaker maker(quint32(13 + landing));
    const QString language = QStringLiteral("de");
    fill(maker, language, 500, 12000);
    QVERIFY(addOneLineDocument(QStringLiteral("background.txt"), language));
    const auto quoted = [](const QString& text) { return QStringLiteral("'") + QString(text).replace("'", "''") + "'"; };

    // The rounds build on each other: rows written or deleted in one round stay so in the next,
    // and known keeps growing.
    for (int round = 0; round < 4; ++round) {
        // Attaching again stops the preparation under way and starts another.
        project->setGlobalTm(global);
        // Integer division: a delay of 20 gives 6 ms here, so the first preparation is cut short
        // at a different point than with 0.
        QThread::msleep(ulong(delayMs / 3));
        project->setGlobalTm(global);
        QThread::msleep(ulong(delayMs));
        const QString source = maker.query(known);
        known << source;
        bool batchOpen = false;
        switch (Landing(landing)) {
        case Landing::Nothing:
            break;
        case Landing::OwnWrite:
            QVERIFY(global->upsert(project->sourceLanguage, language, source, QStringLiteral("w%1").arg(round)));
            break;
        case Landing::OtherHandleWrite:
            QVERIFY(otherHandle->upsert(project->sourceLanguage, language, source, QStringLiteral("o%1").arg(round)));
            break;
        case Landing::RawDelete:
            // Besides one known source, each round deletes another seventh of the ids, the
            // remainders 0 to 3. The blank in "% 7" is needed, as arg would take %7 for a place
            // marker.
            QVERIFY(rawGlobal->run(QStringLiteral("DELETE FROM tm WHERE source=%1 OR id % 7 = %2")
                                       .arg(quoted(known.at(int(maker.random.bounded(known.size())))))
                                       .arg(round)));
            break;
        case Landing::RawTargetChange:
            QVERIFY(rawGlobal->run(QStringLiteral("UPDATE tm SET target='t%1' || id WHERE id % 5 = %1").arg(round)));
            break;
        case Landing::OwnRemoval:
            global->remove({qint64(maker.random.bounded(1, 12000)), qint64(maker.random.bounded(1, 12000))});
            break;
        case Landing::OpenOwnBatch:
            // The batch stays open during the lookups below and is closed after them, so that the
            // next round can begin one of its own.
            QVERIFY(global->beginBatch());
            QVERIFY(global->upsert(project->sourceLanguage, language, source, QStringLiteral("b%1").arg(round)));
            batchOpen = true;
            break;
        default:
            break;
        }
        // Inside the memory's own batch its connection sees the uncommitted row; so does the
        // plain read through that connection.
        const QString differences = differencesFromPlain(maker, language, source, 3);
        QVERIFY2(differences.isEmpty(), qPrintable(QStringLiteral("round %1 ").arg(round) + differences));
        if (batchOpen)
            QVERIFY(global->endBatch());
    }
}

void TestTmEquivalence::readyWithoutWaiting_data()
{
    QTest::addColumn<int>("landing");
    QTest::addColumn<bool>("whileReading");
    const QList<std::pair<const char*, Landing>> landings{
        {"own write", Landing::OwnWrite},
        {"addition from the project", Landing::OwnAddition},
        {"contribution of the project memory", Landing::OwnContribution},
        {"own removal", Landing::OwnRemoval},
        {"write of another handle", Landing::OtherHandleWrite}};
    for (const auto& [name, landing] : landings) {
        QTest::addRow("%s once prepared", name) << int(landing) << false;
        QTest::addRow("%s while preparing", name) << int(landing) << true;
    }
}

// Whether suggestions can be had without waiting is answered at once, also while another
// program keeps the memory file locked, and says no exactly while a preparation is under way.
// Writes of this process are read by their row ids, and the lookups then equal a fresh read.
void TestTmEquivalence::readyWithoutWaiting()
{
    QFETCH(int, landing);
    QFETCH(bool, whileReading);
    TextMaker maker(quint32(31 + landing));
    const QString language = QStringLiteral("de");
    fill(maker, language, 300, 4000);
    QVERIFY(addOneLineDocument(QStringLiteral("ready.txt"), language));

    {
        // The file is locked before the memory is attached, so the preparation starts against a
        // locked file and both questions must get a no.
        TestSupport::LockHolder lock(global->fileName(), QStringLiteral("exclusive"), 1.5);
        QVERIFY(lock.locked());
        project->setGlobalTm(global);
        QVERIFY(!project->tmMatchesReady(language));
        QVERIFY(!project->tmMatchesReady(language));
        // Still holding the lock at this point shows that the two questions above did not wait for
        // the file; otherwise the lock would have been released in the meantime.
        QVERIFY(lock.holding());
        QVERIFY(lock.waitReleased());
    }
    QTRY_VERIFY_WITH_TIMEOUT(project->tmMatchesReady(language), 20000);
    // One half of the rows writes to candidates that are fully prepared; the other attaches the
    // memory again, so that the write falls into a new preparation.
    if (!whileReading)
        QVERIFY(project->tmMatchesReady(language));
    else
        project->setGlobalTm(global);

    const QString source = maker.query(known);
    known << source;
    // Stays true for writes made through the project or its memory handle. Only for those is the
    // memory expected to be ready again at once; after a write of the other handle the test allows
    // time for it.
    bool ownWrite = true;
    switch (Landing(landing)) {
    case Landing::OwnWrite:
        QVERIFY(global->upsert(project->sourceLanguage, language, source, QStringLiteral("w")));
        break;
    case Landing::OwnAddition:
        QCOMPARE(project->addToGlobalTm(language, {{source, QStringLiteral("a"), false}}), 1);
        break;
    case Landing::OwnContribution:
        // The row goes into the project first, as contributing passes on what the project memory
        // holds.
        QVERIFY(project->upsertTm(source, language, QStringLiteral("c")));
        QVERIFY(project->contributeTmToGlobal() > 0);
        break;
    case Landing::OwnRemoval:
        // Expects the rows with ids 1 to 3 of the filled memory to be there still, so all three
        // have to be counted.
        QCOMPARE(global->remove({1, 2, 3}), 3);
        break;
    default:
        ownWrite = false;
        QVERIFY(otherHandle->upsert(project->sourceLanguage, language, source, QStringLiteral("o")));
        break;
    }
    // A write of this process to prepared candidates is read at once by its row id, with no
    // preparation again.
    if (ownWrite && !whileReading)
        QVERIFY(project->tmMatchesReady(language));
    QTRY_VERIFY_WITH_TIMEOUT(project->tmMatchesReady(language), 20000);

    const QString differences = differencesFromPlain(maker, language, source, 4);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
}

void TestTmEquivalence::foreignCommits_data()
{
    QTest::addColumn<int>("landing");
    QTest::addColumn<int>("moment");
    const QList<std::pair<const char*, Landing>> landings{{"insert of another handle", Landing::OtherHandleWrite},
                                                          {"raw insert", Landing::RawInsert},
                                                          {"raw deletion", Landing::RawDelete},
                                                          {"raw target change", Landing::RawTargetChange},
                                                          {"raw source change", Landing::RawSourceChange},
                                                          {"row replaced", Landing::ReplacedRow},
                                                          {"batch of 25,000", Landing::LargeBatch}};
    const QList<std::pair<const char*, Moment>> moments{{"after the preparation", Moment::AfterPreparation},
                                                        {"while preparing", Moment::WhilePreparing},
                                                        {"while reading again", Moment::WhileReadingAgain}};
    // Seven changes at three moments make 21 rows, each with a seed of its own: landing * 3 +
    // moment is different for every pair.
    for (const auto& [name, landing] : landings) {
        for (const auto& [when, moment] : moments)
            QTest::addRow("%s %s", name, when) << int(landing) << int(moment);
    }
}

// Another program's commits to a prepared memory are caught up without reading it again on the
// caller's thread: lookups equal a fresh read at once, or, for a source changed in place that no
// lookup has met, once the fresh read that runs in the background after such commits has landed.
void TestTmEquivalence::foreignCommits()
{
    QFETCH(int, landing);
    QFETCH(int, moment);
    TextMaker maker(quint32(71 + landing * 3 + moment));
    const QString language = QStringLiteral("de");
    fill(maker, language, 200, 4000);
    QVERIFY(addOneLineDocument(QStringLiteral("foreign.txt"), language));
    project->setGlobalTm(global);
    if (Moment(moment) != Moment::WhilePreparing)
        QTRY_VERIFY_WITH_TIMEOUT(project->tmMatchesReady(language), 20000);
    if (Moment(moment) == Moment::WhileReadingAgain) {
        // A commit of another program, seen by a lookup, starts a fresh read in the background.
        QVERIFY(otherHandle->upsert(project->sourceLanguage, language, maker.query(known), QStringLiteral("x")));
        // The result is of no interest. The lookup is there to notice the commit above, which
        // starts the reading that the change below is meant to fall into.
        project->tmMatches(maker.query(known), language, 0.6, 5);
    }
    const auto quoted = [](const QString& text) { return QStringLiteral("'") + QString(text).replace("'", "''") + "'"; };
    const QString source = maker.query(known);
    // A global row the lookup of source finds, so that the change must be met on reading back.
    QString stored = known.at(int(maker.random.bounded(known.size())));
    // Uses the same threshold and limit as differencesFromPlain, so the row found here is in the
    // expected list of its first query. If no global row matches, the random known source stays.
    for (const TmMatch& match : plainMatches(plainCandidates(language), source, 0.6, 5)) {
        if (match.fromGlobal) {
            stored = match.source;
            break;
        }
    }
    const QString columns = QStringLiteral("tm(src_lang, tgt_lang, source, target, updated_at)");
    const QString pair = QStringLiteral("'%1', '%2'").arg(project->sourceLanguage, language);
    switch (Landing(landing)) {
    case Landing::OtherHandleWrite:
        QVERIFY(otherHandle->upsert(project->sourceLanguage, language, maker.variant(source), QStringLiteral("o")));
        break;
    case Landing::RawInsert:
        // This form of arg fills in all markers in one pass, so text already inserted is not
        // searched for further markers.
        QVERIFY(rawGlobal->run(QStringLiteral("INSERT INTO %1 VALUES(%2, %3, 'r', 'now')").arg(columns, pair,
                                                                                            quoted(maker.variant(source)))));
        break;
    case Landing::RawDelete:
        QVERIFY(rawGlobal->run(QStringLiteral("DELETE FROM tm WHERE source=%1 OR id % 9 = 4").arg(quoted(stored))));
        break;
    case Landing::RawTargetChange:
        QVERIFY(rawGlobal->run(QStringLiteral("UPDATE tm SET target='t' || id WHERE id % 4 = 1")));
        break;
    case Landing::RawSourceChange:
        // Rows the lookups have no reason to read back take texts near the query.
        QVERIFY(rawGlobal->run(QStringLiteral("UPDATE OR IGNORE tm SET source=%1 || id WHERE id IN (17, 1800, 3900)")
                                   .arg(quoted(source + QStringLiteral(" ")))));
        // One row takes exactly the text that is looked up, so a fresh read has an identical match
        // to offer. OR IGNORE leaves the row alone if its new source would collide with a stored
        // one.
        QVERIFY(rawGlobal->run(QStringLiteral("UPDATE OR IGNORE tm SET source=%1 WHERE id = 2500").arg(quoted(source))));
        break;
    case Landing::ReplacedRow:
        QVERIFY(rawGlobal->run(QStringLiteral("INSERT OR REPLACE INTO %1 VALUES(%2, %3, 'replaced', 'now')")
                                   .arg(columns, pair, quoted(stored))));
        break;
    case Landing::LargeBatch: {
        QVERIFY(otherHandle->beginBatch());
        // The number at the end keeps the 25,000 sources apart, while they all stay variants of
        // the text looked up. They reach the file in a single commit.
        for (int i = 0; i < 25000; ++i)
            otherHandle->upsert(project->sourceLanguage, language, maker.variant(source) + QString::number(i),
                                QStringLiteral("b%1").arg(i));
        QVERIFY(otherHandle->endBatch());
        break;
    }
    default:
        break;
    }
    if (Landing(landing) == Landing::RawSourceChange) {
        // Each attempt reads the rows again and looks up source alone. With one query nothing is
        // drawn from the generator, so the number of attempts does not change the queries that
        // follow.
        QTRY_VERIFY_WITH_TIMEOUT(differencesFromPlain(maker, language, source, 1).isEmpty(), 20000);
    } else {
        const QString differences = differencesFromPlain(maker, language, source, 4);
        QVERIFY2(differences.isEmpty(), qPrintable(differences));
    }
    // The memory stays prepared: the window's question says yes again, and the lookups still equal
    // a fresh read.
    QTRY_VERIFY_WITH_TIMEOUT(project->tmMatchesReady(language), 20000);
    const QString differences = differencesFromPlain(maker, language, source, 4);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
}

void TestTmEquivalence::projectBackgroundPreparation_data()
{
    QTest::addColumn<int>("landing");
    QTest::addColumn<int>("delayMs");
    const QList<std::pair<const char*, Landing>> landings{{"nothing", Landing::Nothing},
                                                          {"own write", Landing::OwnWrite},
                                                          {"refused own write", Landing::RefusedOwnWrite},
                                                          {"own write in a failed batch", Landing::FailedOwnBatch},
                                                          {"write of another project", Landing::OtherProjectWrite},
                                                          {"raw deletion", Landing::RawDelete},
                                                          {"raw target change", Landing::RawTargetChange}};
    for (const auto& [name, landing] : landings) {
        for (int delay : {0, 20})
            QTest::addRow("%s after %d ms", name, delay) << int(landing) << delay;
    }
}

// Opening a project starts preparing its memory in the background; a write that lands before,
// while or after it is read never shows in a lookup as anything but what a fresh read returns.
void TestTmEquivalence::projectBackgroundPreparation()
{
    QFETCH(int, landing);
    QFETCH(int, delayMs);
    TextMaker maker(quint32(71 + landing));
    const QString language = QStringLiteral("de");
    fill(maker, language, 6000, 2000);
    QVERIFY(addOneLineDocument(QStringLiteral("opened.txt"), language));
    QString error;
    // The id of the one segment in the document, from which the failed batch below makes up an id
    // that does not exist.
    const qint64 segment = project->segments(project->documents().constLast().id, language).constFirst().id;
    const QString projectPath = project->path;
    const auto quoted = [](const QString& text) { return QStringLiteral("'") + QString(text).replace("'", "''") + "'"; };

    for (int round = 0; round < 4; ++round) {
        // The old project is closed before its file is opened again; the path was copied
        // beforehand because it belongs to the project. The second project and the raw connections
        // stay open through all rounds.
        project.reset();
        project = Project::open(projectPath, &error);
        QVERIFY2(project, qPrintable(error));
        project->setGlobalTm(global);
        QThread::msleep(ulong(delayMs));
        const QString source = maker.query(known);
        known << source;
        switch (Landing(landing)) {
        case Landing::Nothing:
            break;
        case Landing::OwnWrite:
            QVERIFY(project->upsertTm(source, language, QStringLiteral("w%1").arg(round)));
            break;
        case Landing::RefusedOwnWrite:
            // The bound of size() - 1 leaves out the source appended just above, so the refused
            // write aims at an older entry of known.
            QVERIFY(!project->upsertTm(known.at(int(maker.random.bounded(known.size() - 1))), language,
                                       QStringLiteral("refuse%1").arg(round)));
            break;
        case Landing::FailedOwnBatch:
            QVERIFY(project->beginBatch());
            QVERIFY(project->upsertTm(source, language, QStringLiteral("b%1").arg(round)));
            // A deferred foreign key that is still broken refuses the commit.
            QVERIFY(project->run(QStringLiteral("PRAGMA defer_foreign_keys=ON")));
            QVERIFY(project->run(QStringLiteral("INSERT INTO translations(segment_id,lang,text,status,updated_at) "
                                                "VALUES(%1,'de','x',1,'2024-01-01T00:00:00Z')")
                                     .arg(segment + 1000000)));
            QVERIFY(!project->endBatch());
            break;
        case Landing::OtherProjectWrite:
            QVERIFY(otherProject->upsertTm(source, language, QStringLiteral("o%1").arg(round)));
            break;
        case Landing::RawDelete:
            QVERIFY(rawProject->run(QStringLiteral("DELETE FROM tm WHERE source=%1 OR id % 11 = %2")
                                        .arg(quoted(known.at(int(maker.random.bounded(known.size())))))
                                        .arg(round)));
            break;
        case Landing::RawTargetChange:
            QVERIFY(rawProject->run(QStringLiteral("UPDATE tm SET target='t%1' || id WHERE id % 5 = %1").arg(round)));
            break;
        default:
            // A landing that is added to the data function but has no case here fails, instead of
            // passing as if nothing had been written.
            QFAIL("no such landing here");
        }
        const QString differences = differencesFromPlain(maker, language, source, 3);
        QVERIFY2(differences.isEmpty(), qPrintable(QStringLiteral("round %1 ").arg(round) + differences));
    }
}

void TestTmEquivalence::preTranslation()
{
    TextMaker maker(7);
    const QStringList languages{"de", "fr", "it", "nl"};
    // Paired with the languages by position. At 1.0 only identical sources can fill a row, since
    // every other score ends at 0.99. The value for "it" is computed like a score of one word in
    // three, so a candidate with that score meets it exactly.
    const QList<double> thresholds{0.75, 0.6, 1.0 - 1.0 / 3.0, 1.0};
    for (const QString& language : languages)
        fill(maker, language, 120, 200);

    // Lines that repeat, so that several rows share a source text.
    QStringList lines;
    // Every ninth line repeats an earlier one. Blank lines are dropped, so the document can have
    // fewer than 400, and line breaks are removed so that one entry stays one line.
    for (int i = 0; i < 400; ++i) {
        QString line = i % 9 == 0 && !lines.isEmpty() ? lines.at(int(maker.random.bounded(lines.size())))
                                                      : maker.query(known);
        line.remove(QLatin1Char('\n'));
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    const QString path = TestSupport::tempFolder() + "/doc.txt";
    QVERIFY(TestSupport::writeFile(path, lines.join(QLatin1Char('\n')).toUtf8()));
    QString error;
    QVERIFY2(project->addDocument(path, &error) > 0, qPrintable(error));
    const qint64 doc = project->documents().constLast().id;

    for (int i = 0; i < languages.size(); ++i) {
        const QString& language = languages.at(i);
        const double threshold = thresholds.at(i);
        QVERIFY(project->addTarget(doc, language));
        // Candidates and rows are read before anything is filled in, so the expected values rest
        // on the state that pre-translation starts from.
        const QList<PlainCandidate> candidates = plainCandidates(language);
        const QList<SegmentRow> before = project->segments(doc, language);
        QStringList expectedTexts;
        QStringList expectedOrigins;
        int expectedFilled = 0;
        // Works on the segments as the project returns them, not on the lines written, so the
        // expectation does not depend on how the import divided the text.
        for (const SegmentRow& row : before) {
            const auto [best, score] = plainBest(candidates, row.source, threshold);
            expectedTexts << (best < 0 ? QString() : candidates.at(best).target);
            // The percentage is cut off, not rounded: a score of 2/3 becomes "tm:66%", an
            // identical source "tm:100%".
            expectedOrigins << (best < 0 ? QString() : QStringLiteral("tm:%1%").arg(int(score * 100)));
            expectedFilled += best < 0 ? 0 : 1;
        }
        QCOMPARE(project->applyTranslationMemory(doc, language, threshold), expectedFilled);
        const QList<SegmentRow> after = project->segments(doc, language);
        // Checked before the loop, which pairs the rows before and after by position.
        QCOMPARE(after.size(), before.size());
        for (int r = 0; r < after.size(); ++r) {
            QCOMPARE(after.at(r).text, expectedTexts.at(r));
            // A row without a match must have no history at all, which shows as the empty origin
            // expected for it.
            const QList<HistoryEntry> history = project->translationHistory(after.at(r).id, language);
            QCOMPARE(history.isEmpty() ? QString() : history.first().origin, expectedOrigins.at(r));
        }
    }
}

void TestTmEquivalence::versionMatching()
{
    TextMaker maker(11);
    // The empty string is a location like the others; segments that have it still match only one
    // another when edits are compared.
    const QStringList locations{"document", "header1", "", "footer1"};
    const auto hashOf = [](const QString& text) {
        return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    };
    for (int round = 0; round < 40; ++round) {
        QList<StoredSegment> olds;
        QList<Segment> news;
        QList<QByteArray> hashes;
        // With a single old segment, fate 0 below can leave no new segments at all, so empty lists
        // are among the inputs.
        const int count = int(maker.random.bounded(1, 120));
        for (int k = 0; k < count; ++k) {
            const QString source = maker.sentence();
            olds.append({k + 1, locations.at(int(maker.random.bounded(locations.size()))), source, hashOf(source)});
        }
        for (const StoredSegment& old : olds) {
            // Of six fates, 0 drops the segment, 1 gives it a newly drawn location, 2 keeps it as
            // it is, and 3 to 5 edit it in place. Location 1 in 4 times falls on the old one, so a
            // move can also be none.
            const int fate = int(maker.random.bounded(6));
            if (fate == 0)
                continue;
            const QString location =
                fate == 1 ? locations.at(int(maker.random.bounded(locations.size()))) : old.location;
            const QString source = fate >= 3 ? maker.variant(old.source) : old.source;
            news.append({location, source});
            // Now and then a text edited twice joins the same location and competes with the first
            // edit for the same old segment.
            if (maker.random.bounded(8) == 0)
                news.append({old.location, maker.variant(maker.variant(old.source))});
        }
        // Built after news is complete, since both functions expect the hash at position i to
        // belong to the new segment at position i.
        for (const Segment& segment : news)
            hashes.append(hashOf(segment.source));
        QList<char> expectedUsed;
        // Starts with two flags set, unlike the empty list above. matchSegments has to replace
        // them; a leftover flag would mark an old segment as taken or give the list a wrong
        // length.
        QList<char> actualUsed{1, 1};
        const QList<SegmentMatch> expected = plainMatchSegments(olds, news, hashes, &expectedUsed);
        const QList<SegmentMatch> actual = matchSegments(olds, news, hashes, &actualUsed);
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(actual.at(i).oldIndex, expected.at(i).oldIndex);
            QCOMPARE(actual.at(i).change, expected.at(i).change);
        }
        // Compares the old segments that were claimed, and with them those that were not, one flag
        // for each.
        QCOMPARE(actualUsed, expectedUsed);
    }
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
MARLOVEX_TEST_MAIN(TestTmEquivalence)

#include "tst_tmequivalence.moc"
