#pragma once

#include "FormatHandler.h"

namespace Marlovex {

// The fixed list of handlers: Word, OpenDocument text, plain text.
class FormatRegistry
{
public:
    FormatRegistry() = delete;

    static const FormatHandler* byId(const QString& id);
    static const FormatHandler* forFile(const QString& path);
    static QString openFileFilter();
};

} // namespace Marlovex
