#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Utilities/Crc32.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
#define ZANTH_PARTICLE_PROPERTY(name, kind, field) \
    ModulePropertyRow { name, kind, [](ParticleSystem& s) -> void* { return &(s.field); } }

constexpr ModulePropertyRow kClampVelocityProperties[] = {
    ZANTH_PARTICLE_PROPERTY("ClampVelocityModule.x.scalar", kModulePropertyCurveScalar, clampVelocityModule->x),
    ZANTH_PARTICLE_PROPERTY("ClampVelocityModule.y.scalar", kModulePropertyCurveScalar, clampVelocityModule->y),
    ZANTH_PARTICLE_PROPERTY("ClampVelocityModule.z.scalar", kModulePropertyCurveScalar, clampVelocityModule->z),
    ZANTH_PARTICLE_PROPERTY("ClampVelocityModule.magnitude", kModulePropertyCurveScalar, clampVelocityModule->magnitude),
    ZANTH_PARTICLE_PROPERTY("ClampVelocityModule.dampen", kModulePropertyFloat, clampVelocityModule->dampen),
};

constexpr ModulePropertyRow kCollisionProperties[] = {
    ZANTH_PARTICLE_PROPERTY("CollisionModule.m_Dampen.scalar", kModulePropertyCurveScalar, collisionModule->m_Dampen),
    ZANTH_PARTICLE_PROPERTY("CollisionModule.m_Bounce.scalar", kModulePropertyCurveScalar, collisionModule->m_Bounce),
    ZANTH_PARTICLE_PROPERTY("CollisionModule.m_EnergyLossOnCollision.scalar", kModulePropertyCurveScalar, collisionModule->m_EnergyLossOnCollision),
    ZANTH_PARTICLE_PROPERTY("CollisionModule.minKillSpeed", kModulePropertyFloat, collisionModule->minKillSpeed),
    ZANTH_PARTICLE_PROPERTY("CollisionModule.maxKillSpeed", kModulePropertyFloat, collisionModule->maxKillSpeed),
    ZANTH_PARTICLE_PROPERTY("CollisionModule.collidesWithDynamic", kModulePropertyBoolAsFloat, collisionModule->collidesWithDynamic),
    ZANTH_PARTICLE_PROPERTY("CollisionModule.interiorCollisions", kModulePropertyBool, collisionModule->interiorCollisions),
    ZANTH_PARTICLE_PROPERTY("CollisionModule.radiusScale", kModulePropertyFloat, collisionModule->radiusScale),
};

constexpr ModulePropertyRow kColorBySpeedProperties[] = {
    ZANTH_PARTICLE_PROPERTY("ColorBySpeedModule.gradient.minColor.r", kModulePropertyByte, colorBySpeedModule->gradient.minColor.r),
    ZANTH_PARTICLE_PROPERTY("ColorBySpeedModule.gradient.minColor.g", kModulePropertyByte, colorBySpeedModule->gradient.minColor.g),
    ZANTH_PARTICLE_PROPERTY("ColorBySpeedModule.gradient.minColor.b", kModulePropertyByte, colorBySpeedModule->gradient.minColor.b),
    ZANTH_PARTICLE_PROPERTY("ColorBySpeedModule.gradient.minColor.a", kModulePropertyByte, colorBySpeedModule->gradient.minColor.a),
    ZANTH_PARTICLE_PROPERTY("ColorBySpeedModule.gradient.maxColor.r", kModulePropertyByte, colorBySpeedModule->gradient.maxColor.r),
    ZANTH_PARTICLE_PROPERTY("ColorBySpeedModule.gradient.maxColor.g", kModulePropertyByte, colorBySpeedModule->gradient.maxColor.g),
    ZANTH_PARTICLE_PROPERTY("ColorBySpeedModule.gradient.maxColor.b", kModulePropertyByte, colorBySpeedModule->gradient.maxColor.b),
    ZANTH_PARTICLE_PROPERTY("ColorBySpeedModule.gradient.maxColor.a", kModulePropertyByte, colorBySpeedModule->gradient.maxColor.a),
    ZANTH_PARTICLE_PROPERTY("ColorBySpeedModule.range.x", kModulePropertyFloat, colorBySpeedModule->range.x),
    ZANTH_PARTICLE_PROPERTY("ColorBySpeedModule.range.y", kModulePropertyFloat, colorBySpeedModule->range.y),
};

