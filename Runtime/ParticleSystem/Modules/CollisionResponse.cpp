#include "Runtime/ParticleSystem/Modules/CollisionResponse.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/Modules/SubEmitterEvents.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <alloca.h>
#include <algorithm>
#include <cmath>

namespace CollisionResponseDetail
{
// Factor arrays up to this size stay on the stack (496 hits).
constexpr size_t kStackFactorBytes = 1984;
// A hit the cached plane must confirm is dropped when the step runs along the plane.
constexpr float kParallelStep = 1.1920929e-7f;
// Collision sub-emissions spread nothing and last for one instant.
constexpr float kCollisionEventTime = 0.0001f;

Vector3f Read3(const ParticleStream3& stream, uint32_t i)
{
    return Vector3f(stream.x[i], stream.y[i], stream.z[i]);
}

void Write3(ParticleStream3& stream, uint32_t i, const Vector3f& v)
{
    stream.x[i] = v.x;
    stream.y[i] = v.y;
    stream.z[i] = v.z;
}

// Three float arrays for the factors, on the stack when small.
class CollisionFactors
{
public:
    explicit CollisionFactors(size_t hitCount, void* stack)
        : m_Count((hitCount + 3) & ~size_t(3)), m_Heap(m_Count * sizeof(float) > kStackFactorBytes)
    {
        const size_t bytes = m_Count * sizeof(float);
        for (int k = 0; k < 3; ++k)
            m_Arrays[k] = m_Heap ? static_cast<float*>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16))
                                 : static_cast<float*>(stack) + k * m_Count;
    }
    ~CollisionFactors()
    {
        if (m_Heap)
            for (float* array : m_Arrays)
                ZANTH_FREE(kMemTempAlloc, array);
    }
    CollisionFactors(const CollisionFactors&) = delete;
    CollisionFactors& operator=(const CollisionFactors&) = delete;

    static size_t StackBytes(size_t hitCount)
    {
        const size_t bytes = ((hitCount + 3) & ~size_t(3)) * sizeof(float);
        return bytes > kStackFactorBytes ? 0 : 3 * bytes;
    }
    float* B() const { return m_Arrays[0]; }
    float* L() const { return m_Arrays[1]; }
    float* D() const { return m_Arrays[2]; }

private:
    size_t m_Count;
    bool m_Heap;
    float* m_Arrays[3];
};
} // namespace CollisionResponseDetail

void DrawCollisionFactors(const MinMaxCurve& bounce, const MinMaxCurve& lifetimeLoss, const MinMaxCurve& dampen,
                          SimdRandom& random, size_t hitCount, float* B, float* L, float* D)
{
    using namespace CollisionResponseDetail;
    MinMaxCurveCaches caches[3];
    for (size_t g = 0; g < hitCount; g += 4)
    {
        float r[4];
        // One step per curve whatever its mode, so the sequence does not depend on the modes.
        random.GetFloat(r);
        for (int k = 0; k < 4; ++k)
            B[g + k] = 1.0f - bounce.Evaluate(0.0f, r[k], caches[0]);
        random.GetFloat(r);
        for (int k = 0; k < 4; ++k)
            L[g + k] = lifetimeLoss.Evaluate(0.0f, r[k], caches[1]);
        random.GetFloat(r);
        for (int k = 0; k < 4; ++k)
            D[g + k] = 1.0f - dampen.Evaluate(0.0f, r[k], caches[2]);
    }
}

void CollisionModule::Update(ParticleSystemMainState& mainState, ParticleSystemState& state, ParticleStreams& s,
                             uint32_t first, const float dt[4])
{
    using namespace CollisionResponseDetail;
    const uint32_t count = s.GetParticleCount();
    if (first == count)
        return;
    s.SetRecordCollisionEvents(collisionMessages);

    CollisionUpdateParameters parameters;
    parameters.bounce = &m_Bounce;
    parameters.lifetimeLoss = &m_EnergyLossOnCollision;
    parameters.dampen = &m_Dampen;
    parameters.minKillSpeedSquared = minKillSpeed * minKillSpeed;
    parameters.maxKillSpeedSquared = maxKillSpeed * maxKillSpeed;
    parameters.radiusFactor = 0.5f * radiusScale;
    parameters.cache = type == kCollisionTypeWorld && quality > 0 ? &cache : nullptr;
    parameters.query3D = collisionMode == kCollisionMode3D ? GetPhysicsQueryInterface() : nullptr;
    parameters.query2D = collisionMode == kCollisionMode2D ? GetPhysics2DInterface() : nullptr;
    parameters.budget = state.collisionBudget4;
    const uint32_t next = state.nextCollisionQueryStart;
    parameters.startIndex = next < count && next > first ? next : first;
    parameters.voxelSize = voxelSize;

    dynamic_array<ParticleWorldHit> hits(kMemTempAlloc);
    hits.reserve(std::min<size_t>(count, 32));
    // Budgeted qualities never look at moving colliders.
    const bool includeDynamic = quality <= 0 ? collidesWithDynamic : false;
    if (type == kCollisionTypePlanes)
        CollidePlanes(hits, state, s, first, parameters.radiusFactor);
    else if (parameters.query3D != nullptr || parameters.query2D != nullptr)
        QueryWorldCollisions(hits, mainState, state, s, parameters, first, collidesWith.m_Bits, includeDynamic,
                             maxCollisionShapes, interiorCollisions, dt);
    if (hits.empty())
        return;
    ApplyCollisions(hits, mainState, state, s, parameters, dt[0]);
    if (s.recordCollisionEvents)
        SortCollisionEvents(s.collisionEvents.data(), s.collisionEvents.size());
}

