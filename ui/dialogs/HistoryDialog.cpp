/*
 * Shows a document's versions, the differences each one brought and the log of changes in one
 * target language. Selecting a version drives showDiff(), and choosing a language drives
 * loadLog(); each clears its table and fills it again from the project. versionList holds what
 * loadVersions() last read, and the row number in the version table is the index into it for both
 * showDiff() and saveVersionFile(). Apart from lastError, which is reset before a stored file is
 * read, the project is left unchanged.
 */
#include "HistoryDialog.h"

#include "FileWriting.h"
#include "PlainText.h"
#include "RowFitter.h"
#include "RowMarginStyle.h"
#include "StatusDisplay.h"
#include "ui_HistoryDialog.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QTableWidgetItem>

namespace {

// Upper limit handed to changeLog() for one language.
const int kLogLimit = 500;

QString shortTime(const QDateTime& time)
{
    return QLocale().toString(time, QLocale::ShortFormat);
}

QString versionText(int number)
{
    return QStringLiteral("v%1").arg(number);
}

} // namespace

HistoryDialog::HistoryDialog(Marlovex::Project* project, qint64 documentId, const QString& documentName,
                             const QString& targetLanguage, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_HistoryDialog>())
    , project(project)
    , documentId(documentId)
    , documentName(documentName)
{
    ui->setupUi(this);
    setWindowTitle(tr("History - %1").arg(documentName));
    // Rows fitted before the dialog is laid out would follow other column widths than those shown.
    diffRows = new RowFitter(ui->diffTable);
    diffRows->followColumnWidths();
    logRows = new RowFitter(ui->logTable);
    logRows->followColumnWidths();

    for (QTableView* table : {static_cast<QTableView*>(ui->versionTable), static_cast<QTableView*>(ui->diffTable),
                              static_cast<QTableView*>(ui->logTable)})
        RowMarginStyle::apply(table);
    ui->versionSplitter->setStretchFactor(1, 2);
    ui->diffTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    ui->diffTable->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    ui->logTable->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
    ui->logTable->horizontalHeader()->setSectionResizeMode(6, QHeaderView::Stretch);

    // Filled before the combo is connected, so neither the items nor the preselection load the
    // log; the constructor does so once at its end.
    ui->langCombo->addItems(project->targetLanguages(documentId));
    // If the document lacks the given language, the combo keeps its first entry.
    const int index = ui->langCombo->findText(targetLanguage, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->langCombo->setCurrentIndex(index);

    // Must be connected before loadVersions(), whose selectRow(0) brings up the first diff through
    // this signal.
    connect(ui->versionTable, &QTableWidget::itemSelectionChanged, this, &HistoryDialog::showDiff);
    connect(ui->saveButton, &QPushButton::clicked, this, &HistoryDialog::saveVersionFile);
    connect(ui->langCombo, &QComboBox::currentTextChanged, this, &HistoryDialog::loadLog);

    loadVersions();
    loadLog();
}

HistoryDialog::~HistoryDialog() = default;

void HistoryDialog::loadVersions()
{
    // Row n of the table must stay versionList.at(n). Sorting the table by itself would make the
    // other methods show or save the wrong version.
    versionList = project->versions(documentId);
    QTableWidget* table = ui->versionTable;
    table->setRowCount(int(versionList.size()));
    for (int row = 0; row < versionList.size(); ++row) {
        const Marlovex::VersionInfo& v = versionList.at(row);
        // The order is that of the table's columns; a new column needs a text here and a higher
        // bound in the loop below.
        const QString texts[] = {versionText(v.number),      shortTime(v.importedAt),
                                 v.author,                   v.comment,
                                 v.fileName,                 QString::number(v.nNew),
                                 QString::number(v.nModified), QString::number(v.nRemoved),
                                 QString::number(v.nSame)};
        for (int column = 0; column < 9; ++column)
            table->setItem(row, column, plainTextCell(texts[column]));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    // Without any version nothing is selected, and the diff table stays empty.
    if (!versionList.isEmpty())
        table->selectRow(0);
}

void HistoryDialog::showDiff()
{
    QTableWidget* table = ui->diffTable;
    // Cleared first, so that the early return below leaves no differences of another version on
    // show.
    table->setRowCount(0);
    const int row = ui->versionTable->currentRow();
    if (row < 0 || row >= versionList.size())
        return;
    const Marlovex::VersionInfo& version = versionList.at(row);

    // The first version has no predecessor to compare with, so a single row gives its segment
    // count instead.
    if (version.number == 1) {
        table->setRowCount(1);
        table->setItem(0, 0, plainTextCell(tr("Initial version - %1 segments").arg(version.nNew)));
        return;
    }

    const QList<Marlovex::DiffEntry> entries = project->versionDiff(version.id);
    table->setRowCount(int(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        const Marlovex::DiffEntry& entry = entries.at(i);
        QString kind;
        QColor tint;
        switch (entry.kind) {
        case Marlovex::DiffKind::Added:
            kind = tr("Added");
            // The green and yellow repeat the values of statusColor() for 3 and 1, but are not
            // tied to them.
            tint = QColor(60, 179, 113, 60);
            break;
        case Marlovex::DiffKind::Modified:
            kind = tr("Modified");
            tint = QColor(255, 200, 0, 60);
            break;
        // Any kind other than Added and Modified lands here, so a new DiffKind needs a case of its
        // own or it is shown as removed.
        default:
            kind = tr("Removed");
            tint = QColor(220, 60, 60, 60);
            break;
        }
        const QString texts[] = {kind, entry.location, entry.oldSource, entry.newSource};
        for (int column = 0; column < 4; ++column) {
            QTableWidgetItem* item = plainTextCell(texts[column]);
            item->setBackground(QBrush(tint));
            table->setItem(i, column, item);
        }
    }
    // Columns come before rows: the width left to the two stretched text columns decides where
    // their text wraps, and so how high a row must be.
    table->resizeColumnToContents(0);
    table->resizeColumnToContents(1);
    diffRows->fit();
}

void HistoryDialog::loadLog()
{
    QTableWidget* table = ui->logTable;
    table->setRowCount(0);
    const QString language = ui->langCombo->currentText();
    // The combo is empty when the document has no target languages; the log then stays empty.
    if (language.isEmpty())
        return;

    const QList<Marlovex::HistoryEntry> entries = project->changeLog(documentId, language, kLogLimit);
    table->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const Marlovex::HistoryEntry& e = entries.at(row);
        const QString texts[] = {shortTime(e.at), versionText(e.versionNumber), statusLabel(e.status),
                                 e.origin,        e.author,                     e.source,
                                 e.text};
        for (int column = 0; column < 7; ++column)
            table->setItem(row, column, plainTextCell(texts[column]));
        // The colour is invalid for status 0 and unknown numbers; their cell keeps the normal
        // background. The tint goes on column 2, the status label, alone.
        const QColor tint = statusColor(e.status);
        if (tint.isValid())
            table->item(row, 2)->setBackground(QBrush(tint));
    }
    // Columns 5 and 6, source and text, are left out because they stretch over the remaining
    // width.
    for (int column = 0; column <= 4; ++column)
        table->resizeColumnToContents(column);
    logRows->fit();
}

void HistoryDialog::saveVersionFile()
{
    const int row = ui->versionTable->currentRow();
    // The current row is -1 when no version is chosen.
    if (row < 0 || row >= versionList.size())
        return;
    const Marlovex::VersionInfo& version = versionList.at(row);

    // completeBaseName() cuts at the last dot: "manual.de.docx" in version 3 is proposed as
    // "manual.de.v3.docx".
    const QFileInfo stored(version.fileName);
    // One arg() call: a file name holding "%2" must not be filled in again.
    const QString proposal = QStringLiteral("%1.v%2.%3")
                                 .arg(stored.completeBaseName(), QString::number(version.number), stored.suffix());
    const QString path = QFileDialog::getSaveFileName(this, tr("Save original file"),
                                                      QDir(QDir::currentPath()).filePath(proposal));
    if (path.isEmpty())
        return;

    // Replacing the project's own file would take every document and translation with it.
    if (Marlovex::replacesFile(path, project->path)) {
        showPlainMessage(this, QMessageBox::Warning, tr("Save failed"),
                         tr("Cannot overwrite %1: it is the open project's file.").arg(QDir::toNativeSeparators(path)));
        return;
    }

    // Read before touching the target, so a failed read never replaces a file with nothing.
    project->lastError.clear();
    const QByteArray content = project->versionContent(version.id);
    // Empty content alone is no failure, as the stored file may itself be empty. The message in
    // lastError tells the two apart, which is why it was cleared before the read.
    if (content.isEmpty() && !project->lastError.isEmpty()) {
        showPlainMessage(this, QMessageBox::Warning, tr("Save failed"), project->lastError);
        return;
    }

    // Success is silent; a message appears if the write fails.
    QString error;
    if (!Marlovex::writeFileAtomically(path, content, &error))
        showPlainMessage(this, QMessageBox::Warning, tr("Save failed"), error);
}