constexpr ModulePropertyRow kColorProperties[] = {
    ZANTH_PARTICLE_PROPERTY("ColorModule.gradient.minColor.r", kModulePropertyByte, colorModule->gradient.minColor.r),
    ZANTH_PARTICLE_PROPERTY("ColorModule.gradient.minColor.g", kModulePropertyByte, colorModule->gradient.minColor.g),
    ZANTH_PARTICLE_PROPERTY("ColorModule.gradient.minColor.b", kModulePropertyByte, colorModule->gradient.minColor.b),
    ZANTH_PARTICLE_PROPERTY("ColorModule.gradient.minColor.a", kModulePropertyByte, colorModule->gradient.minColor.a),
    ZANTH_PARTICLE_PROPERTY("ColorModule.gradient.maxColor.r", kModulePropertyByte, colorModule->gradient.maxColor.r),
    ZANTH_PARTICLE_PROPERTY("ColorModule.gradient.maxColor.g", kModulePropertyByte, colorModule->gradient.maxColor.g),
    ZANTH_PARTICLE_PROPERTY("ColorModule.gradient.maxColor.b", kModulePropertyByte, colorModule->gradient.maxColor.b),
    ZANTH_PARTICLE_PROPERTY("ColorModule.gradient.maxColor.a", kModulePropertyByte, colorModule->gradient.maxColor.a),
};

constexpr ModulePropertyRow kExternalForcesProperties[] = {
    ZANTH_PARTICLE_PROPERTY("ExternalForcesModule.multiplier", kModulePropertyFloat, externalForcesModule->multiplier),
};

constexpr ModulePropertyRow kEmissionProperties[] = {
    ZANTH_PARTICLE_PROPERTY("EmissionModule.rateOverTime.scalar", kModulePropertyCurveScalar, emissionModule.data.rateOverTime),
    ZANTH_PARTICLE_PROPERTY("EmissionModule.rateOverDistance.scalar", kModulePropertyCurveScalar, emissionModule.data.rateOverDistance),
    ZANTH_PARTICLE_PROPERTY("EmissionModule.cnt0", kModulePropertyInt, emissionModule.data.cnt[0]),
    ZANTH_PARTICLE_PROPERTY("EmissionModule.cnt1", kModulePropertyInt, emissionModule.data.cnt[1]),
    ZANTH_PARTICLE_PROPERTY("EmissionModule.cnt2", kModulePropertyInt, emissionModule.data.cnt[2]),
    ZANTH_PARTICLE_PROPERTY("EmissionModule.cnt3", kModulePropertyInt, emissionModule.data.cnt[3]),
    ZANTH_PARTICLE_PROPERTY("EmissionModule.cntmax0", kModulePropertyInt, emissionModule.data.cntmax[0]),
    ZANTH_PARTICLE_PROPERTY("EmissionModule.cntmax1", kModulePropertyInt, emissionModule.data.cntmax[1]),
    ZANTH_PARTICLE_PROPERTY("EmissionModule.cntmax2", kModulePropertyInt, emissionModule.data.cntmax[2]),
    ZANTH_PARTICLE_PROPERTY("EmissionModule.cntmax3", kModulePropertyInt, emissionModule.data.cntmax[3]),
    ZANTH_PARTICLE_PROPERTY("EmissionModule.time0", kModulePropertyFloat, emissionModule.data.time[0]),
    ZANTH_PARTICLE_PROPERTY("EmissionModule.time1", kModulePropertyFloat, emissionModule.data.time[1]),
    ZANTH_PARTICLE_PROPERTY("EmissionModule.time2", kModulePropertyFloat, emissionModule.data.time[2]),
    ZANTH_PARTICLE_PROPERTY("EmissionModule.time3", kModulePropertyFloat, emissionModule.data.time[3]),
    ZANTH_PARTICLE_PROPERTY("EmissionModule.m_BurstCount", kModulePropertyInt, emissionModule.data.m_BurstCount),
};

