/*
 * Checks how TextHandler cuts plain text into numbered segments, writes translations back over the
 * original bytes and finds the first line that is not UTF-8. Qt Test runs a test once for each row
 * that its _data partner fills in, and QFETCH reads the columns of that row by name. Several tests
 * hand in outputs that already hold something, so that replacing, appending and leaving alone can
 * be told apart. Lines may end in LF, CR LF or a lone CR, and both the numbering and the rebuilt
 * file have to respect that.
 */
#include "TextHandler.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QTest>

using namespace Marlovex;

namespace {

// Segments written as "location|source".
QStringList describe(const QList<Segment>& segments)
{
    QStringList result;
    for (const Segment& segment : segments)
        result << segment.location + QLatin1Char('|') + segment.source;
    return result;
}

} // namespace

class TestTextHandler : public QObject
{
    Q_OBJECT

private slots:
    void identity();
    void extract_data();
    void extract();
    void processAppends();
    void build_data();
    void build();
    void firstNonUtf8Line_data();
    void firstNonUtf8Line();
};

void TestTextHandler::identity()
{
    const TextHandler handler;
    QCOMPARE(handler.id(), QStringLiteral("txt"));
    QCOMPARE(handler.displayName(), QStringLiteral("Plain text"));
    QCOMPARE(handler.extensions(), QStringList{QStringLiteral("txt")});

    const QByteArray data("one\ntwo\n");
    QVERIFY(handler.images(data).isEmpty());
    QByteArray out;
    // Success must not write to error; the text put there beforehand shows it.
    QString error = QStringLiteral("untouched");
    QHash<QString, ImageReplacement> replacements;
    // A replacement is offered on purpose: the output still has to equal the input.
    replacements.insert(QStringLiteral("image.png"), {QByteArray("png"), QStringLiteral("png")});
    QVERIFY(handler.replaceImages(data, replacements, &out, &error));
    QCOMPARE(out, data);
    QCOMPARE(error, QStringLiteral("untouched"));
}

void TestTextHandler::extract_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // C2 A0 is a no-break space in UTF-8. It counts as blank, so that line gives no segment
    // either.
    QTest::newRow("only blank lines") << QByteArray(" \n\t\n\xC2\xA0\n") << QStringList{};
    QTest::newRow("blank lines keep their numbers") << QByteArray("a\n\n  b") << QStringList{"line 1|a", "line 3|b"};
    QTest::newRow("trimmed") << QByteArray("\t  Hello world  \r\n") << QStringList{"line 1|Hello world"};
    QTest::newRow("byte-order mark and CR LF") << QByteArray("\xEF\xBB\xBFOne\r\nTwo\r\n")
                                               << QStringList{"line 1|One", "line 2|Two"};
    QTest::newRow("tags stay literal") << QByteArray("<1>bold</1> & <b>\n")
                                       << QStringList{"line 1|<1>bold</1> & <b>"};
    QTest::newRow("lone CR ends a line") << QByteArray("a\rb\r\rc\r")
                                         << QStringList{"line 1|a", "line 2|b", "line 4|c"};
    QTest::newRow("mixed line ends number every line")
        << QByteArray("one\ntwo\r\nthree\rfour") << QStringList{"line 1|one", "line 2|two", "line 3|three", "line 4|four"};
    QTest::newRow("CR before CR LF is a line of its own")
        << QByteArray("a\r\r\nb") << QStringList{"line 1|a", "line 3|b"};
    // The lone E9 byte becomes U+FFFD, which is EF BF BD in UTF-8. extract() still succeeds;
    // finding such bytes is the work of firstNonUtf8Line().
    QTest::newRow("invalid UTF-8 decoded with replacement")
        << QByteArray("caf\xE9\nok") << QStringList{QString::fromUtf8("line 1|caf\xEF\xBF\xBD"), "line 2|ok"};
    // Only a mark at the very start of the file is dropped. The literal is split because b is a
    // hex digit and would otherwise become part of the escape before it.
    QTest::newRow("mark inside the text is a character")
        << QByteArray("a\n\xEF\xBB\xBF" "b") << QStringList{"line 1|a", QStringLiteral("line 2|\uFEFFb")};
}

void TestTextHandler::extract()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, expected);

    const TextHandler handler;
    // extract() replaces what the list held, so the stale segment must be gone afterwards;
    // process() appends instead.
    QList<Segment> segments{{QStringLiteral("old"), QStringLiteral("stale")}};
    QString error = QStringLiteral("untouched");
    QVERIFY(handler.extract(data, &segments, &error));
    QCOMPARE(describe(segments), expected);
    QCOMPARE(error, QStringLiteral("untouched"));
}

