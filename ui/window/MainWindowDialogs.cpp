#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "AppSettings.h"
#include "EngineSettingsDialog.h"
#include "GlobalTmBrowserDialog.h"
#include "GlossaryDialog.h"
#include "HistoryDialog.h"
#include "PlainText.h"
#include "SettingsDialog.h"
#include "infodialog.h"
#include "infoupdatechecker.h"

#include <QApplication>
#include <QMessageBox>
#include <QStatusBar>
#include <QUrl>

void MainWindow::showHistory()
{
    const Marlovex::DocumentInfo document = currentDocument();
    if (!project || document.id < 0)
        return;
    flushEditor();
    HistoryDialog dialog(project.get(), document.id, document.name, currentTarget, this);
    dialog.exec();
}

void MainWindow::showGlossary()
{
    if (!project || currentTarget.isEmpty())
        return;
    GlossaryDialog dialog(project.get(), currentTarget, this);
    if (dialog.exec() == QDialog::Accepted && editorRow >= 0)
        refreshEditor();
}

void MainWindow::browseGlobalTm()
{
    if (!globalTm)
        return;
    flushEditor();
    GlobalTmBrowserDialog dialog(globalTm, this);
    dialog.exec();
    if (editorRow >= 0)
        refreshEditor();
}

void MainWindow::showEngineSettings()
{
    EngineSettingsDialog dialog(this);
    dialog.exec();
}

void MainWindow::showSettings()
{
    flushEditor();
    SettingsDialog dialog(project.get(), globalTm, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (dialog.globalTmChanged) {
        configureGlobalTm();
        if (editorRow >= 0)
            refreshEditor();
    }
    if (dialog.languageChanged)
        QMessageBox::information(this, tr("Interface language"), tr("Please restart Marlovex to apply the new language."),
                                 QMessageBox::Ok);
}

void MainWindow::about()
{
    flushEditor();
    InfoDialog dialog(this);
    dialog.setWindowTitle(tr("About Marlovex"));
    dialog.setDescription(tr("Offline document translation workbench.<br><br>Source and target side by side, full "
                             "change history for documents and translations, several target languages per "
                             "document. No cloud services - everything stays on your machine."));
    dialog.setCopyright(versionString);
    // The About dialog speaks German in both interface languages; its licence note matches.
    dialog.setExtraText(QStringLiteral("Marlovex ist freie Software unter den Bedingungen seiner Lizenz."));
    dialog.setApplicationIcon(windowIcon().pixmap(150, 150));
    dialog.setUpdateUrl(manifestUrl);
    dialog.exec();
}

void MainWindow::setUpdateManifestUrl(const QUrl& url)
{
    manifestUrl = url;
}

void MainWindow::checkForUpdatesAtStartup()
{
    if (!AppSettings::updateCheckAtStartup())
        return;
    auto* checker = new InfoUpdateChecker(this);
    checker->setManifestUrl(manifestUrl);
    connect(checker, &InfoUpdateChecker::checkFinished, this, [this, checker](InfoUpdateChecker::Status status) {
        checker->deleteLater();
        if (status != InfoUpdateChecker::UpdatesAvailable)
            return;
        const QString version = checker->latestVersion();
        statusBar()->showMessage(tr("Marlovex %1 is available.").arg(version), 15000);
        // The version comes from the server: show it as typed, never as markup.
        const QString text = tr("Marlovex %1 is available (installed: %2).\n\nShow details and update now?")
                                 .arg(version, QCoreApplication::applicationVersion());
        if (showPlainMessage(this, QMessageBox::Question, tr("Update available"), text,
                             QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes)
            about();
    });
    checker->check();
}
