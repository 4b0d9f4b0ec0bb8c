// Times memory lookups, pre-translation, version matching and Word import and export on seeded
// synthetic data, and prints one table row per scenario with its budget.

#include "FormatRegistry.h"
#include "GlobalTmBrowserDialog.h"
#include "ImagePanel.h"
#include "MainWindow.h"
#include "PackageFormatHandler.h"
#include "Project.h"
#include "RowFitter.h"
#include "Similarity.h"
#include "TextHandler.h"
#include "TranslationMemory.h"
#include "VersionMatcher.h"
#include "ZipArchive.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <zip.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace Marlovex;

namespace {

// The fixed seed makes repeated runs draw the same words, sentences and edits, so their timings
// can be compared. The C++ standard leaves the algorithm of the distributions to the library, so
// another standard library may produce other texts.
constexpr quint32 kSeed = 20240305;
// Length of both words and cumulative. With a weight of 1/rank the total weight is about 10.9, so
// the most frequent word makes up roughly 9 % of the draws.
constexpr int kVocabulary = 30000;
const QString kSource = QStringLiteral("en");
const QString kTarget = QStringLiteral("de");

// Sentences of 3 to 40 words over a vocabulary with Zipf-like frequencies.
class Corpus
{
public:
    // Fills words and cumulative side by side, so that index i means the same word in both. A word
    // may come up twice; its weights then simply add up.
    explicit Corpus(quint32 seed)
        : random(seed)
    {
        std::uniform_int_distribution<int> length(2, 10);
        std::uniform_int_distribution<int> letter(0, 25);
        double total = 0.0;
        for (int i = 0; i < kVocabulary; ++i) {
            QString word;
            const int size = length(random);
            for (int c = 0; c < size; ++c)
                word += QChar(u'a' + letter(random));
            words << word;
            // The first three running sums are 1.0, 1.5 and about 1.833. They rise strictly, which
            // the binary search in word() relies on.
            total += 1.0 / double(i + 1);
            cumulative.push_back(total);
        }
    }

    // Draws a number below the total weight and takes the first running sum that is not smaller. A
    // draw of 1.2 passes 1.0 and stops at 1.5, which gives the word at index 1.
    QString word()
    {
        std::uniform_real_distribution<double> pick(0.0, cumulative.back());
        const auto it = std::lower_bound(cumulative.begin(), cumulative.end(), pick(random));
        return words.at(int(it - cumulative.begin()));
    }

    QString sentence()
    {
        std::uniform_int_distribution<int> count(3, 40);
        const int n = count(random);
        QStringList parts;
        for (int i = 0; i < n; ++i)
            parts << word();
        // The first character exists because there are at least 3 words of at least 2 letters
        // each.
        parts[0][0] = parts[0][0].toUpper();
        return parts.join(QLatin1Char(' ')) + QLatin1Char('.');
    }

    // The sentence with one or two words replaced, dropped or added.
    QString nearDuplicate(const QString& text)
    {
        // The capital stays with the first word and the full stop with the last one, so an edit at
        // either end can also remove or move them.
        QStringList parts = text.split(QLatin1Char(' '));
        std::uniform_int_distribution<int> edits(1, 2);
        const int n = edits(random);
        for (int e = 0; e < n; ++e) {
            // The range is built anew for each edit because the edit before may have changed the
            // number of words.
            std::uniform_int_distribution<int> position(0, int(parts.size()) - 1);
            const int at = position(random);
            switch (std::uniform_int_distribution<int>(0, 2)(random)) {
            case 0:
                parts[at] = word();
                break;
            case 1:
                // A text of three words or fewer is not shortened, so the list cannot run empty.
                // The edit is then spent without effect, and the result may equal the input.
                if (parts.size() > 3)
                    parts.removeAt(at);
                break;
            default:
                // Inserts in front of the word at this position, so a new word does not land
                // behind the last one.
                parts.insert(at, word());
            }
        }
        return parts.join(QLatin1Char(' '));
    }

    // A memory of the given size: one in four entries is a near-duplicate of an earlier one.
    QStringList memory(int size)
    {
        QStringList result;
        result.reserve(size);
        while (result.size() < size) {
            // The first 11 entries are fresh sentences. After that the base is drawn from
            // everything so far, near-duplicates included, so families of similar texts grow. The
            // size is tested first, so no random number is used up while the list is short.
            if (result.size() > 10 && chance(0.25))
                result << nearDuplicate(result.at(index(result.size())));
            else
                result << sentence();
        }
        return result;
    }

    // The draw lies in [0, 1), so a p of 0.0 gives false and a p of 1.0 gives true. The
    // "identical" and "all edited" cases of benchVersionMatching rely on both ends.
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; }
    // The size must be at least 1, because an empty range is not allowed for the distribution.
    int index(qsizetype size) { return std::uniform_int_distribution<int>(0, int(size) - 1)(random); }

    // The one generator behind every draw of this corpus. An added, dropped or reordered draw
    // changes all data that is made after it, and with it the measured figures.
    std::mt19937 random;

private:
    QStringList words;
    // Running sums of the word weights; the last one is the total that word() draws below.
    std::vector<double> cumulative;
};

// One line of the final table. Rows measured in a child process are made in the parent from what
// the child printed.
struct Row
{
    QString scenario;
    double measured = 0.0;
    // A budget of 0.0 means the figure is for information: the table shows a dash and the exit
    // code ignores it.
    double budget = 0.0;
    QString unit;
};

QList<Row> rows;

// Stores the row for printTable() and the verdict in main(). Progress goes to stderr, so stdout
// holds nothing but the table.
void report(const QString& scenario, double measured, double budget, const QString& unit)
{
    rows.append({scenario, measured, budget, unit});
    std::fprintf(stderr, "%s: %.3f %s\n", qPrintable(scenario), measured, qPrintable(unit));
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

QString grouped(int number)
{
    QString text = QString::number(number);
    // Works from the right, so the positions still to come are not shifted by the commas already
    // inserted: 1000000 becomes 1000,000 at position 4 and 1,000,000 at position 1. Numbers of up
    // to three digits stay as they are.
    for (qsizetype at = text.size() - 3; at > 0; at -= 3)
        text.insert(at, QLatin1Char(','));
    return text;
}

QByteArray hashOf(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
}

// Stores the sources in one batch. The prefix "T: " marks a target as coming from the global
// memory, while fillProject() uses "P: " for the project's own entries.
void fillGlobal(TranslationMemory& memory, const QStringList& sources)
{
    memory.beginBatch();
    for (const QString& source : sources)
        memory.upsert(kSource, kTarget, source, QStringLiteral("T: ") + source);
    memory.endBatch();
}

void fillProject(Project& project, const QStringList& sources)
{
    project.beginBatch();
    for (const QString& source : sources)
        project.upsertTm(source, kTarget, QStringLiteral("P: ") + source);
    project.endBatch();
}

// Queries as a translator meets them: near-duplicates of stored texts, stored texts, new texts.
QStringList lookups(Corpus& corpus, const QStringList& stored, int count)
{
    QStringList result;
    for (int i = 0; i < count; ++i) {
        // Drawn for new texts too, where it goes unused, so each query takes a base from the
        // generator. The stored list must not be empty.
        const QString& base = stored.at(corpus.index(stored.size()));
        // Of four queries in a row, the first two are near-duplicates, the third is a stored text
        // and the fourth a new sentence. The very first query is therefore a near-duplicate.
        const int kind = i % 4;
        result << (kind < 2 ? corpus.nearDuplicate(base) : kind == 2 ? base : corpus.sentence());
    }
    return result;
}

// Times lookups against one project of 10,000 entries while the global memory beside it grows. The
// first lookup after each growth is reported apart from the following 200, so that one-off work
// does not blur their average.
void benchSuggestions(const QString& folder, Corpus& corpus)
{
    QString error;
    auto project = Project::create(folder + "/suggest.mlvx", QStringLiteral("bench"), kSource, &error);
    auto memory = TranslationMemory::open(folder + "/global.sqlite", &error);
    if (!project || !memory) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return;
    }
    const QStringList projectSources = corpus.memory(10000);
    fillProject(*project, projectSources);
    project->setGlobalTm(memory);

    QStringList globalSources;
    for (const int size : {10000, 100000}) {
        // The second round adds 90,000 sources to the 10,000 already there, so sizes have to be
        // listed in ascending order.
        const QStringList more = corpus.memory(size - int(globalSources.size()));
        fillGlobal(*memory, more);
        globalSources += more;
        // One query for the first lookup and 200 for the average.
        const QStringList queries = lookups(corpus, globalSources, 201);

        QElapsedTimer timer;
        timer.start();
        project->tmMatches(queries.first(), kTarget, 0.6, 5);
        const double first = seconds(timer);
        timer.restart();
        for (int i = 1; i < queries.size(); ++i)
            project->tmMatches(queries.at(i), kTarget, 0.6, 5);
        // Total seconds times 1000, divided by the 200 later queries, gives milliseconds per
        // lookup.
        const double each = seconds(timer) * 1000.0 / double(queries.size() - 1);
        const QString label = QStringLiteral("tmMatches, %1 global + 10,000 project entries").arg(grouped(size));
        report(label + QStringLiteral(": first lookup"), first, 0.0, QStringLiteral("s"));
        report(label + QStringLiteral(": per later lookup"), each, 0.0, QStringLiteral("ms"));
    }
}

// The lines of the large scenario's document.
QStringList largeDocumentLines()
{
    // The document, the global memory and the window's checks share this list, and row numbers are
    // used as indices into it. The window scenario visits rows 0 and 1, so at least two lines are
    // needed.
    return {QStringLiteral("Open the project file before the export starts."),
            QStringLiteral("Save the whole document once every segment is confirmed."),
            QStringLiteral("Check the glossary terms of the last chapter again.")};
}

// A large global memory is written straight into its file by a connection of the benchmark's
// own (one prepared statement, no journal), and measured in a process of its own, so that the
// peak memory is that of a program that opens the files, not of the one that made them.
// Runs work on a connection of its own to the SQLite file and removes the connection again;
// false when the file does not open or work fails.
bool withConnection(const QString& path, const QString& name, const std::function<bool(QSqlDatabase&)>& work)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open() && work(db);
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

class LargeMemory
{
public:
    // Creates the project and an empty memory file. When a step fails, ready stays false, growTo()
    // refuses to work and benchLargeMemory() records the failure. The corpus is held by reference
    // and has to outlive this object.
    LargeMemory(const QString& folder, Corpus& corpus)
        : folder(folder)
        , corpus(corpus)
    {
        QString error;
        auto project = Project::create(projectPath(), QStringLiteral("bench"), kSource, &error);
        if (project) {
            fillProject(*project, corpus.memory(10000));
            // A document with the target language, as a project in use has.
            QFile document(folder + QStringLiteral("/large.txt"));
            if (document.open(QIODevice::WriteOnly))
                document.write(largeDocumentLines().join(QLatin1Char('\n')).toUtf8() + '\n');
            // Closing writes out the buffered bytes before the import reads the file.
            document.close();
            project->addDocument(document.fileName(), &error);
            project->addTarget(project->documents().constLast().id, kTarget);
        }
        // Made by the memory itself, then filled from outside.
        ready = project && TranslationMemory::open(memoryPath(), &error);
        // Only the success of opening the memory is kept. The opened object itself is not stored,
        // since growTo() writes through its own connection.
        if (!ready)
            std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
    }

    // The measured processes get only the folder and build the same three file names themselves,
    // so a name changed here must be changed in runLargeLookups() and measureWindowRowChanges()
    // too.
    QString projectPath() const { return folder + QStringLiteral("/large.mlvx"); }
    QString memoryPath() const { return folder + QStringLiteral("/large.sqlite"); }
    QString queriesPath() const { return folder + QStringLiteral("/large-queries.txt"); }

