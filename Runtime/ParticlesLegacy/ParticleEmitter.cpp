#include "Runtime/ParticlesLegacy/ParticleEmitter.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

constinit ClassRecord g_ParticleEmitterClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                      kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace LegacyParticleEmitterList
{
// The sentinel of the active-emitter list: empty while it points at itself.
constinit ActiveEmitterNode g_ActiveEmitters = {&g_ActiveEmitters, &g_ActiveEmitters, nullptr};

constexpr float kMaxParticleEnergy = 1e20f;
// The largest single-precision value below 1: a continuous limit of 10 becomes 11.
constexpr float kContinuousLimitRounding = 0.99999994f;

float ClampEnergy(float energy)
{
    if (energy < 0.0f)
        return 0.0f;
    return energy > kMaxParticleEnergy ? kMaxParticleEnergy : energy;
}

// NaN and negatives give 0, and nothing above the particle limit reaches an unsigned conversion.
uint32_t EmissionLimit(float limit, float rounding)
{
    const float maxCount = float(kMaxLegacyParticleCount);
    if (!(limit > 0.0f))
        limit = 0.0f;
    if (limit > maxCount)
        limit = maxCount;
    return uint32_t(limit + rounding);
}
} // namespace LegacyParticleEmitterList

ParticleEmitter::ParticleEmitter(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), minSize(0.1f), maxSize(0.1f), minEnergy(3.0f), maxEnergy(3.0f), minEmission(50.0f),
      maxEmission(50.0f), emitterVelocityScale(0.05f), worldVelocity(0, 0, 0), localVelocity(0, 0, 0),
      tangentVelocity(0, 0, 0), rndVelocity(0, 0, 0), useWorldSpace(true), rndRotation(false), rndAngularVelocity(0.0f),
      angularVelocity(0.0f), m_OneShot(false), m_EmitterPosition(0, 0, 0), m_PreviousEmitterPosition(0, 0, 0),
      m_ParticleInfo(), m_EmissionAccumulator(0.0f), m_Enabled(true), m_Emit(true), m_FirstFrame(true),
      m_ActiveListNode{nullptr, nullptr, this}
{
    m_ParticleInfo.EmptyBounds();
    m_ParticleInfo.maxEmitterParticleSize = 0.0f;
    m_ParticleInfo.maxParticleSize = 0.0f;
    m_ParticleInfo.maxEnergy = 0.0f;
    m_ParticleInfo.useWorldSpace = false;
    m_ParticleInfo.hadEverEmitted = false;
    m_ParticleInfo.isEmitting = false;
}

ParticleEmitter::~ParticleEmitter()
{
    RemoveFromActiveList();
}

void ParticleEmitter::InitializeClass()
{
    GetEngineCallbackLists().levelWasLoaded.Register(&ResetEmitterRandom);
}

void ParticleEmitter::CleanupClass()
{
    GetEngineCallbackLists().levelWasLoaded.Unregister(&ResetEmitterRandom);
}

const ClassRecord* ParticleEmitter::GetClassRecord() const
{
    return &g_ParticleEmitterClassRecord;
}

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_Emit, "m_Emit");
    transfer.Align();
    transfer.Transfer(minSize, "minSize");
    transfer.Transfer(maxSize, "maxSize");
    transfer.Transfer(minEnergy, "minEnergy");
    transfer.Transfer(maxEnergy, "maxEnergy");
    transfer.Transfer(minEmission, "minEmission");
    transfer.Transfer(maxEmission, "maxEmission");
    transfer.Transfer(worldVelocity, "worldVelocity");
    transfer.Transfer(localVelocity, "localVelocity");
    transfer.Transfer(rndVelocity, "rndVelocity");
    transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
    transfer.Transfer(tangentVelocity, "tangentVelocity");
    transfer.Transfer(angularVelocity, "angularVelocity");
    transfer.Transfer(rndAngularVelocity, "rndAngularVelocity");
    transfer.Transfer(rndRotation, "rndRotation");
    transfer.Transfer(useWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
}

ZANTH_INSTANTIATE_TRANSFER(ParticleEmitter);

Transform* ParticleEmitter::GetTransform() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

float ParticleEmitter::GetFrameDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

void ParticleEmitter::AfterLoad(int32_t mode)
{
    Component::AfterLoad(mode);
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
        ResetEmitterPosition();
    if (m_OneShot)
        m_Particles.clear();
    UpdateActiveListMembership();
}

