#include "Runtime/ParticlesLegacy/ParticleAnimator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/ParticlesLegacy/LegacyParticleTypes.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <new>

constinit ClassRecord g_ParticleAnimatorClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                       kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace LegacyParticleAnimation
{
constexpr float kColorSpanLimit = 4.0f - 0.00001f;
constexpr uint8_t kDefaultKeyAlpha[5] = {10, 180, 255, 180, 10};

// Zero-argument form of the scheduled destruction's delay: due at the manager's next run.
constexpr float kDestroyAtNextRun = -100.0f;
} // namespace LegacyParticleAnimation

ColorRGBA32 LegacyParticleColorAt(const uint32_t reversedKeys[5], float energy, float startEnergy)
{
    float t = energy * 4.0f / startEnergy;
    // NaN, negative and overlong positions all take the last span.
    if (!(t >= 0.0f) || t > LegacyParticleAnimation::kColorSpanLimit)
        t = LegacyParticleAnimation::kColorSpanLimit;
    const uint32_t k = uint32_t(t);
    const uint32_t w = uint32_t((t - float(k)) * 255.0f + 0.5f);
    const uint32_t c0 = reversedKeys[k];
    const uint32_t c1 = reversedKeys[k + 1];
    const uint32_t lo = (((((c1 & 0x00FF00FFu) - (c0 & 0x00FF00FFu)) * w) >> 8) + (c0 & 0x00FF00FFu)) & 0x00FF00FFu;
    const uint32_t hi = (((((c1 >> 8) & 0x00FF00FFu) - ((c0 & 0xFF00FF00u) >> 8)) * w) + (c0 & 0xFF00FF00u)) & 0xFF00FF00u;
    return ColorRGBA32(lo | hi);
}

ParticleAnimator::ParticleAnimator(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), worldRotationAxis(0, 0, 0), localRotationAxis(0, 0, 0), rndForce(0, 0, 0),
      force(0, 0, 0), damping(1.0f), sizeGrow(0.0f), doesAnimateColor(true), stopSimulation(false), m_Autodestruct(0)
{
    for (int i = 0; i < 5; ++i)
        colorAnimation[i] = ColorRGBA32(255, 255, 255, LegacyParticleAnimation::kDefaultKeyAlpha[i]);
}

ParticleAnimator::~ParticleAnimator() = default;

Object* ParticleAnimator::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(ParticleAnimator), label, 16, __FILE__, __LINE__);
    return storage != nullptr ? new (storage) ParticleAnimator(label, mode) : nullptr;
}

void ParticleAnimator::InitializeClass()
{
    GetEngineCallbackLists().levelWasLoaded.Register(&ResetAnimatorRandom);
}

void ParticleAnimator::CleanupClass()
{
    GetEngineCallbackLists().levelWasLoaded.Unregister(&ResetAnimatorRandom);
}

const ClassRecord* ParticleAnimator::GetClassRecord() const
{
    return &g_ParticleAnimatorClassRecord;
}

template<class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[5] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]",
                                             "colorAnimation[3]", "colorAnimation[4]"};
    Component::Transfer(transfer);
    transfer.Transfer(doesAnimateColor, "Does Animate Color?");
    transfer.Align();
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(colorAnimation[i], kKeyNames[i]);
    transfer.Transfer(worldRotationAxis, "worldRotationAxis");
    transfer.Transfer(localRotationAxis, "localRotationAxis");
    transfer.Transfer(sizeGrow, "sizeGrow");
    transfer.Transfer(rndForce, "rndForce");
    transfer.Transfer(force, "force");
    transfer.Transfer(damping, "damping");
    // Every kind clamps, writing included; NaN stays.
    if (damping < 0.0f)
        damping = 0.0f;
    else if (damping > 1.0f)
        damping = 1.0f;
    transfer.Transfer(stopSimulation, "stopSimulation", kMetaFlagHidden);
    bool autodestruct = m_Autodestruct != 0;
    transfer.Transfer(autodestruct, "autodestruct");
    if constexpr (TransferFunction::kIsReading)
    {
        // An animator whose particles have existed stays in state 2.
        if (!autodestruct)
            m_Autodestruct = 0;
        else if (m_Autodestruct == 0)
            m_Autodestruct = 1;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator);

bool ParticleAnimator::WillAutodestruct(const ParticleEmitterInfo& info) const
{
    if (m_Autodestruct == 0 || !QueryWorldPlayingThisFrame())
        return false;
    if (m_Autodestruct == 2)
        return true;
    return info.hadEverEmitted && !info.isEmitting;
}

