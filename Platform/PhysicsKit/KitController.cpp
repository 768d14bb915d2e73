#include "Platform/PhysicsKit/KitController.h"

#include "Platform/PhysicsKit/KitInternal.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cmath>

namespace PhysicsKit
{
bool KitCapsuleControllerDesc::isValid() const
{
    if (type != kControllerShapeCapsule)
        return false;
    if (!(scaleCoeff >= 0.0f) || !(volumeGrowth >= 1.0f) || !(density >= 0.0f) || !(slopeLimit >= 0.0f))
        return false;
    if (!(stepOffset >= 0.0f) || !(contactOffset > 0.0f) || material == nullptr)
        return false;
    if (!(radius > 0.0f) || !(height > 0.0f))
        return false;
    // An infinite size or place would reach the sweeps as NaN once subtracted.
    if (!std::isfinite(radius) || !std::isfinite(height) || !std::isfinite(stepOffset) || !std::isfinite(contactOffset))
        return false;
    for (double coordinate : position)
        if (!std::isfinite(coordinate))
            return false;
    return stepOffset <= height + 2.0f * radius;
}

namespace Detail
{
namespace
{
// What the sweeps leave between the grown capsule and a surface, so that the next sweep does not
// start in contact; the solver's time of impact is itself only this exact.
constexpr float kControllerSweepGap = 0.001f;
// A pass that slid this often without using up its displacement is stuck in a corner.
constexpr int kControllerMaxSlides = 10;
constexpr int kControllerRecoveryPasses = 4;
// How far beside a contact the ground's own face is sampled, so that the edge of a step reads as
// the step's top and not as the rounded contact with the capsule.
constexpr float kControllerGroundProbe = 0.005f;

struct ControllerSweepResult final : btCollisionWorld::ConvexResultCallback
{
    btVector3 m_Normal = btVector3(0, 0, 0);
    btVector3 m_Point = btVector3(0, 0, 0);
    const btTransform* m_ObjectTransform = nullptr;

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        if (result.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        m_Normal = normalInWorldSpace ? result.m_hitNormalLocal
                                      : m_ObjectTransform->getBasis() * result.m_hitNormalLocal;
        m_Point = result.m_hitPointLocal;
        return m_closestHitFraction;
    }
};

struct ControllerGatherWalk final : btBroadphaseAabbCallback
{
    const SceneImpl* scene = nullptr;
    const ActorCore* own = nullptr;
    btAlignedObjectArray<ShapeImpl*>* shapes = nullptr;

    bool process(const btBroadphaseProxy* proxy) override
    {
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const ActorCore* actor = static_cast<const ActorCore*>(object->getUserPointer());
        if (actor == nullptr || actor->m_Scene != scene || actor == own)
            return true;
        for (int s = 0; s < actor->m_Shapes.size(); ++s)
            shapes->push_back(actor->m_Shapes[s]);
        return true;
    }
};

bool ControllerIsFinite(const btVector3& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}
} // namespace

class ControllerManagerImpl;

class CapsuleControllerImpl final : public KitCapsuleController, public KitAllocated
{
public:
    CapsuleControllerImpl(ControllerManagerImpl& manager, const KitCapsuleControllerDesc& desc,
                          KitRigidDynamic& actor, ShapeImpl& shape);

    void release() override;
    uint8_t move(const Vector3f& disp, float minDistance, float elapsedTime,
                 const KitControllerFilters& filters) override;
    bool setPosition(const double position[3]) override;
    void getPosition(double position[3]) const override
    {
        for (int i = 0; i < 3; ++i)
            position[i] = m_Position[i];
    }
    KitRigidDynamic* getActor() const override { return &m_Actor; }
    KitScene* getScene() const override;
    void setStepOffset(float offset) override
    {
        if (offset > 0.0f && std::isfinite(offset))
            m_StepOffset = offset;
    }
    float getStepOffset() const override { return m_StepOffset; }
    void setContactOffset(float offset) override
    {
        if (offset > 0.0f && std::isfinite(offset))
            m_ContactOffset = offset;
    }
    float getContactOffset() const override { return m_ContactOffset; }
    void setSlopeLimit(float cosine) override
    {
        if (cosine >= 0.0f && cosine <= 1.0f)
            m_SlopeLimit = cosine;
    }
    float getSlopeLimit() const override { return m_SlopeLimit; }
    Vector3f getUpDirection() const override { return FromBt(m_Up); }
    KitNonWalkableMode getNonWalkableMode() const override { return m_NonWalkableMode; }
    void invalidateCache() override { m_CacheValid = false; }
    bool setRadius(float radius) override;
    float getRadius() const override { return m_Radius; }
    bool setHeight(float height) override;
    float getHeight() const override { return m_Height; }
    KitCapsuleClimbingMode getClimbingMode() const override { return m_ClimbingMode; }

