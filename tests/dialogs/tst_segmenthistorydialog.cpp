/*
 * Drives SegmentHistoryDialog through widgets looked up by object name and compares the table
 * cells, the tool tips, the result code and selectedText. Tests of choosing and closing call
 * exec(), which blocks, so each first pushes a step on a DialogDriver. That step receives the open
 * dialog, clicks or types in it and has to leave it closed, or exec() would not return. What the
 * user's action produced is then checked after exec().
 */
#include "DialogDriver.h"
#include "PlainTextChecks.h"
#include "Project.h"
#include "SegmentHistoryDialog.h"
#include "StatusDisplay.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

Marlovex::HistoryEntry entry(const QString& text, Marlovex::Status status, int version, const QString& origin)
{
    Marlovex::HistoryEntry e;
    e.segmentId = 7;
    e.at = QDateTime(QDate(2024, 5, 6), QTime(7, 8));
    e.text = text;
    e.status = status;
    e.origin = origin;
    e.author = "anna";
    e.versionNumber = version;
    e.source = "Source text";
    return e;
}

// Newest first, as the dialog gets them. The middle entry has an empty text and the last one a
// line break, so choosing rows 1 and 2 shows whether such texts come back unchanged.
QList<Marlovex::HistoryEntry> threeEntries()
{
    return {entry("Neuester Text", Marlovex::Confirmed, 2, "manual"),
            entry("", Marlovex::Untranslated, 2, "manual"),
            entry("Erster Text\nmit zwei Zeilen", Marlovex::Draft, 1, "engine")};
}

QTableWidget* tableOf(QWidget* dialog)
{
    return dialog->findChild<QTableWidget*>("historyTable");
}

QPushButton* useButtonOf(QWidget* dialog)
{
    return dialog->findChild<QPushButton*>("useButton");
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot ending in _data with the test of the
// same name, which then runs once per row.
class TestSegmentHistoryDialog : public QObject
{
    Q_OBJECT

private slots:
    void listsEveryEntry();
    void toolTipsShowStoredTextsAsTyped_data();
    void toolTipsShowStoredTextsAsTyped();
    void emptyHistory();
    void choosingARow_data();
    void choosingARow();
    void closingKeepsNothing_data();
    void closingKeepsNothing();
};

void TestSegmentHistoryDialog::listsEveryEntry()
{
    const QList<Marlovex::HistoryEntry> entries = threeEntries();
    SegmentHistoryDialog dialog(entries, nullptr);
    QCOMPARE(dialog.windowTitle(), QString("Segment history"));
    QTableWidget* table = tableOf(&dialog);
    QCOMPARE(table->rowCount(), 3);

    // Formatted with the default locale, so the expected date holds whatever locale the test runs
    // under.
    const QString date = QLocale().toString(entries.first().at, QLocale::ShortFormat);
    const QStringList first = {date, "v2", statusLabel(Marlovex::Confirmed), "manual", "anna", "Neuester Text"};
    for (int column = 0; column < first.size(); ++column)
        QCOMPARE(table->item(0, column)->text(), first.at(column));
    QCOMPARE(table->item(2, 1)->text(), QString("v1"));
    QCOMPARE(table->item(2, 2)->text(), QString("Draft"));
    QCOMPARE(table->item(2, 5)->toolTip(), QString("Erster Text\nmit zwei Zeilen"));
    QCOMPARE(table->item(2, 5)->textAlignment(), int(Qt::AlignLeft | Qt::AlignTop));
    // The status is a label only here, without the tint of the change log.
    QCOMPARE(table->item(0, 2)->background().style(), Qt::NoBrush);

    QCOMPARE(table->currentRow(), 0);
    QVERIFY(table->selectionModel()->isRowSelected(0, QModelIndex()));
    // The dialog is not shown in this test, so isVisible() would be false for its children in any
    // case; isHidden() tells whether the label itself is hidden.
    QVERIFY(dialog.findChild<QLabel*>("emptyLabel")->isHidden());
    QVERIFY(useButtonOf(&dialog)->isEnabled());
    // The first row is current from the start, but that alone must not count as a choice.
    QVERIFY(dialog.selectedText.isEmpty());
}

void TestSegmentHistoryDialog::toolTipsShowStoredTextsAsTyped_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // Read as rich text, the tags would vanish and the line break with its two blanks would shrink
    // to one space.
    QTest::newRow("translation with markup, line breaks and blanks")
        << 5 << QStringLiteral("<b>fett</b> und\n  einger\u00fcckt");
    QTest::newRow("origin with markup") << 3 << QStringLiteral("<font size=7 color=red>tm:80%</font>");
    QTest::newRow("author with an entity") << 4 << QStringLiteral("anna &lt;anna@example.org&gt;");
}