void TestTextHandler::processAppends()
{
    const TextHandler handler;
    QList<Segment> segments{{QStringLiteral("line 9"), QStringLiteral("kept")}};
    QVERIFY(handler.process(QByteArray("new"), &segments, nullptr, nullptr, nullptr));
    QCOMPARE(describe(segments), (QStringList{"line 9|kept", "line 1|new"}));
}

void TestTextHandler::build_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("translations");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("no translations, no final line end") << QByteArray("a\nb") << QStringList{} << QByteArray("a\nb");
    // The list ends after the first line, so b stays as it was.
    QTest::newRow("final line end kept") << QByteArray("a\nb\n") << QStringList{"x"} << QByteArray("x\nb\n");
    QTest::newRow("mark and CR LF kept") << QByteArray("\xEF\xBB\xBFOne\r\nTwo\r\n") << QStringList{"Eins", "Zwei"}
                                         << QByteArray("\xEF\xBB\xBF" "Eins\r\nZwei\r\n");
    QTest::newRow("mixed line ends kept without translations") << QByteArray("a\nb\r\nc\n") << QStringList{}
                                                               << QByteArray("a\nb\r\nc\n");
    // The blank line before e takes no translation, so the fifth one still reaches e.
    QTest::newRow("mixed line ends kept with translations")
        << QByteArray("\xEF\xBB\xBF" "a\nb\r\nc\rd\r\n\ne") << QStringList{"A", "B", "C", "D", "E"}
        << QByteArray("\xEF\xBB\xBF" "A\nB\r\nC\rD\r\n\nE");
    QTest::newRow("lone CR line ends kept") << QByteArray("First line\rSecond line\rThird line")
                                            << QStringList{"Erste Zeile", "Zweite Zeile", "Dritte Zeile"}
                                            << QByteArray("Erste Zeile\rZweite Zeile\rDritte Zeile");
    QTest::newRow("lone CR file without translations") << QByteArray("a\r\r  b \r") << QStringList{}
                                                       << QByteArray("a\r\r  b \r");
    // Inside a translation a CR is dropped and an LF becomes a space, so the first gives 12 and
    // the second 3 4. Written as they are, they would add lines to the file.
    QTest::newRow("CR inside a translation adds no line") << QByteArray("x\ry\r") << QStringList{"1\r2", "3\r\n4"}
                                                          << QByteArray("12\r3 4\r");
    // The blanks around a word come from the original line; the translation replaces only the
    // trimmed part that extract() returns.
    QTest::newRow("indentation and trailing blanks survive") << QByteArray("  word  \n") << QStringList{"Wort"}
                                                             << QByteArray("  Wort  \n");
    QTest::newRow("translation never adds lines") << QByteArray("one\n") << QStringList{"two\nwords\r"}
                                                  << QByteArray("two words\n");
    QTest::newRow("translation is not trimmed") << QByteArray("x") << QStringList{" y "} << QByteArray(" y ");
    // An empty translation keeps the source but still uses up its place in the list, so B goes to
    // the second line. c has no entry and stays too.
    QTest::newRow("empty and missing translations keep lines") << QByteArray("a\nb\nc") << QStringList{"", "B"}
                                                               << QByteArray("a\nB\nc");
    QTest::newRow("extra translations ignored") << QByteArray("a") << QStringList{"A", "B", "C"} << QByteArray("A");
    QTest::newRow("blank lines are not counted") << QByteArray("a\n\n   \nb\n") << QStringList{"A", "B"}
                                                 << QByteArray("A\n\n   \nB\n");
    QTest::newRow("tags written literally") << QByteArray("x\n") << QStringList{"<1>y</1> &amp;"}
                                            << QByteArray("<1>y</1> &amp;\n");
    // Lines without a translation have to be copied as bytes: decoded and encoded again, E9 would
    // come back as EF BF BD.
    QTest::newRow("Windows-1252 lines without translation keep their bytes")
        << QByteArray("caf\xE9\nna\xEFve\n\x93quoted\x94\n") << QStringList{"", "naive"}
        << QByteArray("caf\xE9\nnaive\n\x93quoted\x94\n");
    // The length is given because the array holds a NUL, where a plain C string would end.
    const QByteArray invalid("\xFF\xFE\x00" "a\n\xC3", 6);
    QTest::newRow("invalid UTF-8 unchanged without translations") << invalid << QStringList{} << invalid;
    QTest::newRow("lone CR at the end kept") << QByteArray("a\nb\r") << QStringList{} << QByteArray("a\nb\r");
    QTest::newRow("lone CR at the end kept after a translation") << QByteArray("a\r\nb\r") << QStringList{"", "B"}
                                                                 << QByteArray("a\r\nB\r");
    QTest::newRow("CR only file translated") << QByteArray("a\rb\r") << QStringList{"x"} << QByteArray("x\rb\r");
    QTest::newRow("empty file") << QByteArray() << QStringList{"x"} << QByteArray();
}

