// The cloth over the backing solver's soft bodies. A cloth is one soft body whose nodes are the
// particles in the cloth's frame and whose links are the fabric's; the step integrates with the
// soft body's own prediction and solves its links with its own position solver, and after every
// solver iteration runs the passes the soft body lacks: tethers, motion and separation constraints,
// collision spheres and tapered capsules, virtual particles.

#include "Platform/PhysicsKit/ClothKit.h"
#include "Platform/PhysicsKit/KitInternal.h"

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <queue>
#include <sched.h>
#include <vector>

namespace PhysicsKit
{
namespace
{
using Detail::FromBt;
using Detail::KitAllocated;
using Detail::ToBt;

const float kMinimumLinkStiffness = 1e-6f;
// Links within 45 degrees of gravity are vertical; a grid's diagonals, at 45 degrees exactly, are
// horizontal on either side of the rounding.
const float kVerticalCosine = 0.7072f;
// A cloth whose particles all stay below its sleep velocity this long falls asleep.
const float kSleepAfterSeconds = 1.0f;

Vector3f RotateInFrame(const Quaternionf& q, const Vector3f& v)
{
    return FromBt(quatRotate(ToBt(q), ToBt(v)));
}

bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct FabricLink
{
    uint32_t first;
    uint32_t second;
    float restLength;
};

class FabricImpl final : public KitClothFabric, public KitAllocated
{
public:
    void release() override { delete this; }
    uint32_t getNbParticles() const override { return static_cast<uint32_t>(m_RestPositions.size()); }
    uint32_t getNbLinks(KitClothFabricPhaseType phase) const override
    {
        return static_cast<uint32_t>(m_Links[static_cast<uint32_t>(phase)].size());
    }
    uint32_t getNbTethers() const override
    {
        return static_cast<uint32_t>(std::count_if(m_TetherAnchors.begin(), m_TetherAnchors.end(),
                                                   [](int32_t anchor) { return anchor >= 0; }));
    }

