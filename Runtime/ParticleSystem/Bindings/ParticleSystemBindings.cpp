// The bindings of the scripts' ParticleSystem class: its properties, playback and emission, and the
// particle and custom-data access. Each resolves the system (a missing one raises an empty
// NullReferenceException), waits for the particle jobs where the jobs read or write what it
// touches, and then looks the system up again, since the wait may have finished other systems.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManagedList.h"
#include "Runtime/ParticleSystem/Bindings/ParticleModuleBindings.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemScriptAccess.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <algorithm>

namespace
{
ParticleSystem& SyncedSystem(ScriptingObjectPtr self)
{
    GetNativeParticleSystem(self);
    SyncParticleSystemJobs(true);
    return GetNativeParticleSystem(self);
}

InitialModule& Initial(ScriptingObjectPtr self)
{
    return *SyncedSystem(self).initialModule;
}

// A curve's scalar as a property: set rebuilds the curve's fast form.
void SetCurveScalar(MinMaxCurve& curve, float value)
{
    curve.scalar = value;
    curve.Rebuild();
}

// The custom-data checks, after the wait.
ParticleSystem& CustomDataSystem(ScriptingObjectPtr self, ScriptingObjectPtr customData, int32_t streamIndex)
{
    ParticleSystem& system = SyncedSystem(self);
    if (customData == nullptr)
        RaiseNullReferenceException("customData is null");
    if (static_cast<uint32_t>(streamIndex) > 1u)
        RaiseIndexOutOfRangeException("streamIndex (%d) is out of range (0-%d)", streamIndex, 1);
    return system;
}

struct CustomDataCopy
{
    ParticleSystem* system;
    int32_t streamIndex;
};

void CopyCustomDataOut(ScriptingArrayPtr items, int32_t count, void* userData)
{
    const CustomDataCopy& copy = *static_cast<const CustomDataCopy*>(userData);
    copy.system->GetCustomParticleData(static_cast<Vector4f*>(GetScriptingArrayFirstElementPtr(items)), copy.streamIndex,
                                       count);
}
} // namespace

// ---- A particle's current size and colour, as the size and colour modules would draw it

namespace
{
void CurrentSize(ScriptingObjectPtr self, const ParticleSystemParticle& particle, bool threeAxes, float size[3])
{
    size[0] = particle.size[0];
    size[1] = particle.size[1];
    size[2] = particle.size[2];
    const ParticleSystem& system = GetNativeParticleSystem(self);
    if (system.sizeModule->enabled)
        system.sizeModule->ScaleParticleSize(particle, threeAxes, size);
    if (system.sizeBySpeedModule->enabled)
        system.sizeBySpeedModule->ScaleParticleSize(particle, threeAxes, size);
}
} // namespace

float ParticleSystem_Particle_CUSTOM_GetCurrentSize(ScriptingObject* system, const ParticleSystemParticle* particle)
{
    float size[3];
    CurrentSize(system, *particle, false, size);
    return size[0];
}

void ParticleSystem_Particle_CUSTOM_INTERNAL_CALL_GetCurrentSize3D(ScriptingObject* system,
                                                                   const ParticleSystemParticle* particle, Vector3f* size)
{
    float s[3];
    CurrentSize(system, *particle, true, s);
    if (!GetNativeParticleSystem(system).GetStreams().has3DSize)
        s[1] = s[2] = s[0];
    *size = Vector3f(s[0], s[1], s[2]);
}

void ParticleSystem_Particle_CUSTOM_INTERNAL_CALL_GetCurrentColor(ScriptingObject* system,
                                                                  const ParticleSystemParticle* particle, ColorRGBA32* color)
{
    ColorRGBA32 c(particle->color);
    const ParticleSystem& ps = GetNativeParticleSystem(system);
    if (ps.colorModule->enabled)
        ps.colorModule->UpdateParticle(*particle, c);
    if (ps.colorBySpeedModule->enabled)
        ps.colorBySpeedModule->ScaleParticleColor(*particle, c);
    *color = c;
}

