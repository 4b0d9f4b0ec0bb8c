#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Marlovex {

// One piece of translatable text as a handler sees it.
struct Segment
{
    QString location;
    QString source;
};

// New content for one image inside a package, keyed by the image's entry name.
struct ImageReplacement
{
    QByteArray data;
    QString ext;
};

// One image inside a package.
struct ImageInfo
{
    QString path;
    QString usedIn;
    QByteArray data;
};

// One image as FormatHandler::visitImages() hands it over: `image.data` holds its bytes only when
// they were held (see there), `size` is their number and `sha1` their SHA-1 digest in lower-case
// hexadecimal.
using ImageVisitor = std::function<void(const ImageInfo& image, qint64 size, const QString& sha1)>;

// A stateless handler of one document format. Extraction and rebuilding are one walk over the
// document, so the i-th segment extracted is the one that translation i replaces.
class FormatHandler
{
public:
    virtual ~FormatHandler() = default;

    virtual QString id() const = 0;
    virtual QString displayName() const = 0;
    virtual QStringList extensions() const = 0;
    virtual QList<ImageInfo> images(const QByteArray& data) const;
    // The images of images(), in the same order, inflated one at a time: each is hashed while it
    // is inflated and handed to `visit` with its bytes when there are at most `maxHeld` of them,
    // else with none; no image is held after its call. False when images() would find no package
    // (nothing is visited then) or when an image could not be inflated after all.
    virtual bool visitImages(const QByteArray& data, qint64 maxHeld, const ImageVisitor& visit) const;
    virtual bool replaceImages(const QByteArray& data, const QHash<QString, ImageReplacement>& replacements,
                               QByteArray* out, QString* error) const;
    virtual bool process(const QByteArray& data, QList<Segment>* segments, const QStringList* translations,
                         QByteArray* out, QString* error) const = 0;
    // build() followed by replaceImages() for the images whose original bytes have a SHA-1
    // (lower-case hexadecimal) that is a key of `byContentHash`; packages do both in one pass.
    // `segments`, when given, receives the segments that the same pass read.
    virtual bool buildWithImages(const QByteArray& data, const QStringList& translations,
                                 const QHash<QString, ImageReplacement>& byContentHash, QByteArray* out,
                                 QString* error, QList<Segment>* segments = nullptr) const;

    bool extract(const QByteArray& data, QList<Segment>* segments, QString* error) const;
    bool build(const QByteArray& data, const QStringList& translations, QByteArray* out, QString* error) const;

    // The bytes of one entry of a ZIP package; empty when there is no such entry.
    static QByteArray packageEntry(const QByteArray& data, const QString& name);
    // Hands the bytes of one entry of a ZIP package to `sink` in chunks, inflated on the way and
    // never held whole; false when there is no such entry or its bytes are damaged (the sink may
    // have had some of them by then).
    static bool streamPackageEntry(const QByteArray& data, const QString& name,
                                   const std::function<void(QByteArrayView chunk)>& sink);
};

} // namespace Marlovex

// Lists of them grow by realloc, in place, not by copying every element while both copies live.
Q_DECLARE_TYPEINFO(Marlovex::Segment, Q_RELOCATABLE_TYPE);
