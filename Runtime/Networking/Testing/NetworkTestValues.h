#pragma once
// Test support: view ids by kind and the written bytes of a bit stream.

#include "Platform/RakNetKit/BitStream.h"
#include "Runtime/Networking/NetworkViewID.h"

#include <vector>

inline NetworkViewID TestSceneID(uint32_t id, uint32_t prefix)
{
    NetworkViewID viewID;
    viewID.SetSceneID(id);
    viewID.SetLevelPrefix(prefix);
    return viewID;
}

inline NetworkViewID TestAllocatedID(uint32_t id)
{
    NetworkViewID viewID;
    viewID.SetAllocatedID(id);
    return viewID;
}

inline std::vector<uint8_t> WrittenBytes(const RakNetKit::BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}
