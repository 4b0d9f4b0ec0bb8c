#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace Marlovex {

// Looks at a part's markup without building a tree: where its root start tag stands, what
// parseXml refuses before any reader sees the part, and which names XML allows.
namespace XmlMarkup {

// A part is read as QXmlStreamReader decodes it: UTF-16 or UTF-32 when a byte order mark or the
// first bytes say so, else in the encoding that the XML declaration names (when Qt knows it),
// else as UTF-8.

// The root element's start tag, from "<" to ">", decoded as the part is: the first start tag
// after the prolog (XML declaration, white space, comments, processing instructions and a
// document type declaration with its internal subset). Empty when the prolog does not end in one.
QString rootStartTag(QByteArrayView data);

// A start tag as the part's text has it: its name, its attributes and namespace declarations
// with the values a reader reads, and where each declaration stands in the tag.
struct StartTag
{
    struct Attribute
    {
        QString name;
        QString value;
    };
    struct Declaration
    {
        QString prefix;
        QString uri;
        qsizetype start; // of the blank before it
        qsizetype end;   // just past its closing quote
    };

    QString text;
    QString name;
    QList<Attribute> attributes;
    QList<Declaration> declarations;
    bool empty = false;
    // Whether every value reads as it stands, so that the tag can be copied.
    bool copyable = true;
};

// Reads a start tag "<name a='v' ...>" or "<name .../>"; false when the text is not one. A value
// that cannot be read without a document type declaration (a reference to another entity than
// the five that XML predefines) makes the tag not copyable, and such a declaration is left out.
bool readStartTag(const QString& text, StartTag* tag);

// What a tree says of its root element: qualified name, prefix and namespace, and those of each
// attribute with its value.
struct TreeRoot
{
    struct Attribute
    {
        QString name;
        QString prefix;
        QString namespaceUri;
        QString value;
    };
    QString name;
    QString prefix;
    QString namespaceUri;
    QList<Attribute> attributes;
};

// Whether the tag, copied, reads as that root: every value readable, the same qualified name and
// namespace, the same attributes (in any order) with the same values and namespaces.
bool describes(const StartTag& tag, const TreeRoot& root);
// The tag's declarations to write on the root when it is written from the tree: all but one of
// the prefix xml, a repeated prefix, one with an empty namespace, and one that would rebind a
// prefix that the root's own name or attributes use with another namespace.
QList<StartTag::Declaration> declarationsFor(const StartTag& tag, const TreeRoot& root);
// The tag's text without a declaration of the prefix xml (XML binds it itself).
QString withoutXmlDeclaration(const StartTag& tag);

// What the markup holds that parseXml refuses before reading: a document type declaration
// anywhere (outside comments, instructions and CDATA), or an element with more than
// kMaxXmlAttributes attributes (namespace declarations included). Linear in the part's size.
// False, with the English message and the line (from 1) where the refused markup starts.
bool acceptable(QByteArrayView data, QString* message, qint64* line);

// Names as XML 1.0 (fifth edition) and Namespaces in XML define them: a name, a name without a
// colon, and a qualified name (one without a colon, or two such joined by one colon).
bool isName(QStringView name);
bool isNcName(QStringView name);
bool isQualifiedName(QStringView name);

// The fixed English messages of these refusals, which the readers share.
QString documentTypeMessage();
QString tooManyAttributesMessage();
QString forbiddenNameMessage();
QString declaredTwiceMessage(QStringView prefix);

} // namespace XmlMarkup

} // namespace Marlovex
