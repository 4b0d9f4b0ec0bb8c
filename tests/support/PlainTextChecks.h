#pragma once

#include "DialogDriver.h"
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

// True when the label shows its text as typed, markup included, whatever that text is: in plain
// text format, or in automatic format with a text that Qt does not take for markup.
bool showsTextAsTyped(const QLabel* label);
// The same for the text label of a message box.
bool showsTextAsTyped(const QMessageBox* box);

// One message box as it appeared.
struct ShownBox
{
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    bool literal = false; // the text is shown as typed, markup included
};

// A DialogDriver handler that records the message box and presses `button`; anything else that
// comes up fails the test and is closed.
DialogDriver::Handler recordBox(QList<ShownBox>* boxes, QMessageBox::StandardButton button = QMessageBox::Ok);

} // namespace TestSupport