// ---- Properties

float ParticleSystem_Get_Custom_PropStartDelay(ScriptingObject* self)
{
    return SyncedSystem(self).GetMainState().startDelay.scalar;
}

void ParticleSystem_Set_Custom_PropStartDelay(ScriptingObject* self, float value)
{
    SetCurveScalar(SyncedSystem(self).GetMainState().startDelay, value);
}

bool ParticleSystem_Get_Custom_PropIsPlaying(ScriptingObject* self)
{
    return SyncedSystem(self).IsPlaying();
}

bool ParticleSystem_Get_Custom_PropIsEmitting(ScriptingObject* self)
{
    return SyncedSystem(self).IsEmitting();
}

bool ParticleSystem_Get_Custom_PropIsStopped(ScriptingObject* self)
{
    return SyncedSystem(self).IsStopped();
}

bool ParticleSystem_Get_Custom_PropIsPaused(ScriptingObject* self)
{
    return SyncedSystem(self).IsPaused();
}

bool ParticleSystem_Get_Custom_PropLoop(ScriptingObject* self)
{
    return SyncedSystem(self).GetMainState().looping;
}

void ParticleSystem_Set_Custom_PropLoop(ScriptingObject* self, uint8_t value)
{
    SyncedSystem(self).GetMainState().looping = value != 0;
}

bool ParticleSystem_Get_Custom_PropPlayOnAwake(ScriptingObject* self)
{
    return SyncedSystem(self).GetMainState().playOnAwake;
}

void ParticleSystem_Set_Custom_PropPlayOnAwake(ScriptingObject* self, uint8_t value)
{
    SyncedSystem(self).SetPlayOnAwake(value != 0);
}

float ParticleSystem_Get_Custom_PropTime(ScriptingObject* self)
{
    return SyncedSystem(self).GetState().time;
}

void ParticleSystem_Set_Custom_PropTime(ScriptingObject* self, float value)
{
    SyncedSystem(self).GetState().time = value;
}

float ParticleSystem_Get_Custom_PropDuration(ScriptingObject* self)
{
    return SyncedSystem(self).GetMainState().lengthInSec;
}

// The one read that does not wait: the jobs never write the speed.
float ParticleSystem_Get_Custom_PropPlaybackSpeed(ScriptingObject* self)
{
    return GetNativeParticleSystem(self).GetMainState().simulationSpeed;
}

void ParticleSystem_Set_Custom_PropPlaybackSpeed(ScriptingObject* self, float value)
{
    SyncedSystem(self).GetMainState().simulationSpeed = value;
}

int32_t ParticleSystem_Get_Custom_PropParticleCount(ScriptingObject* self)
{
    return static_cast<int32_t>(SyncedSystem(self).GetStreams().GetParticleCount());
}

float ParticleSystem_Get_Custom_PropStartSpeed(ScriptingObject* self)
{
    return Initial(self).startSpeed.scalar;
}

void ParticleSystem_Set_Custom_PropStartSpeed(ScriptingObject* self, float value)
{
    ParticleSystem& system = SyncedSystem(self);
    SetCurveScalar(system.initialModule->startSpeed, value);
    system.GetState().scriptModified = true;
}

float ParticleSystem_Get_Custom_PropStartSize(ScriptingObject* self)
{
    return Initial(self).startSize.scalar;
}

void ParticleSystem_Set_Custom_PropStartSize(ScriptingObject* self, float value)
{
    SetCurveScalar(Initial(self).startSize, value);
}

void ParticleSystem_CUSTOM_INTERNAL_get_startColor(ScriptingObject* self, ColorRGBA* value)
{
    *value = GetScriptStartColor(SyncedSystem(self));
}

void ParticleSystem_CUSTOM_INTERNAL_set_startColor(ScriptingObject* self, const ColorRGBA* value)
{
    SetScriptStartColor(SyncedSystem(self), *value);
}

