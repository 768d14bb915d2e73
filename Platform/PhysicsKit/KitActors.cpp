// Actors and shapes: the solver body with its compound of shapes, poses, mass and sleep.
#include "Platform/PhysicsKit/KitInternal.h"

#include <cmath>

namespace PhysicsKit
{
namespace Detail
{
namespace
{
// The box's collision margin stays inside thin boxes, whose half extents may be tiny.
float BoxMargin(const Vector3f& halfExtents)
{
    float smallest = halfExtents.x < halfExtents.y ? halfExtents.x : halfExtents.y;
    smallest = smallest < halfExtents.z ? smallest : halfExtents.z;
    const float margin = 0.25f * smallest;
    return margin < CONVEX_DISTANCE_MARGIN ? margin : CONVEX_DISTANCE_MARGIN;
}

// Mass-normalised kinetic energy threshold as the solver's velocity thresholds: e = v² / 2.
float SleepVelocity(float threshold)
{
    return threshold > 0.0f ? std::sqrt(2.0f * threshold) : 0.0f;
}

// The step damps by its own law (ActorCore's drags): each step of h divides a velocity by
// 1 + d h, so every finite damping d >= 0 slows a body and none stops it in one step, however
// large. A negative damping would feed motion in, so it damps nothing, and NaN, which would
// spread through every velocity, damps nothing; infinity stops the body.
float SolverDamping(float damping)
{
    return damping > 0.0f ? damping : 0.0f;
}

bool IsValidGeometry(const KitGeometry& geometry)
{
    switch (geometry.getType())
    {
    case kGeometrySphere:
        return static_cast<const KitSphereGeometry&>(geometry).isValid();
    case kGeometryBox:
        return static_cast<const KitBoxGeometry&>(geometry).isValid();
    case kGeometryCapsule:
        return static_cast<const KitCapsuleGeometry&>(geometry).isValid();
    case kGeometryHeightField:
        return static_cast<const KitHeightFieldGeometry&>(geometry).isValid();
    case kGeometryConvexMesh:
        return static_cast<const KitConvexMeshGeometry&>(geometry).isValid();
    case kGeometryTriangleMesh:
        return static_cast<const KitTriangleMeshGeometry&>(geometry).isValid();
    default:
        return false;
    }
}

class StaticImpl;
class DynamicImpl;
} // namespace

btCollisionShape* CreateCollisionShape(const KitGeometry& geometry)
{
    switch (geometry.getType())
    {
    case kGeometrySphere:
        return new btSphereShape(static_cast<const KitSphereGeometry&>(geometry).radius);
    case kGeometryBox:
    {
        const Vector3f& half = static_cast<const KitBoxGeometry&>(geometry).halfExtents;
        btBoxShape* box = new btBoxShape(ToBt(half));
        box->setMargin(BoxMargin(half));
        return box;
    }
    case kGeometryCapsule:
    {
        const KitCapsuleGeometry& capsule = static_cast<const KitCapsuleGeometry&>(geometry);
        return new btCapsuleShapeX(capsule.radius, 2.0f * capsule.halfHeight);
    }
    case kGeometryHeightField:
    {
        const KitHeightFieldGeometry& field = static_cast<const KitHeightFieldGeometry&>(geometry);
        return static_cast<const HeightFieldImpl*>(field.heightField)->CreateSolverShape(field);
    }
    case kGeometryConvexMesh:
    case kGeometryTriangleMesh:
        return CreateMeshSolverShape(geometry);
    default:
        return nullptr;
    }
}

btTransform GeometryFrame(const KitGeometry& geometry)
{
    if (geometry.getType() != kGeometryHeightField)
        return btTransform::getIdentity();
    const KitHeightFieldGeometry& field = static_cast<const KitHeightFieldGeometry&>(geometry);
    return static_cast<const HeightFieldImpl*>(field.heightField)->SolverFrame(field);
}

void DestroyCollisionShape(btCollisionShape* shape)
{
    delete shape;
}

float GeometryVolume(const KitGeometry& geometry)
{
    const float pi = 3.14159265f;
    switch (geometry.getType())
    {
    case kGeometrySphere:
    {
        const float r = static_cast<const KitSphereGeometry&>(geometry).radius;
        return 4.0f / 3.0f * pi * r * r * r;
    }
    case kGeometryBox:
    {
        const Vector3f& h = static_cast<const KitBoxGeometry&>(geometry).halfExtents;
        return 8.0f * h.x * h.y * h.z;
    }
    case kGeometryCapsule:
    {
        const KitCapsuleGeometry& c = static_cast<const KitCapsuleGeometry&>(geometry);
        return pi * c.radius * c.radius * (2.0f * c.halfHeight) + 4.0f / 3.0f * pi * c.radius * c.radius * c.radius;
    }
    case kGeometryConvexMesh:
        return ConvexMeshVolume(static_cast<const KitConvexMeshGeometry&>(geometry));
    default:
        return 0.0f;
    }
}

Vector3f GeometryUnitInertia(const KitGeometry& geometry)
{
    const float volume = GeometryVolume(geometry);
    switch (geometry.getType())
    {
    case kGeometrySphere:
    {
        const float r = static_cast<const KitSphereGeometry&>(geometry).radius;
        const float i = 0.4f * volume * r * r;
        return Vector3f(i, i, i);
    }
    case kGeometryBox:
    {
        const Vector3f& h = static_cast<const KitBoxGeometry&>(geometry).halfExtents;
        const float k = volume / 3.0f;
        return Vector3f(k * (h.y * h.y + h.z * h.z), k * (h.x * h.x + h.z * h.z), k * (h.x * h.x + h.y * h.y));
    }
    case kGeometryCapsule:
    {
        // Cylinder along x plus two half spheres moved out to its ends.
        const KitCapsuleGeometry& c = static_cast<const KitCapsuleGeometry&>(geometry);
        const float pi = 3.14159265f;
        const float r = c.radius, h = c.halfHeight;
        const float cylinder = pi * r * r * 2.0f * h;
        const float sphere = 4.0f / 3.0f * pi * r * r * r;
        const float axial = cylinder * r * r * 0.5f + sphere * 0.4f * r * r;
        const float across = cylinder * (3.0f * r * r + 4.0f * h * h) / 12.0f +
                             sphere * (0.4f * r * r + h * h + 0.75f * h * r);
        return Vector3f(axial, across, across);
    }
    case kGeometryConvexMesh:
    {
        // The hull's mass spread as over its bounding box, as the solver does for its hulls.
        const Vector3f h = ConvexMeshHalfExtents(static_cast<const KitConvexMeshGeometry&>(geometry));
        const float k = volume / 3.0f;
        return Vector3f(k * (h.y * h.y + h.z * h.z), k * (h.x * h.x + h.z * h.z), k * (h.x * h.x + h.y * h.y));
    }
    default:
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
}

// ---- Shapes ---------------------------------------------------------------------------------------

ShapeImpl::ShapeImpl(ActorCore& actor, const KitGeometry& geometry, btCollisionShape* collisionShape,
                     MaterialImpl& material, uint8_t flags)
    : m_Actor(actor), m_CollisionShape(collisionShape), m_Flags(flags), m_GeometryType(geometry.getType()),
      m_Geometry(geometry), m_SerialNumber(CurrentSdk()->m_NextShapeSerial++)
{
    m_Materials.push_back(&material);
    if (geometry.getType() == kGeometryHeightField)
        static_cast<HeightFieldImpl*>(m_Geometry.heightField().heightField)->AddUser(*this);
    AddMeshUser(geometry);
}

ShapeImpl::~ShapeImpl()
{
    DestroyCollisionShape(m_CollisionShape);
    if (m_Geometry.getType() == kGeometryHeightField)
        static_cast<HeightFieldImpl*>(m_Geometry.heightField().heightField)->RemoveUser(*this);
    RemoveMeshUser(m_Geometry.any());
}

KitRigidActor* ShapeImpl::getActor() const
{
    return &m_Actor.m_Owner;
}

bool ShapeImpl::getSphereGeometry(KitSphereGeometry& out) const
{
    if (m_Geometry.getType() != kGeometrySphere)
        return false;
    out = m_Geometry.sphere();
    return true;
}

bool ShapeImpl::getBoxGeometry(KitBoxGeometry& out) const
{
    if (m_Geometry.getType() != kGeometryBox)
        return false;
    out = m_Geometry.box();
    return true;
}

bool ShapeImpl::getCapsuleGeometry(KitCapsuleGeometry& out) const
{
    if (m_Geometry.getType() != kGeometryCapsule)
        return false;
    out = m_Geometry.capsule();
    return true;
}

bool ShapeImpl::getHeightFieldGeometry(KitHeightFieldGeometry& out) const
{
    if (m_Geometry.getType() != kGeometryHeightField)
        return false;
    out = m_Geometry.heightField();
    return true;
}

bool ShapeImpl::getConvexMeshGeometry(KitConvexMeshGeometry& out) const
{
    if (m_Geometry.getType() != kGeometryConvexMesh)
        return false;
    out = m_Geometry.convexMesh();
    return true;
}

bool ShapeImpl::getTriangleMeshGeometry(KitTriangleMeshGeometry& out) const
{
    if (m_Geometry.getType() != kGeometryTriangleMesh)
        return false;
    out = m_Geometry.triangleMesh();
    return true;
}

bool ShapeImpl::setGeometry(const KitGeometry& geometry)
{
    if (geometry.getType() != m_Geometry.getType() || !IsValidGeometry(geometry))
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__,
                    "KitShape::setGeometry: the geometry is not valid or of another type");
        return false;
    }
    return RemakeCollisionShape(geometry);
}

bool ShapeImpl::RemakeCollisionShape(const KitGeometry& geometry)
{
    btCollisionShape* replacement = CreateCollisionShape(geometry);
    if (replacement == nullptr)
        return false;
    if (geometry.getType() == kGeometryHeightField)
    {
        // The new field first, so that a field the shape alone kept is not freed in between.
        HeightFieldImpl* next = static_cast<HeightFieldImpl*>(static_cast<const KitHeightFieldGeometry&>(geometry).heightField);
        HeightFieldImpl* previous = static_cast<HeightFieldImpl*>(m_Geometry.heightField().heightField);
        if (next != previous)
        {
            next->AddUser(*this);
            previous->RemoveUser(*this);
        }
    }
    // Likewise the new mesh is held before the old one is let go.
    AddMeshUser(geometry);
    RemoveMeshUser(m_Geometry.any());
    m_Geometry.storeAny(geometry);
    m_Actor.m_Compound.getChildList()[m_ChildIndex].m_childShape = replacement;
    m_Actor.UpdateChildTransform(*this);
    DestroyCollisionShape(m_CollisionShape);
    m_CollisionShape = replacement;
    if (m_Actor.m_Scene != nullptr)
        m_Actor.m_Scene->ResetPairsOfShape(*this);
    m_Actor.RefreshWorldBounds();
    return true;
}

bool ShapeImpl::setLocalPose(const KitPose& pose)
{
    if (!pose.isValid())
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "KitShape::setLocalPose: the pose is not valid");
        return false;
    }
    m_LocalPose = pose;
    m_Actor.UpdateChildTransform(*this);
    m_Actor.RefreshWorldBounds();
    return true;
}

