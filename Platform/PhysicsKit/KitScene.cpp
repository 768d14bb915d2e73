// The scene: the solver's world, the step as a task whose per-body stages spread over the
// dispatcher's workers, the narrow phase one shape pair at a time
// (filtered once per new pair and again after a filter write), and the step's events from the
// touch states of this step and the last.
#include "Platform/PhysicsKit/KitInternal.h"

#include <sched.h>

#include <new>

namespace PhysicsKit
{
namespace Detail
{
namespace
{
template<class T, class... Arguments>
T* Make(Arguments&&... arguments)
{
    void* storage = Allocate(sizeof(T), "PhysicsKit.Scene", __FILE__, __LINE__);
    return ::new (storage) T(static_cast<Arguments&&>(arguments)...);
}

// Enough for a small scene's touching pairs without a single allocation in its steps.
constexpr int kContactManifoldPoolSize = 256;
constexpr int kPairAlgorithmPoolSize = 256;

template<class T>
void Destroy(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    Free(object);
}

void KitNearCallback(btBroadphasePair& pair, btCollisionDispatcher&, const btDispatcherInfo& info)
{
    const btCollisionObject* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const btCollisionObject* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    ActorCore* coreA = static_cast<ActorCore*>(a->getUserPointer());
    ActorCore* coreB = static_cast<ActorCore*>(b->getUserPointer());
    if (coreA == nullptr || coreB == nullptr || coreA->m_Scene == nullptr)
        return;
    SceneImpl& scene = *coreA->m_Scene;
    scene.PrefetchAhead(pair);
    scene.ProcessBodyPair(*coreA, *coreB, pair, info);
}

void BeforeStepTick(btDynamicsWorld* world, btScalar dt)
{
    static_cast<SceneImpl*>(world->getWorldUserInfo())->ActorsBeforeStep(dt);
}

void AfterStepTick(btDynamicsWorld* world, btScalar)
{
    static_cast<SceneImpl*>(world->getWorldUserInfo())->CheckJointBreaks();
    static_cast<SceneImpl*>(world->getWorldUserInfo())->CollectStepEvents();
}

void FreeAlgorithm(btCollisionDispatcher& dispatcher, ShapePair& pair)
{
    if (pair.algorithm == nullptr)
        return;
    pair.algorithm->~btCollisionAlgorithm();
    dispatcher.freeCollisionAlgorithm(pair.algorithm);
    pair.algorithm = nullptr;
}

bool IsTriggerShape(const ShapeImpl& shape)
{
    return (shape.m_Flags & kShapeTrigger) != 0;
}

bool HasTriggerShape(const ActorCore& actor)
{
    for (int i = 0; i < actor.m_Shapes.size(); ++i)
    {
        if (IsTriggerShape(*actor.m_Shapes[i]))
            return true;
    }
    return false;
}

const ActorCore* CoreOfProxy(const btBroadphaseProxy& proxy)
{
    const btCollisionObject* body = static_cast<const btCollisionObject*>(proxy.m_clientObject);
    return body != nullptr ? static_cast<const ActorCore*>(body->getUserPointer()) : nullptr;
}

void WaitFor(const std::atomic<bool>& flag)
{
    while (!flag.load(std::memory_order_acquire))
        sched_yield();
}
} // namespace

bool PairAdmission::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    if ((proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) != 0 &&
        (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) != 0)
        return true;
    const ActorCore* a = CoreOfProxy(*proxy0);
    const ActorCore* b = CoreOfProxy(*proxy1);
    return a != nullptr && b != nullptr && a->m_ShapeCount > 0 && b->m_ShapeCount > 0 &&
           (HasTriggerShape(*a) || HasTriggerShape(*b));
}

SceneImpl::SceneImpl(SdkImpl& sdk, const KitSceneDesc& desc)
    : m_Sdk(sdk), m_Gravity(desc.gravity), m_BounceThreshold(desc.bounceThresholdVelocity), m_Flags(desc.flags),
      m_FilterShader(desc.filterShader), m_FilterShaderData(desc.filterShaderData),
      m_FilterShaderDataSize(desc.filterShaderDataSize), m_CpuDispatcher(desc.cpuDispatcher),
      m_EventCallback(desc.simulationEventCallback), m_StepTask(*this)
{
    m_Configuration = Make<btDefaultCollisionConfiguration>(KitCollisionConstructionInfo());
    m_Dispatcher = Make<btCollisionDispatcher>(m_Configuration);
    m_Dispatcher->setNearCallback(&KitNearCallback);
    m_Broadphase = Make<btDbvtBroadphase>();
    m_Broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&m_PairAdmission);
    m_Solver = Make<btSequentialImpulseConstraintSolver>();
    m_World = Make<KitWorld>(*this, m_Dispatcher, m_Broadphase, m_Solver, m_Configuration);
    for (BodyTask& task : m_BodyTasks)
        task.m_Scene = this;
    m_World->setGravity(ToBt(m_Gravity));
    m_World->setInternalTickCallback(&BeforeStepTick, this, true);
    m_World->setInternalTickCallback(&AfterStepTick, this, false);
    m_World->getSolverInfo().m_restitutionVelocityThreshold = m_BounceThreshold;
    // The solver's rest timer is process-wide; every scene asks for the same value.
    gDeactivationTime = desc.wakeCounterResetValue;
}

SceneImpl::~SceneImpl()
{
    for (int i = 0; i < m_Pairs.size(); ++i)
    {
        ShapePair* pair = *m_Pairs.getAtIndex(i);
        FreeAlgorithm(*m_Dispatcher, *pair);
        pair->~ShapePair();
    }
    m_Pairs.clear();
    for (int i = 0; i < m_PairChunks.size(); ++i)
        Free(m_PairChunks[i]);
    m_PairChunks.clear();
    Destroy(m_World);
    Destroy(m_Solver);
    Destroy(m_Broadphase);
    Destroy(m_Dispatcher);
    Destroy(m_Configuration);
}

