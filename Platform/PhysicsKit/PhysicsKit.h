#pragma once
// PhysicsKit: the project's 3D physics kit, the rigid-body world the 3D physics module drives. It is
// the one library that includes its backing solver; nothing of that solver appears here. The
// contract (threads, results, what it refuses) is written down in the kit's contract page; the
// short form:
//
// - Creation answers the object or null; operations with an outcome answer bool; nothing throws.
//   Non-finite geometry and poses are refused (creation answers null, a setter keeps the old value)
//   and reported through the error callback as invalid parameters.
// - Every call is made on the main thread while the scene is not stepping, except: `simulate`
//   starts a step that runs as a task through the `CpuDispatcher` (inline when it reports no
//   workers); on a scene with a few hundred bodies the stepping thread hands its per-body stages
//   to more tasks of the same dispatcher (so `submitTask` is also called from that thread) and
//   waits until they have run, the filter shader runs on the stepping thread, and scene queries may run on any
//   thread between steps while nobody writes kit state. Meshes may also be cooked and made from
//   bytes on another thread (the loading thread builds the collision meshes of a mesh it read),
//   and a mesh that no shape uses may be released there: the SDK's list of meshes is locked, and
//   such cooks pass their parameters rather than set the cooking object's, which others read.
// - `fetchResults(true)` waits for the step and delivers every event of it through the scene's
//   `SimulationEventCallback` on the calling thread before it returns.
// - All memory comes from the `AllocatorCallback` given to `CreateSdk` (16-byte blocks); none is
//   left once every object is released.
// - Every object carries one user-data word that the kit never reads.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

// What meshes, mesh colliders and terrain keep of the kit: a cooked mesh or a height field.
class PhysicsMeshShape
{
public:
    // Gives the owner's reference back; the kit frees the object once nothing uses it.
    virtual void release() = 0;

protected:
    virtual ~PhysicsMeshShape() {}
};

namespace PhysicsKit
{
class KitHeightField;
class KitConvexMesh;
class KitTriangleMesh;

// The version the engine asks for; any other fails creation.
constexpr uint32_t kKitVersion = 0x03030300;

// A rigid transform: rotation q (unit), then translation p.
struct KitPose
{
    Quaternionf q;
    Vector3f p;

    KitPose() : q(0.0f, 0.0f, 0.0f, 1.0f), p(0.0f, 0.0f, 0.0f) {}
    KitPose(const Vector3f& position, const Quaternionf& rotation) : q(rotation), p(position) {}
    // Whether every component is finite and the rotation has unit length within 1e-3.
    bool isValid() const;
    // this * other: other's frame placed inside this one.
    KitPose transform(const KitPose& other) const;
    Vector3f transform(const Vector3f& point) const;
    KitPose getInverse() const;
};

struct KitBounds
{
    Vector3f minimum;
    Vector3f maximum;
};

struct KitTolerancesScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
};

// Four words that the engine writes on shapes and queries and reads back in its filters.
struct KitFilterData
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
};

// Numbers the engine stores or combines: the kit's constants, kept as they are.
enum KitShapeFlag : uint8_t
{
    kShapeSimulation = 1,
    kShapeSceneQuery = 2,
    kShapeTrigger = 4,
    kShapeVisualization = 8,
};

enum KitPairFlag : uint16_t
{
    kPairSolveContact = 1,
    kPairModifyContacts = 2,
    kPairNotifyTouchFound = 4,
    kPairNotifyTouchPersists = 8,
    kPairNotifyTouchLost = 16,
    kPairNotifyContactPoints = 0x200,
    kPairDetectDiscreteContact = 0x400,
    kPairDetectCCDContact = 0x800,
};

enum KitFilterResult : uint16_t
{
    kFilterDefault = 0,
    kFilterKill = 1,
    kFilterSuppress = 2,
};

// What the filter shader learns about each shape of a new pair.
enum KitFilterObjectAttribute : uint32_t
{
    kFilterObjectStatic = 1,
    kFilterObjectDynamic = 2,
    kFilterObjectKinematic = 4,
    kFilterObjectTrigger = 16,
};
inline bool IsTriggerObject(uint32_t attributes)
{
    return (attributes & kFilterObjectTrigger) != 0;
}

enum KitSceneFlag : uint32_t
{
    kSceneEnableCCD = 4,
    kSceneAdaptiveForce = 0x10,
    kSceneEnablePCM = 0x200,
};

enum KitQueryFlag : uint16_t
{
    kQueryStatic = 1,
    kQueryDynamic = 2,
    kQueryPreFilter = 4,
    kQueryPostFilter = 8,
    kQueryAnyHit = 16,
    kQueryNoBlock = 32,
};

enum KitQueryHitType : uint32_t
{
    kHitNone = 0,
    kHitTouch = 1,
    kHitBlock = 2,
};

enum KitHitFlag : uint16_t
{
    kHitPosition = 1,
    kHitNormal = 2,
    kHitDistance = 4,
    kHitUV = 8,
    kHitMeshBothSides = 0x80,
    kHitMinimumTranslation = 0x200,
};

enum KitGeometryType : int32_t
{
    kGeometrySphere = 0,
    kGeometryPlane = 1,
    kGeometryCapsule = 2,
    kGeometryBox = 3,
    kGeometryConvexMesh = 4,
    kGeometryTriangleMesh = 5,
    kGeometryHeightField = 6,
    kGeometryInvalid = -1,
};

enum KitActorType : uint32_t
{
    kActorRigidStatic = 1,
    kActorRigidDynamic = 2,
};

enum KitRigidBodyFlag : uint32_t
{
    kRigidBodyKinematic = 1,
    kRigidBodyEnableCCD = 4,
};

enum KitForceMode : int32_t
{
    kForceModeForce = 0,
    kForceModeImpulse = 1,
    kForceModeVelocityChange = 2,
    kForceModeAcceleration = 3,
};

enum KitCombineMode : int32_t
{
    kCombineAverage = 0,
    kCombineMinimum = 1,
    kCombineMultiply = 2,
    kCombineMaximum = 3,
};

enum KitErrorCode : int32_t
{
    kErrorDebugInfo = 1,
    kErrorDebugWarning = 2,
    kErrorInvalidParameter = 4,
    kErrorInvalidOperation = 8,
    kErrorOutOfMemory = 16,
    kErrorInternal = 32,
    kErrorAbort = 64,
    kErrorPerformanceWarning = 128,
};

// Flags of contact pairs, their headers and trigger pairs in the event callback.
enum KitContactPairFlag : uint16_t
{
    kContactPairRemovedShape0 = 1,
    kContactPairRemovedShape1 = 2,
    kContactPairHasImpulses = 0x20,
};
enum KitContactPairHeaderFlag : uint16_t
{
    kContactHeaderDeletedActor0 = 1,
    kContactHeaderDeletedActor1 = 2,
};
enum KitTriggerPairFlag : uint8_t
{
    kTriggerPairRemovedTriggerShape = 1,
    kTriggerPairRemovedOtherShape = 2,
};

