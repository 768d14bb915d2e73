#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

namespace ExternalForcesDetail
{
constexpr float kMinSquaredDistance = 0.00001f;

float SquaredDistanceToBox(const Vector3f& p, const Vector3f& centre, const Vector3f& extent)
{
    float sum = 0.0f;
    const float d[3] = {p.x - centre.x, p.y - centre.y, p.z - centre.z};
    const float e[3] = {extent.x, extent.y, extent.z};
    for (int a = 0; a < 3; ++a)
    {
        const float outside = std::fabs(d[a]) - e[a];
        if (outside > 0.0f)
            sum += outside * outside;
    }
    return sum;
}

void PushTowards(const Vector3f& centre, float radius, float strength, ParticleStreams& s, uint32_t first,
                 uint32_t end, const float dt[4])
{
    for (uint32_t i = first; i < end; i += 4)
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t p = i + k;
            const Vector3f d(centre.x - s.position.x[p], centre.y - s.position.y[p], centre.z - s.position.z[p]);
            const float q = d.x * d.x + d.y * d.y + d.z * d.z;
            const float length = std::sqrt(q);
            const float scale = q > kMinSquaredDistance ? 1.0f / length : 0.0f;
            float u = length / radius;
            u = u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f;
            const float push = strength * dt[k] * (1.0f - u * u) * scale;
            s.velocity.x[p] += d.x * push;
            s.velocity.y[p] += d.y * push;
            s.velocity.z[p] += d.z * push;
        }
    }
}

void PushAlong(const Vector3f& direction, float strength, ParticleStreams& s, uint32_t first, uint32_t end,
               const float dt[4])
{
    for (uint32_t i = first; i < end; i += 4)
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            const float f = strength * dt[k];
            s.velocity.x[i + k] += direction.x * f;
            s.velocity.y[i + k] += direction.y * f;
            s.velocity.z[i + k] += direction.z * f;
        }
    }
}

void CountZone(WindZone&, void* count)
{
    *static_cast<uint32_t*>(count) += 1;
}

struct FillCursor
{
    WindZoneRecord* records;
    uint32_t count;
    uint32_t next;
    float time;
};

void FillZone(WindZone& zone, void* userData)
{
    FillCursor& cursor = *static_cast<FillCursor*>(userData);
    // A zone added since the gathering waits for the next frame.
    if (cursor.next >= cursor.count)
        return;
    WindZoneRecord& record = cursor.records[cursor.next++];
    Matrix4x4f placement = Matrix4x4f::kIdentity;
    GameObject* owner = zone.GetGameObject();
    Component* transform = owner != nullptr ? owner->GetTransformComponent() : nullptr;
    if (transform != nullptr)
        placement = static_cast<Transform*>(transform)->GetLocalToWorldMatrix();
    for (int a = 0; a < 3; ++a)
    {
        record.position[a] = placement.m_Data[12 + a];
        record.direction[a] = placement.m_Data[8 + a];
    }
    record.mode = zone.m_Mode;
    record.radius = zone.m_Radius;
    record.strength = PulsedWindStrength(zone.m_WindMain, zone.m_WindPulseMagnitude, zone.m_WindPulseFrequency,
                                         cursor.time);
}
} // namespace ExternalForcesDetail

ExternalForcesModule::ExternalForcesModule() : ParticleSystemModule(false)
{
    Reset();
}

ExternalForcesModule::~ExternalForcesModule() = default;

void ExternalForcesModule::Reset()
{
    enabled = false;
    multiplier = 1.0f;
}

float PulsedWindStrength(float main, float pulseMagnitude, float pulseFrequency, float time)
{
    const float a = 3.1415927f * time * pulseFrequency;
    return main * (1.0f + 0.333f * pulseMagnitude * (cosf(a) + cosf(0.375f * a) + cosf(0.05f * a)));
}

void ExternalForcesModule::GatherWindZones(ParticleSystem&, ParticleSystemState& state) const
{
    ReleaseWindZones(state);
    uint32_t count = 0;
    ForEachWindZone(&ExternalForcesDetail::CountZone, &count);
    state.windZoneCount = count;
    if (count > 0)
        state.windZones = static_cast<WindZoneRecord*>(
            ZANTH_MALLOC_ALIGNED(kMemTempAlloc, sizeof(WindZoneRecord) * count, alignof(WindZoneRecord)));
    const TimeManager* time = GetTimeManager();
    state.windTime = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
}

void ExternalForcesModule::FillWindZones(ParticleSystem&, ParticleSystemState& state) const
{
    if (state.windZones == nullptr)
        return;
    ExternalForcesDetail::FillCursor cursor{state.windZones, state.windZoneCount, 0, state.windTime};
    ForEachWindZone(&ExternalForcesDetail::FillZone, &cursor);
    state.windZoneCount = cursor.next;
}

void ExternalForcesModule::ReleaseWindZones(ParticleSystemState& state)
{
    if (state.windZones != nullptr)
        ZANTH_FREE(kMemTempAlloc, state.windZones);
    state.windZones = nullptr;
    state.windZoneCount = 0;
}

void ExternalForcesModule::Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                                  ParticleStreams& streams, uint32_t first, uint32_t end, const float dt[4]) const
{
    const Vector3f centre = (state.boundsMin + state.boundsMax) * 0.5f;
    const Vector3f extent = (state.boundsMax - state.boundsMin) * 0.5f;
    const bool world = mainState.moveWithTransform == kSimulationSpaceWorld;
    const Matrix4x4f& frame = world ? Matrix4x4f::kIdentity : state.worldToLocal;
    for (uint32_t z = 0; z < state.windZoneCount; ++z)
    {
        const WindZoneRecord& zone = state.windZones[z];
        const float strength = zone.strength * multiplier;
        const Vector3f position(zone.position[0], zone.position[1], zone.position[2]);
        const Vector3f direction(zone.direction[0], zone.direction[1], zone.direction[2]);
        if (zone.mode == kWindZoneModeSpherical)
        {
            const Vector3f c = frame.MultiplyPoint3(position);
            if (!(ExternalForcesDetail::SquaredDistanceToBox(c, centre, extent) < zone.radius * zone.radius))
                continue;
            ExternalForcesDetail::PushTowards(c, zone.radius, strength, streams, first, end, dt);
        }
        else if (zone.mode == kWindZoneModeDirectional)
            ExternalForcesDetail::PushAlong(frame.MultiplyVector3(direction), strength, streams, first, end, dt);
    }
}
