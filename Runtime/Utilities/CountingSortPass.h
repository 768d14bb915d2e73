#pragma once

// One pass of a least-significant-digit radix sort: the elements moved from `from` to `to` in the
// order of one digit of their keys, elements of equal digits keeping their order, so that passes
// from the lowest digit up sort by the whole key. Used on the main thread and in jobs alike; it
// holds nothing between calls.

#include <cstddef>
#include <cstdint>

// DigitCount is the number of values a digit takes; digitOf answers one below it for an element.
// Returns false, writing nothing, when every element has the same digit: the pass would keep the
// order as it is, and the caller keeps reading `from`.
template<size_t DigitCount, class T, class DigitOf>
bool StableCountingSortPass(const T* from, T* to, size_t count, DigitOf digitOf)
{
    if (count == 0)
        return false;
    uint32_t starts[DigitCount] = {};
    for (size_t i = 0; i < count; ++i)
        ++starts[digitOf(from[i])];
    if (starts[digitOf(from[0])] == count)
        return false;
    uint32_t next = 0;
    for (uint32_t& start : starts)
    {
        const uint32_t digitElements = start;
        start = next;
        next += digitElements;
    }
    for (size_t i = 0; i < count; ++i)
        to[starts[digitOf(from[i])]++] = from[i];
    return true;
}
