#pragma once
// Keeps the GI kit informed of a light: the engine's Light becomes the input-light record of its
// kind (spot, point or directional), carried by a command that the update manager's worker runs on
// its own thread, so the caller's light may change as soon as the call returns. Main thread.

#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

namespace GIKit
{
class BaseUpdateManager;
struct LightFalloffTable;
}
class Light;

enum GIInputLightKind : int32_t
{
    kGIInputLightSpot = 0,
    kGIInputLightPoint = 1,
    kGIInputLightDirectional = 2,
};

struct GIInputLightHeader
{
    int32_t kind;
    uint8_t flag;
    uint8_t unset[3];
    int32_t words[2];
};

struct GISpotLightRecord
{
    GIInputLightHeader header;
    float position[4];
    float direction[4];
    float colour[4];
    int32_t next;
    float range;
    float coneAngle;
    float narrowedConeAngle;
    const GIKit::LightFalloffTable* falloffTable;
    int32_t unset[3];
};

struct GIPointLightRecord
{
    GIInputLightHeader header;
    float position[4];
    float colour[4];
    int32_t next;
    float range;
    const GIKit::LightFalloffTable* falloffTable;
    int32_t unset[1];
};

struct GIDirectionalLightRecord
{
    GIInputLightHeader header;
    float direction[4];
    float colour[4];
    int32_t next;
    int32_t unset[3];
};

// The kind's record of a light; false (records untouched) for area lights and unknown types.
// Exactly the record of the light's kind is written.
bool BuildGILightRecord(const Light& light, const GIKit::LightFalloffTable* falloffTable, GISpotLightRecord& spot, GIPointLightRecord& point,
                        GIDirectionalLightRecord& directional, int32_t& kind);

// Queues (threaded worker) or runs (inline worker) the light's update under its id; false, with
// nothing done, without a manager, for a light the kit has no kind for, or one that bounces no light.
// A point or spot light hands the kit the falloff table when there is one (it must outlive the
// manager's queued commands); without, the kit keeps the curve it has.
bool EnqueueLightUpdate(const Hash128& lightID, const Light& light, GIKit::BaseUpdateManager* manager,
                        const GIKit::LightFalloffTable* falloffTable = nullptr);
