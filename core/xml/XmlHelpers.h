#pragma once

#include "XmlWriter.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QDomDocument;
class QDomNode;

namespace Marlovex {

class XmlDocument;
class XmlElement;
class XmlNode;

// Parses a part with namespace processing, keeping every text node (white space only included),
// CDATA sections, comments and processing instructions. Fails with "XML error in line %1: %2",
// also for what Word and OpenDocument parts never hold: a document type declaration, nesting
// deeper than kMaxXmlDepth, more than kMaxXmlAttributes attributes on one element.
bool parseXml(const QByteArray& data, QDomDocument* doc, QString* error);
// The same for the compact DOM the package handlers work on.
bool parseXml(const QByteArray& data, XmlDocument& doc, QString* error);
// True when the node is an element with exactly this namespace URI and local name.
bool isElement(const QDomNode& node, const QString& namespaceUri, const char* localName);
bool isElement(const XmlNode& node, const QString& namespaceUri, const char* localName);
// Whether an element below `node` passes `test`.
bool hasDescendantElement(const XmlNode& node, const std::function<bool(const XmlElement&)>& test);
// Whether a document property's text is worth translating (has a letter, is no id or address).
bool isTranslatablePropertyValue(const QString& value);

// The text without the characters that XML 1.0 forbids (C0 controls other than TAB, LF and CR,
// U+FFFE, U+FFFF and unpaired surrogates), so that a written part always parses. Callers that
// give U+000B and U+000C a meaning (a line break) handle them before.
QString withoutXmlForbidden(const QString& text);

// Deepest element nesting that parseXml accepts.
constexpr int kMaxXmlDepth = 256;
// Most attributes of one element, namespace declarations included, that parseXml accepts. Word
// and LibreOffice write a few dozen at most (the root's namespace declarations). A part with more
// is refused before QXmlStreamReader sees it: the reader's duplicate check compares every pair,
// so its time per attribute grows with this bound. At 1,000, a 9 MB part of elements at the
// bound takes about 3 s on the reader's path; at 10,000 it took 33 s.
constexpr int kMaxXmlAttributes = 1000;

} // namespace Marlovex
