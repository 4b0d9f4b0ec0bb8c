#pragma once

#include <QString>
#include <QStringList>

namespace Marlovex {

// A text prepared once for scoring, so that one text can be scored against many others.
struct SimilarityText
{
    SimilarityText(const QString& text = QString());

    QString text;
    QString lower;
    QStringList tokens;
};

// How alike two texts are, from 0 to 1; exactly 1 only for identical texts, otherwise at most 0.99.
double similarity(const SimilarityText& a, const SimilarityText& b);
double similarity(const QString& a, const QString& b);

} // namespace Marlovex
