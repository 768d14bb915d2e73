#pragma once
// The frame record a playback hands to every playable it prepares and processes. Managed callbacks
// receive its first four fields packed, which is why the packed form has its own struct.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

enum : int32_t
{
    // Set when the tree's shape changed since the last clock advance.
    kFrameInfoTopologyChanged = 1 << 0,
};

struct FrameInfo
{
    int32_t frameId = 0;
    double time = 0.0;
    double lastTime = 0.0;
    float timeScale = 0.0f;
    int32_t allOnWorker = 1;
    int32_t flags = 0;
    ScriptingObjectPtr playerData = nullptr;
};

// What script callbacks read: frame id, time, last time and time scale at 4-byte packing, as the
// managed declaration lays them out.
#pragma pack(push, 4)
struct ManagedFrameData
{
    int32_t frameId;
    double time;
    double lastTime;
    float timeScale;
};
#pragma pack(pop)
static_assert(sizeof(ManagedFrameData) == 24, "the managed frame structure is 24 bytes");
