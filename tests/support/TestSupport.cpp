/*
 * Gives a test process its own throwaway home and a known application state. isolateEnvironment
 * creates the base folder and must come first, because the temporary project folders are made
 * below it. The whole tree is removed when the process exits normally.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace TestSupport {

namespace {

QString& baseFolder()
{
    static QString base;
    return base;
}

void removeBaseFolder()
{
    if (!baseFolder().isEmpty())
        QDir(baseFolder()).removeRecursively();
}

void setEnv(const char* name, const QString& value)
{
    qputenv(name, value.toLocal8Bit());
}

} // namespace

void isolateEnvironment()
{
    // mkdtemp replaces the X characters inside this buffer and returns a pointer into it, so the
    // name is copied out below.
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/marlovex-test-XXXXXX";
    char* made = mkdtemp(pattern.data());
    if (!made)
        std::abort();
    baseFolder() = QString::fromLocal8Bit(made);
    // Registered after the first call of baseFolder, because exit handlers and static destructors
    // run in reverse order: the string still exists when the folder is removed.
    std::atexit(removeBaseFolder);

    const QString base = baseFolder();
    const char* folders[] = {"home", "config", "data", "cache", "tmp", "runtime"};
    for (const char* f : folders)
        QDir().mkpath(base + "/" + f);
    // The XDG specification requires a runtime folder that only its owner can access.
    QFile::setPermissions(base + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    setEnv("HOME", base + "/home");
    setEnv("XDG_CONFIG_HOME", base + "/config");
    setEnv("XDG_DATA_HOME", base + "/data");
    setEnv("XDG_CACHE_HOME", base + "/cache");
    setEnv("XDG_RUNTIME_DIR", base + "/runtime");
    setEnv("TMPDIR", base + "/tmp");
    // A platform chosen by the caller is kept, for instance to watch a test on screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const char* desktop[] = {"GTK_MODULES", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "QT_QPA_PLATFORMTHEME", "KDE_SESSION_VERSION"};
    for (const char* name : desktop)
        qunsetenv(name);
    QStandardPaths::setTestModeEnabled(true);
}

void prepareApplication()
{
    // The names must be set before the QSettings below, whose default constructor uses them to
    // find its storage.
    QCoreApplication::setOrganizationName(QStringLiteral("marlovex-tests"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("marlovex-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("Marlovex"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.2.30"));
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("update/checkAtStartup"), false);
    settings.sync();
}

QString tempFolder()
{
    // The counter makes each call return another folder, work/1 and then work/2, so equal project
    // names do not collide.
    static int counter = 0;
    const QString path = QStringLiteral("%1/work/%2").arg(baseFolder()).arg(++counter);
    QDir().mkpath(path);
    return path;
}

QString tempProjectPath(const QString& baseName)
{
    return tempFolder() + "/" + baseName + ".marlovex";
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure too.
    return file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give an empty array.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace TestSupport
