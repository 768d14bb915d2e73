#include "Runtime/ParticleSystem/Modules/PlaneCollision.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Math/VectorHelpers.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleQueryLanes.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformPoseMath.h"

#include <algorithm>
#include <xmmintrin.h>

namespace PlaneCollisionDetail
{
// Only a Transform makes a plane: a stored reference to another class is no plane at all.
const Transform* ResolvePlaneTransform(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    const Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_TransformClassRecord) ? static_cast<const Transform*>(object)
                                                                               : nullptr;
}

// The first plane whose negative side the particle's sphere reaches while it moves along the
// normal; the contact is where the sphere touches the plane along the velocity.
void CollideParticleWithPlanes(dynamic_array<ParticleWorldHit>& hits, const CollisionPlane* planes, uint32_t planeCount,
                               const ParticleStreams& s, uint32_t i, float r)
{
    const Vector3f p = ParticlePositionAt(s, i);
    const Vector3f v = ParticleTotalVelocityAt(s, i);
    for (uint32_t k = 0; k < planeCount; ++k)
    {
        const CollisionPlane& plane = planes[k];
        const float dist = Dot(plane.normal, p) + plane.distance;
        if (dist > r)
            continue;
        const float vn = Dot(plane.normal, v);
        // A NaN speed along the normal counts as a collision.
        if (vn == 0.0f)
            continue;
        const float t = -(dist - r) / vn;
        hits.push_back(ParticleWorldHit{i, p, v, plane.normal, p + v * t, plane.instanceID, plane.instanceID});
        return;
    }
}

CollisionPlane MakePlane(const Vector3f& normal, float distance, int32_t instanceID)
{
    float inverseLength = 0.0f;
    const Vector3f unit = NormalizeRobustWithInverse(normal, inverseLength);
    return CollisionPlane{unit, distance * inverseLength, instanceID};
}
} // namespace PlaneCollisionDetail

void ParticleSystemState::ReleaseCollisionPlanes()
{
    using namespace PlaneCollisionDetail;
    if (collisionPlanes != nullptr)
        ZANTH_FREE(kMemTempJobAlloc, collisionPlanes);
    collisionPlanes = nullptr;
    collisionPlaneCount = 0;
}

void CollisionModule::PrepareWorldPlanes(const ParticleSystemMainState&, ParticleSystemState& state) const
{
    using namespace PlaneCollisionDetail;
    if (type != kCollisionTypePlanes)
        return;
    state.ReleaseCollisionPlanes();
    const Transform* transforms[kMaxPlanes];
    uint32_t count = 0;
    for (int slot = 0; slot < kMaxPlanes; ++slot)
    {
        if (const Transform* transform = ResolvePlaneTransform(Plane(slot).instanceID))
            transforms[count++] = transform;
    }
    if (count == 0)
        return;
    state.collisionPlanes =
        static_cast<CollisionPlane*>(ZANTH_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CollisionPlane) * count, 16));
    for (uint32_t k = 0; k < count; ++k)
    {
        const Vector3f n = TransformPoseMath::Rotate(transforms[k]->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        const Vector3f p = transforms[k]->GetPosition();
        state.collisionPlanes[k] = MakePlane(n, -Dot(n, p), transforms[k]->GetInstanceID());
    }
    state.collisionPlaneCount = count;
}

void CollisionModule::PlanesToSimulationSpace(const ParticleSystemMainState& mainState,
                                              ParticleSystemState& state) const
{
    using namespace PlaneCollisionDetail;
    if (type != kCollisionTypePlanes || mainState.moveWithTransform == kSimulationSpaceWorld)
        return;
    const Matrix4x4f& m = state.worldToLocal;
    for (uint32_t k = 0; k < state.collisionPlaneCount; ++k)
    {
        CollisionPlane& plane = state.collisionPlanes[k];
        Vector3f n = m.MultiplyVector3(plane.normal);
        const float length = Magnitude(n);
        n = length > 0.00001f ? n / length : Vector3f(0.0f, 0.0f, 1.0f);
        const Vector3f point = m.MultiplyPoint3(plane.normal * -plane.distance);
        plane = MakePlane(n, -Dot(n, point), plane.instanceID);
    }
}

void CollisionModule::CollidePlanes(dynamic_array<ParticleWorldHit>& hits, const ParticleSystemState& state,
                                    const ParticleStreams& s, uint32_t first, float radiusFactor)
{
    using namespace PlaneCollisionDetail;
    const uint32_t n = s.GetParticleCount();
    const CollisionPlane* planes = state.collisionPlanes;
    const uint32_t planeCount = state.collisionPlaneCount;
    if (planeCount == 0)
        return;
    // The plane list holds at most one plane per slot; more would come from no frame start.
    constexpr uint32_t kMaxPlanes = CollisionModule::kMaxPlanes;
    const uint32_t wide = std::min(planeCount, kMaxPlanes);
    __m128 nx[kMaxPlanes], ny[kMaxPlanes], nz[kMaxPlanes], nd[kMaxPlanes];
    for (uint32_t k = 0; k < wide; ++k)
    {
        nx[k] = _mm_set1_ps(planes[k].normal.x);
        ny[k] = _mm_set1_ps(planes[k].normal.y);
        nz[k] = _mm_set1_ps(planes[k].normal.z);
        nd[k] = _mm_set1_ps(planes[k].distance);
    }
    const __m128 factor = _mm_set1_ps(radiusFactor);
    uint32_t i = first;
    // Most particles are far from every plane: four at a time are let through when every lane lies
    // beyond every plane's reach, with the scalar test's own arithmetic (so a NaN goes to it too).
    for (; planeCount <= kMaxPlanes && i + 4 <= n; i += 4)
    {
        __m128 r;
        if (s.has3DSize)
        {
            float radius[4];
            for (uint32_t k = 0; k < 4; ++k)
                radius[k] = ParticleSweepRadius(s, i + k, radiusFactor);
            r = _mm_loadu_ps(radius);
        }
        else
            r = _mm_mul_ps(_mm_loadu_ps(s.size.x.data + i), factor);
        const __m128 px = _mm_loadu_ps(s.position.x.data + i);
        const __m128 py = _mm_loadu_ps(s.position.y.data + i);
        const __m128 pz = _mm_loadu_ps(s.position.z.data + i);
        __m128 near = _mm_setzero_ps();
        for (uint32_t k = 0; k < wide; ++k)
        {
            const __m128 dist =
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx[k], px), _mm_mul_ps(ny[k], py)), _mm_mul_ps(nz[k], pz)),
                           nd[k]);
            near = _mm_or_ps(near, _mm_cmpngt_ps(dist, r));
        }
        if (_mm_movemask_ps(near) == 0)
            continue;
        for (uint32_t k = 0; k < 4; ++k)
            CollideParticleWithPlanes(hits, planes, planeCount, s, i + k, ParticleSweepRadius(s, i + k, radiusFactor));
    }
    for (; i < n; ++i)
        CollideParticleWithPlanes(hits, planes, planeCount, s, i, ParticleSweepRadius(s, i, radiusFactor));
}
