#include "Runtime/GI/GILightUpdates.h"

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/GI/Enlighten/GIWorkerThreads.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/GIHashes.h"

#include <cmath>
#include <cstring>

namespace
{
// The spot's narrowed cone: tan of the half angle scaled by this.
const double kGISpotNarrowing = 0.71875;

// What the worker's light-update call receives.
struct GILightUpdateParameters
{
    GIKit::GeoGuid guid;
    const void* record;
    int32_t kind;
    int32_t word0;
    int32_t word1;
    uint8_t directional;
    uint8_t enabled;
};

void SetVector(float out[4], float x, float y, float z, float w)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

// The light's colour scaled by intensity and bounce, red, green and blue in linear space.
void LightColour(const Light& light, float out[4])
{
    const SharedLightData& data = light.GetLightData();
    const float scale = data.m_Intensity * light.GetBounceIntensity();
    SetVector(out, GIGammaToLinear(data.m_Color.r * scale), GIGammaToLinear(data.m_Color.g * scale),
              GIGammaToLinear(data.m_Color.b * scale), data.m_Color.a * scale);
}

// The worker's light-update operation: the record of its kind becomes the kit's light.
void UpdateKitLight(GIKit::UpdateManagerWorker* worker, const GILightUpdateParameters& p)
{
    GIKit::LightRecord light;
    std::memset(&light, 0, sizeof(light));
    light.m_Guid = p.guid;
    const float* colour = nullptr;
    const GIKit::LightFalloffTable* falloff = nullptr;
    if (p.kind == kGIInputLightSpot)
    {
        const GISpotLightRecord& spot = *static_cast<const GISpotLightRecord*>(p.record);
        falloff = spot.falloffTable;
        light.m_Type = GIKit::kLightSpot;
        std::memcpy(light.m_Position, spot.position, sizeof(light.m_Position));
        std::memcpy(light.m_Direction, spot.direction, sizeof(light.m_Direction));
        colour = spot.colour;
        light.m_Range = spot.range;
        light.m_SpotCosOuter = std::cos(spot.coneAngle * 0.5f);
        light.m_SpotCosInner = std::cos(spot.narrowedConeAngle * 0.5f);
    }
    else if (p.kind == kGIInputLightPoint)
    {
        const GIPointLightRecord& point = *static_cast<const GIPointLightRecord*>(p.record);
        falloff = point.falloffTable;
        light.m_Type = GIKit::kLightPoint;
        std::memcpy(light.m_Position, point.position, sizeof(light.m_Position));
        colour = point.colour;
        light.m_Range = point.range;
    }
    else
    {
        const GIDirectionalLightRecord& directional = *static_cast<const GIDirectionalLightRecord*>(p.record);
        light.m_Type = GIKit::kLightDirectional;
        std::memcpy(light.m_Direction, directional.direction, sizeof(light.m_Direction));
        colour = directional.colour;
    }
    std::memcpy(light.m_Colour, colour, sizeof(light.m_Colour));
    // The kit attenuates every point and spot light through one table.
    if (falloff != nullptr)
        worker->GetManager()->DoSetLightFalloff(*falloff);
    worker->GetManager()->DoAddLight(light);
}

// The command carries its record whole, so the ring's copy outlives the caller's light.
template<class Record>
class GILightCommand : public GIKit::CopyableCommand<GILightCommand<Record>>
{
public:
    GILightCommand(const Record& record, const Hash128& id, bool directional)
        : m_Record(record), m_Directional(directional ? 1 : 0), m_Enabled(1), m_Word0(0), m_Word1(1)
    {
        m_Guid.a = id.hashData.u64[0];
        m_Guid.b = id.hashData.u64[1];
    }
    void Execute(GIKit::UpdateManagerWorker* worker) override
    {
        const GILightUpdateParameters parameters{m_Guid, &m_Record, m_Record.header.kind, m_Word0, m_Word1, m_Directional, m_Enabled};
        UpdateKitLight(worker, parameters);
    }

private:
    Record m_Record;
    GIKit::GeoGuid m_Guid;
    uint8_t m_Directional;
    uint8_t m_Enabled;
    int32_t m_Word0;
    int32_t m_Word1;
};

template<class Record>
void ClearRecord(Record& record, int32_t kind)
{
    std::memset(&record, 0, sizeof(record));
    record.header.kind = kind;
}
} // namespace

bool BuildGILightRecord(const Light& light, const GIKit::LightFalloffTable* falloffTable, GISpotLightRecord& spot, GIPointLightRecord& point,
                        GIDirectionalLightRecord& directional, int32_t& kind)
{
    const SharedLightData& data = light.GetLightData();
    const Matrix4x4f& toWorld = data.m_LightToWorld;
    const Vector3f position = toWorld.GetPosition();
    // The no-scale matrix's third column is the world rotation's forward axis.
    const float forward[3] = {toWorld.m_Data[8], toWorld.m_Data[9], toWorld.m_Data[10]};
    switch (data.m_Type)
    {
    case kLightSpot:
    {
        ClearRecord(spot, kGIInputLightSpot);
        SetVector(spot.position, position.x, position.y, position.z, 1.0f);
        SetVector(spot.direction, forward[0], forward[1], forward[2], 0.0f);
        LightColour(light, spot.colour);
        spot.range = data.m_Range;
        spot.coneAngle = data.m_SpotAngle * (2.0f * 3.14159265358979f / 360.0f);
        spot.narrowedConeAngle = static_cast<float>(2.0 * std::atan(kGISpotNarrowing * std::tan(double(spot.coneAngle) * 0.5)));
        spot.falloffTable = falloffTable;
        kind = kGIInputLightSpot;
        return true;
    }
    case kLightPoint:
        ClearRecord(point, kGIInputLightPoint);
        SetVector(point.position, position.x, position.y, position.z, 1.0f);
        LightColour(light, point.colour);
        point.range = data.m_Range;
        point.falloffTable = falloffTable;
        kind = kGIInputLightPoint;
        return true;
    case kLightDirectional:
        ClearRecord(directional, kGIInputLightDirectional);
        SetVector(directional.direction, forward[0], forward[1], forward[2], 0.0f);
        LightColour(light, directional.colour);
        directional.next = -1;
        kind = kGIInputLightDirectional;
        return true;
    default:
        return false;
    }
}

bool EnqueueLightUpdate(const Hash128& lightID, const Light& light, GIKit::BaseUpdateManager* manager,
                        const GIKit::LightFalloffTable* falloffTable)
{
    if (manager == nullptr)
        return false;
    const int32_t type = light.GetLightData().m_Type;
    if (type != kLightSpot && type != kLightPoint && type != kLightDirectional)
        return false;
    if (light.GetBounceIntensity() == 0.0f)
        return false;
    GISpotLightRecord spot;
    GIPointLightRecord point;
    GIDirectionalLightRecord directional;
    int32_t kind = -1;
    if (!BuildGILightRecord(light, falloffTable, spot, point, directional, kind))
        return false;
    GIKit::UpdateManagerWorker& worker = *manager->GetWorker();
    if (kind == kGIInputLightSpot)
        PostGICommand(worker, GILightCommand<GISpotLightRecord>(spot, lightID, false));
    else if (kind == kGIInputLightPoint)
        PostGICommand(worker, GILightCommand<GIPointLightRecord>(point, lightID, false));
    else
        PostGICommand(worker, GILightCommand<GIDirectionalLightRecord>(directional, lightID, true));
    return true;
}
