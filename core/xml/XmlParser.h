#pragma once

#include "XmlHelpers.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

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
    // characters, any well-formedness or namespace error, nesting deeper than kMaxXmlDepth, more
    // than kMaxXmlAttributes attributes on one element.
    static bool parseFast(const QByteArray& data, XmlDocument& doc);
    // The same tree through QXmlStreamReader, for every input; fails with "XML error in line %1: %2".
    static bool parseWithReader(const QByteArray& data, XmlDocument& doc, QString* error);
    // The XML declaration as the DOM keeps it: the data of a processing instruction named xml.
    static QString declarationData(const QXmlStreamReader& reader, const QByteArray& data);

    // Runs QXmlStreamReader over the part and hands its nodes to `tree`, which offers
    // instruction(target, data), startElement(reader), endElement(), characters(reader) (only
    // inside the root element) and comment(text). Fails with "XML error in line %1: %2".
    // Refused before the reader starts: a document type declaration anywhere, so that no entity
    // is ever expanded, and an element with more than kMaxXmlAttributes attributes, whose
    // duplicate check in the reader compares every pair. Refused while reading: names and
    // namespace declarations that XML forbids but the reader lets through.
    template<typename Tree>
    static bool read(const QByteArray& data, Tree& tree, QString* error)
    {
        if (!acceptableMarkup(data, error))
            return false;
        QXmlStreamReader reader(data);
        reader.setNamespaceProcessing(true);
        int depth = 0;
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartDocument:
                if (!reader.documentVersion().isEmpty())
                    tree.instruction(QStringLiteral("xml"), declarationData(reader, data));
                break;
            case QXmlStreamReader::DTD:
                refuse(reader, depth);
                break;
            case QXmlStreamReader::StartElement:
                if (refuse(reader, depth))
                    break;
                tree.startElement(reader);
                ++depth;
                break;
            case QXmlStreamReader::EndElement:
                tree.endElement();
                --depth;
                break;
            case QXmlStreamReader::Characters:
                // Text outside the root element is only white space; it is not kept.
                if (depth > 0)
                    tree.characters(reader);
                break;
            case QXmlStreamReader::Comment:
                tree.comment(reader.text().toString());
                break;
            case QXmlStreamReader::ProcessingInstruction:
                if (refuse(reader, depth))
                    break;
                tree.instruction(reader.processingInstructionTarget().toString(),
                                 reader.processingInstructionData().toString());
                break;
            default:
                break;
            }
        }
        if (!reader.hasError())
            return true;
        if (error)
            *error = QStringLiteral("XML error in line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }

private:
    // False, with the error text, for what the part's markup holds that is refused before reading.
    static bool acceptableMarkup(const QByteArray& data, QString* error);
    // Raises the reader's error, and returns true, when its current token is refused: a document
    // type declaration, an element nested deeper than kMaxXmlDepth (`depth` elements are open),
    // a name that XML does not allow in a start tag or processing instruction, a prefix declared
    // twice on one element.
    static bool refuse(QXmlStreamReader& reader, int depth);
    // The refusal of the reader's current start tag or processing instruction; empty when none.
    static QString forbiddenIn(const QXmlStreamReader& reader);
};

} // namespace Marlovex
