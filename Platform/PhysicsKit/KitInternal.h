#pragma once
// The kit's own objects over the backing solver, shared by the kit's sources only. An actor is one
// solver body whose collision shape is a compound of the actor's shapes; the kit runs the
// narrow phase itself, one shape pair at a time (KitScene.cpp), so that pairs are filtered and
// reported per shape.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <cstdarg>

namespace PhysicsKit
{
namespace Detail
{
class SdkImpl;
class HeightFieldImpl;
class SceneImpl;
class ShapeImpl;
class ActorCore;
class JointImpl;

// Memory of every kit object, through the SDK's allocator callback (16-byte alignment).
void* Allocate(size_t size, const char* typeName, const char* file, int line);
void Free(void* block);
void ReportError(int code, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The collision set-up of every world the kit makes. The solver's own default fills pools of 4096
// contact manifolds and 4096 pair algorithms (about 4 MiB, every page written) the moment a world
// is made, whether anything ever touches or not; these pools are small, and pairs past them take
// their blocks from the allocator callback one at a time, as the solver does once a pool is full.
btDefaultCollisionConstructionInfo KitCollisionConstructionInfo();

// Kit objects take their memory from the allocator callback.
struct KitAllocated
{
    static void* operator new(size_t size) { return Allocate(size, "PhysicsKit", __FILE__, __LINE__); }
    static void operator delete(void* block) { Free(block); }
};

using ::IsFinite;

inline btVector3 ToBt(const Vector3f& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline Vector3f FromBt(const btVector3& v)
{
    return Vector3f(v.x(), v.y(), v.z());
}
inline btQuaternion ToBt(const Quaternionf& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline Quaternionf FromBt(const btQuaternion& q)
{
    return Quaternionf(q.x(), q.y(), q.z(), q.w());
}
inline btTransform ToBt(const KitPose& pose)
{
    return btTransform(ToBt(pose.q), ToBt(pose.p));
}
inline KitPose FromBt(const btTransform& transform)
{
    return KitPose(FromBt(transform.getOrigin()), FromBt(transform.getRotation()));
}
inline bool IsIdentityBasis(const btMatrix3x3& basis)
{
    return basis[0][0] == 1.0f && basis[1][1] == 1.0f && basis[2][2] == 1.0f && basis[0][1] == 0.0f &&
           basis[0][2] == 0.0f && basis[1][0] == 0.0f && basis[1][2] == 0.0f && basis[2][0] == 0.0f &&
           basis[2][1] == 0.0f;
}

// The solver shape of a geometry, or null for a type the kit cannot simulate.
btCollisionShape* CreateCollisionShape(const KitGeometry& geometry);
void DestroyCollisionShape(btCollisionShape* shape);
// Where the solver's shape sits in the geometry's own frame: identity but for height fields, whose
// solver shape is centred on its bounds with its up axis as z.
btTransform GeometryFrame(const KitGeometry& geometry);
// The solver shape of a convex or triangle mesh geometry (null for other kinds), and the count of
// shapes that keep the geometry's mesh alive.
btCollisionShape* CreateMeshSolverShape(const KitGeometry& geometry);
bool IsValidMeshGeometry(const KitGeometry& geometry);
void AddMeshUser(const KitGeometry& geometry);
void RemoveMeshUser(const KitGeometry& geometry);
// The scaled hull's volume, and the half extents of its bounds about the mesh's origin.
float ConvexMeshVolume(const KitConvexMeshGeometry& geometry);
Vector3f ConvexMeshHalfExtents(const KitConvexMeshGeometry& geometry);
// Volume and the inertia of unit density about the geometry's own centre (diagonal).
float GeometryVolume(const KitGeometry& geometry);
Vector3f GeometryUnitInertia(const KitGeometry& geometry);
// Exact tests of two geometries at their poses, and of a point.
bool GeometriesOverlap(const KitGeometry& a, const KitPose& poseA, const KitGeometry& b, const KitPose& poseB);
bool GeometriesOverlapAt(const KitGeometry& a, const btTransform& poseA, const KitGeometry& b, const btTransform& poseB);
bool GeometryContainsPoint(const KitGeometry& geometry, const KitPose& pose, const Vector3f& point);
// The exact overlap of a convex solver shape with a height field, both at solver poses (the
// field's including its GeometryFrame), and the world bounds of a field at a kit pose.
bool ConvexHeightFieldOverlap(const btConvexShape& convex, const btTransform& convexPose,
                              const KitHeightFieldGeometry& field, const btTransform& fieldPose);
// Whether the convex shape, placed in the concave shape's frame, reaches one of its triangles
// within its margin (a field's or a mesh's).
bool ConvexOverlapsTriangles(const btConvexShape& convex, const btTransform& convexInShape, const btConcaveShape& triangles);
// A box or a triangle without a margin, the kit's flat shapes, as its separating axes take it:
// corners, unit face normals and edge directions (KitSeparatingAxes.cpp).
struct FlatSolid
{
    btVector3 corners[8];
    btVector3 faces[3];
    btVector3 edges[3];
    int cornerCount = 0;
    int faceCount = 0;
    int edgeCount = 0;
};
// The solver's box or triangle shape at the pose, its corners taken about origin (the mover's
// start, so that far from the world's origin they keep their precision); false for any other
// shape, or one with a margin.
bool MakeFlatSolid(const btConvexShape& shape, const btTransform& pose, const btVector3& origin, FlatSolid& solid);
// Whether the two touch or overlap.
bool FlatSolidsOverlap(const FlatSolid& a, const FlatSolid& b);
// Where moving, slid along the unit direction, first touches resting within length, with the
// normal of the touch from resting towards the mover; 0 for a pair that overlaps already. False
// when they never touch within length.
bool FlatSolidsCast(const FlatSolid& moving, const FlatSolid& resting, const btVector3& direction, float length,
                    float& distance, btVector3& normal);
KitBounds HeightFieldBounds(const KitHeightFieldGeometry& field, const KitPose& pose, float inflation);
// A ray in the field's own space (rows along x, columns along z, up y) against its surface. The
// surface faces up; only with bothSides does a ray from below meet it.
struct HeightFieldRayHit
{
    float distance = 0.0f;
    Vector3f normal;
    uint32_t faceIndex = 0xFFFFFFFFu;
    float u = 0.0f;
    float v = 0.0f;
};
// The stretch [enter, leave] of the ray origin + t * direction, 0 <= t <= reach, that lies in the
// box; false when the ray misses the box within reach. An endless reach leaves at the box.
bool ClipRayToBox(const btVector3& origin, const btVector3& direction, const btVector3& minimum,
                  const btVector3& maximum, float reach, float& enter, float& leave);
// solverShape, when given, is the field's solver shape for this geometry (a shape's own).
bool RayHeightField(const KitHeightFieldGeometry& field, const Vector3f& origin, const Vector3f& direction,
                    float maxDistance, bool bothSides, HeightFieldRayHit& hit,
                    const btCollisionShape* solverShape = nullptr);
// The surface height and upward normal at (x, z) of the field's space; false off the field.
bool HeightFieldSurfaceAt(const KitHeightFieldGeometry& field, float x, float z, float& height, Vector3f& normal,
                          const btCollisionShape* solverShape = nullptr);
// Whether the convex's lowest point lies under the surface within the solid beneath it: then the
// surface point above it, that point, the field's up and how deep it lies (all at solver poses).
bool ConvexBelowHeightField(const btConvexShape& convex, const btTransform& convexPose,
                            const KitHeightFieldGeometry& field, const btTransform& fieldPose, btVector3& surfacePoint,
                            btVector3& deepestPoint, btVector3& up, float& depth,
                            const btCollisionShape* solverShape = nullptr);
// A ray against a geometry from outside; false without a hit within maxDistance.
// A height field also answers the hit triangle, and is met from below only with bothSides.
// A shape's own solver shape, when given, serves a height field's walk instead of one made per ray.
bool RayGeometry(const Vector3f& origin, const Vector3f& direction, const KitGeometry& geometry, const KitPose& pose,
                 float maxDistance, float& distance, Vector3f& normal, bool bothSides = false,
                 uint32_t* faceIndex = nullptr, const btCollisionShape* solverShape = nullptr);

// Counts every change of a material or of a shape's materials, so that contact pairs keep their
// combined friction and restitution until one happens (0 is never a current count).
uint32_t MaterialsVersion();
void MaterialsChanged();

class MaterialImpl final : public KitMaterial, public KitAllocated
{
public:
    MaterialImpl(SdkImpl& owner, float staticFriction, float dynamicFriction, float restitution);
    void release() override;
    void setStaticFriction(float friction) override
    {
        m_StaticFriction = friction;
        MaterialsChanged();
    }
    float getStaticFriction() const override { return m_StaticFriction; }
    void setDynamicFriction(float friction) override
    {
        m_DynamicFriction = friction;
        MaterialsChanged();
    }
    float getDynamicFriction() const override { return m_DynamicFriction; }
    void setRestitution(float restitution) override;
    float getRestitution() const override { return m_Restitution; }
    void setFrictionCombineMode(KitCombineMode mode) override
    {
        m_FrictionCombine = mode;
        MaterialsChanged();
    }
    KitCombineMode getFrictionCombineMode() const override { return m_FrictionCombine; }
    void setRestitutionCombineMode(KitCombineMode mode) override
    {
        m_RestitutionCombine = mode;
        MaterialsChanged();
    }
    KitCombineMode getRestitutionCombineMode() const override { return m_RestitutionCombine; }

    // Neighbours in the SDK's list of live materials, which keeps creation order and lets any one
    // leave at once (a game that frees thousands of materials pays for each alone).
    MaterialImpl* m_Older;
    MaterialImpl* m_Newer;

private:
    ~MaterialImpl() override = default;
    SdkImpl& m_Sdk;
    float m_StaticFriction;
    float m_DynamicFriction;
    float m_Restitution;
    KitCombineMode m_FrictionCombine = kCombineAverage;
    KitCombineMode m_RestitutionCombine = kCombineAverage;
};

// The friction or restitution of two materials under the larger of their combine modes.
float CombineMaterialValues(float a, KitCombineMode modeA, float b, KitCombineMode modeB);

class ShapeImpl final : public KitShape, public KitAllocated
{
public:
    ShapeImpl(ActorCore& actor, const KitGeometry& geometry, btCollisionShape* collisionShape, MaterialImpl& material,
              uint8_t flags);
    ~ShapeImpl() override;

    KitRigidActor* getActor() const override;
    KitGeometryType getGeometryType() const override { return m_GeometryType; }
    KitGeometryHolder getGeometry() const override { return m_Geometry; }
    bool getSphereGeometry(KitSphereGeometry& out) const override;
    bool getBoxGeometry(KitBoxGeometry& out) const override;
    bool getCapsuleGeometry(KitCapsuleGeometry& out) const override;
    bool getHeightFieldGeometry(KitHeightFieldGeometry& out) const override;
    bool getConvexMeshGeometry(KitConvexMeshGeometry& out) const override;
    bool getTriangleMeshGeometry(KitTriangleMeshGeometry& out) const override;
    bool setGeometry(const KitGeometry& geometry) override;
    KitPose getLocalPose() const override { return m_LocalPose; }
    bool setLocalPose(const KitPose& pose) override;
    uint8_t getFlags() const override { return m_Flags; }
    void setFlags(uint8_t flags) override;
    void setFlag(KitShapeFlag flag, bool value) override;
    void setSimulationFilterData(const KitFilterData& data) override;
    KitFilterData getSimulationFilterData() const override { return m_SimulationFilter; }
    void setQueryFilterData(const KitFilterData& data) override;
    KitFilterData getQueryFilterData() const override { return m_QueryFilter; }
    void setMaterials(KitMaterial* const* materials, uint16_t count) override;
    uint16_t getNbMaterials() const override { return static_cast<uint16_t>(m_Materials.size()); }
    uint32_t getMaterials(KitMaterial** buffer, uint32_t size) const override;
    void setContactOffset(float offset) override;
    float getContactOffset() const override { return m_ContactOffset; }
    void setRestOffset(float offset) override;
    float getRestOffset() const override { return m_RestOffset; }

    // The first material, which the solver's contacts use.
    const MaterialImpl* PrimaryMaterial() const { return m_Materials.size() > 0 ? m_Materials[0] : nullptr; }
    // The world pose: the actor's global pose times the local pose.
    KitPose WorldPose() const;
    btTransform WorldTransform() const;
    // A material the SDK releases leaves every shape that uses it.
    void ForgetMaterial(const MaterialImpl& material);
    // Makes the solver shape again from the geometry (a new one, or the same after its height
    // field changed); its pairs start over.
    bool RemakeCollisionShape(const KitGeometry& geometry);

    // What the pair pass and the queries read of every candidate comes first, in the object's
    // first cache line; the geometry (whose type never changes) and the rest follow.
    ActorCore& m_Actor;
    btCollisionShape* m_CollisionShape;
    uint8_t m_Flags;
    // The child pose in the compound is the identity (one centred shape, the common body): its
    // world transform is the body's, and the pair pass need not read the compound's child list.
    bool m_ChildIdentity = false;
    KitGeometryType m_GeometryType;
    // Grows with every filter write; a pair filtered at another version is filtered again.
    uint32_t m_FilterVersion = 0;
    // The shape's place in the actor's compound.
    int32_t m_ChildIndex = -1;
    KitFilterData m_QueryFilter;
    float m_ContactOffset = 0.02f;
    KitGeometryHolder m_Geometry;
    KitPose m_LocalPose;
    KitFilterData m_SimulationFilter;
    btAlignedObjectArray<MaterialImpl*> m_Materials;
    float m_RestOffset = 0.0f;
    // Orders the shapes of a pair the same way every time.
    uint32_t m_SerialNumber;
};

// What static and dynamic actors share: the solver body, its compound of shapes and the scene.
class ActorCore
{
public:
    ActorCore(KitRigidActor& owner, bool dynamic, const KitPose& pose);
    ~ActorCore();

    KitShape* CreateShape(const KitGeometry& geometry, KitMaterial& material, uint8_t shapeFlags);
    // The shape's pairs end (reported at the next step as removed) and the shape is freed.
    void DetachShape(ShapeImpl& shape, bool removedByRelease);
    uint32_t GetShapes(KitShape** buffer, uint32_t size, uint32_t start) const;
    KitPose GetGlobalPose() const;
    bool SetGlobalPose(const KitPose& pose, bool autowake);
    // Rebuilds the compound's child transforms after a shape or centre-of-mass change.
    void UpdateChildTransform(ShapeImpl& shape);
    static bool IsIdentity(const btTransform& transform);
    void RefreshWorldBounds();
    // Adds or removes the body in the solver's world as the actor's scene requires, and gives it
    // the collision group its kind and shapes ask for. A body of a scene without shapes that is
    // not in the world yet waits for JoinBeforeStep.
    void SyncWorldMembership();
    // The scene's body joins the solver's world if it is not in it yet; the scene calls it for
    // each of its actors before a step.
    void JoinBeforeStep();
    // The body leaves the solver's world and comes back, so that its collision group follows its
    // kind (static, kinematic or simulated) and whether it has shapes.
    void Rejoin();
    bool IsDynamic() const { return m_Dynamic; }
    bool IsKinematic() const;
    // A dynamic, non-kinematic body: one whose pairs the simulation creates.
    bool IsSimulatedDynamic() const { return m_Dynamic && !IsKinematic(); }
    void WakeUp();
    uint32_t FilterAttributes() const;

    KitRigidActor& m_Owner;
    bool m_Dynamic;
    SceneImpl* m_Scene = nullptr;
    // The shape count and the first shape beside the scene, in the line the pair pass and the
    // queries read first: most actors have one shape, and reach it without the list.
    int32_t m_ShapeCount = 0;
    ShapeImpl* m_FirstShape = nullptr;
    // The shapes to walk: the first one alone, or the list.
    ShapeImpl* const* ShapeList() const { return m_ShapeCount == 1 ? &m_FirstShape : &m_Shapes[0]; }
    btCompoundShape m_Compound;
    btRigidBody* m_Body;
    bool m_InWorld = false;
    // In the world with shapes, its bounds meeting other bodies'.
    bool m_MeetsOthers = false;
    btAlignedObjectArray<ShapeImpl*> m_Shapes;
    // The centre of mass in the actor's frame; identity for static actors.
    KitPose m_CMassLocalPose;
    // Most bodies have their centre of mass at their origin: their pose is the solver body's own.
    bool m_CMassIdentity = true;
    // The body's world transform is the actor's pose times the centre-of-mass pose.
    KitPose m_PendingKinematicTarget;
    bool m_HasKinematicTarget = false;
    // A dynamic body's linear velocity as the last step's solve began (getLinearVelocityBeforeStep).
    btVector3 m_LinearVelocityBeforeStep = btVector3(0.0f, 0.0f, 0.0f);
    // The drags the step divides a dynamic body's velocities by, 1 + drag h each step of h (never
    // negative, never NaN), and the largest angular speed the step leaves it, its axis kept.
    float m_LinearDrag = 0.0f;
    float m_AngularDrag = 0.05f;
    float m_MaxAngularVelocity = 7.0f;
    // Mass while kinematic (the solver body then has infinite mass).
    float m_Mass = 1.0f;
    btVector3 m_InertiaTensor = btVector3(1.0f, 1.0f, 1.0f);
    bool m_WasSleeping = false;
    // The solver's iteration counts follow the largest any awake body asks for.
    uint32_t m_PositionIterations = 4;
    uint32_t m_VelocityIterations = 1;
    // Index in the scene's actor list, or -1.
    int32_t m_SceneIndex = -1;
    // Index in the SDK's list of live actors, or -1.
    int32_t m_SdkIndex = -1;
    // The joints naming this actor: they follow it into and out of the solver's world.
    btAlignedObjectArray<JointImpl*> m_Joints;
    // Before the body leaves the world, its joints' rows must; after any change they come back
    // where they can.
    void JointsLeaveWorld();
    void SyncJoints();

private:
    void JoinWorld();
};

// A joint over the solver: its rows exist while the joint is in a world (every actor it names
// simulated in one scene, not broken); the frames, limits and flags are kept apart so that they
// survive leaving and coming back.
class JointImpl : public KitConstraint, public KitAllocated
{
public:
    JointImpl(KitJoint& owner, ActorCore* actor0, const KitPose& frame0, ActorCore* actor1, const KitPose& frame1);
    virtual ~JointImpl();

    // KitConstraint
    void getForce(Vector3f& linear, Vector3f& angular) const override;
    void setMinResponseThreshold(float threshold) override { m_MinResponseThreshold = threshold; }
    float getMinResponseThreshold() const override { return m_MinResponseThreshold; }

    void Release();
    void GetActors(KitRigidActor*& actor0, KitRigidActor*& actor1) const;
    void SetActors(ActorCore* actor0, ActorCore* actor1);
    KitPose GetLocalPose(KitJointActorIndex actor) const { return m_Frames[actor == kJointActor0 ? 0 : 1]; }
    void SetLocalPose(KitJointActorIndex actor, const KitPose& pose);
    void SetBreakForce(float force, float torque);
    void GetBreakForce(float& force, float& torque) const
    {
        force = m_BreakForce;
        torque = m_BreakTorque;
    }
    uint16_t GetFlags() const { return m_Flags; }
    void SetFlag(KitConstraintFlag flag, bool value);
    KitScene* GetScene() const;

    // The actor is going away: the joint forgets it and stays out of the world until new actors.
    void ForgetActor(ActorCore& actor);
    void LeaveWorld();
    // Into the world when every named actor is simulated in one scene, out otherwise.
    void Sync();
    // After a step: true when the applied force or torque passed a limit; the joint is then broken
    // and out of the world.
    bool CheckBreak();
    // After the solve, before the break check: a joint may put its bodies back onto its axes.
    virtual void AfterSolve() {}

    KitJoint& m_Owner;

protected:
    // The rows between the two solver bodies with both frames in their bodies' spaces.
    virtual btTypedConstraint* MakeRows(btRigidBody& body0, const btTransform& frame0, btRigidBody& body1,
                                        const btTransform& frame1) = 0;
    // The frames changed while in the world: the rows take them.
    virtual void UpdateRowFrames(const btTransform& frame0, const btTransform& frame1) = 0;
    btTransform BodyFrame(int slot) const;
    void Remake();

    ActorCore* m_Actors[2];
    KitPose m_Frames[2];
    float m_BreakForce = 3.40282347e38f;
    float m_BreakTorque = 3.40282347e38f;
    float m_MinResponseThreshold = 0.0f;
    uint16_t m_Flags = 0;
    // An actor the joint named was freed: no rows until the actors are set again.
    bool m_ActorGone = false;
    SceneImpl* m_WorldScene = nullptr;
    btTypedConstraint* m_Rows = nullptr;
    btRigidBody* m_WorldBody = nullptr;
    btJointFeedback m_Feedback;

public:
    // Index in the SDK's list of joints.
    int32_t m_SdkIndex = -1;
};

// The kit joint interface over a core of rows: the calls every joint kind answers alike.
template<class Interface, class Core>
class JointFacade : public Interface, public KitAllocated
{
public:
    JointFacade(ActorCore* actor0, const KitPose& frame0, ActorCore* actor1, const KitPose& frame1)
        : m_Core(*this, actor0, frame0, actor1, frame1)
    {
    }
    void release() override
    {
        m_Core.Release();
        delete this;
    }
    void getActors(KitRigidActor*& actor0, KitRigidActor*& actor1) const override { m_Core.GetActors(actor0, actor1); }
    void setActors(KitRigidActor* actor0, KitRigidActor* actor1) override;
    KitPose getLocalPose(KitJointActorIndex actor) const override { return m_Core.GetLocalPose(actor); }
    void setLocalPose(KitJointActorIndex actor, const KitPose& pose) override { m_Core.SetLocalPose(actor, pose); }
    void setBreakForce(float force, float torque) override { m_Core.SetBreakForce(force, torque); }
    void getBreakForce(float& force, float& torque) const override { m_Core.GetBreakForce(force, torque); }
    uint16_t getConstraintFlags() const override { return m_Core.GetFlags(); }
    void setConstraintFlag(KitConstraintFlag flag, bool value) override { m_Core.SetFlag(flag, value); }
    KitConstraint* getConstraint() const override { return const_cast<Core*>(&m_Core); }
    KitScene* getScene() const override { return m_Core.GetScene(); }

    JointImpl& CoreImpl() { return m_Core; }

protected:
    Core m_Core;
};

// A joint of the facade's kind after the checks every kind makes (finite frames, two different
// actors), listed with the SDK and in the world when it can be; null, reported under the
// function's name, when refused.
KitJoint* CreateJointChecked(const char* function, KitSdk& sdk, KitRigidActor* actor0, const KitPose& frame0,
                             KitRigidActor* actor1, const KitPose& frame1,
                             JointImpl* (*make)(ActorCore* actor0, const KitPose& frame0, ActorCore* actor1,
                                                const KitPose& frame1));

// One shape pair the narrow phase met: the filter's verdict, the solver's contact algorithm and
// the touch state of the last step.
struct ShapePair
{
    ShapeImpl* shapes[2];
    uint32_t filterVersions[2];
    uint16_t pairFlags = 0;
    // The flags under which the current touch began, for its lost report.
    uint16_t touchFlags = 0;
    bool suppressed = false;
    bool trigger = false;
    bool touching = false;
    bool touchingNow = false;
    bool processedThisStep = false;
    uint64_t visitedStep = 0;
    btCollisionAlgorithm* algorithm = nullptr;
    // The pair's place in the scene's slot table, which the solver's body pair remembers.
    int32_t slot = -1;
    // The combined material values of its contacts, current while materialsVersion is.
    float friction = 0.0f;
    float restitution = 0.0f;
    uint32_t materialsVersion = 0;
};

// A slot of the scene's pair table: a body pair of one shape each keeps (generation, index) of its
// shape pair, so the step finds the record without a hash look-up. Freeing a record bumps its
// slot's generation, which turns every remembered copy stale.
struct ShapePairSlot
{
    ShapePair* pair;
    uint32_t generation;
    int32_t nextFree;
};

struct ShapePairKey
{
    uint32_t first;
    uint32_t second;
    ShapePairKey(uint32_t a, uint32_t b) : first(a < b ? a : b), second(a < b ? b : a) {}
    unsigned int getHash() const
    {
        uint32_t hash = first * 0x9E3779B1u;
        hash ^= second + 0x7F4A7C15u + (hash << 6) + (hash >> 2);
        return hash;
    }
    bool equals(const ShapePairKey& other) const { return first == other.first && second == other.second; }
};

// The solver's world. Its per-body stages of a step (damping with the predicted pose, and the
// integration of bodies without continuous detection) touch each body alone, so the scene spreads
// them over the dispatcher's workers; the stages that join bodies stay on the stepping thread.
class KitWorld final : public btDiscreteDynamicsWorld
{
public:
    enum BodyStage
    {
        kStagePredict,
        kStageIntegrate
    };
    KitWorld(SceneImpl& scene, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
             btConstraintSolver* solver, btCollisionConfiguration* configuration);
    int NonStaticBodyCount() const { return m_nonStaticRigidBodies.size(); }
    // The stage on bodies [begin, end) of the non-static list; any thread, disjoint ranges at once.
    void RunBodyStage(BodyStage stage, int begin, int end, float dt);

protected:
    void predictUnconstraintMotion(btScalar timeStep) override;
    void integrateTransforms(btScalar timeStep) override;

private:
    SceneImpl& m_Scene;
};

// The broad phase's admission of a new pair of bodies: the solver's own groups, which keep static
// and kinematic bodies apart, and besides them every pair of bodies with shapes where either has a
// trigger.
struct PairAdmission final : btOverlapFilterCallback
{
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

class SceneImpl final : public KitScene, public KitAllocated
{
public:
    SceneImpl(SdkImpl& sdk, const KitSceneDesc& desc);
    ~SceneImpl() override;

    void release() override;
    void setGravity(const Vector3f& gravity) override;
    Vector3f getGravity() const override { return m_Gravity; }
    void setBounceThresholdVelocity(float velocity) override;
    float getBounceThresholdVelocity() const override { return m_BounceThreshold; }
    void setSimulationEventCallback(SimulationEventCallback* callback) override { m_EventCallback = callback; }
    SimulationEventCallback* getSimulationEventCallback() const override { return m_EventCallback; }
    uint32_t getFlags() const override { return m_Flags; }
    bool addActor(KitRigidActor& actor) override;
    void removeActor(KitRigidActor& actor, bool wakeOnLostTouch) override;
    uint32_t getNbActors(uint32_t types) const override;
    uint32_t getActors(uint32_t types, KitRigidActor** buffer, uint32_t size, uint32_t start) const override;
    void getSimulationStatistics(KitSimulationStatistics& statistics) const override;
    bool simulate(float dt, LightCpuTask* completion) override;
    bool checkResults(bool block) override;
    bool fetchResults(bool block) override;
    bool raycast(const Vector3f& origin, const Vector3f& unitDirection, float distance, KitRaycastCallback& hits,
                 uint16_t hitFlags, const KitQueryFilterData& filterData,
                 QueryFilterCallback* filterCallback) const override;
    bool overlap(const KitGeometry& geometry, const KitPose& pose, KitOverlapCallback& hits,
                 const KitQueryFilterData& filterData, QueryFilterCallback* filterCallback) const override;
    bool sweep(const KitGeometry& geometry, const KitPose& pose, const Vector3f& unitDirection, float distance,
               KitSweepCallback& hits, uint16_t hitFlags, const KitQueryFilterData& filterData,
               QueryFilterCallback* filterCallback) const override;

    static ActorCore* CoreOf(KitRigidActor& actor);
    // The step, on whichever thread runs it.
    void RunStep();
    // The narrow phase of one broad-phase pair of bodies.
    void ProcessBodyPair(ActorCore& a, ActorCore& b, btBroadphasePair& bodyPair, const btDispatcherInfo& info);
    ShapePair* FindOrCreatePair(ShapeImpl& a, ShapeImpl& b);
    void PrefetchAhead(const btBroadphasePair& current) const;
    // Takes the pair out of the table and frees it (its algorithm already gone).
    void FreePair(ShapePair& pair);
    // Ends every pair of the shape: a touching one is reported lost with the removed flag.
    void EndPairsOfShape(const ShapeImpl& shape, bool removed);
    // Forgets the solver state of the shape's pairs (after a geometry change).
    void ResetPairsOfShape(const ShapeImpl& shape);
    // A shape of the actor became a trigger: the bodies its bounds already meet, which the broad
    // phase admitted or refused before, are offered again.
    void OfferTriggerPairs(const ActorCore& actor);
    // At the start of the solver's step: kinematic bodies take their targets' velocities, then
    // every dynamic body's linear velocity is kept for the step's contact reports.
    void ActorsBeforeStep(float dt);
    void CollectStepEvents();
    // A trigger pair of the step's events, with the flags of the shapes that went.
    void QueueTriggerPair(ShapeImpl& first, ShapeImpl& second, uint16_t status, bool firstRemoved, bool secondRemoved);

    SdkImpl& m_Sdk;
    btDefaultCollisionConfiguration* m_Configuration;
    btCollisionDispatcher* m_Dispatcher;
    btDbvtBroadphase* m_Broadphase;
    PairAdmission m_PairAdmission;
    btSequentialImpulseConstraintSolver* m_Solver;
    KitWorld* m_World;

    Vector3f m_Gravity;
    float m_BounceThreshold;
    uint32_t m_Flags;
    SimulationFilterShader m_FilterShader;
    const void* m_FilterShaderData;
    uint32_t m_FilterShaderDataSize;
    CpuDispatcher* m_CpuDispatcher;
    SimulationEventCallback* m_EventCallback;

    btAlignedObjectArray<ActorCore*> m_Actors;
    // The joints whose rows are in this world, and those that broke in the last step.
    btAlignedObjectArray<JointImpl*> m_Joints;
    btAlignedObjectArray<KitConstraintInfo> m_BrokenJoints;
    void CheckJointBreaks();
    btHashMap<ShapePairKey, ShapePair*> m_Pairs;
    btAlignedObjectArray<ShapePairSlot> m_PairSlots;
    int32_t m_FreePairSlot = -1;
    // The records themselves, slot i at chunk i / kPairChunkSize: pairs made together lie together,
    // as the step meets them.
    static constexpr int kPairChunkSize = 256;
    btAlignedObjectArray<ShapePair*> m_PairChunks;
    uint64_t m_StepIndex = 0;
    uint64_t m_FilterRuns = 0;

    // The step in flight.
    class StepTask final : public LightCpuTask
    {
    public:
        explicit StepTask(SceneImpl& scene) : m_Scene(scene) {}
        void run() override { m_Scene.RunStep(); }
        const char* getName() const override { return "PhysicsKit.Step"; }
        void release() override;

    private:
        SceneImpl& m_Scene;
    };
    StepTask m_StepTask;

    // One body stage spread over tasks: whoever runs (the stepping thread and each task) takes
    // chunks until none is left, and the stage ends once every task handed out has finished, so
    // that no task outlives the step. False when the stage is better run whole on this thread.
    bool SpreadBodyStage(KitWorld::BodyStage stage, float dt);
    void RunBodyChunks();
    class BodyTask final : public LightCpuTask
    {
    public:
        void run() override { m_Scene->RunBodyChunks(); }
        const char* getName() const override { return "PhysicsKit.StepBodies"; }
        void release() override;
        SceneImpl* m_Scene = nullptr;
    };
    // Below two chunks a stage is cheaper than the hand-over.
    static constexpr int kBodiesPerChunk = 128;
    static constexpr int kMaxBodyTasks = 16;
    BodyTask m_BodyTasks[kMaxBodyTasks];
    KitWorld::BodyStage m_Stage = KitWorld::kStagePredict;
    float m_StageDeltaTime = 0.0f;
    int m_StageBodies = 0;
    int m_StageChunks = 0;
    std::atomic<int> m_NextChunk{0};
    std::atomic<int> m_BodyTasksLeft{0};
    float m_StepDeltaTime = 0.0f;
    bool m_Simulating = false;
    std::atomic<bool> m_StepDone{false};

    // Events of the step (and of removals since the last one), delivered by fetchResults. A pair's
    // points are an offset into m_ContactPoints until delivery.
    btAlignedObjectArray<KitContactPairHeader> m_ContactHeaders;
    btAlignedObjectArray<KitContactPair> m_ContactPairs;
    btAlignedObjectArray<uint32_t> m_ContactPointStarts;
    btAlignedObjectArray<KitContactPairPoint> m_ContactPoints;
    btAlignedObjectArray<KitTriggerPair> m_TriggerPairs;
    btAlignedObjectArray<KitRigidActor*> m_WokenActors;
    btAlignedObjectArray<KitRigidActor*> m_SleepingActors;
};

class SdkImpl final : public KitSdk, public KitAllocated
{
public:
    SdkImpl(const KitTolerancesScale& scale, AllocatorCallback& allocator, ErrorCallback& errors);
    ~SdkImpl() override;

    void release() override;
    const KitTolerancesScale& getTolerancesScale() const override { return m_Scale; }
    KitScene* createScene(const KitSceneDesc& desc) override;
    KitMaterial* createMaterial(float staticFriction, float dynamicFriction, float restitution) override;
    uint32_t getNbMaterials() const override { return m_MaterialCount; }
    uint32_t getMaterials(KitMaterial** buffer, uint32_t size, uint32_t start) const override;
    KitRigidStatic* createRigidStatic(const KitPose& pose) override;
    KitRigidDynamic* createRigidDynamic(const KitPose& pose) override;
    KitHeightField* createHeightField(const KitHeightFieldDesc& desc) override;
    KitConvexMesh* createConvexMesh(KitInputStream& stream) override;
    KitTriangleMesh* createTriangleMesh(KitInputStream& stream) override;
    bool hasVisualDebugger() const override { return false; }
    void setErrorLevel(uint32_t mask) override { m_ErrorLevel = mask; }

    void RemoveMaterial(MaterialImpl& material);
    void RemoveScene(SceneImpl& scene);

    KitTolerancesScale m_Scale;
    AllocatorCallback& m_Allocator;
    ErrorCallback& m_Errors;
    uint32_t m_ErrorLevel = 0xFFFFFFFFu;
    // Live materials, oldest first: the first is the one the engine takes as its default.
    MaterialImpl* m_OldestMaterial = nullptr;
    MaterialImpl* m_NewestMaterial = nullptr;
    uint32_t m_MaterialCount = 0;
    btAlignedObjectArray<SceneImpl*> m_Scenes;
    // Actors made and not yet released, so that release frees what the engine left.
    btAlignedObjectArray<KitRigidActor*> m_Actors;
    // Joints made and not yet released.
    btAlignedObjectArray<JointImpl*> m_Joints;
    // Fields made and not yet freed (a released field lives on while shapes use it).
    btAlignedObjectArray<HeightFieldImpl*> m_HeightFields;
    // Cooked meshes made and not yet released. Meshes are made from bytes on the loading thread
    // too (a mesh read from a file builds its collision meshes there) while the main thread makes
    // and frees others, so both lists change only under the lock.
    Mutex m_MeshesLock;
    btAlignedObjectArray<PhysicsMeshShape*> m_ConvexMeshes;
    btAlignedObjectArray<PhysicsMeshShape*> m_TriangleMeshes;
    uint32_t m_NextShapeSerial = 1;
    bool m_ExtensionsOpen = false;
    bool m_HeightFieldsRegistered = false;
    // Cloth fabrics, cloths and cloth scenes are made only after the cloth registration.
    bool m_ClothRegistered = false;
};

// Samples the solver reads in place: heights in one array, materials in another.
class HeightFieldImpl final : public KitHeightField, public KitAllocated
{
public:
    HeightFieldImpl(SdkImpl& sdk, const KitHeightFieldDesc& desc);

    void release() override;
    uint32_t getNbRows() const override { return m_Rows; }
    uint32_t getNbColumns() const override { return m_Columns; }
    float getThickness() const override { return m_Thickness; }
    int16_t getSampleHeight(uint32_t row, uint32_t column) const override;
    uint8_t getSampleMaterial(uint32_t row, uint32_t column) const override;
    bool modifySamples(uint32_t startRow, uint32_t startColumn, const KitHeightFieldDesc& desc) override;
    uint32_t getReferenceCount() const override
    {
        return static_cast<uint32_t>(m_Users.size()) + (m_Released ? 0u : 1u);
    }

    void AddUser(ShapeImpl& shape) { m_Users.push_back(&shape); }
    // Frees the field once it is released and its last shape went.
    void RemoveUser(ShapeImpl& shape);
    // The solver shape of a geometry over this field (its scales); the caller frees it.
    btCollisionShape* CreateSolverShape(const KitHeightFieldGeometry& geometry) const;
    btTransform SolverFrame(const KitHeightFieldGeometry& geometry) const;
    // How far the solid reaches below the surface: the negated thickness, none for a thickness of 0
    // or more.
    float SolidDepth() const;

    SdkImpl& m_Sdk;
    uint32_t m_Rows;
    uint32_t m_Columns;
    float m_Thickness;
    btAlignedObjectArray<int16_t> m_Heights;
    btAlignedObjectArray<uint8_t> m_Materials;
    int16_t m_MinHeight = 0;
    int16_t m_MaxHeight = 0;
    btAlignedObjectArray<ShapeImpl*> m_Users;
    bool m_Released = false;

private:
    ~HeightFieldImpl() override = default;
    void MeasureRange();
};

SdkImpl* CurrentSdk();

// The cooking behind KitCooking, in the kit's tagged formats ("ZCVX", "ZTRI").
bool CookConvexMesh(const KitConvexMeshDesc& desc, const KitCookingParams& params, KitOutputStream& stream);
bool CookTriangleMesh(const KitTriangleMeshDesc& desc, const KitCookingParams& params, KitOutputStream& stream);

template<class Interface, class Core>
void JointFacade<Interface, Core>::setActors(KitRigidActor* actor0, KitRigidActor* actor1)
{
    m_Core.SetActors(actor0 != nullptr ? SceneImpl::CoreOf(*actor0) : nullptr,
                     actor1 != nullptr ? SceneImpl::CoreOf(*actor1) : nullptr);
}

} // namespace Detail
} // namespace PhysicsKit
