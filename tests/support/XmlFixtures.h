#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QDomDocument;
class QDomNode;

namespace Marlovex {
class XmlNode;
}

namespace TestSupport {

// The children of a node as one line of text, for comparing trees: an element as
// <{namespace}local[qualified] attributes>children</>, its attributes as {namespace}name[qualified]=value
// sorted, and [text:...], [cdata:...], [comment:...] and [pi:target data] for the other nodes.
// The same text from either DOM for the same tree.
QString xmlTree(const QDomNode& node);
QString xmlTree(const Marlovex::XmlNode& node);

// The same without the qualified names: trees that bind other prefixes to the same namespaces
// compare equal. <{namespace}local attributes>, {namespace}name=value.
QString xmlTreeByNamespace(const QDomNode& node);

// The part parsed into a QDomDocument; an empty document, with the error as a warning, when it
// does not parse.
QDomDocument qdom(const QByteArray& bytes);

// The namespace declarations of a part's root start tag as a conforming reader reads them, sorted
// ("prefix=uri"); a reader's error instead when it has no root.
QStringList rootDeclarations(const QByteArray& part);

// Elements <a> nested `depth` deep around one text.
QByteArray nestedElements(int depth);

// Rows of parts every XML reader refuses, with the start of its message: columns "bytes"
// (QByteArray) and "prefix" (QString), added by the caller.
void addRefusedPartRows();

} // namespace TestSupport