// ---- Geometry --------------------------------------------------------------------------------

struct KitGeometry
{
    KitGeometryType getType() const { return type; }

protected:
    explicit KitGeometry(KitGeometryType geometryType) : type(geometryType) {}
    KitGeometryType type;
};

struct KitSphereGeometry : KitGeometry
{
    KitSphereGeometry() : KitGeometry(kGeometrySphere), radius(0.0f) {}
    explicit KitSphereGeometry(float sphereRadius) : KitGeometry(kGeometrySphere), radius(sphereRadius) {}
    bool isValid() const;
    float radius;
};

struct KitBoxGeometry : KitGeometry
{
    KitBoxGeometry() : KitGeometry(kGeometryBox), halfExtents(0.0f, 0.0f, 0.0f) {}
    explicit KitBoxGeometry(const Vector3f& extents) : KitGeometry(kGeometryBox), halfExtents(extents) {}
    bool isValid() const;
    Vector3f halfExtents;
};

// A capsule along its local x axis: a cylinder of length 2 * halfHeight capped by two spheres.
struct KitCapsuleGeometry : KitGeometry
{
    KitCapsuleGeometry() : KitGeometry(kGeometryCapsule), radius(0.0f), halfHeight(0.0f) {}
    KitCapsuleGeometry(float capsuleRadius, float capsuleHalfHeight)
        : KitGeometry(kGeometryCapsule), radius(capsuleRadius), halfHeight(capsuleHalfHeight)
    {
    }
    bool isValid() const;
    float radius;
    float halfHeight;
};

// A height field placed with sample (0, 0) at the origin: row r lies at x = r * rowScale, column c
// at z = c * columnScale, and a sample's height is height * heightScale. Holds no reference of its
// own: the shapes made from it do.
struct KitHeightFieldGeometry : KitGeometry
{
    KitHeightFieldGeometry()
        : KitGeometry(kGeometryHeightField), heightField(nullptr), heightScale(1.0f), rowScale(1.0f), columnScale(1.0f)
    {
    }
    KitHeightFieldGeometry(KitHeightField* field, float height, float row, float column)
        : KitGeometry(kGeometryHeightField), heightField(field), heightScale(height), rowScale(row),
          columnScale(column)
    {
    }
    // A field, finite scales, a height scale above 0 and row and column scales of at least 1e-4.
    bool isValid() const;
    KitHeightField* heightField;
    float heightScale;
    float rowScale;
    float columnScale;
};

// A cooked mesh's per-axis scale. The kit scales along the mesh's own axes only: the rotation
// must be the identity (within 1e-3); a sheared or mirrored scale is baked into a mesh cooked for
// it instead. Every component must be finite and non-zero.
struct KitMeshScale
{
    KitMeshScale() : scale(1.0f, 1.0f, 1.0f), rotation(0.0f, 0.0f, 0.0f, 1.0f) {}
    explicit KitMeshScale(const Vector3f& axisScale) : scale(axisScale), rotation(0.0f, 0.0f, 0.0f, 1.0f) {}
    bool isValid() const;
    Vector3f scale;
    Quaternionf rotation;
};

// A cooked convex hull at a scale. Holds no reference of its own: the shapes made from it do, so
// a hull released by its owner lives on while a shape uses it.
struct KitConvexMeshGeometry : KitGeometry
{
    KitConvexMeshGeometry() : KitGeometry(kGeometryConvexMesh), convexMesh(nullptr) {}
    KitConvexMeshGeometry(KitConvexMesh* mesh, const KitMeshScale& meshScale)
        : KitGeometry(kGeometryConvexMesh), convexMesh(mesh), scale(meshScale)
    {
    }
    // A mesh and a valid scale with positive components.
    bool isValid() const;
    KitConvexMesh* convexMesh;
    KitMeshScale scale;
};

// A cooked triangle mesh at a scale; many shapes at many scales share the mesh's one solver tree.
// Concave: the solver gives it contacts only against convex shapes.
struct KitTriangleMeshGeometry : KitGeometry
{
    KitTriangleMeshGeometry() : KitGeometry(kGeometryTriangleMesh), triangleMesh(nullptr), meshFlags(0) {}
    KitTriangleMeshGeometry(KitTriangleMesh* mesh, const KitMeshScale& meshScale, uint8_t flags = 0)
        : KitGeometry(kGeometryTriangleMesh), triangleMesh(mesh), scale(meshScale), meshFlags(flags)
    {
    }
    // A mesh and a valid scale.
    bool isValid() const;
    KitTriangleMesh* triangleMesh;
    KitMeshScale scale;
    uint8_t meshFlags;
};

// Any one geometry, by value.
class KitGeometryHolder
{
public:
    KitGeometryHolder() : m_Sphere() {}
    explicit KitGeometryHolder(const KitGeometry& geometry) { storeAny(geometry); }
    // False for a type the holder cannot keep.
    bool storeAny(const KitGeometry& geometry);
    KitGeometryType getType() const { return any().getType(); }
    const KitGeometry& any() const { return m_Sphere; }
    const KitSphereGeometry& sphere() const { return m_Sphere; }
    const KitBoxGeometry& box() const { return m_Box; }
    const KitCapsuleGeometry& capsule() const { return m_Capsule; }
    const KitHeightFieldGeometry& heightField() const { return m_HeightField; }
    const KitConvexMeshGeometry& convexMesh() const { return m_ConvexMesh; }
    const KitTriangleMeshGeometry& triangleMesh() const { return m_TriangleMesh; }

private:
    union
    {
        KitSphereGeometry m_Sphere;
        KitBoxGeometry m_Box;
        KitCapsuleGeometry m_Capsule;
        KitHeightFieldGeometry m_HeightField;
        KitConvexMeshGeometry m_ConvexMesh;
        KitTriangleMeshGeometry m_TriangleMesh;
    };
};

// ---- Interfaces the engine implements ----------------------------------------------------------

// Every block the kit uses; 16-byte alignment. Called from any thread.
class AllocatorCallback
{
public:
    virtual ~AllocatorCallback() {}
    virtual void* allocate(size_t size, const char* typeName, const char* file, int line) = 0;
    virtual void deallocate(void* block) = 0;
};

// Code 1 debug information, 2 debug warning, 128 performance warning, the others errors. Any thread.
class ErrorCallback
{
public:
    virtual ~ErrorCallback() {}
    virtual void reportError(int code, const char* message, const char* file, int line) = 0;
};