    // Grows the memory to size entries; one in four is a near-duplicate of an entry of a sample
    // of the earlier ones. Writes the queries of the next measurement.
    bool growTo(int size)
    {
        if (!ready)
            return false;
        bool ok = withConnection(memoryPath(), QStringLiteral("bench_writer"), [this, size](QSqlDatabase& db) {
            QSqlQuery pragma(db);
            pragma.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
            pragma.exec(QStringLiteral("PRAGMA synchronous=OFF"));
            pragma.exec(QStringLiteral("PRAGMA cache_size=-1000000"));
            bool ok = db.transaction();
            QSqlQuery insert(db);
            ok = ok && insert.prepare(QStringLiteral("INSERT OR IGNORE INTO tm(src_lang,tgt_lang,source,target,updated_at) "
                                                     "VALUES(?,?,?,?,'2024-03-05T14:07:09Z')"));
            const auto add = [&insert](const QString& source) {
                insert.bindValue(0, kSource);
                insert.bindValue(1, kTarget);
                insert.bindValue(2, source);
                insert.bindValue(3, QStringLiteral("T: ") + source);
                return insert.exec();
            };
            // The document's own lines, beside the sized memory and outside the corpus, so that
            // the window's rows have suggestions of the global memory.
            if (written == 0) {
                for (const QString& line : largeDocumentLines())
                    ok = ok && add(line);
            }
            for (; ok && written < size; ++written) {
                const QString source = written > 10 && corpus.chance(0.25)
                    ? corpus.nearDuplicate(sample.at(corpus.index(sample.size())))
                    : corpus.sentence();
                ok = add(source);
                keepInSample(source);
            }
            return ok && db.commit();
        });
        QFile file(queriesPath());
        ok = ok && file.open(QIODevice::WriteOnly);
        ok = ok && file.write(lookups(corpus, sample, 1001).join(QLatin1Char('\n')).toUtf8()) >= 0;
        return ok;
    }

private:
    void keepInSample(const QString& source)
    {
        // Keeps an even random sample of all sources in bounded memory. The first 50,000 are
        // stored; later, source number n replaces a random entry with a chance of 50,000 in n. At
        // n = 1,000,000 that is 5 %, since a position is drawn from 0 to 999,999 and counts if it
        // is below 50,000.
        ++seen;
        if (sample.size() < 50000)
            sample << source;
        else if (const int at = corpus.index(seen); at < sample.size())
            sample[at] = source;
    }

    QString folder;
    Corpus& corpus;
    bool ready = false;
    // Corpus entries attempted so far, over all calls of growTo().
    int written = 0;
    // Sources offered to the sample, the current one included; it sets the range of the
    // replacement draw.
    qint64 seen = 0;
    QStringList sample;
};

// Summary of a series in the unit of its values. An empty series leaves the three figures at 0.
struct Percentiles
{
    double median = 0.0;
    double p99 = 0.0;
    double mean = 0.0;
};

// Takes the values by copy, because it sorts them and the caller's order should stay.
Percentiles percentiles(std::vector<double> values)
{
    Percentiles result;
    if (values.empty())
        return result;
    std::sort(values.begin(), values.end());
    // Takes the value at the nearest rank, without interpolating. With 1000 values the median is
    // at index 500 - 1 = 499 and the 99th percentile at 990 - 1 = 989. The upper bound keeps the
    // index inside the series.
    const auto at = [&](double q) { return values[std::min(values.size() - 1, size_t(std::ceil(q * double(values.size())) - 1))]; };
    result.median = at(0.5);
    result.p99 = at(0.99);
    double sum = 0.0;
    for (double v : values)
        sum += v;
    result.mean = sum / double(values.size());
    return result;
}

// Runs the event loop while busy says so, for at most a minute; returns the longest single turn
// of the loop, the time the window could not react.
double longestWaitWhile(const std::function<bool()>& busy, double* total)
{
    // Returns 0.0 when busy is false from the start. Running into the time limit looks the same as
    // finishing, so a caller that has to know must ask its condition again.
    QElapsedTimer clock;
    clock.start();
    double longest = 0.0;
    while (busy() && clock.elapsed() < 60000) {
        QElapsedTimer turn;
        turn.start();
        // Without the flag that waits for more events, this returns once nothing is pending. A
        // turn therefore measures work that blocks the window and not idle time.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, seconds(turn));
    }
    *total = seconds(clock);
    return longest;
}

// The window's side of a row change: the longest single turn of its event loop (the change itself
// is one) from the change until the editor lists the row's global suggestion, and the time until
// then. Both -1 when the suggestion does not show within a minute.
struct RowChangeWait
{
    // The negative defaults stand for failure. Together with a budget they miss it in main(), so a
    // row change without suggestions makes the run fail.
    double longest = -1.0;
    double shown = -1.0;
};

RowChangeWait changeRowAndWait(QTableView* table, QListWidget* suggestions, int row)
{
    // The target that growTo() stored for this line. Its prefix tells it apart from the project's
    // own suggestions.
    const QString expected = QStringLiteral("T: ") + largeDocumentLines().at(row);
    const auto shown = [&] {
        for (int i = 0; i < suggestions->count(); ++i) {
            if (suggestions->item(i)->data(Qt::UserRole).toString() == expected)
                return true;
        }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    // As a click or an arrow key moves it.
    table->selectionModel()->setCurrentIndex(table->model()->index(row, 2),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The selection handlers run inside the call above, before the event loop turns again, so
    // their time is taken separately and later compared with the longest turn.
    const double change = seconds(clock);
    double waited = 0.0;
    const double longest = longestWaitWhile([&] { return !shown(); }, &waited);
    // The wait also ends at the time limit, so the list is checked once more before a time is
    // reported.
    if (!shown())
        return {};
    // The clock has been running since before the change, so the second figure covers the change
    // and the wait together.
    return {std::max(change, longest), seconds(clock)};
}

// The window's settings for the large scenario: the large memory as its global memory, kept in
// the benchmark's folder. Set before the window is made, which reads them.
void setUpLargeWindowSettings(const QString& folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder + QStringLiteral("/large-settings"));
    QCoreApplication::setOrganizationName(QStringLiteral("marlovex-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("Marlovex"));
    QSettings settings;
    settings.setValue(QStringLiteral("globalTm/enabled"), true);
    settings.setValue(QStringLiteral("globalTm/path"), folder + QStringLiteral("/large.sqlite"));
    settings.setValue(QStringLiteral("update/checkAtStartup"), false);
}

struct LargeWindowParts
{
    QTableView* table = nullptr;
    QListWidget* suggestions = nullptr;
};

// Shows the window, opens the large project (which attaches the memory) and selects the rows of
// the document's language.
bool showLargeDocument(const QString& folder, MainWindow& window, LargeWindowParts* parts)
{
    window.resize(1320, 820);
    window.show();
    if (!window.globalMemory() || !window.openProject(folder + QStringLiteral("/large.mlvx")))
        return false;
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("documentTree"));
    parts->table = window.findChild<QTableView*>(QStringLiteral("segmentTable"));
    parts->suggestions = window.findChild<QListWidget*>(QStringLiteral("tmList"));
    if (!tree || !parts->table || !parts->suggestions || tree->topLevelItemCount() == 0
        || tree->topLevelItem(0)->childCount() == 0)
        return false;
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    return parts->table->model()->rowCount() == largeDocumentLines().size();
}

// The window opens the large memory from its settings, then the project, and shows the rows of
// the document's language; the current row changes right after the memory is attached and right
// after an own write to it.
bool measureWindowRowChanges(const QString& folder, RowChangeWait* attached, RowChangeWait* written)
{
    setUpLargeWindowSettings(folder);
    MainWindow window;
    LargeWindowParts parts;
    if (!showLargeDocument(folder, window, &parts))
        return false;
    *attached = changeRowAndWait(parts.table, parts.suggestions, 0);
    const int added = window.currentProject()->addToGlobalTm(
        kTarget, {{QStringLiteral("A sentence that the window adds to the memory"), QStringLiteral("Ein Satz"), false}});
    if (added < 0)
        return false;
    *written = changeRowAndWait(parts.table, parts.suggestions, 1);
    return true;
}

// The measured process: opens the large memory beside a 10,000-entry project, reads every row
// as a translator's program would read them without any preparation, then looks up.
int runLargeLookups(const QString& folder, int size)
{
    const QString projectPath = folder + QStringLiteral("/large.mlvx");
    const QString memoryPath = folder + QStringLiteral("/large.sqlite");
    QString error;
    auto project = Project::open(projectPath, &error);
    auto memory = TranslationMemory::open(memoryPath, &error);
    QFile file(folder + QStringLiteral("/large-queries.txt"));
    if (!project || !memory || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    const QStringList queries = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));

    QElapsedTimer timer;
    qint64 rows = 0;
    double readAll = 0.0;
    withConnection(memoryPath, QStringLiteral("bench_reader"), [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        timer.start();
        query.exec(QStringLiteral("SELECT source, target FROM tm"));
        qint64 characters = 0;
        while (query.next()) {
            characters += query.value(0).toString().size() + query.value(1).toString().size();
            ++rows;
        }
        readAll = seconds(timer);
        std::fprintf(stderr, "read %lld rows, %lld characters\n", rows, characters);
        return true;
    });

    // Right after attaching the memory, the first lookup waits for the whole preparation.
    project->setGlobalTm(memory);
    timer.start();
    project->tmMatches(queries.first(), kTarget, 0.6, 5);
    const double first = seconds(timer);
    std::vector<double> later;
    for (int i = 1; i < queries.size(); ++i) {
        timer.restart();
        project->tmMatches(queries.at(i), kTarget, 0.6, 5);
        later.push_back(seconds(timer) * 1000.0);
    }
    const Percentiles p = percentiles(later);

    // Attaching the memory (opening a project, setting up the memory) starts preparing it in the
    // background; the first row change comes a second later.
    project->setGlobalTm(memory);
    QThread::msleep(1000);
    timer.restart();
    project->tmMatches(queries.at(1), kTarget, 0.6, 5);
    const double rowChange = seconds(timer);

    // The window's row change asks first whether the suggestions can be had without waiting and
    // looks them up only then; otherwise they follow once the preparation is done.
    const auto rowChangeCall = [&](const QString& query) {
        if (project->tmMatchesReady(kTarget))
            project->tmMatches(query, kTarget, 0.6, 5);
    };
    const auto untilReady = [&] {
        while (!project->tmMatchesReady(kTarget))
            QThread::msleep(50);
    };
    project->setGlobalTm(memory);
    timer.restart();
    rowChangeCall(queries.at(2));
    const double attachedCall = seconds(timer);
    untilReady();
    const double attachedReady = seconds(timer);
    project->addToGlobalTm(kTarget, {{QStringLiteral("A sentence that this program adds to the memory"),
                                      QStringLiteral("Ein Satz"), false}});
    timer.restart();
    rowChangeCall(queries.at(3));
    const double writtenCall = seconds(timer);
    untilReady();
    const double writtenReady = seconds(timer);

    const QString label = QStringLiteral("tmMatches, %1 global + 10,000 project entries").arg(grouped(size));
    const bool million = size <= 1000000;
    const double firstBudget = million ? 2.0 : size >= 10000000 ? 1.5 : 0.0;
    QTextStream out(stdout);
    const auto row = [&out](const QString& scenario, double measured, double budget, const QString& unit) {
        out << "ROW\t" << scenario << '\t' << QString::number(measured, 'g', 10) << '\t' << QString::number(budget, 'g', 10)
            << '\t' << unit << '\n';
    };
    row(label + QStringLiteral(": reading every row as strings (%1 rows)").arg(rows), readAll, 0.0, QStringLiteral("s"));
    row(label + QStringLiteral(": first lookup"), first, 0.0, QStringLiteral("s"));
    row(label + QStringLiteral(": first lookup / reading every row"), first / readAll, firstBudget,
        QStringLiteral("x"));
    row(label + QStringLiteral(": later lookups, median"), p.median, million ? 0.0 : 20.0, QStringLiteral("ms"));
    row(label + QStringLiteral(": later lookups, 99th percentile"), p.p99, million ? 30.0 : 100.0,
        QStringLiteral("ms"));
    row(label + QStringLiteral(": later lookups, mean"), p.mean, 0.0, QStringLiteral("ms"));
    row(label + QStringLiteral(": first row change 1 s after attaching the memory"), rowChange, million ? 0.3 : 0.0,
        QStringLiteral("s"));
    row(label + QStringLiteral(": row change right after attaching, store calls"), attachedCall, 0.3,
        QStringLiteral("s"));
    row(label + QStringLiteral(": suggestions ready after attaching"), attachedReady, 0.0, QStringLiteral("s"));
    row(label + QStringLiteral(": row change right after an own write, store calls"), writtenCall, 0.3,
        QStringLiteral("s"));
    row(label + QStringLiteral(": suggestions ready after an own write"), writtenReady, 0.0, QStringLiteral("s"));
    return 0;
}

// Writes the same line format as runLargeLookups(), for the same reader.
void printChildRow(const QString& scenario, double measured, double budget, const QString& unit)
{
    QTextStream out(stdout);
    out << "ROW\t" << scenario << '\t' << QString::number(measured, 'g', 10) << '\t' << QString::number(budget, 'g', 10)
        << '\t' << unit << '\n';
}

// The window's process, a run of its own so that the peak memory of the lookups stays theirs.
int runLargeWindow(const QString& folder, int size)
{
    RowChangeWait attached;
    RowChangeWait written;
    if (!measureWindowRowChanges(folder, &attached, &written))
        std::fprintf(stderr, "window set-up failed\n");
    const QString window = QStringLiteral("tmMatches, %1 global + 10,000 project entries: row change in the window right after ")
                               .arg(grouped(size));
    printChildRow(window + QStringLiteral("attaching the memory: longest wait"), attached.longest, 0.3, QStringLiteral("s"));
    printChildRow(window + QStringLiteral("attaching the memory: until the suggestions are shown"), attached.shown, 0.0,
                  QStringLiteral("s"));
    printChildRow(window + QStringLiteral("an own write: longest wait"), written.longest, size >= 10000000 ? 0.1 : 0.05,
                  QStringLiteral("s"));
    printChildRow(window + QStringLiteral("an own write: until the suggestions are shown"), written.shown, 0.0,
                  QStringLiteral("s"));
    return 0;
}

// --- The window beside another program on its files: commits and locks ---

// The window's threshold and limit for suggestions.
constexpr double kWindowThreshold = 0.6;
constexpr int kWindowLimit = 5;
// How many matches of the plain scan are kept, enough for every match at or above the threshold.
constexpr int kScanDepth = 200;
// How long the other program holds a lock: longer than SQLite's busy timeout (5 s), so that a
// wait for it shows in full.
constexpr int kLockHoldMs = 8000;

// The steady clock is CLOCK_MONOTONIC on Linux, so its readings compare between processes.
qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits until the deadline; false once the parent is done with this program (its input closed).
bool waitUntil(qint64 deadlineNs)
{
    for (;;) {
        const qint64 left = deadlineNs - monotonicNs();
        if (left <= 0)
            return true;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, int(left / 1000000) + 1) <= 0)
            continue;
        char c = 0;
        if (::read(STDIN_FILENO, &c, 1) != 1)
            return false;
    }
}

