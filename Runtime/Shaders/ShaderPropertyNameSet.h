#pragma once
// The property names one pass's programs read (the pass's used names): a sorted list of distinct
// property-name indices with the reader/writer spin lock that guards it. Every program variant of
// the pass adds to the one set: while the variants are built from the stored shader on the
// loading thread, and when a variant's device program is made on first use, which the main thread
// and render jobs may do at the same time. Readers take the read side, adds the write side.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/Primitives/ReadWriteSpinLock.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct ShaderPropertyNameSet
{
    explicit ShaderPropertyNameSet(MemoryLabel label = kMemShader) : names(label) {}
    ShaderPropertyNameSet(const ShaderPropertyNameSet&) = delete;
    ShaderPropertyNameSet& operator=(const ShaderPropertyNameSet&) = delete;

    // Inserts the index at its sorted place unless it is there already; under the write side.
    void Insert(int32_t nameIndex);
    // Under the read side.
    bool Contains(int32_t nameIndex) const;
    size_t Count() const;

    // Read and written under `lock` once the set is shared.
    dynamic_array<int32_t> names;
    mutable ReadWriteSpinLock lock;
};
