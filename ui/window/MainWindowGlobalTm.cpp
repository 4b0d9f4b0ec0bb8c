#include "MainWindow.h"

#include "AppSettings.h"
#include "TranslationMemory.h"

#include <QDir>

void MainWindow::configureGlobalTm()
{
    globalTm.reset();
    if (AppSettings::globalTmEnabled()) {
        QString error;
        const QString path = AppSettings::globalTmPath();
        globalTm = Marlovex::TranslationMemory::open(path, &error);
        if (!globalTm)
            showError(tr("Global translation memory"),
                      tr("Cannot open %1:\n%2\n\nThe global TM is disabled for this session.")
                          .arg(QDir::toNativeSeparators(path), error));
    }
    if (project)
        project->setGlobalTm(globalTm);
    updateActions();
}
