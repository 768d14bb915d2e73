#include "Runtime/Animation/Runtime/Values/ValueArray.h"

#include "Runtime/Animation/Runtime/Constants/BlobTransfer.h"
#include "Runtime/Animation/Runtime/FixedBlockAllocator.h"
#include "Runtime/Animation/Runtime/Values/ValueArrayKinds.h"

#include <cstring>

namespace
{
template<class T>
T* CarveValues(FixedBlockAllocator& carver, uint32_t count, const T& initial)
{
    if (count == 0)
        return nullptr;
    T* values = static_cast<T*>(carver.Allocate(size_t(count) * sizeof(T), alignof(T)));
    for (uint32_t i = 0; i < count; ++i)
        values[i] = initial;
    return values;
}

// A constant of count new entries.
ValueArrayConstant* NewValueArrayConstant(RuntimeAllocator& allocator, uint32_t count)
{
    return NewBlobRecordWithArray(&allocator, count, &ValueArrayConstant::m_Count, &ValueArrayConstant::m_ValueArray);
}

// Visits the five flag arrays of a mask as (count, flags), the kinds with flags only: a mask of
// most rigs has one or two kinds, and an empty kind's link is not worth reading.
template<class Mask, class Visit>
void ForEachMaskKind(Mask& mask, Visit visit)
{
    if (mask.m_PositionCount != 0)
        visit(mask.m_PositionCount, mask.m_PositionValues.Get());
    if (mask.m_QuaternionCount != 0)
        visit(mask.m_QuaternionCount, mask.m_QuaternionValues.Get());
    if (mask.m_ScaleCount != 0)
        visit(mask.m_ScaleCount, mask.m_ScaleValues.Get());
    if (mask.m_FloatCount != 0)
        visit(mask.m_FloatCount, mask.m_FloatValues.Get());
    if (mask.m_IntCount != 0)
        visit(mask.m_IntCount, mask.m_IntValues.Get());
}

// Visits the five flag arrays of two masks side by side: (dst count, dst flags, src flags), the
// kinds dst has flags for.
template<class Visit>
void ForEachMaskKindPair(ValueArrayBoolMask& dst, const ValueArrayBoolMask& src, Visit visit)
{
    if (dst.m_PositionCount != 0)
        visit(dst.m_PositionCount, dst.m_PositionValues.Get(), src.m_PositionValues.Get());
    if (dst.m_QuaternionCount != 0)
        visit(dst.m_QuaternionCount, dst.m_QuaternionValues.Get(), src.m_QuaternionValues.Get());
    if (dst.m_ScaleCount != 0)
        visit(dst.m_ScaleCount, dst.m_ScaleValues.Get(), src.m_ScaleValues.Get());
    if (dst.m_FloatCount != 0)
        visit(dst.m_FloatCount, dst.m_FloatValues.Get(), src.m_FloatValues.Get());
    if (dst.m_IntCount != 0)
        visit(dst.m_IntCount, dst.m_IntValues.Get(), src.m_IntValues.Get());
}

// The links are followed only for a kind with entries to copy.
template<class T>
void CopyFirst(const OffsetPtr<T>& src, uint32_t srcCount, const OffsetPtr<T>& dst, uint32_t dstCount)
{
    const uint32_t count = srcCount < dstCount ? srcCount : dstCount;
    if (count == 0)
        return;
    // One move: the arrays hold plain values, and a copy onto itself leaves them as they are.
    memmove(static_cast<void*>(dst.Get()), src.Get(), size_t(count) * sizeof(T));
}

template<class T>
void CopyWhereFlag(const OffsetPtr<T>& src, const OffsetPtr<T>& dst, uint32_t count, const OffsetPtr<uint8_t>& mask,
                   bool set)
{
    if (count == 0)
        return;
    const T* from = src.Get();
    T* to = dst.Get();
    const uint8_t* flags = mask.Get();
    for (uint32_t i = 0; i < count; ++i)
    {
        if ((flags[i] != 0) == set)
            to[i] = from[i];
    }
}

void CopyValuesWhere(const ValueArray& src, ValueArray& dst, const ValueArrayBoolMask& mask, bool set)
{
    CopyWhereFlag(src.m_PositionValues, dst.m_PositionValues, dst.m_PositionCount, mask.m_PositionValues, set);
    CopyWhereFlag(src.m_QuaternionValues, dst.m_QuaternionValues, dst.m_QuaternionCount, mask.m_QuaternionValues, set);
    CopyWhereFlag(src.m_ScaleValues, dst.m_ScaleValues, dst.m_ScaleCount, mask.m_ScaleValues, set);
    CopyWhereFlag(src.m_FloatValues, dst.m_FloatValues, dst.m_FloatCount, mask.m_FloatValues, set);
    CopyWhereFlag(src.m_IntValues, dst.m_IntValues, dst.m_IntCount, mask.m_IntValues, set);
}

// Whether each of the count flags is exactly 1, eight at a time.
bool EveryFlagIsOne(const uint8_t* flags, uint32_t count)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        uint64_t word;
        memcpy(&word, flags + i, sizeof(word));
        if (word != kOnes)
            return false;
    }
    for (; i < count; ++i)
    {
        if (flags[i] != 1)
            return false;
    }
    return true;
}

