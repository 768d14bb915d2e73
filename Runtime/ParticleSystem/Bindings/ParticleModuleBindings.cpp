// The plain-field bindings of the twenty-one module structs: one stored bool, int, float or vector
// of a module, or the multiplier of one of its curves, per accessor. Setters wait for the particle
// jobs and mark the system as changed by a script; getters do neither, and a struct without a
// system reads as zeros.

#include "Runtime/ParticleSystem/Bindings/ParticleModuleBindings.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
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
#include "Runtime/ParticleSystem/SubModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <type_traits>

const char* const kOwnModuleInstanceMessage =
    "Do not create your own module instances, get them from a ParticleSystem instance";

ParticleSystem* FindNativeParticleSystem(ScriptingObjectPtr system)
{
    if (system == nullptr)
        return nullptr;
    return static_cast<ParticleSystem*>(GetScriptingObjectNativePointer(system));
}

ParticleSystem& GetNativeParticleSystem(ScriptingObjectPtr system)
{
    ParticleSystem* native = FindNativeParticleSystem(system);
    if (native == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *native;
}

ParticleSystem& ModuleSetterEntry(ScriptingObjectPtr system)
{
    if (FindNativeParticleSystem(system) == nullptr)
        RaiseNullReferenceException("%s", kOwnModuleInstanceMessage);
    SyncParticleSystemJobs(true);
    // The wait finished other systems' frames, which may have destroyed objects: look again.
    return GetNativeParticleSystem(system);
}

void MarkScriptModified(ParticleSystem& system)
{
    system.GetState().scriptModified = true;
}

namespace
{
template <class Field, class Expected>
constexpr bool kFieldIs = std::is_same_v<std::remove_cvref_t<Field>, Expected>;
}

// Each macro defines the setter and the getter of one accessor; FIELD is an expression over `ps`,
// the native system, whose type is checked against the accessor's kind.
#define PARTICLE_MODULE_NATIVE(STRUCT, NAME) ParticleSystem_##STRUCT##_CUSTOM_##NAME

#define PARTICLE_MODULE_SCALAR(STRUCT, ACCESSOR, FIELD, STORED, SCRIPT_IN, SCRIPT_OUT, TO_FIELD, FROM_FIELD)      \
    void PARTICLE_MODULE_NATIVE(STRUCT, Set##ACCESSOR)(ScriptingObject * system, SCRIPT_IN value)                 \
    {                                                                                                             \
        ParticleSystem& ps = ModuleSetterEntry(system);                                                           \
        static_assert(kFieldIs<decltype(FIELD), STORED>, #FIELD);                                                 \
        (FIELD) = TO_FIELD(value);                                                                                \
        MarkScriptModified(ps);                                                                               \
    }                                                                                                             \
    SCRIPT_OUT PARTICLE_MODULE_NATIVE(STRUCT, Get##ACCESSOR)(ScriptingObject * system)                            \
    {                                                                                                             \
        ParticleSystem* found = FindNativeParticleSystem(system);                                                 \
        if (found == nullptr)                                                                                     \
            return SCRIPT_OUT();                                                                                  \
        ParticleSystem& ps = *found;                                                                              \
        return FROM_FIELD(FIELD);                                                                                 \
    }

#define PARTICLE_AS_IS(value) (value)
#define PARTICLE_BYTE_TO_BOOL(value) ((value) != 0)
#define PARTICLE_INT_TO_FLOAT(value) static_cast<float>(value)
#define PARTICLE_BITS_FROM_INT(value) static_cast<uint32_t>(value)
#define PARTICLE_BITS_TO_INT(value) static_cast<int32_t>(value)

#define MODULE_BOOL(STRUCT, ACCESSOR, FIELD) \
    PARTICLE_MODULE_SCALAR(STRUCT, ACCESSOR, FIELD, bool, uint8_t, bool, PARTICLE_BYTE_TO_BOOL, PARTICLE_AS_IS)
#define MODULE_INT(STRUCT, ACCESSOR, FIELD) \
    PARTICLE_MODULE_SCALAR(STRUCT, ACCESSOR, FIELD, int32_t, int32_t, int32_t, PARTICLE_AS_IS, PARTICLE_AS_IS)
#define MODULE_FLOAT(STRUCT, ACCESSOR, FIELD) \
    PARTICLE_MODULE_SCALAR(STRUCT, ACCESSOR, FIELD, float, float, float, PARTICLE_AS_IS, PARTICLE_AS_IS)
#define MODULE_BITS(STRUCT, ACCESSOR, FIELD)                                                              \
    PARTICLE_MODULE_SCALAR(STRUCT, ACCESSOR, FIELD, uint32_t, int32_t, int32_t, PARTICLE_BITS_FROM_INT, \
                           PARTICLE_BITS_TO_INT)
// "cycles" is stored as a float and handed to scripts as an int.
#define MODULE_CYCLES(STRUCT, ACCESSOR, FIELD)                                                           \
    PARTICLE_MODULE_SCALAR(STRUCT, ACCESSOR, FIELD, float, int32_t, int32_t, PARTICLE_INT_TO_FLOAT, \
                           SaturatingFloatToInt)
// "textureMode" is stored as an int and arrives from scripts as a float.
#define MODULE_TEXTURE_MODE(STRUCT, ACCESSOR, FIELD) \
    PARTICLE_MODULE_SCALAR(STRUCT, ACCESSOR, FIELD, int32_t, float, int32_t, SaturatingFloatToInt, PARTICLE_AS_IS)

#define MODULE_MULTIPLIER(STRUCT, ACCESSOR, FIELD)                                    \
    float PARTICLE_MODULE_NATIVE(STRUCT, Get##ACCESSOR)(ScriptingObject * system)     \
    {                                                                                 \
        ParticleSystem* found = FindNativeParticleSystem(system);                     \
        if (found == nullptr)                                                         \
            return 0.0f;                                                              \
        ParticleSystem& ps = *found;                                                  \
        static_assert(kFieldIs<decltype(FIELD), MinMaxCurve>, #FIELD);                \
        return (FIELD).scalar;                                                        \
    }

// Play on awake is applied to the whole hierarchy of systems.
#define MODULE_PLAY_ON_AWAKE(STRUCT, ACCESSOR, FIELD)                                             \
    void PARTICLE_MODULE_NATIVE(STRUCT, Set##ACCESSOR)(ScriptingObject * system, uint8_t value)   \
    {                                                                                             \
        ParticleSystem& ps = ModuleSetterEntry(system);                                           \
        ps.SetPlayOnAwake(value != 0);                                                            \
        MarkScriptModified(ps);                                                                   \
    }                                                                                             \
    bool PARTICLE_MODULE_NATIVE(STRUCT, Get##ACCESSOR)(ScriptingObject * system)                  \
    {                                                                                             \
        ParticleSystem* found = FindNativeParticleSystem(system);                                 \
        if (found == nullptr)                                                                     \
            return false;                                                                         \
        ParticleSystem& ps = *found;                                                              \
        return FIELD;                                                                             \
    }

#define MODULE_BOX(STRUCT, ACCESSOR, FIELD_X, FIELD_Y, FIELD_Z)                                                      \
    void PARTICLE_MODULE_NATIVE(STRUCT, INTERNAL_CALL_Set##ACCESSOR)(ScriptingObject * system, const Vector3f* value) \
    {                                                                                                                \
        ParticleSystem& ps = ModuleSetterEntry(system);                                                              \
        (FIELD_X) = value->x;                                                                                        \
        (FIELD_Y) = value->y;                                                                                        \
        (FIELD_Z) = value->z;                                                                                        \
        MarkScriptModified(ps);                                                                                  \
    }                                                                                                                \
    void PARTICLE_MODULE_NATIVE(STRUCT, INTERNAL_CALL_Get##ACCESSOR)(ScriptingObject * system, Vector3f * value)     \
    {                                                                                                                \
        ParticleSystem* found = FindNativeParticleSystem(system);                                                    \
        if (found == nullptr)                                                                                        \
        {                                                                                                            \
            *value = Vector3f(0.0f, 0.0f, 0.0f);                                                                     \
            return;                                                                                                  \
        }                                                                                                            \
        ParticleSystem& ps = *found;                                                                                 \
        *value = Vector3f(FIELD_X, FIELD_Y, FIELD_Z);                                                                \
    }

#define MODULE_VECTOR2(STRUCT, ACCESSOR, FIELD)                                                                      \
    void PARTICLE_MODULE_NATIVE(STRUCT, INTERNAL_CALL_Set##ACCESSOR)(ScriptingObject * system, const Vector2f* value) \
    {                                                                                                                \
        ParticleSystem& ps = ModuleSetterEntry(system);                                                              \
        static_assert(kFieldIs<decltype(FIELD), Vector2f>, #FIELD);                                                  \
        (FIELD).x = value->x;                                                                                        \
        (FIELD).y = value->y;                                                                                        \
        MarkScriptModified(ps);                                                                                  \
    }                                                                                                                \
    void PARTICLE_MODULE_NATIVE(STRUCT, INTERNAL_CALL_Get##ACCESSOR)(ScriptingObject * system, Vector2f * value)     \
    {                                                                                                                \
        ParticleSystem* found = FindNativeParticleSystem(system);                                                    \
        if (found == nullptr)                                                                                        \
        {                                                                                                            \
            *value = Vector2f(0.0f, 0.0f);                                                                           \
            return;                                                                                                  \
        }                                                                                                            \
        ParticleSystem& ps = *found;                                                                                 \
        *value = FIELD;                                                                                              \
    }

MODULE_BOOL(MainModule, Enabled, ps.initialModule->enabled)
MODULE_FLOAT(MainModule, Duration, ps.GetMainState().lengthInSec)
MODULE_BOOL(MainModule, Loop, ps.GetMainState().looping)
MODULE_BOOL(MainModule, Prewarm, ps.GetMainState().prewarm)
MODULE_MULTIPLIER(MainModule, StartDelayMultiplier, ps.GetMainState().startDelay)
MODULE_MULTIPLIER(MainModule, StartLifetimeMultiplier, ps.initialModule->startLifetime)
MODULE_MULTIPLIER(MainModule, StartSpeedMultiplier, ps.initialModule->startSpeed)
MODULE_BOOL(MainModule, StartSize3D, ps.initialModule->size3D)
MODULE_MULTIPLIER(MainModule, StartSizeXMultiplier, ps.initialModule->startSize)
MODULE_MULTIPLIER(MainModule, StartSizeYMultiplier, ps.initialModule->startSizeY)
MODULE_MULTIPLIER(MainModule, StartSizeZMultiplier, ps.initialModule->startSizeZ)
MODULE_BOOL(MainModule, StartRotation3D, ps.initialModule->rotation3D)
MODULE_MULTIPLIER(MainModule, StartRotationXMultiplier, ps.initialModule->startRotationX)
MODULE_MULTIPLIER(MainModule, StartRotationYMultiplier, ps.initialModule->startRotationY)
MODULE_MULTIPLIER(MainModule, StartRotationZMultiplier, ps.initialModule->startRotation)
MODULE_FLOAT(MainModule, RandomizeRotationDirection, ps.initialModule->randomizeRotationDirection)
MODULE_MULTIPLIER(MainModule, GravityModifierMultiplier, ps.initialModule->gravityModifier)
MODULE_INT(MainModule, SimulationSpace, ps.GetMainState().moveWithTransform)
MODULE_FLOAT(MainModule, SimulationSpeed, ps.GetMainState().simulationSpeed)
MODULE_INT(MainModule, ScalingMode, ps.GetMainState().scalingMode)
MODULE_PLAY_ON_AWAKE(MainModule, PlayOnAwake, ps.GetMainState().playOnAwake)
MODULE_INT(MainModule, MaxParticles, ps.initialModule->maxNumParticles)
MODULE_BOOL(EmissionModule, Enabled, ps.emissionModule.enabled)
MODULE_MULTIPLIER(EmissionModule, RateOverTimeMultiplier, ps.emissionModule.data.rateOverTime)
MODULE_MULTIPLIER(EmissionModule, RateOverDistanceMultiplier, ps.emissionModule.data.rateOverDistance)
MODULE_BOOL(ShapeModule, Enabled, ps.shapeModule.enabled)
MODULE_INT(ShapeModule, ShapeType, ps.shapeModule.type)
MODULE_FLOAT(ShapeModule, RandomDirectionAmount, ps.shapeModule.randomDirectionAmount)
MODULE_FLOAT(ShapeModule, SphericalDirectionAmount, ps.shapeModule.sphericalDirectionAmount)
MODULE_BOOL(ShapeModule, AlignToDirection, ps.shapeModule.alignToDirection)
MODULE_FLOAT(ShapeModule, Radius, ps.shapeModule.radius)
MODULE_FLOAT(ShapeModule, Angle, ps.shapeModule.angle)
MODULE_FLOAT(ShapeModule, Length, ps.shapeModule.length)
MODULE_BOX(ShapeModule, Box, ps.shapeModule.boxX, ps.shapeModule.boxY, ps.shapeModule.boxZ)
MODULE_INT(ShapeModule, MeshShapeType, ps.shapeModule.placementMode)
MODULE_BOOL(ShapeModule, UseMeshMaterialIndex, ps.shapeModule.m_UseMeshMaterialIndex)
MODULE_INT(ShapeModule, MeshMaterialIndex, ps.shapeModule.m_MeshMaterialIndex)
MODULE_BOOL(ShapeModule, UseMeshColors, ps.shapeModule.m_UseMeshColors)
MODULE_FLOAT(ShapeModule, NormalOffset, ps.shapeModule.m_MeshNormalOffset)
MODULE_FLOAT(ShapeModule, MeshScale, ps.shapeModule.m_MeshScale)
MODULE_FLOAT(ShapeModule, Arc, ps.shapeModule.arc)
MODULE_BOOL(VelocityOverLifetimeModule, Enabled, ps.velocityModule->enabled)
MODULE_MULTIPLIER(VelocityOverLifetimeModule, XMultiplier, ps.velocityModule->x)
MODULE_MULTIPLIER(VelocityOverLifetimeModule, YMultiplier, ps.velocityModule->y)
MODULE_MULTIPLIER(VelocityOverLifetimeModule, ZMultiplier, ps.velocityModule->z)
MODULE_BOOL(VelocityOverLifetimeModule, WorldSpace, ps.velocityModule->inWorldSpace)
MODULE_BOOL(LimitVelocityOverLifetimeModule, Enabled, ps.clampVelocityModule->enabled)
MODULE_MULTIPLIER(LimitVelocityOverLifetimeModule, XMultiplier, ps.clampVelocityModule->x)
MODULE_MULTIPLIER(LimitVelocityOverLifetimeModule, YMultiplier, ps.clampVelocityModule->y)
MODULE_MULTIPLIER(LimitVelocityOverLifetimeModule, ZMultiplier, ps.clampVelocityModule->z)
MODULE_MULTIPLIER(LimitVelocityOverLifetimeModule, MagnitudeMultiplier, ps.clampVelocityModule->magnitude)
MODULE_FLOAT(LimitVelocityOverLifetimeModule, Dampen, ps.clampVelocityModule->dampen)
MODULE_BOOL(LimitVelocityOverLifetimeModule, SeparateAxes, ps.clampVelocityModule->separateAxis)
MODULE_BOOL(LimitVelocityOverLifetimeModule, WorldSpace, ps.clampVelocityModule->inWorldSpace)
MODULE_BOOL(InheritVelocityModule, Enabled, ps.inheritVelocityModule->enabled)
MODULE_INT(InheritVelocityModule, Mode, ps.inheritVelocityModule->m_Mode)
MODULE_MULTIPLIER(InheritVelocityModule, CurveMultiplier, ps.inheritVelocityModule->m_Curve)
MODULE_BOOL(ForceOverLifetimeModule, Enabled, ps.forceModule->enabled)
MODULE_MULTIPLIER(ForceOverLifetimeModule, XMultiplier, ps.forceModule->x)
MODULE_MULTIPLIER(ForceOverLifetimeModule, YMultiplier, ps.forceModule->y)
MODULE_MULTIPLIER(ForceOverLifetimeModule, ZMultiplier, ps.forceModule->z)
MODULE_BOOL(ForceOverLifetimeModule, WorldSpace, ps.forceModule->inWorldSpace)
MODULE_BOOL(ForceOverLifetimeModule, Randomized, ps.forceModule->randomizePerFrame)
MODULE_BOOL(ColorOverLifetimeModule, Enabled, ps.colorModule->enabled)
MODULE_BOOL(ColorBySpeedModule, Enabled, ps.colorBySpeedModule->enabled)
MODULE_VECTOR2(ColorBySpeedModule, Range, ps.colorBySpeedModule->range)
MODULE_BOOL(SizeOverLifetimeModule, Enabled, ps.sizeModule->enabled)
MODULE_MULTIPLIER(SizeOverLifetimeModule, XMultiplier, ps.sizeModule->curve)
MODULE_MULTIPLIER(SizeOverLifetimeModule, YMultiplier, ps.sizeModule->y)
MODULE_MULTIPLIER(SizeOverLifetimeModule, ZMultiplier, ps.sizeModule->z)
MODULE_BOOL(SizeOverLifetimeModule, SeparateAxes, ps.sizeModule->separateAxes)
MODULE_BOOL(SizeBySpeedModule, Enabled, ps.sizeBySpeedModule->enabled)
MODULE_MULTIPLIER(SizeBySpeedModule, XMultiplier, ps.sizeBySpeedModule->curve)
MODULE_MULTIPLIER(SizeBySpeedModule, YMultiplier, ps.sizeBySpeedModule->y)
MODULE_MULTIPLIER(SizeBySpeedModule, ZMultiplier, ps.sizeBySpeedModule->z)
MODULE_BOOL(SizeBySpeedModule, SeparateAxes, ps.sizeBySpeedModule->separateAxes)
MODULE_VECTOR2(SizeBySpeedModule, Range, ps.sizeBySpeedModule->range)
MODULE_BOOL(RotationOverLifetimeModule, Enabled, ps.rotationModule->enabled)
MODULE_MULTIPLIER(RotationOverLifetimeModule, XMultiplier, ps.rotationModule->x)
MODULE_MULTIPLIER(RotationOverLifetimeModule, YMultiplier, ps.rotationModule->y)
MODULE_MULTIPLIER(RotationOverLifetimeModule, ZMultiplier, ps.rotationModule->curve)
MODULE_BOOL(RotationOverLifetimeModule, SeparateAxes, ps.rotationModule->separateAxes)
MODULE_BOOL(RotationBySpeedModule, Enabled, ps.rotationBySpeedModule->enabled)
MODULE_MULTIPLIER(RotationBySpeedModule, XMultiplier, ps.rotationBySpeedModule->x)
MODULE_MULTIPLIER(RotationBySpeedModule, YMultiplier, ps.rotationBySpeedModule->y)
MODULE_MULTIPLIER(RotationBySpeedModule, ZMultiplier, ps.rotationBySpeedModule->curve)
MODULE_BOOL(RotationBySpeedModule, SeparateAxes, ps.rotationBySpeedModule->separateAxes)
MODULE_VECTOR2(RotationBySpeedModule, Range, ps.rotationBySpeedModule->range)
MODULE_BOOL(ExternalForcesModule, Enabled, ps.externalForcesModule->enabled)
MODULE_FLOAT(ExternalForcesModule, Multiplier, ps.externalForcesModule->multiplier)
MODULE_BOOL(NoiseModule, Enabled, ps.noiseModule->enabled)
MODULE_BOOL(NoiseModule, SeparateAxes, ps.noiseModule->separateAxes)
MODULE_MULTIPLIER(NoiseModule, StrengthXMultiplier, ps.noiseModule->strength)
MODULE_MULTIPLIER(NoiseModule, StrengthYMultiplier, ps.noiseModule->strengthY)
MODULE_MULTIPLIER(NoiseModule, StrengthZMultiplier, ps.noiseModule->strengthZ)
MODULE_FLOAT(NoiseModule, Frequency, ps.noiseModule->frequency)
MODULE_BOOL(NoiseModule, Damping, ps.noiseModule->damping)
MODULE_INT(NoiseModule, OctaveCount, ps.noiseModule->octaves)
MODULE_FLOAT(NoiseModule, OctaveMultiplier, ps.noiseModule->octaveMultiplier)
MODULE_FLOAT(NoiseModule, OctaveScale, ps.noiseModule->octaveScale)
MODULE_INT(NoiseModule, Quality, ps.noiseModule->quality)
MODULE_MULTIPLIER(NoiseModule, ScrollSpeedMultiplier, ps.noiseModule->scrollSpeed)
MODULE_BOOL(NoiseModule, RemapEnabled, ps.noiseModule->remapEnabled)
MODULE_MULTIPLIER(NoiseModule, RemapXMultiplier, ps.noiseModule->remap)
MODULE_MULTIPLIER(NoiseModule, RemapYMultiplier, ps.noiseModule->remapY)
MODULE_MULTIPLIER(NoiseModule, RemapZMultiplier, ps.noiseModule->remapZ)
MODULE_BOOL(CollisionModule, Enabled, ps.collisionModule->enabled)
MODULE_INT(CollisionModule, Type, ps.collisionModule->type)
MODULE_INT(CollisionModule, Mode, ps.collisionModule->collisionMode)
MODULE_MULTIPLIER(CollisionModule, DampenMultiplier, ps.collisionModule->m_Dampen)
MODULE_MULTIPLIER(CollisionModule, BounceMultiplier, ps.collisionModule->m_Bounce)
MODULE_MULTIPLIER(CollisionModule, LifetimeLossMultiplier, ps.collisionModule->m_EnergyLossOnCollision)
MODULE_FLOAT(CollisionModule, MinKillSpeed, ps.collisionModule->minKillSpeed)
MODULE_FLOAT(CollisionModule, MaxKillSpeed, ps.collisionModule->maxKillSpeed)
MODULE_BITS(CollisionModule, CollidesWith, ps.collisionModule->collidesWith.m_Bits)
MODULE_BOOL(CollisionModule, EnableDynamicColliders, ps.collisionModule->collidesWithDynamic)
MODULE_BOOL(CollisionModule, EnableInteriorCollisions, ps.collisionModule->interiorCollisions)
MODULE_INT(CollisionModule, MaxCollisionShapes, ps.collisionModule->maxCollisionShapes)
MODULE_INT(CollisionModule, Quality, ps.collisionModule->quality)
MODULE_FLOAT(CollisionModule, VoxelSize, ps.collisionModule->voxelSize)
MODULE_FLOAT(CollisionModule, RadiusScale, ps.collisionModule->radiusScale)
MODULE_BOOL(CollisionModule, UsesCollisionMessages, ps.collisionModule->collisionMessages)
MODULE_BOOL(TriggerModule, Enabled, ps.triggerModule->enabled)
MODULE_INT(TriggerModule, Inside, ps.triggerModule->inside)
MODULE_INT(TriggerModule, Outside, ps.triggerModule->outside)
MODULE_INT(TriggerModule, Enter, ps.triggerModule->enter)
MODULE_INT(TriggerModule, Exit, ps.triggerModule->exit)
MODULE_FLOAT(TriggerModule, RadiusScale, ps.triggerModule->radiusScale)
MODULE_BOOL(SubEmittersModule, Enabled, ps.subModule->enabled)
MODULE_BOOL(TextureSheetAnimationModule, Enabled, ps.uvModule->enabled)
MODULE_INT(TextureSheetAnimationModule, NumTilesX, ps.uvModule->tilesX)
MODULE_INT(TextureSheetAnimationModule, NumTilesY, ps.uvModule->tilesY)
MODULE_INT(TextureSheetAnimationModule, AnimationType, ps.uvModule->animationType)
MODULE_BOOL(TextureSheetAnimationModule, UseRandomRow, ps.uvModule->randomRow)
MODULE_MULTIPLIER(TextureSheetAnimationModule, FrameOverTimeMultiplier, ps.uvModule->frameOverTime)
MODULE_MULTIPLIER(TextureSheetAnimationModule, StartFrameMultiplier, ps.uvModule->startFrame)
MODULE_CYCLES(TextureSheetAnimationModule, CycleCount, ps.uvModule->cycles)
MODULE_INT(TextureSheetAnimationModule, RowIndex, ps.uvModule->rowIndex)
MODULE_INT(TextureSheetAnimationModule, UVChannelMask, ps.uvModule->uvChannelMask)
MODULE_FLOAT(TextureSheetAnimationModule, FlipU, ps.uvModule->flipU)
MODULE_FLOAT(TextureSheetAnimationModule, FlipV, ps.uvModule->flipV)
MODULE_BOOL(LightsModule, Enabled, ps.lightsModule->enabled)
MODULE_FLOAT(LightsModule, Ratio, ps.lightsModule->ratio)
MODULE_BOOL(LightsModule, UseRandomDistribution, ps.lightsModule->randomDistribution)
MODULE_BOOL(LightsModule, UseParticleColor, ps.lightsModule->color)
MODULE_BOOL(LightsModule, SizeAffectsRange, ps.lightsModule->range)
MODULE_BOOL(LightsModule, AlphaAffectsIntensity, ps.lightsModule->intensity)
MODULE_MULTIPLIER(LightsModule, RangeMultiplier, ps.lightsModule->rangeCurve)
MODULE_MULTIPLIER(LightsModule, IntensityMultiplier, ps.lightsModule->intensityCurve)
MODULE_INT(LightsModule, MaxLights, ps.lightsModule->maxLights)
MODULE_BOOL(TrailModule, Enabled, ps.trailModule->enabled)
MODULE_FLOAT(TrailModule, Ratio, ps.trailModule->ratio)
MODULE_MULTIPLIER(TrailModule, LifetimeMultiplier, ps.trailModule->lifetime)
MODULE_FLOAT(TrailModule, MinVertexDistance, ps.trailModule->minVertexDistance)
MODULE_TEXTURE_MODE(TrailModule, TextureMode, ps.trailModule->textureMode)
MODULE_BOOL(TrailModule, WorldSpace, ps.trailModule->worldSpace)
MODULE_BOOL(TrailModule, DieWithParticles, ps.trailModule->dieWithParticles)
MODULE_BOOL(TrailModule, SizeAffectsWidth, ps.trailModule->sizeAffectsWidth)
MODULE_BOOL(TrailModule, SizeAffectsLifetime, ps.trailModule->sizeAffectsLifetime)
MODULE_BOOL(TrailModule, InheritParticleColor, ps.trailModule->inheritParticleColor)
MODULE_MULTIPLIER(TrailModule, WidthOverTrailMultiplier, ps.trailModule->widthOverTrail)
