#pragma once
// Stand-ins for the 3D and 2D physics modules' particle queries, for the collision and trigger
// module tests: a floor at a chosen height that stops spheres (3D) or circles (2D) crossing it, and
// a sphere that flags particles whose sweep touches it. Each records what it was asked, and is
// installed for its own lifetime (the previous interface comes back afterwards).

#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ParticlePhysicsDoubles
{
// Where a sweep from a to b first brings a sphere of radius r onto the floor at height h (its
// centre then r above it): the fraction along the segment, or a negative value for no contact.
inline float FloorContact(const Vector3f& a, const Vector3f& b, float r, float h)
{
    const float above = a.y - (h + r);
    const float drop = a.y - b.y;
    if (above < 0.0f || drop <= 0.0f || b.y - (h + r) > 0.0f)
        return -1.0f;
    return above / drop;
}

// The distance from point c to the segment a..b.
inline float SegmentDistance(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f d = b - a;
    const float length2 = Dot(d, d);
    const float t = length2 > 0.0f ? std::clamp(Dot(c - a, d) / length2, 0.0f, 1.0f) : 0.0f;
    return Magnitude(a + d * t - c);
}

inline Vector3f LaneStart(const ParticleQueryBatch& b, int k)
{
    return Vector3f(b.previousX[k], b.previousY[k], b.previousZ[k]);
}

inline Vector3f LaneEnd(const ParticleQueryBatch& b, int k)
{
    return Vector3f(b.currentX[k], b.currentY[k], b.currentZ[k]);
}
} // namespace ParticlePhysicsDoubles

class FloorPhysicsQuery : public PhysicsQueryInterface
{
public:
    struct Call
    {
        std::vector<ParticleQueryBatch> batches;
        uint32_t particleCount;
        uint32_t layerMask;
        bool includeDynamic;
        int32_t maxShapes;
        TriggerQueryMode triggerMode;
        bool interior;
    };

    FloorPhysicsQuery() : m_Previous(GetPhysicsQueryInterface()) { SetPhysicsQueryInterface(this); }
    ~FloorPhysicsQuery() override { SetPhysicsQueryInterface(m_Previous); }
    FloorPhysicsQuery(const FloorPhysicsQuery&) = delete;
    FloorPhysicsQuery& operator=(const FloorPhysicsQuery&) = delete;

    void CollideParticlesWithWorld(const dynamic_array<ParticleQueryBatch>& batches, uint32_t particleCount,
                                   dynamic_array<ParticleWorldHit>& hits, uint32_t layerMask, bool includeDynamic,
                                   int32_t maxShapes, TriggerQueryMode triggerMode, bool interior) override
    {
        using namespace ParticlePhysicsDoubles;
        calls.push_back(Call{std::vector<ParticleQueryBatch>(batches.begin(), batches.end()), particleCount, layerMask,
                             includeDynamic, maxShapes, triggerMode, interior});
        if (maxShapes <= 0)
            return;
        for (const ParticleQueryBatch& batch : batches)
        {
            for (int k = 0; k < 4; ++k)
            {
                if (batch.particleIndex[k] >= particleCount)
                    continue;
                const Vector3f a = LaneStart(batch, k);
                const Vector3f b = LaneEnd(batch, k);
                const float t = FloorContact(a, b, batch.radius[k], floorHeight);
                if (t < 0.0f)
                    continue;
                const Vector3f d = b - a;
                const float length = Magnitude(d);
                const Vector3f contact = a + d * t + Vector3f(0.0f, 1e-6f, 0.0f);
                hits.push_back(ParticleWorldHit{batch.particleIndex[k], a, length > 0.0f ? d / length : d,
                                                Vector3f(0.0f, 1.0f, 0.0f), contact, colliderID, bodyID});
            }
        }
    }
    // The trigger sphere: a lane whose sweep comes within its radius plus the lane's.
    void TestParticlesAgainstColliders(dynamic_array<ParticleTriggerQueryBatch>& batches, Collider* const* colliders,
                                       int32_t colliderCount) override
    {
        using namespace ParticlePhysicsDoubles;
        triggerColliders.assign(colliders, colliders + colliderCount);
        ++triggerTests;
        for (ParticleTriggerQueryBatch& batch : batches)
            for (int k = 0; k < 4; ++k)
                if (SegmentDistance(LaneStart(batch, k), LaneEnd(batch, k), sphereCenter) <=
                    sphereRadius + batch.radius[k])
                    batch.result[k] = 1;
    }
    bool Raycast(const Ray&, float, uint32_t, TriggerQueryMode, RaycastHit&) override { return false; }
    void RaycastAll(const Ray&, float, uint32_t, TriggerQueryMode, dynamic_array<RaycastHit>&) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }

    float floorHeight = 0.0f;
    int32_t colliderID = 77;
    int32_t bodyID = 88;
    Vector3f sphereCenter{0.0f, 0.0f, 0.0f};
    float sphereRadius = 1.0f;
    std::vector<Call> calls;
    std::vector<Collider*> triggerColliders;
    int triggerTests = 0;

