#pragma once

#include <QDialog>

#include <memory>

class QTableWidget;
class RowFitter;
class QTimer;
class Ui_GlobalTmBrowserDialog;

namespace Marlovex {
class TranslationMemory;
}

// Browses the global translation memory by language pair and search text, and deletes
// selected entries. Holds the memory open while it lives.
class GlobalTmBrowserDialog : public QDialog
{
    Q_OBJECT
public:
    // tm must not be empty.
    GlobalTmBrowserDialog(std::shared_ptr<Marlovex::TranslationMemory> tm, QWidget* parent = nullptr);
    ~GlobalTmBrowserDialog() override;

    QTableWidget* table() const;

    void loadPairs();
    void reload();
    // Deletes the selected entries (asking first when confirm is set); the number deleted.
    int removeSelected(bool confirm);

private:
    std::unique_ptr<Ui_GlobalTmBrowserDialog> ui;
    std::shared_ptr<Marlovex::TranslationMemory> tm;
    QTimer* searchTimer;
    RowFitter* rowFitter;
};