float ParticleSystem_Get_Custom_PropStartRotation(ScriptingObject* self)
{
    return Initial(self).startRotation.scalar;
}

void ParticleSystem_Set_Custom_PropStartRotation(ScriptingObject* self, float value)
{
    SetCurveScalar(Initial(self).startRotation, value);
}

void ParticleSystem_CUSTOM_INTERNAL_get_startRotation3D(ScriptingObject* self, Vector3f* value)
{
    *value = GetScriptStartRotation3D(SyncedSystem(self));
}

void ParticleSystem_CUSTOM_INTERNAL_set_startRotation3D(ScriptingObject* self, const Vector3f* value)
{
    SetScriptStartRotation3D(SyncedSystem(self), *value);
}

float ParticleSystem_Get_Custom_PropStartLifetime(ScriptingObject* self)
{
    return Initial(self).startLifetime.scalar;
}

void ParticleSystem_Set_Custom_PropStartLifetime(ScriptingObject* self, float value)
{
    ParticleSystem& system = SyncedSystem(self);
    SetCurveScalar(system.initialModule->startLifetime, value);
    system.GetState().scriptModified = true;
}

float ParticleSystem_Get_Custom_PropGravityModifier(ScriptingObject* self)
{
    return Initial(self).gravityModifier.scalar;
}

void ParticleSystem_Set_Custom_PropGravityModifier(ScriptingObject* self, float value)
{
    ParticleSystem& system = SyncedSystem(self);
    SetCurveScalar(system.initialModule->gravityModifier, value);
    system.GetState().scriptModified = true;
}

int32_t ParticleSystem_Get_Custom_PropMaxParticles(ScriptingObject* self)
{
    return Initial(self).maxNumParticles;
}

void ParticleSystem_Set_Custom_PropMaxParticles(ScriptingObject* self, int32_t value)
{
    Initial(self).maxNumParticles = value;
}

int32_t ParticleSystem_Get_Custom_PropSimulationSpace(ScriptingObject* self)
{
    return SyncedSystem(self).GetMainState().moveWithTransform;
}

void ParticleSystem_Set_Custom_PropSimulationSpace(ScriptingObject* self, int32_t value)
{
    SyncedSystem(self).GetMainState().moveWithTransform = value;
}

int32_t ParticleSystem_Get_Custom_PropScalingMode(ScriptingObject* self)
{
    return SyncedSystem(self).GetMainState().scalingMode;
}

void ParticleSystem_Set_Custom_PropScalingMode(ScriptingObject* self, int32_t value)
{
    SyncedSystem(self).GetMainState().scalingMode = value;
}

uint32_t ParticleSystem_Get_Custom_PropRandomSeed(ScriptingObject* self)
{
    return static_cast<uint32_t>(SyncedSystem(self).GetMainState().randomSeed);
}

void ParticleSystem_Set_Custom_PropRandomSeed(ScriptingObject* self, uint32_t value)
{
    SetScriptRandomSeed(SyncedSystem(self), static_cast<int32_t>(value));
}

bool ParticleSystem_Get_Custom_PropUseAutoRandomSeed(ScriptingObject* self)
{
    return SyncedSystem(self).GetMainState().autoRandomSeed;
}

void ParticleSystem_Set_Custom_PropUseAutoRandomSeed(ScriptingObject* self, uint8_t value)
{
    SyncedSystem(self).GetMainState().autoRandomSeed = value != 0;
}

// ---- Playback and emission: the playback calls answer false, as scripts expect of them.

bool ParticleSystem_CUSTOM_Internal_Simulate(ScriptingObject* self, float t, uint8_t restart, uint8_t fixedTimeStep)
{
    SyncedSystem(self).Simulate(t, (restart != 0 ? 2u : 0u) | (fixedTimeStep != 0 ? 1u : 0u));
    return false;
}

