#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/SubModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ParticleSystemPlaybackDetail
{
constexpr const char* kPrewarmPrecisionMessage =
    "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.";
constexpr uint32_t kSimulateFixedStep = 1u;
constexpr uint32_t kSimulateRestart = 2u;

ParticleSystem* ResolveSystem(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->GetClassRecord() == &g_ParticleSystemClassRecord
               ? static_cast<ParticleSystem*>(object)
               : nullptr;
}

// The first value of a generator seeded with seed, in [0, 1].
float FirstRandom01(uint32_t seed)
{
    Rand random(seed);
    return random.GetFloat();
}

void ReseedModules(ParticleSystem& system)
{
    const ParticleSystemMainState& mainState = system.GetMainState();
    system.initialModule->ResetSeed(mainState);
    system.shapeModule.ResetSeed(mainState);
    system.collisionModule->ResetSeed(mainState);
    system.lightsModule->ResetSeed(uint32_t(mainState.randomSeed));
    system.forceModule->ResetSeed(mainState);
    system.noiseModule->ResetScrollOffset();
}

// Depth-first with the systems already on the chain; a cycle ends where it closes.
float ChainLifetime(const ParticleSystem& system, float parentTime, const ParticleSystem** chain, int32_t depth)
{
    float result = 0.0f;
    if (!system.subModule->enabled)
        return result;
    constexpr int32_t kMaxChain = 64;
    for (const SubEmitterData& data : system.subModule->subEmitters)
    {
        const ParticleSystem* q = ResolveSystem(data.emitter.instanceID);
        if (q == nullptr || q == &system)
            continue;
        bool onChain = false;
        for (int32_t i = 0; i < depth; ++i)
            onChain = onChain || chain[i] == q;
        if (onChain || depth >= kMaxChain)
            continue;
        const float e = parentTime + q->initialModule->startLifetime.GetValueRange().second;
        chain[depth] = q;
        result = std::fmax(result, std::fmax(e, ChainLifetime(*q, e, chain, depth + 1)));
    }
    return result;
}
} // namespace ParticleSystemPlaybackDetail

using namespace ParticleSystemPlaybackDetail;

float SubEmitterChainLifetime(const ParticleSystem& system, float parentTime)
{
    const ParticleSystem* chain[64];
    chain[0] = &system;
    return ChainLifetime(system, parentTime, chain, 1);
}

void ParticleSystem::ResetModuleSeeds()
{
    ReseedModules(*this);
    for (const SubEmitterData& data : subModule->subEmitters)
    {
        ParticleSystem* sub = ResolveSystem(data.emitter.instanceID);
        if (sub != nullptr)
            ReseedModules(*sub);
    }
}

void ParticleSystem::ClearParticles()
{
    streams->Resize(0);
    for (dynamic_array<uint32_t>& list : streams->triggerLists)
        list.clear();
    if (streams->hasInsideFlags && streams->insideFlags.words != nullptr)
        for (uint32_t i = 0; i < streams->insideFlags.wordCount; ++i)
            streams->insideFlags.words[i] = 0;
    state->emissionBatches.clear();
    state->startTime = 0.0;
    state->stopTime = 0.0;
    state->growthRefused = false;
    if (state->stopped)
    {
        state->playState = 0;
        lightsModule->ReturnLightsToPool();
    }
    UpdateBounds();
}

