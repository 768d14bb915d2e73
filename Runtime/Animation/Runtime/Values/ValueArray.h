#pragma once
// Value arrays: the runtime's container of every animated quantity that is not a skeleton or human
// pose (transform parts of bound objects, float and integer properties, controller parameters).
// A ValueArrayConstant (part of the controller and clip constants) says which values exist and
// where each lives; a ValueArray holds the values in six typed arrays; a ValueArrayBoolMask flags,
// per entry, the values an evaluation step produced (positions, quaternions, scales, floats and
// ints; bools and triggers have no flags).
//
// The caller owns what it allocates here and frees it through the same RuntimeAllocator (always the
// last argument). Nothing reports errors or checks more than stated: entries whose type code has no
// storage are skipped by every operation, and arrays passed together must have the same shape.
// Two value arrays may be worked on by two threads at once; one value array by one thread.
//
// Stored forms: "ValueConstant" (`m_ID`, `m_Type`, `m_Index`, "unsigned int") and
// "ValueArrayConstant" (`m_ValueArray`, "vector" of "ValueConstant").

#include "Runtime/Animation/Runtime/Math/Float4.h"
#include "Runtime/Serialize/OffsetPtr.h"

#include <cstdint>

class RuntimeAllocator;

// Type codes of ValueConstant::m_Type. 0, 2 and 5 have no storage; 10 is a new entry's.
enum ValueType : uint32_t
{
    kFloatType = 1,
    kIntType = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    // Stored among the bools and counted with them.
    kTriggerType = 9,
    kUnsetType = 10,
};

struct ValueConstant
{
    // Named values use the CRC-32 of their name, bound values the identifier their builder gives.
    uint32_t m_ID = 0;
    uint32_t m_Type = kUnsetType;
    // Index inside the storage array of its kind.
    uint32_t m_Index = 0;

    static const char* GetTypeName() { return "ValueConstant"; }
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ValueArrayConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    static const char* GetTypeName() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One allocation: this header, then the float4 arrays (16-byte aligned), floats, ints and bools.
struct ValueArray
{
    uint32_t m_PositionCount;
    OffsetPtr<float4> m_PositionValues;
    uint32_t m_QuaternionCount;
    OffsetPtr<float4> m_QuaternionValues;
    uint32_t m_ScaleCount;
    OffsetPtr<float4> m_ScaleValues;
    uint32_t m_FloatCount;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_IntCount;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_BoolCount;
    OffsetPtr<uint8_t> m_BoolValues;

