// The natives of area 85: the settings of the three legacy particle components, the particles as
// managed records, script emission and simulation, the colour keys and the frame rectangles.
#include "Runtime/ParticlesLegacy/Bindings/LegacyParticleBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleEmitter.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"

#include <cstring>
#include <new>

const char* const kColorAnimationArrayLengthMessage = " Array needs to contain exactly 5 Colors for colorAnimation.";

namespace LegacyParticleBindingState
{
ParticleScriptingClasses* g_ParticleClasses = nullptr;
bool g_CallbacksRegistered = false;

void BuildParticleClasses()
{
    if (g_ParticleClasses != nullptr)
        return;
    void* storage = MallocWithLabel(sizeof(ParticleScriptingClasses), 16, kMemScriptManager, 0, __FILE__, __LINE__);
    g_ParticleClasses = new (storage) ParticleScriptingClasses{nullptr};
    g_ParticleClasses->particle = ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "Particle");
}

void FreeParticleClasses()
{
    if (g_ParticleClasses == nullptr)
        return;
    FreeWithLabel(g_ParticleClasses, kMemScriptManager);
    g_ParticleClasses = nullptr;
}

float AtLeastZero(float value)
{
    return value > 0.0f ? value : 0.0f;
}
} // namespace LegacyParticleBindingState

const ParticleScriptingClasses& GetParticleScriptingClasses()
{
    using namespace LegacyParticleBindingState;
    BuildParticleClasses();
    if (!g_CallbacksRegistered)
    {
        g_CallbacksRegistered = true;
        RegisterInitCleanupCallbacks(&BuildParticleClasses, &FreeParticleClasses);
    }
    return *g_ParticleClasses;
}

// ---- ZanthEngine.ParticleEmitter

bool ParticleEmitter_Get_Custom_PropEmit(ParticleEmitter& self)
{
    return self.GetEmit();
}
void ParticleEmitter_Set_Custom_PropEmit(ParticleEmitter& self, uint8_t value)
{
    self.SetEmit(value != 0);
}

#define LEGACY_PARTICLE_CLAMPED_FLOAT(Property, field)                                                   \
    float ParticleEmitter_Get_Custom_Prop##Property(ParticleEmitter& self) { return self.field; }       \
    void ParticleEmitter_Set_Custom_Prop##Property(ParticleEmitter& self, float value)                  \
    {                                                                                                    \
        self.field = LegacyParticleBindingState::AtLeastZero(value);                                     \
    }
LEGACY_PARTICLE_CLAMPED_FLOAT(MinSize, minSize)
LEGACY_PARTICLE_CLAMPED_FLOAT(MaxSize, maxSize)
LEGACY_PARTICLE_CLAMPED_FLOAT(MinEnergy, minEnergy)
LEGACY_PARTICLE_CLAMPED_FLOAT(MaxEnergy, maxEnergy)
LEGACY_PARTICLE_CLAMPED_FLOAT(MinEmission, minEmission)
LEGACY_PARTICLE_CLAMPED_FLOAT(MaxEmission, maxEmission)
LEGACY_PARTICLE_CLAMPED_FLOAT(RndAngularVelocity, rndAngularVelocity)
#undef LEGACY_PARTICLE_CLAMPED_FLOAT

float ParticleEmitter_Get_Custom_PropEmitterVelocityScale(ParticleEmitter& self)
{
    return self.emitterVelocityScale;
}
void ParticleEmitter_Set_Custom_PropEmitterVelocityScale(ParticleEmitter& self, float value)
{
    self.emitterVelocityScale = value;
}

#define LEGACY_PARTICLE_VECTOR(Class, name)                                                              \
    void Class##_CUSTOM_INTERNAL_get_##name(Class& self, Vector3f* value) { *value = self.name; }       \
    void Class##_CUSTOM_INTERNAL_set_##name(Class& self, const Vector3f* value) { self.name = *value; }
LEGACY_PARTICLE_VECTOR(ParticleEmitter, worldVelocity)
LEGACY_PARTICLE_VECTOR(ParticleEmitter, localVelocity)
LEGACY_PARTICLE_VECTOR(ParticleEmitter, rndVelocity)