void ParticleSystem::Play(bool prewarmNow)
{
    ParticleSystemState& s = *state;
    ParticleSystemMainState& m = *mainState;
    if (s.needRestart)
    {
        if (m.autoRandomSeed)
            m.randomSeed = int32_t(NextParticleSystemSeed());
        s.playState = 1;
        if (!m.prewarm)
            s.delayRemaining = m.startDelay.Evaluate(0.0f, FirstRandom01(uint32_t(m.randomSeed)));
        else if (prewarmNow && m.looping)
            Simulate(0.0f, kSimulateRestart | kSimulateFixedStep);
        s.time = 0.0f;
        s.loopCount = 0;
        s.pendingTime = 0.0f;
        s.scriptModified = false;
        s.scriptRotation3D = false;
        s.scriptSize3D = false;
        s.procedural = CanSimulateProcedurally();
        s.growthRefused = false;
        s.emissionState = EmissionState{0.0f, 0.0f, Rand(uint32_t(m.randomSeed))};
        ResetModuleSeeds();
    }
    s.playState = 1;
    s.stopped = false;
    s.firstStep = true;
    if (s.culled && s.procedural && !s.scriptModified)
    {
        UpdateTransformInfo();
        UpdateBounds();
        if (ParticleSystemRenderer* renderer = GetRenderer())
            renderer->SetWorldBounds(GetWorldAABB());
        if (GetPlayingFlag())
        {
            s.culled = true;
            s.startTime = ParticleTimeNow();
            RemoveFromUpdater();
        }
        return;
    }
    AddToLiveList();
}

void ParticleSystem::Stop(int32_t stopBehavior)
{
    state->needRestart = true;
    state->stopped = true;
    state->stopTime = ParticleTimeNow();
    if (stopBehavior == 0 || streams->GetParticleCount() == 0)
        ClearParticles();
    else
        UpdateBounds();
}

void ParticleSystem::Pause()
{
    state->playState = 2;
    state->needRestart = false;
    RemoveFromUpdater();
}

void ParticleSystem::Clear()
{
    ClearParticles();
}

void ParticleSystem::UpdateStep(float dt, uint32_t mode)
{
    PrepareUpdate(dt, mode);
    UpdateSystem(*this, *streams, dt, mode, 0);
    FinishUpdate();
}

void ParticleSystem::Simulate(float t, uint32_t flags)
{
    // A span from a script that is not finite would never drain.
    if (!std::isfinite(t))
        return;
    ParticleSystemState& s = *state;
    const ParticleSystemMainState& m = *mainState;
    if ((flags & kSimulateRestart) == 0)
    {
        s.playState = 1;
        UpdateStep(t, flags & kSimulateFixedStep);
    }
    else
    {
        ResetModuleSeeds();
        s.needRestart = true;
        s.stopped = true;
        s.stopTime = ParticleTimeNow();
        ClearParticles();

        GameObject* gameObject = GetGameObject();
        if (gameObject != nullptr && gameObject->IsActive())
        {
            if (!s.subEmitter)
                Play(false);
            else if (s.playState != 1)
            {
                s.playState = 1;
                s.needRestart = true;
                AddToLiveList();
            }
        }

        float T = t;
        bool secondPass = false;
        if (m.looping && t != 0.0f)
        {
            T = 0.0f;
            secondPass = true;
        }
        else if (s.time == 0.0f && s.delayRemaining > 0.0f)
        {
            T = std::fmax(0.0f, t - s.delayRemaining);
            s.delayRemaining = std::fmax(0.0f, s.delayRemaining - t);
        }

        float amount = 0.0f;
        if (!Prewarm(T, amount))
        {
            Stop(0);
            return;
        }
        // A system whose particles follow closed-form motion is rebuilt from its emission at the
        // end instead of being stepped through the whole span.
        const uint32_t fastForward = s.procedural && !s.scriptModified ? kParticleUpdateFastForward : 0u;
        UpdateStep(amount, (flags & kSimulateFixedStep) | fastForward);
        if (secondPass)
            UpdateStep(t, flags & kSimulateFixedStep);
    }
    s.playState = 2;
    s.needRestart = false;
    RemoveFromUpdater();
}