void ShapeImpl::setFlags(uint8_t flags)
{
    const bool becomesTrigger = (flags & kShapeTrigger) != 0 && (m_Flags & kShapeTrigger) == 0;
    m_Flags = flags;
    if (becomesTrigger && m_Actor.m_Scene != nullptr)
        m_Actor.m_Scene->OfferTriggerPairs(m_Actor);
}

void ShapeImpl::setFlag(KitShapeFlag flag, bool value)
{
    setFlags(value ? static_cast<uint8_t>(m_Flags | flag) : static_cast<uint8_t>(m_Flags & ~flag));
}

void ShapeImpl::setSimulationFilterData(const KitFilterData& data)
{
    m_SimulationFilter = data;
    ++m_FilterVersion;
}

void ShapeImpl::setQueryFilterData(const KitFilterData& data)
{
    m_QueryFilter = data;
    ++m_FilterVersion;
}

void ShapeImpl::setMaterials(KitMaterial* const* materials, uint16_t count)
{
    if (materials == nullptr || count == 0)
        return;
    m_Materials.clear();
    for (uint16_t i = 0; i < count; ++i)
    {
        if (materials[i] != nullptr)
            m_Materials.push_back(static_cast<MaterialImpl*>(materials[i]));
    }
    MaterialsChanged();
}

