#pragma once

#include <QMessageBox>
#include <QString>

class QTableWidgetItem;
class QWidget;

// Document names, paths, stored texts and error texts from the store or the system are shown as
// typed: Qt would otherwise render a text that looks like markup as rich text.

// A tool tip that shows `text` as typed. A text that Qt would not take for markup is returned as
// it is; one that it would is escaped, keeping its line breaks and blanks.
QString plainToolTip(const QString& text);

// A table cell with `text`, aligned to the top left, that shows the text as typed as its tool tip.
QTableWidgetItem* plainTextCell(const QString& text);

// Like QMessageBox's static functions (same buttons, same default button), with the text shown
// as plain text. Returns the button pressed.
QMessageBox::StandardButton showPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text,
                                             QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
