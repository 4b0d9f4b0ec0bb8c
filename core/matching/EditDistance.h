#pragma once

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace Marlovex {

namespace EditDistanceSteps {

// Drops the elements that the two sequences share at their start and at their end.
template<typename T>
inline void dropCommonEnds(const T*& a, int& lengthA, const T*& b, int& lengthB)
{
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
}

// Diagonal transition (Ukkonen; Myers): for d = 0, 1, 2, ... it keeps, on every diagonal
// k = j - i of the table, the furthest row that a cost of d reaches, and slides along runs of
// equal elements for free. The work follows the number of differences, not the lengths: two long
// texts with a few edits anywhere cost little more than one pass over them. Only diagonals from
// which the last cell is still within maxDistance are visited, so a bound also narrows the band.
// For sequences of n and m elements, neither empty; beyond maxDistance it gives maxDistance + 1.
template<typename T>
inline int diagonalDistance(const T* a, int n, const T* b, int m, int maxDistance)
{
    // The distance never exceeds the longer length; a larger bound only widens the band.
    const int bound = std::min(maxDistance, std::max(n, m));
    const int target = m - n;
    // Rows reached per diagonal, for the diagonals the search can touch (one spare on each side).
    // A value left from an earlier step is still a reachable cell, so it need not be cleared.
    constexpr int kUnreached = std::numeric_limits<int>::min() / 2;
    const int firstDiagonal = std::max(-n, -bound) - 1;
    const int lastDiagonal = std::min(m, bound) + 1;
    thread_local std::vector<int> rows;
    rows.assign(size_t(lastDiagonal - firstDiagonal) + 1, kUnreached);
    int* furthest = rows.data() - firstDiagonal;

    const auto slide = [a, b, n, m](int k, int i) {
        while (i < n && i + k < m && a[i] == b[i + k])
            ++i;
        return i;
    };
    furthest[0] = slide(0, 0);
    for (int d = 1; d <= bound; ++d) {
        const int slack = bound - d;
        const int low = std::max({-d, -n, target - slack});
        const int high = std::min({d, m, target + slack});
        int left = furthest[low - 1];
        for (int k = low; k <= high; ++k) {
            const int here = furthest[k];
            // Substitution along the diagonal, insertion from the left, deletion from above.
            int i = std::max({here + 1, left, furthest[k + 1] + 1});
            // Past the end of either text the furthest cell is the diagonal's last one, which is
            // next to a reached cell and so within one more edit.
            i = std::min({i, n, m - k});
            furthest[k] = slide(k, i);
            left = here;
        }
        if (low <= target && target <= high && furthest[target] >= n)
            return d;
    }
    return maxDistance + 1;
}

} // namespace EditDistanceSteps

// Levenshtein distance between a and b when it is at most maxDistance; any larger distance
// comes back as maxDistance + 1. The shared start and end cost nothing; the rest goes through
// the diagonal transition above.
template<typename T>
int boundedEditDistance(const T* a, int lengthA, const T* b, int lengthB, int maxDistance)
{
    const int tooFar = maxDistance + 1;
    if (maxDistance < 0)
        return tooFar;
    if (std::abs(lengthA - lengthB) > maxDistance)
        return tooFar;
    EditDistanceSteps::dropCommonEnds(a, lengthA, b, lengthB);
    if (lengthA == 0 || lengthB == 0)
        return std::min(std::max(lengthA, lengthB), tooFar);
    return EditDistanceSteps::diagonalDistance(a, lengthA, b, lengthB, maxDistance);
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
