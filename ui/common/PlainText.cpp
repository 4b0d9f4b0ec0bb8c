#include "PlainText.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>
#include <QTableWidgetItem>
#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace {

const QChar kBreakOpportunity(0x200B); // zero-width space

// The run with an invisible break opportunity wherever its line would grow wider than `widest`.
QString breakableRun(const QString& run, const QFontMetrics& metrics, int widest)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, run);
    QString result;
    result.reserve(run.size() + run.size() / 16);
    qsizetype from = 0;
    int lineWidth = 0;
    for (qsizetype to = graphemes.toNextBoundary(); to > 0; to = graphemes.toNextBoundary()) {
        const QString grapheme = run.mid(from, to - from);
        const int width = metrics.horizontalAdvance(grapheme);
        if (lineWidth > 0 && lineWidth + width > widest) {
            result += kBreakOpportunity;
            lineWidth = 0;
        }
        result += grapheme;
        lineWidth += width;
        from = to;
    }
    return result;
}

// A message box breaks its lines between words only: a run without blanks that is wider than
// `widest` (an engine's error output, a long path) would run past the box's edge.
QString breakableText(const QString& text, const QFontMetrics& metrics, int widest)
{
    QString result;
    result.reserve(text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QString run = text.mid(start, end - start);
        result += metrics.horizontalAdvance(run) > widest ? breakableRun(run, metrics, widest) : run;
        start = end;
        while (end < text.size() && text.at(end).isSpace())
            ++end;
        result += text.mid(start, end - start);
        start = end;
    }
    return result;
}

// The widest line a message box on `screen` shows whole. The box grows to its longest unbroken
// line, but no wider than the screen (up to 1024 px) or the screen less 480 px and at most
// 1000 px; its icon and margins take less than 120 px of that. Half the screen keeps a box of
// 4 KiB of text lower than a 768 px screen.
int widestLine(const QScreen* screen)
{
    if (!screen)
        return 400;
    const int area = screen->availableGeometry().width();
    const int boxLimit = area <= 1024 ? area : qMin(area - 480, 1000);
    return qMax(100, qMin(area / 2, boxLimit - 120));
}

} // namespace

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
    QMessageBox box(icon, title, QString(), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(breakableText(text, box.fontMetrics(), widestLine(box.screen())));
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
