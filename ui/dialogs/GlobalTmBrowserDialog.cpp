#include "GlobalTmBrowserDialog.h"

#include "PlainText.h"
#include "RowFitter.h"
#include "RowMarginStyle.h"
#include "TranslationMemory.h"
#include "ui_GlobalTmBrowserDialog.h"

#include <QDir>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QShortcut>
#include <QTableWidgetItem>
#include <QTimer>

namespace {

const int kRowLimit = 5000;
const int kSearchDelayMs = 250;

QString pairText(const QString& source, const QString& target)
{
    return QStringLiteral("%1 \u2192 %2").arg(source, target);
}

} // namespace

GlobalTmBrowserDialog::GlobalTmBrowserDialog(std::shared_ptr<Marlovex::TranslationMemory> tm, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_GlobalTmBrowserDialog>())
    , tm(std::move(tm))
    , searchTimer(new QTimer(this))
{
    ui->setupUi(this);
    RowMarginStyle::apply(ui->tmTable);
    // Rows fitted before the dialog is laid out would follow other column widths than those shown.
    rowFitter = new RowFitter(ui->tmTable);
    rowFitter->followColumnWidths();
    ui->tmTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    ui->tmTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

    searchTimer->setSingleShot(true);
    searchTimer->setInterval(kSearchDelayMs);

    connect(ui->deleteButton, &QPushButton::clicked, this, [this] { removeSelected(true); });
    connect(ui->pairsCombo, &QComboBox::currentIndexChanged, this, &GlobalTmBrowserDialog::reload);
    connect(ui->searchEdit, &QLineEdit::textChanged, searchTimer, qOverload<>(&QTimer::start));
    connect(searchTimer, &QTimer::timeout, this, &GlobalTmBrowserDialog::reload);

    auto* shortcut = new QShortcut(QKeySequence::Delete, ui->tmTable);
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { removeSelected(true); });

    loadPairs();
    reload();
}

GlobalTmBrowserDialog::~GlobalTmBrowserDialog() = default;

QTableWidget* GlobalTmBrowserDialog::table() const
{
    return ui->tmTable;
}

void GlobalTmBrowserDialog::loadPairs()
{
    QComboBox* combo = ui->pairsCombo;
    const QString remembered = combo->currentIndex() >= 0 ? combo->currentData().toString() : QString();
    const bool wasBlocked = combo->blockSignals(true);
    combo->clear();
    combo->addItem(tr("All language pairs"), QString());
    const QList<std::pair<QString, QString>> pairs = tm->languagePairs();
    for (const auto& pair : pairs)
        combo->addItem(pairText(pair.first, pair.second), pair.first + QLatin1Char('|') + pair.second);
    int index = 0;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toString() == remembered) {
            index = i;
            break;
        }
    }
    combo->setCurrentIndex(index);
    combo->blockSignals(wasBlocked);
}

void GlobalTmBrowserDialog::reload()
{
    const QStringList parts = ui->pairsCombo->currentData().toString().split(QLatin1Char('|'));
    QString source;
    QString target;
    if (parts.size() == 2) {
        source = parts.at(0);
        target = parts.at(1);
    }
    const QList<Marlovex::TmRecord> records = tm->records(source, target, ui->searchEdit->text(), kRowLimit);

    QTableWidget* view = ui->tmTable;
    view->clearContents();
    view->setRowCount(int(records.size()));
    for (int row = 0; row < records.size(); ++row) {
        const Marlovex::TmRecord& record = records.at(row);
        QTableWidgetItem* languages = plainTextCell(pairText(record.srcLang, record.tgtLang));
        languages->setData(Qt::UserRole, record.id);
        view->setItem(row, 0, languages);
        view->setItem(row, 1, plainTextCell(record.source));
        view->setItem(row, 2, plainTextCell(record.target));
        view->setItem(row, 3, plainTextCell(QLocale().toString(record.updatedAt, QLocale::ShortFormat)));
    }
    view->resizeColumnToContents(0);
    view->resizeColumnToContents(3);
    rowFitter->fit();

    QString info = tr("%1 of %2 entries shown  |  %3")
                       .arg(records.size())
                       .arg(tm->totalCount())
                       .arg(QDir::toNativeSeparators(tm->path));
    if (records.size() >= kRowLimit)
        info += tr("  |  limited to %1 - refine the search").arg(kRowLimit);
    ui->infoLabel->setText(info);
}

int GlobalTmBrowserDialog::removeSelected(bool confirm)
{
    QList<qint64> ids;
    const QModelIndexList rows = ui->tmTable->selectionModel()->selectedRows(0);
    for (const QModelIndex& index : rows)
        ids.append(index.data(Qt::UserRole).toLongLong());
    if (ids.isEmpty())
        return 0;
    if (confirm) {
        const QString question = tr("Delete %n selected entries from the global translation memory?\n"
                                    "This affects all projects that use it and cannot be undone.",
                                    nullptr, int(ids.size()));
        if (QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return 0;
    }
    const int removed = tm->remove(ids);
    loadPairs();
    reload();
    return removed;
}
