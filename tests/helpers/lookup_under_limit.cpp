// Looks up suggestions in a process of its own whose address space is limited, so that a test can
// have the preparation of a memory run out of memory and see what the project does then.
// Usage: lookup_under_limit WARM_PROJECT WARM_MEMORY PROJECT MEMORY HEADROOM_MIB SOURCE [write]
// First the warm-up project is looked up with the warm-up memory attached, so that the threads
// and heaps of a preparation exist before the limit is measured: the limit is the address space
// reserved then plus HEADROOM_MIB. Under it the project is opened and looked up with the memory
// attached: once the project memory's preparation is done, and the memory's preparation in the
// background is done too, or with "write" after a write to the memory, which leaves its
// preparation to the lookup's own thread. Then its first document is pre-translated into de, the
// limit lifted and the memory attached again. Prints one line per step, "step: result"; a result is the targets of the
// suggestions, a global one marked "@g", and a failure's message.
#include "AddressSpaceLimit.h"
#include "Project.h"
#include "TranslationMemory.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <malloc.h>

#include <cstdio>
#include <optional>

using namespace Marlovex;

namespace {

constexpr double kThreshold = 0.6;
constexpr int kLimit = 5;

struct Arguments
{
    QString warmProject;
    QString warmMemory;
    QString project;
    QString memory;
    qint64 headroom = 0;
    QString source;
    bool write = false;
};

void print(const char* step, const QString& result, const Project& project)
{
    QStringList parts;
    if (!result.isEmpty())
        parts << result;
    if (!project.lastError.isEmpty())
        parts << QStringLiteral("(%1)").arg(project.lastError);
    std::printf("%s: %s\n", step, qPrintable(parts.join(QLatin1Char(' '))));
    std::fflush(stdout);
    project.lastError.clear();
}

QString suggestions(const Project& project, const QString& source)
{
    QStringList targets;
    for (const TmMatch& match : project.tmMatches(source, QStringLiteral("de"), kThreshold, kLimit))
        targets << match.target + (match.fromGlobal ? QStringLiteral("@g") : QString());
    return targets.join(QLatin1Char('|'));
}

std::unique_ptr<Project> openProject(const QString& path)
{
    QString error;
    auto project = Project::open(path, &error);
    if (!project)
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
    return project;
}

std::shared_ptr<TranslationMemory> openMemory(const QString& path)
{
    QString error;
    auto memory = TranslationMemory::open(path, &error);
    if (!memory)
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
    return memory;
}

bool warmUp(const Arguments& arguments, std::optional<TestSupport::AddressSpaceLimit>* limit)
{
    const auto project = openProject(arguments.warmProject);
    const auto memory = openMemory(arguments.warmMemory);
    if (!project || !memory)
        return false;
    project->setGlobalTm(memory);
    print("warm-up", suggestions(*project, arguments.source), *project);
    limit->emplace(arguments.headroom);
    return (*limit)->active();
}

bool lookUpUnderLimit(const Arguments& arguments, TestSupport::AddressSpaceLimit* limit)
{
    const auto project = openProject(arguments.project);
    const auto memory = openMemory(arguments.memory);
    if (!project || !memory)
        return false;
    // One preparation at a time, so that none takes the room another one needs.
    print("project memory", suggestions(*project, arguments.source), *project);
    project->setGlobalTm(memory);
    if (arguments.write) {
        if (!memory->upsert(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("unrelated"),
                            QStringLiteral("anders")))
            return false;
    } else {
        while (!project->tmMatchesReady(QStringLiteral("de")))
            QThread::msleep(10);
    }
    print("under the limit", suggestions(*project, arguments.source), *project);
    print("global memory off", project->globalTmTooLarge() ? QStringLiteral("yes") : QStringLiteral("no"), *project);
    print("next lookup", suggestions(*project, arguments.source), *project);
    const qint64 document = project->documents().constFirst().id;
    print("pre-translated",
          QString::number(project->applyTranslationMemory(document, QStringLiteral("de"), 0.75)), *project);
    limit->lift();
    print("limit lifted", suggestions(*project, arguments.source), *project);
    project->setGlobalTm(memory);
    print("attached again", suggestions(*project, arguments.source), *project);
    print("global memory off", project->globalTmTooLarge() ? QStringLiteral("yes") : QStringLiteral("no"), *project);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // One heap for all threads: a heap of its own per thread reserves 64 MiB of address space
    // the first time the thread allocates, which would make the room under the limit a matter
    // of how many threads happened to run at once.
    mallopt(M_ARENA_MAX, 1);
    QCoreApplication app(argc, argv);
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr, "usage: lookup_under_limit WARM_PROJECT WARM_MEMORY PROJECT MEMORY HEADROOM_MIB SOURCE "
                             "[write]\n");
        return 2;
    }
    Arguments arguments;
    arguments.warmProject = QString::fromLocal8Bit(argv[1]);
    arguments.warmMemory = QString::fromLocal8Bit(argv[2]);
    arguments.project = QString::fromLocal8Bit(argv[3]);
    arguments.memory = QString::fromLocal8Bit(argv[4]);
    arguments.headroom = QByteArray(argv[5]).toLongLong();
    arguments.source = QString::fromLocal8Bit(argv[6]);
    arguments.write = argc == 8 && QByteArray(argv[7]) == "write";
    std::optional<TestSupport::AddressSpaceLimit> limit;
    if (!warmUp(arguments, &limit) || !lookUpUnderLimit(arguments, &*limit))
        return 1;
    return 0;
}