// The other program's k-th source, each a new one: mostly a document line with a word added or
// replaced, which competes for that row's suggestions, and now and then an unrelated sentence.
QString foreignSource(int k, Corpus& corpus)
{
    if (k % 4 == 3)
        return corpus.sentence() + QStringLiteral(" %1").arg(k);
    const QStringList lines = largeDocumentLines();
    QStringList words = lines.at(k % lines.size()).split(QLatin1Char(' '));
    const int at = (k / 4) % int(words.size());
    if (k % 2 == 0)
        words.insert(at, QString::number(k));
    else
        words[at] = QStringLiteral("w%1").arg(k);
    return words.join(QLatin1Char(' '));
}

// Another program on the global memory: its own connection (a TranslationMemory of its own
// process) upserts one new pair every interval, each in a commit of its own, until its input
// closes. Each commit is reported as "COMMIT start end ok source" on the monotonic clock. It
// only adds pairs, so the memory at any moment is the last one without the pairs committed later.
int runCommitChild(const QString& memoryPath, int intervalMs)
{
    QString error;
    auto memory = TranslationMemory::open(memoryPath, &error);
    if (!memory) {
        std::fprintf(stderr, "the committing program cannot open the memory: %s\n", qPrintable(error));
        return 1;
    }
    Corpus corpus(kSeed + 2);
    qint64 next = monotonicNs() + qint64(intervalMs) * 1000000;
    for (int k = 0; waitUntil(next); ++k) {
        const QString source = foreignSource(k, corpus);
        const qint64 start = monotonicNs();
        const bool ok = memory->upsert(kSource, kTarget, source, QStringLiteral("F: ") + source);
        std::printf("COMMIT\t%lld\t%lld\t%d\t%s\n", static_cast<long long>(start), static_cast<long long>(monotonicNs()),
                    ok ? 1 : 0, source.toUtf8().constData());
        std::fflush(stdout);
        next = start + qint64(intervalMs) * 1000000;
    }
    return 0;
}

// Another program that holds an exclusive lock on the file, which keeps readers out too, for
// holdMs; reports "LOCKED time" and "RELEASED time" on the monotonic clock.
int runLockChild(const QString& path, int holdMs)
{
    QString error = QStringLiteral("the file does not open");
    const bool locked = withConnection(path, QStringLiteral("bench_lock"), [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
            error = query.lastError().text();
            return false;
        }
        std::printf("LOCKED\t%lld\n", static_cast<long long>(monotonicNs()));
        std::fflush(stdout);
        QThread::msleep(holdMs);
        query.exec(QStringLiteral("ROLLBACK"));
        std::printf("RELEASED\t%lld\n", static_cast<long long>(monotonicNs()));
        std::fflush(stdout);
        return true;
    });
    if (!locked)
        std::fprintf(stderr, "cannot lock %s: %s\n", qPrintable(path), qPrintable(error));
    return locked ? 0 : 1;
}

// One of the other program's commits, on the monotonic clock.
struct ForeignCommit
{
    qint64 start = 0;
    qint64 end = 0;
    bool ok = false;
    QString source;
};

// The window's process's handle on the other program: its reports line by line.
class OtherProgram
{
public:
    bool start(const QStringList& arguments)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), arguments);
        return process.waitForStarted(10000);
    }

    // Reads reports until one begins with prefix; false when none comes within timeoutMs.
    bool waitForReport(const QByteArray& prefix, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                take(line);
                if (line.startsWith(prefix))
                    return true;
            }
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0 || !process.waitForReadyRead(int(left)))
                return false;
        }
    }

    // Closes its input and waits for it to end, taking what it still reports.
    bool finish(int timeoutMs)
    {
        process.closeWriteChannel();
        // waitForFinished is false for a process whose end the event loop has already seen.
        const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
        if (!ended)
            process.kill();
        process.waitForFinished(5000);
        for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
            take(line.trimmed());
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QList<ForeignCommit> commits;
    qint64 released = -1;

private:
    void take(const QByteArray& line)
    {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 5 && fields.at(0) == "COMMIT")
            commits.append({fields.at(1).toLongLong(), fields.at(2).toLongLong(), fields.at(3) == "1",
                            QString::fromUtf8(fields.at(4))});
        else if (fields.size() == 2 && fields.at(0) == "RELEASED")
            released = fields.at(1).toLongLong();
    }

    QProcess process;
};

// A row change timed turn by turn on the monotonic clock: the longest single turn of the event
// loop (the change itself is one) until the editor lists the row's global suggestion, and the
// start of the change and the end of the turn that showed it. shown stays -1 when it did not
// show within capSeconds.
struct TimedRowChange
{
    double longest = 0.0;
    double shown = -1.0;
    qint64 changed = 0;
    qint64 shownAt = 0;
};

bool listsTarget(const QListWidget* suggestions, const QString& target)
{
    for (int i = 0; i < suggestions->count(); ++i) {
        if (suggestions->item(i)->data(Qt::UserRole).toString() == target)
            return true;
    }
    return false;
}