// A task with a reference count. When the count drops to 0 the task runs on the thread that
// dropped it, then it is released (which drops its continuation's reference in turn).
class LightCpuTask
{
public:
    LightCpuTask() : m_Continuation(nullptr), m_ReferenceCount(0) {}
    virtual ~LightCpuTask() {}
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void addReference();
    virtual void removeReference();
    virtual int32_t getReference() const;
    // Drops the reference this task holds on its continuation; the dispatcher calls it after run.
    virtual void release();

    // The task whose reference this one holds until it is released (null for none).
    void setContinuation(LightCpuTask* continuation);
    LightCpuTask* getContinuation() const { return m_Continuation; }

protected:
    LightCpuTask* m_Continuation;
    // Read and written with atomic operations.
    int32_t m_ReferenceCount;
};

// Runs kit tasks: submitTask runs the task (and then releases it) on some worker, the submitter
// does not wait. A dispatcher that reports 0 workers gets no tasks: the kit runs them inline.
class CpuDispatcher
{
public:
    virtual ~CpuDispatcher() {}
    virtual void submitTask(LightCpuTask& task) = 0;
    virtual uint32_t getWorkerCount() const = 0;
};

// Decides a new shape pair: the pair flags it writes say what the pair does and reports; the
// answer is a KitFilterResult. Runs on the stepping thread; it must read only its arguments.
// Which pairs it is asked about: every pair of overlapping shapes in which either shape is a
// trigger, whatever the kinds of their bodies (static, kinematic, a controller's, dynamic, asleep or
// awake), and every pair of solid shapes of which at least one body is dynamic and not kinematic.
// Two solid shapes of static or kinematic bodies are never paired: neither can push the other, so
// such a pair would only cost the step and report touches nothing acts on.
typedef uint16_t (*SimulationFilterShader)(uint32_t attributes0, KitFilterData filterData0, uint32_t attributes1,
                                           KitFilterData filterData1, uint16_t& pairFlags, const void* constantBlock,
                                           uint32_t constantBlockSize);

class KitRigidActor;
class KitShape;
class KitMaterial;

struct KitContactPairHeader
{
    KitRigidActor* actors[2];
    uint16_t flags;
};

struct KitContactPairPoint
{
    Vector3f position;
    float separation;
    // From the second shape towards the first.
    Vector3f normal;
    uint32_t internalFaceIndex0;
    Vector3f impulse;
    uint32_t internalFaceIndex1;
};

// One pair of shapes whose contact changed. A removed shape's pointer is only a key: it must not be
// dereferenced.
struct KitContactPair
{
    KitShape* shapes[2];
    const KitContactPairPoint* points;
    uint16_t contactCount;
    uint16_t flags;
    // KitPairFlag notification bits: touch found 4, persists 8, lost 16.
    uint16_t events;

    // Copies up to capacity points; answers the number copied.
    uint32_t extractContacts(KitContactPairPoint* buffer, uint32_t capacity) const;
};

struct KitTriggerPair
{
    KitShape* triggerShape;
    KitRigidActor* triggerActor;
    KitShape* otherShape;
    KitRigidActor* otherActor;
    // kPairNotifyTouchFound or kPairNotifyTouchLost.
    uint16_t status;
    uint8_t flags;
};

struct KitConstraintInfo
{
    void* constraint;
    void* externalReference;
    uint32_t type;
};

// What a step reports, delivered inside fetchResults on its thread.
class SimulationEventCallback
{
public:
    virtual ~SimulationEventCallback() {}
    virtual void onConstraintBreak(KitConstraintInfo* constraints, uint32_t count) = 0;
    virtual void onWake(KitRigidActor** actors, uint32_t count) = 0;
    virtual void onSleep(KitRigidActor** actors, uint32_t count) = 0;
    virtual void onContact(const KitContactPairHeader& header, const KitContactPair* pairs, uint32_t count) = 0;
    virtual void onTrigger(KitTriggerPair* pairs, uint32_t count) = 0;
};

// ---- Queries -----------------------------------------------------------------------------------

struct KitQueryFilterData
{
    KitFilterData data;
    uint16_t flags = kQueryStatic | kQueryDynamic;
    uint32_t clientId = 0;
};

struct KitQueryHit
{
    KitRigidActor* actor = nullptr;
    KitShape* shape = nullptr;
    uint32_t faceIndex = 0xFFFFFFFFu;
};

struct KitLocationHit : KitQueryHit
{
    uint16_t flags = 0;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f normal = Vector3f(0.0f, 0.0f, 0.0f);
    float distance = 3.4028235e38f;
};

struct KitRaycastHit : KitLocationHit
{
    float u = 0.0f;
    float v = 0.0f;
};

struct KitOverlapHit : KitQueryHit
{
};

// A hit of a swept shape: where the shape first touches, or distance 0 for one it starts in.
struct KitSweepHit : KitLocationHit
{
};

// The engine's shape filter of a query, called on the querying thread. postFilter receives the
// location hit of rays and sweeps and the plain hit of overlaps.
class QueryFilterCallback
{
public:
    virtual ~QueryFilterCallback() {}
    virtual KitQueryHitType preFilter(const KitFilterData& filterData, const KitShape* shape,
                                      const KitRigidActor* actor, uint16_t& queryFlags) = 0;
    virtual KitQueryHitType postFilter(const KitFilterData& filterData, const KitQueryHit& hit) = 0;
};

// Receives a query's hits: the nearest blocking one in block, touching ones in batches of the
// touch buffer's capacity through processTouches (the query stops when it answers false).
template<class Hit>
struct KitHitCallback
{
    Hit block;
    bool hasBlock = false;
    Hit* touches;
    uint32_t maxNbTouches;
    uint32_t nbTouches = 0;

    KitHitCallback(Hit* touchBuffer, uint32_t touchCapacity) : touches(touchBuffer), maxNbTouches(touchCapacity) {}
    virtual ~KitHitCallback() {}
    virtual bool processTouches(const Hit* buffer, uint32_t count) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }
};

// A callback that keeps what fits: the block, and touches up to the buffer's capacity.
template<class Hit>
struct KitHitBuffer : KitHitCallback<Hit>
{
    KitHitBuffer(Hit* touchBuffer = nullptr, uint32_t touchCapacity = 0) : KitHitCallback<Hit>(touchBuffer, touchCapacity) {}
    bool processTouches(const Hit*, uint32_t) override { return false; }
};

typedef KitHitCallback<KitRaycastHit> KitRaycastCallback;
typedef KitHitCallback<KitOverlapHit> KitOverlapCallback;
typedef KitHitBuffer<KitRaycastHit> KitRaycastBuffer;
typedef KitHitBuffer<KitOverlapHit> KitOverlapBuffer;
typedef KitHitCallback<KitSweepHit> KitSweepCallback;
typedef KitHitBuffer<KitSweepHit> KitSweepBuffer;

