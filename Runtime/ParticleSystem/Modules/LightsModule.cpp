#include "Runtime/ParticleSystem/Modules/LightsModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Culling/LocalLightCulling.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <cmath>
#include <cstring>

namespace LightsDetail
{
constexpr float kMinimumEmitterScale = 1e-5f;
constexpr float kMinimumDirection = 1e-5f;

void InitList(ParticleLightLink& head)
{
    head.previous = head.next = &head;
}

bool IsEmpty(const ParticleLightLink& head)
{
    return head.next == &head;
}

void Unlink(ParticleLightLink& link)
{
    link.previous->next = link.next;
    link.next->previous = link.previous;
    link.previous = link.next = nullptr;
}

void Append(ParticleLightLink& head, ParticleLightLink& link)
{
    link.previous = head.previous;
    link.next = &head;
    head.previous->next = &link;
    head.previous = &link;
}

// Every link of from, in order, onto the end of to.
void SpliceToEnd(ParticleLightLink& from, ParticleLightLink& to)
{
    if (IsEmpty(from))
        return;
    ParticleLightLink* first = from.next;
    ParticleLightLink* last = from.previous;
    first->previous = to.previous;
    to.previous->next = first;
    last->next = &to;
    to.previous = last;
    InitList(from);
}

uint32_t Count(const ParticleLightLink& head)
{
    uint32_t n = 0;
    for (const ParticleLightLink* link = head.next; link != &head; link = link->next)
        ++n;
    return n;
}

ParticleLight& RecordOf(ParticleLightLink* link)
{
    return *static_cast<ParticleLight*>(link);
}

// The Light the reference names, or null: a missing object or one of another class counts as none.
Light* ResolveLight(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = ResolveObject(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(g_LightClassRecord))
        return nullptr;
    return static_cast<Light*>(object);
}

// A curve's value at u with random r as the lights read it: the two constants blend their first
// keys, the curve modes their fast forms or, without them, their curves.
float CurveValue(const MinMaxCurve& c, float u, float r)
{
    switch (c.minMaxState)
    {
    case kMinMaxStateScalar:
        return c.scalar;
    case kMinMaxStateTwoScalars:
    {
        const float lo = c.minCurve.m_Curve.empty() ? 0.0f : c.scalar * c.minCurve.m_Curve[0].value;
        const float hi = c.maxCurve.m_Curve.empty() ? 0.0f : c.scalar * c.maxCurve.m_Curve[0].value;
        return lo + (hi - lo) * r;
    }
    default:
        break;
    }
    if (c.isOptimized)
    {
        const float lo = c.optimizedMin.Evaluate(u);
        return lo + (c.optimizedMax.Evaluate(u) - lo) * r;
    }
    const float hi = c.maxCurve.Evaluate(u) * c.scalar;
    if (c.minMaxState != kMinMaxStateTwoCurves)
        return hi;
    const float lo = c.minCurve.Evaluate(u) * c.scalar;
    return lo + (hi - lo) * r;
}

// Light-to-world of a light at p: a point light unrotated; an oriented one facing along the
// particle's motion turned by the placement, with up (0, 1, 0), else (1, 0, 0) where that fails.
Matrix4x4f PlaceLight(bool point, const Vector3f& p, const Matrix4x4f& placement, const ParticleSystemParticle& particle)
{
    Matrix4x4f out;
    if (point)
    {
        out.MakeTranslation(p);
        return out;
    }
    Vector3f d(particle.velocity[0] + particle.animatedVelocity[0], particle.velocity[1] + particle.animatedVelocity[1],
               particle.velocity[2] + particle.animatedVelocity[2]);
    const float length = Magnitude(d);
    d = length > kMinimumDirection ? d / length : Vector3f(1.0f, 0.0f, 0.0f);
    const Vector3f forward = placement.MultiplyVector3(d);
    Quaternionf q = Quaternionf::kIdentity;
    if (!LookRotationToQuaternion(forward, Vector3f(0.0f, 1.0f, 0.0f), q))
        LookRotationToQuaternion(forward, Vector3f(1.0f, 0.0f, 0.0f), q);
    out.MakeTranslationRotation(p, q);
    return out;
}

float EmitterScaleFactor(const Vector3f& s)
{
    const float scale = powf(std::fabs(s.x * s.y * s.z), 1.0f / 3.0f);
    return scale > kMinimumEmitterScale ? scale : kMinimumEmitterScale;
}
} // namespace LightsDetail