TimedRowChange changeRowTimed(const LargeWindowParts& parts, int row, double capSeconds)
{
    const QString expected = QStringLiteral("T: ") + largeDocumentLines().at(row);
    TimedRowChange result;
    result.changed = monotonicNs();
    qint64 turnStart = result.changed;
    // As a click or an arrow key moves it.
    parts.table->selectionModel()->setCurrentIndex(parts.table->model()->index(row, 2),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    for (;;) {
        const qint64 now = monotonicNs();
        result.longest = std::max(result.longest, double(now - turnStart) / 1e9);
        if (listsTarget(parts.suggestions, expected)) {
            result.shown = double(now - result.changed) / 1e9;
            result.shownAt = now;
            return result;
        }
        if (double(now - result.changed) / 1e9 > capSeconds)
            return result;
        turnStart = monotonicNs();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Lets the window run for a while, not measured.
void runEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A suggestion as the window lists it: its target and its score in whole percent.
struct ListedSuggestion
{
    QString target;
    int percent = 0;
    bool operator==(const ListedSuggestion& other) const { return target == other.target && percent == other.percent; }
};

QList<ListedSuggestion> listedSuggestions(const QListWidget* suggestions)
{
    QList<ListedSuggestion> listed;
    for (int i = 0; i < suggestions->count(); ++i) {
        const QListWidgetItem* item = suggestions->item(i);
        listed.append({item->data(Qt::UserRole).toString(), item->text().section(QLatin1Char('%'), 0, 0).toInt()});
    }
    return listed;
}

// The window's suggestions from a plain scan's matches (every candidate scored, best first) of the
// file as it is, with the pairs of the absent sources left out as if they had not been written
// yet (the other program only adds pairs). False when the scan does not reach far enough to tell.
bool plainSuggestions(const QList<TmMatch>& scan, const QSet<QString>& absent, QList<ListedSuggestion>* expected)
{
    expected->clear();
    for (const TmMatch& match : scan) {
        if (match.score < kWindowThreshold)
            return true;
        if (absent.contains(match.source))
            continue;
        expected->append({match.target, int(match.score * 100)});
        if (expected->size() == kWindowLimit)
            return true;
    }
    return scan.size() < kScanDepth;
}

// A row change beside the committing program, and what the window listed once it showed.
struct RecordedChange
{
    int row = 0;
    TimedRowChange change;
    QList<ListedSuggestion> listed;
};

// Whether the window's list is what a plain scan gives for the global memory as it was at some
// moment from the row change until the list showed: the commits done before the change are in
// it, those begun after the list showed are not, and of those in between the first few. scan: the
// plain scan of the memory once the committing program has ended.
bool matchesPlainScan(const QList<TmMatch>& scan, const RecordedChange& recorded, const QList<ForeignCommit>& commits)
{
    QSet<QString> later;
    QStringList between;
    for (const ForeignCommit& commit : commits) {
        if (!commit.ok || commit.end < recorded.change.changed)
            continue;
        if (commit.start > recorded.change.shownAt)
            later.insert(commit.source);
        else
            between << commit.source;
    }
    for (qsizetype seen = 0; seen <= between.size(); ++seen) {
        QSet<QString> absent = later;
        for (qsizetype i = seen; i < between.size(); ++i)
            absent.insert(between.at(i));
        QList<ListedSuggestion> expected;
        if (plainSuggestions(scan, absent, &expected) && expected == recorded.listed)
            return true;
    }
    return false;
}

// The number of row changes whose list differs from the plain scan, or that did not show one.
// The plain scan is that of a second project on the same files with a memory connection of its
// own: tmMatches with threshold 0, which scores every candidate.
int differingFromPlainScan(const QString& folder, const QList<RecordedChange>& changes,
                           const QList<ForeignCommit>& commits)
{
    QString error;
    auto project = Project::open(folder + QStringLiteral("/large.mlvx"), &error);
    auto memory = TranslationMemory::open(folder + QStringLiteral("/large.sqlite"), &error);
    if (!project || !memory) {
        std::fprintf(stderr, "cannot open the files for the plain scan: %s\n", qPrintable(error));
        return int(changes.size());
    }
    project->setGlobalTm(memory);
    QHash<int, QList<TmMatch>> scans;
    int differing = 0;
    for (const RecordedChange& recorded : changes) {
        if (!scans.contains(recorded.row))
            scans.insert(recorded.row, project->tmMatches(largeDocumentLines().at(recorded.row), kTarget, 0.0, kScanDepth));
        if (recorded.change.shown >= 0.0 && matchesPlainScan(scans.value(recorded.row), recorded, commits))
            continue;
        ++differing;
        std::fprintf(stderr, "row %d: the suggestions differ from a plain scan\n", recorded.row);
    }
    return differing;
}

// The window beside another program that commits a pair to the global memory every intervalMs:
// the window is set up and shows its first row's suggestions, then the other program starts, and
// the current row changes `count` times, each 1.5 intervals after the last showed its
// suggestions, so that commits land between the changes.
QList<RecordedChange> changeRowsBesideCommits(const QString& folder, int intervalMs, int count, OtherProgram* writer)
{
    setUpLargeWindowSettings(folder);
    MainWindow window;
    LargeWindowParts parts;
    if (!showLargeDocument(folder, window, &parts) || changeRowTimed(parts, 0, 300.0).shown < 0.0) {
        std::fprintf(stderr, "window set-up failed\n");
        return {};
    }
    if (!writer->start({QStringLiteral("--commit-child"), folder + QStringLiteral("/large.sqlite"),
                        QString::number(intervalMs)})) {
        std::fprintf(stderr, "the committing program did not start\n");
        return {};
    }
    QList<RecordedChange> changes;
    for (int i = 1; i <= count; ++i) {
        runEventsFor(intervalMs * 3 / 2);
        const int row = i % int(largeDocumentLines().size());
        const TimedRowChange change = changeRowTimed(parts, row, 30.0);
        const QList<ListedSuggestion> listed = listedSuggestions(parts.suggestions);
        changes.append({row, change, listed});
        const auto foreign = std::count_if(listed.begin(), listed.end(), [](const ListedSuggestion& suggestion) {
            return suggestion.target.startsWith(QLatin1String("F: "));
        });
        std::fprintf(stderr, "row change %d beside commits: longest wait %.3f s, shown after %.3f s, %d of %d listed "
                     "from the other program\n", i, change.longest, change.shown, int(foreign), int(listed.size()));
    }
    return changes;
}

// The window's process beside the committing program; the lists are compared once it has ended.
int runLargeCommits(const QString& folder, int size, int intervalMs)
{
    OtherProgram writer;
    const QList<RecordedChange> changes = changeRowsBesideCommits(folder, intervalMs, size <= 1000000 ? 12 : 8, &writer);
    const bool ended = writer.finish(30000);
    if (changes.isEmpty() || !ended)
        return 1;
    double longest = 0.0;
    double slowestShown = 0.0;
    int slow = 0;
    for (const RecordedChange& recorded : changes) {
        longest = std::max(longest, recorded.change.longest);
        const bool notShown = recorded.change.shown < 0.0 || slowestShown < 0.0;
        slowestShown = notShown ? -1.0 : std::max(slowestShown, recorded.change.shown);
        slow += recorded.change.longest > 0.3 ? 1 : 0;
    }
    const int failed = int(std::count_if(writer.commits.begin(), writer.commits.end(),
                                         [](const ForeignCommit& commit) { return !commit.ok; }));
    const QString label = QStringLiteral("tmMatches, %1 global + 10,000 project entries: row changes in the window while "
                                         "another process commits a pair every %2 s (%3 changes, %4 commits, %5 failed)")
                              .arg(grouped(size), QString::number(intervalMs / 1000.0))
                              .arg(changes.size())
                              .arg(writer.commits.size() - failed)
                              .arg(failed);
    printChildRow(label + QStringLiteral(": longest wait (%1 of the changes over 0.3 s)").arg(slow), longest, 0.3,
                  QStringLiteral("s"));
    printChildRow(label + QStringLiteral(": slowest until the suggestions are shown"), slowestShown, 2.0,
                  QStringLiteral("s"));
    printChildRow(label + QStringLiteral(": rows whose suggestions differ from a plain scan"),
                  differingFromPlainScan(folder, changes, writer.commits), 0.5, QStringLiteral("rows"));
    return 0;
}

// One row change while another program holds the file locked: the longest wait, and the time from
// the lock's release until the suggestions showed (0 when they showed while it was held, -1 when
// they did not show within 10 s of the release).
bool changeRowWhileLocked(const LargeWindowParts& parts, int row, const QString& path, double* longest,
                          double* afterRelease)
{
    OtherProgram holder;
    if (!holder.start({QStringLiteral("--lock-child"), path, QString::number(kLockHoldMs)})
        || !holder.waitForReport("LOCKED", 30000))
        return false;
    const TimedRowChange change = changeRowTimed(parts, row, kLockHoldMs / 1000.0 + 10.0);
    if (!holder.finish(kLockHoldMs + 30000) || holder.released < 0)
        return false;
    *longest = change.longest;
    *afterRelease = change.shown < 0.0 ? -1.0 : std::max(0.0, double(change.shownAt - holder.released) / 1e9);
    return true;
}

// The window's process while another program holds the project file, then the global memory's
// file, locked: each time the current row changes once the lock is held.
int runLargeLocks(const QString& folder, int size)
{
    setUpLargeWindowSettings(folder);
    MainWindow window;
    LargeWindowParts parts;
    if (!showLargeDocument(folder, window, &parts) || changeRowTimed(parts, 0, 300.0).shown < 0.0) {
        std::fprintf(stderr, "window set-up failed\n");
        return 1;
    }
    const QString label = QStringLiteral("tmMatches, %1 global + 10,000 project entries: row change in the window while "
                                         "another process holds %2 locked (%3 s)");
    const std::pair<QString, QString> files[] = {{QStringLiteral("/large.mlvx"), QStringLiteral("the project file")},
                                                 {QStringLiteral("/large.sqlite"), QStringLiteral("the global memory file")}};
    int row = 0;
    for (const auto& [file, what] : files) {
        double longest = -1.0;
        double afterRelease = -1.0;
        if (!changeRowWhileLocked(parts, ++row, folder + file, &longest, &afterRelease))
            std::fprintf(stderr, "locking %s failed\n", qPrintable(what));
        const QString scenario = label.arg(grouped(size), what).arg(kLockHoldMs / 1000);
        printChildRow(scenario + QStringLiteral(": longest wait"), longest, 0.3, QStringLiteral("s"));
        printChildRow(scenario + QStringLiteral(": from the release until the suggestions are shown"), afterRelease, 2.0,
                      QStringLiteral("s"));
    }
    return 0;
}

// Runs a measured process under /usr/bin/time -v, takes its rows and returns its peak memory in
// MB, or -1 when it failed.
double runLargeChild(const QString& mode, const QString& folder, int size, const QStringList& more = {})
{
    QProcess child;
    child.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-v"), QCoreApplication::applicationFilePath(),
                                                             mode, folder, QString::number(size)}
                                                     + more);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s", child.readAllStandardError().constData());
        return -1.0;
    }
    const QString timeOutput = QString::fromUtf8(child.readAllStandardError());
    // The child's own progress (the figures of each row change), before the report of the timer.
    std::fprintf(stderr, "%s", qPrintable(timeOutput.left(timeOutput.indexOf(QLatin1String("\tCommand being timed:")))));
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 5 && fields.first() == QLatin1String("ROW"))
            report(fields.at(1), fields.at(2).toDouble(), fields.at(3).toDouble(), fields.at(4));
    }
    static const QRegularExpression peak(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"));
    const QRegularExpressionMatch match = peak.match(timeOutput);
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 1e9;
}

void measureLargeBrowser(const QString& folder, int size);
// Takes the pairs of the committing program out of the memory again, so that the next size's
// figures are of the memory the benchmark wrote.
bool removeForeignPairs(const QString& memoryPath)
{
    return withConnection(memoryPath, QStringLiteral("bench_cleaner"), [](QSqlDatabase& db) {
        return QSqlQuery(db).exec(QStringLiteral("DELETE FROM tm WHERE target LIKE 'F: %'"));
    });
}

// The window beside another program on its files, each in a process of its own: commits every
// 0.2 s and the locks at 1,000,000 entries, commits every second at 3,000,000.
void measureBesideOtherPrograms(const QString& folder, int size)
{
    if (size != 1000000 && size != 3000000)
        return;
    const QString label = QStringLiteral("tmMatches, %1 global + 10,000 project entries: ").arg(grouped(size));
    const QString interval = size == 1000000 ? QStringLiteral("200") : QStringLiteral("1000");
    if (runLargeChild(QStringLiteral("--large-commits"), folder, size, {interval}) < 0.0)
        report(label + QStringLiteral("measurement beside a committing process failed"), 1.0, 0.5, QStringLiteral("x"));
    if (!removeForeignPairs(folder + QStringLiteral("/large.sqlite")))
        report(label + QStringLiteral("removing the committed pairs failed"), 1.0, 0.5, QStringLiteral("x"));
    if (size == 1000000 && runLargeChild(QStringLiteral("--large-locks"), folder, size) < 0.0)
        report(label + QStringLiteral("measurement beside a locking process failed"), 1.0, 0.5, QStringLiteral("x"));
}

void measureLarge(const QString& folder, int size, double peakBudget)
{
    const QString label = QStringLiteral("tmMatches, %1 global + 10,000 project entries").arg(grouped(size));
    const double peak = runLargeChild(QStringLiteral("--large-lookups"), folder, size);
    if (peak < 0.0) {
        report(label + QStringLiteral(": measurement failed"), 1.0, 0.5, QStringLiteral("x"));
        return;
    }
    report(label + QStringLiteral(": peak resident memory of the process (/usr/bin/time -v)"), peak, peakBudget,
           QStringLiteral("MB"));
    const double windowPeak = runLargeChild(QStringLiteral("--large-window"), folder, size);
    if (windowPeak < 0.0)
        report(label + QStringLiteral(": window measurement failed"), 1.0, 0.5, QStringLiteral("x"));
    else
        report(label + QStringLiteral(": peak resident memory of the window's process (/usr/bin/time -v)"), windowPeak,
               peakBudget, QStringLiteral("MB"));
    measureLargeBrowser(folder, size);
}

// --- The global memory's browser on the large memory ---

// One step of the browser: the longest single turn of the event loop from the step (itself one)
// until its read has ended and its rows are fitted, the time the window could not react; the time
// until the first rows were shown and until the step was done. All -1 when it did not end within a
// minute.
struct BrowserWait
{
    double longest = -1.0;
    double firstRows = -1.0;
    double done = -1.0;
};

