#pragma once
// The fixed list of named values of the animation runtime with their identifiers (the CRC-32 of the
// name), by index: the clip bindings find, for example, the controller value "GravityWeight"
// (entry 43) through it. The table is built once, on the first call from any thread (the others
// wait), and is read without locks afterwards; it lives for the whole run.

#include <cstdint>

struct NamedValueEntry
{
    uint32_t id;
    const char* name;
};

enum : uint32_t
{
    kNamedValueCount = 103,
    kGravityWeightNamedValue = 43,
};

// The first of the kNamedValueCount entries.
const NamedValueEntry* GetNamedValueTable();
// The identifier of entry index, which must be below kNamedValueCount.
uint32_t GetNamedValueId(uint32_t index);
