#pragma once

#include <QByteArray>

class QDomDocument;

namespace Marlovex {

class XmlDocument;

// The UTF-8 bytes of a changed part: the root start tag of `parsedBytes` (when given; found after
// their prolog and decoded as they are) is restored while it still says what the tree's root is,
// else the root is written from the tree with that tag's namespace declarations; the namespace
// declarations that the DOM writer repeats on descendants are removed.
QByteArray serializeXml(const QDomDocument& doc, const QByteArray& parsedBytes);
// The same for the compact DOM the package handlers work on.
QByteArray serializeXml(const XmlDocument& doc, const QByteArray& parsedBytes);

} // namespace Marlovex