// One kind of InvertMaskAndCopyMaskedValues: each flag inverted, and src's value copied where the
// inverted flag is set, in one walk over the entries both have; entries only the mask or only dst
// has get the step that reaches them alone.
template<class T>
void InvertAndCopyWhereSet(const OffsetPtr<T>& src, const OffsetPtr<T>& dst, uint32_t dstCount,
                           const OffsetPtr<uint8_t>& mask, uint32_t maskCount)
{
    if (dstCount == 0 && maskCount == 0)
        return;
    const T* from = src.Get();
    T* to = dst.Get();
    uint8_t* flags = mask.Get();
    const uint32_t both = dstCount < maskCount ? dstCount : maskCount;
    // A pose that wrote every entry (a state that writes its defaults) leaves nothing to copy.
    if (both == dstCount && both == maskCount && EveryFlagIsOne(flags, both))
    {
        memset(flags, 0, both);
        return;
    }
    for (uint32_t i = 0; i < both; ++i)
    {
        const uint8_t flag = flags[i] ^ 1;
        flags[i] = flag;
        if (flag != 0)
            to[i] = from[i];
    }
    for (uint32_t i = both; i < maskCount; ++i)
        flags[i] ^= 1;
    for (uint32_t i = both; i < dstCount; ++i)
    {
        if (flags[i] != 0)
            to[i] = from[i];
    }
}

// to's value of entry `toEntry` = from's value of entry `fromEntry`, when both have one type with
// storage.
void CopyMatchedValue(const ValueConstant& fromEntry, const ValueArray& from, const ValueConstant& toEntry, ValueArray& to)
{
    if (fromEntry.m_Type != toEntry.m_Type || fromEntry.m_Type > kTriggerType)
        return;
    const uint32_t source = fromEntry.m_Index;
    const uint32_t target = toEntry.m_Index;
    switch (ValueKindOfType(toEntry.m_Type))
    {
        case kPositionValueKind: to.m_PositionValues[target] = from.m_PositionValues[source]; break;
        case kQuaternionValueKind: to.m_QuaternionValues[target] = from.m_QuaternionValues[source]; break;
        case kScaleValueKind: to.m_ScaleValues[target] = from.m_ScaleValues[source]; break;
        case kFloatValueKind: to.m_FloatValues[target] = from.m_FloatValues[source]; break;
        case kIntValueKind: to.m_IntValues[target] = from.m_IntValues[source]; break;
        case kBoolValueKind: to.m_BoolValues[target] = from.m_BoolValues[source]; break;
        case kNoValueKind: break;
    }
}
}

template<class TransferFunction>
void ValueConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Index, "m_Index");
}

template<class TransferFunction>
void ValueArrayConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobCount(transfer, m_Count, "m_Count");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_ValueArray, m_Count), "m_ValueArray");
}

