#include "PlainText.h"

#include <QPushButton>
#include <QTableWidgetItem>
#include <QTextDocument>

QString plainToolTip(const QString& text)
{
    // A tool tip is a label in automatic text format: only what looks like markup is read as such.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QTableWidgetItem* plainTextCell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(plainToolTip(text));
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    return item;
}

QMessageBox::StandardButton showPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    // The buttons in their standard order; without a given default the first accepting one is it,
    // as with QMessageBox::warning and friends.
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const uint standard = uint(buttons) & mask;
        if (!standard)
            continue;
        QPushButton* button = box.addButton(QMessageBox::StandardButton(standard));
        if (box.defaultButton())
            continue;
        const bool isDefault = defaultButton == QMessageBox::NoButton
            ? box.buttonRole(button) == QMessageBox::AcceptRole
            : standard == uint(defaultButton);
        if (isDefault)
            box.setDefaultButton(button);
    }
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}