void SceneImpl::release()
{
    if (m_Simulating)
    {
        WaitFor(m_StepDone);
        m_Simulating = false;
    }
    while (m_Actors.size() > 0)
        removeActor(m_Actors[m_Actors.size() - 1]->m_Owner, false);
    m_Sdk.RemoveScene(*this);
    delete this;
}

void SceneImpl::setGravity(const Vector3f& gravity)
{
    if (!IsFinite(gravity))
        return ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "KitScene::setGravity: not finite");
    m_Gravity = gravity;
    m_World->setGravity(ToBt(gravity));
    // The world gives the new gravity only to awake bodies; sleeping ones keep theirs otherwise.
    for (int i = 0; i < m_Actors.size(); ++i)
    {
        ActorCore& actor = *m_Actors[i];
        if (actor.IsSimulatedDynamic() && (actor.m_Body->getFlags() & BT_DISABLE_WORLD_GRAVITY) == 0)
            actor.m_Body->setGravity(ToBt(gravity));
    }
}

void SceneImpl::setBounceThresholdVelocity(float velocity)
{
    if (!IsFinite(velocity) || velocity < 0.0f)
        return;
    m_BounceThreshold = velocity;
    m_World->getSolverInfo().m_restitutionVelocityThreshold = velocity;
}

bool SceneImpl::addActor(KitRigidActor& actor)
{
    ActorCore* core = CoreOf(actor);
    if (core->m_Scene != nullptr)
        return false;
    core->m_Scene = this;
    core->m_SceneIndex = m_Actors.size();
    m_Actors.push_back(core);
    core->SyncWorldMembership();
    if (core->IsSimulatedDynamic())
        core->WakeUp();
    core->m_WasSleeping = false;
    return true;
}

void SceneImpl::removeActor(KitRigidActor& actor, bool wakeOnLostTouch)
{
    (void)wakeOnLostTouch;
    ActorCore* core = CoreOf(actor);
    if (core->m_Scene != this)
        return;
    for (int i = 0; i < core->m_Shapes.size(); ++i)
        EndPairsOfShape(*core->m_Shapes[i], true);
    core->JointsLeaveWorld();
    if (core->m_InWorld)
        m_World->removeRigidBody(core->m_Body);
    core->m_InWorld = false;
    const int index = core->m_SceneIndex;
    const int last = m_Actors.size() - 1;
    m_Actors[index] = m_Actors[last];
    m_Actors[index]->m_SceneIndex = index;
    m_Actors.pop_back();
    core->m_SceneIndex = -1;
    core->m_Scene = nullptr;
    core->SyncJoints();
}

uint32_t SceneImpl::getNbActors(uint32_t types) const
{
    uint32_t count = 0;
    for (int i = 0; i < m_Actors.size(); ++i)
    {
        if ((m_Actors[i]->m_Owner.getType() & types) != 0)
            ++count;
    }
    return count;
}

uint32_t SceneImpl::getActors(uint32_t types, KitRigidActor** buffer, uint32_t size, uint32_t start) const
{
    uint32_t seen = 0;
    uint32_t written = 0;
    for (int i = 0; i < m_Actors.size() && written < size; ++i)
    {
        if ((m_Actors[i]->m_Owner.getType() & types) == 0)
            continue;
        if (seen++ >= start)
            buffer[written++] = &m_Actors[i]->m_Owner;
    }
    return written;
}

void SceneImpl::getSimulationStatistics(KitSimulationStatistics& statistics) const
{
    statistics = KitSimulationStatistics();
    for (int i = 0; i < m_Actors.size(); ++i)
    {
        const ActorCore& actor = *m_Actors[i];
        if (!actor.IsDynamic())
        {
            ++statistics.nbStaticBodies;
            continue;
        }
        ++statistics.nbDynamicBodies;
        if (actor.m_Body->getActivationState() != ISLAND_SLEEPING)
            ++statistics.nbActiveDynamicBodies;
    }
    statistics.nbFilterShaderRuns = m_FilterRuns;
}