ZANTH_INSTANTIATE_BLOB_TRANSFER(ValueConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(ValueArrayConstant);

ValueKindCounts CountValueKinds(const ValueArrayConstant& constant)
{
    ValueKindCounts counts = {};
    const ValueConstant* entries = constant.m_ValueArray.Get();
    for (uint32_t i = 0; i < constant.m_Count; ++i)
    {
        const ValueKind kind = ValueKindOfType(entries[i].m_Type);
        if (kind != kNoValueKind)
            ++counts.count[kind];
    }
    return counts;
}

ValueArrayShape GetValueArrayShape(const ValueArrayConstant& constant)
{
    const ValueKindCounts counts = CountValueKinds(constant);
    ValueArrayShape shape;
    shape.positions = counts.count[kPositionValueKind];
    shape.quaternions = counts.count[kQuaternionValueKind];
    shape.scales = counts.count[kScaleValueKind];
    shape.floats = counts.count[kFloatValueKind];
    shape.ints = counts.count[kIntValueKind];
    shape.bools = counts.count[kBoolValueKind];
    return shape;
}

ValueArrayShape GetValueArrayShape(const ValueArray& values)
{
    ValueArrayShape shape;
    shape.positions = values.m_PositionCount;
    shape.quaternions = values.m_QuaternionCount;
    shape.scales = values.m_ScaleCount;
    shape.floats = values.m_FloatCount;
    shape.ints = values.m_IntCount;
    shape.bools = values.m_BoolCount;
    return shape;
}

ValueArray* AllocValueArray(const ValueArrayConstant& constant, RuntimeAllocator& allocator)
{
    return AllocValueArray(GetValueArrayShape(constant), allocator);
}

ValueArray* AllocValueArray(const ValueArrayShape& shape, RuntimeAllocator& allocator)
{
    const uint32_t positions = shape.positions;
    const uint32_t quaternions = shape.quaternions;
    const uint32_t scales = shape.scales;
    const uint32_t floats = shape.floats;
    const uint32_t ints = shape.ints;
    const uint32_t bools = shape.bools;
    const size_t size = sizeof(ValueArray) + sizeof(float4) * (size_t(positions) + quaternions + scales) +
                        sizeof(float) * size_t(floats) + sizeof(int32_t) * size_t(ints) + bools;
    void* block = allocator.Allocate(size, 64);
    if (block == nullptr)
        return nullptr;
    // The block is sized exactly, and 64-byte alignment with a header of a multiple of 16 bytes
    // leaves no gap before the vectors: carving cannot fail.
    FixedBlockAllocator carver(block, size);
    ValueArray* values = static_cast<ValueArray*>(carver.Allocate(sizeof(ValueArray), alignof(ValueArray)));
    ::new (static_cast<void*>(values)) ValueArray();
    values->m_PositionCount = positions;
    values->m_PositionValues.Set(CarveValues(carver, positions, float4{0.0f, 0.0f, 0.0f, 0.0f}));
    values->m_QuaternionCount = quaternions;
    values->m_QuaternionValues.Set(CarveValues(carver, quaternions, float4{0.0f, 0.0f, 0.0f, 1.0f}));
    values->m_ScaleCount = scales;
    values->m_ScaleValues.Set(CarveValues(carver, scales, float4{1.0f, 1.0f, 1.0f, 1.0f}));
    values->m_FloatCount = floats;
    values->m_FloatValues.Set(CarveValues(carver, floats, 0.0f));
    values->m_IntCount = ints;
    values->m_IntValues.Set(CarveValues(carver, ints, int32_t(0)));
    values->m_BoolCount = bools;
    values->m_BoolValues.Set(CarveValues(carver, bools, uint8_t(0)));
    return values;
}

void DeallocateIfNotNull(void* pointer, RuntimeAllocator& allocator)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}

ValueArrayBoolMask* AllocValueArrayBoolMask(const ValueArrayConstant& constant, RuntimeAllocator& allocator)
{
    return AllocValueArrayBoolMask(GetValueArrayShape(constant), allocator);
}