bool ParticleEmitter_Get_Custom_PropUseWorldSpace(ParticleEmitter& self)
{
    return self.useWorldSpace;
}
void ParticleEmitter_Set_Custom_PropUseWorldSpace(ParticleEmitter& self, uint8_t value)
{
    self.useWorldSpace = value != 0;
}
bool ParticleEmitter_Get_Custom_PropRndRotation(ParticleEmitter& self)
{
    return self.rndRotation;
}
void ParticleEmitter_Set_Custom_PropRndRotation(ParticleEmitter& self, uint8_t value)
{
    self.rndRotation = value != 0;
}
float ParticleEmitter_Get_Custom_PropAngularVelocity(ParticleEmitter& self)
{
    return self.angularVelocity;
}
void ParticleEmitter_Set_Custom_PropAngularVelocity(ParticleEmitter& self, float value)
{
    self.angularVelocity = value;
}

ScriptingArrayPtr ParticleEmitter_Get_Custom_PropParticles(ParticleEmitter& self)
{
    const ParticleArray& particles = self.GetParticles();
    const uintptr_t count = particles.size();
    ScriptingArrayPtr array =
        CreateScriptingArray(GetParticleScriptingClasses().particle, int32_t(sizeof(ManagedParticle)), count);
    if (array != nullptr && count > 0)
        self.ReadParticles(static_cast<ManagedParticle*>(GetScriptingArrayElementPtr(array, 0, sizeof(ManagedParticle))),
                           0, int32_t(count));
    return array;
}

void ParticleEmitter_Set_Custom_PropParticles(ParticleEmitter& self, ScriptingArrayPtr value)
{
    // A null array counts as none and removes every particle.
    const uintptr_t count = value != nullptr ? GetScriptingArraySize(value) : 0;
    const ManagedParticle* source =
        count > 0 ? static_cast<const ManagedParticle*>(GetScriptingArrayElementPtr(value, 0, sizeof(ManagedParticle)))
                  : nullptr;
    self.SetParticles(source, count > uintptr_t(INT32_MAX) ? INT32_MAX : int32_t(count));
}

int32_t ParticleEmitter_Get_Custom_PropParticleCount(ParticleEmitter& self)
{
    return int32_t(self.GetParticles().size());
}

void ParticleEmitter_CUSTOM_INTERNAL_CALL_ClearParticles(ParticleEmitter& self)
{
    self.ClearParticles();
}

void ParticleEmitter_CUSTOM_Emit2(ParticleEmitter& self, int32_t count)
{
    self.ResetEmitterPosition();
    // A negative count emits nothing.
    if (count > 0)
        self.Emit(uint32_t(count), 0.0f);
}

void ParticleEmitter_CUSTOM_Emit3(ParticleEmitter& self, const ParticleEmitArguments* args)
{
    const ColorRGBA32 color(LegacyColorChannelToByte(args->color[0]), LegacyColorChannelToByte(args->color[1]),
                            LegacyColorChannelToByte(args->color[2]), LegacyColorChannelToByte(args->color[3]));
    self.Emit(args->position, args->velocity, args->size, args->energy, color, args->rotation, args->angularVelocity);
}

void ParticleEmitter_CUSTOM_Simulate(ParticleEmitter& self, float deltaTime)
{
    self.UpdateEmitter(deltaTime);
}

bool ParticleEmitter_Get_Custom_PropEnabled(ParticleEmitter& self)
{
    return self.GetEnabled();
}
void ParticleEmitter_Set_Custom_PropEnabled(ParticleEmitter& self, uint8_t value)
{
    self.SetEnabled(value != 0);
}

// ---- ZanthEngine.ParticleAnimator

bool ParticleAnimator_Get_Custom_PropDoesAnimateColor(ParticleAnimator& self)
{
    return self.doesAnimateColor;
}
void ParticleAnimator_Set_Custom_PropDoesAnimateColor(ParticleAnimator& self, uint8_t value)
{
    self.doesAnimateColor = value != 0;
}
LEGACY_PARTICLE_VECTOR(ParticleAnimator, worldRotationAxis)
LEGACY_PARTICLE_VECTOR(ParticleAnimator, localRotationAxis)
float ParticleAnimator_Get_Custom_PropSizeGrow(ParticleAnimator& self)
{
    return self.sizeGrow;
}
void ParticleAnimator_Set_Custom_PropSizeGrow(ParticleAnimator& self, float value)
{
    self.sizeGrow = value;
}
LEGACY_PARTICLE_VECTOR(ParticleAnimator, rndForce)
LEGACY_PARTICLE_VECTOR(ParticleAnimator, force)
#undef LEGACY_PARTICLE_VECTOR
float ParticleAnimator_Get_Custom_PropDamping(ParticleAnimator& self)
{
    return self.damping;
}
// Not clamped: only a transfer clamps.
void ParticleAnimator_Set_Custom_PropDamping(ParticleAnimator& self, float value)
{
    self.damping = value;
}
bool ParticleAnimator_Get_Custom_PropAutodestruct(ParticleAnimator& self)
{
    return self.GetAutodestruct();
}
void ParticleAnimator_Set_Custom_PropAutodestruct(ParticleAnimator& self, uint8_t value)
{
    self.SetAutodestruct(value != 0);
}