void CollisionModule::ApplyCollisions(const dynamic_array<ParticleWorldHit>& hits, ParticleSystemMainState& mainState,
                                      ParticleSystemState& state, ParticleStreams& s,
                                      const CollisionUpdateParameters& parameters, float dt)
{
    using namespace CollisionResponseDetail;
    const size_t m = hits.size();
    const size_t stackBytes = CollisionFactors::StackBytes(m);
    CollisionFactors factors(m, stackBytes != 0 ? alloca(stackBytes) : nullptr);
    DrawCollisionFactors(*parameters.bounce, *parameters.lifetimeLoss, *parameters.dampen, random, m, factors.B(),
                         factors.L(), factors.D());

    uint32_t words[4];
    state.emissionState.random.GetState(words);
    const uint32_t seed = words[0];
    const bool world = mainState.moveWithTransform == kSimulationSpaceWorld;
    // Last to first, so events and sub-emissions come out in the reverse order of detection.
    for (size_t h = m; h-- > 0;)
    {
        const ParticleWorldHit& hit = hits[h];
        const uint32_t i = hit.particleIndex;
        const Vector3f p = Read3(s.position, i);
        const Vector3f a = Read3(s.animatedVelocity, i);
        const Vector3f v = Read3(s.velocity, i) + a;
        const Vector3f n = hit.normal;
        Vector3f c = hit.contactPosition;
        if (parameters.cache != nullptr)
        {
            // Fresh or cached, the hit counts only where this step crosses its plane.
            const Vector3f step = v * dt;
            const float den = Dot(n, step);
            if (std::fabs(den) < kParallelStep || den >= 0.0f)
                continue;
            const Vector3f previous = p - step;
            const float t = -(Dot(n, previous) - Dot(n, c)) / den;
            if (t < 0.0f || t > 1.0f)
                continue;
            c = previous + step * t;
        }

        s.agePercent[i] += factors.L()[h] * 100.0f;
        const float speedSquared = Dot(v, v);
        if (s.agePercent[i] > 100.0f || speedSquared < parameters.minKillSpeedSquared ||
            speedSquared > parameters.maxKillSpeedSquared)
            s.agePercent[i] = kCollisionKillAge;

        const float D = factors.D()[h];
        const float B = factors.B()[h];
        const Vector3f o = p - c;
        const Vector3f reflected = (o - n * (2.0f * Dot(o, n))) * D;
        Write3(s.position, i, c + reflected - n * (Dot(reflected, n) * B));
        const Vector3f w = (v - n * (2.0f * Dot(v, n))) * D;
        Write3(s.velocity, i, w - n * (Dot(w, n) * B) - a);

        for (int32_t j = 0; j < state.collisionCount; ++j)
        {
            EmissionState source;
            source.random.SetSeed(seed);
            QueueSubEmitterEvent(&source, &state.collisionTemplates[j], mainState, state, s, 1, j, int32_t(i),
                                 kCollisionEventTime, kCollisionEventTime, 1.0f);
        }

        if (s.recordCollisionEvents && hit.colliderInstanceID != 0)
        {
            Vector3f intersection = c;
            Vector3f normal = n;
            Vector3f velocity = v;
            if (!world)
            {
                intersection = state.localToWorld.MultiplyPoint3(intersection);
                normal = state.localToWorld.MultiplyVector3(normal);
                velocity = state.localToWorld.MultiplyVector3(velocity);
            }
            s.collisionEvents.push_back(ParticleCollisionEvent{{intersection.x, intersection.y, intersection.z},
                                                               {normal.x, normal.y, normal.z},
                                                               {velocity.x, velocity.y, velocity.z},
                                                               hit.colliderInstanceID,
                                                               hit.bodyInstanceID});
        }
    }
}
