/*
 * Lists the images inside a document's latest version, pairs each with the replacement stored for
 * a language, and saves or removes such replacements. The two listing methods share listImages and
 * differ in whether the original bytes stay in the result or only pass through a callback.
 * Replacements are keyed by document, language and the hash of the original image, so a listing
 * supplies the origHash that saving and removing need.
 */
#include "Project.h"

#include "FormatRegistry.h"
#include "StoreHelpers.h"

#include <QFileInfo>

namespace Marlovex {

using ProjectInternal::currentUser;
using ProjectInternal::fromStoredTime;
using ProjectInternal::nowText;

namespace {

// Lists the images of the document's latest version with the stored replacements of the
// language; `visit`, when given, sees each image with its bytes, and `keepData` leaves them in
// the list.
QList<DocumentImage> listImages(const Project& project, qint64 documentId, const QString& language, bool keepData,
                                const std::function<void(const DocumentImage&)>& visit)
{
    const FormatHandler* handler = FormatRegistry::byId(project.documentFormat(documentId));
    if (!handler)
        return {};
    const QByteArray content = project.versionContent(project.latestVersionId(documentId));
    // The package is opened once for its listing; the replacements are read only when it has images.
    QList<DocumentImage> images;
    QHash<QString, DocumentImage> stored;
    // A flag of its own, since an empty hash can also mean that the read found no rows or failed;
    // without it the query would then run again for each image.
    bool storedRead = false;
    const auto readStored = [&] {
        storedRead = true;
        if (language.isEmpty())
            return;
        QSqlQuery query = project.prepare(QStringLiteral("SELECT orig_hash, name, ext, data, updated_at, author FROM "
                                                         "image_translations WHERE doc_id=? AND lang=?"));
        // When this read fails, the images are still listed, but without their replacements.
        if (!project.exec(query, {documentId, language}))
            return;
        while (query.next()) {
            DocumentImage image;
            image.replaced = true;
            image.replacementName = query.value(1).toString();
            image.replacementExt = query.value(2).toString();
            image.replacementData = query.value(3).toByteArray();
            image.updatedAt = fromStoredTime(query.value(4).toString());
            image.author = query.value(5).toString();
            stored.insert(query.value(0).toString(), image);
        }
    };
    const bool listed = handler->visitImages(
        content, DocumentImage::kMaxHeldSize, [&](const ImageInfo& info, qint64 size, const QString& sha1) {
            if (!storedRead)
                readStored();
            // Without a stored row this is a default DocumentImage. Two paths that report the same
            // hash get the same replacement.
            DocumentImage image = stored.value(sha1);
            image.path = info.path;
            image.usedIn = info.usedIn;
            image.data = info.data;
            image.size = size;
            image.origHash = sha1;
            // The visitor must run before the bytes are dropped below. It gets a reference to a
            // local, valid only during the call.
            if (visit)
                visit(image);
            if (!keepData)
                image.data.clear();
            images.append(image);
        });
    // A listing that fails part way is discarded as a whole, though visit may have seen some
    // images by then.
    return listed ? images : QList<DocumentImage>();
}

} // namespace

QList<DocumentImage> Project::documentImages(qint64 documentId, const QString& language) const
{
    return listImages(*this, documentId, language, true, {});
}

// The returned entries have empty data but keep their replacementData.
QList<DocumentImage> Project::visitDocumentImages(qint64 documentId, const QString& language,
                                                  const std::function<void(const DocumentImage&)>& visit) const
{
    return listImages(*this, documentId, language, false, visit);
}

bool Project::streamDocumentImage(qint64 documentId, const QString& path,
                                  const std::function<void(QByteArrayView)>& sink) const
{
    if (!FormatRegistry::byId(documentFormat(documentId)))
        return false;
    return FormatHandler::streamPackageEntry(versionContent(latestVersionId(documentId)), path, sink);
}

bool Project::setImageReplacement(qint64 documentId, const QString& language, const QString& origHash,
                                  const QString& fileName, const QByteArray& data)
{
    // Empty data is refused, so it cannot serve to remove a replacement; clearImageReplacement
    // does that.
    if (data.isEmpty() || language.isEmpty())
        return false;
    // A second replacement for the same document, language and hash overwrites the first. The
    // extension comes from the file name, not from the bytes: "Logo.v2.PNG" is stored with "png".
    return run(QStringLiteral("INSERT INTO image_translations(doc_id,lang,orig_hash,name,ext,data,updated_at,author) "
                              "VALUES(?,?,?,?,?,?,?,?) ON CONFLICT(doc_id,lang,orig_hash) DO UPDATE SET "
                              "name=excluded.name, ext=excluded.ext, data=excluded.data, "
                              "updated_at=excluded.updated_at, author=excluded.author"),
               {documentId, language, origHash, fileName, QFileInfo(fileName).suffix().toLower(), data, nowText(),
                currentUser()});
}

bool Project::clearImageReplacement(qint64 documentId, const QString& language, const QString& origHash)
{
    return run(QStringLiteral("DELETE FROM image_translations WHERE doc_id=? AND lang=? AND orig_hash=?"),
               {documentId, language, origHash});
}

} // namespace Marlovex
