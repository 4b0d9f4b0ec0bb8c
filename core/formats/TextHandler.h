#pragma once

#include "FormatHandler.h"

namespace Marlovex {

// Plain text: one segment per line that holds text; LF, CR LF and a lone CR all end a line, and
// every line is written back with its own line end.
class TextHandler : public FormatHandler
{
public:
    QString id() const override;
    QString displayName() const override;
    QStringList extensions() const override;
    bool process(const QByteArray& data, QList<Segment>* segments, const QStringList* translations,
                 QByteArray* out, QString* error) const override;

    // The largest plain-text file an import admits. Every two bytes can be a line of its own, and
    // a segment takes up to about a kilobyte of memory while a new version is matched against the
    // old one: a file of this size stays within 1 GB whatever its lines.
    static constexpr qint64 kMaxImportSize = 1500000;

    // The number (from 1) of the first line that is not UTF-8 (overlong forms, surrogates and a
    // sequence cut short count as not), 0 when the whole text is. The import admits UTF-8 only;
    // reading and rebuilding accept any bytes, so that a file stored before keeps exporting.
    static qsizetype firstNonUtf8Line(const QByteArray& data);
};

} // namespace Marlovex