bool ParticleSystem::Prewarm(float T, float& amount)
{
    ParticleSystemMainState& m = *mainState;
    ParticleSystemState& s = *state;
    const float dt = ParticleFixedTimestep();
    const float D = m.lengthInSec;
    const float L = initialModule->startLifetime.GetValueRange().second;
    if (!m.looping && T > L + D)
        return false;
    const float S = subModule->enabled ? SubEmitterChainLifetime(*this, L) : 0.0f;
    const float life = L > S ? L : S;
    const float remainder = std::fmod(T, dt);
    float start = T - life - remainder;
    amount = life + remainder;
    if (!m.prewarm)
    {
        amount = std::fmin(T, amount);
        start = std::fmax(0.0f, start);
    }
    amount = amount / std::fmax(0.001f, m.simulationSpeed);

    float first = start;
    float span = start;
    bool forward = true;
    if (start < 0.0f)
    {
        // More whole durations than a count holds cannot be stepped through either.
        const float periods = std::ceil(-start / D);
        if (!(periods < 9.0e18f))
        {
            EmitLogMessage(kPrewarmPrecisionMessage, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
            return false;
        }
        const int64_t n = int64_t(periods);
        first = start + float(n) * D;
        span = -start;
        forward = false;
    }
    s.time = std::fmod(first, D);

    EmissionState e{0.0f, 0.0f, Rand(uint32_t(m.randomSeed))};
    const float end = span + first;
    if (!(first + dt > first) || !(end + dt > end))
    {
        EmitLogMessage(kPrewarmPrecisionMessage, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        return false;
    }
    const EmissionData& data = emissionModule.data;
    for (float prev = first; end > prev + 0.0001f;)
    {
        const float next = prev + dt;
        if (emissionModule.enabled)
        {
            CountEmissionOverDistance(e, data, Vector3f(0.0f, 0.0f, 0.0f), 0.0f, std::fmod(next, D), dt, D);
            int32_t rateCount = 0;
            CountEmissionOverTime(e, rateCount, data, std::fmod(prev, D), std::fmod(next, D), D);
        }
        prev = next;
    }
    s.emissionState.accumulator = forward ? e.accumulator + 0.0001f : 1.0f - e.accumulator + 0.0001f;
    return true;
}

bool ParticleSystem::FinishedByTime() const
{
    if (!state->culled)
        return false;
    const double now = ParticleTimeNow();
    const double lifetime = initialModule->startLifetime.scalar;
    if (!mainState->looping && now - state->startTime + double(state->time) > double(mainState->lengthInSec) + lifetime)
        return true;
    return state->stopped && now - state->stopTime > lifetime;
}

bool ParticleSystem::IsAlive() const
{
    if (FinishedByTime())
        return false;
    return state->playState != 0 || streams->GetParticleCount() != 0;
}

bool ParticleSystem::IsPlaying() const
{
    return !FinishedByTime() && state->playState == 1;
}

bool ParticleSystem::IsEmitting() const
{
    return !state->stopped && !FinishedByTime() && state->playState == 1;
}

bool ParticleSystem::IsStopped() const
{
    return FinishedByTime() || state->playState == 0;
}

bool ParticleSystem::IsPaused() const
{
    return state->playState == 2;
}

void ParticleSystem::ResumeFromCulling()
{
    ParticleSystemState& s = *state;
    const ParticleSystemMainState& m = *mainState;
    if (!s.culled)
        return;
    s.culled = false;
    if (s.playState != 1 || !GetPlayingFlag())
        return;
    const double now = ParticleTimeNow();
    const float elapsed = float(now - s.startTime);
    const double stoppedAt = s.stopTime;
    const float lifetime = initialModule->startLifetime.scalar;
    const bool wasStopped = s.stopped;
    if (!m.looping && s.time + elapsed > m.lengthInSec + lifetime)
    {
        Stop(0);
        return;
    }
    if (wasStopped && now - stoppedAt > double(lifetime))
    {
        Stop(0);
        return;
    }
    const auto wrap = [&m](float t) { return m.looping ? std::fmod(t, m.lengthInSec) : t; };
    if (stoppedAt > s.startTime)
    {
        // Stopped while culled: emission runs up to the stop, then only the particles age.
        const float beforeStop = wrap(float(stoppedAt - s.startTime));
        s.stopped = false;
        Simulate(beforeStop, kSimulateFixedStep);
        s.stopped = true;
        Simulate(wrap(elapsed - beforeStop), kSimulateFixedStep);
    }
    else
        Simulate(wrap(elapsed), kSimulateFixedStep);

    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
    {
        if (!s.subEmitter)
            Play(true);
        else if (s.playState != 1)
        {
            s.playState = 1;
            s.needRestart = true;
            AddToLiveList();
        }
    }
    s.stopped = wasStopped;
    s.stopTime = stoppedAt;
}

void ParticleSystem::PlayWithoutEmitting()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // A stopped system updates and ages what it was given, without emitting on its own.
    if (state->playState != 1)
    {
        state->playState = 1;
        state->stopped = true;
    }
    AddToLiveList();
}

void ParticleSystem::EmitCount(int32_t count)
{
    if (count < 1)
        return;
    ParticleSystemState& s = *state;
    PlayWithoutEmitting();
    if (streams->GetParticleCount() == 0)
        EnsureStreams();
    // The emit uses the transform as it is now; the next update still sees the step's own data.
    const Matrix4x4f localToWorld = s.localToWorld;
    const Matrix4x4f worldToLocal = s.worldToLocal;
    const Matrix4x4f simulationMatrix = s.simulationMatrix;
    const Vector3f emitterScale = s.emitterScale;
    const Vector3f particleScale = s.particleScale;
    float emitterRotation[3][3];
    memcpy(emitterRotation, s.emitterRotation, sizeof(emitterRotation));
    UpdateTransformInfo();
    Matrix4x4f::InvertAffine(s.localToWorld, s.worldToLocal);
    SpawnImmediate(*streams, s.time, 0.0f, 0, uint32_t(count), 0.0f);
    s.localToWorld = localToWorld;
    s.worldToLocal = worldToLocal;
    s.simulationMatrix = simulationMatrix;
    s.emitterScale = emitterScale;
    s.particleScale = particleScale;
    memcpy(s.emitterRotation, emitterRotation, sizeof(emitterRotation));
}

void ParticleSystem::SetParticles(const ParticleSystemParticle* records, uint32_t count)
{
    ParticleSystemState& s = *state;
    ParticleStreams& p = *streams;
    s.scriptModified = true;
    // A copy, so that the caller's records stay as given.
    dynamic_array<ParticleSystemParticle> given(kMemTempAlloc);
    given.assign(records, records + count);
    bool turned = false;
    bool stretched = false;
    for (ParticleSystemParticle& record : given)
    {
        record.remainingLifetime = std::fmin(record.remainingLifetime, record.startLifetime);
        s.maxParticleSize =
            std::fmax(s.maxParticleSize, std::fmax(record.size[0], std::fmax(record.size[1], record.size[2])));
        turned = turned || record.rotation[0] != 0.0f || record.rotation[1] != 0.0f || record.angularVelocity[0] != 0.0f ||
                 record.angularVelocity[1] != 0.0f;
        stretched = stretched || record.size[0] != record.size[1] || record.size[0] != record.size[2];
    }
    if (!s.scriptRotation3D && turned)
    {
        p.Require3DRotation();
        s.scriptRotation3D = true;
    }
    if (!s.scriptSize3D && stretched)
    {
        p.Require3DSize();
        s.scriptSize3D = true;
    }
    p.RequireAxisOfRotation();
    p.SetAccumulatorCount(2);
    // Out of memory the storage takes the first records it has room for.
    count = uint32_t(std::min<size_t>(count, given.size()));
    if (!p.Reserve((count + 31u) & ~31u) || !p.Resize(count))
    {
        count = std::min(count, p.GetCapacity());
        if (!p.Resize(count))
        {
            count = std::min(count, p.GetParticleCount());
            p.Resize(count);
        }
    }
    p.WriteParticles(given.data(), int32_t(count), 0);
    // Those already dead go at once, as the update removes them.
    RemoveDeadParticles(*this, *mainState, s, p, 0, nullptr);
    UpdateBounds();
    if (ParticleSystemRenderer* renderer = GetRenderer())
    {
        UpdateTransformInfo();
        Matrix4x4f::InvertAffine(s.localToWorld, s.worldToLocal);
        renderer->SetWorldBounds(GetWorldAABB());
    }
}

void ParticleSystem::SetPlayOnAwake(bool playOnAwake)
{
    // The value belongs to the whole hierarchy of systems: from its root system down every branch
    // that keeps having systems.
    SetPlayOnAwakeDown(FindHierarchyRoot(), playOnAwake);
}

ParticleSystem& ParticleSystem::FindHierarchyRoot()
{
    ParticleSystem* root = this;
    for (;;)
    {
        GameObject* gameObject = root->GetGameObject();
        const Transform* transform =
            gameObject != nullptr ? static_cast<const Transform*>(gameObject->GetTransformComponent()) : nullptr;
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        ParticleSystem* above = parent != nullptr && parent->GetGameObject() != nullptr
                                    ? static_cast<ParticleSystem*>(
                                          parent->GetGameObject()->FindComponentOfType(g_ParticleSystemClassRecord))
                                    : nullptr;
        if (above == nullptr || above == root)
            break;
        root = above;
    }
    return *root;
}

void ParticleSystem::SetPlayOnAwakeDown(ParticleSystem& system, bool playOnAwake)
{
    system.GetMainState().playOnAwake = playOnAwake;
    GameObject* gameObject = system.GetGameObject();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->GetTransformComponent()) : nullptr;
    if (transform == nullptr)
        return;
    for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
    {
        const Transform* child = transform->GetChild(i);
        GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr;
        ParticleSystem* below = childObject != nullptr ? static_cast<ParticleSystem*>(
                                                             childObject->FindComponentOfType(g_ParticleSystemClassRecord))
                                                       : nullptr;
        if (below != nullptr)
            SetPlayOnAwakeDown(*below, playOnAwake);
    }
}