bool SceneImpl::simulate(float dt, LightCpuTask* completion)
{
    if (m_Simulating || !IsFinite(dt) || !(dt > 0.0f))
    {
        ReportError(kErrorInvalidOperation, __FILE__, __LINE__,
                    m_Simulating ? "simulate: a step is running" : "simulate: the time step must be positive");
        return false;
    }
    for (int i = 0; i < m_Actors.size(); ++i)
        m_Actors[i]->JoinBeforeStep();
    m_Simulating = true;
    m_StepDone.store(false, std::memory_order_relaxed);
    m_StepDeltaTime = dt;
    m_StepTask.setContinuation(completion);
    if (m_CpuDispatcher->getWorkerCount() == 0)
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

void SceneImpl::StepTask::release()
{
    // The completion runs first; the step counts as done only after this task's last touch of
    // itself, so that a waiting release or the next simulate never races the worker.
    LightCpuTask::release();
    m_Scene.m_StepDone.store(true, std::memory_order_release);
}

void SceneImpl::RunStep()
{
    uint32_t iterations = 4;
    for (int i = 0; i < m_Actors.size(); ++i)
    {
        const ActorCore& actor = *m_Actors[i];
        if (actor.IsSimulatedDynamic() && actor.m_PositionIterations > iterations)
            iterations = actor.m_PositionIterations;
    }
    m_World->getSolverInfo().m_numIterations = static_cast<int>(iterations);
    m_World->stepSimulation(m_StepDeltaTime, 0, m_StepDeltaTime);
}

btDefaultCollisionConstructionInfo KitCollisionConstructionInfo()
{
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = kContactManifoldPoolSize;
    info.m_defaultMaxCollisionAlgorithmPoolSize = kPairAlgorithmPoolSize;
    return info;
}

KitWorld::KitWorld(SceneImpl& scene, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                   btConstraintSolver* solver, btCollisionConfiguration* configuration)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_Scene(scene)
{
}

namespace
{
// The kit's drag law: each step of h divides a velocity by 1 + d h, the implicit step of
// dv/dt = -d v. Every finite drag d >= 0 slows a body and none stops it in one step, however
// large; over a second of short steps it keeps (1 + d h)^(-1/h), near e^-d while d h is small
// (the solver's own law, (1 - d)^h, would stop it dead at 1 and above). Linear and angular alike;
// gravity and forces come after, in the solve.
void ApplyDrag(btRigidBody& body, const ActorCore& actor, float dt)
{
    if (actor.m_LinearDrag > 0.0f)
        body.setLinearVelocity(body.getLinearVelocity() / (1.0f + actor.m_LinearDrag * dt));
    if (actor.m_AngularDrag > 0.0f)
        body.setAngularVelocity(body.getAngularVelocity() / (1.0f + actor.m_AngularDrag * dt));
}

// After the solve, so that no body turns faster than its limit in the pose the step integrates
// or in the velocity it reads afterwards: the magnitude is cut, the axis kept. Kinematic bodies,
// of no mass, are static to the solver and never in its list of moving bodies.
void HoldAngularVelocityLimit(btRigidBody& body, const ActorCore& actor)
{
    const btVector3 angular = body.getAngularVelocity();
    const btScalar limit = actor.m_MaxAngularVelocity;
    const btScalar squared = angular.length2();
    if (squared > limit * limit)
        body.setAngularVelocity(angular * (limit / btSqrt(squared)));
}

const ActorCore& BodyActor(const btRigidBody& body)
{
    return *static_cast<const ActorCore*>(body.getUserPointer());
}
} // namespace

void KitWorld::RunBodyStage(BodyStage stage, int begin, int end, float dt)
{
    if (begin >= end)
        return;
    btRigidBody** bodies = &m_nonStaticRigidBodies[0];
    for (int i = begin; i < end; ++i)
    {
        btRigidBody* body = bodies[i];
        if (stage == kStagePredict)
        {
            if (!body->isStaticOrKinematicObject())
            {
                ApplyDrag(*body, BodyActor(*body), dt);
                body->predictIntegratedTransform(dt, body->getInterpolationWorldTransform());
            }
            continue;
        }
        HoldAngularVelocityLimit(*body, BodyActor(*body));
        if (body->getCcdSquareMotionThreshold() == 0.0f)
        {
            // A continuous sweep walks the broad phase with its one shared stack: those bodies
            // wait for the stepping thread.
            integrateTransformsInternal(&bodies[i], 1, dt);
        }
    }
}

void KitWorld::predictUnconstraintMotion(btScalar timeStep)
{
    if (!m_Scene.SpreadBodyStage(kStagePredict, timeStep))
        RunBodyStage(kStagePredict, 0, m_nonStaticRigidBodies.size(), timeStep);
}

void KitWorld::integrateTransforms(btScalar timeStep)
{
    if (m_applySpeculativeContactRestitution || !m_Scene.SpreadBodyStage(kStageIntegrate, timeStep))
    {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            HoldAngularVelocityLimit(*m_nonStaticRigidBodies[i], BodyActor(*m_nonStaticRigidBodies[i]));
        btDiscreteDynamicsWorld::integrateTransforms(timeStep);
        return;
    }
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
    {
        if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0.0f)
            integrateTransformsInternal(&m_nonStaticRigidBodies[i], 1, timeStep);
    }
}

bool SceneImpl::SpreadBodyStage(KitWorld::BodyStage stage, float dt)
{
    const int bodies = m_World->NonStaticBodyCount();
    const int chunks = (bodies + kBodiesPerChunk - 1) / kBodiesPerChunk;
    int tasks = static_cast<int>(btMin<uint32_t>(m_CpuDispatcher->getWorkerCount(), kMaxBodyTasks));
    // The stepping thread takes chunks itself: one task fewer than chunks keeps every helper busy.
    tasks = btMin(tasks, chunks - 1);
    if (tasks <= 0)
        return false;
    m_Stage = stage;
    m_StageDeltaTime = dt;
    m_StageBodies = bodies;
    m_StageChunks = chunks;
    m_NextChunk.store(0, std::memory_order_relaxed);
    m_BodyTasksLeft.store(tasks, std::memory_order_relaxed);
    // The dispatcher's hand-over publishes the stage to the task's thread.
    for (int i = 0; i < tasks; ++i)
        m_CpuDispatcher->submitTask(m_BodyTasks[i]);
    RunBodyChunks();
    while (m_BodyTasksLeft.load(std::memory_order_acquire) != 0)
        sched_yield();
    return true;
}

void SceneImpl::RunBodyChunks()
{
    for (;;)
    {
        const int chunk = m_NextChunk.fetch_add(1, std::memory_order_relaxed);
        if (chunk >= m_StageChunks)
            return;
        const int begin = chunk * kBodiesPerChunk;
        m_World->RunBodyStage(m_Stage, begin, btMin(begin + kBodiesPerChunk, m_StageBodies), m_StageDeltaTime);
    }
}

void SceneImpl::BodyTask::release()
{
    // The last touch of the task: the stepping thread may end the stage and reuse it at once.
    LightCpuTask::release();
    m_Scene->m_BodyTasksLeft.fetch_sub(1, std::memory_order_release);
}