    std::vector<Vector3f> m_RestPositions;
    std::vector<uint32_t> m_Triangles;
    std::vector<FabricLink> m_Links[3];
    // Per particle: its nearest fixed particle along the links (-1 none) and that path's length.
    std::vector<int32_t> m_TetherAnchors;
    std::vector<float> m_TetherLengths;
};

uint32_t ReadIndex(const KitClothMeshDesc& desc, uint32_t triangle, uint32_t corner)
{
    const uint8_t* base = static_cast<const uint8_t*>(desc.triangles.data) + triangle * desc.triangles.stride;
    if ((desc.flags & kClothMesh16BitIndices) != 0)
        return reinterpret_cast<const uint16_t*>(base)[corner];
    return reinterpret_cast<const uint32_t*>(base)[corner];
}

void AddUniqueLink(std::vector<FabricLink>& links, std::vector<uint64_t>& seen, uint32_t a, uint32_t b,
                   const std::vector<Vector3f>& points)
{
    const uint64_t key = (static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
    if (std::binary_search(seen.begin(), seen.end(), key))
        return;
    seen.insert(std::lower_bound(seen.begin(), seen.end(), key), key);
    links.push_back(FabricLink{a, b, Magnitude(points[b] - points[a])});
}

// Multi-source shortest paths from the fixed particles over the stretch links.
void ComputeTethers(FabricImpl& fabric, const std::vector<float>& invMasses, bool geodesic)
{
    const size_t count = fabric.m_RestPositions.size();
    fabric.m_TetherAnchors.assign(count, -1);
    fabric.m_TetherLengths.assign(count, 0.0f);
    std::vector<uint32_t> fixedParticles;
    for (uint32_t i = 0; i < count; ++i)
        if (invMasses[i] == 0.0f)
            fixedParticles.push_back(i);
    if (fixedParticles.empty())
        return;
    if (!geodesic)
    {
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t anchor : fixedParticles)
            {
                const float length = Magnitude(fabric.m_RestPositions[i] - fabric.m_RestPositions[anchor]);
                if (fabric.m_TetherAnchors[i] < 0 || length < fabric.m_TetherLengths[i])
                {
                    fabric.m_TetherAnchors[i] = static_cast<int32_t>(anchor);
                    fabric.m_TetherLengths[i] = length;
                }
            }
        return;
    }
    std::vector<std::vector<std::pair<uint32_t, float>>> neighbours(count);
    for (int phase = 0; phase < 2; ++phase)
        for (const FabricLink& link : fabric.m_Links[phase])
        {
            neighbours[link.first].push_back({link.second, link.restLength});
            neighbours[link.second].push_back({link.first, link.restLength});
        }
    typedef std::pair<float, uint32_t> Entry;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    std::vector<float> distance(count, INFINITY);
    for (uint32_t anchor : fixedParticles)
    {
        distance[anchor] = 0.0f;
        fabric.m_TetherAnchors[anchor] = static_cast<int32_t>(anchor);
        open.push({0.0f, anchor});
    }
    while (!open.empty())
    {
        const Entry entry = open.top();
        open.pop();
        if (entry.first > distance[entry.second])
            continue;
        for (const std::pair<uint32_t, float>& next : neighbours[entry.second])
        {
            const float through = entry.first + next.second;
            if (through < distance[next.first])
            {
                distance[next.first] = through;
                fabric.m_TetherAnchors[next.first] = fabric.m_TetherAnchors[entry.second];
                open.push({through, next.first});
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i)
        fabric.m_TetherLengths[i] = fabric.m_TetherAnchors[i] >= 0 ? distance[i] : 0.0f;
}

class ClothImpl;

class ClothSceneImpl final : public KitClothScene, public KitAllocated
{
public:
    explicit ClothSceneImpl(const KitClothSceneDesc& desc);
    ~ClothSceneImpl() override;
    void release() override;
    void setGravity(const Vector3f& gravity) override { m_Gravity = gravity; }
    Vector3f getGravity() const override { return m_Gravity; }
    bool addActor(KitCloth& cloth) override;
    void removeActor(KitCloth& cloth) override;
    uint32_t getNbActors() const override { return static_cast<uint32_t>(m_Cloths.size()); }
    uint32_t getActors(KitCloth** buffer, uint32_t size, uint32_t start) const override;
    bool simulate(float dt, LightCpuTask* completion) override;
    bool fetchResults(bool block) override;

    btBroadphaseInterface& GetBroadphase() { return m_Broadphase; }
    btDispatcher& GetDispatcher() { return m_Dispatcher; }
    void RunStep();

private:
    class StepTask final : public LightCpuTask
    {
    public:
        explicit StepTask(ClothSceneImpl& scene) : m_Scene(scene) {}
        void run() override { m_Scene.RunStep(); }
        const char* getName() const override { return "PhysicsKit.ClothStep"; }
        void release() override
        {
            LightCpuTask::release();
            m_Scene.m_StepDone.store(true, std::memory_order_release);
        }

    private:
        ClothSceneImpl& m_Scene;
    };

    // The soft-rigid world owns the soft bodies' broad phase; its cloths are stepped by the kit.
    btSoftBodyRigidBodyCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btSoftRigidDynamicsWorld* m_World;

    Vector3f m_Gravity;
    CpuDispatcher* m_CpuDispatcher;
    std::vector<ClothImpl*> m_Cloths;
    StepTask m_StepTask;
    float m_StepDeltaTime;
    bool m_Simulating;
    std::atomic<bool> m_StepDone;
};

class ClothImpl final : public KitCloth, public KitAllocated
{
public:
    ClothImpl(const KitPose& pose, FabricImpl& fabric, const KitClothParticle* particles, uint32_t flags);
    ~ClothImpl() override;

    void release() override;
    KitClothFabric* getFabric() const override { return &m_Fabric; }
    uint32_t getNbParticles() const override { return m_Count; }
    KitClothParticleData* lockParticleData(bool forWriting) override;
    void setParticles(const KitClothParticle* current, const KitClothParticle* previous) override;
    void setTargetPose(const KitPose& pose) override { m_TargetPose = pose; }
    void setGlobalPose(const KitPose& pose) override { m_Pose = m_TargetPose = pose; }
    KitPose getGlobalPose() const override { return m_Pose; }
    void clearInterpolation() override { m_Pose = m_TargetPose; }
    void setMotionConstraints(const KitClothParticleMotionConstraint* constraints) override;
    bool getMotionConstraints(KitClothParticleMotionConstraint* out) const override;
    uint32_t getNbMotionConstraints() const override { return static_cast<uint32_t>(m_Motion.size()); }
    void setSeparationConstraints(const KitClothParticleSeparationConstraint* constraints) override;
    uint32_t getNbSeparationConstraints() const override { return static_cast<uint32_t>(m_Separation.size()); }
    void setCollisionSpheres(const KitClothCollisionSphere* spheres, uint32_t count) override;
    uint32_t getNbCollisionSpheres() const override { return static_cast<uint32_t>(m_Spheres.size()); }
    bool addCollisionCapsule(uint32_t first, uint32_t second) override;
    uint32_t getNbCollisionCapsules() const override { return static_cast<uint32_t>(m_Capsules.size()); }
    bool getCollisionCapsule(uint32_t index, uint32_t& first, uint32_t& second) const override
    {
        if (index >= m_Capsules.size())
            return false;
        first = m_Capsules[index].first;
        second = m_Capsules[index].second;
        return true;
    }
    void setVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount,
                             const Vector3f* weights) override;
    uint32_t getNbVirtualParticles() const override { return static_cast<uint32_t>(m_VirtualParticles.size()); }
    KitClothStretchConfig getStretchConfig(KitClothFabricPhaseType phase) const override
    {
        return m_StretchConfigs[static_cast<uint32_t>(phase)];
    }
    void setStretchConfig(KitClothFabricPhaseType phase, const KitClothStretchConfig& config) override;
    KitClothTetherConfig getTetherConfig() const override { return m_TetherConfig; }
    void setTetherConfig(const KitClothTetherConfig& config) override;
    void setDampingCoefficient(const Vector3f& damping) override { KeepFinite(m_Damping, damping); }
    Vector3f getDampingCoefficient() const override { return m_Damping; }
    void setLinearInertiaScale(const Vector3f& scale) override { KeepFinite(m_LinearInertia, scale); }
    void setAngularInertiaScale(const Vector3f& scale) override { KeepFinite(m_AngularInertia, scale); }
    Vector3f getLinearInertiaScale() const override { return m_LinearInertia; }
    void setFrictionCoefficient(float friction) override { KeepFinite(m_Friction, friction); }
    float getFrictionCoefficient() const override { return m_Friction; }
    void setCollisionMassScale(float scale) override { KeepFinite(m_CollisionMassScale, scale); }
    float getCollisionMassScale() const override { return m_CollisionMassScale; }
    void setSolverFrequency(float frequency) override { KeepFinite(m_SolverFrequency, frequency); }
    float getSolverFrequency() const override { return m_SolverFrequency; }
    void setSleepLinearVelocity(float velocity) override { KeepFinite(m_SleepVelocity, velocity); }
    float getSleepLinearVelocity() const override { return m_SleepVelocity; }
    void setClothFlag(KitClothFlag flag, bool value) override
    {
        m_Flags = value ? (m_Flags | flag) : (m_Flags & ~static_cast<uint32_t>(flag));
    }
    uint32_t getClothFlags() const override { return m_Flags; }
    void setExternalAcceleration(const Vector3f& acceleration) override
    {
        KeepFinite(m_ExternalAcceleration, acceleration);
    }
    Vector3f getExternalAcceleration() const override { return m_ExternalAcceleration; }
    void setGravityDisabled(bool disabled) override { m_GravityDisabled = disabled; }
    bool isGravityDisabled() const override { return m_GravityDisabled; }
    KitBounds getWorldBounds(float inflation) const override;
    bool isSleeping() const override { return m_Sleeping; }
    void putToSleep() override { m_Sleeping = true; }
    void wakeUp() override
    {
        m_Sleeping = false;
        m_SleepTimer = 0.0f;
    }
    KitClothScene* getScene() const override { return m_Scene; }

    btSoftBody& GetBody() { return *m_Body; }
    // The soft body reports its bounds to the broad phase of the world it is in.
    void SetScene(ClothSceneImpl* scene)
    {
        m_Scene = scene;
        m_WorldInfo.m_broadphase = scene != nullptr ? &scene->GetBroadphase() : nullptr;
        m_WorldInfo.m_dispatcher = scene != nullptr ? &scene->GetDispatcher() : nullptr;
    }
    void Step(float dt, const Vector3f& sceneGravity);

private:
    class ParticleData final : public KitClothParticleData
    {
    public:
        void unlock() override { m_Cloth->UnlockParticleData(); }
        ClothImpl* m_Cloth = nullptr;
    };
    struct VirtualParticle
    {
        uint32_t particles[3];
        uint32_t weight;
    };

    static void KeepFinite(float& stored, float value)
    {
        if (std::isfinite(value))
            stored = value;
    }
    static void KeepFinite(Vector3f& stored, const Vector3f& value)
    {
        if (IsFiniteVector(value))
            stored = value;
    }
    void UnlockParticleData();
    void RefreshLinkConstants();
    void MoveFrameToTarget();
    void SolveIteration(float sphereBlend);
    void ApplyTethers();
    void ApplyMotionAndSeparation();
    // The push that takes point out of every collision shape (zero when it touches none).
    btVector3 CollisionPush(const btVector3& point, float sphereBlend) const;
    KitClothCollisionSphere SphereAt(uint32_t index, float blend) const;
    void ApplyCollisions(float sphereBlend);
    void UpdateSleep(float dt);

    FabricImpl& m_Fabric;
    uint32_t m_Count;
    ClothSceneImpl* m_Scene;
    btSoftBodyWorldInfo m_WorldInfo;
    btSoftBody* m_Body;
    // One material per phase: vertical, horizontal, bending.
    btSoftBody::Material* m_Materials[3];

    KitPose m_Pose;
    KitPose m_TargetPose;
    std::vector<KitClothParticleMotionConstraint> m_Motion;
    std::vector<KitClothParticleSeparationConstraint> m_Separation;
    // The spheres of the step before, so that moving spheres sweep over the iterations.
    std::vector<KitClothCollisionSphere> m_Spheres;
    std::vector<KitClothCollisionSphere> m_PreviousSpheres;
    std::vector<std::pair<uint32_t, uint32_t>> m_Capsules;
    std::vector<VirtualParticle> m_VirtualParticles;
    std::vector<Vector3f> m_VirtualWeights;

    KitClothStretchConfig m_StretchConfigs[3];
    KitClothTetherConfig m_TetherConfig;
    Vector3f m_Damping;
    Vector3f m_LinearInertia;
    Vector3f m_AngularInertia;
    Vector3f m_ExternalAcceleration;
    float m_Friction;
    float m_CollisionMassScale;
    float m_SolverFrequency;
    float m_SleepVelocity;
    float m_SleepTimer;
    float m_LastDeltaTime;
    uint32_t m_Flags;
    bool m_GravityDisabled;
    bool m_Sleeping;

    ParticleData m_Lock;
    std::vector<KitClothParticle> m_LockedCurrent;
    std::vector<KitClothParticle> m_LockedPrevious;
    bool m_Locked;
    bool m_LockedForWriting;
};

ClothImpl::ClothImpl(const KitPose& pose, FabricImpl& fabric, const KitClothParticle* particles, uint32_t flags)
    : m_Fabric(fabric), m_Count(fabric.getNbParticles()), m_Scene(nullptr), m_Body(nullptr), m_Pose(pose),
      m_TargetPose(pose), m_Damping(0.0f, 0.0f, 0.0f), m_LinearInertia(1.0f, 1.0f, 1.0f),
      m_AngularInertia(1.0f, 1.0f, 1.0f), m_ExternalAcceleration(0.0f, 0.0f, 0.0f), m_Friction(0.0f),
      m_CollisionMassScale(0.0f), m_SolverFrequency(60.0f), m_SleepVelocity(0.0f), m_SleepTimer(0.0f),
      m_LastDeltaTime(0.0f), m_Flags(flags), m_GravityDisabled(false), m_Sleeping(false), m_Locked(false),
      m_LockedForWriting(false)
{
    m_WorldInfo.m_gravity.setValue(0.0f, 0.0f, 0.0f);
    m_WorldInfo.m_sparsesdf.Initialize();
    std::vector<btVector3> positions(m_Count);
    std::vector<btScalar> masses(m_Count);
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        positions[i] = ToBt(fabric.m_RestPositions[i]);
        masses[i] = particles[i].invWeight > 0.0f ? 1.0f / particles[i].invWeight : 0.0f;
    }
    m_Body = new btSoftBody(&m_WorldInfo, static_cast<int>(m_Count), positions.data(), masses.data());
    m_Body->m_materials[0]->m_kLST = 1.0f;
    m_Materials[0] = m_Body->m_materials[0];
    m_Materials[1] = m_Body->appendMaterial();
    m_Materials[2] = m_Body->appendMaterial();
    for (int phase = 0; phase < 3; ++phase)
    {
        m_Materials[phase]->m_kLST = 1.0f;
        for (const FabricLink& link : fabric.m_Links[phase])
        {
            m_Body->appendLink(static_cast<int>(link.first), static_cast<int>(link.second), m_Materials[phase], false);
            btSoftBody::Link& added = m_Body->m_links[m_Body->m_links.size() - 1];
            added.m_rl = link.restLength;
            added.m_c1 = link.restLength * link.restLength;
        }
    }
    // The rest lengths are the fabric's: the soft body must not take them again from the particles.
    m_Body->m_bUpdateRtCst = false;
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        btSoftBody::Node& node = m_Body->m_nodes[static_cast<int>(i)];
        node.m_x = node.m_q = ToBt(particles[i].pos);
        node.m_v.setZero();
    }
    RefreshLinkConstants();
    m_Lock.m_Cloth = this;
}

ClothImpl::~ClothImpl()
{
    delete m_Body;
}

void ClothImpl::release()
{
    if (m_Scene != nullptr)
        m_Scene->removeActor(*this);
    delete this;
}

void ClothImpl::RefreshLinkConstants()
{
    for (int phase = 0; phase < 3; ++phase)
        m_Materials[phase]->m_kLST = std::max(kMinimumLinkStiffness, m_StretchConfigs[phase].stiffness);
    m_Body->updateLinkConstants();
}

KitClothParticleData* ClothImpl::lockParticleData(bool forWriting)
{
    if (m_Locked)
        return nullptr;
    m_Locked = true;
    m_LockedForWriting = forWriting;
    m_LockedCurrent.resize(m_Count);
    m_LockedPrevious.resize(m_Count);
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        const btSoftBody::Node& node = m_Body->m_nodes[static_cast<int>(i)];
        m_LockedCurrent[i] = KitClothParticle{FromBt(node.m_x), node.m_im};
        m_LockedPrevious[i] = KitClothParticle{FromBt(node.m_q), node.m_im};
    }
    m_Lock.particles = m_LockedCurrent.data();
    m_Lock.previousParticles = m_LockedPrevious.data();
    return &m_Lock;
}

