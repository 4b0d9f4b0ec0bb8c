/*
 * Opens the global translation memory if the settings enable it, shares it with the open project,
 * and tells the translator once when it is too large to use.
 */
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
    // Also passes on null, so that a project lets go of a memory that was switched off or failed
    // to open.
    if (project)
        project->setGlobalTm(globalTm);
    globalTmTooLargeReported = false;
    updateActions();
}

void MainWindow::reportGlobalTmTooLarge()
{
    if (globalTmTooLargeReported || !project || !project->globalTmTooLarge() || !globalTm)
        return;
    // Set before the message: the lookup timer also calls this method and could otherwise report
    // again while the message is open.
    globalTmTooLargeReported = true;
    showError(tr("Global translation memory"),
              tr("The global translation memory %1 is too large for the memory available, so its suggestions "
                 "are turned off. Suggestions and pre-translation from the project memory go on.\n\nIt is "
                 "tried again when a project is opened or another global memory is chosen in the settings.")
                  .arg(QDir::toNativeSeparators(globalTm->path)));
}