bool SceneImpl::checkResults(bool block)
{
    if (!m_Simulating)
        return true;
    if (block)
        WaitFor(m_StepDone);
    return m_StepDone.load(std::memory_order_acquire);
}

bool SceneImpl::fetchResults(bool block)
{
    if (!m_Simulating)
        return true;
    if (!checkResults(block))
        return false;
    m_Simulating = false;
    // Points went to their own array while the pairs grew: their addresses are final only now.
    for (int i = 0; i < m_ContactPairs.size(); ++i)
    {
        KitContactPair& pair = m_ContactPairs[i];
        pair.points = pair.contactCount > 0 ? &m_ContactPoints[static_cast<int>(m_ContactPointStarts[i])] : nullptr;
    }
    if (m_EventCallback != nullptr)
    {
        if (m_BrokenJoints.size() > 0)
            m_EventCallback->onConstraintBreak(&m_BrokenJoints[0], static_cast<uint32_t>(m_BrokenJoints.size()));
        if (m_WokenActors.size() > 0)
            m_EventCallback->onWake(&m_WokenActors[0], static_cast<uint32_t>(m_WokenActors.size()));
        if (m_SleepingActors.size() > 0)
            m_EventCallback->onSleep(&m_SleepingActors[0], static_cast<uint32_t>(m_SleepingActors.size()));
        if (m_TriggerPairs.size() > 0)
            m_EventCallback->onTrigger(&m_TriggerPairs[0], static_cast<uint32_t>(m_TriggerPairs.size()));
        for (int i = 0; i < m_ContactPairs.size(); ++i)
            m_EventCallback->onContact(m_ContactHeaders[i], &m_ContactPairs[i], 1);
    }
    m_ContactHeaders.resize(0);
    m_ContactPairs.resize(0);
    m_ContactPointStarts.resize(0);
    m_ContactPoints.resize(0);
    m_TriggerPairs.resize(0);
    m_WokenActors.resize(0);
    m_SleepingActors.resize(0);
    m_BrokenJoints.resize(0);
    return true;
}

void SceneImpl::ActorsBeforeStep(float dt)
{
    ++m_StepIndex;
    for (int i = 0; i < m_Actors.size(); ++i)
    {
        ActorCore& actor = *m_Actors[i];
        if (!actor.m_HasKinematicTarget)
        {
            if (actor.IsDynamic())
                actor.m_LinearVelocityBeforeStep = actor.m_Body->getLinearVelocity();
            continue;
        }
        actor.m_HasKinematicTarget = false;
        // The body reaches its target at the end of the step: its velocities carry it there.
        const btTransform from = actor.m_Body->getWorldTransform();
        const btTransform to = ToBt(actor.m_PendingKinematicTarget) * ToBt(actor.m_CMassLocalPose);
        btVector3 linear, angular;
        btTransformUtil::calculateVelocity(from, to, dt, linear, angular);
        actor.m_Body->setLinearVelocity(linear);
        actor.m_Body->setAngularVelocity(angular);
        actor.m_Body->setWorldTransform(to);
        actor.m_Body->setInterpolationWorldTransform(to);
        actor.m_LinearVelocityBeforeStep = linear;
    }
}

namespace
{
btTransform ChildWorldTransform(const ActorCore& actor, const ShapeImpl& shape)
{
    if (shape.m_ChildIdentity)
        return actor.m_Body->getWorldTransform();
    return actor.m_Body->getWorldTransform() * actor.m_Compound.getChildTransform(shape.m_ChildIndex);
}

// The field's triangles meet only a body reaching its surface: one sunk into the solid beneath
// gets a contact of its own, at its lowest point, pushing it straight back up.
void AddSolidDepthContact(const ShapeImpl& first, const btCollisionObjectWrapper& wrapper0, const ShapeImpl& second,
                          const btCollisionObjectWrapper& wrapper1, btManifoldResult& result)
{
    const bool fieldFirst = first.m_GeometryType == kGeometryHeightField;
    const ShapeImpl& field = fieldFirst ? first : second;
    const ShapeImpl& other = fieldFirst ? second : first;
    if (!other.m_CollisionShape->isConvex() || result.getPersistentManifold() == nullptr)
        return;
    const btCollisionObjectWrapper& fieldWrapper = fieldFirst ? wrapper0 : wrapper1;
    const btCollisionObjectWrapper& otherWrapper = fieldFirst ? wrapper1 : wrapper0;
    btVector3 surfacePoint, deepestPoint, up;
    float depth = 0.0f;
    if (!ConvexBelowHeightField(*static_cast<const btConvexShape*>(other.m_CollisionShape),
                                otherWrapper.getWorldTransform(), field.m_Geometry.heightField(),
                                fieldWrapper.getWorldTransform(), surfacePoint, deepestPoint, up, depth,
                                field.m_CollisionShape))
        return;
    // The normal and point belong to the manifold's second body, whichever order the pair has.
    if (result.getPersistentManifold()->getBody0() == otherWrapper.getCollisionObject())
        result.addContactPoint(up, surfacePoint, -depth);
    else
        result.addContactPoint(-up, deepestPoint, -depth);
    result.refreshContactPoints();
}
} // namespace