    // Stored form "ValueArray" (ControllerMemoryTransfer.cpp): the six arrays by their names, positions
    // and scales as "float3", quaternions as "float4", bools as "bool"; a read gives each array an
    // allocation of its own.
    static const char* GetTypeName() { return "ValueArray"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(ValueArray) % 16 == 0, "the float4 arrays follow the header without a gap");

// One flag byte per entry (set when nonzero; the operations here write 0 and 1), the five arrays in
// one block.
struct ValueArrayBoolMask
{
    uint32_t m_PositionCount;
    OffsetPtr<uint8_t> m_PositionValues;
    uint32_t m_QuaternionCount;
    OffsetPtr<uint8_t> m_QuaternionValues;
    uint32_t m_ScaleCount;
    OffsetPtr<uint8_t> m_ScaleValues;
    uint32_t m_FloatCount;
    OffsetPtr<uint8_t> m_FloatValues;
    uint32_t m_IntCount;
    OffsetPtr<uint8_t> m_IntValues;
};

// How many entries of each storage kind a value array of a constant holds. Counting walks the
// constant's entries: a shape counted once sizes any number of arrays, masks and weights.
struct ValueArrayShape
{
    uint32_t positions = 0;
    uint32_t quaternions = 0;
    uint32_t scales = 0;
    uint32_t floats = 0;
    uint32_t ints = 0;
    uint32_t bools = 0;
};
ValueArrayShape GetValueArrayShape(const ValueArrayConstant& constant);
// The shape an array was made with, read from its counts without walking a constant's entries.
ValueArrayShape GetValueArrayShape(const ValueArray& values);

// A value array shaped by the constant, one 64-byte aligned allocation freed with one Deallocate of
// the header: positions (0,0,0,0), quaternions (0,0,0,1), scales (1,1,1,1), the rest 0. Null when
// the allocator has no block.
ValueArray* AllocValueArray(const ValueArrayConstant& constant, RuntimeAllocator& allocator);
ValueArray* AllocValueArray(const ValueArrayShape& shape, RuntimeAllocator& allocator);
// Deallocate when not null (frees a ValueArray in one call).
void DeallocateIfNotNull(void* pointer, RuntimeAllocator& allocator);
// A mask with every flag clear; its flag block only when it has flags.
ValueArrayBoolMask* AllocValueArrayBoolMask(const ValueArrayConstant& constant, RuntimeAllocator& allocator);
ValueArrayBoolMask* AllocValueArrayBoolMask(const ValueArrayShape& shape, RuntimeAllocator& allocator);
void FreeValueArrayBoolMask(ValueArrayBoolMask* mask, RuntimeAllocator& allocator);

// count entries (0, type, i).
ValueArrayConstant* CreateUniformValueArrayConstant(uint32_t type, uint32_t count, RuntimeAllocator& allocator);
// The same into an existing header; false (header untouched) when the allocator has no block.
bool InitUniformValueArrayConstant(ValueArrayConstant& constant, uint32_t type, uint32_t count, RuntimeAllocator& allocator);
// Entry i of type types[i] at the running index of its kind (bools and triggers share one).
ValueArrayConstant* CreateValueArrayConstantFromTypes(const uint32_t* types, uint32_t count, RuntimeAllocator& allocator);
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& constant, RuntimeAllocator& allocator);
void FreeValueArrayConstant(ValueArrayConstant* constant, RuntimeAllocator& allocator);

// Mask operations on every flag of every kind, destination first.
void ClearValueArrayBoolMask(ValueArrayBoolMask& mask);
void FillValueArrayBoolMask(ValueArrayBoolMask& mask, uint8_t value);
// Over dst's counts.
void CopyValueArrayBoolMask(ValueArrayBoolMask& dst, const ValueArrayBoolMask& src);
void OrValueArrayBoolMask(ValueArrayBoolMask& dst, const ValueArrayBoolMask& src);
void AndValueArrayBoolMask(ValueArrayBoolMask& dst, const ValueArrayBoolMask& src);
void InvertValueArrayBoolMask(ValueArrayBoolMask& mask);

// Copies, source first. The first min(counts) values of each of the six kinds.
void CopyValueArray(const ValueArray& src, ValueArray& dst);
// Positions, quaternions, scales, floats and ints below dst's counts, where the flag is set
// (Masked) or clear (Unmasked); bools are not copied.
void CopyMaskedValues(const ValueArray& src, ValueArray& dst, const ValueArrayBoolMask& mask);
void CopyUnmaskedValues(const ValueArray& src, ValueArray& dst, const ValueArrayBoolMask& mask);
// InvertValueArrayBoolMask(mask), then CopyMaskedValues(src, dst, mask), in one walk: a pose's
// completion, whose unwritten entries take their defaults.
void InvertMaskAndCopyMaskedValues(const ValueArray& src, ValueArray& dst, ValueArrayBoolMask& mask);
// For each entry i of constantB with map[i] = j not -1, where A's entry j has B's entry i's type
// and that type has storage: valuesB's value of entry i = valuesA's value of entry j.
void CopyValuesByIndexMap(const ValueArrayConstant& constantA, const ValueArray& valuesA,
                          const ValueArrayConstant& constantB, ValueArray& valuesB, const int32_t* map);
// The reverse direction over the same map.
void CopyValuesBackByIndexMap(const ValueArrayConstant& constantB, const ValueArray& valuesB,
                              const ValueArrayConstant& constantA, ValueArray& valuesA, const int32_t* map);

// The first entry with the identifier; -1 for a null or empty constant or no such entry.
int32_t FindValueConstantIndex(const ValueArrayConstant* constant, uint32_t id);
