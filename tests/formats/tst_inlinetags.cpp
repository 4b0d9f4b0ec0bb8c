/*
 * Pins down how numbered inline tags are read, removed and compared, and how line breaks at the
 * edges of a source are carried over to its translation. Each test feeds table rows to one static
 * function; parsed pieces are first flattened to text such as "1:bold|0: and " so that a whole
 * list fits in one expected string. Number 0 stands for text outside tags.
 */
#include "InlineTags.h"
#include "TestSupport.h"

#include <QtTest>

using namespace Marlovex;

namespace {

// Pieces written as "tag:text|tag:text" for compact tables.
QString describe(const QList<InlineTags::Piece>& pieces)
{
    // An empty list joins to an empty string, which is what the "empty" row expects.
    QStringList parts;
    for (const InlineTags::Piece& piece : pieces)
        parts << QStringLiteral("%1:%2").arg(piece.tag).arg(piece.text);
    return parts.join(QLatin1Char('|'));
}

} // namespace

class TestInlineTags : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pieces");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("no tags") << QStringLiteral("plain a < b") << QStringLiteral("0:plain a < b");
        QTest::newRow("two spans") << QStringLiteral("<1>bold</1> and <2>italic</2>")
                                   << QStringLiteral("1:bold|0: and |2:italic");
        // An empty span leaves no piece, and the two untagged neighbours become one.
        QTest::newRow("empty span merges") << QStringLiteral("a<1></1>b") << QStringLiteral("0:ab");
        // Closing 1 does not close 2, which was opened later, so "b" and "c" both belong to 2 and
        // merge.
        QTest::newRow("close leaves later open") << QStringLiteral("<1>a<2>b</1>c") << QStringLiteral("1:a|2:bc");
        QTest::newRow("stray close") << QStringLiteral("</5>x") << QStringLiteral("0:x");
        QTest::newRow("never closed") << QStringLiteral("<1>x") << QStringLiteral("1:x");
        QTest::newRow("tag zero") << QStringLiteral("<0>x</0>") << QStringLiteral("0:x");
        // The number counts, not its spelling: 01 opens tag 1 and </1> closes it.
        QTest::newRow("leading zeros") << QStringLiteral("<01>x</1>y") << QStringLiteral("1:x|0:y");
        // The number exceeds a 32-bit int; the tag vanishes from the text but gives no formatting,
        // so "a" and "b" merge.
        QTest::newRow("too large") << QStringLiteral("a<99999999999>b") << QStringLiteral("0:ab");
        // Closing the inner tag returns to the enclosing one, so number 1 occurs in two separate
        // pieces.
        QTest::newRow("nested reopen") << QStringLiteral("<1>a<2>b</2>c</1>") << QStringLiteral("1:a|2:b|1:c");
        // Brackets without a pure number between them stay in the text as typed.
        QTest::newRow("not a tag") << QStringLiteral("<1a>x<>") << QStringLiteral("0:<1a>x<>");
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, pieces);
        QCOMPARE(describe(InlineTags::parse(text)), pieces);
    }

    void stripped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("mixed") << QStringLiteral("a<1>b</1>c<1a>") << QStringLiteral("abc<1a>");
        QTest::newRow("only tags") << QStringLiteral("<1></1><02>") << QString();
        QTest::newRow("breaks kept") << QStringLiteral("\n<1>x</1>\n") << QStringLiteral("\nx\n");
    }
    void stripped()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(InlineTags::stripped(text), result);
    }

    void consistent_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("result");
        // Only which tags occur and how often matters; even a close ahead of its open is accepted.
        QTest::newRow("reordered") << QStringLiteral("<1>a</1>b") << QStringLiteral("b</1>a<1>") << true;
        QTest::newRow("missing close") << QStringLiteral("<1>a</1>") << QStringLiteral("<1>a") << false;
        // Tags are compared as written here, whereas parse treats 01 and 1 as the same number.
        QTest::newRow("leading zero differs") << QStringLiteral("<01>") << QStringLiteral("<1>") << false;
        QTest::newRow("no tags") << QStringLiteral("one") << QStringLiteral("two") << true;
        QTest::newRow("extra tag") << QStringLiteral("<1>a</1>") << QStringLiteral("<1>a</1><2></2>") << false;
        QTest::newRow("swapped numbers") << QStringLiteral("<1>a</1><2>b</2>") << QStringLiteral("<2>b</2><1>a</1>")
                                         << true;
    }
    void consistent()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, result);
        QCOMPARE(InlineTags::consistent(a, b), result);
        // The answer must not depend on which text is passed first.
        QCOMPARE(InlineTags::consistent(b, a), result);
    }

    void keepEdgeBreaks_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("result");
        QTest::newRow("both edges") << QStringLiteral("\nA\n\n") << QStringLiteral("B") << QStringLiteral("\nB\n\n");
        QTest::newRow("more in translation") << QStringLiteral("A") << QStringLiteral("\nB") << QStringLiteral("\nB");
        // Breaks in a source without other text count for both edges, so two breaks become two
        // before and two after.
        QTest::newRow("source only breaks") << QStringLiteral("\n\n") << QStringLiteral("X")
                                            << QStringLiteral("\n\nX\n\n");
        // The break is found behind the source's tag but is placed in front of the translation's
        // tag.
        QTest::newRow("tags ignored, breaks first") << QStringLiteral("<1>\nA</1>") << QStringLiteral("<1>B</1>")
                                                    << QStringLiteral("\n<1>B</1>");
        // A carriage return stops the count at zero, so the line feed after it is not carried
        // over.
        QTest::newRow("carriage return ends count") << QStringLiteral("\r\nA") << QStringLiteral("B")
                                                    << QStringLiteral("B");
        // One of three trailing breaks is already there, so two are added.
        QTest::newRow("partly there") << QStringLiteral("A\n\n\n") << QStringLiteral("B\n")
                                      << QStringLiteral("B\n\n\n");
    }
    void keepEdgeBreaks()
    {
        QFETCH(QString, source);
        QFETCH(QString, translation);
        QFETCH(QString, result);
        QCOMPARE(InlineTags::keepEdgeBreaks(source, translation), result);
    }
};

MARLOVEX_TEST_MAIN(TestInlineTags)
#include "tst_inlinetags.moc"