namespace
{
// A script particle starts with the emitter's velocity as the one it may inherit over its life.
void SetInitialVelocity(ParticleSystemParticle& record, const Vector3f& emitterVelocity)
{
    record.initialVelocity[0] = emitterVelocity.x;
    record.initialVelocity[1] = emitterVelocity.y;
    record.initialVelocity[2] = emitterVelocity.z;
}
} // namespace

void ParticleSystem::PrepareScriptEmit(const ParticleSystemParticle& given)
{
    ParticleSystemState& s = *state;
    PlayWithoutEmitting();
    // The given values decide the streams, whether or not their flags say they are used.
    ParticleStreams& p = *streams;
    const float* spin = given.angularVelocity;
    if (spin[0] != 0.0f || spin[1] != 0.0f || spin[2] != 0.0f)
        p.RequireAngularVelocity();
    if (given.rotation[0] != 0.0f || given.rotation[1] != 0.0f || spin[0] != 0.0f || spin[1] != 0.0f)
    {
        p.Require3DRotation();
        s.scriptRotation3D = true;
    }
    if (given.size[1] != given.size[0] || given.size[2] != given.size[0])
    {
        p.Require3DSize();
        s.scriptSize3D = true;
    }
    const float* axis = given.axisOfRotation;
    if (axis[0] != 0.0f || axis[1] != 0.0f || axis[2] != 0.0f)
        p.RequireAxisOfRotation();
}

