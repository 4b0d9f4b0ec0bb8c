#include "XmlFixtures.h"

#include "XmlHelpers.h"

#include <QtTest>

namespace TestSupport {

QByteArray nestedElements(int depth)
{
    return QByteArray("<a>").repeated(depth) + "x" + QByteArray("</a>").repeated(depth);
}

void addRefusedPartRows()
{
    QTest::newRow("empty") << QByteArray() << QStringLiteral("XML error in line 1: ");
    QTest::newRow("mismatched tag") << QByteArray("<a>\n<b>\n</a>") << QStringLiteral("XML error in line 3: ");
    QTest::newRow("unbound prefix") << QByteArray("<x:a/>") << QStringLiteral("XML error in line 1: ");
    QTest::newRow("too deep") << nestedElements(Marlovex::kMaxXmlDepth + 1) << QStringLiteral("XML error in line 1: ");
    QTest::newRow("entity bomb")
        << QByteArray("<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]><r>&e;</r>")
        << QStringLiteral("XML error in line 1: ");
}

} // namespace TestSupport
