// Times memory lookups, pre-translation, version matching and Word import and export on seeded
// synthetic data, and prints one table row per scenario with its budget.

#include "Project.h"
#include "TranslationMemory.h"
#include "VersionMatcher.h"
#include "ZipArchive.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace Marlovex;

namespace {

constexpr quint32 kSeed = 20240305;
constexpr int kVocabulary = 30000;
const QString kSource = QStringLiteral("en");
const QString kTarget = QStringLiteral("de");

// Sentences of 3 to 40 words over a vocabulary with Zipf-like frequencies.
class Corpus
{
public:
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
            total += 1.0 / double(i + 1);
            cumulative.push_back(total);
        }
    }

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
        parts[0][0] = parts[0][0].toUpper();
        return parts.join(QLatin1Char(' ')) + QLatin1Char('.');
    }

    // The sentence with one or two words replaced, dropped or added.
    QString nearDuplicate(const QString& text)
    {
        QStringList parts = text.split(QLatin1Char(' '));
        std::uniform_int_distribution<int> edits(1, 2);
        const int n = edits(random);
        for (int e = 0; e < n; ++e) {
            std::uniform_int_distribution<int> position(0, int(parts.size()) - 1);
            const int at = position(random);
            switch (std::uniform_int_distribution<int>(0, 2)(random)) {
            case 0:
                parts[at] = word();
                break;
            case 1:
                if (parts.size() > 3)
                    parts.removeAt(at);
                break;
            default:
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
            if (result.size() > 10 && chance(0.25))
                result << nearDuplicate(result.at(index(result.size())));
            else
                result << sentence();
        }
        return result;
    }

    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; }
    int index(qsizetype size) { return std::uniform_int_distribution<int>(0, int(size) - 1)(random); }

    std::mt19937 random;

private:
    QStringList words;
    std::vector<double> cumulative;
};

struct Row
{
    QString scenario;
    double measured = 0.0;
    double budget = 0.0;
    QString unit;
};

QList<Row> rows;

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
    for (qsizetype at = text.size() - 3; at > 0; at -= 3)
        text.insert(at, QLatin1Char(','));
    return text;
}

QString hashOf(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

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
        const QString& base = stored.at(corpus.index(stored.size()));
        const int kind = i % 4;
        result << (kind < 2 ? corpus.nearDuplicate(base) : kind == 2 ? base : corpus.sentence());
    }
    return result;
}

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
        const QStringList more = corpus.memory(size - int(globalSources.size()));
        fillGlobal(*memory, more);
        globalSources += more;
        const QStringList queries = lookups(corpus, globalSources, 201);

        QElapsedTimer timer;
        timer.start();
        project->tmMatches(queries.first(), kTarget, 0.6, 5);
        const double first = seconds(timer);
        timer.restart();
        for (int i = 1; i < queries.size(); ++i)
            project->tmMatches(queries.at(i), kTarget, 0.6, 5);
        const double each = seconds(timer) * 1000.0 / double(queries.size() - 1);
        const QString label = QStringLiteral("tmMatches, %1 global + 10,000 project entries").arg(grouped(size));
        report(label + QStringLiteral(": first lookup"), first, 0.0, QStringLiteral("s"));
        report(label + QStringLiteral(": per later lookup"), each, 0.0, QStringLiteral("ms"));
    }
}

// A large global memory is written straight into its file by a connection of the benchmark's
// own (one prepared statement, no journal), and measured in a process of its own, so that the
// peak memory is that of a program that opens the files, not of the one that made them.
class LargeMemory
{
public:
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
                document.write("One line\n");
            document.close();
            project->addDocument(document.fileName(), &error);
            project->addTarget(project->documents().constLast().id, kTarget);
        }
        // Made by the memory itself, then filled from outside.
        ready = project && TranslationMemory::open(memoryPath(), &error);
        if (!ready)
            std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
    }

    QString projectPath() const { return folder + QStringLiteral("/large.mlvx"); }
    QString memoryPath() const { return folder + QStringLiteral("/large.sqlite"); }
    QString queriesPath() const { return folder + QStringLiteral("/large-queries.txt"); }

    // Grows the memory to size entries; one in four is a near-duplicate of an entry of a sample
    // of the earlier ones. Writes the queries of the next measurement.
    bool growTo(int size)
    {
        if (!ready)
            return false;
        const QString name = QStringLiteral("bench_writer");
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(memoryPath());
            ok = db.open();
            QSqlQuery pragma(db);
            pragma.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
            pragma.exec(QStringLiteral("PRAGMA synchronous=OFF"));
            pragma.exec(QStringLiteral("PRAGMA cache_size=-1000000"));
            ok = ok && db.transaction();
            QSqlQuery insert(db);
            ok = ok && insert.prepare(QStringLiteral("INSERT OR IGNORE INTO tm(src_lang,tgt_lang,source,target,updated_at) "
                                                     "VALUES(?,?,?,?,'2024-03-05T14:07:09Z')"));
            for (; ok && written < size; ++written) {
                const QString source = written > 10 && corpus.chance(0.25)
                    ? corpus.nearDuplicate(sample.at(corpus.index(sample.size())))
                    : corpus.sentence();
                insert.bindValue(0, kSource);
                insert.bindValue(1, kTarget);
                insert.bindValue(2, source);
                insert.bindValue(3, QStringLiteral("T: ") + source);
                ok = insert.exec();
                keepInSample(source);
            }
            ok = ok && db.commit();
        }
        QSqlDatabase::removeDatabase(name);
        QFile file(queriesPath());
        ok = ok && file.open(QIODevice::WriteOnly);
        ok = ok && file.write(lookups(corpus, sample, 1001).join(QLatin1Char('\n')).toUtf8()) >= 0;
        return ok;
    }

