/*
 * Edits term and translation pairs in a two-column table, filled from the project when the dialog
 * opens. Typed rows, imported lines and loaded entries all enter through appendEntry(), and none
 * of them reaches the project before save(). save() collects the whole table, passes it on as one
 * list and closes the dialog if the project accepts it.
 */
#include "GlossaryDialog.h"

#include "LanguageUtil.h"
#include "PlainText.h"
#include "Project.h"
#include "ui_GlossaryDialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

// An open cell editor still holds the last typed text; Save through a shortcut would lose it.
void commitOpenEditor(QAbstractItemView* view)
{
    // Item views place their cell editors directly in the viewport. commitData is a protected
    // slot, so it is invoked by name; the direct connection puts the text into the cell before
    // save() goes on to read it.
    const QList<QWidget*> editors = view->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* editor : editors) {
        // Widgets that are not editors of an index are ignored by commitData.
        if (!editor->isHidden())
            QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor));
    }
}

} // namespace

GlossaryDialog::GlossaryDialog(Marlovex::Project* project, const QString& targetLanguage, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_GlossaryDialog>())
    , project(project)
    , targetLanguage(targetLanguage)
{
    ui->setupUi(this);
    setWindowTitle(tr("Glossary - %1 \u2192 %2")
                       .arg(LanguageUtil::label(project->sourceLanguage), LanguageUtil::label(targetLanguage)));

    ui->glossaryTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(ui->addButton, &QPushButton::clicked, this, &GlossaryDialog::addRow);
    connect(ui->removeButton, &QPushButton::clicked, this, &GlossaryDialog::removeRow);
    connect(ui->importButton, &QPushButton::clicked, this, &GlossaryDialog::importFile);
    // Leads to save() instead of accept(), so that a failed save keeps the dialog open with its
    // rows.
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &GlossaryDialog::save);

    const QList<Marlovex::GlossaryEntry> entries = project->glossary(targetLanguage);
    for (const Marlovex::GlossaryEntry& entry : entries)
        appendEntry(entry.term, entry.translation);
}

GlossaryDialog::~GlossaryDialog() = default;

void GlossaryDialog::appendEntry(const QString& term, const QString& translation)
{
    QTableWidget* table = ui->glossaryTable;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(term));
    table->setItem(row, 1, new QTableWidgetItem(translation));
}

void GlossaryDialog::addRow()
{
    appendEntry(QString(), QString());
    QTableWidget* table = ui->glossaryTable;
    // appendEntry() adds at the end, so the last row is the new one.
    QTableWidgetItem* item = table->item(table->rowCount() - 1, 0);
    table->setCurrentItem(item);
    table->editItem(item);
}

void GlossaryDialog::removeRow()
{
    QList<int> rows;
    const QModelIndexList selected = ui->glossaryTable->selectionModel()->selectedRows(0);
    for (const QModelIndex& index : selected)
        rows.append(index.row());
    // Removes from the bottom up, since each removal moves the rows below it: with rows 1 and 3
    // selected, taking row 1 first would turn row 3 into row 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        ui->glossaryTable->removeRow(row);
}

// Adds one row per usable line to those already in the table. Terms are not compared, so one that
// is present already appears twice.
void GlossaryDialog::importFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Import glossary"), QDir::currentPath(),
                                                      tr("Text files (*.tsv *.csv *.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        showPlainMessage(this, QMessageBox::Warning, tr("Import failed"), file.errorString());
        return;
    }

    int count = 0;
    bool first = true;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        // A byte order mark at the start of the file would otherwise count as part of the first
        // term.
        if (first && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        first = false;
        // Trimming first would drop a trailing TAB, the separator of a term without translation.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Lines that start with a semicolon are skipped like blank ones, so an imported term
        // cannot begin with one.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        // A TAB takes precedence, and the first separator found is the one that splits: "a;b",
        // TAB, "c" gives the term "a;b", while "a;b;c" gives "a" with the translation "b;c".
        int separator = line.indexOf(QLatin1Char('\t'));
        if (separator < 0)
            separator = line.indexOf(QLatin1Char(';'));
        if (separator < 0)
            continue;
        const QString term = line.left(separator).trimmed();
        if (term.isEmpty())
            continue;
        appendEntry(term, line.mid(separator + 1).trimmed());
        ++count;
    }
    QMessageBox::information(this, tr("Import"), tr("%n entries imported.", nullptr, count));
}

void GlossaryDialog::save()
{
    QTableWidget* table = ui->glossaryTable;
    // Must come before the loop, which reads the cells and not the editor.
    commitOpenEditor(table);
    QList<Marlovex::GlossaryEntry> entries;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* term = table->item(row, 0);
        const QTableWidgetItem* translation = table->item(row, 1);
        // Rows without a term, such as one added and left blank, are dropped silently. Trimming
        // serves this test alone; the term is passed on as typed.
        if (!term || !translation || term->text().trimmed().isEmpty())
            continue;
        // A cell never typed into holds a null text, which the store would write as NULL.
        const QString text = translation->text();
        entries.append({term->text(), text.isNull() ? QStringLiteral("") : text});
    }
    if (!project->setGlossary(targetLanguage, entries)) {
        showPlainMessage(this, QMessageBox::Warning, windowTitle(), project->lastError);
        return;
    }
    accept();
}