void TestSegmentHistoryDialog::toolTipsShowStoredTextsAsTyped()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    Marlovex::HistoryEntry stored = entry("Text", Marlovex::Draft, 1, "manual");
    // Puts the text into the field shown in the tested column. A column other than 5 or 3 ends up
    // in the author, so a data row for a further column needs its own branch.
    if (column == 5)
        stored.text = text;
    else if (column == 3)
        stored.origin = text;
    else
        stored.author = text;

    SegmentHistoryDialog dialog({stored}, nullptr);
    QTableWidgetItem* item = tableOf(&dialog)->item(0, column);
    QCOMPARE(item->text(), text);
    // Qt may render a tool tip that looks like markup as rich text, so the comparison uses the
    // result of shownToolTip() and not the raw string.
    QCOMPARE(TestSupport::shownToolTip(item->toolTip()), text);
}

void TestSegmentHistoryDialog::emptyHistory()
{
    SegmentHistoryDialog dialog({}, nullptr);
    auto* label = dialog.findChild<QLabel*>("emptyLabel");
    QVERIFY(!label->isHidden());
    QCOMPARE(label->text(), QString("No history for this segment yet."));
    QCOMPARE(tableOf(&dialog)->rowCount(), 0);
    QVERIFY(!useButtonOf(&dialog)->isEnabled());

    TestSupport::DialogDriver driver;
    bool stillOpen = false;
    driver.push([&stillOpen](QWidget* w) {
        QTest::mouseClick(useButtonOf(w), Qt::LeftButton);
        // Noted before Escape is sent. The result Rejected alone would also fit a click that had
        // closed the dialog by rejecting it.
        stillOpen = w->isVisible();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(stillOpen);
    QVERIFY(dialog.selectedText.isEmpty());
}

void TestSegmentHistoryDialog::choosingARow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    QTest::newRow("button") << 2 << "button" << "Erster Text\nmit zwei Zeilen";
    QTest::newRow("double-click") << 0 << "double-click" << "Neuester Text";
    QTest::newRow("return") << 2 << "return" << "Erster Text\nmit zwei Zeilen";
    // An accepted dialog can return an empty text, so only the result code tells this choice from
    // a cancelled dialog.
    QTest::newRow("deleted translation") << 1 << "button" << "";
}

void TestSegmentHistoryDialog::choosingARow()
{
    QFETCH(int, row);
    QFETCH(QString, how);
    QFETCH(QString, expected);

    SegmentHistoryDialog dialog(threeEntries(), nullptr);
    // A leftover value makes the row with the empty text meaningful: if the dialog assigned
    // nothing, "stale" would remain and the comparison would fail.
    dialog.selectedText = "stale";
    TestSupport::DialogDriver driver;
    driver.push([row, how](QWidget* w) {
        QTableWidget* table = tableOf(w);
        table->setFocus();
        table->setCurrentCell(row, 1);
        if (how == "button") {
            QTest::mouseClick(useButtonOf(w), Qt::LeftButton);
        } else if (how == "double-click") {
            // visualItemRect() gives viewport coordinates, so the events go to the viewport and
            // not to the table. The single click comes first because an item view accepts a
            // double-click only on the item pressed before.
            const QPoint at = table->visualItemRect(table->item(row, 1)).center();
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::keyClick(table, Qt::Key_Return);
        }
        // If the action failed to close the dialog, Escape ends exec(), and the test fails on the
        // result instead of hanging.
        if (w->isVisible())
            QTest::keyClick(w, Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedText, expected);
}

void TestSegmentHistoryDialog::closingKeepsNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("close button") << false;
    QTest::newRow("escape") << true;
}

// A row is current when the dialog opens, yet neither way out may hand over its text.
void TestSegmentHistoryDialog::closingKeepsNothing()
{
    QFETCH(bool, escape);
    SegmentHistoryDialog dialog(threeEntries(), nullptr);
    TestSupport::DialogDriver driver;
    driver.push([escape](QWidget* w) {
        if (escape)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(dialog.selectedText.isEmpty());
}

MARLOVEX_TEST_MAIN(TestSegmentHistoryDialog)
#include "tst_segmenthistorydialog.moc"