uint32_t ShapeImpl::getMaterials(KitMaterial** buffer, uint32_t size) const
{
    uint32_t written = 0;
    for (int i = 0; i < m_Materials.size() && written < size; ++i)
        buffer[written++] = m_Materials[i];
    return written;
}

void ShapeImpl::ForgetMaterial(const MaterialImpl& material)
{
    m_Materials.remove(const_cast<MaterialImpl*>(&material));
    MaterialsChanged();
}

void ShapeImpl::setContactOffset(float offset)
{
    if (!IsFinite(offset) || !(offset > 0.0f))
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "KitShape::setContactOffset: must be positive");
        return;
    }
    m_ContactOffset = offset;
}

void ShapeImpl::setRestOffset(float offset)
{
    if (!IsFinite(offset))
        return;
    m_RestOffset = offset;
}

KitPose ShapeImpl::WorldPose() const
{
    // A shape at its actor's origin (every collider of its own static actor) has the actor's pose,
    // made straight in the caller's pose rather than copied there just after being written.
    if (m_LocalPose.p.x == 0.0f && m_LocalPose.p.y == 0.0f && m_LocalPose.p.z == 0.0f && m_LocalPose.q.x == 0.0f &&
        m_LocalPose.q.y == 0.0f && m_LocalPose.q.z == 0.0f && m_LocalPose.q.w == 1.0f)
        return m_Actor.GetGlobalPose();
    return m_Actor.GetGlobalPose().transform(m_LocalPose);
}

btTransform ShapeImpl::WorldTransform() const
{
    if (m_ChildIdentity)
        return m_Actor.m_Body->getWorldTransform();
    return m_Actor.m_Body->getWorldTransform() * m_Actor.m_Compound.getChildTransform(m_ChildIndex);
}

// ---- Actors ----------------------------------------------------------------------------------------

ActorCore::ActorCore(KitRigidActor& owner, bool dynamic, const KitPose& pose)
    : m_Owner(owner), m_Dynamic(dynamic), m_Compound(false)
{
    btRigidBody::btRigidBodyConstructionInfo info(dynamic ? 1.0f : 0.0f, nullptr, &m_Compound,
                                                  dynamic ? btVector3(1.0f, 1.0f, 1.0f) : btVector3(0, 0, 0));
    info.m_startWorldTransform = ToBt(pose);
    info.m_friction = 0.5f;
    m_Body = new btRigidBody(info);
    m_Body->setUserPointer(this);
    if (dynamic)
    {
        m_Body->setSleepingThresholds(SleepVelocity(0.005f), SleepVelocity(0.005f));
        // The solver's own damping stays off: the step applies the kit's drags.
        m_Body->setDamping(0.0f, 0.0f);
    }
}

ActorCore::~ActorCore()
{
    while (m_Shapes.size() > 0)
        DetachShape(*m_Shapes[m_Shapes.size() - 1], true);
    for (int i = 0; i < m_Joints.size(); ++i)
        m_Joints[i]->ForgetActor(*this);
    m_Joints.clear();
    delete m_Body;
}

