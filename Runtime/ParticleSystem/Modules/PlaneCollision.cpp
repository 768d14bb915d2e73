#include "Runtime/ParticleSystem/Modules/PlaneCollision.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Math/VectorHelpers.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformPoseMath.h"

#include <algorithm>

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
    for (uint32_t i = first; i < n; ++i)
    {
        const Vector3f p(s.position.x[i], s.position.y[i], s.position.z[i]);
        const Vector3f v(s.velocity.x[i] + s.animatedVelocity.x[i], s.velocity.y[i] + s.animatedVelocity.y[i],
                         s.velocity.z[i] + s.animatedVelocity.z[i]);
        const float size = s.has3DSize ? std::max(std::max(s.size.x[i], s.size.y[i]), s.size.z[i]) : s.size.x[i];
        const float r = size * radiusFactor;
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
            break;
        }
    }
}
