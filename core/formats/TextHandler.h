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
};

} // namespace Marlovex