KitShape* ActorCore::CreateShape(const KitGeometry& geometry, KitMaterial& material, uint8_t shapeFlags)
{
    if (!IsValidGeometry(geometry))
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "createShape: the geometry is not valid");
        return nullptr;
    }
    btCollisionShape* collisionShape = CreateCollisionShape(geometry);
    if (collisionShape == nullptr)
        return nullptr;
    ShapeImpl* shape = new ShapeImpl(*this, geometry, collisionShape, static_cast<MaterialImpl&>(material), shapeFlags);
    shape->m_ChildIndex = m_Compound.getNumChildShapes();
    const btTransform child = ToBt(m_CMassLocalPose.getInverse()) * GeometryFrame(geometry);
    shape->m_ChildIdentity = IsIdentity(child);
    m_Compound.addChildShape(child, collisionShape);
    m_Shapes.push_back(shape);
    m_ShapeCount = m_Shapes.size();
    m_FirstShape = m_Shapes[0];
    SyncWorldMembership();
    RefreshWorldBounds();
    if ((shapeFlags & kShapeTrigger) != 0 && m_Scene != nullptr)
        m_Scene->OfferTriggerPairs(*this);
    return shape;
}

void ActorCore::DetachShape(ShapeImpl& shape, bool removedByRelease)
{
    (void)removedByRelease;
    if (m_Scene != nullptr)
        m_Scene->EndPairsOfShape(shape, true);
    const int index = shape.m_ChildIndex;
    // The compound moves its last child into the freed slot.
    const int last = m_Compound.getNumChildShapes() - 1;
    m_Compound.removeChildShapeByIndex(index);
    for (int i = 0; i < m_Shapes.size(); ++i)
    {
        if (m_Shapes[i]->m_ChildIndex == last)
            m_Shapes[i]->m_ChildIndex = index;
    }
    m_Shapes.remove(&shape);
    m_ShapeCount = m_Shapes.size();
    m_FirstShape = m_ShapeCount > 0 ? m_Shapes[0] : nullptr;
    delete &shape;
    SyncWorldMembership();
    RefreshWorldBounds();
}

uint32_t ActorCore::GetShapes(KitShape** buffer, uint32_t size, uint32_t start) const
{
    uint32_t written = 0;
    for (uint32_t i = start; i < static_cast<uint32_t>(m_Shapes.size()) && written < size; ++i)
        buffer[written++] = m_Shapes[static_cast<int>(i)];
    return written;
}

KitPose ActorCore::GetGlobalPose() const
{
    if (m_CMassIdentity)
    {
        // An unturned body (every terrain, most statics) is spared the matrix's turn into a
        // quaternion, which every query on it pays and whose answer would be the identity.
        const btTransform& world = m_Body->getWorldTransform();
        if (IsIdentityBasis(world.getBasis()))
            return KitPose(FromBt(world.getOrigin()), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        return FromBt(world);
    }
    return FromBt(m_Body->getWorldTransform() * ToBt(m_CMassLocalPose).inverse());
}

bool ActorCore::SetGlobalPose(const KitPose& pose, bool autowake)
{
    if (!pose.isValid())
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "setGlobalPose: the pose is not valid");
        return false;
    }
    const btTransform body = ToBt(pose) * ToBt(m_CMassLocalPose);
    m_Body->setWorldTransform(body);
    m_Body->setInterpolationWorldTransform(body);
    RefreshWorldBounds();
    if (autowake && m_Dynamic && m_Scene != nullptr)
        WakeUp();
    return true;
}

void ActorCore::UpdateChildTransform(ShapeImpl& shape)
{
    const btTransform child =
        ToBt(m_CMassLocalPose).inverse() * ToBt(shape.m_LocalPose) * GeometryFrame(shape.m_Geometry.any());
    shape.m_ChildIdentity = IsIdentity(child);
    m_Compound.updateChildTransform(shape.m_ChildIndex, child, true);
}

bool ActorCore::IsIdentity(const btTransform& transform)
{
    const btMatrix3x3& basis = transform.getBasis();
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            if (basis[row][column] != (row == column ? 1.0f : 0.0f))
                return false;
        }
    }
    return transform.getOrigin() == btVector3(0, 0, 0);
}

void ActorCore::RefreshWorldBounds()
{
    if (m_InWorld && m_Scene != nullptr)
        m_Scene->m_World->updateSingleAabb(m_Body);
}

void ActorCore::SyncWorldMembership()
{
    // Every actor of a scene is simulated, shapes or not: a body whose colliders come later, or
    // that only forces and joints move, falls and is pushed as any other. One without shapes
    // joins at the scene's next step (JoinBeforeStep), so that a body whose colliders come before
    // that step joins once, with them: taking it out to add its shapes would move the world's
    // last body into its place, and a scene made body by body would be solved in another order
    // than the one it was made in.
    // Out of a scene the body is out of the world already: removeActor takes it out.
    if (m_Scene == nullptr)
        return;
    if (!m_InWorld)
    {
        if (m_Shapes.size() == 0)
            return;
        JoinWorld();
    }
    else if (m_MeetsOthers != (m_Shapes.size() > 0))
    {
        Rejoin();
    }
    else
    {
        return;
    }
    SyncJoints();
}

void ActorCore::JoinBeforeStep()
{
    if (m_Scene == nullptr || m_InWorld)
        return;
    JoinWorld();
    SyncJoints();
}

void ActorCore::Rejoin()
{
    if (!m_InWorld)
        return;
    m_Scene->m_World->removeRigidBody(m_Body);
    JoinWorld();
}