bool ParticleSystem_CUSTOM_Internal_Play(ScriptingObject* self)
{
    ParticleSystem& system = SyncedSystem(self);
    GameObject* gameObject = system.GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
        system.Play(true);
    return false;
}

bool ParticleSystem_CUSTOM_Internal_Stop(ScriptingObject* self, int32_t stopBehavior)
{
    SyncedSystem(self).Stop(stopBehavior);
    return false;
}

bool ParticleSystem_CUSTOM_Internal_Pause(ScriptingObject* self)
{
    SyncedSystem(self).Pause();
    return false;
}

bool ParticleSystem_CUSTOM_Internal_Clear(ScriptingObject* self)
{
    SyncedSystem(self).Clear();
    return false;
}

bool ParticleSystem_CUSTOM_Internal_IsAlive(ScriptingObject* self)
{
    return SyncedSystem(self).IsAlive();
}

void ParticleSystem_CUSTOM_INTERNAL_CALL_Emit(ScriptingObject* self, int32_t count)
{
    SyncedSystem(self).EmitCount(count);
}

void ParticleSystem_CUSTOM_Internal_EmitOld(ScriptingObject* self, const ParticleSystemParticle* particle)
{
    SyncedSystem(self).EmitParticle(*particle);
}

void ParticleSystem_CUSTOM_Internal_Emit(ScriptingObject* self, const ScriptEmitRecord* emitParams, int32_t count)
{
    SyncedSystem(self).Emit(*emitParams, count);
}

// ---- Particles and custom data

void ParticleSystem_CUSTOM_SetParticles(ScriptingObject* self, ScriptingObject* particles, int32_t size)
{
    ParticleSystem& system = SyncedSystem(self);
    const uintptr_t length = particles != nullptr ? GetScriptingArraySize(particles) : 0;
    const uintptr_t count = size < 0 || static_cast<uintptr_t>(size) > length ? length : static_cast<uintptr_t>(size);
    const ParticleSystemParticle* records =
        count > 0 ? static_cast<const ParticleSystemParticle*>(GetScriptingArrayFirstElementPtr(particles)) : nullptr;
    system.SetParticles(records, static_cast<uint32_t>(count));
}

int32_t ParticleSystem_CUSTOM_GetParticles(ScriptingObject* self, ScriptingObject* particles)
{
    ParticleSystem& system = SyncedSystem(self);
    const uintptr_t length = particles != nullptr ? GetScriptingArraySize(particles) : 0;
    const int32_t count = static_cast<int32_t>(std::min<uintptr_t>(length, system.GetStreams().GetParticleCount()));
    if (count > 0)
        system.GetParticles(static_cast<ParticleSystemParticle*>(GetScriptingArrayFirstElementPtr(particles)), count);
    return count;
}

void ParticleSystem_CUSTOM_SetCustomParticleDataInternal(ScriptingObject* self, ScriptingObject* customData,
                                                          int32_t streamIndex)
{
    ParticleSystem& system = CustomDataSystem(self, customData, streamIndex);
    ScriptingListContents contents;
    if (!ReadScriptingList(customData, contents))
        RaiseNullReferenceException("customData is null");
    const Vector4f* values =
        contents.count > 0 ? static_cast<const Vector4f*>(GetScriptingArrayFirstElementPtr(contents.items)) : nullptr;
    system.SetCustomParticleData(values, streamIndex, contents.count);
}

int32_t ParticleSystem_CUSTOM_GetCustomParticleDataInternal(ScriptingObject* self, ScriptingObject* customData,
                                                             int32_t streamIndex)
{
    ParticleSystem& system = CustomDataSystem(self, customData, streamIndex);
    const int32_t count = static_cast<int32_t>(system.GetStreams().GetParticleCount());
    CustomDataCopy copy = {&system, streamIndex};
    if (!FillScriptingList(customData, GetCoreManagedClasses().vector4, count, &CopyCustomDataOut, &copy))
        RaiseNullReferenceException("customData is null");
    return count;
}