private:
    PhysicsQueryInterface* m_Previous;
};

// The 2D side: the same floor for circle casts in x-y, and one trigger collider (a tag pointer the
// module only passes back) found for one instance id, flagging lanes whose segment enters x < edge.
class Floor2DPhysics : public Physics2DInterface
{
public:
    Floor2DPhysics() : m_Previous(GetPhysics2DInterface()) { SetPhysics2DInterface(this); }
    ~Floor2DPhysics() override { SetPhysics2DInterface(m_Previous); }
    Floor2DPhysics(const Floor2DPhysics&) = delete;
    Floor2DPhysics& operator=(const Floor2DPhysics&) = delete;

    void Simulate() override {}
    void Interpolate() override {}
    bool GetRayIntersectionHit(const Ray&, float, uint32_t, RaycastHit2D&) override { return false; }
    GameObject* GetHitGameObject(const RaycastHit2D&) override { return nullptr; }
    void CircleCastParticles(const dynamic_array<CastParticleBlock>& blocks, int32_t particleCount,
                             dynamic_array<ParticleCastHit>& hits, int32_t layerMask) override
    {
        using namespace ParticlePhysicsDoubles;
        ++casts;
        lastLayerMask = layerMask;
        for (const CastParticleBlock& block : blocks)
        {
            for (int k = 0; k < 4; ++k)
            {
                if (int64_t(block.particleIndex[k]) >= particleCount || !(block.radius[k] > 1e-4f))
                    continue;
                const Vector3f a(block.startX[k], block.startY[k], block.startZ[k]);
                const Vector3f b(block.endX[k], block.endY[k], a.z);
                const float t = FloorContact(a, b, block.radius[k], floorHeight);
                if (t < 0.0f)
                    continue;
                const Vector3f d = b - a;
                const float length = Magnitude(d);
                hits.push_back(ParticleCastHit{block.particleIndex[k], a, length > 0.0f ? d / length : d,
                                               Vector3f(0.0f, 1.0f, 0.0f), a + d * t, colliderID, colliderID});
            }
        }
    }
    int32_t GetCollidersFromInstanceIDs(const int32_t* instanceIDs, int32_t count, Collider2D** out) override
    {
        int32_t written = 0;
        for (int32_t i = 0; i < count; ++i)
            if (instanceIDs[i] != 0 && instanceIDs[i] == triggerInstanceID)
                out[written++] = reinterpret_cast<Collider2D*>(&m_TriggerTag);
        return written;
    }
    void FlagParticlesInColliders(TriggerTestBlock* blocks, int32_t blockCount, Collider2D* const*,
                                  int32_t colliderCount) override
    {
        ++triggerTests;
        lastTriggerColliderCount = colliderCount;
        for (int32_t b = 0; b < blockCount; ++b)
            for (int k = 0; k < 4; ++k)
                if (std::min(blocks[b].previousX[k], blocks[b].currentX[k]) < triggerEdgeX)
                    blocks[b].inside[k] = 1;
    }
    Vector2f GetRigidbodyVelocity(const Rigidbody2D&) override { return Vector2f(0.0f, 0.0f); }
    bool IsRigidbodyKinematic(const Rigidbody2D&) override { return true; }

    float floorHeight = 0.0f;
    int32_t colliderID = 55;
    int32_t triggerInstanceID = 0;
    float triggerEdgeX = -1000.0f;
    int casts = 0;
    int32_t lastLayerMask = 0;
    int triggerTests = 0;
    int32_t lastTriggerColliderCount = 0;

private:
    Physics2DInterface* m_Previous;
    int m_TriggerTag = 0;
};