    ActorCore& Core() const { return *SceneImpl::CoreOf(m_Actor); }

private:
    ~CapsuleControllerImpl() override = default;

    // A shape this move may meet, with the controller it belongs to (for controller pairs).
    struct Candidate
    {
        ShapeImpl* shape;
        CapsuleControllerImpl* controller;
        // The shape's world transform and bounds, fixed for the move: a sweep whose own bounds
        // miss them needs no exact test.
        btTransform transform = btTransform::getIdentity();
        btVector3 minimum = btVector3(0, 0, 0);
        btVector3 maximum = btVector3(0, 0, 0);
    };
    struct Sweep
    {
        bool hit = false;
        float distance = 0.0f;
        btVector3 point;
        btVector3 normal;
        int candidate = -1;
    };
    struct Touch
    {
        ShapeImpl* shape;
        CapsuleControllerImpl* controller;
        btVector3 point;
        btVector3 normal;
        btVector3 direction;
        float length;
    };
    struct PassResult
    {
        btVector3 position;
        uint8_t flags = 0;
        // The move ended higher than it asked, on ground steeper than the slope limit.
        bool climbedSteepGround = false;
    };

    void GatherCandidates(const btVector3& start, const btVector3& disp);
    void FilterCandidates(const KitControllerFilters& filters);
    Sweep SweepCapsule(const btVector3& centre, const btVector3& direction, float distance) const;
    void RecoverFromOverlaps(btVector3& centre) const;
    PassResult MoveCharacter(const btVector3& start, const btVector3& disp, float minDistance, bool useStep);
    void Remember(const Sweep& sweep, const btVector3& direction, float length);
    btVector3 GroundNormal(const Sweep& sweep, const btVector3& centre) const;
    void UpdateActorPose();

    ControllerManagerImpl& m_Manager;
    KitRigidDynamic& m_Actor;
    ShapeImpl& m_Shape;
    double m_Position[3];
    btVector3 m_Up;
    float m_Radius;
    float m_Height;
    float m_StepOffset;
    float m_ContactOffset;
    float m_SlopeLimit;
    KitNonWalkableMode m_NonWalkableMode;
    KitCapsuleClimbingMode m_ClimbingMode;
    KitUserControllerHitReport* m_Report;

    // Shapes near the capsule, kept between moves until invalidateCache or a move that leaves
    // the bounds they were gathered in.
    btAlignedObjectArray<ShapeImpl*> m_Cache;
    btVector3 m_CacheMinimum;
    btVector3 m_CacheMaximum;
    bool m_CacheValid = false;
    // The cached shapes this move's filters let through.
    btAlignedObjectArray<Candidate> m_Candidates;
    btAlignedObjectArray<Touch> m_Touches;
};

class ControllerManagerImpl final : public KitControllerManager, public KitAllocated
{
public:
    explicit ControllerManagerImpl(SceneImpl& scene) : m_Scene(scene) {}

    void release() override
    {
        while (m_Controllers.size() > 0)
            m_Controllers[m_Controllers.size() - 1]->release();
        delete this;
    }
    KitScene& getScene() const override { return m_Scene; }
    uint32_t getNbControllers() const override { return static_cast<uint32_t>(m_Controllers.size()); }
    KitController* getController(uint32_t index) const override
    {
        return index < static_cast<uint32_t>(m_Controllers.size()) ? m_Controllers[static_cast<int>(index)] : nullptr;
    }
    KitController* createController(const KitCapsuleControllerDesc& desc) override;
    void setOverlapRecoveryModule(bool enabled) override { m_OverlapRecovery = enabled; }
    bool getOverlapRecoveryModule() const override { return m_OverlapRecovery; }