ScriptingArrayPtr ParticleAnimator_Get_Custom_PropColorAnimation(ParticleAnimator& self)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreManagedClasses().color, int32_t(sizeof(ColorRGBA)), 5);
    if (array != nullptr)
        self.GetColorAnimation(static_cast<ColorRGBA*>(GetScriptingArrayElementPtr(array, 0, sizeof(ColorRGBA))));
    return array;
}

void ParticleAnimator_Set_Custom_PropColorAnimation(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    // The array is checked before the animator.
    RaiseNullReferenceIfNull(value);
    if (GetScriptingArraySize(value) != 5)
        RaiseZanthException("%s", kColorAnimationArrayLengthMessage);
    ParticleAnimator& animator = NativeObjectOrRaise<ParticleAnimator>(self);
    ColorRGBA colors[5];
    memcpy(colors, GetScriptingArrayElementPtr(value, 0, sizeof(ColorRGBA)), sizeof(colors));
    animator.SetColorAnimation(colors);
}

// ---- ZanthEngine.ParticleRenderer

int32_t ParticleRenderer_Get_Custom_PropParticleRenderMode(ParticleRenderer& self)
{
    return self.m_StretchParticles;
}
// Any value is stored; modes outside 0-5 draw nothing.
void ParticleRenderer_Set_Custom_PropParticleRenderMode(ParticleRenderer& self, int32_t value)
{
    self.m_StretchParticles = value;
}

#define LEGACY_PARTICLE_RENDERER_FLOAT(Property, field)                                                  \
    float ParticleRenderer_Get_Custom_Prop##Property(ParticleRenderer& self) { return self.field; }     \
    void ParticleRenderer_Set_Custom_Prop##Property(ParticleRenderer& self, float value) { self.field = value; }
LEGACY_PARTICLE_RENDERER_FLOAT(LengthScale, m_LengthScale)
LEGACY_PARTICLE_RENDERER_FLOAT(VelocityScale, m_VelocityScale)
LEGACY_PARTICLE_RENDERER_FLOAT(CameraVelocityScale, m_CameraVelocityScale)
LEGACY_PARTICLE_RENDERER_FLOAT(MaxParticleSize, m_MaxParticleSize)
#undef LEGACY_PARTICLE_RENDERER_FLOAT

int32_t ParticleRenderer_Get_Custom_PropUvAnimationXTile(ParticleRenderer& self)
{
    return self.GetUVAnimationXTile();
}
void ParticleRenderer_Set_Custom_PropUvAnimationXTile(ParticleRenderer& self, int32_t value)
{
    self.SetUVAnimationXTile(value);
}
int32_t ParticleRenderer_Get_Custom_PropUvAnimationYTile(ParticleRenderer& self)
{
    return self.GetUVAnimationYTile();
}
void ParticleRenderer_Set_Custom_PropUvAnimationYTile(ParticleRenderer& self, int32_t value)
{
    self.SetUVAnimationYTile(value);
}
float ParticleRenderer_Get_Custom_PropUvAnimationCycles(ParticleRenderer& self)
{
    return self.GetUVAnimationCycles();
}
void ParticleRenderer_Set_Custom_PropUvAnimationCycles(ParticleRenderer& self, float value)
{
    self.SetUVAnimationCycles(value);
}

ScriptingArrayPtr ParticleRenderer_Get_Custom_PropUvTiles(ParticleRenderer& self)
{
    const int32_t count = self.GetUVRects() != nullptr ? self.GetUVRectCount() : 0;
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreManagedClasses().rect, int32_t(sizeof(Rectf)), uintptr_t(count));
    if (array != nullptr && count > 0)
        memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(Rectf)), self.GetUVRects(), size_t(count) * sizeof(Rectf));
    return array;
}

void ParticleRenderer_Set_Custom_PropUvTiles(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    // The array is checked before the renderer.
    RaiseNullReferenceIfNull(value);
    ParticleRenderer& renderer = NativeObjectOrRaise<ParticleRenderer>(self);
    const uintptr_t count = GetScriptingArraySize(value);
    const Rectf* rects = count > 0 ? static_cast<const Rectf*>(GetScriptingArrayElementPtr(value, 0, sizeof(Rectf))) : nullptr;
    renderer.SetUVRects(rects, count > uintptr_t(INT32_MAX) ? INT32_MAX : int32_t(count));
}