ValueArrayBoolMask* AllocValueArrayBoolMask(const ValueArrayShape& shape, RuntimeAllocator& allocator)
{
    ValueArrayBoolMask* mask = NewBlobRecord<ValueArrayBoolMask>(&allocator);
    if (mask == nullptr)
        return nullptr;
    mask->m_PositionCount = shape.positions;
    mask->m_QuaternionCount = shape.quaternions;
    mask->m_ScaleCount = shape.scales;
    mask->m_FloatCount = shape.floats;
    mask->m_IntCount = shape.ints;
    const size_t total = size_t(mask->m_PositionCount) + mask->m_QuaternionCount + mask->m_ScaleCount +
                         mask->m_FloatCount + mask->m_IntCount;
    if (total == 0)
        return mask;
    uint8_t* flags = static_cast<uint8_t*>(allocator.Allocate(total, 1));
    if (flags == nullptr)
    {
        allocator.Deallocate(mask);
        return nullptr;
    }
    memset(flags, 0, total);
    uint8_t* cursor = flags;
    auto place = [&](uint32_t count, OffsetPtr<uint8_t>& link) {
        link.Set(count != 0 ? cursor : nullptr);
        cursor += count;
    };
    place(mask->m_PositionCount, mask->m_PositionValues);
    place(mask->m_QuaternionCount, mask->m_QuaternionValues);
    place(mask->m_ScaleCount, mask->m_ScaleValues);
    place(mask->m_FloatCount, mask->m_FloatValues);
    place(mask->m_IntCount, mask->m_IntValues);
    return mask;
}

void FreeValueArrayBoolMask(ValueArrayBoolMask* mask, RuntimeAllocator& allocator)
{
    if (mask == nullptr)
        return;
    // The block starts at the first kind that has flags, which need not be the positions.
    allocator.Deallocate(FirstValueBlock(*mask));
    allocator.Deallocate(mask);
}

ValueArrayConstant* CreateUniformValueArrayConstant(uint32_t type, uint32_t count, RuntimeAllocator& allocator)
{
    ValueArrayConstant* constant = NewBlobRecord<ValueArrayConstant>(&allocator);
    if (constant != nullptr && !InitUniformValueArrayConstant(*constant, type, count, allocator))
    {
        allocator.Deallocate(constant);
        return nullptr;
    }
    return constant;
}

bool InitUniformValueArrayConstant(ValueArrayConstant& constant, uint32_t type, uint32_t count, RuntimeAllocator& allocator)
{
    ValueConstant* entries = NewBlobElements<ValueConstant>(&allocator, count);
    if (count != 0 && entries == nullptr)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        entries[i].m_Type = type;
        entries[i].m_Index = i;
    }
    constant.m_Count = count;
    constant.m_ValueArray.Set(entries);
    return true;
}

ValueArrayConstant* CreateValueArrayConstantFromTypes(const uint32_t* types, uint32_t count, RuntimeAllocator& allocator)
{
    ValueArrayConstant* constant = NewValueArrayConstant(allocator, count);
    if (constant == nullptr)
        return nullptr;
    ValueConstant* entries = constant->m_ValueArray.Get();
    uint32_t next[kValueKindCount] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        entries[i].m_Type = types[i];
        const ValueKind kind = ValueKindOfType(types[i]);
        if (kind != kNoValueKind)
            entries[i].m_Index = next[kind]++;
    }
    return constant;
}

ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& constant, RuntimeAllocator& allocator)
{
    ValueArrayConstant* clone = NewValueArrayConstant(allocator, constant.m_Count);
    if (clone != nullptr && constant.m_Count != 0)
        memcpy(static_cast<void*>(clone->m_ValueArray.Get()), constant.m_ValueArray.Get(),
               size_t(constant.m_Count) * sizeof(ValueConstant));
    return clone;
}

void FreeValueArrayConstant(ValueArrayConstant* constant, RuntimeAllocator& allocator)
{
    if (constant == nullptr)
        return;
    allocator.Deallocate(constant->m_ValueArray.Get());
    allocator.Deallocate(constant);
}

void ClearValueArrayBoolMask(ValueArrayBoolMask& mask)
{
    FillValueArrayBoolMask(mask, 0);
}

void FillValueArrayBoolMask(ValueArrayBoolMask& mask, uint8_t value)
{
    ForEachMaskKind(mask, [value](uint32_t count, uint8_t* flags) { memset(flags, value, count); });
}

void CopyValueArrayBoolMask(ValueArrayBoolMask& dst, const ValueArrayBoolMask& src)
{
    ForEachMaskKindPair(dst, src, [](uint32_t count, uint8_t* to, const uint8_t* from) { memmove(to, from, count); });
}

void OrValueArrayBoolMask(ValueArrayBoolMask& dst, const ValueArrayBoolMask& src)
{
    ForEachMaskKindPair(dst, src, [](uint32_t count, uint8_t* to, const uint8_t* from) {
        for (uint32_t i = 0; i < count; ++i)
            to[i] = to[i] != 0 ? 1 : from[i];
    });
}