constexpr ModulePropertyRow kForceProperties[] = {
    ZANTH_PARTICLE_PROPERTY("ForceModule.x.scalar", kModulePropertyCurveScalar, forceModule->x),
    ZANTH_PARTICLE_PROPERTY("ForceModule.y.scalar", kModulePropertyCurveScalar, forceModule->y),
    ZANTH_PARTICLE_PROPERTY("ForceModule.z.scalar", kModulePropertyCurveScalar, forceModule->z),
    ZANTH_PARTICLE_PROPERTY("ForceModule.randomizePerFrame", kModulePropertyBool, forceModule->randomizePerFrame),
};

constexpr ModulePropertyRow kInheritVelocityProperties[] = {
    ZANTH_PARTICLE_PROPERTY("InheritVelocityModule.m_Curve.scalar", kModulePropertyCurveScalar, inheritVelocityModule->m_Curve),
};

constexpr ModulePropertyRow kInitialProperties[] = {
    ZANTH_PARTICLE_PROPERTY("looping", kModulePropertyBool, mainState->looping),
    ZANTH_PARTICLE_PROPERTY("simulationSpeed", kModulePropertyFloat, mainState->simulationSpeed),
    ZANTH_PARTICLE_PROPERTY("startDelay", kModulePropertyCurveScalar, mainState->startDelay),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startLifetime.scalar", kModulePropertyCurveScalar, initialModule->startLifetime),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startSpeed.scalar", kModulePropertyCurveScalar, initialModule->startSpeed),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startSize.scalar", kModulePropertyCurveScalar, initialModule->startSize),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startSizeY.scalar", kModulePropertyCurveScalar, initialModule->startSizeY),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startSizeZ.scalar", kModulePropertyCurveScalar, initialModule->startSizeZ),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startRotationX.scalar", kModulePropertyCurveScalar, initialModule->startRotationX),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startRotationY.scalar", kModulePropertyCurveScalar, initialModule->startRotationY),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startRotation.scalar", kModulePropertyCurveScalar, initialModule->startRotation),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startColor.minColor.r", kModulePropertyByte, initialModule->startColor.minColor.r),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startColor.minColor.g", kModulePropertyByte, initialModule->startColor.minColor.g),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startColor.minColor.b", kModulePropertyByte, initialModule->startColor.minColor.b),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startColor.minColor.a", kModulePropertyByte, initialModule->startColor.minColor.a),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startColor.maxColor.r", kModulePropertyByte, initialModule->startColor.maxColor.r),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startColor.maxColor.g", kModulePropertyByte, initialModule->startColor.maxColor.g),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startColor.maxColor.b", kModulePropertyByte, initialModule->startColor.maxColor.b),
    ZANTH_PARTICLE_PROPERTY("InitialModule.startColor.maxColor.a", kModulePropertyByte, initialModule->startColor.maxColor.a),
    ZANTH_PARTICLE_PROPERTY("InitialModule.randomizeRotationDirection", kModulePropertyFloat, initialModule->randomizeRotationDirection),
    ZANTH_PARTICLE_PROPERTY("InitialModule.gravityModifier.scalar", kModulePropertyCurveScalar, initialModule->gravityModifier),
};

