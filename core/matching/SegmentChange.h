#pragma once

namespace Marlovex {

// Code of a segment against the previous version of its document (segments.change).
namespace SegmentChange {
enum Code : int {
    Unchanged = 0,
    Modified = 1,
    New = 2,
};
} // namespace SegmentChange

} // namespace Marlovex
