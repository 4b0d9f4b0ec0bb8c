#include "MainWindow.h"

// Commands whose dialogs and engine are not part of the build yet.
void MainWindow::preTranslate() {}
void MainWindow::runEngine(const QList<int>&) {}
void MainWindow::addSelectionToGlobalTm() {}
void MainWindow::showHistory() {}
void MainWindow::showGlossary() {}
void MainWindow::browseGlobalTm() {}
void MainWindow::showEngineSettings() {}
void MainWindow::showSettings() {}
void MainWindow::about() {}
void MainWindow::checkForUpdatesAtStartup() {}
void MainWindow::showSegmentHistory() {}