constexpr ModulePropertyRow kLightsProperties[] = {
    ZANTH_PARTICLE_PROPERTY("LightsModule.ratio", kModulePropertyFloat, lightsModule->ratio),
    ZANTH_PARTICLE_PROPERTY("LightsModule.randomDistribution", kModulePropertyBool, lightsModule->randomDistribution),
    ZANTH_PARTICLE_PROPERTY("LightsModule.useParticleColor", kModulePropertyBool, lightsModule->color),
    ZANTH_PARTICLE_PROPERTY("LightsModule.sizeAffectsRange", kModulePropertyBool, lightsModule->range),
    ZANTH_PARTICLE_PROPERTY("LightsModule.alphaAffectsIntensity", kModulePropertyBool, lightsModule->intensity),
    ZANTH_PARTICLE_PROPERTY("LightsModule.rangeCurve.scalar", kModulePropertyCurveScalar, lightsModule->rangeCurve),
    ZANTH_PARTICLE_PROPERTY("LightsModule.intensityCurve.scalar", kModulePropertyCurveScalar, lightsModule->intensityCurve),
};

constexpr ModulePropertyRow kNoiseProperties[] = {
    ZANTH_PARTICLE_PROPERTY("NoiseModule.strength.scalar", kModulePropertyCurveScalar, noiseModule->strength),
    ZANTH_PARTICLE_PROPERTY("NoiseModule.strengthY.scalar", kModulePropertyCurveScalar, noiseModule->strengthY),
    ZANTH_PARTICLE_PROPERTY("NoiseModule.strengthZ.scalar", kModulePropertyCurveScalar, noiseModule->strengthZ),
    ZANTH_PARTICLE_PROPERTY("NoiseModule.frequency", kModulePropertyFloat, noiseModule->frequency),
    ZANTH_PARTICLE_PROPERTY("NoiseModule.damping", kModulePropertyBool, noiseModule->damping),
    ZANTH_PARTICLE_PROPERTY("NoiseModule.octaveMultiplier", kModulePropertyFloat, noiseModule->octaveMultiplier),
    ZANTH_PARTICLE_PROPERTY("NoiseModule.octaveScale", kModulePropertyFloat, noiseModule->octaveScale),
    ZANTH_PARTICLE_PROPERTY("NoiseModule.scrollSpeed.scalar", kModulePropertyCurveScalar, noiseModule->scrollSpeed),
    ZANTH_PARTICLE_PROPERTY("NoiseModule.remap.scalar", kModulePropertyCurveScalar, noiseModule->remap),
    ZANTH_PARTICLE_PROPERTY("NoiseModule.remapY.scalar", kModulePropertyCurveScalar, noiseModule->remapY),
    ZANTH_PARTICLE_PROPERTY("NoiseModule.remapZ.scalar", kModulePropertyCurveScalar, noiseModule->remapZ),
};

constexpr ModulePropertyRow kRotationBySpeedProperties[] = {
    ZANTH_PARTICLE_PROPERTY("RotationBySpeedModule.x.scalar", kModulePropertyCurveScalar, rotationBySpeedModule->x),
    ZANTH_PARTICLE_PROPERTY("RotationBySpeedModule.y.scalar", kModulePropertyCurveScalar, rotationBySpeedModule->y),
    ZANTH_PARTICLE_PROPERTY("RotationBySpeedModule.curve.scalar", kModulePropertyCurveScalar, rotationBySpeedModule->curve),
    ZANTH_PARTICLE_PROPERTY("RotationBySpeedModule.range.x", kModulePropertyFloat, rotationBySpeedModule->range.x),
    ZANTH_PARTICLE_PROPERTY("RotationBySpeedModule.range.y", kModulePropertyFloat, rotationBySpeedModule->range.y),
};

constexpr ModulePropertyRow kRotationProperties[] = {
    ZANTH_PARTICLE_PROPERTY("RotationModule.x.scalar", kModulePropertyCurveScalar, rotationModule->x),
    ZANTH_PARTICLE_PROPERTY("RotationModule.y.scalar", kModulePropertyCurveScalar, rotationModule->y),
    ZANTH_PARTICLE_PROPERTY("RotationModule.curve.scalar", kModulePropertyCurveScalar, rotationModule->curve),
};