// World axis-aligned bounds of a geometry at a pose, grown about its centre by the inflation
// factor (1 is exact).
KitBounds GetWorldBounds(const KitGeometry& geometry, const KitPose& pose, float inflation);
// A ray (unit direction) against one geometry at a pose: 1 with the hit filled, else 0. An origin
// inside the geometry hits at distance 0.
uint32_t RaycastGeometry(const Vector3f& origin, const Vector3f& unitDirection, const KitGeometry& geometry,
                         const KitPose& pose, float maxDistance, uint16_t hitFlags, uint32_t maxHits,
                         KitRaycastHit* hits);

// ---- Objects -----------------------------------------------------------------------------------

class KitScene;

class KitMaterial
{
public:
    virtual void release() = 0;
    virtual void setStaticFriction(float friction) = 0;
    virtual float getStaticFriction() const = 0;
    virtual void setDynamicFriction(float friction) = 0;
    virtual float getDynamicFriction() const = 0;
    // Clamped to 0..1.
    virtual void setRestitution(float restitution) = 0;
    virtual float getRestitution() const = 0;
    virtual void setFrictionCombineMode(KitCombineMode mode) = 0;
    virtual KitCombineMode getFrictionCombineMode() const = 0;
    virtual void setRestitutionCombineMode(KitCombineMode mode) = 0;
    virtual KitCombineMode getRestitutionCombineMode() const = 0;

    void* userData = nullptr;

protected:
    virtual ~KitMaterial() {}
};

// One shape, exclusive to its actor. Every write of filter data, changed or not, makes the kit
// run the filter shader again for the shape's pairs before the next step.
class KitShape
{
public:
    // The actor the shape is attached to.
    virtual KitRigidActor* getActor() const = 0;
    virtual KitGeometryType getGeometryType() const = 0;
    virtual KitGeometryHolder getGeometry() const = 0;
    // False when the shape is of another type.
    virtual bool getSphereGeometry(KitSphereGeometry& out) const = 0;
    virtual bool getBoxGeometry(KitBoxGeometry& out) const = 0;
    virtual bool getCapsuleGeometry(KitCapsuleGeometry& out) const = 0;
    virtual bool getHeightFieldGeometry(KitHeightFieldGeometry& out) const = 0;
    virtual bool getConvexMeshGeometry(KitConvexMeshGeometry& out) const = 0;
    virtual bool getTriangleMeshGeometry(KitTriangleMeshGeometry& out) const = 0;
    // Only within the shape's type and only finite; false keeps the old geometry.
    virtual bool setGeometry(const KitGeometry& geometry) = 0;
    virtual KitPose getLocalPose() const = 0;
    // False (old pose kept) for a pose that is not valid.
    virtual bool setLocalPose(const KitPose& pose) = 0;
    virtual uint8_t getFlags() const = 0;
    virtual void setFlags(uint8_t flags) = 0;
    virtual void setFlag(KitShapeFlag flag, bool value) = 0;
    virtual void setSimulationFilterData(const KitFilterData& data) = 0;
    virtual KitFilterData getSimulationFilterData() const = 0;
    virtual void setQueryFilterData(const KitFilterData& data) = 0;
    virtual KitFilterData getQueryFilterData() const = 0;
    virtual void setMaterials(KitMaterial* const* materials, uint16_t count) = 0;
    virtual uint16_t getNbMaterials() const = 0;
    virtual uint32_t getMaterials(KitMaterial** buffer, uint32_t size) const = 0;
    virtual void setContactOffset(float offset) = 0;
    virtual float getContactOffset() const = 0;
    virtual void setRestOffset(float offset) = 0;
    virtual float getRestOffset() const = 0;

    void* userData = nullptr;

protected:
    virtual ~KitShape() {}
};

class KitRigidActor
{
public:
    // Removes the actor from its scene and frees it with its shapes.
    virtual void release() = 0;
    virtual KitActorType getType() const = 0;
    virtual KitScene* getScene() const = 0;
    virtual KitPose getGlobalPose() const = 0;
    // Refused (old pose kept) when not valid; a dynamic actor in a scene wakes when autowake.
    virtual bool setGlobalPose(const KitPose& pose, bool autowake = true) = 0;
    // A new shape on this actor, or null (non-finite geometry, no material).
    virtual KitShape* createShape(const KitGeometry& geometry, KitMaterial& material, uint8_t shapeFlags) = 0;
    // Detaches and frees an exclusive shape; its pairs end, reported at the next step.
    virtual void detachShape(KitShape& shape, bool wakeOnLostTouch = true) = 0;
    virtual uint32_t getNbShapes() const = 0;
    virtual uint32_t getShapes(KitShape** buffer, uint32_t size, uint32_t start = 0) const = 0;

    void* userData = nullptr;

protected:
    virtual ~KitRigidActor() {}
};

class KitRigidStatic : public KitRigidActor
{
protected:
    ~KitRigidStatic() override {}
};

class KitRigidDynamic : public KitRigidActor
{
public:
    virtual Vector3f getLinearVelocity() const = 0;
    // The linear velocity the body entered the last step's solve with: after what was set or given
    // at once before the step and a kinematic body's target velocity, before gravity, forces and
    // contacts act. The step's contact reports read it, since the solve has already stopped a body
    // that hit something; (0, 0, 0) before the body's first step.
    virtual Vector3f getLinearVelocityBeforeStep() const = 0;
    virtual void setLinearVelocity(const Vector3f& velocity, bool autowake = true) = 0;
    virtual Vector3f getAngularVelocity() const = 0;
    virtual void setAngularVelocity(const Vector3f& velocity, bool autowake = true) = 0;
    virtual void addForce(const Vector3f& force, KitForceMode mode, bool autowake = true) = 0;
    virtual void addTorque(const Vector3f& torque, KitForceMode mode, bool autowake = true) = 0;
    virtual float getMass() const = 0;
    virtual void setMass(float mass) = 0;
    virtual Vector3f getMassSpaceInertiaTensor() const = 0;
    virtual void setMassSpaceInertiaTensor(const Vector3f& tensor) = 0;
    // The centre of mass and principal axes in the actor's frame.
    virtual KitPose getCMassLocalPose() const = 0;
    virtual void setCMassLocalPose(const KitPose& pose) = 0;
    // Mass, centre of mass and inertia from the shapes (simulation shapes only), at the given total
    // mass; false without such shapes or for a mass that is not positive and finite. A given centre
    // (in the actor's frame) stands instead of the shapes' own, the inertia then taken about it.
    virtual bool setMassAndUpdateInertia(float mass, const Vector3f* centre = nullptr) = 0;
    // The same from a density: the mass follows the shapes' volume.
    virtual bool updateMassAndInertia(float density) = 0;
    // Any float is kept and read back as given. Each step of h divides the velocity by
    // 1 + damping h before gravity and forces act: every finite damping slows the body, none stops
    // it in one step, and over a second it keeps near e^-damping of its speed; a negative damping
    // or NaN damps nothing, infinity stops it. Linear and angular alike (0 and 0.05 as made).
    virtual void setLinearDamping(float damping) = 0;
    virtual float getLinearDamping() const = 0;
    virtual void setAngularDamping(float damping) = 0;
    virtual float getAngularDamping() const = 0;
    // Mass-normalised kinetic energy below which the body may fall asleep.
    virtual void setSleepThreshold(float threshold) = 0;
    virtual float getSleepThreshold() const = 0;
    virtual bool isSleeping() const = 0;
    virtual void wakeUp() = 0;
    // Stops the body (velocities 0) and puts it to sleep.
    virtual void putToSleep() = 0;
    virtual uint32_t getRigidBodyFlags() const = 0;
    virtual void setRigidBodyFlag(KitRigidBodyFlag flag, bool value) = 0;
    // Where a kinematic body moves during the next step; false for a dynamic body or a bad pose.
    virtual bool setKinematicTarget(const KitPose& target) = 0;
    virtual bool getKinematicTarget(KitPose& target) const = 0;
    virtual void setSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations) = 0;
    virtual void getSolverIterationCounts(uint32_t& positionIterations, uint32_t& velocityIterations) const = 0;
    // The largest angular speed (rad/s) a step leaves the body: past it the step cuts the angular
    // velocity's magnitude, keeping its axis, before it moves the body. 7 as made; a negative or
    // non-finite value is passed over.
    virtual void setMaxAngularVelocity(float velocity) = 0;
    virtual float getMaxAngularVelocity() const = 0;
    virtual void setMaxDepenetrationVelocity(float velocity) = 0;
    virtual float getMaxDepenetrationVelocity() const = 0;
    virtual void setGravityDisabled(bool disabled) = 0;
    virtual bool isGravityDisabled() const = 0;

