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
    // characters, any well-formedness or namespace error, nesting deeper than kMaxXmlDepth.
    static bool parseFast(const QByteArray& data, XmlDocument& doc);
    // The same tree through QXmlStreamReader, for every input; fails with "XML error in line %1: %2".
    static bool parseWithReader(const QByteArray& data, XmlDocument& doc, QString* error);
    // The XML declaration as the DOM keeps it: the data of a processing instruction named xml.
    static QString declarationData(const QXmlStreamReader& reader, const QByteArray& data);

    // Runs QXmlStreamReader over the part and hands its nodes to `tree`, which offers
    // instruction(target, data), startElement(reader), endElement(), characters(reader) (only
    // inside the root element) and comment(text). Fails with "XML error in line %1: %2".
    template<typename Tree>
    static bool read(const QByteArray& data, Tree& tree, QString* error)
    {
        QXmlStreamReader reader(data);
        reader.setNamespaceProcessing(true);
        int depth = 0;
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartDocument:
                if (!reader.documentVersion().isEmpty())
                    tree.instruction(QStringLiteral("xml"), declarationData(reader, data));
                break;
            case QXmlStreamReader::StartElement:
                if (depth >= kMaxXmlDepth) {
                    reader.raiseError(QStringLiteral("Elements are nested more than %1 levels deep.").arg(kMaxXmlDepth));
                    break;
                }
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
};

} // namespace Marlovex