constexpr ModulePropertyRow kShapeProperties[] = {
    ZANTH_PARTICLE_PROPERTY("ShapeModule.m_MeshMaterialIndex", kModulePropertyInt, shapeModule.m_MeshMaterialIndex),
};

constexpr ModulePropertyRow kSizeBySpeedProperties[] = {
    ZANTH_PARTICLE_PROPERTY("SizeBySpeedModule.curve.scalar", kModulePropertyCurveScalar, sizeBySpeedModule->curve),
    ZANTH_PARTICLE_PROPERTY("SizeBySpeedModule.y.scalar", kModulePropertyCurveScalar, sizeBySpeedModule->y),
    ZANTH_PARTICLE_PROPERTY("SizeBySpeedModule.z.scalar", kModulePropertyCurveScalar, sizeBySpeedModule->z),
    ZANTH_PARTICLE_PROPERTY("SizeBySpeedModule.range.x", kModulePropertyFloat, sizeBySpeedModule->range.x),
    ZANTH_PARTICLE_PROPERTY("SizeBySpeedModule.range.y", kModulePropertyFloat, sizeBySpeedModule->range.y),
};

constexpr ModulePropertyRow kSizeProperties[] = {
    ZANTH_PARTICLE_PROPERTY("SizeModule.curve.scalar", kModulePropertyCurveScalar, sizeModule->curve),
    ZANTH_PARTICLE_PROPERTY("SizeModule.y.scalar", kModulePropertyCurveScalar, sizeModule->y),
    ZANTH_PARTICLE_PROPERTY("SizeModule.z.scalar", kModulePropertyCurveScalar, sizeModule->z),
};

constexpr ModulePropertyRow kTrailProperties[] = {
    ZANTH_PARTICLE_PROPERTY("TrailModule.ratio", kModulePropertyFloat, trailModule->ratio),
    ZANTH_PARTICLE_PROPERTY("TrailModule.lifetime.scalar", kModulePropertyCurveScalar, trailModule->lifetime),
    ZANTH_PARTICLE_PROPERTY("TrailModule.minVertexDistance", kModulePropertyFloat, trailModule->minVertexDistance),
    ZANTH_PARTICLE_PROPERTY("TrailModule.dieWithParticles", kModulePropertyBool, trailModule->dieWithParticles),
    ZANTH_PARTICLE_PROPERTY("TrailModule.sizeAffectsWidth", kModulePropertyBool, trailModule->sizeAffectsWidth),
    ZANTH_PARTICLE_PROPERTY("TrailModule.sizeAffectsLifetime", kModulePropertyBool, trailModule->sizeAffectsLifetime),
    ZANTH_PARTICLE_PROPERTY("TrailModule.inheritParticleColor", kModulePropertyBool, trailModule->inheritParticleColor),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverLifetime.minColor.r", kModulePropertyByte, trailModule->colorOverLifetime.minColor.r),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverLifetime.minColor.g", kModulePropertyByte, trailModule->colorOverLifetime.minColor.g),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverLifetime.minColor.b", kModulePropertyByte, trailModule->colorOverLifetime.minColor.b),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverLifetime.minColor.a", kModulePropertyByte, trailModule->colorOverLifetime.minColor.a),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverLifetime.maxColor.r", kModulePropertyByte, trailModule->colorOverLifetime.maxColor.r),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverLifetime.maxColor.g", kModulePropertyByte, trailModule->colorOverLifetime.maxColor.g),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverLifetime.maxColor.b", kModulePropertyByte, trailModule->colorOverLifetime.maxColor.b),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverLifetime.maxColor.a", kModulePropertyByte, trailModule->colorOverLifetime.maxColor.a),
    ZANTH_PARTICLE_PROPERTY("TrailModule.widthOverTrail.scalar", kModulePropertyCurveScalar, trailModule->widthOverTrail),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverTrail.minColor.r", kModulePropertyByte, trailModule->colorOverTrail.minColor.r),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverTrail.minColor.g", kModulePropertyByte, trailModule->colorOverTrail.minColor.g),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverTrail.minColor.b", kModulePropertyByte, trailModule->colorOverTrail.minColor.b),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverTrail.minColor.a", kModulePropertyByte, trailModule->colorOverTrail.minColor.a),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverTrail.maxColor.r", kModulePropertyByte, trailModule->colorOverTrail.maxColor.r),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverTrail.maxColor.g", kModulePropertyByte, trailModule->colorOverTrail.maxColor.g),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverTrail.maxColor.b", kModulePropertyByte, trailModule->colorOverTrail.maxColor.b),
    ZANTH_PARTICLE_PROPERTY("TrailModule.colorOverTrail.maxColor.a", kModulePropertyByte, trailModule->colorOverTrail.maxColor.a),
};

