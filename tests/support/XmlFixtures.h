#pragma once

#include <QByteArray>

namespace TestSupport {

// Elements <a> nested `depth` deep around one text.
QByteArray nestedElements(int depth);

// Rows of parts every XML reader refuses, with the start of its message: columns "bytes"
// (QByteArray) and "prefix" (QString), added by the caller.
void addRefusedPartRows();

} // namespace TestSupport
