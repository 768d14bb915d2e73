#pragma once
// The kit's cloth: fabrics cooked from particles and triangles, cloths made from a fabric, and the
// cloth scene that steps them. A cloth simulates in its own frame (its pose): particles, motion and
// separation constraints and collision spheres are all given in that frame, and the scene's gravity
// is turned into it at every step. Moving the frame with a target pose carries the particles along
// as far as the inertia scales say (1: they keep their world motion, 0: they move with the frame).
//
// One thread at a time per scene: its cloths are changed only while the scene is not stepping.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cstdint>

namespace PhysicsKit
{
struct KitClothParticle
{
    Vector3f pos;
    // 0 keeps the particle where it is put.
    float invWeight;
};

// A particle stays within the sphere.
struct KitClothParticleMotionConstraint
{
    Vector3f pos;
    float radius;
};

// A particle stays outside the sphere.
struct KitClothParticleSeparationConstraint
{
    Vector3f pos;
    float radius;
};

struct KitClothCollisionSphere
{
    Vector3f pos;
    float radius;
};

struct KitClothStridedData
{
    const void* data = nullptr;
    uint32_t stride = 0;
    uint32_t count = 0;
};

enum KitClothMeshFlag : uint32_t
{
    kClothMesh16BitIndices = 2,
};

struct KitClothMeshDesc
{
    KitClothStridedData points;
    KitClothStridedData invMasses;
    KitClothStridedData triangles;
    KitClothStridedData quads;
    uint32_t flags = 0;
};

enum class KitClothFabricPhaseType : uint32_t
{
    eVERTICAL = 0,
    eHORIZONTAL = 1,
    eBENDING = 2,
};

struct KitClothStretchConfig
{
    float stiffness = 1.0f;
    float stiffnessMultiplier = 1.0f;
    float compressionLimit = 1.0f;
    float stretchLimit = 1.0f;
};

struct KitClothTetherConfig
{
    float stiffness = 1.0f;
    float stretchLimit = 1.0f;
};

enum KitClothFlag : uint32_t
{
    kClothSweptContact = 1,
};

// Links between particles by phase, and for each particle its tether: the nearest fixed particle
// along the links and the length of that path.
class KitClothFabric
{
public:
    virtual void release() = 0;
    virtual uint32_t getNbParticles() const = 0;
    // Links of one phase.
    virtual uint32_t getNbLinks(KitClothFabricPhaseType phase) const = 0;
    // Particles with a tether (none without fixed particles).
    virtual uint32_t getNbTethers() const = 0;

protected:
    virtual ~KitClothFabric() {}
};

// Enables cloth for the SDK: fabrics, cloths and cloth scenes are made only after it.
void KitRegisterCloth(KitSdk& sdk);
bool KitIsClothRegistered();

// Cooks a fabric: triangle edges become stretch links, vertical when they run within 45 degrees of
// the gravity direction and horizontal otherwise; particles two links apart get bending links. Null
// before the cloth registration and for a description without points, with a non-finite point or
// with an index past them.
KitClothFabric* KitClothFabricCreate(const KitClothMeshDesc& desc, const Vector3f& gravityDirection,
                                     bool useGeodesicTether);

// What lockParticleData hands out: the particles in the cloth's frame. Writes reach the cloth at
// unlock only when the data was locked for writing.
class KitClothParticleData
{
public:
    KitClothParticle* particles = nullptr;
    KitClothParticle* previousParticles = nullptr;
    virtual void unlock() = 0;

protected:
    virtual ~KitClothParticleData() {}
};

class KitClothScene;

class KitCloth
{
public:
    // Leaves its scene; the fabric stays.
    virtual void release() = 0;
    virtual KitClothFabric* getFabric() const = 0;
    virtual uint32_t getNbParticles() const = 0;

    // Null while data is locked already.
    virtual KitClothParticleData* lockParticleData(bool forWriting) = 0;
    // Both arrays of getNbParticles entries; previous may be null (then equal to current).
    virtual void setParticles(const KitClothParticle* current, const KitClothParticle* previous) = 0;

    // The frame the next step moves to; inertia applies.
    virtual void setTargetPose(const KitPose& pose) = 0;
    // The frame now, particles carried along without inertia.
    virtual void setGlobalPose(const KitPose& pose) = 0;
    virtual KitPose getGlobalPose() const = 0;
    // The pending target becomes the current frame.
    virtual void clearInterpolation() = 0;

    // Null or an array of getNbParticles entries; null removes them.
    virtual void setMotionConstraints(const KitClothParticleMotionConstraint* constraints) = 0;
    // Copies the constraints into out (getNbParticles entries); false when there are none.
    virtual bool getMotionConstraints(KitClothParticleMotionConstraint* out) const = 0;
    virtual uint32_t getNbMotionConstraints() const = 0;
    virtual void setSeparationConstraints(const KitClothParticleSeparationConstraint* constraints) = 0;
    virtual uint32_t getNbSeparationConstraints() const = 0;