void ActorCore::JoinWorld()
{
    // Without shapes the body's bounds meet no other's: it has no pairs, and no other body's rest
    // waits on it (the solver lets bodies whose bounds meet fall asleep only together).
    m_MeetsOthers = m_Shapes.size() > 0;
    if (m_MeetsOthers)
        m_Scene->m_World->addRigidBody(m_Body);
    else
        m_Scene->m_World->addRigidBody(m_Body, 0, 0);
    m_InWorld = true;
    if (m_Dynamic && !IsKinematic())
        m_Body->setGravity(ToBt(m_Scene->m_Gravity));
    if ((m_Body->getFlags() & BT_DISABLE_WORLD_GRAVITY) != 0)
        m_Body->setGravity(btVector3(0, 0, 0));
}

bool ActorCore::IsKinematic() const
{
    return (m_Body->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) != 0;
}

void ActorCore::WakeUp()
{
    if (IsKinematic())
        return;
    m_Body->activate(true);
}

uint32_t ActorCore::FilterAttributes() const
{
    if (!m_Dynamic)
        return kFilterObjectStatic;
    return kFilterObjectDynamic | (IsKinematic() ? kFilterObjectKinematic : 0u);
}

namespace
{
// Both actor kinds release through the SDK's list of live actors.
void ForgetActor(KitRigidActor& actor, ActorCore& core)
{
    SdkImpl* sdk = CurrentSdk();
    if (sdk == nullptr || core.m_SdkIndex < 0)
        return;
    // The last actor takes the freed place, so that releasing many actors stays linear.
    const int index = core.m_SdkIndex;
    const int last = sdk->m_Actors.size() - 1;
    KitRigidActor* moved = sdk->m_Actors[last];
    sdk->m_Actors[index] = moved;
    SceneImpl::CoreOf(*moved)->m_SdkIndex = index;
    sdk->m_Actors.pop_back();
    core.m_SdkIndex = -1;
    (void)actor;
}

class StaticImpl final : public KitRigidStatic, public KitAllocated
{
public:
    explicit StaticImpl(const KitPose& pose) : m_Core(*this, false, pose) {}
    void release() override
    {
        if (m_Core.m_Scene != nullptr)
            m_Core.m_Scene->removeActor(*this, true);
        ForgetActor(*this, m_Core);
        delete this;
    }
    KitActorType getType() const override { return kActorRigidStatic; }
    KitScene* getScene() const override { return m_Core.m_Scene; }
    KitPose getGlobalPose() const override { return m_Core.GetGlobalPose(); }
    bool setGlobalPose(const KitPose& pose, bool autowake) override { return m_Core.SetGlobalPose(pose, autowake); }
    KitShape* createShape(const KitGeometry& geometry, KitMaterial& material, uint8_t shapeFlags) override
    {
        return m_Core.CreateShape(geometry, material, shapeFlags);
    }
    void detachShape(KitShape& shape, bool) override { m_Core.DetachShape(static_cast<ShapeImpl&>(shape), false); }
    uint32_t getNbShapes() const override { return static_cast<uint32_t>(m_Core.m_Shapes.size()); }
    uint32_t getShapes(KitShape** buffer, uint32_t size, uint32_t start) const override
    {
        return m_Core.GetShapes(buffer, size, start);
    }

    ActorCore m_Core;

private:
    ~StaticImpl() override = default;
};

class DynamicImpl final : public KitRigidDynamic, public KitAllocated
{
public:
    explicit DynamicImpl(const KitPose& pose) : m_Core(*this, true, pose) {}
    void release() override
    {
        if (m_Core.m_Scene != nullptr)
            m_Core.m_Scene->removeActor(*this, true);
        ForgetActor(*this, m_Core);
        delete this;
    }
    KitActorType getType() const override { return kActorRigidDynamic; }
    KitScene* getScene() const override { return m_Core.m_Scene; }
    KitPose getGlobalPose() const override { return m_Core.GetGlobalPose(); }
    bool setGlobalPose(const KitPose& pose, bool autowake) override { return m_Core.SetGlobalPose(pose, autowake); }
    KitShape* createShape(const KitGeometry& geometry, KitMaterial& material, uint8_t shapeFlags) override
    {
        return m_Core.CreateShape(geometry, material, shapeFlags);
    }
    void detachShape(KitShape& shape, bool wakeOnLostTouch) override
    {
        m_Core.DetachShape(static_cast<ShapeImpl&>(shape), false);
        if (wakeOnLostTouch && m_Core.m_Scene != nullptr)
            m_Core.WakeUp();
    }
    uint32_t getNbShapes() const override { return static_cast<uint32_t>(m_Core.m_Shapes.size()); }
    uint32_t getShapes(KitShape** buffer, uint32_t size, uint32_t start) const override
    {
        return m_Core.GetShapes(buffer, size, start);
    }

