/*
 * Settles the interface language, loads the matching translations and picks the project to open,
 * working only from the values passed in and from files on disk.
 */
#include "AppStartup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

QString AppStartup::chooseLanguage(const QString& setting, const QStringList& uiLanguages)
{
    if (!setting.isEmpty())
        return setting;
    // The order of the system list decides, not a preference for one language: "fr-FR", "de-AT",
    // "en-US" gives "de", because French is passed over and German comes first.
    for (const QString& entry : uiLanguages) {
        if (entry.startsWith(QLatin1String("de")))
            return QStringLiteral("de");
        if (entry.startsWith(QLatin1String("en")))
            return QStringLiteral("en");
    }
    return QStringLiteral("en");
}

int AppStartup::installTranslators(QCoreApplication* app, const QString& language)
{
    if (language == QLatin1String("en"))
        return 0;
    int installed = 0;

    auto* qtTranslator = new QTranslator(app);
    const QString qtName = QStringLiteral("qtbase_") + language;
    // Qt's own translations folder is tried first, then one beside the program, where a deployed
    // copy may keep them.
    if (qtTranslator->load(qtName, QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || qtTranslator->load(qtName, QCoreApplication::applicationDirPath() + QStringLiteral("/translations"))) {
        QCoreApplication::installTranslator(qtTranslator);
        ++installed;
    } else {
        // Otherwise the unused object would live on as a child of app.
        delete qtTranslator;
    }

    auto* appTranslator = new QTranslator(app);
    if (appTranslator->load(QStringLiteral(":/i18n/marlovex_") + language)) {
        // Qt asks the translator installed last first, so the application's texts take precedence
        // over Qt's.
        QCoreApplication::installTranslator(appTranslator);
        ++installed;
    } else {
        delete appTranslator;
    }
    return installed;
}

QString AppStartup::projectToOpen(const QStringList& arguments, const QString& lastProject)
{
    // The argument is passed on even if no such file exists, while the last project is dropped
    // silently when it is gone. An empty result means there is nothing to open.
    QString candidate = arguments.size() > 1 ? arguments.at(1) : QString();
    if (candidate.isEmpty() && !lastProject.isEmpty() && QFileInfo::exists(lastProject))
        candidate = lastProject;
    return candidate;
}