protected:
    ~KitRigidDynamic() override {}
};

struct KitSimulationStatistics
{
    uint32_t nbStaticBodies = 0;
    uint32_t nbDynamicBodies = 0;
    uint32_t nbActiveDynamicBodies = 0;
    // Shape pairs the filter shader decided since the scene was made.
    uint64_t nbFilterShaderRuns = 0;
};

struct KitSceneDesc
{
    explicit KitSceneDesc(const KitTolerancesScale& scale);

    Vector3f gravity;
    SimulationFilterShader filterShader;
    const void* filterShaderData;
    uint32_t filterShaderDataSize;
    CpuDispatcher* cpuDispatcher;
    SimulationEventCallback* simulationEventCallback;
    uint32_t flags;
    float bounceThresholdVelocity;
    float frictionOffsetThreshold;
    float contactCorrelationDistance;
    float meshContactMargin;
    // Seconds a body must rest below its sleep threshold before it sleeps.
    float wakeCounterResetValue;
    uint32_t solverBatchSize;
    uint32_t maxNbContactDataBlocks;
    uint32_t contactReportStreamBufferSize;
    uint32_t ccdMaxPasses;
};

class KitScene
{
public:
    // Removes the actors still in the scene (they stay alive), then frees the scene.
    virtual void release() = 0;
    virtual void setGravity(const Vector3f& gravity) = 0;
    virtual Vector3f getGravity() const = 0;
    virtual void setBounceThresholdVelocity(float velocity) = 0;
    virtual float getBounceThresholdVelocity() const = 0;
    virtual void setSimulationEventCallback(SimulationEventCallback* callback) = 0;
    virtual SimulationEventCallback* getSimulationEventCallback() const = 0;
    virtual uint32_t getFlags() const = 0;
    // False when the actor is in a scene already.
    virtual bool addActor(KitRigidActor& actor) = 0;
    virtual void removeActor(KitRigidActor& actor, bool wakeOnLostTouch = true) = 0;
    // Actors of the KitActorType bits.
    virtual uint32_t getNbActors(uint32_t types) const = 0;
    virtual uint32_t getActors(uint32_t types, KitRigidActor** buffer, uint32_t size, uint32_t start = 0) const = 0;
    virtual void getSimulationStatistics(KitSimulationStatistics& statistics) const = 0;
    // Starts one step of dt seconds and returns; the completion task (may be null) gets a reference
    // that the kit drops once the step is done. False while a step is running or for dt <= 0.
    virtual bool simulate(float dt, LightCpuTask* completion) = 0;
    // Whether the running step is done (block: waits until it is).
    virtual bool checkResults(bool block) = 0;
    // Waits (block) or answers false when the step is not done; then delivers the step's events
    // and ends it. True without a running step.
    virtual bool fetchResults(bool block) = 0;
    // Scene raycast: shapes that contain the origin are left out. True when anything was hit;
    // without a block, the callback's block is the empty hit.
    virtual bool raycast(const Vector3f& origin, const Vector3f& unitDirection, float distance, KitRaycastCallback& hits,
                         uint16_t hitFlags, const KitQueryFilterData& filterData,
                         QueryFilterCallback* filterCallback) const = 0;
    // Shapes overlapping a sphere, box or capsule at a pose.
    virtual bool overlap(const KitGeometry& geometry, const KitPose& pose, KitOverlapCallback& hits,
                         const KitQueryFilterData& filterData, QueryFilterCallback* filterCallback) const = 0;
    // A sphere, box or capsule at a pose moved along the unit direction over the distance. Shapes
    // it overlaps or touches where it starts are hit at distance 0 with the normal against the
    // motion; the others, triangle meshes and height fields among them, where the moving shape
    // first touches them, however small the gap.
    virtual bool sweep(const KitGeometry& geometry, const KitPose& pose, const Vector3f& unitDirection, float distance,
                       KitSweepCallback& hits, uint16_t hitFlags, const KitQueryFilterData& filterData,
                       QueryFilterCallback* filterCallback) const = 0;

    void* userData = nullptr;

protected:
    virtual ~KitScene() {}
};

// Every scene-query shape of the body swept through the scene along the unit direction from the
// body's pose (the filter decides about the body's own shapes). The closest form: true with the
// nearest hit and the index of the body's shape that made it.
bool LinearSweepSingle(const KitRigidActor& body, const KitScene& scene, const Vector3f& unitDirection, float distance,
                       uint16_t hitFlags, KitSweepHit& closestHit, uint32_t& shapeIndex,
                       const KitQueryFilterData& filterData, QueryFilterCallback* filterCallback);
// The multiple form: touching hits into the buffer up to its capacity, with the index of the body's
// shape of each, the overflow flag set when more were found; blocking hits keep the nearest in
// block (blockShapeIndex -1 without). Answers the number of touches stored.
uint32_t LinearSweepMultiple(const KitRigidActor& body, const KitScene& scene, const Vector3f& unitDirection,
                             float distance, uint16_t hitFlags, KitSweepHit* touchHits, uint32_t* touchShapeIndices,
                             uint32_t touchCapacity, KitSweepHit& block, int32_t& blockShapeIndex, bool& overflow,
                             const KitQueryFilterData& filterData, QueryFilterCallback* filterCallback);