void ClothImpl::UnlockParticleData()
{
    if (!m_Locked)
        return;
    m_Locked = false;
    if (m_LockedForWriting)
        setParticles(m_LockedCurrent.data(), m_LockedPrevious.data());
}

void ClothImpl::setParticles(const KitClothParticle* current, const KitClothParticle* previous)
{
    if (current == nullptr)
        return;
    bool weightsChanged = false;
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        btSoftBody::Node& node = m_Body->m_nodes[static_cast<int>(i)];
        const KitClothParticle& before = previous != nullptr ? previous[i] : current[i];
        node.m_x = ToBt(current[i].pos);
        node.m_q = ToBt(before.pos);
        node.m_v = m_LastDeltaTime > 0.0f ? (node.m_x - node.m_q) / m_LastDeltaTime : btVector3(0, 0, 0);
        const float weight = current[i].invWeight > 0.0f ? current[i].invWeight : 0.0f;
        if (weight != node.m_im)
        {
            node.m_im = weight;
            weightsChanged = true;
        }
    }
    if (weightsChanged)
        RefreshLinkConstants();
}

void ClothImpl::setMotionConstraints(const KitClothParticleMotionConstraint* constraints)
{
    if (constraints == nullptr)
        m_Motion.clear();
    else
        m_Motion.assign(constraints, constraints + m_Count);
}