BrowserWait browserStep(const std::unique_ptr<GlobalTmBrowserDialog>& dialog, const std::function<void()>& step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    const double stepTurn = seconds(clock);
    // Looked up after the step, which may have opened the dialog.
    auto* searchTimer = dialog->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    auto* fitter = dialog->table()->findChild<RowFitter*>();
    BrowserWait wait;
    const auto busy = [&] {
        if (wait.firstRows < 0.0 && dialog->table()->rowCount() > 0)
            wait.firstRows = seconds(clock);
        return searchTimer->isActive() || dialog->isReading() || (fitter && fitter->isFitting());
    };
    double waited = 0.0;
    const double longest = longestWaitWhile(busy, &waited);
    if (busy())
        return {};
    wait.longest = std::max(stepTurn, longest);
    wait.done = seconds(clock);
    return wait;
}

// The browser's process: opens the large memory as the window does and the browser on it, then
// searches for a phrase that one entry holds, clears the search and deletes the first entry
// shown, each step waited out.
int runLargeBrowser(const QString& folder, int size)
{
    QString error;
    auto memory = TranslationMemory::open(folder + QStringLiteral("/large.sqlite"), &error);
    if (!memory) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    std::unique_ptr<GlobalTmBrowserDialog> dialog;
    const BrowserWait opened = browserStep(dialog, [&] {
        dialog = std::make_unique<GlobalTmBrowserDialog>(memory);
        dialog->resize(1000, 600);
        dialog->show();
    });
    const int openRows = dialog->table()->rowCount();
    auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("searchEdit"));
    const BrowserWait searched = browserStep(dialog, [&] { search->setText(QStringLiteral("export starts")); });
    const int foundRows = dialog->table()->rowCount();
    const BrowserWait cleared = browserStep(dialog, [&] { search->clear(); });
    const int clearedRows = dialog->table()->rowCount();
    dialog->table()->selectRow(0);
    int deleted = 0;
    const BrowserWait removed = browserStep(dialog, [&] { deleted = dialog->removeSelected(false); });

    const QString label = QStringLiteral("global memory browser, %1 entries: ").arg(grouped(size));
    if (openRows != 5000 || foundRows != 1 || clearedRows != 5000 || deleted != 1) {
        std::fprintf(stderr, "browser rows: %d, %d, %d; deleted %d\n", openRows, foundRows, clearedRows, deleted);
        printChildRow(label + QStringLiteral("rows shown as expected"), 1.0, 0.5, QStringLiteral("x"));
    }
    const bool million = size <= 1000000;
    const QString s = QStringLiteral("s");
    printChildRow(label + QStringLiteral("opening: longest wait"), opened.longest, 0.3, s);
    printChildRow(label + QStringLiteral("opening: until the first rows are shown"), opened.firstRows,
                  million ? 1.0 : 0.0, s);
    printChildRow(label + QStringLiteral("opening: until the pairs and counts are shown"), opened.done, 0.0, s);
    printChildRow(label + QStringLiteral("searching: longest wait"), searched.longest, 0.3, s);
    printChildRow(label + QStringLiteral("searching: until the rows are shown (250 ms delay included)"),
                  searched.done, 0.0, s);
    printChildRow(label + QStringLiteral("clearing the search: longest wait"), cleared.longest, 0.3, s);
    printChildRow(label + QStringLiteral("clearing the search: until the rows are shown (250 ms delay included)"),
                  cleared.done, 0.0, s);
    printChildRow(label + QStringLiteral("deleting a selected entry: longest wait"), removed.longest, 0.3, s);
    printChildRow(label + QStringLiteral("deleting a selected entry: until the rows are shown again"), removed.done,
                  0.0, s);
    return 0;
}

// In a process of its own, so that its figures do not mix with those of the lookups' process.
void measureLargeBrowser(const QString& folder, int size)
{
    if (runLargeChild(QStringLiteral("--large-browser"), folder, size) < 0.0)
        report(QStringLiteral("global memory browser, %1 entries: measurement failed").arg(grouped(size)), 1.0, 0.5,
               QStringLiteral("x"));
}

// 1,000,000 and 3,000,000 global entries, then 10,000,000 when tenMillion is set.
void benchLargeMemory(const QString& folder, Corpus& corpus, bool tenMillion)
{
    LargeMemory memory(folder, corpus);
    std::vector<std::pair<int, double>> sizes{{1000000, 500.0}, {3000000, 1500.0}};
    if (tenMillion)
        sizes.push_back({10000000, 3200.0});
    for (const auto& [size, peakBudget] : sizes) {
        if (!memory.growTo(size)) {
            report(QStringLiteral("writing %1 global entries failed").arg(grouped(size)), 1.0, 0.5, QStringLiteral("x"));
            return;
        }
        measureLarge(folder, size, peakBudget);
        measureBesideOtherPrograms(folder, size);
    }
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Imports the lines as a plain-text document with the target language; returns its id.
qint64 importLines(Project& project, const QString& path, const QStringList& lines)
{
    // The lines are joined by line breaks, without one at the end.
    writeBytes(path, lines.join(QLatin1Char('\n')).toUtf8());
    QString error;
    project.addDocument(path, &error);
    // addDocument() does not return the document's id, so the new document is taken from the end
    // of the list.
    const qint64 doc = project.documents().constLast().id;
    project.addTarget(doc, kTarget);
    return doc;
}

// Follows a translator's session: the project is filled, closed and opened again, then rows are
// confirmed one after another with a lookup for the next row in between. Each confirmation can
// change the memory that the lookup searches.
void benchConfirmLoop(const QString& folder, Corpus& corpus)
{
    QString error;
    auto project = Project::create(folder + "/confirm.mlvx", QStringLiteral("bench"), kSource, &error);
    if (!project)
        return;
    const QStringList stored = corpus.memory(100000);
    fillProject(*project, stored);
    const QStringList lines = lookups(corpus, stored, 301);
    const qint64 doc = importLines(*project, folder + "/confirm.txt", lines);
    // Read before the project is closed. The rows are copies, and their ids are used again after
    // the project is reopened from the same file.
    QList<SegmentRow> segments = project->segments(doc, kTarget);

    // Opened again, the project prepares its memory in the background: the window's first row
    // change asks whether the suggestions can be had without waiting, and looks them up only then.
    project.reset();
    QElapsedTimer timer;
    timer.start();
    project = Project::open(folder + "/confirm.mlvx", &error);
    if (!project)
        return;
    // Covers opening alone; the timer restarts for the questions that follow.
    const double opening = seconds(timer);
    timer.restart();
    // If the memory is not ready, the time is that of the question alone, as in the window.
    if (project->tmMatchesReady(kTarget))
        project->tmMatches(segments.first().source, kTarget, 0.6, 5);
    const double firstCall = seconds(timer);
    while (!project->tmMatchesReady(kTarget))
        QThread::msleep(50);
    // Counted from the end of opening, with the first call included.
    const double ready = seconds(timer);
    // A fresh start, so that this lookup is measured without the waiting before it.
    timer.restart();
    project->tmMatches(segments.first().source, kTarget, 0.6, 5);
    const double firstLookup = seconds(timer);
    report(QStringLiteral("100,000 project entries: opening the project"), opening, 0.0, QStringLiteral("s"));
    report(QStringLiteral("100,000 project entries: row change right after opening, store calls"), firstCall, 0.3,
           QStringLiteral("s"));
    report(QStringLiteral("100,000 project entries: suggestions ready after opening"), ready, 0.0, QStringLiteral("s"));
    report(QStringLiteral("100,000 project entries: first lookup once ready"), firstLookup, 0.3, QStringLiteral("s"));

    timer.restart();
    double slowest = 0.0;
    // One step fewer than there are rows, because each step looks up the row after the one it
    // confirms. With 301 segments that makes 300 steps.
    const int steps = int(segments.size()) - 1;
    for (int i = 0; i < steps; ++i) {
        QElapsedTimer step;
        step.start();
        project->setTranslation(segments.at(i).id, kTarget, QStringLiteral("Ü ") + segments.at(i).source, Confirmed,
                                QStringLiteral("manual"));
        // Belongs to the same step as the confirmation, so any cost that the write pushes onto the
        // next lookup is counted.
        project->tmMatches(segments.at(i + 1).source, kTarget, 0.6, 5);
        slowest = std::max(slowest, seconds(step));
    }
    // The average has a budget; the slowest step is reported for information.
    report(QStringLiteral("confirm then lookup, 100,000 project entries: per step"),
           seconds(timer) * 1000.0 / double(steps), 20.0, QStringLiteral("ms"));
    report(QStringLiteral("confirm then lookup, 100,000 project entries: slowest step"), slowest * 1000.0, 0.0,
           QStringLiteral("ms"));
}

// Fills a whole document from memory in one call. The 10,000 project and 90,000 global entries
// give the 100,000 candidates named in the label.
void benchPreTranslation(const QString& folder, Corpus& corpus)
{
    QString error;
    auto project = Project::create(folder + "/pretranslate.mlvx", QStringLiteral("bench"), kSource, &error);
    auto memory = TranslationMemory::open(folder + "/pretranslate.sqlite", &error);
    if (!project || !memory)
        return;
    const QStringList projectSources = corpus.memory(10000);
    const QStringList globalSources = corpus.memory(90000);
    fillProject(*project, projectSources);
    fillGlobal(*memory, globalSources);
    project->setGlobalTm(memory);
    // The rows are derived from both memories, so either of them can supply the matches.
    const QStringList all = projectSources + globalSources;
    const QStringList lines = lookups(corpus, all, 5000);
    const qint64 doc = importLines(*project, folder + "/pretranslate.txt", lines);

    QElapsedTimer timer;
    timer.start();
    const int filled = project->applyTranslationMemory(doc, kTarget, 0.75);
    report(QStringLiteral("applyTranslationMemory, 5,000 rows, 100,000 candidates (%1 filled)").arg(filled),
           seconds(timer), 5.0, QStringLiteral("s"));
}

void benchVersionMatching(Corpus& corpus)
{
    const QString location = QStringLiteral("document");
    QList<StoredSegment> olds;
    for (int i = 0; i < 5000; ++i) {
        const QString source = corpus.sentence();
        olds.append({i + 1, location, source, hashOf(source)});
    }
    const struct {
        const char* name;
        double edited;
        double budget;
    } cases[] = {{"identical", 0.0, 0.2}, {"10 % edited", 0.1, 0.5}, {"all edited", 1.0, 3.0}};
    for (const auto& c : cases) {
        QList<Segment> news;
        QList<QByteArray> hashes;
        for (const StoredSegment& old : olds) {
            const QString source = corpus.chance(c.edited) ? corpus.nearDuplicate(old.source) : old.source;
            news.append({location, source});
            hashes.append(hashOf(source));
        }
        QList<char> used;
        QElapsedTimer timer;
        timer.start();
        const QList<SegmentMatch> matches = matchSegments(olds, news, hashes, &used);
        const double elapsed = seconds(timer);
        const int modified = int(std::count_if(matches.begin(), matches.end(),
                                               [](const SegmentMatch& m) { return m.change == SegmentChange::Modified; }));
        report(QStringLiteral("matchSegments, 5,000 paragraphs in one location, %1 (%2 modified)")
                   .arg(QLatin1String(c.name))
                   .arg(modified),
               elapsed, c.budget, QStringLiteral("s"));
    }
}

// One plain-text line of 200,000 words with its first, middle and last words changed: the shared
// prefix and suffix of the two texts are tiny, so only a method whose cost follows the number of
// differences is fast. Its own corpus, so the other scenarios keep their data.
void benchLongLine(const QString& folder)
{
    // Takes no draws from the shared corpus; the seed plus one gives it a sequence of its own.
    Corpus corpus(kSeed + 1);
    QStringList words;
    for (int i = 0; i < 200000; ++i)
        words << corpus.word();
    const QString before = words.join(QLatin1Char(' '));
    words.first() = QStringLiteral("Anfang");
    // The middle of 200,000 words. Together with the two ends, three words are replaced at
    // positions far apart.
    words[100000] = QStringLiteral("Mitte");
    words.last() = QStringLiteral("Ende");
    const QString after = words.join(QLatin1Char(' '));
    const QString location = QStringLiteral("line 1");

    QList<char> used;
    QElapsedTimer timer;
    timer.start();
    const QList<SegmentMatch> matches =
        matchSegments({{1, location, before, hashOf(before)}}, {{location, after}}, {hashOf(after)}, &used);
    // value(0) yields a default match when the list is empty, where at(0) would be out of range.
    const bool modified = matches.value(0).change == SegmentChange::Modified;
    report(QStringLiteral("matchSegments, one 200,000-word line edited at both ends and in the middle%1")
               .arg(modified ? QString() : QStringLiteral(" (not matched)")),
           seconds(timer), 0.5, QStringLiteral("s"));

    // For context: a line written anew has as many differences as words, and its cost follows them.
    QStringList other;
    // Drawn from the same vocabulary, so frequent words occur in both lines although their order
    // has nothing in common.
    for (int i = 0; i < 200000; ++i)
        other << corpus.word();
    const QString rewritten = other.join(QLatin1Char(' '));
    timer.restart();
    const QList<SegmentMatch> rewrittenMatches = matchSegments({{1, location, before, hashOf(before)}},
                                                               {{location, rewritten}}, {hashOf(rewritten)}, &used);
    report(QStringLiteral("matchSegments, that line against another 200,000-word line (%1)")
               .arg(rewrittenMatches.value(0).change == SegmentChange::New ? QStringLiteral("new")
                                                                           : QStringLiteral("matched")),
           seconds(timer), 0.0, QStringLiteral("s"));

    timer.restart();
    // Measures the comparison on its own, without the matching around it.
    const double score = similarity(before, after);
    report(QStringLiteral("similarity of that line and its edit (score %1)").arg(score), seconds(timer), 0.5,
           QStringLiteral("s"));

    QString error;
    auto project = Project::create(folder + "/longline.mlvx", QStringLiteral("bench"), kSource, &error);
    if (!project)
        return;
    const QString first = folder + "/longline.txt";
    const QString second = folder + "/longline-2.txt";
    writeBytes(first, before.toUtf8() + '\n');
    writeBytes(second, after.toUtf8() + '\n');
    project->addDocument(first, &error);
    const qint64 doc = project->documents().constLast().id;
    // From here the time includes reading the file, storing the version and the check on the line
    // after.
    timer.restart();
    const qint64 next = project->addVersion(doc, second, QStringLiteral("edited"), &error);
    // Counts as a success only if the version was stored and exactly one segment was carried over
    // as modified. The first entry of the list is taken to be the version just added.
    const bool carried = next >= 0 && project->versions(doc).constFirst().nModified == 1;
    report(QStringLiteral("second version of a plain-text file with that line%1")
               .arg(carried ? QString() : QStringLiteral(" (failed)")),
           seconds(timer), 1.0, QStringLiteral("s"));
}

// Builds the smallest package the import needs: the content types, the package relationships and
// the main part. A paragraph consists of a single run with a single text.
QByteArray wordDocument(const QStringList& paragraphs)
{
    QByteArray body;
    for (const QString& paragraph : paragraphs) {
        body += "<w:p><w:r><w:t xml:space=\"preserve\">";
        // Escapes characters such as & and <, which would otherwise break the XML.
        body += paragraph.toHtmlEscaped().toUtf8();
        body += "</w:t></w:r></w:p>";
    }
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        + body + "</w:body></w:document>";
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    // The part names must agree with the override in the types and the target in the relationships
    // above.
    return ZipArchive::write({{QStringLiteral("[Content_Types].xml"), types},
                              {QStringLiteral("_rels/.rels"), rels},
                              {QStringLiteral("word/document.xml"), document}});
}

// Adds the target language and stores a draft of every segment, so that an export writes each one.
void translateAllAsDrafts(Project& project, qint64 doc)
{
    project.addTarget(doc, kTarget);
    // Read after the target language is added, so that the rows belong to it.
    const QList<SegmentRow> segments = project.segments(doc, kTarget);
    project.beginBatch();
    for (const SegmentRow& row : segments)
        project.setTranslation(row.id, kTarget, QStringLiteral("Ü ") + row.source, Draft, QStringLiteral("manual"));
    project.endBatch();
}

// Takes one document through import, export and a second version. The steps build on each other,
// so a failed import ends the scenario.
void benchWord(const QString& folder, Corpus& corpus)
{
    QString error;
    auto project = Project::create(folder + "/word.mlvx", QStringLiteral("bench"), kSource, &error);
    if (!project)
        return;
    QStringList paragraphs;
    for (int i = 0; i < 5000; ++i)
        paragraphs << corpus.sentence();
    const QString first = folder + "/report.docx";
    writeBytes(first, wordDocument(paragraphs));

    QElapsedTimer timer;
    timer.start();
    const qint64 version = project->addDocument(first, &error);
    // Reported before the result is checked, so the table keeps the time of a failed import as
    // well.
    report(QStringLiteral("import of a 5,000-paragraph Word document"), seconds(timer), 1.0, QStringLiteral("s"));
    if (version < 0) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
        return;
    }
    const qint64 doc = project->documents().constLast().id;
    translateAllAsDrafts(*project, doc);

    timer.restart();
    const bool exported = project->exportDocument(doc, kTarget, folder + "/report.de.docx", &error);
    // A failure is named in the label; the time is reported in either case.
    report(QStringLiteral("export of it, every paragraph translated%1").arg(exported ? QString() : QStringLiteral(" (failed)")),
           seconds(timer), 1.0, QStringLiteral("s"));

    // Changes about 500 of the 5,000 paragraphs in place, so the second file keeps the others word
    // for word and in order.
    for (QString& paragraph : paragraphs) {
        if (corpus.chance(0.1))
            paragraph = corpus.nearDuplicate(paragraph);
    }
    const QString second = folder + "/report-2.docx";
    QFile edited(second);
    edited.open(QIODevice::WriteOnly);
    edited.write(wordDocument(paragraphs));
    // Closed before the timer starts, so the file is complete on disk and writing it is not
    // measured.
    edited.close();
    timer.restart();
    const qint64 next = project->addVersion(doc, second, QStringLiteral("edited"), &error);
    report(QStringLiteral("second version with 10 % edited paragraphs%1").arg(next < 0 ? QStringLiteral(" (failed)") : QString()),
           seconds(timer), 2.0, QStringLiteral("s"));
}

