/*
 * Supplies the defaults for formats without images, and turns the one shared process call into two
 * directions: extract passes a segment list and no translations, build the reverse.
 */
#include "FormatHandler.h"

namespace Marlovex {

QList<ImageInfo> FormatHandler::images(const QByteArray&) const
{
    return {};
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
    // Leftover segments would shift the positions by which translations are matched.
    segments->clear();
    return process(data, segments, nullptr, nullptr, error);
}

bool FormatHandler::build(const QByteArray& data, const QStringList& translations, QByteArray* out,
                          QString* error) const
{
    return process(data, nullptr, &translations, out, error);
}

} // namespace Marlovex