void ParticleEmitter::Deactivate(int mode)
{
    (void)mode;
    m_ParticleInfo.hadEverEmitted = false;
    RemoveFromActiveList();
}

void ParticleEmitter::UpdateActiveListMembership()
{
    GameObject* gameObject = GetGameObject();
    const bool belongs = gameObject != nullptr && gameObject->IsActive();
    if (!belongs)
    {
        RemoveFromActiveList();
        return;
    }
    if (IsInActiveList())
        return;
    ActiveEmitterNode& head = LegacyParticleEmitterList::g_ActiveEmitters;
    m_ActiveListNode.previous = head.previous;
    m_ActiveListNode.next = &head;
    head.previous->next = &m_ActiveListNode;
    head.previous = &m_ActiveListNode;
}

void ParticleEmitter::RemoveFromActiveList()
{
    if (!IsInActiveList())
        return;
    m_ActiveListNode.previous->next = m_ActiveListNode.next;
    m_ActiveListNode.next->previous = m_ActiveListNode.previous;
    m_ActiveListNode.previous = nullptr;
    m_ActiveListNode.next = nullptr;
}

void ParticleEmitter::UpdateEmitter(float deltaTime)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive() || !m_Enabled)
        return;

    m_ParticleInfo.maxEmitterParticleSize = maxSize;
    m_ParticleInfo.maxParticleSize = maxSize;
    m_ParticleInfo.maxEnergy = LegacyParticleEmitterList::ClampEnergy(maxEnergy);
    m_ParticleInfo.useWorldSpace = useWorldSpace;
    if (m_Emit)
        m_ParticleInfo.hadEverEmitted = true;
    m_ParticleInfo.isEmitting = m_Emit;

    ParticleAnimator* animator =
        static_cast<ParticleAnimator*>(gameObject->FindComponentOfType(g_ParticleAnimatorClassRecord));
    if (m_Emit)
    {
        const bool burstWithheld =
            animator != nullptr && m_OneShot && m_Particles.empty() && animator->WillAutodestruct(m_ParticleInfo);
        if (!burstWithheld)
            TimedEmit(deltaTime);
    }
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, m_ParticleInfo, deltaTime);
    // The animator may have scheduled, not done, the destruction: the game object is still here.
    if (WorldParticleCollider* collider =
            static_cast<WorldParticleCollider*>(gameObject->FindComponentOfType(g_WorldParticleColliderClassRecord)))
        collider->UpdateParticleCollisions(m_Particles, m_ParticleInfo, deltaTime);
    if (Renderer* renderer = static_cast<Renderer*>(gameObject->FindComponentOfType(g_ParticleRendererClassRecord)))
        renderer->SetInUpdateList(true);
}

void ParticleEmitter::TimedEmit(float deltaTime)
{
    using namespace LegacyParticleEmitterList;
    const uint32_t limit = m_OneShot ? EmissionLimit(maxEmission, 0.5f)
                                     : EmissionLimit(maxEmission * maxEnergy, kContinuousLimitRounding);
    m_Particles.reserve(limit);

    float rate = GetEmitterRandom().Range(minEmission, maxEmission);
    if (rate > float(limit))
        rate = float(limit);

    // Signed: a stored negative or NaN rate emits nothing.
    int64_t count = 0;
    if (m_OneShot)
    {
        if (m_Particles.empty())
        {
            const float rounded = rate + 0.5f;
            count = rounded >= 1.0f ? int64_t(rounded) : 0;
        }
    }
    else
    {
        const float x = rate * deltaTime + m_EmissionAccumulator;
        const float whole = truncf(x);
        m_EmissionAccumulator = x - whole;
        // A script's Simulate may pass any step: the count stays within what an int holds.
        count = !(whole >= 1.0f) ? 0 : (whole > 1e9f ? int64_t(1000000000) : int64_t(whole));
    }
    const int64_t freeCapacity = int64_t(m_Particles.capacity()) - int64_t(m_Particles.size());
    if (count > freeCapacity)
        count = freeCapacity;

    if (useWorldSpace)
    {
        m_PreviousEmitterPosition = m_EmitterPosition;
        if (Transform* transform = GetTransform())
            m_EmitterPosition = transform->GetPosition();
    }
    else
    {
        m_PreviousEmitterPosition = Vector3f(0, 0, 0);
        m_EmitterPosition = Vector3f(0, 0, 0);
    }
    if (count >= 1)
        Emit(uint32_t(count), deltaTime > 0.00001f ? 1.0f / deltaTime : 1.0f);
}

