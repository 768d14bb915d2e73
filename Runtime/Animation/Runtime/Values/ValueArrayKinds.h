#pragma once
// The storage kinds behind the value type codes, shared by the value array operations of this
// folder (not part of their contract).

#include "Runtime/Animation/Runtime/Values/ValueArray.h"

#include <cstdint>

enum ValueKind : uint32_t
{
    kPositionValueKind = 0,
    kQuaternionValueKind,
    kScaleValueKind,
    kFloatValueKind,
    kIntValueKind,
    kBoolValueKind,
    kValueKindCount,
    kNoValueKind = kValueKindCount,
};

// Bools and triggers share one kind; codes 0, 2, 5 and above 9 have no storage.
inline ValueKind ValueKindOfType(uint32_t type)
{
    switch (type)
    {
        case kPositionType: return kPositionValueKind;
        case kQuaternionType: return kQuaternionValueKind;
        case kScaleType: return kScaleValueKind;
        case kFloatType: return kFloatValueKind;
        case kIntType: return kIntValueKind;
        case kBoolType:
        case kTriggerType: return kBoolValueKind;
        default: return kNoValueKind;
    }
}

struct ValueKindCounts
{
    uint32_t count[kValueKindCount];
};
ValueKindCounts CountValueKinds(const ValueArrayConstant& constant);

// The one block behind the per-kind arrays of a mask or weights record laid out back to back: the
// lowest of the links that are not null (the positions' link is null when there are none).
template<class Record>
void* FirstValueBlock(const Record& record)
{
    const void* links[] = {record.m_PositionValues.Get(), record.m_QuaternionValues.Get(), record.m_ScaleValues.Get(),
                           record.m_FloatValues.Get(), record.m_IntValues.Get()};
    const void* first = nullptr;
    for (const void* link : links)
    {
        if (link != nullptr && (first == nullptr || reinterpret_cast<uintptr_t>(link) < reinterpret_cast<uintptr_t>(first)))
            first = link;
    }
    return const_cast<void*>(first);
}
