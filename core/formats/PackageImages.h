#pragma once

#include "FormatHandler.h"
#include "ZipArchive.h"

#include <QHash>
#include <QList>
#include <QString>

namespace Marlovex {

// The pictures inside Word and OpenDocument packages, found and patched by plain text search in
// the UTF-8 part texts.
namespace PackageImages {

// Indices of the Word content parts: word/document.xml first, then headers, footers, footnotes
// and endnotes by name.
QList<int> docxContentParts(const QList<ZipEntry>& entries);
// Whether an entry name is one of those Word content parts.
bool isDocxContentPart(const QString& name);
// The embedded images that the Word content parts use, each once, in order of first use.
QList<ImageInfo> docxImages(const QList<ZipEntry>& entries);
// The images that draw:image elements of content.xml link to, each once.
QList<ImageInfo> odtImages(const QList<ZipEntry>& entries);
// Puts the replacement bytes into the package; an image whose replacement has another suffix is
// renamed, and the references and declared types are patched the Word or the OpenDocument way.
void replace(QList<ZipEntry>& entries, const QHash<QString, ImageReplacement>& replacements, bool isOpenDocument);
// Whether listing or replacing images reads the entry of this name as text (relationships,
// content types and content parts of Word; content, styles and manifest of OpenDocument).
bool readsEntry(const QString& name, bool isOpenDocument);
// The MIME type of an image suffix (any case); "application/octet-stream" when unknown.
QString mimeForExtension(const QString& suffix);

} // namespace PackageImages

} // namespace Marlovex