// Queries of one geometry against another, without a scene.
struct KitGeometryQuery
{
    // geometry0 (a sphere, box or capsule) moved from pose0 along the unit direction over the
    // distance against geometry1 resting at pose1: true with the first touch in sweepHit. A mover
    // that starts overlapping hits at distance 0; with kHitMinimumTranslation in the flags its normal
    // is the shortest way out (from geometry1 towards the mover) and its position the point on
    // geometry1's surface to reach, else the normal is against the motion and the position the start.
    // A height field is met where the shape first touches its surface, or its solid below.
    // An inflation other than 0 is refused like invalid input.
    static bool sweep(const Vector3f& unitDirection, float distance, const KitGeometry& geometry0,
                      const KitPose& pose0, const KitGeometry& geometry1, const KitPose& pose1, KitSweepHit& sweepHit,
                      uint16_t hitFlags = kHitPosition | kHitNormal | kHitDistance, float inflation = 0.0f);
};

// The byte sink the kit cooks a mesh into, and the source it reads a cooked mesh from.
class KitOutputStream
{
public:
    virtual ~KitOutputStream() {}
    // Answers the number of bytes taken.
    virtual uint32_t write(const void* source, uint32_t count) = 0;
};

class KitInputStream
{
public:
    virtual ~KitInputStream() {}
    // Answers the number of bytes copied, fewer than asked at the end.
    virtual uint32_t read(void* destination, uint32_t count) = 0;
};

// The cooking object and the parameters it cooks with.
struct KitCookingParams
{
    explicit KitCookingParams(const KitTolerancesScale& scale);
    uint32_t targetPlatform;
    float skinWidth;
    float areaTestEpsilon;
    bool suppressTriangleMeshRemapTable;
    bool buildTriangleAdjacencies;
    KitTolerancesScale scale;
    uint32_t meshPreprocessParams;
    float meshWeldTolerance;
    uint32_t meshCookingHint;
    float meshSizePerformanceTradeOff;
};

// A strided run of elements the caller owns.
struct KitBoundedData
{
    uint32_t count = 0;
    uint32_t stride = 0;
    const void* data = nullptr;
};

enum KitConvexFlag : uint16_t
{
    kConvexComputeConvex = 4,
    kConvexInflateConvex = 8,
};

// Points to wrap in a hull of at most vertexLimit vertices (the kit's limit is 256). A hull with
// more fails unless inflation is asked for, which reduces it and grows it by the skin width.
struct KitConvexMeshDesc
{
    KitBoundedData points;
    KitBoundedData polygons;
    KitBoundedData indices;
    uint16_t flags = 0;
    uint16_t vertexLimit = 256;
};

enum KitMeshFlag : uint16_t
{
    kMeshFlipNormals = 1,
    kMesh16BitIndices = 2,
};

// Points and 16-bit index triples; flipping swaps each triangle's winding.
struct KitTriangleMeshDesc
{
    KitBoundedData points;
    KitBoundedData triangles;
    KitBoundedData materialIndices;
    uint16_t flags = 0;
    float convexEdgeThreshold = 0.001f;
};

class KitCooking
{
public:
    virtual void release() = 0;
    virtual const KitCookingParams& getParams() const = 0;
    virtual void setParams(const KitCookingParams& params) = 0;
    // Writes the cooked mesh in the kit's own tagged format; false (nothing useful written) for
    // points or triangles it cannot take.
    virtual bool cookConvexMesh(const KitConvexMeshDesc& desc, KitOutputStream& stream) const = 0;
    virtual bool cookTriangleMesh(const KitTriangleMeshDesc& desc, KitOutputStream& stream) const = 0;
    // The same with the given parameters in place of the object's: cooks on two threads at once
    // change nothing that the other reads.
    virtual bool cookConvexMesh(const KitConvexMeshDesc& desc, const KitCookingParams& params,
                                KitOutputStream& stream) const = 0;
    virtual bool cookTriangleMesh(const KitTriangleMeshDesc& desc, const KitCookingParams& params,
                                  KitOutputStream& stream) const = 0;

protected:
    virtual ~KitCooking() {}
};

// One height-field sample: the height in steps of the geometry's height scale and the index of
// the sample's material among the shape's materials.
struct KitHeightFieldSample
{
    int16_t height;
    uint8_t materialIndex;
};

// Rows run along the field's x, columns along z; sample (r, c) is samples[r * nbColumns + c].
struct KitHeightFieldDesc
{
    KitHeightFieldDesc() : nbRows(0), nbColumns(0), samples(nullptr), thickness(-1.0f) {}
    // At least 2 x 2 samples (for a whole field; a rectangle to modify may be smaller but not
    // empty), samples given and a finite thickness.
    bool isValid() const;
    uint32_t nbRows;
    uint32_t nbColumns;
    const KitHeightFieldSample* samples;
    // How far below the surface the field counts as solid (negative: below; unused by contacts).
    float thickness;
};

// Sampled terrain heights. The field copies the samples; shapes made from it keep it alive after
// its release. A modified rectangle reaches every shape using the field before the next step.
// Every cell, between rows r and r + 1 and columns c and c + 1, is two plane triangles that share
// the diagonal from sample (r, c) to sample (r + 1, c + 1): the first holds sample (r + 1, c), the
// second sample (r, c + 1). Rays, sweeps, overlaps and contacts all meet that surface. The engine's
// terrain sets every sample's tessellation flag (bit 7 of its first material byte), which by itself
// names no diagonal; reading the set flag as this one is the project's choice, the one under which
// the collider, the terrain's sampled heights and its drawn patches are one surface. As every
// sample carries the flag, the kit splits every cell so and reads no flag per sample (the physics
// module hands it the material bits alone).
class KitHeightField : public PhysicsMeshShape
{
public:
    void release() override = 0;
    virtual uint32_t getNbRows() const = 0;
    virtual uint32_t getNbColumns() const = 0;
    virtual float getThickness() const = 0;
    // The stored height of a sample, 0 outside the field.
    virtual int16_t getSampleHeight(uint32_t row, uint32_t column) const = 0;
    virtual uint8_t getSampleMaterial(uint32_t row, uint32_t column) const = 0;
    // Replaces the rectangle of desc's size at (startRow, startColumn); false when it reaches past
    // the field or desc is not valid, and then nothing changes.
    virtual bool modifySamples(uint32_t startRow, uint32_t startColumn, const KitHeightFieldDesc& desc) = 0;
    // The shapes made from the field that still exist, plus one until the field is released.
    virtual uint32_t getReferenceCount() const = 0;

    void* userData = nullptr;

protected:
    virtual ~KitHeightField() {}
};

