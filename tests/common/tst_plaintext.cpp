/*
 * Tests that message boxes and tool tips show text exactly as typed, even when it looks like
 * markup. Message boxes are compared with those of Qt's own static functions, tool tips with the
 * text they were made from, and long words without blanks are measured in the painted label. The
 * boxes are modal, so a handler queued in a DialogDriver beforehand inspects each one and closes
 * it with a key press.
 */
#include "DialogDriver.h"
#include "PlainText.h"
#include "PlainTextChecks.h"
#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <functional>

// QTest columns and QFETCH need these types known to the meta-type system, and the declarations
// have to stand at global scope before their first use.
Q_DECLARE_METATYPE(QMessageBox::Icon)
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// How a message box came up, and what a key press in it answered.
struct BoxShape
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    Qt::TextFormat format = Qt::AutoText;
    // No StandardButton has the value -1, so it stands for a box that was not answered.
    int answer = -1;
};

// Runs `open`, records the box it shows and presses `key` in it; returns what was recorded.
BoxShape shapeOf(const std::function<QMessageBox::StandardButton()>& open, int key)
{
    // The handler is queued first because open() returns only after the box has been answered. It
    // reads all properties before the key press, which closes the box.
    BoxShape shape;
    TestSupport::DialogDriver driver;
    driver.pushFor<QMessageBox>([&shape, key](QMessageBox* box) {
        shape.icon = box->icon();
        shape.title = box->windowTitle();
        shape.text = box->text();
        for (QAbstractButton* button : box->buttons())
            shape.buttons << box->standardButton(button);
        // The order of buttons() is not part of the comparison; sorting makes equal sets of
        // buttons compare equal.
        std::sort(shape.buttons.begin(), shape.buttons.end());
        // A box may have no default button, and then defaultButton() is null.
        shape.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
        shape.format = box->textFormat();
        QTest::keyClick(box, Qt::Key(key));
    });
    shape.answer = int(open());
    driver.waitDone();
    return shape;
}

// Pixel rows from the first to the last that hold text (dark pixels), 0 when none does.
int inkHeight(const QImage& image)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).lightness() < 100) {
                first = first < 0 ? y : first;
                last = y;
                // One dark pixel is enough for a row.
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

// QtTest calls each test slot once for every row that the slot of the same name ending in _data
// has added.
class TestPlainText : public QObject
{
    Q_OBJECT

private slots:
    void messageKeepsButtonsAndDefaults_data();
    void messageKeepsButtonsAndDefaults();
    void toolTips_data();
    void toolTips();
    void longUnbrokenTextWraps_data();
    void longUnbrokenTextWraps();
};

void TestPlainText::messageKeepsButtonsAndDefaults_data()
{
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    QTest::addColumn<QMessageBox::StandardButton>("defaultButton");
    QTest::addColumn<int>("key");

    const QMessageBox::StandardButtons yesNo = QMessageBox::Yes | QMessageBox::No;
    // The values are converted explicitly because a row must hold exactly the column types: a bare
    // Ok is a StandardButton, not StandardButtons, and a bare key is not an int.
    QTest::newRow("warning, Return") << QMessageBox::Warning << QMessageBox::StandardButtons(QMessageBox::Ok)
                                     << QMessageBox::NoButton << int(Qt::Key_Return);
    QTest::newRow("warning, Escape") << QMessageBox::Warning << QMessageBox::StandardButtons(QMessageBox::Ok)
                                     << QMessageBox::NoButton << int(Qt::Key_Escape);
    // No button is named as default here, so the row checks that Escape picks the same button as
    // in Qt's own box.
    QTest::newRow("question, Escape") << QMessageBox::Question << yesNo << QMessageBox::NoButton
                                      << int(Qt::Key_Escape);
    QTest::newRow("question with No as default, Return")
        << QMessageBox::Question << yesNo << QMessageBox::No << int(Qt::Key_Return);
}

void TestPlainText::messageKeepsButtonsAndDefaults()
{
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(QMessageBox::StandardButton, defaultButton);
    QFETCH(int, key);
    const QString title = QStringLiteral("Remove document");
    // Tags and a line break together: read as markup, the tags would vanish and the line break
    // would become a blank.
    const QString text = QStringLiteral("<font size=7 color=red>Report.txt</font>\nline two");

    QWidget parent;
    parent.show();
    // The box Qt's own static functions show is the reference.
    const BoxShape reference = shapeOf(
        [&] {
            return icon == QMessageBox::Warning ? QMessageBox::warning(&parent, title, text, buttons, defaultButton)
                                                : QMessageBox::question(&parent, title, text, buttons, defaultButton);
        },
        key);
    const BoxShape plain = shapeOf([&] { return showPlainMessage(&parent, icon, title, text, buttons, defaultButton); },
                                   key);

    QCOMPARE(reference.icon, icon);
    QCOMPARE(plain.icon, reference.icon);
    QCOMPARE(plain.title, reference.title);
    // Compared exactly, so words as short as these must not receive the invisible break
    // opportunities that long ones may.
    QCOMPARE(plain.text, text);
    QCOMPARE(plain.buttons, reference.buttons);
    QCOMPARE(plain.defaultButton, reference.defaultButton);
    // Two unanswered boxes would otherwise count as equal in the next comparison.
    QVERIFY(reference.answer != -1);
    QCOMPARE(plain.answer, reference.answer);
    // The text format is the one intended difference: Qt's box guesses whether the text is markup,
    // the plain one must not.
    QCOMPARE(reference.format, Qt::AutoText);
    QCOMPARE(plain.format, Qt::PlainText);
}

// keptAsItIs marks texts that Qt does not take for markup and that must come back unchanged. The
// digit in angle brackets names no HTML element, so that row belongs to them. The others need a
// wrapping: shown directly, the entity would turn into a less-than sign, and the blanks and empty
// lines of the last row would collapse.
void TestPlainText::toolTips_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keptAsItIs");

    QTest::newRow("ordinary text") << QStringLiteral("Hello world") << true;
    QTest::newRow("ordinary text with line breaks") << QStringLiteral("Source: a\nTarget: b") << true;
    QTest::newRow("inline tags") << QStringLiteral("<1>bold</1> text") << true;
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("bold tag") << QStringLiteral("<b>bold</b>") << false;
    QTest::newRow("entity") << QStringLiteral("a &lt; b") << false;
    QTest::newRow("document type") << QStringLiteral("<!DOCTYPE html> text") << false;
    QTest::newRow("markup with blanks, tabs and empty lines")
        << QStringLiteral("  <i>lead</i>\t tab\n\n  two  blanks \"quoted\" & more") << false;
}

