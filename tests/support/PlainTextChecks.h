#pragma once

#include "TestSupport.h"

#include <QList>
#include <QMessageBox>
#include <QString>

class QLabel;

namespace TestSupport {

// The text a tool tip shows: Qt renders a tool tip as rich text when it looks like markup.
QString shownToolTip(const QString& toolTip);

// The text a label shows, after Qt has decided how to read it.
QString shownLabelText(const QLabel* label);

// One message box as it appeared.
struct ShownBox
{
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    bool literal = false; // the text is shown as typed, markup included
};

// A DialogDriver handler that records the message box and presses `button`; anything else that
// comes up is recorded with an empty title and rejected.
DialogDriver::Handler recordBox(QList<ShownBox>* boxes, QMessageBox::StandardButton button = QMessageBox::Ok);

} // namespace TestSupport
