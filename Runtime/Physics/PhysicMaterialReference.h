#pragma once
// A stored reference to a physics material ("PPtr<PhysicMaterial>"), an instance id in memory.

#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

struct PhysicMaterialReference
{
    int32_t instanceID = 0;
};

template<>
struct SerializeTraits<PhysicMaterialReference>
{
    static const char* GetTypeName() { return "PPtr<PhysicMaterial>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(PhysicMaterialReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};