void TestPlainText::toolTips()
{
    QFETCH(QString, text);
    QFETCH(bool, keptAsItIs);
    const QString toolTip = plainToolTip(text);
    QCOMPARE(TestSupport::shownToolTip(toolTip), text);
    if (keptAsItIs)
        QCOMPARE(toolTip, text);
    else
        QVERIFY(toolTip != text);
}

void TestPlainText::longUnbrokenTextWraps_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("engine error of 4 KiB without blanks")
        << QStringLiteral("The engine failed:\n") + QString(4096, QLatin1Char('x'));
    QTest::newRow("long word with umlauts among words")
        << QStringLiteral("Cannot read ") + QStringLiteral("\u00d6lstands\u00fcberpr\u00fcfung").repeated(120)
               + QStringLiteral(" now.");
    // Mathematical bold capitals: letters outside the basic plane, two UTF-16 units each.
    QTest::newRow("letters of two UTF-16 units") << QStringLiteral("\U0001D400\U0001D401").repeated(600);
}

void TestPlainText::longUnbrokenTextWraps()
{
    QFETCH(QString, text);
    QWidget parent;
    parent.show();
    QString shown;
    QRect box;
    QRect screen;
    QImage label;
    int lineSpacing = 0;
    int textWidth = 0;
    TestSupport::DialogDriver driver;
    driver.pushFor<QMessageBox>([&](QMessageBox* b) {
        shown = b->text();
        box = b->geometry();
        screen = b->screen()->availableGeometry();
        auto* l = b->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(l);
        label = l->grab().toImage();
        lineSpacing = l->fontMetrics().lineSpacing();
        textWidth = l->fontMetrics().horizontalAdvance(text);
        QTest::keyClick(b, Qt::Key_Return);
    });
    showPlainMessage(&parent, QMessageBox::Warning, QStringLiteral("Offline engine"), text);
    QVERIFY(driver.waitDone());

    // Nothing is lost or added, apart from invisible break opportunities.
    QCOMPARE(QString(shown).remove(QChar(0x200B)), text);
    QVERIFY2(box.width() <= screen.width(), qPrintable(QStringLiteral("%1 > %2").arg(box.width()).arg(screen.width())));
    // Lines that break inside the label need at least this many pixel rows of text; a line that
    // runs past the edge needs fewer.
    const int painted = inkHeight(label);
    const int needed = int(qint64(textWidth) * lineSpacing / label.width());
    QVERIFY2(painted + lineSpacing >= needed,
             qPrintable(QStringLiteral("%1 px of text, %2 needed in a label %3 px wide")
                            .arg(painted).arg(needed).arg(label.width())));
}

MARLOVEX_TEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