constexpr ModulePropertyRow kTriggerProperties[] = {
    ZANTH_PARTICLE_PROPERTY("TriggerModule.radiusScale", kModulePropertyFloat, triggerModule->radiusScale),
};

constexpr ModulePropertyRow kUVProperties[] = {
    ZANTH_PARTICLE_PROPERTY("UVModule.frameOverTime.scalar", kModulePropertyCurveScalar, uvModule->frameOverTime),
    ZANTH_PARTICLE_PROPERTY("UVModule.startFrame.scalar", kModulePropertyCurveScalar, uvModule->startFrame),
};

constexpr ModulePropertyRow kVelocityProperties[] = {
    ZANTH_PARTICLE_PROPERTY("VelocityModule.x.scalar", kModulePropertyCurveScalar, velocityModule->x),
    ZANTH_PARTICLE_PROPERTY("VelocityModule.y.scalar", kModulePropertyCurveScalar, velocityModule->y),
    ZANTH_PARTICLE_PROPERTY("VelocityModule.z.scalar", kModulePropertyCurveScalar, velocityModule->z),
};

constexpr ModulePropertyAccessor kModulePropertyAccessors[kModulePropertyAccessorCount] = {
    ModulePropertyAccessor(kClampVelocityProperties, int32_t(std::size(kClampVelocityProperties))),
    ModulePropertyAccessor(kCollisionProperties, int32_t(std::size(kCollisionProperties))),
    ModulePropertyAccessor(kColorBySpeedProperties, int32_t(std::size(kColorBySpeedProperties))),
    ModulePropertyAccessor(kColorProperties, int32_t(std::size(kColorProperties))),
    ModulePropertyAccessor(kExternalForcesProperties, int32_t(std::size(kExternalForcesProperties))),
    ModulePropertyAccessor(kEmissionProperties, int32_t(std::size(kEmissionProperties))),
    ModulePropertyAccessor(kForceProperties, int32_t(std::size(kForceProperties))),
    ModulePropertyAccessor(kInheritVelocityProperties, int32_t(std::size(kInheritVelocityProperties))),
    ModulePropertyAccessor(kInitialProperties, int32_t(std::size(kInitialProperties))),
    ModulePropertyAccessor(kLightsProperties, int32_t(std::size(kLightsProperties))),
    ModulePropertyAccessor(kNoiseProperties, int32_t(std::size(kNoiseProperties))),
    ModulePropertyAccessor(kRotationBySpeedProperties, int32_t(std::size(kRotationBySpeedProperties))),
    ModulePropertyAccessor(kRotationProperties, int32_t(std::size(kRotationProperties))),
    ModulePropertyAccessor(kShapeProperties, int32_t(std::size(kShapeProperties))),
    ModulePropertyAccessor(kSizeBySpeedProperties, int32_t(std::size(kSizeBySpeedProperties))),
    ModulePropertyAccessor(kSizeProperties, int32_t(std::size(kSizeProperties))),
    ModulePropertyAccessor(kTrailProperties, int32_t(std::size(kTrailProperties))),
    ModulePropertyAccessor(kTriggerProperties, int32_t(std::size(kTriggerProperties))),
    ModulePropertyAccessor(kUVProperties, int32_t(std::size(kUVProperties))),
    ModulePropertyAccessor(kVelocityProperties, int32_t(std::size(kVelocityProperties))),
};

