#include "Runtime/ParticleSystem/Modules/TriggerModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ParticleSystem/Modules/ParticleQueryLanes.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <algorithm>
#include <cstring>

static_assert(sizeof(ParticleTriggerQueryBatch) == 144, "nine rows of four lanes");
static_assert(sizeof(TriggerTestBlock) == sizeof(ParticleTriggerQueryBatch), "the 2D test reads the same rows");

namespace TriggerModuleDetail
{
// A trigger kill: exactly the end of life, so the next step's age pass removes the particle.
constexpr float kTriggerKillAge = 100.0f;

// The first 3D collider of the referenced component's game object; only objects in memory, and a
// component without a game object names nothing.
Collider* ResolveCollider(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(g_ComponentClassRecord))
        return nullptr;
    const GameObject* gameObject = static_cast<Component*>(object)->GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<Collider*>(gameObject->FindComponentOfType(g_ColliderClassRecord));
}

void Kill(ParticleStreams& s, uint32_t i)
{
    s.agePercent[i] = kTriggerKillAge;
}

void FillBlocks(dynamic_array<ParticleTriggerQueryBatch>& blocks, const ParticleStreams& s, uint32_t first,
                uint32_t n, float radiusFactor, const float dt[4], bool toWorld, const Matrix4x4f& localToWorld)
{
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        ParticleTriggerQueryBatch& block = blocks[b];
        for (int lane = 0; lane < 4; ++lane)
        {
            const uint32_t p = first + uint32_t(4 * b) + uint32_t(lane);
            if (p >= n)
            {
                // Lanes past the end repeat lane 0; their results are never read.
                RepeatFirstQueryLane(block, lane, p);
                block.result[lane] = 0;
                continue;
            }
            Vector3f current = ParticlePositionAt(s, p);
            Vector3f previous = current - ParticleTotalVelocityAt(s, p) * dt[lane];
            if (toWorld)
            {
                previous = localToWorld.MultiplyPoint3(previous);
                current = localToWorld.MultiplyPoint3(current);
            }
            SetQueryLane(block, lane, p, previous, current, ParticleSweepRadius(s, p, radiusFactor));
            block.result[lane] = 0;
        }
    }
}

// The 2D test writes its own block type; a lane is inside when either test says so.
void FlagIn2D(Physics2DInterface& physics2D, dynamic_array<ParticleTriggerQueryBatch>& blocks,
              Collider2D* const* colliders, int32_t colliderCount)
{
    dynamic_array<TriggerTestBlock> blocks2D(kMemTempAlloc);
    blocks2D.resize_uninitialized(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        TriggerTestBlock& block = blocks2D[b];
        const ParticleTriggerQueryBatch& from = blocks[b];
        std::memcpy(block.particleIndex, from.particleIndex, sizeof(block.particleIndex));
        std::memcpy(block.previousX, from.previousX, sizeof(block.previousX));
        std::memcpy(block.previousY, from.previousY, sizeof(block.previousY));
        std::memcpy(block.previousZ, from.previousZ, sizeof(block.previousZ));
        std::memcpy(block.currentX, from.currentX, sizeof(block.currentX));
        std::memcpy(block.currentY, from.currentY, sizeof(block.currentY));
        std::memcpy(block.currentZ, from.currentZ, sizeof(block.currentZ));
        std::memcpy(block.radius, from.radius, sizeof(block.radius));
        std::memset(block.inside, 0, sizeof(block.inside));
    }
    physics2D.FlagParticlesInColliders(blocks2D.data(), int32_t(blocks2D.size()), colliders, colliderCount);
    for (size_t b = 0; b < blocks.size(); ++b)
        for (int lane = 0; lane < 4; ++lane)
            if (blocks2D[b].inside[lane] != 0)
                blocks[b].result[lane] = 1;
}
} // namespace TriggerModuleDetail

TriggerModule::TriggerModule() : ParticleSystemModule(false)
{
    using namespace TriggerModuleDetail;
    for (int k = 0; k < kMaxColliders; ++k)
        ColliderReference(k).instanceID = 0;
    Reset();
}

TriggerModule::~TriggerModule() = default;

void TriggerModule::Reset()
{
    using namespace TriggerModuleDetail;
    enabled = false;
    inside = kTriggerActionKill;
    outside = kTriggerActionIgnore;
    enter = kTriggerActionIgnore;
    exit = kTriggerActionIgnore;
    radiusScale = 1.0f;
}

void TriggerModule::CheckConsistency()
{
    using namespace TriggerModuleDetail;
    if (radiusScale < 0.01f)
        radiusScale = 0.01f;
}

ParticleObjectReference<kParticleRefComponent>& TriggerModule::ColliderReference(int index)
{
    using namespace TriggerModuleDetail;
    ParticleObjectReference<kParticleRefComponent>* shapes[kMaxColliders] = {
        &collisionShape0, &collisionShape1, &collisionShape2, &collisionShape3, &collisionShape4, &collisionShape5};
    return *shapes[std::clamp(index, 0, kMaxColliders - 1)];
}

