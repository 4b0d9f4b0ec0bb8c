#pragma once

namespace Marlovex {

// Translation status, stored as its integer value.
enum Status : int {
    Untranslated = 0,
    Draft = 1,
    NeedsReview = 2,
    Confirmed = 3,
    NotTranslatable = 4,
};

// Code of a segment against the previous version of its document (segments.change).
namespace SegmentChange {
enum Code : int {
    Unchanged = 0,
    Modified = 1,
    New = 2,
};
} // namespace SegmentChange

} // namespace Marlovex
