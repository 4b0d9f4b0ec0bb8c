#pragma once

#include <QDialog>
#include <QList>

#include <memory>
#include <utility>

class QTableWidget;
class RowFitter;
class QTimer;
class Ui_GlobalTmBrowserDialog;

namespace Marlovex {
class TranslationMemory;
class TmRecordReader;
struct TmRecord;
}

// Browses the global translation memory by language pair and search text, and deletes
// selected entries. Holds the memory open while it lives. The entries are read on a thread of
// their own, so the window stays free while a large memory is read; a new read drops the one
// before it.
class GlobalTmBrowserDialog : public QDialog
{
    Q_OBJECT
public:
    // tm must not be empty.
    GlobalTmBrowserDialog(std::shared_ptr<Marlovex::TranslationMemory> tm, QWidget* parent = nullptr);
    ~GlobalTmBrowserDialog() override;

    QTableWidget* table() const;

    // Starts reading the entries of the chosen pair and search text.
    void reload();
    // Deletes the selected entries (asking first when confirm is set); the number deleted.
    int removeSelected(bool confirm);
    // Whether the rows, the counts or the pairs shown may still change with a read that runs.
    bool isReading() const { return reading; }

private:
    void startRead(bool withPairs);
    void takeRead();
    void appendRecords(const QList<Marlovex::TmRecord>& records);
    void showPairs(const QList<std::pair<QString, QString>>& pairs);
    void showCounts(int total);

    std::unique_ptr<Ui_GlobalTmBrowserDialog> ui;
    std::shared_ptr<Marlovex::TranslationMemory> tm;
    QTimer* searchTimer;
    RowFitter* rowFitter;
    std::unique_ptr<Marlovex::TmRecordReader> reader;
    bool reading = false;
    // The rows shown belong to the read before; the new read's first rows or its end replace them.
    bool replaceRows = false;
    // The pairs are read again with the next read, until one hands them over.
    bool pairsWanted = true;
};