bool ClothImpl::getMotionConstraints(KitClothParticleMotionConstraint* out) const
{
    if (m_Motion.empty() || out == nullptr)
        return false;
    std::copy(m_Motion.begin(), m_Motion.end(), out);
    return true;
}

void ClothImpl::setSeparationConstraints(const KitClothParticleSeparationConstraint* constraints)
{
    if (constraints == nullptr)
        m_Separation.clear();
    else
        m_Separation.assign(constraints, constraints + m_Count);
}

void ClothImpl::setCollisionSpheres(const KitClothCollisionSphere* spheres, uint32_t count)
{
    m_Spheres.assign(spheres, spheres + (spheres != nullptr ? count : 0));
    m_Capsules.erase(std::remove_if(m_Capsules.begin(), m_Capsules.end(),
                                    [&](const std::pair<uint32_t, uint32_t>& capsule) {
                                        return capsule.first >= m_Spheres.size() || capsule.second >= m_Spheres.size();
                                    }),
                     m_Capsules.end());
}

bool ClothImpl::addCollisionCapsule(uint32_t first, uint32_t second)
{
    if (first >= m_Spheres.size() || second >= m_Spheres.size() || first == second)
        return false;
    m_Capsules.push_back({first, second});
    return true;
}

void ClothImpl::setVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount,
                                    const Vector3f* weights)
{
    m_VirtualParticles.clear();
    m_VirtualWeights.assign(weights, weights + (weights != nullptr ? weightCount : 0));
    if (indices == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t* entry = indices + 4 * i;
        if (entry[0] >= m_Count || entry[1] >= m_Count || entry[2] >= m_Count || entry[3] >= m_VirtualWeights.size())
            continue;
        m_VirtualParticles.push_back(VirtualParticle{{entry[0], entry[1], entry[2]}, entry[3]});
    }
}

