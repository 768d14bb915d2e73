#pragma once
// The kit's character controller: an upright capsule moved by displacement. Each move sweeps the
// capsule (grown by the contact offset) through the scene's shapes in three passes: up by the
// step offset (and any upward part of the move), sideways sliding along what it meets, and down
// to ground within the climbed step (and any downward part). A ground steeper than the slope
// limit undoes a climb: the move is made again with no step, the slope then acting as a wall.
// The controller keeps a kinematic actor with one capsule shape, so pairs and queries see it as
// any other shape.
//
// The controller manager makes a controller only from a description that passes isValid, so a
// caller can tell a refused description from a manager that had no room for one. Everything runs
// on the main thread while the scene is not stepping; the hit report and both filters are called
// synchronously inside move.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cstdint>

namespace PhysicsKit
{
class KitMaterial;
class KitController;
class KitUserControllerHitReport;

enum KitControllerShapeType : int32_t
{
    kControllerShapeBox = 0,
    kControllerShapeCapsule = 1,
};

enum KitNonWalkableMode : int32_t
{
    kNonWalkablePreventClimbing = 0,
    kNonWalkablePreventClimbingAndForceSliding = 1,
};

enum KitCapsuleClimbingMode : int32_t
{
    kClimbingEasy = 0,
    kClimbingConstrained = 1,
};

// What a move touched: the sides, something above, something below.
enum KitControllerCollisionFlag : uint8_t
{
    kControllerCollisionSides = 1,
    kControllerCollisionUp = 2,
    kControllerCollisionDown = 4,
};

struct KitCapsuleControllerDesc
{
    KitControllerShapeType type = kControllerShapeCapsule;
    // Double precision so that a character far from the origin keeps its place between moves.
    double position[3] = {0.0, 0.0, 0.0};
    Vector3f upDirection = Vector3f(0.0f, 1.0f, 0.0f);
    // Cosine of the steepest walkable slope; 0 walks every slope.
    float slopeLimit = 0.707f;
    float invisibleWallHeight = 0.0f;
    float maxJumpHeight = 0.0f;
    // The gap kept between the capsule and what it touches.
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    float density = 10.0f;
    float scaleCoeff = 0.8f;
    float volumeGrowth = 1.5f;
    KitUserControllerHitReport* reportCallback = nullptr;
    void* behaviorCallback = nullptr;
    KitNonWalkableMode nonWalkableMode = kNonWalkablePreventClimbing;
    bool registerDeletionListener = true;
    KitMaterial* material = nullptr;
    void* userData = nullptr;
    float radius = 0.0f;
    // The cylinder part only, without the caps.
    float height = 0.0f;
    KitCapsuleClimbingMode climbingMode = kClimbingEasy;

    // Every comparison is written so that a NaN fails it.
    bool isValid() const;
};

// One touch of a move: where (world, double precision), the surface normal facing the capsule,
// and the direction and length of the pass that met it.
struct KitControllerHit
{
    KitController* controller = nullptr;
    double worldPos[3] = {0.0, 0.0, 0.0};
    Vector3f worldNormal = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f dir = Vector3f(0.0f, 0.0f, 0.0f);
    float length = 0.0f;
};

struct KitControllerShapeHit : KitControllerHit
{
    KitShape* shape = nullptr;
    KitRigidActor* actor = nullptr;
};

struct KitControllersHit : KitControllerHit
{
    KitController* other = nullptr;
};

// Called inside move once per shape and once per other controller the move touched, in the order
// they were first met.
class KitUserControllerHitReport
{
public:
    virtual ~KitUserControllerHitReport() {}
    virtual void onShapeHit(const KitControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const KitControllersHit& hit) = 0;
};

// Whether two controllers collide; asked once per pair and move.
class KitControllerFilterCallback
{
public:
    virtual ~KitControllerFilterCallback() {}
    virtual bool filter(const KitController& a, const KitController& b) = 0;
};

// A move's filters: the candidates' filter data, the pre-filter (asked per candidate shape when
// the flags hold kQueryPreFilter) and the controller filter. Triggers are never met.
struct KitControllerFilters
{
    const KitFilterData* filterData = nullptr;
    QueryFilterCallback* filterCallback = nullptr;
    uint16_t filterFlags = kQueryStatic | kQueryDynamic;
    KitControllerFilterCallback* cctFilterCallback = nullptr;
};

class KitControllerManager;

class KitController
{
public:
    // Releases the actor with it.
    virtual void release() = 0;
    // Sweeps the capsule by disp and answers the KitControllerCollisionFlag bits. Passes shorter
    // than minDistance move nothing; a non-finite displacement moves nothing and answers 0.
    virtual uint8_t move(const Vector3f& disp, float minDistance, float elapsedTime,
                         const KitControllerFilters& filters) = 0;
    // The capsule's centre; a non-finite position is refused.
    virtual bool setPosition(const double position[3]) = 0;
    virtual void getPosition(double position[3]) const = 0;
    virtual KitRigidDynamic* getActor() const = 0;
    virtual KitScene* getScene() const = 0;
    // 0 or less (or NaN) keeps the old value.
    virtual void setStepOffset(float offset) = 0;
    virtual float getStepOffset() const = 0;
    virtual void setContactOffset(float offset) = 0;
    virtual float getContactOffset() const = 0;
    // A cosine; below 0 or NaN keeps the old value.
    virtual void setSlopeLimit(float cosine) = 0;
    virtual float getSlopeLimit() const = 0;
    virtual Vector3f getUpDirection() const = 0;
    virtual KitNonWalkableMode getNonWalkableMode() const = 0;
    // Forgets the candidate shapes gathered by the last move: a move after it gathers them anew.
    virtual void invalidateCache() = 0;

    void* userData = nullptr;

protected:
    virtual ~KitController() {}
};

class KitCapsuleController : public KitController
{
public:
    // A radius or height that is not positive and finite is refused and the old one kept.
    virtual bool setRadius(float radius) = 0;
    virtual float getRadius() const = 0;
    // The cylinder part only.
    virtual bool setHeight(float height) = 0;
    virtual float getHeight() const = 0;
    virtual KitCapsuleClimbingMode getClimbingMode() const = 0;

protected:
    ~KitCapsuleController() override {}
};

class KitControllerManager
{
public:
    // Releases every controller it made, then itself.
    virtual void release() = 0;
    virtual KitScene& getScene() const = 0;
    virtual uint32_t getNbControllers() const = 0;
    virtual KitController* getController(uint32_t index) const = 0;
    // Null for a description that is not valid or without an SDK.
    virtual KitController* createController(const KitCapsuleControllerDesc& desc) = 0;
    // While on, a move first pushes the capsule out of the shapes it overlaps.
    virtual void setOverlapRecoveryModule(bool enabled) = 0;
    virtual bool getOverlapRecoveryModule() const = 0;

protected:
    virtual ~KitControllerManager() {}
};

// A manager on the scene, with overlap recovery on.
KitControllerManager* KitCreateControllerManager(KitScene& scene);
} // namespace PhysicsKit
