#include "FormatRegistry.h"

#include "DocxHandler.h"
#include "OdtHandler.h"
#include "TextHandler.h"

#include <QFileInfo>

namespace Marlovex {

namespace {

// Registry order: Word, OpenDocument text, plain text.
const QList<const FormatHandler*>& handlers()
{
    static const DocxHandler docx;
    static const OdtHandler odt;
    static const TextHandler text;
    static const QList<const FormatHandler*> list{&docx, &odt, &text};
    return list;
}

} // namespace

const FormatHandler* FormatRegistry::byId(const QString& id)
{
    for (const FormatHandler* handler : handlers()) {
        if (handler->id() == id)
            return handler;
    }
    return nullptr;
}

const FormatHandler* FormatRegistry::forFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const FormatHandler* handler : handlers()) {
        if (handler->extensions().contains(suffix))
            return handler;
    }
    return nullptr;
}

QString FormatRegistry::openFileFilter()
{
    QStringList all;
    QStringList entries;
    for (const FormatHandler* handler : handlers()) {
        QStringList patterns;
        for (const QString& ext : handler->extensions())
            patterns << QStringLiteral("*.") + ext;
        all << patterns;
        entries << QStringLiteral("%1 (%2)").arg(handler->displayName(), patterns.join(QLatin1Char(' ')));
    }
    entries.prepend(QStringLiteral("Supported documents (%1)").arg(all.join(QLatin1Char(' '))));
    return entries.join(QStringLiteral(";;"));
}

} // namespace Marlovex