ParticleLight* ParticleLight::Create(const SharedLightData& prefab)
{
    void* memory = ZANTH_MALLOC_ALIGNED(kMemParticles, sizeof(ParticleLight), 16);
    ParticleLight* record = new (memory) ParticleLight(kMemParticles);
    record->CopySettingsFrom(prefab);
    record->m_LightInstanceID = AllocateRunTimeInstanceID();
    return record;
}

LightsModule::LightsModule() : ParticleSystemModule(false), ratioAccumulator(0.0f), lightPrefabId(0)
{
    LightsDetail::InitList(activeLights);
    LightsDetail::InitList(freeLights);
    ratioRandom.SetSeed(0);
    Reset();
}

LightsModule::~LightsModule()
{
    DestroyLights();
}

void LightsModule::Reset()
{
    enabled = false;
    ratio = 0.0f;
    randomDistribution = true;
    color = true;
    range = true;
    intensity = true;
    rangeCurve.scalar = 1.0f;
    rangeCurve.Rebuild();
    intensityCurve.scalar = 1.0f;
    intensityCurve.Rebuild();
    maxLights = 20;
    ratioAccumulator = 0.0f;
    lightPrefabId = 0;
    ReturnLightsToPool();
}

void LightsModule::CheckConsistency()
{
    ratio = ratio < 0.0f ? 0.0f : (ratio > 1.0f ? 1.0f : ratio);
    for (MinMaxCurve* curve : {&rangeCurve, &intensityCurve})
    {
        if (curve->scalar < 0.0f)
            curve->scalar = 0.0f;
        curve->Rebuild();
    }
    if (maxLights < 0)
        maxLights = 0;
}

void LightsModule::ResetSeed(uint32_t seed)
{
    ratioAccumulator = 0.0f;
    ratioRandom.SetSeed(seed);
}

void LightsModule::AfterLoad(ParticleSystem&, ParticleSystemMainState& mainState)
{
    ResetSeed(uint32_t(mainState.randomSeed));
}

void LightsModule::AssignLights(ParticleStreams& streams, uint32_t first, uint32_t count)
{
    if (!streams.hasLightFlags)
        return;
    for (uint32_t i = first; i < first + count; ++i)
    {
        bool lit;
        if (randomDistribution)
            lit = ratio != 0.0f && ratio >= ratioRandom.GetFloat();
        else
        {
            ratioAccumulator += ratio;
            lit = ratioAccumulator >= 1.0f;
            if (lit)
                ratioAccumulator -= 1.0f;
        }
        streams.lightFlags.Set(i, lit);
    }
}

void LightsModule::AcquirePrefabLight(ParticleSystemState& state)
{
    ReleasePrefabLight(state);
    Light* prefab = LightsDetail::ResolveLight(light.instanceID);
    if (prefab == nullptr)
        return;
    SharedLightData* data = prefab->GetSharedLightData();
    data->AddRef();
    state.prefabLight = data;
    if (light.instanceID != lightPrefabId)
    {
        ReturnLightsToPool();
        lightPrefabId = light.instanceID;
    }
}

void LightsModule::ReleasePrefabLight(ParticleSystemState& state)
{
    if (state.prefabLight != nullptr)
        state.prefabLight->Release();
    state.prefabLight = nullptr;
}

void LightsModule::ReturnLightsToPool()
{
    LightsDetail::SpliceToEnd(activeLights, freeLights);
}