ShapePair* SceneImpl::FindOrCreatePair(ShapeImpl& a, ShapeImpl& b)
{
    const ShapePairKey key(a.m_SerialNumber, b.m_SerialNumber);
    if (ShapePair** found = m_Pairs.find(key))
        return *found;
    if (m_FreePairSlot < 0)
    {
        // Generations start at 1: a body pair's cleared word (0) names no slot.
        m_PairSlots.push_back(ShapePairSlot{nullptr, 1u, -1});
        m_FreePairSlot = m_PairSlots.size() - 1;
        if (m_FreePairSlot / kPairChunkSize >= m_PairChunks.size())
            m_PairChunks.push_back(static_cast<ShapePair*>(
                Allocate(sizeof(ShapePair) * kPairChunkSize, "PhysicsKit.ShapePairs", __FILE__, __LINE__)));
    }
    const int32_t index = m_FreePairSlot;
    ShapePairSlot& slot = m_PairSlots[index];
    m_FreePairSlot = slot.nextFree;
    ShapePair* pair = ::new (&m_PairChunks[index / kPairChunkSize][index % kPairChunkSize]) ShapePair();
    pair->slot = index;
    slot.pair = pair;
    pair->shapes[0] = a.m_SerialNumber < b.m_SerialNumber ? &a : &b;
    pair->shapes[1] = a.m_SerialNumber < b.m_SerialNumber ? &b : &a;
    // Versions that no shape has: the first meeting is filtered.
    pair->filterVersions[0] = pair->shapes[0]->m_FilterVersion - 1;
    pair->filterVersions[1] = pair->shapes[1]->m_FilterVersion - 1;
    m_Pairs.insert(key, pair);
    return pair;
}

namespace
{
// Asks for the cache lines of an object that the pair pass reads, not only its first one.
template<class T>
void PrefetchLines(const T* object, size_t bytes)
{
    const char* start = reinterpret_cast<const char*>(object);
    for (size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(start + offset);
}
} // namespace

void SceneImpl::PrefetchAhead(const btBroadphasePair& current) const
{
    // The solver walks its body pairs in array order, but the records they remember lie all over
    // memory: ask for each level of the chain a pair earlier than the next level needs it (the
    // slot five pairs on, the record four on, its shapes three on, their actors two on, the
    // actors' child poses and the solver shapes one on), so that no level waits on the one before.
    btOverlappingPairCache* cache = m_Broadphase->getOverlappingPairCache();
    const int count = cache->getNumOverlappingPairs();
    const btBroadphasePair* pairs = cache->getOverlappingPairArrayPtr();
    const ptrdiff_t index = count > 0 ? &current - pairs : -1;
    if (index < 0 || index >= count)
        return;
    const auto rememberedPair = [&](ptrdiff_t ahead) -> const ShapePair* {
        if (index + ahead >= count)
            return nullptr;
        const uint32_t slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pairs[index + ahead].m_internalInfo1));
        return slot < static_cast<uint32_t>(m_PairSlots.size()) ? m_PairSlots[static_cast<int>(slot)].pair : nullptr;
    };
    if (index + 5 < count)
    {
        const uint32_t slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pairs[index + 5].m_internalInfo1));
        if (slot < static_cast<uint32_t>(m_PairSlots.size()))
            __builtin_prefetch(&m_PairSlots[static_cast<int>(slot)]);
    }
    if (const ShapePair* far = rememberedPair(4))
        __builtin_prefetch(far);
    if (const ShapePair* third = rememberedPair(3))
    {
        PrefetchLines(third->shapes[0], sizeof(ShapeImpl));
        PrefetchLines(third->shapes[1], sizeof(ShapeImpl));
        __builtin_prefetch(third->algorithm);
    }
    if (const ShapePair* second = rememberedPair(2))
    {
        for (const ShapeImpl* shape : second->shapes)
        {
            const ActorCore& actor = shape->m_Actor;
            __builtin_prefetch(&actor.m_Scene);
            __builtin_prefetch(&actor.m_Compound);
            __builtin_prefetch(&actor.m_Body);
        }
    }
    if (const ShapePair* near = rememberedPair(1))
    {
        for (const ShapeImpl* shape : near->shapes)
        {
            const ActorCore& actor = shape->m_Actor;
            if (!shape->m_ChildIdentity && shape->m_ChildIndex >= 0 &&
                shape->m_ChildIndex < actor.m_Compound.getNumChildShapes())
                PrefetchLines(&actor.m_Compound.getChildTransform(shape->m_ChildIndex), sizeof(btTransform));
            __builtin_prefetch(shape->m_CollisionShape);
        }
    }
}

void SceneImpl::FreePair(ShapePair& pair)
{
    const ShapePairKey key(pair.shapes[0]->m_SerialNumber, pair.shapes[1]->m_SerialNumber);
    ShapePairSlot& slot = m_PairSlots[pair.slot];
    slot.pair = nullptr;
    ++slot.generation;
    if (slot.generation == 0)
        slot.generation = 1;
    slot.nextFree = m_FreePairSlot;
    m_FreePairSlot = pair.slot;
    m_Pairs.remove(key);
    pair.~ShapePair();
}