    // The controller whose actor this is, or null. Controllers are few: a walk is enough.
    CapsuleControllerImpl* FindByActor(const ActorCore& actor) const
    {
        for (int i = 0; i < m_Controllers.size(); ++i)
            if (&m_Controllers[i]->Core() == &actor)
                return m_Controllers[i];
        return nullptr;
    }
    void Forget(CapsuleControllerImpl& controller) { m_Controllers.remove(&controller); }

    SceneImpl& m_Scene;
    btAlignedObjectArray<CapsuleControllerImpl*> m_Controllers;
    bool m_OverlapRecovery = true;

private:
    ~ControllerManagerImpl() override = default;
};

CapsuleControllerImpl::CapsuleControllerImpl(ControllerManagerImpl& manager, const KitCapsuleControllerDesc& desc,
                                             KitRigidDynamic& actor, ShapeImpl& shape)
    : m_Manager(manager), m_Actor(actor), m_Shape(shape), m_Up(ToBt(desc.upDirection).normalized()),
      m_Radius(desc.radius), m_Height(desc.height), m_StepOffset(desc.stepOffset),
      m_ContactOffset(desc.contactOffset), m_SlopeLimit(desc.slopeLimit), m_NonWalkableMode(desc.nonWalkableMode),
      m_ClimbingMode(desc.climbingMode), m_Report(desc.reportCallback)
{
    for (int i = 0; i < 3; ++i)
        m_Position[i] = desc.position[i];
    userData = desc.userData;
}

void CapsuleControllerImpl::release()
{
    m_Manager.Forget(*this);
    m_Actor.release();
    delete this;
}

KitScene* CapsuleControllerImpl::getScene() const
{
    return &m_Manager.m_Scene;
}

bool CapsuleControllerImpl::setPosition(const double position[3])
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(position[i]))
        {
            ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "KitController::setPosition: not finite");
            return false;
        }
    for (int i = 0; i < 3; ++i)
        m_Position[i] = position[i];
    m_CacheValid = false;
    UpdateActorPose();
    return true;
}

bool CapsuleControllerImpl::setRadius(float radius)
{
    if (!(radius > 0.0f) || !std::isfinite(radius))
        return false;
    if (!m_Shape.setGeometry(KitCapsuleGeometry(radius, 0.5f * m_Height)))
        return false;
    m_Radius = radius;
    m_CacheValid = false;
    return true;
}

bool CapsuleControllerImpl::setHeight(float height)
{
    if (!(height > 0.0f) || !std::isfinite(height))
        return false;
    if (!m_Shape.setGeometry(KitCapsuleGeometry(m_Radius, 0.5f * height)))
        return false;
    m_Height = height;
    m_CacheValid = false;
    return true;
}

void CapsuleControllerImpl::UpdateActorPose()
{
    const Vector3f centre(static_cast<float>(m_Position[0]), static_cast<float>(m_Position[1]),
                          static_cast<float>(m_Position[2]));
    m_Actor.setGlobalPose(KitPose(centre, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)), false);
}

void CapsuleControllerImpl::GatherCandidates(const btVector3& start, const btVector3& disp)
{
    // The capsule's reach over the whole move, step included, on both sides of the way.
    const float grownRadius = m_Radius + m_ContactOffset;
    const float reach = grownRadius + m_StepOffset + kControllerSweepGap;
    const btVector3 half(reach, reach, reach);
    const btVector3 axis = m_Up * (0.5f * m_Height);
    const btVector3 axisExtent(std::fabs(axis.x()), std::fabs(axis.y()), std::fabs(axis.z()));
    const btVector3 end = start + disp;
    btVector3 minimum = start;
    minimum.setMin(end);
    btVector3 maximum = start;
    maximum.setMax(end);
    minimum -= half + axisExtent;
    maximum += half + axisExtent;
    if (m_CacheValid && m_CacheMinimum.x() <= minimum.x() && m_CacheMinimum.y() <= minimum.y() &&
        m_CacheMinimum.z() <= minimum.z() && maximum.x() <= m_CacheMaximum.x() && maximum.y() <= m_CacheMaximum.y() &&
        maximum.z() <= m_CacheMaximum.z())
        return;
    // Gather with room to spare, so that the moves that follow stay inside.
    const float spare = 2.0f * grownRadius + disp.length();
    m_CacheMinimum = minimum - btVector3(spare, spare, spare);
    m_CacheMaximum = maximum + btVector3(spare, spare, spare);
    m_Cache.resize(0);
    ControllerGatherWalk walk;
    walk.scene = &m_Manager.m_Scene;
    walk.own = &Core();
    walk.shapes = &m_Cache;
    m_Manager.m_Scene.m_Broadphase->aabbTest(m_CacheMinimum, m_CacheMaximum, walk);
    m_CacheValid = true;
}

