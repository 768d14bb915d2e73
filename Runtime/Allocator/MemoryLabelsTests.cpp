#include "Runtime/Allocator/MemoryLabels.h"

#include <cstdint>
#include <type_traits>

// Checked at compile time: a label and a number never turn into each other silently, while the
// explicit ways both go are there and keep every label's number (numbers are stored and printed).
namespace
{
static_assert(!std::is_convertible_v<MemoryLabel, float>, "a label is no element value");
static_assert(!std::is_convertible_v<MemoryLabel, int32_t>, "a label is no count");
static_assert(!std::is_convertible_v<MemoryLabel, size_t>, "a label is no count");
static_assert(!std::is_constructible_v<float, MemoryLabel>, "a label is no element value");
static_assert(!std::is_constructible_v<int32_t, MemoryLabel>, "a label is no count");
static_assert(!std::is_convertible_v<int32_t, MemoryLabel>, "a number is no label");
static_assert(!std::is_constructible_v<MemoryLabel, int32_t>, "a number becomes a label only explicitly");

static_assert(sizeof(MemoryLabel) == sizeof(int32_t), "stored as 32 bits");
static_assert(std::is_same_v<std::underlying_type_t<MemoryLabel>, int32_t>, "stored as a signed 32-bit number");

static_assert(ToIndex(kMemTempLabels) == 0 && ToIndex(kMemTempAlloc) == 1 && ToIndex(kMemTempOverflow) == 3,
              "the temporary labels keep their numbers");
static_assert(ToIndex(kMemDefault) == 5 && ToIndex(kMemFile) == 54 && ToIndex(kMemString) == 66,
              "built-in labels keep their numbers");
static_assert(ToIndex(kMemAssetReference) == 127 && ToIndex(kMemFirstCustomLabel) == 128,
              "the custom labels start right after the 128 built-in ones");
static_assert(kMemBuiltinLabelCount == 128 && kMemCustomLabelCount == 512, "128 built-in and 512 custom labels");
static_assert(MemoryLabelFromIndex(ToIndex(kMemFirstCustomLabel) + 511) > kMemFirstCustomLabel,
              "custom labels are computed from their slot and compare as their numbers");
static_assert(MemoryLabelFromIndex(54) == kMemFile && ToIndex(MemoryLabelFromIndex(-1)) == -1,
              "a number read back is the same label");
}