    Vector3f getLinearVelocity() const override { return FromBt(m_Core.m_Body->getLinearVelocity()); }
    Vector3f getLinearVelocityBeforeStep() const override { return FromBt(m_Core.m_LinearVelocityBeforeStep); }
    void setLinearVelocity(const Vector3f& velocity, bool autowake) override
    {
        if (!IsFinite(velocity))
            return ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "setLinearVelocity: not finite");
        m_Core.m_Body->setLinearVelocity(ToBt(velocity));
        if (autowake && m_Core.m_Scene != nullptr)
            m_Core.WakeUp();
    }
    Vector3f getAngularVelocity() const override { return FromBt(m_Core.m_Body->getAngularVelocity()); }
    void setAngularVelocity(const Vector3f& velocity, bool autowake) override
    {
        if (!IsFinite(velocity))
            return ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "setAngularVelocity: not finite");
        m_Core.m_Body->setAngularVelocity(ToBt(velocity));
        if (autowake && m_Core.m_Scene != nullptr)
            m_Core.WakeUp();
    }
    void addForce(const Vector3f& force, KitForceMode mode, bool autowake) override
    {
        if (!IsFinite(force) || m_Core.IsKinematic())
            return;
        btRigidBody& body = *m_Core.m_Body;
        const btVector3 f = ToBt(force);
        switch (mode)
        {
        case kForceModeImpulse:
            body.applyCentralImpulse(f);
            break;
        case kForceModeVelocityChange:
            body.setLinearVelocity(body.getLinearVelocity() + f);
            break;
        case kForceModeAcceleration:
            body.applyCentralForce(f * m_Core.m_Mass);
            break;
        default:
            body.applyCentralForce(f);
            break;
        }
        if (autowake && m_Core.m_Scene != nullptr)
            m_Core.WakeUp();
    }
    void addTorque(const Vector3f& torque, KitForceMode mode, bool autowake) override
    {
        if (!IsFinite(torque) || m_Core.IsKinematic())
            return;
        btRigidBody& body = *m_Core.m_Body;
        const btVector3 t = ToBt(torque);
        switch (mode)
        {
        case kForceModeImpulse:
            body.applyTorqueImpulse(t);
            break;
        case kForceModeVelocityChange:
            body.setAngularVelocity(body.getAngularVelocity() + t);
            break;
        case kForceModeAcceleration:
            body.applyTorque(body.getInvInertiaTensorWorld().inverse() * t);
            break;
        default:
            body.applyTorque(t);
            break;
        }
        if (autowake && m_Core.m_Scene != nullptr)
            m_Core.WakeUp();
    }
    float getMass() const override { return m_Core.m_Mass; }
    void setMass(float mass) override
    {
        if (!IsFinite(mass) || !(mass > 0.0f))
            return ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "setMass: must be positive");
        m_Core.m_Mass = mass;
        ApplyMassProperties();
    }
    Vector3f getMassSpaceInertiaTensor() const override { return FromBt(m_Core.m_InertiaTensor); }
    void setMassSpaceInertiaTensor(const Vector3f& tensor) override
    {
        if (!IsFinite(tensor) || tensor.x < 0.0f || tensor.y < 0.0f || tensor.z < 0.0f)
            return ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "setMassSpaceInertiaTensor: not valid");
        m_Core.m_InertiaTensor = ToBt(tensor);
        ApplyMassProperties();
    }
    KitPose getCMassLocalPose() const override { return m_Core.m_CMassLocalPose; }
    void setCMassLocalPose(const KitPose& pose) override
    {
        if (!pose.isValid())
            return ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "setCMassLocalPose: not valid");
        const KitPose global = m_Core.GetGlobalPose();
        m_Core.m_CMassLocalPose = pose;
        m_Core.m_CMassIdentity = pose.p == Vector3f(0, 0, 0) && pose.q.x == 0.0f && pose.q.y == 0.0f &&
                                 pose.q.z == 0.0f && pose.q.w == 1.0f;
        for (int i = 0; i < m_Core.m_Shapes.size(); ++i)
            m_Core.UpdateChildTransform(*m_Core.m_Shapes[i]);
        m_Core.SetGlobalPose(global, false);
    }
    bool setMassAndUpdateInertia(float mass, const Vector3f* centre) override;
    bool updateMassAndInertia(float density) override;
    bool ComputeMassProperties(float mass, float density, const Vector3f* givenCentre);
    // The kit answers the damping it was given, any float, as its callers store and read it; the
    // step takes the nearest value its law can (SolverDamping).
    void setLinearDamping(float damping) override
    {
        m_LinearDamping = damping;
        m_Core.m_LinearDrag = SolverDamping(damping);
    }
    float getLinearDamping() const override { return m_LinearDamping; }
    void setAngularDamping(float damping) override
    {
        m_AngularDamping = damping;
        m_Core.m_AngularDrag = SolverDamping(damping);
    }
    float getAngularDamping() const override { return m_AngularDamping; }
    void setSleepThreshold(float threshold) override
    {
        if (!IsFinite(threshold) || threshold < 0.0f)
            return;
        m_SleepThreshold = threshold;
        m_Core.m_Body->setSleepingThresholds(SleepVelocity(threshold), SleepVelocity(threshold));
    }
    float getSleepThreshold() const override { return m_SleepThreshold; }
    bool isSleeping() const override
    {
        return m_Core.m_Scene == nullptr || m_Core.m_Body->getActivationState() == ISLAND_SLEEPING;
    }
    void wakeUp() override
    {
        if (m_Core.m_Scene != nullptr)
            m_Core.WakeUp();
    }
    void putToSleep() override
    {
        if (m_Core.IsKinematic())
            return;
        m_Core.m_Body->setLinearVelocity(btVector3(0, 0, 0));
        m_Core.m_Body->setAngularVelocity(btVector3(0, 0, 0));
        m_Core.m_Body->setActivationState(ISLAND_SLEEPING);
    }
    uint32_t getRigidBodyFlags() const override
    {
        return (m_Core.IsKinematic() ? kRigidBodyKinematic : 0u) | (m_CCD ? kRigidBodyEnableCCD : 0u);
    }
    void setRigidBodyFlag(KitRigidBodyFlag flag, bool value) override;
    bool setKinematicTarget(const KitPose& target) override
    {
        if (!m_Core.IsKinematic() || !target.isValid())
            return false;
        m_Core.m_PendingKinematicTarget = target;
        m_Core.m_HasKinematicTarget = true;
        return true;
    }
    bool getKinematicTarget(KitPose& target) const override
    {
        if (!m_Core.IsKinematic() || !m_Core.m_HasKinematicTarget)
            return false;
        target = m_Core.m_PendingKinematicTarget;
        return true;
    }
    void setSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations) override
    {
        m_Core.m_PositionIterations = positionIterations < 1 ? 1 : (positionIterations > 255 ? 255 : positionIterations);
        m_Core.m_VelocityIterations = velocityIterations < 1 ? 1 : (velocityIterations > 255 ? 255 : velocityIterations);
    }
    void getSolverIterationCounts(uint32_t& positionIterations, uint32_t& velocityIterations) const override
    {
        positionIterations = m_Core.m_PositionIterations;
        velocityIterations = m_Core.m_VelocityIterations;
    }
    void setMaxAngularVelocity(float velocity) override
    {
        if (IsFinite(velocity) && velocity >= 0.0f)
            m_Core.m_MaxAngularVelocity = velocity;
    }
    float getMaxAngularVelocity() const override { return m_Core.m_MaxAngularVelocity; }
    void setMaxDepenetrationVelocity(float velocity) override
    {
        if (IsFinite(velocity) && velocity > 0.0f)
            m_MaxDepenetrationVelocity = velocity;
    }
    float getMaxDepenetrationVelocity() const override { return m_MaxDepenetrationVelocity; }
    void setGravityDisabled(bool disabled) override
    {
        btRigidBody& body = *m_Core.m_Body;
        body.setFlags(disabled ? (body.getFlags() | BT_DISABLE_WORLD_GRAVITY) : (body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY));
        const btVector3 gravity = m_Core.m_Scene != nullptr ? ToBt(m_Core.m_Scene->m_Gravity) : btVector3(0, 0, 0);
        body.setGravity(disabled || m_Core.IsKinematic() ? btVector3(0, 0, 0) : gravity);
    }
    bool isGravityDisabled() const override { return (m_Core.m_Body->getFlags() & BT_DISABLE_WORLD_GRAVITY) != 0; }

    // Gives the solver body the stored mass and inertia (none while kinematic).
    void ApplyMassProperties()
    {
        btRigidBody& body = *m_Core.m_Body;
        if (m_Core.IsKinematic())
            body.setMassProps(0.0f, btVector3(0, 0, 0));
        else
            body.setMassProps(m_Core.m_Mass, m_Core.m_InertiaTensor);
        body.updateInertiaTensor();
        if (!m_Core.IsKinematic() && !isGravityDisabled() && m_Core.m_Scene != nullptr)
            body.setGravity(ToBt(m_Core.m_Scene->m_Gravity));
    }

    ActorCore m_Core;
    float m_SleepThreshold = 0.005f;
    float m_MaxDepenetrationVelocity = 1e32f;
    // As given, read back unchanged; the step uses ActorCore's drags made from them.
    float m_LinearDamping = 0.0f;
    float m_AngularDamping = 0.05f;
    bool m_CCD = false;