void CapsuleControllerImpl::FilterCandidates(const KitControllerFilters& filters)
{
    m_Candidates.resize(0);
    // The controller filter decides once per pair of controllers.
    btAlignedObjectArray<CapsuleControllerImpl*> asked;
    btAlignedObjectArray<bool> verdicts;
    const KitFilterData none;
    const KitFilterData& data = filters.filterData != nullptr ? *filters.filterData : none;
    for (int i = 0; i < m_Cache.size(); ++i)
    {
        ShapeImpl& shape = *m_Cache[i];
        if ((shape.m_Flags & kShapeSceneQuery) == 0 || (shape.m_Flags & kShapeTrigger) != 0)
            continue;
        const uint16_t wanted = shape.m_Actor.IsDynamic() ? kQueryDynamic : kQueryStatic;
        if ((filters.filterFlags & wanted) == 0)
            continue;
        CapsuleControllerImpl* other =
            shape.m_Actor.IsKinematic() ? m_Manager.FindByActor(shape.m_Actor) : nullptr;
        if (other != nullptr)
        {
            int known = asked.findLinearSearch(other);
            if (known == asked.size())
            {
                asked.push_back(other);
                verdicts.push_back(filters.cctFilterCallback == nullptr ||
                                   filters.cctFilterCallback->filter(*this, *other));
            }
            if (!verdicts[known])
                continue;
        }
        else if (filters.filterCallback != nullptr && (filters.filterFlags & kQueryPreFilter) != 0)
        {
            uint16_t queryFlags = filters.filterFlags;
            if (filters.filterCallback->preFilter(data, &shape, &shape.m_Actor.m_Owner, queryFlags) == kHitNone)
                continue;
        }
        if (shape.m_CollisionShape == nullptr ||
            !(shape.m_CollisionShape->isConvex() || shape.m_CollisionShape->isConcave()))
            continue;
        Candidate& candidate = m_Candidates.expandNonInitializing();
        candidate.shape = &shape;
        candidate.controller = other;
        candidate.transform = shape.WorldTransform();
        shape.m_CollisionShape->getAabb(candidate.transform, candidate.minimum, candidate.maximum);
    }
}

CapsuleControllerImpl::Sweep CapsuleControllerImpl::SweepCapsule(const btVector3& centre, const btVector3& direction,
                                                                 float distance) const
{
    Sweep best;
    if (!(distance > 0.0f))
        return best;
    const float grown = m_Radius + m_ContactOffset;
    btCapsuleShape capsule(grown, m_Height);
    const btQuaternion rotation = btQuaternion(0, 0, 0, 1);
    const btTransform from(rotation, centre);
    const btTransform to(rotation, centre + direction * distance);
    const btVector3 half = btVector3(grown, grown, grown) + (m_Up * (0.5f * m_Height)).absolute() +
                           btVector3(kControllerSweepGap, kControllerSweepGap, kControllerSweepGap);
    btVector3 sweepMinimum = from.getOrigin();
    sweepMinimum.setMin(to.getOrigin());
    btVector3 sweepMaximum = from.getOrigin();
    sweepMaximum.setMax(to.getOrigin());
    sweepMinimum -= half;
    sweepMaximum += half;
    for (int i = 0; i < m_Candidates.size(); ++i)
    {
        const Candidate& candidate = m_Candidates[i];
        if (!TestAabbAgainstAabb2(sweepMinimum, sweepMaximum, candidate.minimum, candidate.maximum))
            continue;
        ShapeImpl& shape = *candidate.shape;
        const btTransform& objectTransform = candidate.transform;
        ControllerSweepResult result;
        result.m_ObjectTransform = &objectTransform;
        btCollisionWorld::objectQuerySingle(&capsule, from, to, shape.m_Actor.m_Body, shape.m_CollisionShape,
                                            objectTransform, result, 0.0f);
        if (!result.hasHit() || result.m_Normal.length2() < 1e-12f)
            continue;
        btVector3 normal = result.m_Normal.normalized();
        if (normal.dot(direction) > 0.0f)
            normal = -normal;
        const float hitDistance = result.m_closestHitFraction * distance;
        // A surface the capsule starts on and moves along or away from does not stop it.
        if (hitDistance <= kControllerSweepGap && normal.dot(direction) > -1e-3f)
            continue;
        if (!best.hit || hitDistance < best.distance)
        {
            best.hit = true;
            best.distance = hitDistance;
            best.point = result.m_Point;
            best.normal = normal;
            best.candidate = i;
        }
    }
    return best;
}