void ParticleEmitter::Emit(uint32_t count, float inverseDeltaTime)
{
    if (count == 0)
        return;
    Transform* transform = GetTransform();
    if (m_FirstFrame)
    {
        m_EmitterPosition = useWorldSpace && transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        m_FirstFrame = false;
        m_PreviousEmitterPosition = m_EmitterPosition;
    }
    const size_t live = m_Particles.size();
    const uint64_t wanted = uint64_t(live) + count;
    const size_t target = wanted < kMaxLegacyParticleCount ? size_t(wanted) : size_t(kMaxLegacyParticleCount);
    if (target <= live)
        return;
    m_Particles.resize(target);

    Matrix3x3f rotation;
    Vector3f baseVelocity;
    if (!useWorldSpace)
    {
        rotation.SetIdentity();
        baseVelocity = localVelocity + (transform != nullptr ? transform->InverseTransformDirection(worldVelocity) : worldVelocity);
    }
    else
    {
        if (transform != nullptr)
        {
            m_EmitterPosition = transform->GetPosition();
            QuaternionToMatrix3x3(transform->GetRotation(), rotation);
        }
        else
            rotation.SetIdentity();
        baseVelocity = rotation.MultiplyVector3(localVelocity) + worldVelocity +
                       (m_EmitterPosition - m_PreviousEmitterPosition) * inverseDeltaTime * emitterVelocityScale;
    }
    InitializeNewParticles(m_Particles, baseVelocity, rotation, live);
}

void ParticleEmitter::Emit(const Vector3f& position, const Vector3f& velocity, float size, float energy,
                           ColorRGBA32 color, float rotation, float angularVelocityDegrees)
{
    if (m_Particles.size() >= kMaxLegacyParticleCount)
        return;
    Particle particle;
    particle.position = position;
    particle.velocity = velocity;
    particle.size = size;
    particle.rotation = LegacyDegreesToRadians(rotation);
    particle.angularVelocity = LegacyDegreesToRadians(angularVelocityDegrees);
    particle.energy = energy;
    particle.startEnergy = energy;
    particle.color = color;
    m_Particles.push_back(particle);
    m_ParticleInfo.GrowBounds(position);
    UpdateActiveListMembership();
}

void ParticleEmitter::InitParticleEnergy(Rand& generator, Particle& particle, float deltaTime) const
{
    const float energy = LegacyParticleEmitterList::ClampEnergy(generator.Range(minEnergy, maxEnergy));
    particle.startEnergy = energy;
    particle.energy = energy + deltaTime + 0.001f;
}

void ParticleEmitter::ResetEmitterPosition()
{
    Transform* transform = GetTransform();
    m_EmitterPosition = useWorldSpace && transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    m_PreviousEmitterPosition = m_EmitterPosition;
}

void ParticleEmitter::SetEmit(bool emit)
{
    if (m_Emit == emit)
        return;
    m_Emit = emit;
    UpdateActiveListMembership();
    // Switching on gives no velocity from earlier movement.
    if (emit)
        ResetEmitterPosition();
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.clear();
    UpdateActiveListMembership();
}

void UpdateAllParticleEmitters(float deltaTime, bool worldPlaying)
{
    // A NaN delta is not below the bound and runs.
    if (!worldPlaying || deltaTime < 0.0001f)
        return;
    ActiveEmitterNode& head = LegacyParticleEmitterList::g_ActiveEmitters;
    for (ActiveEmitterNode* node = head.next; node != &head;)
    {
        ActiveEmitterNode* next = node->next;
        node->owner->UpdateEmitter(deltaTime);
        node = next;
    }
}

void UpdateAllParticleEmitters()
{
    const TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    UpdateAllParticleEmitters(time->GetDeltaTime(), QueryWorldPlayingThisFrame());
}

size_t GetActiveParticleEmitterCount()
{
    size_t count = 0;
    const ActiveEmitterNode& head = LegacyParticleEmitterList::g_ActiveEmitters;
    for (const ActiveEmitterNode* node = head.next; node != &head; node = node->next)
        ++count;
    return count;
}

ParticleEmitter* GetActiveParticleEmitter(size_t index)
{
    ActiveEmitterNode& head = LegacyParticleEmitterList::g_ActiveEmitters;
    for (ActiveEmitterNode* node = head.next; node != &head; node = node->next)
        if (index-- == 0)
            return node->owner;
    return nullptr;
}
