#pragma once
// The quicksort the render loops sort their draw records with: the camera depth and replacement
// passes sort their items, the G-buffer pass its objects. Records are sorted by value with the
// caller's comparison. The budget keeps an adversarial order from making the sort quadratic: every
// partition shrinks it to three quarters and, once it is spent, the range left is heap-sorted.
//
// Plain code without state; any thread (the callers run it inside their sort jobs).

#include <cstddef>
#include <utility>

namespace RenderItemSort
{
// Ranges below this size are finished by insertion sort.
constexpr std::ptrdiff_t kInsertionSortLimit = 32;
// Ranges of this size or more take the median of three medians as their pivot.
constexpr std::ptrdiff_t kMedianOfMediansSize = 66;

template<typename T, typename Less>
void InsertionSort(T* first, T* end, Less& less)
{
    for (T* next = first + 1; next < end; ++next)
    {
        if (!less(*next, *(next - 1)))
            continue;
        T moving = std::move(*next);
        T* hole = next;
        do
        {
            *hole = std::move(*(hole - 1));
            --hole;
        } while (hole > first && less(moving, *(hole - 1)));
        *hole = std::move(moving);
    }
}

template<typename T, typename Less>
void SiftDown(T* heap, std::ptrdiff_t root, std::ptrdiff_t count, Less& less)
{
    T moving = std::move(heap[root]);
    for (;;)
    {
        std::ptrdiff_t child = root * 2 + 1;
        if (child >= count)
            break;
        if (child + 1 < count && less(heap[child], heap[child + 1]))
            ++child;
        if (!less(moving, heap[child]))
            break;
        heap[root] = std::move(heap[child]);
        root = child;
    }
    heap[root] = std::move(moving);
}

template<typename T, typename Less>
void HeapSort(T* first, T* end, Less& less)
{
    std::ptrdiff_t count = end - first;
    for (std::ptrdiff_t root = count / 2 - 1; root >= 0; --root)
        SiftDown(first, root, count, less);
    for (std::ptrdiff_t last = count - 1; last > 0; --last)
    {
        std::swap(first[0], first[last]);
        SiftDown(first, 0, last, less);
    }
}

template<typename T, typename Less>
const T* MedianOfThree(const T* a, const T* b, const T* c, Less& less)
{
    if (less(*a, *b))
    {
        if (less(*b, *c))
            return b;
        return less(*a, *c) ? c : a;
    }
    if (less(*a, *c))
        return a;
    return less(*b, *c) ? c : b;
}

template<typename T, typename Less>
T ChoosePivot(const T* first, const T* end, Less& less)
{
    std::ptrdiff_t count = end - first;
    const T* middle = first + count / 2;
    const T* last = end - 1;
    if (count < kMedianOfMediansSize)
        return *MedianOfThree(first, middle, last, less);
    std::ptrdiff_t spacing = (count - 1) / 8;
    const T* low = MedianOfThree(first, first + spacing, first + 2 * spacing, less);
    const T* mid = MedianOfThree(middle - spacing, middle, middle + spacing, less);
    const T* high = MedianOfThree(last - 2 * spacing, last - spacing, last, less);
    return *MedianOfThree(low, mid, high, less);
}

// Splits [first, end) around the pivot value, which is one of the range's records: on return
// [first, *lowerEnd) holds records not after it, [*upperBegin, end) records not before it and the
// records between equal it. Both parts are smaller than the range.
template<typename T, typename Less>
void Partition(T* first, T* end, const T& pivot, Less& less, T** lowerEnd, T** upperBegin)
{
    T* low = first;
    T* high = end - 1;
    // The pivot's own record stops the first scans; after a swap the swapped records stop them.
    for (;;)
    {
        while (less(*low, pivot))
            ++low;
        while (less(pivot, *high))
            --high;
        if (low >= high)
            break;
        std::swap(*low, *high);
        ++low;
        --high;
    }
    if (low == high)
    {
        *lowerEnd = high;
        *upperBegin = low + 1;
    }
    else
    {
        *lowerEnd = high + 1;
        *upperBegin = low;
    }
}
} // namespace RenderItemSort

// Sorts [first, end) so that no record comes after one it is less than; not stable. The budget is
// the range's record count for a whole sort.
template<typename T, typename Less>
void SortRenderItems(T* first, T* end, std::ptrdiff_t budget, Less less)
{
    using namespace RenderItemSort;
    while (end - first >= kInsertionSortLimit)
    {
        if (budget <= 0)
        {
            HeapSort(first, end, less);
            return;
        }
        T pivot = ChoosePivot(static_cast<const T*>(first), static_cast<const T*>(end), less);
        T* lowerEnd;
        T* upperBegin;
        Partition(first, end, pivot, less, &lowerEnd, &upperBegin);
        budget = budget / 2 + budget / 4;
        if (lowerEnd - first < end - upperBegin)
        {
            SortRenderItems(first, lowerEnd, lowerEnd - first, less);
            first = upperBegin;
        }
        else
        {
            SortRenderItems(upperBegin, end, end - upperBegin, less);
            end = lowerEnd;
        }
    }
    if (end - first > 1)
        InsertionSort(first, end, less);
}