void ClothImpl::setStretchConfig(KitClothFabricPhaseType phase, const KitClothStretchConfig& config)
{
    const uint32_t index = static_cast<uint32_t>(phase);
    if (index > 2)
        return;
    KitClothStretchConfig& stored = m_StretchConfigs[index];
    KeepFinite(stored.stiffness, config.stiffness);
    KeepFinite(stored.stiffnessMultiplier, config.stiffnessMultiplier);
    KeepFinite(stored.compressionLimit, config.compressionLimit);
    KeepFinite(stored.stretchLimit, config.stretchLimit);
    RefreshLinkConstants();
}

void ClothImpl::setTetherConfig(const KitClothTetherConfig& config)
{
    KeepFinite(m_TetherConfig.stiffness, config.stiffness);
    KeepFinite(m_TetherConfig.stretchLimit, config.stretchLimit);
}

KitBounds ClothImpl::getWorldBounds(float inflation) const
{
    KitBounds bounds{m_Pose.p, m_Pose.p};
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        const Vector3f world = m_Pose.transform(FromBt(m_Body->m_nodes[static_cast<int>(i)].m_x));
        if (i == 0)
            bounds.minimum = bounds.maximum = world;
        bounds.minimum = Vector3f(std::min(bounds.minimum.x, world.x), std::min(bounds.minimum.y, world.y),
                                  std::min(bounds.minimum.z, world.z));
        bounds.maximum = Vector3f(std::max(bounds.maximum.x, world.x), std::max(bounds.maximum.y, world.y),
                                  std::max(bounds.maximum.z, world.z));
    }
    const Vector3f grow(inflation, inflation, inflation);
    bounds.minimum = bounds.minimum - grow;
    bounds.maximum = bounds.maximum + grow;
    return bounds;
}

void ClothImpl::Step(float dt, const Vector3f& sceneGravity)
{
    MoveFrameToTarget();
    if (m_Sleeping || m_Count == 0)
        return;
    const Quaternionf toLocal = Conjugate(m_Pose.q);
    const Vector3f gravity = m_GravityDisabled ? Vector3f(0.0f, 0.0f, 0.0f) : sceneGravity;
    m_WorldInfo.m_gravity = ToBt(RotateInFrame(toLocal, gravity + m_ExternalAcceleration));
    m_Body->predictMotion(dt);

    const int iterations = std::max(1, static_cast<int>(std::floor(m_SolverFrequency * dt + 0.5f)));
    const bool sweep = m_PreviousSpheres.size() == m_Spheres.size();
    for (int iteration = 0; iteration < iterations; ++iteration)
        SolveIteration(sweep ? static_cast<float>(iteration + 1) / static_cast<float>(iterations) : 1.0f);
    m_PreviousSpheres = m_Spheres;

    const btVector3 keep(1.0f - m_Damping.x, 1.0f - m_Damping.y, 1.0f - m_Damping.z);
    const float inverseStep = 1.0f / dt;
    for (int i = 0; i < m_Body->m_nodes.size(); ++i)
    {
        btSoftBody::Node& node = m_Body->m_nodes[i];
        node.m_v = (node.m_x - node.m_q) * inverseStep * keep;
    }
    m_LastDeltaTime = dt;
    UpdateSleep(dt);
}

