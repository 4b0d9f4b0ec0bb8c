#pragma once

#include "Project.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class Ui_SegmentHistoryDialog;

// Lists the recorded changes of one segment's translation; accepting takes the chosen row's
// text into selectedText.
class SegmentHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    SegmentHistoryDialog(const QList<Marlovex::HistoryEntry>& entries, QWidget* parent = nullptr);
    ~SegmentHistoryDialog() override;

    // Text of the chosen row, set just before the dialog accepts; empty otherwise.
    QString selectedText;

private:
    void useSelected();

    std::unique_ptr<Ui_SegmentHistoryDialog> ui;
    QList<Marlovex::HistoryEntry> entries;
};
