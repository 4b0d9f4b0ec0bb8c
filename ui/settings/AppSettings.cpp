/*
 * Reads and writes each setting through a short-lived QSettings object, which takes its location
 * from the application and organisation names, so these must be set before the first call.
 * Defaults are applied on reading and are not written back.
 */
#include "AppSettings.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kLanguage = QStringLiteral("ui/language");
const QString kUpdateCheck = QStringLiteral("update/checkAtStartup");
const QString kTmEnabled = QStringLiteral("globalTm/enabled");
const QString kTmPath = QStringLiteral("globalTm/path");

} // namespace

QString AppSettings::interfaceLanguage()
{
    return QSettings().value(kLanguage).toString();
}

void AppSettings::setInterfaceLanguage(const QString& code)
{
    QSettings().setValue(kLanguage, code);
}

bool AppSettings::updateCheckAtStartup()
{
    // The second argument is the default: the check is on until the user has stored a choice.
    return QSettings().value(kUpdateCheck, true).toBool();
}

void AppSettings::setUpdateCheckAtStartup(bool on)
{
    QSettings().setValue(kUpdateCheck, on);
}

bool AppSettings::globalTmEnabled()
{
    return QSettings().value(kTmEnabled, true).toBool();
}

void AppSettings::setGlobalTmEnabled(bool on)
{
    QSettings().setValue(kTmEnabled, on);
}

QString AppSettings::globalTmPath()
{
    // A stored text of blanks only counts as unset, just like a missing key.
    const QString path = QSettings().value(kTmPath).toString().trimmed();
    return path.isEmpty() ? defaultGlobalTmPath() : path;
}

void AppSettings::setGlobalTmPath(const QString& path)
{
    const QString trimmed = path.trimmed();
    // An empty text reads back as the default path.
    QSettings().setValue(kTmPath, trimmed == defaultGlobalTmPath() ? QString() : trimmed);
}

QString AppSettings::defaultGlobalTmPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/global_tm.sqlite");
}