// --- Segment table: fitting the rows of 5,000 segments in the window ---

// Runs the event loop until the window's deferred fit has run and every slice of it is done.
double longestWaitUntilFitted(QTimer* fitTimer, RowFitter* fitter, double* total)
{
    // Both conditions are needed: the timer is active while a fit is still to come, and the fitter
    // is busy while slices remain. With one of them the wait could end between the two.
    return longestWaitWhile([&] { return fitTimer->isActive() || fitter->isFitting(); }, total);
}

QList<int> rowHeights(const QTableView* table)
{
    QList<int> heights;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        heights << table->rowHeight(row);
    return heights;
}

void benchRowFitting(const QString& folder, Corpus& corpus)
{
    // The window reads its settings: keep them in the benchmark's folder, memory and update check off.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder + QStringLiteral("/settings"));
    QCoreApplication::setOrganizationName(QStringLiteral("marlovex-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("Marlovex"));
    {
        // Leaving the inner block writes these values out before the window is created.
        QSettings settings;
        settings.setValue(QStringLiteral("globalTm/enabled"), false);
        settings.setValue(QStringLiteral("update/checkAtStartup"), false);
    }
    const QString path = folder + QStringLiteral("/rows.marlovex");
    {
        QString error;
        auto project = Project::create(path, QStringLiteral("bench"), kSource, &error);
        if (!project)
            return;
        QStringList lines;
        for (int i = 0; i < 5000; ++i)
            lines << corpus.sentence();
        const qint64 doc = importLines(*project, folder + QStringLiteral("/rows.txt"), lines);
        const QList<SegmentRow> segments = project->segments(doc, kTarget);
        project->beginBatch();
        // The targets are sentences of their own and not copies of the sources, so either text can
        // be the longer one in a row.
        for (const SegmentRow& segment : segments)
            project->setTranslation(segment.id, kTarget, QStringLiteral("Ü ") + corpus.sentence(), Draft,
                                    QStringLiteral("manual"));
        project->endBatch();
    }

    MainWindow window;
    window.resize(1320, 820);
    window.show();
    if (!window.openProject(path))
        return;
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("documentTree"));
    auto* table = window.findChild<QTableView*>(QStringLiteral("segmentTable"));
    // The fitter is looked up as a child of the table, which therefore has to be found first.
    RowFitter* fitter = table ? table->findChild<RowFitter*>() : nullptr;
    QTimer* fitTimer = nullptr;
    for (QTimer* timer : window.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The timer is recognised by its properties: a single-shot direct child of the window with
        // an interval of 120 ms. This value has to be kept in step with the window's, or the
        // scenario ends without rows.
        if (timer->isSingleShot() && timer->interval() == 120)
            fitTimer = timer;
    }
    if (!tree || !table || !fitter || !fitTimer || tree->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* document = tree->topLevelItem(0);
    double total = 0.0;
    tree->setCurrentItem(document->child(0));
    // The first fit only brings the window to a settled state. Its figures are dropped and the
    // variable is overwritten by the next wait.
    longestWaitUntilFitted(fitTimer, fitter, &total);

    // A reload: the document item, then its language again.
    tree->setCurrentItem(document);
    // The step through the document item makes this a real change of the current item, so the rows
    // are loaded again.
    tree->setCurrentItem(document->child(0));
    const double reload = longestWaitUntilFitted(fitTimer, fitter, &total);
    report(QStringLiteral("fitting 5,000 rows after a reload: longest wait of the window"), reload * 1000.0, 50.0,
           QStringLiteral("ms"));
    report(QStringLiteral("fitting 5,000 rows after a reload: until every row is fitted"), total * 1000.0, 0.0,
           QStringLiteral("ms"));

    // Narrower by 220 pixels at the same height, so the texts may wrap differently and the rows
    // need new heights.
    window.resize(1100, 820);
    const double resize = longestWaitUntilFitted(fitTimer, fitter, &total);
    // Saved now, because the full fit below overwrites the heights in the table.
    const QList<int> fitted = rowHeights(table);
    report(QStringLiteral("fitting 5,000 rows after a resize: longest wait of the window"), resize * 1000.0, 50.0,
           QStringLiteral("ms"));
    report(QStringLiteral("fitting 5,000 rows after a resize: until every row is fitted"), total * 1000.0, 0.0,
           QStringLiteral("ms"));

    // What fitting every row at once costs, and whether the sliced fit came out the same.
    QElapsedTimer timer;
    timer.start();
    // Runs in one go and blocks until the last row is done, which makes it the reference for both
    // the time and the heights.
    table->resizeRowsToContents();
    const double whole = seconds(timer);
    const QList<int> full = rowHeights(table);
    int differing = 0;
    // The comparison as a whole decides between 1 and 0. A row without a saved height counts as
    // differing, and testing that first keeps the access in range.
    for (int row = 0; row < full.size(); ++row)
        differing += row >= fitted.size() || fitted.at(row) != full.at(row) ? 1 : 0;
    report(QStringLiteral("fitting all 5,000 rows at once (%1 of them differ from the sliced fit)").arg(differing),
           whole * 1000.0, 0.0, QStringLiteral("ms"));
    // The count is a whole number, so a budget of 0.5 is missed from the first differing row on.
    // Without differences the row is left out.
    if (differing > 0)
        report(QStringLiteral("rows whose sliced fit differs from a full fit"), differing, 0.5, QStringLiteral("rows"));
}

// Peak resident memory of this process so far, in MB: the high-water mark of its own memory
// map. (getrusage would also count the parent's resident memory at the time of the fork.)
double peakMegabytes()
{
    // This file exists on Linux; where it cannot be opened the result is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1.0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // Cuts off the six characters of the name, trims the blanks and keeps the number before
        // the unit: 123456 kB becomes about 120.6 MB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    }
    return -1.0;
}

// Runs this program again with the arguments and returns the peak memory the child prints, or -1.
double childPeak(const QStringList& arguments)
{
    QProcess child;
    // The child's messages go straight to this program's stderr, so its stdout carries nothing but
    // the number that is parsed below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1.0;
    bool ok = false;
    const double peak = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble(&ok);
    // Output that is not a number counts as a failure, like a bad exit code, and the -1 then
    // misses the budget.
    return ok ? peak : -1.0;
}

// Sorts its own copy. Five runs give the value at index 2; with an even count it is the upper of
// the two middle values. The list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The child of the export's memory figure: opens the project and exports its first document.
int exportChild(const QString& projectPath, const QString& outputPath)
{
    // Runs in a fresh process, so that the imports made before do not count in its peak. Exit code
    // 1 tells childPeak() that there is no figure.
    QString error;
    auto project = Project::open(projectPath, &error);
    if (!project || project->documents().isEmpty())
        return 1;
    if (!project->exportDocument(project->documents().constFirst().id, kTarget, outputPath, &error)) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%.1f\n", peakMegabytes());
    return 0;
}

// A Word document as LibreOffice writes it (bench/data/realistic.docx, made by
// make_realistic_docx.py): 5,000 paragraphs with 100 headings, bold or italic on a fifth of the
// words and 250 footnotes. Times are the median of five runs.
void benchRealisticWord(const QString& folder)
{
    // The folder comes from the build as a string literal and is joined to the file name by the
    // compiler.
    const QString source = QStringLiteral(MARLOVEX_BENCH_DATA_DIR "/realistic.docx");
    QString error;
    const QString projectPath = folder + "/realistic.mlvx";
    auto project = Project::create(projectPath, QStringLiteral("bench"), kSource, &error);
    // Without the document the scenario is skipped and adds no row to the table.
    if (!project || !QFile::exists(source)) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return;
    }
    std::vector<double> imports;
    qint64 doc = -1;
    // Each run adds the same file as a further document, so the project holds five of them at the
    // end.
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        const qint64 version = project->addDocument(source, &error);
        imports.push_back(seconds(timer));
        if (version < 0) {
            std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
            return;
        }
        // The first document is the one that gets translated, and also the one the child process
        // exports.
        if (doc < 0)
            doc = project->documents().constFirst().id;
    }
    report(QStringLiteral("import of a realistic 5,000-paragraph Word document (LibreOffice)"), median(imports), 0.4,
           QStringLiteral("s"));
    translateAllAsDrafts(*project, doc);

    std::vector<double> exports;
    bool exported = true;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The export stands before the flag on purpose: in the other order a failed run would make
        // && skip the exports after it. One failure is enough to mark the series as failed.
        exported = project->exportDocument(doc, kTarget, folder + "/realistic.de.docx", &error) && exported;
        exports.push_back(seconds(timer));
    }
    // The -1 of a failed series misses the budget.
    report(QStringLiteral("export of the realistic document, every segment translated%1")
               .arg(exported ? QString() : QStringLiteral(" (failed)")),
           exported ? median(exports) : -1.0, 0.5, QStringLiteral("s"));
    project.reset();
    // The project was closed just before, so the child opens the file with everything stored and
    // no second user.
    const double peak = childPeak({QStringLiteral("--export-child"), projectPath, folder + "/realistic.child.docx"});
    report(QStringLiteral("peak memory of a process that opens the project and exports the realistic document"), peak,
           150.0, QStringLiteral("MB"));
}

