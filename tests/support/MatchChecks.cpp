/*
 * Compares two suggestion lists position by position; lists of unequal length differ at once,
 * which keeps every index valid in both.
 */
#include "MatchChecks.h"

namespace TestSupport {

bool sameMatches(const QList<Marlovex::TmMatch>& a, const QList<Marlovex::TmMatch>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).source != b.at(i).source || a.at(i).target != b.at(i).target || a.at(i).score != b.at(i).score
            || a.at(i).fromGlobal != b.at(i).fromGlobal)
            return false;
    }
    return true;
}

} // namespace TestSupport
