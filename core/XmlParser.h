#pragma once

#include <QByteArray>
#include <QString>

class QXmlStreamReader;

namespace Marlovex {

class XmlDocument;

// Builds the compact DOM from a part's bytes. parseXml tries `parseFast` first and hands every
// input it gives up on to `parseWithReader`, so results, accepted inputs and error texts are the
// reader's; the tests compare both paths.
class XmlParser
{
public:
    XmlParser() = delete;

    // One pass over UTF-8 without a document type declaration. False, with `doc` untouched, for
    // anything it does not fully understand: other encodings, a DOCTYPE, malformed or forbidden
    // characters, any well-formedness or namespace error, nesting deeper than kMaxXmlDepth.
    static bool parseFast(const QByteArray& data, XmlDocument& doc);
    // The same tree through QXmlStreamReader, for every input; fails with "XML error in line %1: %2".
    static bool parseWithReader(const QByteArray& data, XmlDocument& doc, QString* error);
    // The XML declaration as the DOM keeps it: the data of a processing instruction named xml.
    static QString declarationData(const QXmlStreamReader& reader, const QByteArray& data);
};

} // namespace Marlovex