// 262,144,000 bytes. zerosHash() needs this to be a whole number of its chunks.
constexpr qint64 kBigPicture = qint64(250) * 1024 * 1024;
constexpr int kBigPictures = 3;

// A Word package of one paragraph that shows three pictures of 250 MiB of zeros each (about
// 750 KB on disk), written by libzip from a sparse file so that nothing holds them whole.
bool writeBigPicturePackage(const QString& folder, const QString& path)
{
    const QString zerosPath = folder + QStringLiteral("/zeros.bin");
    QFile zeros(zerosPath);
    // Extending the file writes no data, so on file systems with sparse files it takes hardly any
    // space.
    if (!zeros.open(QIODevice::WriteOnly) || !zeros.resize(kBigPicture))
        return false;
    zeros.close();
    QByteArray body;
    QByteArray rels;
    for (int i = 1; i <= kBigPictures; ++i) {
        // The number ties three things together: the reference in the text, the relationship id
        // and the name of the picture file.
        body += QStringLiteral("<w:drawing><a:blip xmlns:a=\"urn:a\" r:embed=\"rId%1\"/></w:drawing>").arg(i).toUtf8();
        rels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                               "2006/relationships/image\" Target=\"media/image%1.png\"/>")
                    .arg(i)
                    .toUtf8();
    }
    const QByteArray document =
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body><w:p><w:r>"
        + body + "<w:t>Three large pictures</w:t></w:r></w:p></w:body></w:document>";
    const QByteArray relationships =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels
        + "</Relationships>";
    const QByteArray types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"png\" "
        "ContentType=\"image/png\"/></Types>";
    int err = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!archive)
        return false;
    const auto addBuffer = [archive](const char* name, const QByteArray& bytes) {
        // The final 0 means that libzip neither copies nor frees the bytes. They are read when the
        // archive is closed, so the arrays must live until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        return source && zip_file_add(archive, name, source, 0) >= 0;
    };
    bool added = addBuffer("[Content_Types].xml", types) && addBuffer("word/document.xml", document)
        && addBuffer("word/_rels/document.xml.rels", relationships);
    for (int i = 1; added && i <= kBigPictures; ++i) {
        // The last one is a byte shorter: it is not replaced, so the export copies it.
        const zip_int64_t length = i == kBigPictures ? kBigPicture - 1 : -1;
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(zerosPath).constData(), 0, length);
        added = source && zip_file_add(archive, QStringLiteral("word/media/image%1.png").arg(i).toUtf8().constData(),
                                       source, 0) >= 0;
    }
    // A failed zip_close() leaves the archive open, so it has to be discarded in that case too. A
    // successful close has already freed it.
    if (!added || zip_close(archive) != 0) {
        zip_discard(archive);
        return false;
    }
    // Removed only now, since libzip reads the file while closing the archive.
    QFile::remove(zerosPath);
    return true;
}

// SHA-1 of a picture of zeros, as the image panel would store it for a replacement.
QString zerosHash()
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QByteArray chunk(1024 * 1024, '\0');
    // Feeds 250 chunks of 1 MiB, so the picture is not held in memory as a whole. The result
    // matches the first two pictures of the package.
    for (qint64 done = 0; done < kBigPicture; done += chunk.size())
        hash.addData(chunk);
    return QString::fromLatin1(hash.result().toHex());
}

// The child of the large-picture figures: one operation on the package, then its peak memory.
int bigPictureChild(const QString& operation, const QString& path, const QString& folder)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    const FormatHandler* handler = FormatRegistry::forFile(path);
    QString error;
    bool done = false;
    if (operation == QLatin1String("extract")) {
        QList<Segment> segments;
        done = handler->extract(bytes, &segments, &error) && segments.size() == 1;
    } else if (operation == QLatin1String("build")) {
        QByteArray out;
        done = handler->build(bytes, {QStringLiteral("Drei große Bilder")}, &out, &error) && !out.isEmpty();
    } else if (operation == QLatin1String("panel")) {
        // The image panel as the window shows it when the document's language is selected.
        auto project =
            Project::create(folder + QStringLiteral("/panel.mlvx"), QStringLiteral("bench"), kSource, &error);
        const qint64 version = project ? project->addDocument(path, &error) : -1;
        if (version > 0) {
            const qint64 doc = project->documents().constFirst().id;
            project->addTarget(doc, kTarget);
            ImagePanel panel;
            panel.resize(1000, 700);
            panel.setContext(project.get(), doc, kTarget);
            panel.show();
            QCoreApplication::processEvents();
            done = panel.table()->rowCount() == kBigPictures;
            if (!done)
                error = QStringLiteral("the panel lists %1 pictures").arg(panel.table()->rowCount());
        }
    } else {
        auto project = Project::create(folder + QStringLiteral("/pictures.mlvx"), QStringLiteral("bench"), kSource, &error);
        const qint64 version = project ? project->addDocument(path, &error) : -1;
        if (version > 0) {
            const qint64 doc = project->documents().constFirst().id;
            project->addTarget(doc, kTarget);
            const QList<SegmentRow> rows = project->segments(doc, kTarget);
            project->setTranslation(rows.first().id, kTarget, QStringLiteral("Drei große Bilder"), Draft,
                                    QStringLiteral("manual"));
            project->setImageReplacement(doc, kTarget, zerosHash(), QStringLiteral("small.gif"), "GIF89a");
            done = project->exportDocument(doc, kTarget, folder + QStringLiteral("/pictures.de.docx"), &error);
        }
    }
    if (!done) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(operation), qPrintable(error));
        return 1;
    }
    std::printf("%.1f\n", peakMegabytes());
    return 0;
}

// Peak memory of extract, build and export (import, two of the pictures replaced, export) of a
// package with three pictures of 250 MiB each, and of the image panel showing it, each in a
// process of its own.
void benchBigPictures(const QString& folder)
{
    const QString path = folder + QStringLiteral("/pictures.docx");
    if (!writeBigPicturePackage(folder, path)) {
        std::fprintf(stderr, "set-up failed: cannot write %s\n", qPrintable(path));
        return;
    }
    for (const char* operation : {"extract", "build", "export"}) {
        const double peak = childPeak({QStringLiteral("--big-pictures-child"), QLatin1String(operation), path, folder});
        report(QStringLiteral("peak memory of %1 of a Word package with three 250 MiB pictures (%2 KB)")
                   .arg(QLatin1String(operation))
                   .arg(QFileInfo(path).size() / 1024),
               peak, 200.0, QStringLiteral("MB"));
    }
    // The window's image panel on that package, offscreen: it imports the package and lists,
    // hashes and previews its pictures.
    const double panelPeak = childPeak({QStringLiteral("--big-pictures-child"), QStringLiteral("panel"), path, folder});
    report(QStringLiteral("peak memory of the image panel showing a Word package with three 250 MiB pictures (%1 KB)")
               .arg(QFileInfo(path).size() / 1024),
           panelPeak, 200.0, QStringLiteral("MB"));
}

// Writes a plain-text file of exactly `size` bytes: the lines over and over, and letters x where
// the next line would not fit (cutting it could leave half a UTF-8 sequence). Returns the number
// of lines, or -1.
qint64 writeTextOfSize(const QString& path, const QList<QByteArray>& lines, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    QByteArray chunk;
    qint64 written = 0;
    qint64 count = 0;
    for (qsizetype i = 0; written < size; i = (i + 1) % lines.size()) {
        const QByteArray& line = lines.at(i);
        const QByteArray piece = written + line.size() <= size ? line : QByteArray(size - written, 'x');
        chunk.append(piece);
        written += piece.size();
        ++count;
        if (chunk.size() >= 1024 * 1024 && file.write(chunk) != chunk.size())
            return -1;
        if (chunk.size() >= 1024 * 1024)
            chunk.clear();
    }
    return file.write(chunk) == chunk.size() && file.flush() ? count : -1;
}

// The child of the import figures (plain text and packages): imports the file into a new project
// at `projectPath`, then its peak memory.
int importChild(const QString& path, const QString& projectPath)
{
    QString error;
    auto project = Project::create(projectPath, QStringLiteral("bench"), kSource, &error);
    if (!project || project->addDocument(path, &error) < 0) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%.1f\n", peakMegabytes());
    return 0;
}