void ParticleSystem::RefreshBoundsAfterScriptEmit()
{
    // A playing system takes its bounds at the next update; one that will not update takes them now.
    if (state->playState != 1 || (state->culled && FinishedByTime()))
        UpdateBounds();
}

void ParticleSystem::Emit(const ScriptEmitRecord& emit, int32_t count)
{
    if (count < 1)
        return;
    ParticleSystemState& s = *state;
    s.scriptModified = true;
    PrepareScriptEmit(emit.particle);
    // Room under the particle limit first, so that the records asked for beyond it cost nothing.
    int32_t n = count;
    int32_t existing = 0;
    const int32_t first = AllocateNewParticles(*streams, &n, existing);
    if (n == 0)
    {
        streams->Resize(uint32_t(existing));
        return;
    }
    const uint32_t padded = (uint32_t(n) + 3u) & ~3u;
    dynamic_array<ParticleSystemParticle> records(kMemTempAlloc);
    records.resize_uninitialized(padded);
    for (uint32_t i = 0; i < padded; ++i)
    {
        records[i] = emit.particle;
        SetInitialVelocity(records[i], s.emitterVelocity);
    }
    const Matrix4x4f matrix = mainState->moveWithTransform != kSimulationSpaceLocal ? s.simulationMatrix
                                                                                    : Matrix4x4f::kIdentity;
    initialModule->FillScriptParticles(*streams, matrix, emit, records.data(), uint32_t(n));
    for (uint32_t i = 0; i < uint32_t(n); ++i)
    {
        ParticleSystemParticle& r = records[i];
        r.remainingLifetime = std::fmin(r.remainingLifetime, r.startLifetime);
        s.maxParticleSize = std::fmax(s.maxParticleSize, std::fmax(r.size[0], std::fmax(r.size[1], r.size[2])));
    }
    // The group's padding repeats the first record, so that four-lane passes read real values.
    for (uint32_t i = uint32_t(n); i < padded; ++i)
        records[i] = records[0];
    streams->Resize(uint32_t(first) + padded);
    streams->WriteParticles(records.data(), int32_t(padded), uint32_t(first));
    streams->Resize(uint32_t(first + n));
    if ((!emit.positionSet || emit.applyShapeToPosition) && shapeModule.enabled)
    {
        shapeModule.PrepareMeshSource(s.worldToLocal);
        shapeModule.Emit(*mainState, s, *streams, matrix, uint32_t(first), !emit.axisOfRotationSet);
        shapeModule.ReleaseMeshSource();
    }
    ApplyStartSpeed(*mainState, *streams, first, &s.emitterVelocity, s.time, !emit.velocitySet,
                    mainState->moveWithTransform == kSimulationSpaceWorld);
    if (lightsModule->enabled)
    {
        streams->RequireLightFlags();
        lightsModule->AssignLights(*streams, uint32_t(first), uint32_t(n));
    }
    CompactNewParticles(*streams, first, existing, n);
    RefreshBoundsAfterScriptEmit();
}

void ParticleSystem::EmitParticle(const ParticleSystemParticle& particle)
{
    ParticleSystemState& s = *state;
    s.scriptModified = true;
    ParticleSystemParticle record = particle;
    record.remainingLifetime = std::fmin(record.remainingLifetime, record.startLifetime);
    s.maxParticleSize =
        std::fmax(s.maxParticleSize, std::fmax(record.size[0], std::fmax(record.size[1], record.size[2])));
    if (!(record.remainingLifetime > 0.0f))
        return;
    PrepareScriptEmit(record);
    const uint32_t existing = streams->GetParticleCount();
    if (int64_t(existing) + 1 > int64_t(initialModule->maxNumParticles))
        return;
    SetInitialVelocity(record, s.emitterVelocity);
    // A storage that cannot grow is as full as one at its limit.
    if (!streams->Reserve((existing + 1u + 31u) & ~31u) || !streams->Resize(existing + 1u))
        return;
    streams->WriteParticles(&record, 1, existing);
    if (lightsModule->enabled)
    {
        streams->RequireLightFlags();
        lightsModule->AssignLights(*streams, existing, 1);
    }
    RefreshBoundsAfterScriptEmit();
}