void ClothImpl::MoveFrameToTarget()
{
    const KitPose from = m_Pose;
    const KitPose to = m_TargetPose;
    m_Pose = m_TargetPose;
    if (from.p == to.p && from.q == to.q)
        return;
    // Positions kept in the world (inertia 1) or carried with the frame (inertia 0).
    const KitPose change = to.getInverse().transform(from);
    const float angular = (m_AngularInertia.x + m_AngularInertia.y + m_AngularInertia.z) / 3.0f;
    for (int i = 0; i < m_Body->m_nodes.size(); ++i)
    {
        btSoftBody::Node& node = m_Body->m_nodes[i];
        const Vector3f x = FromBt(node.m_x);
        const Vector3f q = FromBt(node.m_q);
        const Vector3f keptX = change.transform(x);
        const Vector3f keptQ = change.transform(q);
        node.m_x = ToBt(x + Scale(keptX - x, m_LinearInertia));
        node.m_q = ToBt(q + Scale(keptQ - q, m_LinearInertia));
        const Vector3f v = FromBt(node.m_v);
        node.m_v = ToBt(v + (RotateInFrame(change.q, v) - v) * angular);
    }
}

void ClothImpl::SolveIteration(float sphereBlend)
{
    btSoftBody::PSolve_Links(m_Body, 1.0f, 0.0f);
    ApplyTethers();
    ApplyCollisions(sphereBlend);
    ApplyMotionAndSeparation();
}

void ClothImpl::ApplyTethers()
{
    if (m_TetherConfig.stiffness <= 0.0f || m_Fabric.m_TetherAnchors.empty())
        return;
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        const int32_t anchor = m_Fabric.m_TetherAnchors[i];
        btSoftBody::Node& node = m_Body->m_nodes[static_cast<int>(i)];
        if (anchor < 0 || static_cast<uint32_t>(anchor) == i || node.m_im <= 0.0f)
            continue;
        const btVector3 toParticle = node.m_x - m_Body->m_nodes[anchor].m_x;
        const float length = toParticle.length();
        const float limit = m_Fabric.m_TetherLengths[i] * m_TetherConfig.stretchLimit;
        if (length > limit && length > 0.0f)
            node.m_x -= toParticle * ((length - limit) / length * m_TetherConfig.stiffness);
    }
}

// Motion constraints hold fixed particles too: that is how pinned particles follow their pose.
void ClothImpl::ApplyMotionAndSeparation()
{
    for (uint32_t i = 0; i < m_Motion.size(); ++i)
    {
        btSoftBody::Node& node = m_Body->m_nodes[static_cast<int>(i)];
        const btVector3 centre = ToBt(m_Motion[i].pos);
        const float radius = std::max(0.0f, m_Motion[i].radius);
        const btVector3 offset = node.m_x - centre;
        const float length = offset.length();
        if (length > radius)
            node.m_x = centre + offset * (radius / length);
    }
    for (uint32_t i = 0; i < m_Separation.size(); ++i)
    {
        btSoftBody::Node& node = m_Body->m_nodes[static_cast<int>(i)];
        if (node.m_im <= 0.0f)
            continue;
        const btVector3 centre = ToBt(m_Separation[i].pos);
        const btVector3 offset = node.m_x - centre;
        const float length = offset.length();
        if (length < m_Separation[i].radius && length > 0.0f)
            node.m_x = centre + offset * (m_Separation[i].radius / length);
    }
}

KitClothCollisionSphere ClothImpl::SphereAt(uint32_t index, float blend) const
{
    const KitClothCollisionSphere& now = m_Spheres[index];
    if (blend >= 1.0f)
        return now;
    const KitClothCollisionSphere& before = m_PreviousSpheres[index];
    return KitClothCollisionSphere{Lerp(before.pos, now.pos, blend), before.radius + (now.radius - before.radius) * blend};
}

