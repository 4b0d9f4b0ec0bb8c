#pragma once

#include <QList>
#include <QString>

namespace Marlovex {

// Numbered inline tags in segment texts: <1>bold</1>. The only code that reads the tag syntax.
namespace InlineTags {

// One stretch of a tagged text with one formatting.
struct Piece
{
    int tag = 0;  // innermost tag still open over the stretch; 0 outside every tag
    QString text; // never empty
};

// The text split into pieces; neighbouring pieces always differ in their tag.
QList<Piece> parse(const QString& text);
// The text without any tag tokens.
QString stripped(const QString& text);
// Whether both texts hold the same tag tokens, in any order.
bool consistent(const QString& a, const QString& b);
// The translation with line feeds added at its start and end so that it has at least as many
// there as the source.
QString keepEdgeBreaks(const QString& source, const QString& translation);

} // namespace InlineTags

} // namespace Marlovex