private:
    ~DynamicImpl() override = default;
};

bool DynamicImpl::setMassAndUpdateInertia(float mass, const Vector3f* centre)
{
    if (!IsFinite(mass) || !(mass > 0.0f))
        return false;
    return ComputeMassProperties(mass, 0.0f, centre);
}

bool DynamicImpl::updateMassAndInertia(float density)
{
    if (!IsFinite(density) || !(density > 0.0f))
        return false;
    return ComputeMassProperties(0.0f, density, nullptr);
}

// A mass of 0 takes the mass from the density instead.
bool DynamicImpl::ComputeMassProperties(float mass, float givenDensity, const Vector3f* givenCentre)
{
    float totalVolume = 0.0f;
    btVector3 centre(0, 0, 0);
    for (int i = 0; i < m_Core.m_Shapes.size(); ++i)
    {
        const ShapeImpl& shape = *m_Core.m_Shapes[i];
        if ((shape.m_Flags & kShapeSimulation) == 0)
            continue;
        const float volume = GeometryVolume(shape.m_Geometry.any());
        totalVolume += volume;
        centre += ToBt(shape.m_LocalPose.p) * volume;
    }
    if (!(totalVolume > 0.0f))
        return false;
    centre /= totalVolume;
    if (givenCentre != nullptr)
        centre = ToBt(*givenCentre);
    if (mass == 0.0f)
        mass = givenDensity * totalVolume;
    if (!IsFinite(mass) || !(mass > 0.0f))
        return false;
    const float density = mass / totalVolume;
    // The shapes' inertia about the common centre, in the actor's frame.
    btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < m_Core.m_Shapes.size(); ++i)
    {
        const ShapeImpl& shape = *m_Core.m_Shapes[i];
        if ((shape.m_Flags & kShapeSimulation) == 0)
            continue;
        const float shapeMass = GeometryVolume(shape.m_Geometry.any()) * density;
        const btVector3 local = ToBt(GeometryUnitInertia(shape.m_Geometry.any())) * density;
        const btMatrix3x3 rotation(ToBt(shape.m_LocalPose.q));
        btMatrix3x3 diagonal(local.x(), 0, 0, 0, local.y(), 0, 0, 0, local.z());
        btMatrix3x3 rotated = rotation * diagonal * rotation.transpose();
        const btVector3 d = ToBt(shape.m_LocalPose.p) - centre;
        const float d2 = d.length2();
        btMatrix3x3 parallel(d2 - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), d2 - d.y() * d.y(),
                             -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(), d2 - d.z() * d.z());
        for (int r = 0; r < 3; ++r)
            inertia[r] += rotated[r] + parallel[r] * shapeMass;
    }
    // Principal axes: a diagonal tensor keeps the identity rotation.
    btMatrix3x3 axes;
    axes.setIdentity();
    btMatrix3x3 principal = inertia;
    const float offDiagonal = std::fabs(inertia[0][1]) + std::fabs(inertia[0][2]) + std::fabs(inertia[1][2]);
    if (offDiagonal > 1e-6f * (std::fabs(inertia[0][0]) + std::fabs(inertia[1][1]) + std::fabs(inertia[2][2])))
        principal.diagonalize(axes, 1e-6f, 32);
    btQuaternion rotation;
    axes.getRotation(rotation);
    m_Core.m_Mass = mass;
    m_Core.m_InertiaTensor = btVector3(principal[0][0], principal[1][1], principal[2][2]);
    setCMassLocalPose(KitPose(FromBt(centre), FromBt(rotation.normalized())));
    ApplyMassProperties();
    return true;
}