void ParticleAnimator::GetColorAnimation(ColorRGBA* colors) const
{
    for (int i = 0; i < 5; ++i)
        colors[i] = ColorRGBA(float(colorAnimation[i].r) / 255.0f, float(colorAnimation[i].g) / 255.0f,
                              float(colorAnimation[i].b) / 255.0f, float(colorAnimation[i].a) / 255.0f);
}

void ParticleAnimator::SetColorAnimation(const ColorRGBA* colors)
{
    for (int i = 0; i < 5; ++i)
        colorAnimation[i] = ColorRGBA32(LegacyColorChannelToByte(colors[i].r), LegacyColorChannelToByte(colors[i].g),
                                        LegacyColorChannelToByte(colors[i].b), LegacyColorChannelToByte(colors[i].a));
}

void ParticleAnimator::UpdateAnimator(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime)
{
    if (particles.empty())
    {
        if (WillAutodestruct(info))
            ScheduleObjectDestruction(GetGameObject(), LegacyParticleAnimation::kDestroyAtNextRun);
        return;
    }
    if (m_Autodestruct == 1)
        m_Autodestruct = 2;
    if (stopSimulation)
        return;
    info.EmptyBounds();

    const float dt = deltaTime;
    const Vector3f F = force * dt;
    Vector3f W;
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    if (info.useWorldSpace)
        W = worldRotationAxis + (transform != nullptr ? transform->TransformDirection(localRotationAxis) : localRotationAxis);
    else
        W = localRotationAxis + (transform != nullptr ? transform->InverseTransformDirection(worldRotationAxis) : worldRotationAxis);
    W = W * dt;
    const float D = powf(damping, dt);
    const float G = powf(1.0f + sizeGrow, dt);
    const Vector3f R = rndForce * dt;
    uint32_t keys[5];
    for (int j = 0; j < 5; ++j)
        keys[j] = colorAnimation[4 - j].GetUInt32();
    const bool animateColor = doesAnimateColor;
    Rand& random = GetAnimatorRandom();

    size_t n = particles.size();
    Particle* p = particles.data();
    Vector3f boundsMin = info.boundsMin;
    Vector3f boundsMax = info.boundsMax;
    for (size_t i = 0; i < n;)
    {
        if (i + 8 < n)
            __builtin_prefetch(p + i + 8);
        __builtin_prefetch(p + n - 1);
        Particle& particle = p[i];
        particle.energy -= dt;
        if (particle.energy <= 0.0f)
        {
            particle = p[n - 1];
            --n;
            continue;
        }
        if (animateColor)
            particle.color = LegacyParticleColorAt(keys, particle.energy, particle.startEnergy);
        Vector3f v = particle.velocity;
        v.x = D * v.x + F.x;
        v.y = D * v.y + F.y;
        v.z = D * v.z + F.z;
        const float u1 = random.GetFloat();
        const float u2 = random.GetFloat();
        const float u3 = random.GetFloat();
        v.z = v.z + ((1.0f - u1) * R.z + u1 * -R.z);
        v.y = v.y + ((1.0f - u2) * R.y + u2 * -R.y);
        v.x = v.x + ((1.0f - u3) * R.x + u3 * -R.x);
        const Vector3f turn(W.y * v.z - W.z * v.y, W.z * v.x - W.x * v.z, W.x * v.y - W.y * v.x);
        v = v + turn;
        particle.velocity = v;
        particle.position = particle.position + v * dt;
        particle.size = particle.size * G;
        const Vector3f& q = particle.position;
        boundsMin.x = q.x < boundsMin.x ? q.x : boundsMin.x;
        boundsMin.y = q.y < boundsMin.y ? q.y : boundsMin.y;
        boundsMin.z = q.z < boundsMin.z ? q.z : boundsMin.z;
        boundsMax.x = q.x > boundsMax.x ? q.x : boundsMax.x;
        boundsMax.y = q.y > boundsMax.y ? q.y : boundsMax.y;
        boundsMax.z = q.z > boundsMax.z ? q.z : boundsMax.z;
        particle.rotation = particle.rotation + particle.angularVelocity * dt;
        ++i;
    }
    particles.resize(n);
    info.boundsMin = boundsMin;
    info.boundsMax = boundsMax;
    info.maxParticleSize = sizeGrow < 0.0f ? info.maxEmitterParticleSize
                                           : info.maxEmitterParticleSize * powf(1.0f + sizeGrow, info.maxEnergy);
}
