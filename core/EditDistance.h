#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Marlovex {

// Levenshtein distance between a and b when it is at most maxDistance; any larger distance
// comes back as maxDistance + 1. Only the band of cells within maxDistance of the diagonal is
// computed, and the computation stops as soon as a whole row exceeds the bound: the distance
// never falls below the smallest cell of any row.
template<typename T>
int boundedEditDistance(const T* a, int lengthA, const T* b, int lengthB, int maxDistance)
{
    const int tooFar = maxDistance + 1;
    if (maxDistance < 0)
        return tooFar;
    if (std::abs(lengthA - lengthB) > maxDistance)
        return tooFar;
    while (lengthA > 0 && lengthB > 0 && *a == *b) {
        ++a;
        ++b;
        --lengthA;
        --lengthB;
    }
    while (lengthA > 0 && lengthB > 0 && a[lengthA - 1] == b[lengthB - 1]) {
        --lengthA;
        --lengthB;
    }
    if (lengthA == 0 || lengthB == 0)
        return std::min(std::max(lengthA, lengthB), tooFar);

    thread_local std::vector<int> previousRow;
    thread_local std::vector<int> currentRow;
    previousRow.assign(size_t(lengthB) + 1, tooFar);
    currentRow.assign(size_t(lengthB) + 1, tooFar);
    int* previous = previousRow.data();
    int* current = currentRow.data();
    for (int j = 0; j <= std::min(lengthB, maxDistance); ++j)
        previous[j] = j;
    for (int i = 1; i <= lengthA; ++i) {
        const int low = std::max(1, i - maxDistance);
        const int high = std::min(lengthB, i + maxDistance);
        current[low - 1] = low == 1 ? std::min(i, tooFar) : tooFar;
        int rowMinimum = current[low - 1];
        const T element = a[i - 1];
        for (int j = low; j <= high; ++j) {
            int value = previous[j - 1] + (element == b[j - 1] ? 0 : 1);
            value = std::min(value, current[j - 1] + 1);
            value = std::min(value, previous[j] + 1);
            value = std::min(value, tooFar);
            current[j] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        if (high < lengthB)
            current[high + 1] = tooFar;
        if (rowMinimum > maxDistance)
            return tooFar;
        std::swap(previous, current);
    }
    return std::min(previous[lengthB], tooFar);
}

// The largest edit distance that can still give a score of at least needed over sequences whose
// longer one has the given length; one more than strictly required, so that rounding never
// loses a candidate (the caller compares the exact score afterwards).
inline int distanceAllowance(double needed, int longest)
{
    if (!(needed > 0.0))
        return longest;
    const double allowance = (1.0 - needed) * double(longest);
    if (allowance < 0.0)
        return 0;
    return std::min(longest, int(allowance) + 1);
}

} // namespace Marlovex