private:
    void keepInSample(const QString& source)
    {
        ++seen;
        if (sample.size() < 50000)
            sample << source;
        else if (const int at = corpus.index(seen); at < sample.size())
            sample[at] = source;
    }

    QString folder;
    Corpus& corpus;
    bool ready = false;
    int written = 0;
    qint64 seen = 0;
    QStringList sample;
};

struct Percentiles
{
    double median = 0.0;
    double p99 = 0.0;
    double mean = 0.0;
};

Percentiles percentiles(std::vector<double> values)
{
    Percentiles result;
    if (values.empty())
        return result;
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[std::min(values.size() - 1, size_t(std::ceil(q * double(values.size())) - 1))]; };
    result.median = at(0.5);
    result.p99 = at(0.99);
    double sum = 0.0;
    for (double v : values)
        sum += v;
    result.mean = sum / double(values.size());
    return result;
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
    {
        const QString name = QStringLiteral("bench_reader");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(memoryPath);
            db.open();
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
        }
        QSqlDatabase::removeDatabase(name);
    }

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

    const QString label = QStringLiteral("tmMatches, %1 global + 10,000 project entries").arg(grouped(size));
    const bool million = size <= 1000000;
    QTextStream out(stdout);
    const auto row = [&out](const QString& scenario, double measured, double budget, const QString& unit) {
        out << "ROW\t" << scenario << '\t' << QString::number(measured, 'g', 10) << '\t' << QString::number(budget, 'g', 10)
            << '\t' << unit << '\n';
    };
    row(label + QStringLiteral(": reading every row as strings (%1 rows)").arg(rows), readAll, 0.0, QStringLiteral("s"));
    row(label + QStringLiteral(": first lookup"), first, 0.0, QStringLiteral("s"));
    row(label + QStringLiteral(": first lookup / reading every row"), first / readAll, million ? 2.0 : 0.0,
        QStringLiteral("x"));
    row(label + QStringLiteral(": later lookups, median"), p.median, million ? 0.0 : 20.0, QStringLiteral("ms"));
    row(label + QStringLiteral(": later lookups, 99th percentile"), p.p99, million ? 30.0 : 100.0,
        QStringLiteral("ms"));
    row(label + QStringLiteral(": later lookups, mean"), p.mean, 0.0, QStringLiteral("ms"));
    row(label + QStringLiteral(": first row change 1 s after attaching the memory"), rowChange, million ? 0.3 : 0.0,
        QStringLiteral("s"));
    return 0;
}

// Runs the measured process under /usr/bin/time -v and takes its rows and its peak memory.
void measureLarge(const QString& folder, int size, double peakBudget)
{
    QProcess child;
    child.start(QStringLiteral("/usr/bin/time"),
                {QStringLiteral("-v"), QCoreApplication::applicationFilePath(), QStringLiteral("--large-lookups"),
                 folder, QString::number(size)});
    const QString label = QStringLiteral("tmMatches, %1 global + 10,000 project entries").arg(grouped(size));
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s", child.readAllStandardError().constData());
        report(label + QStringLiteral(": measurement failed"), 1.0, 0.5, QStringLiteral("x"));
        return;
    }
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 5 && fields.first() == QLatin1String("ROW"))
            report(fields.at(1), fields.at(2).toDouble(), fields.at(3).toDouble(), fields.at(4));
    }
    const QString timeOutput = QString::fromUtf8(child.readAllStandardError());
    static const QRegularExpression peak(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"));
    const QRegularExpressionMatch match = peak.match(timeOutput);
    report(label + QStringLiteral(": peak resident memory of the process (/usr/bin/time -v)"),
           match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 1e9, peakBudget, QStringLiteral("MB"));
}