void CapsuleControllerImpl::RecoverFromOverlaps(btVector3& centre) const
{
    btCapsuleShape capsule(m_Radius, m_Height);
    const btVector3 half = btVector3(m_Radius, m_Radius, m_Radius) + (m_Up * (0.5f * m_Height)).absolute();
    for (int pass = 0; pass < kControllerRecoveryPasses; ++pass)
    {
        bool moved = false;
        for (int i = 0; i < m_Candidates.size(); ++i)
        {
            const Candidate& candidate = m_Candidates[i];
            if (!TestAabbAgainstAabb2(centre - half, centre + half, candidate.minimum, candidate.maximum))
                continue;
            ShapeImpl& shape = *candidate.shape;
            const btTransform capsulePose(btQuaternion(0, 0, 0, 1), centre);
            const btTransform& objectTransform = candidate.transform;
            btVector3 push(0, 0, 0);
            if (shape.m_GeometryType == kGeometryHeightField)
            {
                btVector3 surface, deepest, up;
                float depth = 0.0f;
                if (!ConvexBelowHeightField(capsule, capsulePose, shape.m_Geometry.heightField(), objectTransform,
                                            surface, deepest, up, depth, shape.m_CollisionShape))
                    continue;
                push = up * (depth + m_ContactOffset);
            }
            else if (shape.m_CollisionShape->isConvex())
            {
                btVoronoiSimplexSolver simplex;
                btGjkEpaPenetrationDepthSolver penetration;
                btGjkPairDetector detector(&capsule, static_cast<const btConvexShape*>(shape.m_CollisionShape),
                                           &simplex, &penetration);
                btGjkPairDetector::ClosestPointInput input;
                input.m_transformA = capsulePose;
                input.m_transformB = objectTransform;
                btPointCollector closest;
                detector.getClosestPoints(input, closest, nullptr);
                if (!closest.m_hasResult || !(closest.m_distance < 0.0f))
                    continue;
                push = closest.m_normalOnBInWorld * (m_ContactOffset - closest.m_distance);
            }
            if (!ControllerIsFinite(push) || push.length2() == 0.0f)
                continue;
            centre += push;
            moved = true;
        }
        if (!moved)
            return;
    }
}

void CapsuleControllerImpl::Remember(const Sweep& sweep, const btVector3& direction, float length)
{
    const Candidate& candidate = m_Candidates[sweep.candidate];
    for (int i = 0; i < m_Touches.size(); ++i)
    {
        const Touch& touch = m_Touches[i];
        if (candidate.controller != nullptr ? touch.controller == candidate.controller
                                            : (touch.controller == nullptr && touch.shape == candidate.shape))
            return;
    }
    m_Touches.push_back(Touch{candidate.shape, candidate.controller, sweep.point, sweep.normal, direction, length});
}

btVector3 CapsuleControllerImpl::GroundNormal(const Sweep& sweep, const btVector3& centre) const
{
    ShapeImpl& shape = *m_Candidates[sweep.candidate].shape;
    btVector3 away = sweep.point - centre;
    away -= m_Up * away.dot(m_Up);
    if (away.length2() > 1e-12f)
        away.normalize();
    const btVector3 origin = sweep.point + m_Up * (4.0f * kControllerGroundProbe) + away * kControllerGroundProbe;
    float distance = 0.0f;
    Vector3f normal;
    if (RayGeometry(FromBt(origin), FromBt(-m_Up), shape.m_Geometry.any(), shape.WorldPose(),
                    8.0f * kControllerGroundProbe, distance, normal))
        return ToBt(normal);
    return sweep.normal;
}