#undef ZANTH_PARTICLE_PROPERTY

uint32_t PropertyNameHash(const char* name)
{
    return Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name)));
}

// cvttss2si's answer without its undefined scalar cast: NaN and everything outside the int range
// give the integer indefinite value.
int32_t TruncateAsVectorConversion(float value)
{
    if (!(value > -2147483904.0f && value < 2147483648.0f))
        return INT32_MIN;
    return int32_t(value);
}

bool HashBefore(const AnimatedPropertyEntry& entry, uint32_t hash)
{
    return int32_t(entry.nameHash) < int32_t(hash);
}

class ParticleSystemPropertyBinding final : public AnimationBindingKind
{
public:
    ParticleSystemPropertyBinding() : m_Entries(kMemParticles)
    {
        for (const ModulePropertyAccessor& accessor : kModulePropertyAccessors)
            accessor.RegisterProperties(m_Entries);
        // Unstable: two names of one CRC would land in no particular order, and none of the lists share one.
        std::sort(m_Entries.begin(), m_Entries.end(), [](const AnimatedPropertyEntry& a, const AnimatedPropertyEntry& b) {
            return int32_t(a.nameHash) < int32_t(b.nameHash);
        });
    }

    const AnimatedPropertyEntry* Find(uint32_t hash) const
    {
        const AnimatedPropertyEntry* end = m_Entries.data() + m_Entries.size();
        const AnimatedPropertyEntry* found = std::lower_bound(m_Entries.data(), end, hash, &HashBefore);
        return found != end && found->nameHash == hash ? found : nullptr;
    }

    static ParticleSystem* TargetOf(const BoundProperty& bound)
    {
        Object* target = bound.targetObject;
        return target != nullptr && target->IsDerivedFrom(g_ParticleSystemClassRecord) ? static_cast<ParticleSystem*>(target)
                                                                                        : nullptr;
    }

    float ReadFloat(const BoundProperty& bound) const override
    {
        const AnimatedPropertyEntry* entry = Find(GetBoundKindKey(bound));
        ParticleSystem* target = TargetOf(bound);
        return entry != nullptr && target != nullptr ? entry->accessor->GetValue(*target, entry->index) : 0.0f;
    }

    void WriteFloat(const BoundProperty& bound, float value) const override
    {
        const AnimatedPropertyEntry* entry = Find(GetBoundKindKey(bound));
        ParticleSystem* target = TargetOf(bound);
        if (entry != nullptr && target != nullptr)
            entry->accessor->SetValue(*target, entry->index, value);
    }

    void WriteReference(const BoundProperty&, int32_t) const override {}
    int32_t ReadReference(const BoundProperty&) const override { return 0; }

    // The hash is stored whether or not a module lists the name; object curves are refused only
    // when bound.
    bool MakeBinding(const char* attribute, bool, GenericBinding& binding) const override
    {
        binding.attribute = PropertyNameHash(attribute != nullptr ? attribute : "");
        return Find(binding.attribute) != nullptr;
    }

    int32_t BindTarget(Component&, const GenericBinding& binding, BoundProperty& bound) const override
    {
        if (binding.isPPtrCurve != 0)
            return kBoundTypeRefused;
        SetBoundKindKey(bound, binding.attribute);
        const AnimatedPropertyEntry* entry = Find(binding.attribute);
        return entry != nullptr ? entry->valueType : kBoundTypeRefused;
    }

    bool AttributeName(Object*, uint32_t, char* out, uint32_t capacity) const override
    {
        return CopyBindingText("", out, capacity);
    }

    bool PropertyPath(const BoundProperty&, char* out, uint32_t capacity) const override
    {
        return CopyBindingText("", out, capacity);
    }

