#pragma once
// A stored reference to a mesh ("PPtr<Mesh>": a 32-bit file id and a 64-bit path id) held as the
// mesh's instance id; 0 = none.

#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

struct MeshReference
{
    int32_t instanceID;
};

template<>
struct SerializeTraits<MeshReference>
{
    static const char* GetTypeName() { return "PPtr<Mesh>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(MeshReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};