void TestTextHandler::build()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, translations);
    QFETCH(QByteArray, expected);

    const TextHandler handler;
    // build() must overwrite the output, not add to it.
    QByteArray out("stale");
    QString error = QStringLiteral("untouched");
    QVERIFY(handler.build(data, translations, &out, &error));
    QCOMPARE(out, expected);
    QCOMPARE(error, QStringLiteral("untouched"));
}

void TestTextHandler::firstNonUtf8Line_data()
{
    // An expected 0 means that the whole input is UTF-8; otherwise it is the number of the first
    // bad line, counted from 1.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("expected");

    QTest::newRow("empty file") << QByteArray() << 0;
    QTest::newRow("ASCII") << QByteArray("one\ntwo\n") << 0;
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\r\n") << 0;
    QTest::newRow("NUL bytes are UTF-8") << QByteArray("a\0b\n\0", 5) << 0;
    // F4 8F BF BF is the last code point there is; a row further down tries the next value, F4 90
    // 80 80.
    QTest::newRow("four-byte character and U+10FFFF") << QByteArray("\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF") << 0;
    QTest::newRow("noncharacters are UTF-8") << QByteArray("\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90") << 0;
    // FF never occurs in UTF-8, so the byte-order mark itself is already the bad place.
    QTest::newRow("UTF-16 little endian with its mark") << QByteArray("\xFF\xFEH\0i\0\n\0", 8) << 1;
    QTest::newRow("UTF-16 big endian with its mark") << QByteArray("\xFE\xFF\0H\0i\0\n", 8) << 1;
    QTest::newRow("Latin-1 on the third line") << QByteArray("one\ntwo\ncaf\xE9\n") << 3;
    QTest::newRow("Windows-1252 quotes") << QByteArray("\x93quoted\x94") << 1;
    QTest::newRow("sequence cut short at the end") << QByteArray("ok\nab\xE2\x82") << 2;
    QTest::newRow("lead byte alone at the end") << QByteArray("ok\n\xC3") << 2;
    // C3 A9 would be one character, but the line end splits it. The line of the lead byte is
    // reported, not that of the stray A9.
    QTest::newRow("sequence cut by a line end") << QByteArray("\xC3\n\xA9") << 1;
    QTest::newRow("lone continuation byte") << QByteArray("fine\na\x80" "b") << 2;
    // Overlong forms spend more bytes than the character needs: C0 80 would be U+0000, E0 80 AF a
    // slash and F0 8F BF BF U+FFFF.
    QTest::newRow("overlong two bytes") << QByteArray("\xC0\x80") << 1;
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << 1;
    QTest::newRow("overlong four bytes") << QByteArray("\xF0\x8F\xBF\xBF") << 1;
    // ED A0 80 would be U+D800. UTF-8 has no surrogates, not even as a pair that means one
    // character in UTF-16.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << 1;
    QTest::newRow("surrogate pair encoded one by one") << QByteArray("\xED\xA0\xBD\xED\xB8\x80") << 1;
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << 1;
    QTest::newRow("five-byte form") << QByteArray("\xF8\x88\x80\x80\x80") << 1;
    QTest::newRow("lone CR ends a line") << QByteArray("a\rb\r\xE9") << 3;
    // Counting CR and LF separately would give 5 here.
    QTest::newRow("CR LF ends one line") << QByteArray("a\r\nb\r\n\xE9") << 3;
    QTest::newRow("first of several") << QByteArray("\xE9\n\xE9") << 1;
}

// Plain text is imported only as UTF-8; the line points the translator at the first bad place.
void TestTextHandler::firstNonUtf8Line()
{
    QFETCH(QByteArray, data);
    QFETCH(int, expected);
    QCOMPARE(TextHandler::firstNonUtf8Line(data), qsizetype(expected));
}

MARLOVEX_TEST_MAIN(TestTextHandler)
#include "tst_texthandler.moc"