// A cooked convex hull, read back from its bytes. Shapes made from it keep it alive after its
// release.
class KitConvexMesh : public PhysicsMeshShape
{
public:
    void release() override = 0;
    virtual uint32_t getNbVertices() const = 0;
    virtual const Vector3f* getVertices() const = 0;
    // The shapes made from the mesh that still exist, plus one until the mesh is released.
    virtual uint32_t getReferenceCount() const = 0;

    void* userData = nullptr;

protected:
    ~KitConvexMesh() override {}
};

// A cooked triangle mesh with its solver tree; the remap table gives, for each of its triangles,
// the index of the triangle in the mesh it was cooked from.
class KitTriangleMesh : public PhysicsMeshShape
{
public:
    void release() override = 0;
    virtual uint32_t getNbVertices() const = 0;
    virtual const Vector3f* getVertices() const = 0;
    virtual uint32_t getNbTriangles() const = 0;
    // Three 16-bit indices a triangle.
    virtual const uint16_t* getTriangles() const = 0;
    virtual const uint32_t* getTrianglesRemap() const = 0;
    // The shapes made from the mesh that still exist, plus one until the mesh is released.
    virtual uint32_t getReferenceCount() const = 0;

    void* userData = nullptr;

protected:
    ~KitTriangleMesh() override {}
};

class KitSdk
{
public:
    // Releases what is left (scenes, materials), then the kit's memory routing.
    virtual void release() = 0;
    virtual const KitTolerancesScale& getTolerancesScale() const = 0;
    virtual KitScene* createScene(const KitSceneDesc& desc) = 0;
    // Null past 65535 materials or for non-finite values.
    virtual KitMaterial* createMaterial(float staticFriction, float dynamicFriction, float restitution) = 0;
    virtual uint32_t getNbMaterials() const = 0;
    // In creation order; index 0 is the first material made.
    virtual uint32_t getMaterials(KitMaterial** buffer, uint32_t size, uint32_t start = 0) const = 0;
    virtual KitRigidStatic* createRigidStatic(const KitPose& pose) = 0;
    virtual KitRigidDynamic* createRigidDynamic(const KitPose& pose) = 0;
    // Null for a description that is not valid (refused only once height fields are registered).
    virtual KitHeightField* createHeightField(const KitHeightFieldDesc& desc) = 0;
    // From bytes in the kit's own format only: another format, a bad tag or counts past the bytes
    // that remain give null without reading further.
    virtual KitConvexMesh* createConvexMesh(KitInputStream& stream) = 0;
    virtual KitTriangleMesh* createTriangleMesh(KitInputStream& stream) = 0;
    // The kit carries no visual debugger: nothing connects.
    virtual bool hasVisualDebugger() const = 0;
    // Level mask of the codes passed on to the error callback (all by default).
    virtual void setErrorLevel(uint32_t mask) = 0;

protected:
    virtual ~KitSdk() {}
};

// Forces away from the centre of mass: the force at the centre plus the torque of its lever arm.
// Only force and impulse modes; another mode does nothing.
void AddForceAtPosition(KitRigidDynamic& body, const Vector3f& force, const Vector3f& position, KitForceMode mode,
                        bool wake = true);
// Force and position in the actor's frame, turned into world space with its pose.
void AddLocalForceAtLocalPosition(KitRigidDynamic& body, const Vector3f& force, const Vector3f& position,
                                  KitForceMode mode, bool wake = true);
// The velocity of a world point moving with the body.
Vector3f GetVelocityAtPosition(const KitRigidDynamic& body, const Vector3f& position);

// ---- Joints ------------------------------------------------------------------------------------

enum KitConstraintFlag : uint16_t
{
    // Set by the step whose force or torque passed a break limit; the joint holds nothing after it.
    kConstraintBroken = 1,
    kConstraintProjectToActor0 = 2,
    kConstraintProjectToActor1 = 4,
    kConstraintProjection = 6,
    kConstraintCollisionEnabled = 8,
    kConstraintVisualization = 0x20,
    kConstraintDisablePreprocessing = 0x200,
};

enum KitJointActorIndex : uint32_t
{
    kJointActor0 = 0,
    kJointActor1 = 1,
};

// The solver row set of a joint: what it last applied, and how weak a response it still solves.
class KitConstraint
{
public:
    // The force and torque the last step applied to actor 0 (world frame, per second).
    virtual void getForce(Vector3f& linear, Vector3f& angular) const = 0;
    virtual void setMinResponseThreshold(float threshold) = 0;
    virtual float getMinResponseThreshold() const = 0;

protected:
    virtual ~KitConstraint() {}
};

// Two actors (a null one is the world) held in relation through a local frame on each. A joint
// lives in the scene of its actors while every actor it names is simulated there.
class KitJoint
{
public:
    virtual void release() = 0;
    virtual void getActors(KitRigidActor*& actor0, KitRigidActor*& actor1) const = 0;
    virtual void setActors(KitRigidActor* actor0, KitRigidActor* actor1) = 0;
    // The frame relative to the actor's pose (the world's, for a null actor).
    virtual KitPose getLocalPose(KitJointActorIndex actor) const = 0;
    // A non-finite pose is refused and the old one kept.
    virtual void setLocalPose(KitJointActorIndex actor, const KitPose& pose) = 0;
    virtual void setBreakForce(float force, float torque) = 0;
    virtual void getBreakForce(float& force, float& torque) const = 0;
    virtual uint16_t getConstraintFlags() const = 0;
    virtual void setConstraintFlag(KitConstraintFlag flag, bool value) = 0;
    virtual KitConstraint* getConstraint() const = 0;
    virtual KitScene* getScene() const = 0;

    void* userData = nullptr;

protected:
    virtual ~KitJoint() {}
};

// Holds both frames together: no relative motion at all.
class KitFixedJoint : public KitJoint
{
};

// The six degrees of freedom of a D6 joint, in actor 0's frame: the linear axes, the twist about x
// and the swings about y and z.
enum KitD6Axis : uint32_t
{
    kD6AxisX = 0,
    kD6AxisY = 1,
    kD6AxisZ = 2,
    kD6AxisTwist = 3,
    kD6AxisSwing1 = 4,
    kD6AxisSwing2 = 5,
    kD6AxisCount = 6,
};

// Any other value is free.
enum KitD6Motion : uint32_t
{
    kD6MotionLocked = 0,
    kD6MotionLimited = 1,
    kD6MotionFree = 2,
};

enum KitD6Drive : uint32_t
{
    kD6DriveX = 0,
    kD6DriveY = 1,
    kD6DriveZ = 2,
    kD6DriveSwing = 3,
    kD6DriveTwist = 4,
    kD6DriveSlerp = 5,
    kD6DriveCount = 6,
};

