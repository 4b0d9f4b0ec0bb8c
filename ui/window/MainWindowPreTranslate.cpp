/*
 * Fills untranslated segments with drafts in two stages, then separately copies finished ones to
 * the global memory. preTranslate applies the project's translation memory first, reloads the
 * rows, and hands what is still untranslated to runEngine. The engine works asynchronously, so its
 * results come back through a signal and are stored by storeEngineDrafts, matched to segments by
 * id and not by table row. The current document, target and project are shared state that may
 * differ by then, which is why the later step checks them again.
 */
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "CommandEngine.h"
#include "EngineSettings.h"
#include "LanguageUtil.h"
#include "SegmentModel.h"
#include "TranslationMemory.h"

#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>

using Marlovex::Status;

void MainWindow::preTranslate()
{
    // A set engine means a run is already under way, and a second one must not start beside it.
    if (!project || currentDocumentId < 0 || currentTarget.isEmpty() || engine)
        return;
    // The rows are reloaded below, which empties the editor.
    if (!flushOrDiscardEditor())
        return;
    const int filled = project->applyTranslationMemory(currentDocumentId, currentTarget, 0.75);
    // Reloading comes before the failure check, so the table is refreshed on either outcome, and
    // the row numbers gathered below refer to the fresh list.
    reloadSegments();
    reportGlobalTmTooLarge();
    if (filled < 0) {
        // Nothing of the memory's drafts was stored (a full disk, say); the engine waits for that.
        showError(tr("Pre-translate"), project->lastError);
        return;
    }

    // These are model rows, not proxy rows, so segments hidden by a filter are included too. If
    // the memory drafted 30 of 100 untranslated segments, the other 70 are collected here.
    QList<int> rows;
    for (int i = 0; i < model->rows.size(); ++i) {
        if (model->rows.at(i).status == int(Status::Untranslated))
            rows << i;
    }
    const QString memoryMessage = tr("%1 segments filled from the translation memory (as drafts).").arg(filled);
    if (rows.isEmpty()) {
        statusBar()->showMessage(memoryMessage, 8000);
        return;
    }
    if (EngineSettings::isConfigured()) {
        runEngine(rows);
        return;
    }
    QMessageBox::information(this, tr("Pre-translate"),
                             memoryMessage + QLatin1Char('\n')
                                 + tr("%1 segments remain untranslated. To get machine-translated drafts, configure "
                                      "an offline engine under Tools > Offline translation engine.")
                                       .arg(rows.size()),
                             QMessageBox::Ok);
}

void MainWindow::runEngine(const QList<int>& rows)
{
    if (!engineLanguagesValid())
        return;
    // Texts and ids are built in step, so position i in both lists is the same segment. The ids
    // outlive a reload, while row numbers would not.
    QStringList texts;
    QList<qint64> ids;
    for (int row : rows) {
        texts << model->rows.at(row).source;
        ids << model->rows.at(row).id;
    }
    // Copies for the callback: the members may have moved on when the engine finishes.
    const QString target = currentTarget;
    const qint64 documentId = currentDocumentId;

    auto* runner = new Marlovex::CommandEngine(EngineSettings::program(), EngineSettings::arguments(), this);
    engine = runner;

    // A range of 0 to 0 shows a busy indicator, as no progress count is available.
    auto* progress = new QProgressDialog(tr("Translating %1 segments with the offline engine...").arg(texts.size()),
                                         tr("Cancel"), 0, 0, this);
    progress->setWindowModality(Qt::WindowModal);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setMinimumDuration(0);
    // The dialog deletes itself when closed, so the callback needs a pointer that turns null with
    // it.
    QPointer<QProgressDialog> guard(progress);

    connect(progress, &QProgressDialog::canceled, runner, &Marlovex::CommandEngine::cancel);
    connect(runner, &Marlovex::CommandEngine::finished, this,
            [this, runner, guard, ids, target, documentId](
                bool ok, const QStringList& results, const QString& error) {
                if (guard)
                    guard->close();
                // The runner is still emitting its own signal here, so deletion has to wait for
                // the event loop.
                runner->deleteLater();
                if (!ok) {
                    showError(tr("Offline engine"), error);
                    return;
                }
                storeEngineDrafts(ids, results, target, documentId);
            });
    progress->show();
    // Started only after both connections are made, so even an immediate result or cancel is
    // handled.
    runner->start(texts, project->sourceLanguage, target);
}