void benchLargeMemory(const QString& folder, Corpus& corpus)
{
    LargeMemory memory(folder, corpus);
    for (const auto& [size, peakBudget] : {std::pair<int, double>{1000000, 500.0}, {3000000, 1500.0}}) {
        if (!memory.growTo(size)) {
            report(QStringLiteral("writing %1 global entries failed").arg(grouped(size)), 1.0, 0.5, QStringLiteral("x"));
            return;
        }
        measureLarge(folder, size, peakBudget);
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
    writeBytes(path, lines.join(QLatin1Char('\n')).toUtf8());
    QString error;
    project.addDocument(path, &error);
    const qint64 doc = project.documents().constLast().id;
    project.addTarget(doc, kTarget);
    return doc;
}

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
    const QList<SegmentRow> segments = project->segments(doc, kTarget);
    project->tmMatches(segments.first().source, kTarget, 0.6, 5);

    QElapsedTimer timer;
    timer.start();
    double slowest = 0.0;
    const int steps = int(segments.size()) - 1;
    for (int i = 0; i < steps; ++i) {
        QElapsedTimer step;
        step.start();
        project->setTranslation(segments.at(i).id, kTarget, QStringLiteral("Ü ") + segments.at(i).source, Confirmed,
                                QStringLiteral("manual"));
        project->tmMatches(segments.at(i + 1).source, kTarget, 0.6, 5);
        slowest = std::max(slowest, seconds(step));
    }
    report(QStringLiteral("confirm then lookup, 100,000 project entries: per step"),
           seconds(timer) * 1000.0 / double(steps), 20.0, QStringLiteral("ms"));
    report(QStringLiteral("confirm then lookup, 100,000 project entries: slowest step"), slowest * 1000.0, 0.0,
           QStringLiteral("ms"));
}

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
        QList<QString> hashes;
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

QByteArray wordDocument(const QStringList& paragraphs)
{
    QByteArray body;
    for (const QString& paragraph : paragraphs) {
        body += "<w:p><w:r><w:t xml:space=\"preserve\">";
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
    return ZipArchive::write({{QStringLiteral("[Content_Types].xml"), types},
                              {QStringLiteral("_rels/.rels"), rels},
                              {QStringLiteral("word/document.xml"), document}});
}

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
    report(QStringLiteral("import of a 5,000-paragraph Word document"), seconds(timer), 1.0, QStringLiteral("s"));
    if (version < 0) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
        return;
    }
    const qint64 doc = project->documents().constLast().id;
    project->addTarget(doc, kTarget);
    const QList<SegmentRow> segments = project->segments(doc, kTarget);
    project->beginBatch();
    for (const SegmentRow& row : segments)
        project->setTranslation(row.id, kTarget, QStringLiteral("Ü ") + row.source, Draft, QStringLiteral("manual"));
    project->endBatch();

    timer.restart();
    const bool exported = project->exportDocument(doc, kTarget, folder + "/report.de.docx", &error);
    report(QStringLiteral("export of it, every paragraph translated%1").arg(exported ? QString() : QStringLiteral(" (failed)")),
           seconds(timer), 1.0, QStringLiteral("s"));

    for (QString& paragraph : paragraphs) {
        if (corpus.chance(0.1))
            paragraph = corpus.nearDuplicate(paragraph);
    }
    const QString second = folder + "/report-2.docx";
    QFile edited(second);
    edited.open(QIODevice::WriteOnly);
    edited.write(wordDocument(paragraphs));
    edited.close();
    timer.restart();
    const qint64 next = project->addVersion(doc, second, QStringLiteral("edited"), &error);
    report(QStringLiteral("second version with 10 % edited paragraphs%1").arg(next < 0 ? QStringLiteral(" (failed)") : QString()),
           seconds(timer), 2.0, QStringLiteral("s"));
}

void printTable()
{
    QTextStream out(stdout);
    out << "| Scenario | Measured | Budget |\n|---|---:|---:|\n";
    for (const Row& row : rows) {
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
    QCoreApplication app(argc, argv);
    if (app.arguments().size() == 4 && app.arguments().at(1) == QLatin1String("--large-lookups"))
        return runLargeLookups(app.arguments().at(2), app.arguments().at(3).toInt());
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // Scenario names as arguments run only those: matching, word, pretranslation, confirm,
    // suggestions, large.
    const QStringList chosen = app.arguments().mid(1);
    const auto wanted = [&chosen](const char* name) { return chosen.isEmpty() || chosen.contains(QLatin1String(name)); };
    Corpus corpus(kSeed);
    if (wanted("matching"))
        benchVersionMatching(corpus);
    if (wanted("word"))
        benchWord(folder.path(), corpus);
    if (wanted("pretranslation"))
        benchPreTranslation(folder.path(), corpus);
    if (wanted("confirm"))
        benchConfirmLoop(folder.path(), corpus);
    if (wanted("suggestions"))
        benchSuggestions(folder.path(), corpus);
    if (wanted("large"))
        benchLargeMemory(folder.path(), corpus);
    printTable();
    const bool withinBudget = std::all_of(rows.begin(), rows.end(),
                                          [](const Row& row) { return row.budget <= 0.0 || row.measured <= row.budget; });
    return withinBudget ? 0 : 2;
}