// How a limit acts: a stiffness of 0 makes it hard (then restitution applies to approaches faster
// than the bounce threshold); it starts to act within the contact distance of its value.
struct KitJointLimitParameters
{
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
};

// The distance the anchor may move over the limited linear axes together.
struct KitJointLinearLimit : KitJointLimitParameters
{
    float value = 3.40282347e38f;
};

// The elliptical cone of the swings: its half angles about y and z, radians.
struct KitJointLimitCone : KitJointLimitParameters
{
    float yAngle = 1.5707964f;
    float zAngle = 1.5707964f;
};

// The twist range, radians.
struct KitJointAngularLimitPair : KitJointLimitParameters
{
    float upper = 1.5707964f;
    float lower = -1.5707964f;
};

// A spring towards the drive pose and a damper towards the drive velocity, no stronger than the
// force limit (a torque for the angular drives).
struct KitD6JointDrive
{
    float stiffness = 0.0f;
    float damping = 0.0f;
    float forceLimit = 3.40282347e38f;
    uint32_t flags = 0;
};

// Each degree of freedom locked, limited or free, with drives towards a pose of actor 1's frame in
// actor 0's frame; with projection on, a joint whose locked axes drift past the tolerances is put
// back after the step.
class KitD6Joint : public KitJoint
{
public:
    virtual void setMotion(KitD6Axis axis, KitD6Motion motion) = 0;
    virtual KitD6Motion getMotion(KitD6Axis axis) const = 0;
    virtual void setLinearLimit(const KitJointLinearLimit& limit) = 0;
    virtual KitJointLinearLimit getLinearLimit() const = 0;
    virtual void setSwingLimit(const KitJointLimitCone& limit) = 0;
    virtual KitJointLimitCone getSwingLimit() const = 0;
    virtual void setTwistLimit(const KitJointAngularLimitPair& limit) = 0;
    virtual KitJointAngularLimitPair getTwistLimit() const = 0;
    virtual void setDrive(KitD6Drive index, const KitD6JointDrive& drive) = 0;
    virtual KitD6JointDrive getDrive(KitD6Drive index) const = 0;
    virtual void setDrivePosition(const KitPose& pose) = 0;
    virtual KitPose getDrivePosition() const = 0;
    virtual void setDriveVelocity(const Vector3f& linear, const Vector3f& angular) = 0;
    virtual void getDriveVelocity(Vector3f& linear, Vector3f& angular) const = 0;
    virtual void setProjectionLinearTolerance(float tolerance) = 0;
    virtual float getProjectionLinearTolerance() const = 0;
    virtual void setProjectionAngularTolerance(float tolerance) = 0;
    virtual float getProjectionAngularTolerance() const = 0;
};

// The switches of a revolute joint: its limit, its velocity drive, and a drive that only ever
// speeds the joint up.
enum KitRevoluteJointFlag : uint16_t
{
    kRevoluteJointLimitEnabled = 1,
    kRevoluteJointDriveEnabled = 2,
    kRevoluteJointDriveFreeSpin = 4,
};

// Lets actor 1's frame turn about actor 0's frame's x axis only; angles and speeds are actor 1's
// relative to actor 0, in radians. The drive pushes towards its velocity with at most its force
// limit (an impulse of force times the step); a non-finite value is refused and the old kept.
class KitRevoluteJoint : public KitJoint
{
public:
    virtual void setLimit(const KitJointAngularLimitPair& limit) = 0;
    virtual KitJointAngularLimitPair getLimit() const = 0;
    virtual void setDriveVelocity(float velocity) = 0;
    virtual float getDriveVelocity() const = 0;
    virtual void setDriveForceLimit(float limit) = 0;
    virtual float getDriveForceLimit() const = 0;
    virtual void setRevoluteJointFlag(KitRevoluteJointFlag flag, bool value) = 0;
    virtual uint16_t getRevoluteJointFlags() const = 0;
};

// Which sides of a distance joint's range hold, and whether they hold as springs.
enum KitDistanceJointFlag : uint16_t
{
    kDistanceJointMaxEnabled = 2,
    kDistanceJointMinEnabled = 4,
    kDistanceJointSpringEnabled = 8,
};

// Keeps the distance between the two frames' origins within [minimum, maximum]: a side acts once
// the distance leaves the range by more than the tolerance, hard or, with the spring flag, as a
// spring and damper back to the range. A negative or non-finite value is refused and the old kept.
class KitDistanceJoint : public KitJoint
{
public:
    virtual void setMinDistance(float distance) = 0;
    virtual float getMinDistance() const = 0;
    virtual void setMaxDistance(float distance) = 0;
    virtual float getMaxDistance() const = 0;
    virtual void setTolerance(float tolerance) = 0;
    virtual float getTolerance() const = 0;
    virtual void setStiffness(float stiffness) = 0;
    virtual float getStiffness() const = 0;
    virtual void setDamping(float damping) = 0;
    virtual float getDamping() const = 0;
    virtual void setDistanceJointFlags(uint16_t flags) = 0;
    virtual uint16_t getDistanceJointFlags() const = 0;
};

// The break report names the joint as the constraint info's external reference; its type is this.
constexpr uint32_t kConstraintTypeJoint = 1;

KitFixedJoint* KitFixedJointCreate(KitSdk& sdk, KitRigidActor* actor0, const KitPose& localFrame0,
                                   KitRigidActor* actor1, const KitPose& localFrame1);
// Every axis locked, no limits passed yet, no drives; null for a non-finite frame or one actor twice.
KitD6Joint* KitD6JointCreate(KitSdk& sdk, KitRigidActor* actor0, const KitPose& localFrame0, KitRigidActor* actor1,
                             const KitPose& localFrame1);

// No limit, no drive; null as KitD6JointCreate.
KitRevoluteJoint* KitRevoluteJointCreate(KitSdk& sdk, KitRigidActor* actor0, const KitPose& localFrame0,
                                         KitRigidActor* actor1, const KitPose& localFrame1);
// Range 0 to 0, tolerance 0.025, no spring, only the maximum on; null as KitD6JointCreate.
KitDistanceJoint* KitDistanceJointCreate(KitSdk& sdk, KitRigidActor* actor0, const KitPose& localFrame0,
                                         KitRigidActor* actor1, const KitPose& localFrame1);

// One SDK at a time: null for another version, while one exists, or without memory.
KitSdk* CreateSdk(uint32_t version, const KitTolerancesScale& scale, AllocatorCallback& allocator,
                  ErrorCallback& errorCallback);
// The SDK while it exists, else null.
KitSdk* GetSdk();
KitCooking* CreateCooking(uint32_t version, KitSdk& sdk, const KitCookingParams& params);
bool InitExtensions(KitSdk& sdk);
void CloseExtensions();
// Lets the SDK make height fields; before it createHeightField answers null.
void RegisterHeightFields(KitSdk& sdk);
} // namespace PhysicsKit
