#pragma once

#include "SegmentChange.h"

namespace Marlovex {

// Translation status, stored as its integer value.
enum Status : int {
    Untranslated = 0,
    Draft = 1,
    NeedsReview = 2,
    Confirmed = 3,
    NotTranslatable = 4,
};

} // namespace Marlovex