bool MainWindow::engineLanguagesValid()
{
    // The codes go onto the engine's command line; a crafted project file must not smuggle
    // anything else there.
    for (const QString& code : {project->sourceLanguage, currentTarget}) {
        // A code passes only if normalizing leaves it the same apart from letter case. One that
        // normalizes to nothing is refused, and the first bad code ends the check.
        const QString normalized = LanguageUtil::normalizeCode(code);
        if (normalized.isEmpty() || normalized.compare(code, Qt::CaseInsensitive) != 0) {
            showError(tr("Offline engine"), tr("\"%1\" is not a valid language code.").arg(code));
            return false;
        }
    }
    return true;
}

void MainWindow::storeEngineDrafts(const QList<qint64>& ids, const QStringList& results, const QString& target,
                                   qint64 documentId)
{
    // The project can have been closed while the engine was running.
    if (!project)
        return;
    int stored = 0;
    // A refused draft is left out; a failure that spoils the batch (a full disk) makes
    // the store refuse the rest, and the commit then fails: nothing was stored.
    bool committed = project->beginBatch();
    if (committed) {
        // Pairs ids and answers by position and stops at the shorter list: 5 ids with 3 answers
        // touch the first 3 segments only.
        for (int i = 0; i < ids.size() && i < results.size(); ++i) {
            // An empty answer is no draft: nothing to store and nothing to count.
            if (results.at(i).isEmpty())
                continue;
            if (project->setTranslation(ids.at(i), target, results.at(i), Status::Draft, QStringLiteral("engine")))
                ++stored;
        }
        committed = project->endBatch();
    }
    // Drafts go to the document and target the run began with. The table is reloaded only if it
    // still shows that pair, and also after a failed commit.
    if (documentId == currentDocumentId && target == currentTarget)
        reloadSegments();
    if (!committed) {
        showError(tr("Offline engine"), project->lastError);
        return;
    }
    statusBar()->showMessage(tr("%1 machine-translated drafts added.").arg(stored), 8000);
}

void MainWindow::addSelectionToGlobalTm()
{
    if (!project || currentTarget.isEmpty() || !globalTm)
        return;
    // Must precede reading the selection and the rows, since both are taken as they stand after
    // the flush.
    flushEditor();
    QList<Marlovex::TmEntry> entries;
    int skipped = 0;
    const QModelIndexList selected = ui->segmentTable->selectionModel()->selectedRows(0);
    for (const QModelIndex& index : selected) {
        // The selection holds proxy indexes, while model->rows is numbered by source row.
        const QModelIndex source = proxy->mapToSource(index);
        if (!source.isValid())
            continue;
        const Marlovex::SegmentRow& row = model->rows.at(source.row());
        // Of 5 selected rows with 3 confirmed and non-empty, 3 become entries and 2 count as
        // skipped.
        if (row.status != int(Status::Confirmed) || row.text.isEmpty()) {
            ++skipped;
            continue;
        }
        Marlovex::TmEntry entry;
        entry.source = row.source;
        entry.target = row.text;
        entry.fromGlobal = false;
        entries << entry;
    }
    // A negative result means failure. Zero is a valid count and is reported as such.
    const int written = project->addToGlobalTm(currentTarget, entries);
    if (written < 0) {
        showError(tr("Global translation memory"), tr("Could not write to the global memory."));
        return;
    }
    QString message = tr("%1 entries added to the global translation memory.").arg(written);
    if (skipped > 0)
        message += tr(" %1 skipped (only confirmed segments are added).").arg(skipped);
    statusBar()->showMessage(message, 8000);
}