    // Replaces the spheres; capsules made earlier that name a sphere past the new count are dropped.
    virtual void setCollisionSpheres(const KitClothCollisionSphere* spheres, uint32_t count) = 0;
    virtual uint32_t getNbCollisionSpheres() const = 0;
    // False for an index past the spheres or two equal indices.
    virtual bool addCollisionCapsule(uint32_t first, uint32_t second) = 0;
    virtual uint32_t getNbCollisionCapsules() const = 0;
    // The sphere indices of capsule index; false past the capsules.
    virtual bool getCollisionCapsule(uint32_t index, uint32_t& first, uint32_t& second) const = 0;
    // Each virtual particle: three particle indices and a weight-table index, four entries.
    virtual void setVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount,
                                     const Vector3f* weights) = 0;
    virtual uint32_t getNbVirtualParticles() const = 0;

    virtual KitClothStretchConfig getStretchConfig(KitClothFabricPhaseType phase) const = 0;
    virtual void setStretchConfig(KitClothFabricPhaseType phase, const KitClothStretchConfig& config) = 0;
    virtual KitClothTetherConfig getTetherConfig() const = 0;
    virtual void setTetherConfig(const KitClothTetherConfig& config) = 0;

    // Non-finite values are ignored: the previous value stays.
    virtual void setDampingCoefficient(const Vector3f& damping) = 0;
    virtual Vector3f getDampingCoefficient() const = 0;
    virtual void setLinearInertiaScale(const Vector3f& scale) = 0;
    virtual void setAngularInertiaScale(const Vector3f& scale) = 0;
    virtual Vector3f getLinearInertiaScale() const = 0;
    virtual void setFrictionCoefficient(float friction) = 0;
    virtual float getFrictionCoefficient() const = 0;
    virtual void setCollisionMassScale(float scale) = 0;
    virtual float getCollisionMassScale() const = 0;
    // Iterations per second of simulated time (at least one per step).
    virtual void setSolverFrequency(float frequency) = 0;
    virtual float getSolverFrequency() const = 0;
    virtual void setSleepLinearVelocity(float velocity) = 0;
    virtual float getSleepLinearVelocity() const = 0;
    virtual void setClothFlag(KitClothFlag flag, bool value) = 0;
    virtual uint32_t getClothFlags() const = 0;
    // Added to gravity at every step, in world space.
    virtual void setExternalAcceleration(const Vector3f& acceleration) = 0;
    virtual Vector3f getExternalAcceleration() const = 0;
    virtual void setGravityDisabled(bool disabled) = 0;
    virtual bool isGravityDisabled() const = 0;

    // World bounds of the particles grown by inflation on each side.
    virtual KitBounds getWorldBounds(float inflation) const = 0;
    // A cloth sleeps once every particle has stayed below the sleep velocity for a second.
    virtual bool isSleeping() const = 0;
    virtual void putToSleep() = 0;
    virtual void wakeUp() = 0;
    virtual KitClothScene* getScene() const = 0;

    void* userData = nullptr;

protected:
    virtual ~KitCloth() {}
};

// One particle per fabric particle. Null before the cloth registration, without particles or for
// an invalid pose.
KitCloth* KitCreateCloth(const KitPose& pose, KitClothFabric& fabric, const KitClothParticle* particles,
                         uint32_t flags);

struct KitClothSceneDesc
{
    Vector3f gravity = Vector3f(0.0f, 0.0f, 0.0f);
    // Null or a dispatcher without workers: steps run on the calling thread.
    CpuDispatcher* cpuDispatcher = nullptr;
};

class KitClothScene
{
public:
    // Removes the cloths still in it (they stay alive), then frees the scene.
    virtual void release() = 0;
    virtual void setGravity(const Vector3f& gravity) = 0;
    virtual Vector3f getGravity() const = 0;
    // False when the cloth is in a scene already.
    virtual bool addActor(KitCloth& cloth) = 0;
    virtual void removeActor(KitCloth& cloth) = 0;
    virtual uint32_t getNbActors() const = 0;
    virtual uint32_t getActors(KitCloth** buffer, uint32_t size, uint32_t start = 0) const = 0;
    // Starts one step; the completion task (may be null) gets a reference that the kit drops once
    // the step is done. False while a step runs or for dt <= 0.
    virtual bool simulate(float dt, LightCpuTask* completion) = 0;
    // Waits (block) or answers false while the step is not done; true without a running step.
    virtual bool fetchResults(bool block) = 0;

protected:
    virtual ~KitClothScene() {}
};

// Null before the cloth registration.
KitClothScene* KitCreateClothScene(const KitClothSceneDesc& desc);

} // namespace PhysicsKit
