// The curve- and colour-valued module properties: the script curve and gradient values converted to
// and from the modules' MinMaxCurve and MinMaxGradient, and each curve's multiplier setter. Every
// binding here checks the struct's system first, getters included; setters wait for the particle
// jobs and mark the system as changed by a script.

#include "Runtime/ParticleSystem/Bindings/ParticleCurveBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Curves/Gradient.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ParticleSystem/Bindings/ParticleModuleBindings.h"
#include "Runtime/ParticleSystem/Core/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Core/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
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
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemScriptAccess.h"

#include <type_traits>

namespace
{
void SetSingleKey(AnimationCurve& curve, float value)
{
    curve.m_Curve.resize(1);
    curve.m_Curve[0] = Keyframe::Construct(0.0f, value);
    curve.InvalidateCache();
}

// The native curve of a script AnimationCurve, or the single key (0, 1) when there is none.
void CopyScriptCurve(ScriptingObjectPtr script, AnimationCurve& curve)
{
    const AnimationCurve* source = static_cast<const AnimationCurve*>(GetScriptingRecordPointer(script));
    if (source != nullptr)
        curve = *source;
    else
        SetSingleKey(curve, 1.0f);
}

// A new script AnimationCurve owning a copy of curve; the script object frees it in its cleanup.
ScriptingObjectPtr NewScriptCurve(const AnimationCurve& curve)
{
    ScriptingObjectPtr script = ScriptingObjectNew(GetCoreManagedClasses().animationCurve);
    if (script != nullptr)
        SetScriptingRecordPointer(script, ZANTH_NEW(AnimationCurve, kMemScriptingNativeRuntime)(curve));
    return script;
}

void CopyScriptGradient(ScriptingObjectPtr script, Gradient& gradient)
{
    const Gradient* source = static_cast<const Gradient*>(GetScriptingRecordPointer(script));
    if (source != nullptr)
        gradient = *source;
    else
        gradient.Construct();
}

ScriptingObjectPtr NewScriptGradient(const Gradient& gradient)
{
    ScriptingObjectPtr script = ScriptingObjectNew(GetCoreManagedClasses().gradient);
    if (script != nullptr)
        SetScriptingRecordPointer(script, ZANTH_NEW(Gradient, kMemScriptingNativeRuntime)(gradient));
    return script;
}

ColorRGBA ColorFromBytes(const ColorRGBA32& c)
{
    return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

float FirstKeyValue(const AnimationCurve& curve)
{
    // Curves of other writers may have no key: they read as 0.
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}

// Getters raise for a struct without a system, as setters do.
ParticleSystem& CheckedSystem(ScriptingObjectPtr system)
{
    if (FindNativeParticleSystem(system) == nullptr)
        RaiseNullReferenceException("%s", kOwnModuleInstanceMessage);
    return GetNativeParticleSystem(system);
}

template <class Field, class Expected>
constexpr bool kIs = std::is_same_v<std::remove_cvref_t<Field>, Expected>;
} // namespace

void MinMaxCurveToManaged(const MinMaxCurve& curve, ScriptMinMaxCurve& value)
{
    value.mode = curve.minMaxState;
    switch (value.mode)
    {
    case 0:
        value.constantMin = 0.0f;
        value.constantMax = curve.scalar;
        break;
    case 1:
        value.curveMultiplier = curve.scalar;
        value.curveMax = NewScriptCurve(curve.maxCurve);
        break;
    case 3:
        value.constantMin = FirstKeyValue(curve.minCurve) * curve.scalar;
        value.constantMax = FirstKeyValue(curve.maxCurve) * curve.scalar;
        break;
    default:
        value.curveMultiplier = curve.scalar;
        value.curveMin = NewScriptCurve(curve.minCurve);
        value.curveMax = NewScriptCurve(curve.maxCurve);
        break;
    }
}

void MinMaxCurveFromManaged(const ScriptMinMaxCurve& value, MinMaxCurve& curve)
{
    curve.minMaxState = int16_t(value.mode);
    switch (value.mode)
    {
    case 0:
        SetSingleKey(curve.minCurve, 1.0f);
        SetSingleKey(curve.maxCurve, 1.0f);
        curve.scalar = value.constantMax;
        break;
    case 1:
        SetSingleKey(curve.minCurve, 1.0f);
        CopyScriptCurve(value.curveMax, curve.maxCurve);
        curve.scalar = value.curveMultiplier;
        break;
    case 2:
        CopyScriptCurve(value.curveMin, curve.minCurve);
        CopyScriptCurve(value.curveMax, curve.maxCurve);
        curve.scalar = value.curveMultiplier;
        break;
    default:
    {
        // Two constants keep their larger one as the scalar, the curves normalised under it.
        float s = value.constantMax > value.constantMin ? value.constantMax : value.constantMin;
        if (0.001f > s)
            s = 0.001f;
        SetSingleKey(curve.minCurve, value.constantMin / s);
        SetSingleKey(curve.maxCurve, value.constantMax / s);
        curve.scalar = s;
        break;
    }
    }
    curve.Rebuild();
}

void MinMaxGradientToManaged(ScriptMinMaxGradient& value, const MinMaxGradient& gradient)
{
    switch (value.mode)
    {
    case 2:
        value.colorMin = ColorFromBytes(gradient.minColor);
        value.colorMax = ColorFromBytes(gradient.maxColor);
        break;
    case 1:
    case 4:
        value.gradientMax = NewScriptGradient(gradient.maxGradient);
        break;
    default:
        value.gradientMin = NewScriptGradient(gradient.minGradient);
        value.gradientMax = NewScriptGradient(gradient.maxGradient);
        break;
    }
}

void MinMaxGradientFromManaged(const ScriptMinMaxGradient& value, MinMaxGradient& gradient)
{
    gradient.minMaxState = int16_t(value.mode);
    switch (value.mode)
    {
    case 0:
        gradient.maxColor = ColorToColor32(value.colorMax);
        break;
    case 1:
    case 4:
        CopyScriptGradient(value.gradientMax, gradient.maxGradient);
        break;
    case 2:
        gradient.minColor = ColorToColor32(value.colorMin);
        gradient.maxColor = ColorToColor32(value.colorMax);
        break;
    default:
        CopyScriptGradient(value.gradientMin, gradient.minGradient);
        CopyScriptGradient(value.gradientMax, gradient.maxGradient);
        break;
    }
}

#define MODULE_CURVE(STRUCT, STEM, FIELD)                                                                          \
    void ParticleSystem_##STRUCT##_CUSTOM_Set##STEM(ScriptingObject* system, const ScriptMinMaxCurve* curve)       \
    {                                                                                                              \
        ParticleSystem& ps = ModuleSetterEntry(system);                                                            \
        static_assert(kIs<decltype(FIELD), MinMaxCurve>, #FIELD);                                                  \
        MinMaxCurveFromManaged(*curve, FIELD);                                                                     \
        MarkScriptModified(ps);                                                                                    \
    }                                                                                                              \
    void ParticleSystem_##STRUCT##_CUSTOM_Get##STEM(ScriptingObject* system, ScriptMinMaxCurve* curve)             \
    {                                                                                                              \
        ParticleSystem& ps = CheckedSystem(system);                                                                \
        MinMaxCurveToManaged(FIELD, *curve);                                                                       \
    }                                                                                                              \
    void ParticleSystem_##STRUCT##_CUSTOM_Set##STEM##Multiplier(ScriptingObject* system, float multiplier)         \
    {                                                                                                              \
        ParticleSystem& ps = ModuleSetterEntry(system);                                                            \
        (FIELD).scalar = multiplier;                                                                               \
        (FIELD).Rebuild();                                                                                         \
        MarkScriptModified(ps);                                                                                    \
    }

#define MODULE_GRADIENT(STRUCT, STEM, FIELD)                                                                       \
    void ParticleSystem_##STRUCT##_CUSTOM_Set##STEM(ScriptingObject* system, const ScriptMinMaxGradient* gradient) \
    {                                                                                                              \
        ParticleSystem& ps = ModuleSetterEntry(system);                                                            \
        static_assert(kIs<decltype(FIELD), MinMaxGradient>, #FIELD);                                               \
        MinMaxGradientFromManaged(*gradient, FIELD);                                                               \
        MarkScriptModified(ps);                                                                                    \
    }                                                                                                              \
    void ParticleSystem_##STRUCT##_CUSTOM_Get##STEM(ScriptingObject* system, ScriptMinMaxGradient* gradient)       \
    {                                                                                                              \
        ParticleSystem& ps = CheckedSystem(system);                                                                \
        const MinMaxGradient& native = FIELD;                                                                      \
        gradient->mode = native.minMaxState;                                                                       \
        if (gradient->mode == 0)                                                                                   \
            gradient->colorMax = ColorFromBytes(native.maxColor);                                                  \
        else                                                                                                       \
            MinMaxGradientToManaged(*gradient, native);                                                            \
    }

MODULE_CURVE(MainModule, StartDelay, ps.GetMainState().startDelay)
MODULE_CURVE(MainModule, StartLifetime, ps.initialModule->startLifetime)
MODULE_CURVE(MainModule, StartSpeed, ps.initialModule->startSpeed)
MODULE_CURVE(MainModule, StartSizeX, ps.initialModule->startSize)
MODULE_CURVE(MainModule, StartSizeY, ps.initialModule->startSizeY)
MODULE_CURVE(MainModule, StartSizeZ, ps.initialModule->startSizeZ)
MODULE_CURVE(MainModule, StartRotationX, ps.initialModule->startRotationX)
MODULE_CURVE(MainModule, StartRotationY, ps.initialModule->startRotationY)
MODULE_CURVE(MainModule, StartRotationZ, ps.initialModule->startRotation)
MODULE_CURVE(MainModule, GravityModifier, ps.initialModule->gravityModifier)
MODULE_CURVE(EmissionModule, RateOverTime, ps.emissionModule.data.rateOverTime)
MODULE_CURVE(EmissionModule, RateOverDistance, ps.emissionModule.data.rateOverDistance)
MODULE_CURVE(VelocityOverLifetimeModule, X, ps.velocityModule->x)
MODULE_CURVE(VelocityOverLifetimeModule, Y, ps.velocityModule->y)
MODULE_CURVE(VelocityOverLifetimeModule, Z, ps.velocityModule->z)
MODULE_CURVE(LimitVelocityOverLifetimeModule, X, ps.clampVelocityModule->x)
MODULE_CURVE(LimitVelocityOverLifetimeModule, Y, ps.clampVelocityModule->y)
MODULE_CURVE(LimitVelocityOverLifetimeModule, Z, ps.clampVelocityModule->z)
MODULE_CURVE(LimitVelocityOverLifetimeModule, Magnitude, ps.clampVelocityModule->magnitude)
MODULE_CURVE(InheritVelocityModule, Curve, ps.inheritVelocityModule->m_Curve)
MODULE_CURVE(ForceOverLifetimeModule, X, ps.forceModule->x)
MODULE_CURVE(ForceOverLifetimeModule, Y, ps.forceModule->y)
MODULE_CURVE(ForceOverLifetimeModule, Z, ps.forceModule->z)
MODULE_CURVE(SizeOverLifetimeModule, X, ps.sizeModule->curve)
MODULE_CURVE(SizeOverLifetimeModule, Y, ps.sizeModule->y)
MODULE_CURVE(SizeOverLifetimeModule, Z, ps.sizeModule->z)
MODULE_CURVE(SizeBySpeedModule, X, ps.sizeBySpeedModule->curve)
MODULE_CURVE(SizeBySpeedModule, Y, ps.sizeBySpeedModule->y)
MODULE_CURVE(SizeBySpeedModule, Z, ps.sizeBySpeedModule->z)
MODULE_CURVE(RotationOverLifetimeModule, X, ps.rotationModule->x)
MODULE_CURVE(RotationOverLifetimeModule, Y, ps.rotationModule->y)
MODULE_CURVE(RotationOverLifetimeModule, Z, ps.rotationModule->curve)
MODULE_CURVE(RotationBySpeedModule, X, ps.rotationBySpeedModule->x)
MODULE_CURVE(RotationBySpeedModule, Y, ps.rotationBySpeedModule->y)
MODULE_CURVE(RotationBySpeedModule, Z, ps.rotationBySpeedModule->curve)
MODULE_CURVE(NoiseModule, StrengthX, ps.noiseModule->strength)
MODULE_CURVE(NoiseModule, StrengthY, ps.noiseModule->strengthY)
MODULE_CURVE(NoiseModule, StrengthZ, ps.noiseModule->strengthZ)
MODULE_CURVE(NoiseModule, ScrollSpeed, ps.noiseModule->scrollSpeed)
MODULE_CURVE(NoiseModule, RemapX, ps.noiseModule->remap)
MODULE_CURVE(NoiseModule, RemapY, ps.noiseModule->remapY)
MODULE_CURVE(NoiseModule, RemapZ, ps.noiseModule->remapZ)
MODULE_CURVE(CollisionModule, Dampen, ps.collisionModule->m_Dampen)
MODULE_CURVE(CollisionModule, Bounce, ps.collisionModule->m_Bounce)
MODULE_CURVE(CollisionModule, LifetimeLoss, ps.collisionModule->m_EnergyLossOnCollision)
MODULE_CURVE(TextureSheetAnimationModule, FrameOverTime, ps.uvModule->frameOverTime)
MODULE_CURVE(TextureSheetAnimationModule, StartFrame, ps.uvModule->startFrame)
MODULE_CURVE(LightsModule, Range, ps.lightsModule->rangeCurve)
MODULE_CURVE(LightsModule, Intensity, ps.lightsModule->intensityCurve)
MODULE_CURVE(TrailModule, Lifetime, ps.trailModule->lifetime)
MODULE_CURVE(TrailModule, WidthOverTrail, ps.trailModule->widthOverTrail)

MODULE_GRADIENT(MainModule, StartColor, ps.initialModule->startColor)
MODULE_GRADIENT(ColorOverLifetimeModule, Color, ps.colorModule->gradient)
MODULE_GRADIENT(ColorBySpeedModule, Color, ps.colorBySpeedModule->gradient)
MODULE_GRADIENT(TrailModule, ColorOverLifetime, ps.trailModule->colorOverLifetime)
MODULE_GRADIENT(TrailModule, ColorOverTrail, ps.trailModule->colorOverTrail)