CapsuleControllerImpl::PassResult CapsuleControllerImpl::MoveCharacter(const btVector3& start, const btVector3& disp,
                                                                       float minDistance, bool useStep)
{
    PassResult result;
    btVector3 position = start;
    const float upAmount = disp.dot(m_Up);
    const btVector3 side = disp - m_Up * upAmount;
    const float sideLength = side.length();
    // Steps are climbed only while walking, never while rising.
    const float step = useStep && sideLength >= minDistance && upAmount <= 0.0f ? m_StepOffset : 0.0f;

    float climbed = 0.0f;
    const float upDistance = (upAmount > 0.0f ? upAmount : 0.0f) + step;
    if (upDistance > 0.0f && upDistance >= minDistance)
    {
        const Sweep hit = SweepCapsule(position, m_Up, upDistance);
        const float moved = hit.hit ? btMax(hit.distance - kControllerSweepGap, 0.0f) : upDistance;
        position += m_Up * moved;
        if (hit.hit)
        {
            Remember(hit, m_Up, upDistance);
            if (upAmount > 0.0f)
                result.flags |= kControllerCollisionUp;
        }
        climbed = btMin(step, moved);
    }

    if (sideLength >= minDistance && sideLength > 0.0f)
    {
        btVector3 remaining = side;
        for (int slide = 0; slide < kControllerMaxSlides; ++slide)
        {
            const float length = remaining.length();
            if (length < minDistance || length <= 0.0f)
                break;
            const btVector3 direction = remaining / length;
            const Sweep hit = SweepCapsule(position, direction, length);
            if (!hit.hit)
            {
                position += remaining;
                break;
            }
            const float moved = btMax(hit.distance - kControllerSweepGap, 0.0f);
            position += direction * moved;
            Remember(hit, direction, length);
            result.flags |= kControllerCollisionSides;
            // Walls and steep faces are slid along in the horizontal plane: height is gained only
            // through the step, so a face the capsule meets sideways is never climbed.
            btVector3 wall = hit.normal - m_Up * hit.normal.dot(m_Up);
            if (wall.length2() < 1e-8f)
                break;
            wall.normalize();
            btVector3 left = direction * (length - moved);
            left -= wall * left.dot(wall);
            if (left.dot(side) <= 0.0f)
                break;
            remaining = left;
        }
    }

    const float downDistance = (upAmount < 0.0f ? -upAmount : 0.0f) + climbed;
    if (downDistance > 0.0f && downDistance >= minDistance)
    {
        // The sweep reaches past the pass by twice the gap, so that the ground the capsule was
        // left standing on is met.
        const Sweep hit = SweepCapsule(position, -m_Up, downDistance + 2.0f * kControllerSweepGap);
        if (hit.hit)
        {
            const float moved = btMin(btMax(hit.distance - kControllerSweepGap, 0.0f), downDistance);
            position -= m_Up * moved;
            Remember(hit, -m_Up, downDistance);
            result.flags |= kControllerCollisionDown;
            const float rise = (position - start).dot(m_Up) - (upAmount > 0.0f ? upAmount : 0.0f);
            if (rise > kControllerSweepGap)
            {
                // Constrained climbing: ground met higher above the capsule's starting bottom than
                // a step is an edge the capsule's round bottom would otherwise hang on.
                const btVector3 bottom = start - m_Up * (0.5f * m_Height + m_Radius + m_ContactOffset);
                const bool tooHigh = m_ClimbingMode == kClimbingConstrained &&
                                     (hit.point - bottom).dot(m_Up) > m_StepOffset + kControllerSweepGap;
                if (tooHigh || GroundNormal(hit, position).dot(m_Up) < m_SlopeLimit)
                    result.climbedSteepGround = true;
            }
        }
        else
        {
            position -= m_Up * downDistance;
        }
    }
    result.position = position;
    return result;
}

