// Creates a project in a process of its own, so that a test can have the create killed part way
// (MARLOVEX_KILL_BEFORE_REPLACE) and look at what it leaves.
// Usage: create_project PATH NAME SOURCE_LANGUAGE; exits 0 when the project was made.
#include "Project.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: create_project PATH NAME SOURCE_LANGUAGE\n");
        return 2;
    }
    QString error;
    const auto project = Marlovex::Project::create(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                                   QString::fromLocal8Bit(argv[3]), &error);
    if (!project) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
