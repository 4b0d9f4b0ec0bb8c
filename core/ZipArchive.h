#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QDomDocument;
class QDomNode;

namespace Marlovex {

// One entry of a package. A name ending in "/" is a directory entry (empty data); it is kept
// so that a rewritten package has the same folders as the original.
struct ZipEntry
{
    QString name;
    QByteArray data;
};

// A ZIP package as a plain list of entries in archive order.
class ZipArchive
{
public:
    ZipArchive() = delete;

    // Appends the package's entries; false with "The file is not a valid ZIP container." when the
    // bytes are no archive, are damaged, encrypted, hold duplicate names or exceed the size limits.
    static bool read(const QByteArray& data, QList<ZipEntry>* entries, QString* error);
    // A new archive of the entries in list order: "mimetype" stored, everything else deflated.
    // Empty when the list cannot form an archive (an empty or repeated name).
    static QByteArray write(const QList<ZipEntry>& entries);
    // Index of the first entry named exactly `name`, or -1.
    static int indexOf(const QList<ZipEntry>& entries, const QString& name);

    static constexpr int kMaxEntries = 10000;
    static constexpr qint64 kMaxEntrySize = qint64(256) * 1024 * 1024;
    static constexpr qint64 kMaxTotalSize = qint64(1024) * 1024 * 1024;
};

// Parses a part with namespace processing, keeping every text node (white space only included),
// CDATA sections, comments and processing instructions. Fails with "XML error in line %1: %2".
bool parseXml(const QByteArray& data, QDomDocument* doc, QString* error);
// The UTF-8 bytes of a changed part: the root start tag of `parsedBytes` (when given) is restored
// and the namespace declarations that the DOM writer repeats on descendants are removed.
QByteArray serializeXml(const QDomDocument& doc, const QByteArray& parsedBytes);
// True when the node is an element with exactly this namespace URI and local name.
bool isElement(const QDomNode& node, const QString& namespaceUri, const char* localName);
// Whether a document property's text is worth translating (has a letter, is no id or address).
bool isTranslatablePropertyValue(const QString& value);

// The text without the characters that XML 1.0 forbids (C0 controls other than TAB, LF and CR,
// U+FFFE, U+FFFF and unpaired surrogates), so that a written part always parses. Callers that
// give U+000B and U+000C a meaning (a line break) handle them before.
QString withoutXmlForbidden(const QString& text);

// Deepest element nesting that parseXml accepts.
constexpr int kMaxXmlDepth = 256;

} // namespace Marlovex