    dynamic_array<AnimatedPropertyEntry> m_Entries;
};

ParticleSystemPropertyBinding* g_ParticleSystemPropertyBinding = nullptr;
} // namespace

void ModulePropertyAccessor::RegisterProperties(dynamic_array<AnimatedPropertyEntry>& entries) const
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        const int32_t type = m_Rows[i].kind == kModulePropertyBool ? kBoundTypeBool : kBoundTypeFloat;
        entries.push_back(AnimatedPropertyEntry{PropertyNameHash(m_Rows[i].name), this, type, i});
    }
}

float ModulePropertyAccessor::GetValue(ParticleSystem& target, int32_t index) const
{
    if (index < 0 || index >= m_Count)
        return 0.0f;
    void* field = m_Rows[index].field(target);
    switch (m_Rows[index].kind)
    {
    case kModulePropertyCurveScalar: return static_cast<MinMaxCurve*>(field)->scalar;
    case kModulePropertyFloat: return *static_cast<float*>(field);
    case kModulePropertyInt: return float(*static_cast<int32_t*>(field));
    case kModulePropertyBool:
    case kModulePropertyBoolAsFloat: return *static_cast<bool*>(field) ? 1.0f : 0.0f;
    case kModulePropertyByte: return float(*static_cast<uint8_t*>(field));
    }
    return 0.0f;
}

void ModulePropertyAccessor::SetValue(ParticleSystem& target, int32_t index, float value) const
{
    if (index < 0 || index >= m_Count)
        return;
    // No job may read a module while it changes.
    SyncParticleSystemJobs(true);
    void* field = m_Rows[index].field(target);
    switch (m_Rows[index].kind)
    {
    case kModulePropertyCurveScalar:
    {
        MinMaxCurve& curve = *static_cast<MinMaxCurve*>(field);
        curve.scalar = value;
        curve.Rebuild();
        return;
    }
    case kModulePropertyFloat: *static_cast<float*>(field) = value; return;
    case kModulePropertyInt: *static_cast<int32_t*>(field) = TruncateAsVectorConversion(value); return;
    case kModulePropertyBool:
    case kModulePropertyBoolAsFloat: *static_cast<bool*>(field) = value != 0.0f; return;
    case kModulePropertyByte: *static_cast<uint8_t*>(field) = uint8_t(uint32_t(TruncateAsVectorConversion(value)) & 0xFFu); return;
    }
}

const char* ModulePropertyAccessor::GetPropertyName(int32_t index) const
{
    return index >= 0 && index < m_Count ? m_Rows[index].name : nullptr;
}

const ModulePropertyAccessor& GetModulePropertyAccessor(int32_t order)
{
    return kModulePropertyAccessors[order];
}

void RegisterParticleSystemPropertyBinding()
{
    AnimationBindingInterface* bindingInterface = GetAnimationBindingInterface();
    if (bindingInterface == nullptr || g_ParticleSystemPropertyBinding != nullptr)
        return;
    g_ParticleSystemPropertyBinding = ZANTH_NEW(ParticleSystemPropertyBinding, kMemParticles)();
    bindingInterface->RegisterCustomBinding(ParticleSystem::kClassID, kParticleSystemBindingType, g_ParticleSystemPropertyBinding);
}

void DestroyParticleSystemPropertyBinding()
{
    ZANTH_DELETE(g_ParticleSystemPropertyBinding, kMemParticles);
    g_ParticleSystemPropertyBinding = nullptr;
}

AnimationBindingKind* GetParticleSystemPropertyBinding()
{
    return g_ParticleSystemPropertyBinding;
}

const AnimatedPropertyEntry* GetParticleSystemPropertyEntries(int32_t& count)
{
    if (g_ParticleSystemPropertyBinding == nullptr)
    {
        count = 0;
        return nullptr;
    }
    count = int32_t(g_ParticleSystemPropertyBinding->m_Entries.size());
    return g_ParticleSystemPropertyBinding->m_Entries.data();
}