const ParticleObjectReference<kParticleRefComponent>& TriggerModule::ColliderReference(int index) const
{
    using namespace TriggerModuleDetail;
    return const_cast<TriggerModule*>(this)->ColliderReference(index);
}

void TriggerModule::Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                           ParticleStreams& s, uint32_t first, const float dt[4]) const
{
    using namespace TriggerModuleDetail;
    s.triggerLists[kTriggerListInside].clear();
    s.triggerLists[kTriggerListOutside].clear();
    const uint32_t n = s.GetParticleCount();
    if (first == n)
        return;
    if (inside == 0 && outside == 0 && enter == 0 && exit == 0)
        return;
    const bool tracked = enter == kTriggerActionCallback || exit == kTriggerActionKill || exit == kTriggerActionCallback;
    s.SetInsideFlags(tracked);

    Collider* colliders3D[kMaxColliders];
    int32_t count3D = 0;
    int32_t ids[kMaxColliders];
    for (int k = 0; k < kMaxColliders; ++k)
    {
        ids[k] = ColliderReference(k).instanceID;
        if (Collider* collider = ResolveCollider(ids[k]))
            colliders3D[count3D++] = collider;
    }
    Collider2D* colliders2D[kMaxColliders];
    int32_t count2D = 0;
    Physics2DInterface* physics2D = GetPhysics2DInterface();
    if (physics2D != nullptr)
        count2D = std::clamp(physics2D->GetCollidersFromInstanceIDs(ids, kMaxColliders, colliders2D), 0, kMaxColliders);

    if (count3D == 0 && count2D == 0)
    {
        // Outside everything: whoever was inside leaves, over the whole system.
        if (s.hasInsideFlags)
        {
            for (uint32_t i = 0; i < n; ++i)
            {
                if (!s.insideFlags.Test(i))
                    continue;
                if (exit == kTriggerActionCallback)
                    s.triggerLists[kTriggerListExit].push_back(i);
                else if (exit == kTriggerActionKill)
                    Kill(s, i);
            }
            for (uint32_t i = 0; i < n; ++i)
                s.insideFlags.Set(i, false);
        }
        return;
    }

    dynamic_array<ParticleTriggerQueryBatch> blocks(kMemTempAlloc);
    blocks.resize_uninitialized((n - first + 3) / 4);
    FillBlocks(blocks, s, first, n, 0.5f * radiusScale, dt, mainState.moveWithTransform != kSimulationSpaceWorld,
               state.localToWorld);
    if (count3D > 0)
        if (PhysicsQueryInterface* physics = GetPhysicsQueryInterface())
            physics->TestParticlesAgainstColliders(blocks, colliders3D, count3D);
    if (count2D > 0)
        FlagIn2D(*physics2D, blocks, colliders2D, count2D);

    dynamic_array<uint32_t> packed(kMemTempAlloc);
    packed.resize_uninitialized(n - first);
    for (uint32_t p = first; p < n; ++p)
    {
        const uint32_t k = p - first;
        packed[k] = (p << 1) | (blocks[k / 4].result[k % 4] != 0 ? 1u : 0u);
    }
    const auto isInside = [](uint32_t word) { return (word & 1u) != 0; };
    const auto wasInside = [&s](uint32_t word) { return s.hasInsideFlags && s.insideFlags.Test(word >> 1); };

    if (inside == kTriggerActionCallback)
        for (uint32_t word : packed)
            if (isInside(word))
                s.triggerLists[kTriggerListInside].push_back(word >> 1);
    if (outside == kTriggerActionCallback)
        for (uint32_t word : packed)
            if (!isInside(word))
                s.triggerLists[kTriggerListOutside].push_back(word >> 1);
    if (enter == kTriggerActionCallback)
        for (uint32_t word : packed)
            if (isInside(word) && !wasInside(word))
                s.triggerLists[kTriggerListEnter].push_back(word >> 1);
    if (exit == kTriggerActionCallback)
        for (uint32_t word : packed)
            if (!isInside(word) && wasInside(word))
                s.triggerLists[kTriggerListExit].push_back(word >> 1);
    if (exit == kTriggerActionKill)
        for (uint32_t word : packed)
            if (!isInside(word) && wasInside(word))
                Kill(s, word >> 1);
    if (tracked)
        for (uint32_t word : packed)
            s.insideFlags.Set(word >> 1, isInside(word));
    if (inside == kTriggerActionKill || enter == kTriggerActionKill)
        for (uint32_t word : packed)
            if (isInside(word))
                Kill(s, word >> 1);
    if (outside == kTriggerActionKill)
        for (uint32_t word : packed)
            if (!isInside(word))
                Kill(s, word >> 1);
}