void DynamicImpl::setRigidBodyFlag(KitRigidBodyFlag flag, bool value)
{
    btRigidBody& body = *m_Core.m_Body;
    if (flag == kRigidBodyKinematic)
    {
        if (value == m_Core.IsKinematic())
            return;
        if (value)
        {
            body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
            body.forceActivationState(DISABLE_DEACTIVATION);
        }
        else
        {
            body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            body.forceActivationState(ACTIVE_TAG);
            m_Core.m_HasKinematicTarget = false;
        }
        ApplyMassProperties();
        m_Core.Rejoin();
        return;
    }
    if (flag == kRigidBodyEnableCCD)
    {
        m_CCD = value;
        btVector3 centre;
        btScalar radius = 0.0f;
        m_Core.m_Compound.getBoundingSphere(centre, radius);
        body.setCcdMotionThreshold(value ? radius * 0.5f : 0.0f);
        body.setCcdSweptSphereRadius(value ? radius * 0.4f : 0.0f);
    }
}
} // namespace

ActorCore* SceneImpl::CoreOf(KitRigidActor& actor)
{
    if (actor.getType() == kActorRigidStatic)
        return &static_cast<StaticImpl&>(actor).m_Core;
    return &static_cast<DynamicImpl&>(actor).m_Core;
}

KitRigidStatic* SdkImpl::createRigidStatic(const KitPose& pose)
{
    if (!pose.isValid())
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "createRigidStatic: the pose is not valid");
        return nullptr;
    }
    StaticImpl* actor = new StaticImpl(pose);
    actor->m_Core.m_SdkIndex = m_Actors.size();
    m_Actors.push_back(actor);
    return actor;
}

KitRigidDynamic* SdkImpl::createRigidDynamic(const KitPose& pose)
{
    if (!pose.isValid())
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "createRigidDynamic: the pose is not valid");
        return nullptr;
    }
    DynamicImpl* actor = new DynamicImpl(pose);
    actor->m_Core.m_SdkIndex = m_Actors.size();
    m_Actors.push_back(actor);
    return actor;
}
} // namespace Detail
void AddForceAtPosition(KitRigidDynamic& body, const Vector3f& force, const Vector3f& position, KitForceMode mode,
                        bool wake)
{
    if (mode != kForceModeForce && mode != kForceModeImpulse)
        return;
    const KitPose pose = body.getGlobalPose();
    const Vector3f centre = pose.transform(body.getCMassLocalPose().p);
    const Vector3f arm = position - centre;
    body.addForce(force, mode, wake);
    body.addTorque(Cross(arm, force), mode, wake);
}

void AddLocalForceAtLocalPosition(KitRigidDynamic& body, const Vector3f& force, const Vector3f& position,
                                  KitForceMode mode, bool wake)
{
    const KitPose pose = body.getGlobalPose();
    const Vector3f worldForce = Detail::FromBt(quatRotate(Detail::ToBt(pose.q), Detail::ToBt(force)));
    AddForceAtPosition(body, worldForce, pose.transform(position), mode, wake);
}

Vector3f GetVelocityAtPosition(const KitRigidDynamic& body, const Vector3f& position)
{
    const KitPose pose = body.getGlobalPose();
    const Vector3f centre = pose.transform(body.getCMassLocalPose().p);
    return body.getLinearVelocity() + Cross(body.getAngularVelocity(), position - centre);
}
} // namespace PhysicsKit
