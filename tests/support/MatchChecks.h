#pragma once

#include "Project.h"

#include <QList>

namespace TestSupport {

// Whether two suggestion lists are the same to the last bit: sources, targets, exact scores and
// origins, in order.
bool sameMatches(const QList<Marlovex::TmMatch>& a, const QList<Marlovex::TmMatch>& b);

} // namespace TestSupport
