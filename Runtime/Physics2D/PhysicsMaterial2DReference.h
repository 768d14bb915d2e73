#pragma once
// A stored reference to a 2D physics material ("PPtr<PhysicsMaterial2D>"), an instance id in memory.

#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

struct PhysicsMaterial2DReference
{
    int32_t instanceID = 0;
};

template<>
struct SerializeTraits<PhysicsMaterial2DReference>
{
    static const char* GetTypeName() { return "PPtr<PhysicsMaterial2D>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(PhysicsMaterial2DReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};