void LightsModule::Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                          const ParticleStreams& streams, const ParticleLightInputs& inputs)
{
    ReturnLightsToPool();
    const SharedLightData* prefab = state.prefabLight;
    if (prefab == nullptr || !streams.hasLightFlags)
        return;
    const Matrix4x4f& placement =
        mainState.moveWithTransform == kSimulationSpaceWorld ? Matrix4x4f::kIdentity : state.localToWorld;
    const bool point = prefab->m_Type == kLightPoint;
    const bool mesh3D = streams.has3DSize && inputs.meshParticles;
    const float scale = LightsDetail::EmitterScaleFactor(state.emitterScale);
    const ColorModule& colorModule = inputs.color;
    const ColorBySpeedModule& bySpeed = inputs.colorBySpeed;
    const SizeModule& sizeModule = inputs.size;
    const SizeBySpeedModule& sizeBySpeed = inputs.sizeBySpeed;
    const uint32_t n = streams.GetParticleCount();
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!streams.lightFlags.Test(i))
            continue;
        ParticleLight* record;
        if (LightsDetail::IsEmpty(freeLights))
            record = ParticleLight::Create(*prefab);
        else
        {
            record = &LightsDetail::RecordOf(freeLights.previous);
            LightsDetail::Unlink(*record);
        }
        LightsDetail::Append(activeLights, *record);

        ParticleSystemParticle particle;
        streams.ReadParticles(&particle, 1, i);
        const Vector3f p = placement.MultiplyPoint3(Vector3f(particle.position[0], particle.position[1],
                                                             particle.position[2]));
        record->m_LightToWorld = LightsDetail::PlaceLight(point, p, placement, particle);
        Matrix4x4f::InvertAffine(record->m_LightToWorld, record->m_WorldToLight);

        const float u = particle.startLifetime != 0.0f
                            ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime
                            : 0.0f;
        const float rangeFactor =
            LightsDetail::CurveValue(rangeCurve, u, ParticleRandom01(particle.randomSeed, kLightRangeRandomOffset)) *
            scale;
        const float intensityFactor = LightsDetail::CurveValue(
            intensityCurve, u, ParticleRandom01(particle.randomSeed, kLightIntensityRandomOffset));

        record->m_Color = prefab->m_Color;
        record->m_Intensity = intensityFactor * prefab->m_Intensity;
        if (color || intensity)
        {
            ColorRGBA32 c(particle.color);
            if (colorModule.enabled)
                colorModule.UpdateParticle(particle, c);
            if (bySpeed.enabled)
                bySpeed.ScaleParticleColor(particle, c);
            if (color)
                record->m_Color = ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
            if (intensity)
                record->m_Intensity = (intensityFactor * prefab->m_Intensity * float(c.a)) / 255.0f;
        }
        const float prefabRange = prefab->GetRange();
        if (range)
        {
            float sz[3] = {particle.size[0], particle.size[1], particle.size[2]};
            if (sizeModule.enabled)
                sizeModule.ScaleParticleSize(particle, streams.has3DSize, sz);
            if (sizeBySpeed.enabled)
                sizeBySpeed.ScaleParticleSize(particle, streams.has3DSize, sz);
            float size = sz[0];
            if (streams.has3DSize)
                size = mesh3D ? powf(sz[0] * sz[1] * sz[2], 1.0f / 3.0f) : std::sqrt(sz[0] * sz[1]);
            record->m_Range = rangeFactor * (size * prefabRange);
        }
        else
            record->m_Range = prefabRange * rangeFactor;
        record->m_Type = prefab->m_Type;
        record->m_CullingMask = prefab->m_CullingMask;
        record->m_SpotAngle = prefab->m_SpotAngle;
        record->m_Shadows = prefab->m_Shadows;
        record->m_Cookie = prefab->m_Cookie;
        record->m_DrawHalo = prefab->m_DrawHalo;
    }
}

void LightsModule::GatherVisibleLights(const LightCullingDepthContext* depth, CameraCullData* cullData,
                                       ActiveLights* lights, int32_t* count, int32_t)
{
    if (depth == nullptr || cullData == nullptr || lights == nullptr || count == nullptr)
        return;
    Light* prefab = LightsDetail::ResolveLight(light.instanceID);
    if (prefab == nullptr)
        return;
    const int32_t requested = count == &lights->spotCount ? kLightSpot : kLightPoint;
    const SharedLightData& data = prefab->GetLightData();
    if (data.m_Type != requested)
        return;
    const SceneCullingParameters& parameters = cullData->parameters;
    if (!IsLightRealtimeForMask(data, parameters.cullingMask))
        return;
    int32_t added = 0;
    for (ParticleLightLink* link = activeLights.next; link != &activeLights; link = link->next)
    {
        ParticleLight& record = LightsDetail::RecordOf(link);
        Light::UpdateDerivedData(record);
        Rectf rects[2];
        uint8_t eyes = 0;
        ComputeLightScreenRects(parameters, record, rects, eyes);
        if (eyes == 0)
            continue;
        const float radius = record.m_Type == kLightPoint ? record.GetRange() : record.GetRange() * record.m_SpotInvCosine;
        ActiveLight entry;
        SetupLocalActiveLight(*depth, parameters, record, Sphere(record.GetPosition(), radius), rects, parameters.stereo,
                              true, 1.0f, entry);
        lights->lights.push_back(entry);
        *count += 1;
        ++added;
        if (added == maxLights)
            return;
    }
}

void LightsModule::DestroyLights()
{
    for (ParticleLightLink* head : {&activeLights, &freeLights})
    {
        while (!LightsDetail::IsEmpty(*head))
        {
            ParticleLight& record = LightsDetail::RecordOf(head->next);
            LightsDetail::Unlink(record);
            record.Release();
        }
    }
}

uint32_t LightsModule::CountFreeLights() const
{
    return LightsDetail::Count(freeLights);
}