void AndValueArrayBoolMask(ValueArrayBoolMask& dst, const ValueArrayBoolMask& src)
{
    ForEachMaskKindPair(dst, src, [](uint32_t count, uint8_t* to, const uint8_t* from) {
        for (uint32_t i = 0; i < count; ++i)
            to[i] = to[i] != 0 ? from[i] : 0;
    });
}

void InvertValueArrayBoolMask(ValueArrayBoolMask& mask)
{
    ForEachMaskKind(mask, [](uint32_t count, uint8_t* flags) {
        for (uint32_t i = 0; i < count; ++i)
            flags[i] ^= 1;
    });
}

void CopyValueArray(const ValueArray& src, ValueArray& dst)
{
    CopyFirst(src.m_PositionValues, src.m_PositionCount, dst.m_PositionValues, dst.m_PositionCount);
    CopyFirst(src.m_QuaternionValues, src.m_QuaternionCount, dst.m_QuaternionValues, dst.m_QuaternionCount);
    CopyFirst(src.m_ScaleValues, src.m_ScaleCount, dst.m_ScaleValues, dst.m_ScaleCount);
    CopyFirst(src.m_FloatValues, src.m_FloatCount, dst.m_FloatValues, dst.m_FloatCount);
    CopyFirst(src.m_IntValues, src.m_IntCount, dst.m_IntValues, dst.m_IntCount);
    CopyFirst(src.m_BoolValues, src.m_BoolCount, dst.m_BoolValues, dst.m_BoolCount);
}

void InvertMaskAndCopyMaskedValues(const ValueArray& src, ValueArray& dst, ValueArrayBoolMask& mask)
{
    InvertAndCopyWhereSet(src.m_PositionValues, dst.m_PositionValues, dst.m_PositionCount, mask.m_PositionValues,
                          mask.m_PositionCount);
    InvertAndCopyWhereSet(src.m_QuaternionValues, dst.m_QuaternionValues, dst.m_QuaternionCount,
                          mask.m_QuaternionValues, mask.m_QuaternionCount);
    InvertAndCopyWhereSet(src.m_ScaleValues, dst.m_ScaleValues, dst.m_ScaleCount, mask.m_ScaleValues, mask.m_ScaleCount);
    InvertAndCopyWhereSet(src.m_FloatValues, dst.m_FloatValues, dst.m_FloatCount, mask.m_FloatValues, mask.m_FloatCount);
    InvertAndCopyWhereSet(src.m_IntValues, dst.m_IntValues, dst.m_IntCount, mask.m_IntValues, mask.m_IntCount);
}

void CopyMaskedValues(const ValueArray& src, ValueArray& dst, const ValueArrayBoolMask& mask)
{
    CopyValuesWhere(src, dst, mask, true);
}

void CopyUnmaskedValues(const ValueArray& src, ValueArray& dst, const ValueArrayBoolMask& mask)
{
    CopyValuesWhere(src, dst, mask, false);
}

void CopyValuesByIndexMap(const ValueArrayConstant& constantA, const ValueArray& valuesA,
                          const ValueArrayConstant& constantB, ValueArray& valuesB, const int32_t* map)
{
    for (uint32_t i = 0; i < constantB.m_Count; ++i)
    {
        const int32_t j = map[i];
        if (j != -1)
            CopyMatchedValue(constantA.m_ValueArray[j], valuesA, constantB.m_ValueArray[i], valuesB);
    }
}

void CopyValuesBackByIndexMap(const ValueArrayConstant& constantB, const ValueArray& valuesB,
                              const ValueArrayConstant& constantA, ValueArray& valuesA, const int32_t* map)
{
    for (uint32_t i = 0; i < constantB.m_Count; ++i)
    {
        const int32_t j = map[i];
        if (j != -1)
            CopyMatchedValue(constantB.m_ValueArray[i], valuesB, constantA.m_ValueArray[j], valuesA);
    }
}

int32_t FindValueConstantIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    const ValueConstant* entries = constant->m_ValueArray.Get();
    for (uint32_t i = 0; i < constant->m_Count; ++i)
    {
        if (entries[i].m_ID == id)
            return static_cast<int32_t>(i);
    }
    return -1;
}
