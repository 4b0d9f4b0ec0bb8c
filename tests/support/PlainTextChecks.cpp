/*
 * Works out what a user sees when Qt may take a text for markup, and records message boxes with
 * that result. Tool tips and labels share one rendering step that follows Qt's own guess for
 * automatic format.
 */
#include "PlainTextChecks.h"

#include <QLabel>
#include <QTextDocument>

namespace TestSupport {

namespace {

QString rendered(const QString& text, Qt::TextFormat format)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

} // namespace

QString shownToolTip(const QString& toolTip)
{
    return rendered(toolTip, Qt::AutoText);
}

QString shownLabelText(const QLabel* label)
{
    return label ? rendered(label->text(), label->textFormat()) : QString();
}

bool showsTextAsTyped(const QLabel* label)
{
    if (!label)
        return false;
    if (label->textFormat() == Qt::PlainText)
        return true;
    return label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text());
}

bool showsTextAsTyped(const QMessageBox* box)
{
    // Qt gives the text label of a message box this object name. If no such label is found, the
    // null pointer gives false.
    return showsTextAsTyped(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
}

DialogDriver::Handler recordBox(QList<ShownBox>* boxes, QMessageBox::StandardButton button)
{
    // The handler runs later and keeps only the pointer, so the list must outlive it.
    return [boxes, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
            failUnexpected(w, "QMessageBox");
            return;
        }
        ShownBox shown;
        shown.title = box->windowTitle();
        shown.text = box->text();
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label) {
            shown.format = label->textFormat();
            // Compares the outcome, not the format: "a <b>b</b>" rendered as "a b" is not literal.
            shown.literal = shownLabelText(label) == box->text();
        }
        boxes->append(shown);
        // A box without the wanted button is rejected, so that it does not stay open and block the
        // test.
        if (!pressButton(box, button))
            box->reject();
    };
}

} // namespace TestSupport