uint8_t CapsuleControllerImpl::move(const Vector3f& disp, float minDistance, float,
                                    const KitControllerFilters& filters)
{
    const btVector3 displacement = ToBt(disp);
    if (!ControllerIsFinite(displacement))
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "KitController::move: the displacement is not finite");
        return 0;
    }
    if (!(minDistance >= 0.0f))
        minDistance = 0.0f;
    const btVector3 start(static_cast<float>(m_Position[0]), static_cast<float>(m_Position[1]),
                          static_cast<float>(m_Position[2]));
    GatherCandidates(start, displacement);
    FilterCandidates(filters);
    m_Touches.resize(0);

    btVector3 from = start;
    if (m_Manager.m_OverlapRecovery)
        RecoverFromOverlaps(from);
    PassResult result = MoveCharacter(from, displacement, minDistance, true);
    // Both modes refuse ground steeper than the limit: the climb is undone and the slope stands
    // as a wall. Without a hit report there is nothing to slide the character down by.
    if (result.climbedSteepGround)
    {
        m_Touches.resize(0);
        result = MoveCharacter(from, displacement, minDistance, false);
    }
    const btVector3 end = result.position;
    if (ControllerIsFinite(end))
    {
        for (int i = 0; i < 3; ++i)
            m_Position[i] += static_cast<double>(end[i] - start[i]);
        UpdateActorPose();
    }

    if (m_Report != nullptr)
    {
        for (int i = 0; i < m_Touches.size(); ++i)
        {
            const Touch& touch = m_Touches[i];
            KitControllerHit* hit;
            KitControllerShapeHit shapeHit;
            KitControllersHit controllerHit;
            if (touch.controller != nullptr)
            {
                controllerHit.other = touch.controller;
                hit = &controllerHit;
            }
            else
            {
                shapeHit.shape = touch.shape;
                shapeHit.actor = &touch.shape->m_Actor.m_Owner;
                hit = &shapeHit;
            }
            hit->controller = this;
            for (int axis = 0; axis < 3; ++axis)
                hit->worldPos[axis] = static_cast<double>(touch.point[axis]);
            hit->worldNormal = FromBt(touch.normal);
            hit->dir = FromBt(touch.direction);
            hit->length = touch.length;
            if (touch.controller != nullptr)
                m_Report->onControllerHit(controllerHit);
            else
                m_Report->onShapeHit(shapeHit);
        }
    }
    m_Touches.resize(0);
    return result.flags;
}

KitController* ControllerManagerImpl::createController(const KitCapsuleControllerDesc& desc)
{
    SdkImpl* sdk = CurrentSdk();
    if (sdk == nullptr || !desc.isValid())
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "createController: the description is not valid");
        return nullptr;
    }
    const Vector3f up = desc.upDirection;
    if (!IsFinite(up) || !(up.x * up.x + up.y * up.y + up.z * up.z > 0.0f))
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "createController: no up direction");
        return nullptr;
    }
    const Vector3f centre(static_cast<float>(desc.position[0]), static_cast<float>(desc.position[1]),
                          static_cast<float>(desc.position[2]));
    KitRigidDynamic* actor = sdk->createRigidDynamic(KitPose(centre, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    if (actor == nullptr)
        return nullptr;
    actor->setRigidBodyFlag(kRigidBodyKinematic, true);
    KitShape* shape = actor->createShape(KitCapsuleGeometry(desc.radius, 0.5f * desc.height), *desc.material,
                                         kShapeSimulation | kShapeSceneQuery);
    if (shape == nullptr)
    {
        actor->release();
        return nullptr;
    }
    // The kit's capsules lie along x; a character stands along its up direction.
    const btVector3 from(1, 0, 0);
    const btVector3 to = ToBt(up).normalized();
    const btVector3 cross = from.cross(to);
    const float dot = from.dot(to);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    if (cross.length2() > 1e-12f)
    {
        const btQuaternion q(cross.normalized(), std::acos(btMax(-1.0f, btMin(1.0f, dot))));
        rotation = FromBt(q);
    }
    else if (dot < 0.0f)
        rotation = Quaternionf(0.0f, 0.0f, 1.0f, 0.0f);
    shape->setLocalPose(KitPose(Vector3f(0.0f, 0.0f, 0.0f), rotation));
    actor->updateMassAndInertia(desc.density);
    m_Scene.addActor(*actor);
    CapsuleControllerImpl* controller =
        new CapsuleControllerImpl(*this, desc, *actor, *static_cast<ShapeImpl*>(shape));
    m_Controllers.push_back(controller);
    return controller;
}
} // namespace Detail

KitControllerManager* KitCreateControllerManager(KitScene& scene)
{
    if (Detail::CurrentSdk() == nullptr)
        return nullptr;
    return new Detail::ControllerManagerImpl(static_cast<Detail::SceneImpl&>(scene));
}
} // namespace PhysicsKit
