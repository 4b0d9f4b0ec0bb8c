#include "FormatHandler.h"

#include <QCryptographicHash>

namespace Marlovex {

QList<ImageInfo> FormatHandler::images(const QByteArray&) const
{
    return {};
}

bool FormatHandler::visitImages(const QByteArray& data, qint64 maxHeld, const ImageVisitor& visit) const
{
    for (const ImageInfo& image : images(data)) {
        const QString sha1 =
            QString::fromLatin1(QCryptographicHash::hash(image.data, QCryptographicHash::Sha1).toHex());
        const qint64 size = image.data.size();
        if (visit)
            visit(size <= maxHeld ? image : ImageInfo{image.path, image.usedIn, {}}, size, sha1);
    }
    return true;
}

bool FormatHandler::replaceImages(const QByteArray& data, const QHash<QString, ImageReplacement>&, QByteArray* out,
                                  QString*) const
{
    if (!out)
        return false;
    *out = data;
    return true;
}

bool FormatHandler::extract(const QByteArray& data, QList<Segment>* segments, QString* error) const
{
    if (!segments)
        return false;
    segments->clear();
    return process(data, segments, nullptr, nullptr, error);
}

bool FormatHandler::build(const QByteArray& data, const QStringList& translations, QByteArray* out,
                          QString* error) const
{
    return process(data, nullptr, &translations, out, error);
}

bool FormatHandler::buildWithImages(const QByteArray& data, const QStringList& translations,
                                    const QHash<QString, ImageReplacement>& byContentHash, QByteArray* out,
                                    QString* error, QList<Segment>* segments) const
{
    if (!out)
        return false;
    QByteArray built;
    if (!process(data, segments, &translations, &built, error))
        return false;
    QHash<QString, ImageReplacement> replacements;
    if (!byContentHash.isEmpty()) {
        for (const ImageInfo& image : images(data)) {
            const QString hash = QString::fromLatin1(QCryptographicHash::hash(image.data, QCryptographicHash::Sha1).toHex());
            const auto it = byContentHash.constFind(hash);
            if (it != byContentHash.cend())
                replacements.insert(image.path, it.value());
        }
    }
    if (replacements.isEmpty()) {
        *out = built;
        return true;
    }
    return replaceImages(built, replacements, out, error);
}

} // namespace Marlovex