btVector3 ClothImpl::CollisionPush(const btVector3& point, float sphereBlend) const
{
    btVector3 push(0.0f, 0.0f, 0.0f);
    const btVector3 at = point;
    auto pushOut = [&](const btVector3& centre, float radius) {
        const btVector3 offset = at + push - centre;
        const float length = offset.length();
        if (length < radius && length > 1e-12f)
            push += offset * ((radius - length) / length);
    };
    for (uint32_t i = 0; i < m_Spheres.size(); ++i)
    {
        const KitClothCollisionSphere sphere = SphereAt(i, sphereBlend);
        pushOut(ToBt(sphere.pos), sphere.radius);
    }
    for (const std::pair<uint32_t, uint32_t>& capsule : m_Capsules)
    {
        const KitClothCollisionSphere a = SphereAt(capsule.first, sphereBlend);
        const KitClothCollisionSphere b = SphereAt(capsule.second, sphereBlend);
        const btVector3 start = ToBt(a.pos);
        const btVector3 axis = ToBt(b.pos) - start;
        const float lengthSquared = axis.length2();
        float t = lengthSquared > 0.0f ? (at + push - start).dot(axis) / lengthSquared : 0.0f;
        t = std::min(1.0f, std::max(0.0f, t));
        pushOut(start + axis * t, a.radius + (b.radius - a.radius) * t);
    }
    return push;
}

void ClothImpl::ApplyCollisions(float sphereBlend)
{
    if (m_Spheres.empty())
        return;
    for (int i = 0; i < m_Body->m_nodes.size(); ++i)
    {
        btSoftBody::Node& node = m_Body->m_nodes[i];
        if (node.m_im <= 0.0f)
            continue;
        const btVector3 push = CollisionPush(node.m_x, sphereBlend);
        const float pushLength = push.length();
        if (pushLength == 0.0f)
            continue;
        node.m_x += push;
        // Friction takes away the part of this step's motion that slides along the surface.
        const btVector3 normal = push / pushLength;
        btVector3 motion = node.m_x - node.m_q;
        const btVector3 tangential = motion - normal * motion.dot(normal);
        node.m_x -= tangential * m_Friction;
    }
    for (const VirtualParticle& virtualParticle : m_VirtualParticles)
    {
        const Vector3f& weight = m_VirtualWeights[virtualParticle.weight];
        btSoftBody::Node* nodes[3];
        const float weights[3] = {weight.x, weight.y, weight.z};
        btVector3 point(0.0f, 0.0f, 0.0f);
        float weightSquares = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            nodes[k] = &m_Body->m_nodes[static_cast<int>(virtualParticle.particles[k])];
            point += nodes[k]->m_x * weights[k];
            if (nodes[k]->m_im > 0.0f)
                weightSquares += weights[k] * weights[k];
        }
        if (weightSquares <= 0.0f)
            continue;
        const btVector3 push = CollisionPush(point, sphereBlend);
        if (push.length2() == 0.0f)
            continue;
        for (int k = 0; k < 3; ++k)
            if (nodes[k]->m_im > 0.0f)
                nodes[k]->m_x += push * (weights[k] / weightSquares);
    }
}

void ClothImpl::UpdateSleep(float dt)
{
    float fastest = 0.0f;
    for (int i = 0; i < m_Body->m_nodes.size(); ++i)
        fastest = std::max(fastest, m_Body->m_nodes[i].m_v.length());
    if (fastest < m_SleepVelocity)
    {
        m_SleepTimer += dt;
        if (m_SleepTimer >= kSleepAfterSeconds)
            m_Sleeping = true;
    }
    else
    {
        m_SleepTimer = 0.0f;
    }
}

ClothSceneImpl::ClothSceneImpl(const KitClothSceneDesc& desc)
    : m_Configuration(Detail::KitCollisionConstructionInfo()), m_Dispatcher(&m_Configuration), m_Gravity(desc.gravity),
      m_CpuDispatcher(desc.cpuDispatcher),
      m_StepTask(*this), m_StepDeltaTime(0.0f), m_Simulating(false), m_StepDone(true)
{
    m_World = new btSoftRigidDynamicsWorld(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration);
}

ClothSceneImpl::~ClothSceneImpl()
{
    delete m_World;
}

void ClothSceneImpl::release()
{
    fetchResults(true);
    while (!m_Cloths.empty())
        removeActor(*m_Cloths.back());
    delete this;
}

bool ClothSceneImpl::addActor(KitCloth& cloth)
{
    ClothImpl& impl = static_cast<ClothImpl&>(cloth);
    if (impl.getScene() != nullptr)
        return false;
    impl.SetScene(this);
    m_Cloths.push_back(&impl);
    m_World->addSoftBody(&impl.GetBody());
    return true;
}

void ClothSceneImpl::removeActor(KitCloth& cloth)
{
    ClothImpl& impl = static_cast<ClothImpl&>(cloth);
    std::vector<ClothImpl*>::iterator found = std::find(m_Cloths.begin(), m_Cloths.end(), &impl);
    if (found == m_Cloths.end())
        return;
    m_World->removeSoftBody(&impl.GetBody());
    m_Cloths.erase(found);
    impl.SetScene(nullptr);
}

uint32_t ClothSceneImpl::getActors(KitCloth** buffer, uint32_t size, uint32_t start) const
{
    uint32_t written = 0;
    for (uint32_t i = start; i < m_Cloths.size() && written < size; ++i)
        buffer[written++] = m_Cloths[i];
    return written;
}