void SceneImpl::ProcessBodyPair(ActorCore& a, ActorCore& b, btBroadphasePair& bodyPair, const btDispatcherInfo& info)
{
    // Two static or kinematic bodies meet only where a trigger is one of the two shapes.
    const bool solidPairs = a.IsSimulatedDynamic() || b.IsSimulatedDynamic();
    // A solid pair is processed while either body is awake; a trigger's overlap is asked for
    // asleep or not, so that a static body moved onto a sleeping one is heard. A joint that keeps
    // its bodies from colliding keeps both kinds of pair quiet.
    const bool processSolid = m_Dispatcher->needsCollision(a.m_Body, b.m_Body);
    const bool processTrigger = a.m_Body->checkCollideWith(b.m_Body) && b.m_Body->checkCollideWith(a.m_Body);
    const int countA = a.m_ShapeCount;
    const int countB = b.m_ShapeCount;
    if (countA == 0 || countB == 0)
        return;
    const bool compound = countA > 1 || countB > 1;
    ShapeImpl* const* shapesA = a.ShapeList();
    ShapeImpl* const* shapesB = b.ShapeList();
    for (int i = 0; i < countA; ++i)
    {
        ShapeImpl& shapeA = *shapesA[i];
        if ((shapeA.m_Flags & (kShapeSimulation | kShapeTrigger)) == 0)
            continue;
        // A pair of single shapes needs the poses only when it is processed; sleeping ones are not.
        btTransform transformA;
        btVector3 minA, maxA;
        if (compound)
        {
            transformA = ChildWorldTransform(a, shapeA);
            shapeA.m_CollisionShape->getAabb(transformA, minA, maxA);
        }
        for (int j = 0; j < countB; ++j)
        {
            ShapeImpl& shapeB = *shapesB[j];
            if ((shapeB.m_Flags & (kShapeSimulation | kShapeTrigger)) == 0)
                continue;
            const bool trigger = IsTriggerShape(shapeA) || IsTriggerShape(shapeB);
            if (!trigger && !solidPairs)
                continue;
            btTransform transformB;
            if (compound)
            {
                transformB = ChildWorldTransform(b, shapeB);
                // The children of a compound meet only where their own bounds do.
                btVector3 minB, maxB;
                shapeB.m_CollisionShape->getAabb(transformB, minB, maxB);
                const btVector3 reach(shapeA.m_ContactOffset + shapeB.m_ContactOffset, 0, 0);
                const btVector3 grow(reach.x(), reach.x(), reach.x());
                if (!TestAabbAgainstAabb2(minA - grow, maxA + grow, minB, maxB))
                    continue;
            }
            ShapePair* found = nullptr;
            if (!compound)
            {
                // One shape each: the body pair remembers its shape pair's slot.
                const uint64_t remembered = reinterpret_cast<uintptr_t>(bodyPair.m_internalInfo1);
                const uint32_t index = static_cast<uint32_t>(remembered);
                if (index < static_cast<uint32_t>(m_PairSlots.size()))
                {
                    const ShapePairSlot& slot = m_PairSlots[static_cast<int>(index)];
                    if (slot.pair != nullptr && slot.generation == static_cast<uint32_t>(remembered >> 32) &&
                        ((slot.pair->shapes[0] == &shapeA && slot.pair->shapes[1] == &shapeB) ||
                         (slot.pair->shapes[0] == &shapeB && slot.pair->shapes[1] == &shapeA)))
                        found = slot.pair;
                }
                if (found == nullptr)
                {
                    found = FindOrCreatePair(shapeA, shapeB);
                    const uint64_t word = (static_cast<uint64_t>(m_PairSlots[found->slot].generation) << 32) |
                                          static_cast<uint32_t>(found->slot);
                    bodyPair.m_internalInfo1 = reinterpret_cast<void*>(static_cast<uintptr_t>(word));
                }
            }
            else
            {
                found = FindOrCreatePair(shapeA, shapeB);
            }
            ShapePair& pair = *found;
            pair.visitedStep = m_StepIndex;
            if (pair.filterVersions[0] != pair.shapes[0]->m_FilterVersion ||
                pair.filterVersions[1] != pair.shapes[1]->m_FilterVersion || pair.trigger != trigger)
            {
                if (pair.trigger != trigger)
                    FreeAlgorithm(*m_Dispatcher, pair);
                ShapeImpl& first = *pair.shapes[0];
                ShapeImpl& second = *pair.shapes[1];
                const uint32_t attributes0 =
                    first.m_Actor.FilterAttributes() | (IsTriggerShape(first) ? kFilterObjectTrigger : 0u);
                const uint32_t attributes1 =
                    second.m_Actor.FilterAttributes() | (IsTriggerShape(second) ? kFilterObjectTrigger : 0u);
                uint16_t flags = 0;
                uint16_t result = kFilterDefault;
                if (m_FilterShader != nullptr)
                    result = m_FilterShader(attributes0, first.m_SimulationFilter, attributes1, second.m_SimulationFilter,
                                            flags, m_FilterShaderData, m_FilterShaderDataSize);
                else
                    flags = trigger ? (kPairNotifyTouchFound | kPairNotifyTouchLost | kPairDetectDiscreteContact)
                                    : (kPairSolveContact | kPairDetectDiscreteContact);
                pair.pairFlags = flags;
                pair.suppressed = (result & (kFilterKill | kFilterSuppress)) != 0;
                pair.trigger = trigger;
                pair.filterVersions[0] = first.m_FilterVersion;
                pair.filterVersions[1] = second.m_FilterVersion;
                ++m_FilterRuns;
            }
            const bool process = trigger ? processTrigger : processSolid;
            pair.processedThisStep = process;
            if (!process)
                continue;
            if (pair.suppressed)
            {
                pair.touchingNow = false;
                FreeAlgorithm(*m_Dispatcher, pair);
                continue;
            }
            if (!compound)
            {
                transformA = ChildWorldTransform(a, shapeA);
                transformB = ChildWorldTransform(b, shapeB);
            }
            if (trigger)
            {
                pair.touchingNow = GeometriesOverlap(shapeA.m_Geometry.any(), FromBt(transformA),
                                                     shapeB.m_Geometry.any(), FromBt(transformB));
                continue;
            }
            // A solid pair: the solver's contact algorithm in the pair's own order.
            ShapeImpl& first = *pair.shapes[0];
            ShapeImpl& second = *pair.shapes[1];
            const btTransform& transform0 = &first == &shapeA ? transformA : transformB;
            const btTransform& transform1 = &first == &shapeA ? transformB : transformA;
            btCollisionObjectWrapper wrapper0(nullptr, first.m_CollisionShape, first.m_Actor.m_Body, transform0, -1,
                                              first.m_ChildIndex);
            btCollisionObjectWrapper wrapper1(nullptr, second.m_CollisionShape, second.m_Actor.m_Body, transform1, -1,
                                              second.m_ChildIndex);
            if (pair.algorithm == nullptr)
                pair.algorithm = m_Dispatcher->findAlgorithm(&wrapper0, &wrapper1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
            if (pair.algorithm == nullptr)
            {
                pair.touchingNow = false;
                continue;
            }
            btManifoldResult result(&wrapper0, &wrapper1);
            pair.algorithm->processCollision(&wrapper0, &wrapper1, info, &result);
            if (first.m_GeometryType == kGeometryHeightField || second.m_GeometryType == kGeometryHeightField)
                AddSolidDepthContact(first, wrapper0, second, wrapper1, result);
            btManifoldArray manifolds;
            pair.algorithm->getAllContactManifolds(manifolds);
            // The materials lie elsewhere in memory and seldom change: the pair keeps what they give.
            const uint32_t materialsVersion = MaterialsVersion();
            if (pair.materialsVersion != materialsVersion)
            {
                const MaterialImpl* material0 = first.PrimaryMaterial();
                const MaterialImpl* material1 = second.PrimaryMaterial();
                pair.friction = 0.0f;
                pair.restitution = 0.0f;
                if (material0 != nullptr && material1 != nullptr)
                {
                    pair.friction =
                        CombineMaterialValues(material0->getDynamicFriction(), material0->getFrictionCombineMode(),
                                              material1->getDynamicFriction(), material1->getFrictionCombineMode());
                    pair.restitution =
                        CombineMaterialValues(material0->getRestitution(), material0->getRestitutionCombineMode(),
                                              material1->getRestitution(), material1->getRestitutionCombineMode());
                }
                pair.materialsVersion = materialsVersion;
            }
            const float friction = pair.friction;
            const float restitution = pair.restitution;
            bool touching = false;
            for (int m = 0; m < manifolds.size(); ++m)
            {
                btPersistentManifold& manifold = *manifolds[m];
                manifold.setContactBreakingThreshold(first.m_ContactOffset + second.m_ContactOffset);
                touching = touching || manifold.getNumContacts() > 0;
                if ((pair.pairFlags & kPairSolveContact) == 0)
                {
                    manifold.clearManifold();
                    continue;
                }
                for (int p = 0; p < manifold.getNumContacts(); ++p)
                {
                    btManifoldPoint& point = manifold.getContactPoint(p);
                    point.m_combinedFriction = friction;
                    point.m_combinedRestitution = restitution;
                }
            }
            pair.touchingNow = touching;
        }
    }
}

namespace
{
// The points of a solid pair, from its second shape towards its first.
void AppendContactPoints(const ShapePair& pair, btAlignedObjectArray<KitContactPairPoint>& points)
{
    if (pair.algorithm == nullptr)
        return;
    btManifoldArray manifolds;
    pair.algorithm->getAllContactManifolds(manifolds);
    const btCollisionObject* body0 = pair.shapes[0]->m_Actor.m_Body;
    for (int m = 0; m < manifolds.size(); ++m)
    {
        const btPersistentManifold& manifold = *manifolds[m];
        const float sign = manifold.getBody0() == body0 ? 1.0f : -1.0f;
        for (int p = 0; p < manifold.getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold.getContactPoint(p);
            KitContactPairPoint out;
            out.position = FromBt((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
            out.separation = point.getDistance();
            out.normal = FromBt(point.m_normalWorldOnB * sign);
            out.impulse = FromBt(point.m_normalWorldOnB * (sign * point.getAppliedImpulse()));
            out.internalFaceIndex0 = 0xFFFFFFFFu;
            out.internalFaceIndex1 = 0xFFFFFFFFu;
            points.push_back(out);
        }
    }
}
} // namespace

namespace
{
KitContactPair NewContactPair(ShapeImpl& first, ShapeImpl& second, uint16_t events)
{
    KitContactPair contact = {};
    contact.shapes[0] = &first;
    contact.shapes[1] = &second;
    contact.events = events;
    return contact;
}
} // namespace

void SceneImpl::QueueTriggerPair(ShapeImpl& first, ShapeImpl& second, uint16_t status, bool firstRemoved,
                                 bool secondRemoved)
{
    const bool firstIsTrigger = IsTriggerShape(first);
    ShapeImpl& trigger = firstIsTrigger ? first : second;
    ShapeImpl& other = firstIsTrigger ? second : first;
    uint8_t flags = 0;
    if (firstIsTrigger ? firstRemoved : secondRemoved)
        flags |= kTriggerPairRemovedTriggerShape;
    if (firstIsTrigger ? secondRemoved : firstRemoved)
        flags |= kTriggerPairRemovedOtherShape;
    KitTriggerPair triggerPair = {&trigger, &trigger.m_Actor.m_Owner, &other, &other.m_Actor.m_Owner, status, flags};
    m_TriggerPairs.push_back(triggerPair);
}

void SceneImpl::CollectStepEvents()
{
    for (int i = 0; i < m_Pairs.size();)
    {
        ShapePair& pair = **m_Pairs.getAtIndex(i);
        if (pair.visitedStep != m_StepIndex)
        {
            // The bodies' bounds parted: the pair ends here.
            pair.touchingNow = false;
        }
        else if (!pair.processedThisStep)
        {
            // A solid pair of sleeping bodies, or bodies a joint keeps apart: the touch stands as it was.
            ++i;
            continue;
        }
        const bool found = pair.touchingNow && !pair.touching;
        const bool lost = !pair.touchingNow && pair.touching;
        const bool persists = pair.touchingNow && pair.touching;
        if (found)
            pair.touchFlags = pair.pairFlags;
        const uint16_t flags = lost ? pair.touchFlags : pair.pairFlags;
        uint16_t events = 0;
        if (found && (flags & kPairNotifyTouchFound) != 0)
            events |= kPairNotifyTouchFound;
        if (persists && (flags & kPairNotifyTouchPersists) != 0)
            events |= kPairNotifyTouchPersists;
        if (lost && (flags & kPairNotifyTouchLost) != 0)
            events |= kPairNotifyTouchLost;
        if (events != 0)
        {
            ShapeImpl& first = *pair.shapes[0];
            ShapeImpl& second = *pair.shapes[1];
            if (pair.trigger)
            {
                // A trigger reports found and lost only.
                const uint16_t status = (events & kPairNotifyTouchFound) != 0 ? kPairNotifyTouchFound
                                        : (events & kPairNotifyTouchLost) != 0 ? kPairNotifyTouchLost
                                                                               : 0;
                if (status != 0)
                    QueueTriggerPair(first, second, status, false, false);
            }
            else
            {
                KitContactPairHeader header = {{&first.m_Actor.m_Owner, &second.m_Actor.m_Owner}, 0};
                KitContactPair contact = NewContactPair(first, second, events);
                const uint32_t start = static_cast<uint32_t>(m_ContactPoints.size());
                if (pair.touchingNow && (flags & kPairNotifyContactPoints) != 0)
                {
                    AppendContactPoints(pair, m_ContactPoints);
                    contact.contactCount = static_cast<uint16_t>(static_cast<uint32_t>(m_ContactPoints.size()) - start);
                    if ((pair.pairFlags & kPairSolveContact) != 0)
                        contact.flags |= kContactPairHasImpulses;
                }
                m_ContactHeaders.push_back(header);
                m_ContactPairs.push_back(contact);
                m_ContactPointStarts.push_back(start);
            }
        }
        pair.touching = pair.touchingNow;
        if (pair.visitedStep != m_StepIndex)
        {
            FreeAlgorithm(*m_Dispatcher, pair);
            FreePair(pair);
            continue;
        }
        ++i;
    }
    for (int i = 0; i < m_Actors.size(); ++i)
    {
        ActorCore& actor = *m_Actors[i];
        if (!actor.IsDynamic() || !actor.m_InWorld)
            continue;
        const bool sleeping = actor.m_Body->getActivationState() == ISLAND_SLEEPING;
        if (sleeping != actor.m_WasSleeping)
            (sleeping ? m_SleepingActors : m_WokenActors).push_back(&actor.m_Owner);
        actor.m_WasSleeping = sleeping;
    }
}

void SceneImpl::EndPairsOfShape(const ShapeImpl& shape, bool removed)
{
    for (int i = 0; i < m_Pairs.size();)
    {
        ShapePair& pair = **m_Pairs.getAtIndex(i);
        if (pair.shapes[0] != &shape && pair.shapes[1] != &shape)
        {
            ++i;
            continue;
        }
        const bool firstRemoved = removed && pair.shapes[0] == &shape;
        const bool secondRemoved = removed && pair.shapes[1] == &shape;
        if (pair.touching && (pair.touchFlags & kPairNotifyTouchLost) != 0)
        {
            ShapeImpl& first = *pair.shapes[0];
            ShapeImpl& second = *pair.shapes[1];
            if (pair.trigger)
            {
                QueueTriggerPair(first, second, kPairNotifyTouchLost, firstRemoved, secondRemoved);
            }
            else
            {
                KitContactPairHeader header = {{&first.m_Actor.m_Owner, &second.m_Actor.m_Owner}, 0};
                KitContactPair contact = NewContactPair(first, second, kPairNotifyTouchLost);
                contact.flags = static_cast<uint16_t>((firstRemoved ? kContactPairRemovedShape0 : 0) |
                                                      (secondRemoved ? kContactPairRemovedShape1 : 0));
                m_ContactHeaders.push_back(header);
                m_ContactPairs.push_back(contact);
                m_ContactPointStarts.push_back(static_cast<uint32_t>(m_ContactPoints.size()));
            }
        }
        // The other body loses its support: it must not sleep on a contact that is gone.
        ShapeImpl& survivor = pair.shapes[0] == &shape ? *pair.shapes[1] : *pair.shapes[0];
        if (pair.touching)
            survivor.m_Actor.WakeUp();
        FreeAlgorithm(*m_Dispatcher, pair);
        FreePair(pair);
    }
}

void SceneImpl::OfferTriggerPairs(const ActorCore& actor)
{
    btBroadphaseProxy* proxy = actor.m_Body->getBroadphaseHandle();
    if (proxy == nullptr)
        return;
    // The broad phase asks about a pair only as bounds come to meet: bodies that met before the
    // trigger was one are asked about here, the pairs already made kept as they are.
    struct Offer final : btBroadphaseAabbCallback
    {
        Offer(btBroadphaseProxy& own, btOverlappingPairCache& cache) : m_Own(own), m_Cache(cache) {}
        bool process(const btBroadphaseProxy* other) override
        {
            if (other != &m_Own)
                m_Cache.addOverlappingPair(&m_Own, const_cast<btBroadphaseProxy*>(other));
            return true;
        }
        btBroadphaseProxy& m_Own;
        btOverlappingPairCache& m_Cache;
    };
    Offer offer(*proxy, *m_Broadphase->getOverlappingPairCache());
    m_Broadphase->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, offer);
}

void SceneImpl::ResetPairsOfShape(const ShapeImpl& shape)
{
    for (int i = 0; i < m_Pairs.size(); ++i)
    {
        ShapePair& pair = **m_Pairs.getAtIndex(i);
        if (pair.shapes[0] == &shape || pair.shapes[1] == &shape)
            FreeAlgorithm(*m_Dispatcher, pair);
    }
}
} // namespace Detail
} // namespace PhysicsKit