// The child of the second-version figures: imports the file again as the next version of the
// project's first document, then its peak memory.
int textVersionChild(const QString& path, const QString& projectPath)
{
    QString error;
    auto project = Project::open(projectPath, &error);
    if (!project || project->documents().isEmpty()
        || project->addVersion(project->documents().constFirst().id, path, QStringLiteral("again"), &error) < 0) {
        std::fprintf(stderr, "second version failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%.1f\n", peakMegabytes());
    return 0;
}

// Stores "Ü " and the source as the draft of every segment of the project's first document that
// has no translation yet.
void translateAllBySql(const QString& projectPath)
{
    QString error;
    auto project = Project::open(projectPath, &error);
    if (!project || project->documents().isEmpty())
        return;
    const qint64 doc = project->documents().constFirst().id;
    project->addTarget(doc, kTarget);
    project->run(QStringLiteral("INSERT OR IGNORE INTO translations(segment_id,lang,text,status,updated_at) "
                                "SELECT s.id,?,'Ü '||s.source,1,? FROM segments s JOIN versions v ON v.id=s.version_id "
                                "WHERE v.doc_id=?"),
                 {kTarget, QStringLiteral("2024-01-01T00:00:00Z"), doc});
}

// Peak memory of the import of a plain-text file at the largest size the import admits, of a
// second version in which every line is edited (the most work for the version matching) after
// the first was translated, and of the export of that version with every segment translated,
// each in a process of its own.
void measureTextShape(const QString& folder, const QString& shape, const QList<QByteArray>& lines,
                      const QList<QByteArray>& editedLines)
{
    const QString path = folder + QStringLiteral("/text.txt");
    const QString editedPath = folder + QStringLiteral("/text-v2.txt");
    const QString projectPath = folder + QStringLiteral("/text.mlvx");
    const QString outputPath = folder + QStringLiteral("/text.de.txt");
    const qint64 count = writeTextOfSize(path, lines, TextHandler::kMaxImportSize);
    const qint64 editedCount = writeTextOfSize(editedPath, editedLines, TextHandler::kMaxImportSize);
    const QString file = QStringLiteral("a %1-byte plain-text file of %2 (%3 lines)")
                             .arg(grouped(int(TextHandler::kMaxImportSize)), shape, grouped(int(count)));
    report(QStringLiteral("peak memory of the import of ") + file,
           childPeak({QStringLiteral("--import-child"), path, projectPath}), 1000.0, QStringLiteral("MB"));
    translateAllBySql(projectPath);
    report(QStringLiteral("peak memory of the import of a second version with every line edited, the first one "
                          "translated (%1 lines)")
               .arg(grouped(int(editedCount))),
           childPeak({QStringLiteral("--text-version-child"), editedPath, projectPath}), 1000.0, QStringLiteral("MB"));
    translateAllBySql(projectPath);
    report(QStringLiteral("peak memory of the export of that version, every line translated"),
           childPeak({QStringLiteral("--export-child"), projectPath, outputPath}), 1000.0, QStringLiteral("MB"));
    for (const QString& written : {path, editedPath, projectPath, outputPath})
        QFile::remove(written);
}

// Two shapes of plain text: prose (a corpus sentence per line between guillemets, so that every
// line holds non-ASCII letters) and one-letter lines, the most segments a file can hold. The
// sentences come from a corpus of their own, so the scenarios after this one see the same data
// whether it runs or not.
void benchPlainText(const QString& folder)
{
    Corpus corpus(kSeed);
    QList<QByteArray> prose;
    QList<QByteArray> editedProse;
    for (int i = 0; i < 20000; ++i) {
        const QString sentence = corpus.sentence();
        prose << "\xC2\xBB " + sentence.toUtf8() + " \xC2\xAB\n";
        editedProse << "\xC2\xBB " + corpus.nearDuplicate(sentence).toUtf8() + " \xC2\xAB\n";
    }
    measureTextShape(folder, QStringLiteral("prose lines"), prose, editedProse);
    measureTextShape(folder, QStringLiteral("one-letter lines"), {"x\n"}, {"y\n"});
}

// --- The parsed-XML cap: the densest packages it admits ---

// A package whose parsed part holds as many paragraphs of one letter as fit under the cap, in
// the form that costs most memory per byte: the format's namespace as the default one, and a
// blank wherever it makes a text node of its own (each costs a node for one byte).
QByteArray tinyParagraphPackage(bool openDocument, qint64* paragraphs)
{
    const QByteArray head = openDocument
        ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
        : "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
          "<document xmlns=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><body>";
    const QByteArray paragraph = openDocument ? "<p>a</p> " : "<p> <r> <t>a</t> </r> </p> ";
    const QByteArray tail =
        openDocument ? "</office:text></office:body></office:document-content>" : "</body></document>";
    *paragraphs = (PackageFormatHandler::kMaxParsedXml - head.size() - tail.size()) / paragraph.size();
    const QByteArray part = head + paragraph.repeated(*paragraphs) + tail;
    if (openDocument) {
        return ZipArchive::write({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
                                  {QStringLiteral("content.xml"), part}});
    }
    return ZipArchive::write({{QStringLiteral("word/document.xml"), part}});
}

// Peak memory of a process that imports a package of tiny paragraphs just under the cap on the
// parsed XML, and of one that exports it with every segment translated, for Word and
// OpenDocument.
void benchParsedXmlCap(const QString& folder)
{
    for (const bool openDocument : {false, true}) {
        const QString format = openDocument ? QStringLiteral("an OpenDocument") : QStringLiteral("a Word");
        const QString path = folder + (openDocument ? QStringLiteral("/tiny.odt") : QStringLiteral("/tiny.docx"));
        const QString projectPath = path + QStringLiteral(".mlvx");
        qint64 paragraphs = 0;
        writeBytes(path, tinyParagraphPackage(openDocument, &paragraphs));
        const QString package = QStringLiteral("%1 package of %2 one-letter paragraphs just under the cap on "
                                               "parsed XML (%3 KB)")
                                    .arg(format, grouped(int(paragraphs)))
                                    .arg(QFileInfo(path).size() / 1024);
        const double importPeak = childPeak({QStringLiteral("--import-child"), path, projectPath});
        report(QStringLiteral("peak memory of a process that imports %1").arg(package), importPeak, 1000.0,
               QStringLiteral("MB"));
        QString error;
        auto project = Project::open(projectPath, &error);
        // One statement gives every segment the draft "b": millions of setTranslation calls would
        // take minutes.
        const bool translated = project && project->addTarget(project->documents().constFirst().id, kTarget)
            && project->run(QStringLiteral("INSERT INTO translations(segment_id,lang,text,status,updated_at) "
                                           "SELECT id,?,'b',?,'2024-01-01T00:00:00Z' FROM segments"),
                            {kTarget, int(Draft)});
        project.reset();
        const double exportPeak = translated
            ? childPeak({QStringLiteral("--export-child"), projectPath, path + QStringLiteral(".de")})
            : -1.0;
        report(QStringLiteral("peak memory of a process that exports it, every segment translated"), exportPeak, 1000.0,
               QStringLiteral("MB"));
        QFile::remove(projectPath);
    }
}

void printTable()
{
    QTextStream out(stdout);
    out << "| Scenario | Measured | Budget |\n|---|---:|---:|\n";
    for (const Row& row : rows) {
        // One decimal for ms and MB, two for ratios, three for the remaining units.
        const int decimals = row.unit == QLatin1String("ms") || row.unit == QLatin1String("MB") ? 1
            : row.unit == QLatin1String("x")                                           ? 2
                                                                                       : 3;
        out << "| " << row.scenario << " | " << QString::number(row.measured, 'f', decimals) << ' ' << row.unit << " | "
            << (row.budget > 0.0 ? QString::number(row.budget, 'g') + QLatin1Char(' ') + row.unit : QStringLiteral("-"))
            << " |\n";
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // The window scenario needs a GUI application; it runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (app.arguments().size() == 4 && app.arguments().at(1) == QLatin1String("--export-child"))
        return exportChild(app.arguments().at(2), app.arguments().at(3));
    if (app.arguments().size() == 4 && app.arguments().at(1) == QLatin1String("--text-version-child"))
        return textVersionChild(app.arguments().at(2), app.arguments().at(3));
    if (app.arguments().size() == 4 && app.arguments().at(1) == QLatin1String("--import-child"))
        return importChild(app.arguments().at(2), app.arguments().at(3));
    if (app.arguments().size() == 5 && app.arguments().at(1) == QLatin1String("--big-pictures-child"))
        return bigPictureChild(app.arguments().at(2), app.arguments().at(3), app.arguments().at(4));
    if (app.arguments().size() == 4 && app.arguments().at(1) == QLatin1String("--large-lookups"))
        return runLargeLookups(app.arguments().at(2), app.arguments().at(3).toInt());
    if (app.arguments().size() == 4 && app.arguments().at(1) == QLatin1String("--large-window"))
        return runLargeWindow(app.arguments().at(2), app.arguments().at(3).toInt());
    if (app.arguments().size() == 4 && app.arguments().at(1) == QLatin1String("--large-browser"))
        return runLargeBrowser(app.arguments().at(2), app.arguments().at(3).toInt());
    if (app.arguments().size() == 5 && app.arguments().at(1) == QLatin1String("--large-commits"))
        return runLargeCommits(app.arguments().at(2), app.arguments().at(3).toInt(), app.arguments().at(4).toInt());
    if (app.arguments().size() == 4 && app.arguments().at(1) == QLatin1String("--large-locks"))
        return runLargeLocks(app.arguments().at(2), app.arguments().at(3).toInt());
    if (app.arguments().size() == 4 && app.arguments().at(1) == QLatin1String("--commit-child"))
        return runCommitChild(app.arguments().at(2), app.arguments().at(3).toInt());
    if (app.arguments().size() == 4 && app.arguments().at(1) == QLatin1String("--lock-child"))
        return runLockChild(app.arguments().at(2), app.arguments().at(3).toInt());
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // Scenario names as arguments run only those: matching, longline, word, realword, pictures,
    // text, xmlcap, pretranslation, confirm, suggestions, rows, large. large10m runs large with a
    // third size, 10,000,000 global entries (a few GB in the temporary folder); only when named.
    const QStringList chosen = app.arguments().mid(1);
    const auto wanted = [&chosen](const char* name) { return chosen.isEmpty() || chosen.contains(QLatin1String(name)); };
    Corpus corpus(kSeed);
    if (wanted("matching"))
        benchVersionMatching(corpus);
    if (wanted("longline"))
        benchLongLine(folder.path());
    if (wanted("word"))
        benchWord(folder.path(), corpus);
    if (wanted("realword"))
        benchRealisticWord(folder.path());
    if (wanted("pictures"))
        benchBigPictures(folder.path());
    if (wanted("text"))
        benchPlainText(folder.path());
    if (wanted("xmlcap"))
        benchParsedXmlCap(folder.path());
    if (wanted("pretranslation"))
        benchPreTranslation(folder.path(), corpus);
    if (wanted("confirm"))
        benchConfirmLoop(folder.path(), corpus);
    if (wanted("suggestions"))
        benchSuggestions(folder.path(), corpus);
    if (wanted("rows"))
        benchRowFitting(folder.path(), corpus);
    const bool tenMillion = chosen.contains(QLatin1String("large10m"));
    if (wanted("large") || tenMillion)
        benchLargeMemory(folder.path(), corpus, tenMillion);
    printTable();
    // A failed measurement (negative) misses its budget too.
    const bool withinBudget = std::all_of(rows.begin(), rows.end(), [](const Row& row) {
        return row.budget == 0.0 || (row.budget > 0.0 && row.measured >= 0.0 && row.measured <= row.budget);
    });
    return withinBudget ? 0 : 2;
}
