#include "Project.h"

#include "FormatRegistry.h"
#include "StoreHelpers.h"

#include <QFileInfo>

namespace Marlovex {

using ProjectInternal::currentUser;
using ProjectInternal::fromStoredTime;
using ProjectInternal::hexHash;
using ProjectInternal::nowText;

QList<DocumentImage> Project::documentImages(qint64 documentId, const QString& language) const
{
    const FormatHandler* handler = FormatRegistry::byId(documentFormat(documentId));
    if (!handler)
        return {};
    const QList<ImageInfo> infos = handler->images(versionContent(latestVersionId(documentId)));
    if (infos.isEmpty())
        return {};

    QHash<QString, DocumentImage> stored;
    if (!language.isEmpty()) {
        QSqlQuery query = prepare(QStringLiteral("SELECT orig_hash, name, ext, data, updated_at, author FROM "
                                                 "image_translations WHERE doc_id=? AND lang=?"));
        if (exec(query, {documentId, language})) {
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
        }
    }

    QList<DocumentImage> images;
    images.reserve(infos.size());
    for (const ImageInfo& info : infos) {
        const QString origHash = hexHash(info.data, QCryptographicHash::Sha1);
        DocumentImage image = stored.value(origHash);
        image.path = info.path;
        image.usedIn = info.usedIn;
        image.data = info.data;
        image.origHash = origHash;
        images.append(image);
    }
    return images;
}

bool Project::setImageReplacement(qint64 documentId, const QString& language, const QString& origHash,
                                  const QString& fileName, const QByteArray& data)
{
    if (data.isEmpty() || language.isEmpty())
        return false;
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
