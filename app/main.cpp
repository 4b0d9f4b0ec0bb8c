/*
 * Starts the desktop application: it sets the application's identity, picks a language, installs
 * the translators, builds the window and opens a project in it when one is found. The translators
 * go in before the window is built, so its texts can be translated during construction. Control
 * then stays in the event loop.
 */
#include "AppStartup.h"
#include "MainWindow.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QSettings>

namespace {

const char kMakerDomain[] = "marlovex.org";
const char kCredits[] = "© 2024–2026 The Marlovex developers";

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(kMakerDomain));
    QApplication::setOrganizationDomain(QString::fromLatin1(kMakerDomain));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app.ico")));
    QApplication::setApplicationName(QStringLiteral("Marlovex"));
    QApplication::setApplicationVersion(QStringLiteral("0.2.30"));

    // A QSettings without arguments takes its place from the organization and application names,
    // so those must be set first.
    QSettings settings;
    const QString language = AppStartup::chooseLanguage(settings.value(QStringLiteral("ui/language")).toString(),
                                                        QLocale::system().uiLanguages());
    AppStartup::installTranslators(&app, language);

    MainWindow window(nullptr);
    window.setVersionString(QString::fromUtf8(kCredits));
    window.show();

    const QString project = AppStartup::projectToOpen(QApplication::arguments(),
                                                      settings.value(QStringLiteral("project/last")).toString());
    if (!project.isEmpty())
        window.openProject(project);

    window.checkForUpdatesAtStartup();
    return app.exec();
}