bool ClothSceneImpl::simulate(float dt, LightCpuTask* completion)
{
    if (m_Simulating || !std::isfinite(dt) || !(dt > 0.0f))
        return false;
    m_Simulating = true;
    m_StepDone.store(false, std::memory_order_relaxed);
    m_StepDeltaTime = dt;
    m_StepTask.setContinuation(completion);
    if (m_CpuDispatcher == nullptr || m_CpuDispatcher->getWorkerCount() == 0)
    {
        m_StepTask.run();
        m_StepTask.release();
    }
    else
    {
        m_CpuDispatcher->submitTask(m_StepTask);
    }
    return true;
}

void ClothSceneImpl::RunStep()
{
    for (ClothImpl* cloth : m_Cloths)
        cloth->Step(m_StepDeltaTime, m_Gravity);
}

bool ClothSceneImpl::fetchResults(bool block)
{
    if (!m_Simulating)
        return true;
    if (block)
        while (!m_StepDone.load(std::memory_order_acquire))
            sched_yield();
    if (!m_StepDone.load(std::memory_order_acquire))
        return false;
    m_Simulating = false;
    return true;
}

} // namespace

void KitRegisterCloth(KitSdk& sdk)
{
    static_cast<Detail::SdkImpl&>(sdk).m_ClothRegistered = true;
}

bool KitIsClothRegistered()
{
    return Detail::CurrentSdk() != nullptr && Detail::CurrentSdk()->m_ClothRegistered;
}

KitClothFabric* KitClothFabricCreate(const KitClothMeshDesc& desc, const Vector3f& gravityDirection,
                                     bool useGeodesicTether)
{
    if (!KitIsClothRegistered())
        return nullptr;
    if (desc.points.data == nullptr || desc.points.count == 0 || desc.points.stride < sizeof(Vector3f))
        return nullptr;
    FabricImpl* fabric = new FabricImpl();
    const uint32_t count = desc.points.count;
    fabric->m_RestPositions.resize(count);
    std::vector<float> invMasses(count, 1.0f);
    for (uint32_t i = 0; i < count; ++i)
    {
        fabric->m_RestPositions[i] =
            *reinterpret_cast<const Vector3f*>(static_cast<const uint8_t*>(desc.points.data) + i * desc.points.stride);
        if (desc.invMasses.data != nullptr && i < desc.invMasses.count)
            invMasses[i] =
                *reinterpret_cast<const float*>(static_cast<const uint8_t*>(desc.invMasses.data) + i * desc.invMasses.stride);
        if (!IsFiniteVector(fabric->m_RestPositions[i]))
        {
            fabric->release();
            return nullptr;
        }
    }
    for (uint32_t t = 0; t < desc.triangles.count; ++t)
        for (uint32_t corner = 0; corner < 3; ++corner)
        {
            const uint32_t index = ReadIndex(desc, t, corner);
            if (index >= count)
            {
                fabric->release();
                return nullptr;
            }
            fabric->m_Triangles.push_back(index);
        }

    const float gravityLength = Magnitude(gravityDirection);
    const Vector3f down = gravityLength > 0.0f ? gravityDirection / gravityLength : Vector3f(0.0f, -1.0f, 0.0f);
    std::vector<uint64_t> seen;
    std::vector<std::vector<uint32_t>> neighbours(count);
    const std::vector<Vector3f>& points = fabric->m_RestPositions;
    for (size_t t = 0; t + 2 < fabric->m_Triangles.size(); t += 3)
        for (int edge = 0; edge < 3; ++edge)
        {
            const uint32_t a = fabric->m_Triangles[t + edge];
            const uint32_t b = fabric->m_Triangles[t + (edge + 1) % 3];
            if (a == b)
                continue;
            const Vector3f along = points[b] - points[a];
            const float length = Magnitude(along);
            const bool vertical = length > 0.0f && std::fabs(Dot(along, down)) > length * kVerticalCosine;
            const size_t before = seen.size();
            AddUniqueLink(fabric->m_Links[vertical ? 0 : 1], seen, a, b, points);
            if (seen.size() != before)
            {
                neighbours[a].push_back(b);
                neighbours[b].push_back(a);
            }
        }
    // Bending: particles two links apart that no stretch link joins.
    for (uint32_t a = 0; a < count; ++a)
        for (uint32_t middle : neighbours[a])
            for (uint32_t b : neighbours[middle])
                if (b > a)
                    AddUniqueLink(fabric->m_Links[2], seen, a, b, points);
    ComputeTethers(*fabric, invMasses, useGeodesicTether);
    return fabric;
}

KitCloth* KitCreateCloth(const KitPose& pose, KitClothFabric& fabric, const KitClothParticle* particles, uint32_t flags)
{
    if (!KitIsClothRegistered() || particles == nullptr || !pose.isValid())
        return nullptr;
    return new ClothImpl(pose, static_cast<FabricImpl&>(fabric), particles, flags);
}

KitClothScene* KitCreateClothScene(const KitClothSceneDesc& desc)
{
    if (!KitIsClothRegistered())
        return nullptr;
    return new ClothSceneImpl(desc);
}

} // namespace PhysicsKit
