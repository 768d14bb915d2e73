// Sub-emitters: the per-step templates of a parent system, the size of its event buffer, and the
// emission of the events its particles queued inside the update job (Modules/SubEmitterEvents.h)
// into the sub-emitter systems in the parent's main-thread finish. Also the emitter velocity taken
// from a rigid body, which the same preparation refreshes.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/SubModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/Transform/Transform.h"

#include <alloca.h>
#include <cfloat>
#include <cmath>
#include <new>

namespace ParticleSystemSubEmittersDetail
{
constexpr int32_t kRigidbodyClassID = 54;
constexpr int32_t kRigidbody2DClassID = 50;
// Scratch for the live sub-emitter lists stays on the stack below this many bytes.
constexpr size_t kStackListBytes = 2000;
// The event buffer of one step never holds more.
constexpr int32_t kMaxSubEmitterEvents = 1024;
// Directions shorter than this give the sub-emission no orientation.
constexpr float kMinDirectionLength = 0.00001f;

// The emission frame of a sub-emission: at the parent's position, looking along its direction of
// travel, with the target's own frame scale. The up vector leans from the x axis to y as the
// direction leans towards x, so that no direction leaves the look rotation without an up.
Matrix4x4f SubEmissionFrame(const Vector3f& position, const Vector3f& velocity, const Matrix4x4f& targetFrame)
{
    const Vector3f scale(Magnitude(targetFrame.GetAxisX()), Magnitude(targetFrame.GetAxisY()),
                         Magnitude(targetFrame.GetAxisZ()));
    Vector3f x(1.0f, 0.0f, 0.0f);
    Vector3f y(0.0f, 1.0f, 0.0f);
    Vector3f z(0.0f, 0.0f, 1.0f);
    const float speed = Magnitude(velocity);
    if (speed > kMinDirectionLength)
    {
        const Vector3f d = velocity / speed;
        const Vector3f axis(1.0f, 0.0f, 0.0f);
        const float blend = std::fabs(Dot(d, axis));
        const Vector3f up = axis * (1.0f - blend) + Vector3f(0.0f, 1.0f, 0.0f) * blend;
        const Vector3f side = Cross(up, d);
        const float sideLength = Magnitude(side);
        if (sideLength > kMinDirectionLength)
        {
            x = side / sideLength;
            y = Cross(d, x);
            z = d;
        }
    }
    Matrix4x4f frame;
    frame.SetPositionAndBasis(position, x * scale.x, y * scale.y, z * scale.z);
    return frame;
}
} // namespace ParticleSystemSubEmittersDetail

using namespace ParticleSystemSubEmittersDetail;

void ParticleSystem::UpdateBodyVelocity()
{
    ParticleSystemState& s = *state;
    bool found = false;
    GameObject* gameObject = GetGameObject();
    if (mainState->moveWithTransform == kSimulationSpaceWorld && gameObject != nullptr)
    {
        const Component* body = nullptr;
        if (const Component* body3D = GetComponentInParents(*gameObject, kRigidbodyClassID))
        {
            PhysicsInterface* physics = GetPhysicsInterface();
            if (physics != nullptr && !physics->IsRigidbodyKinematic(*body3D))
            {
                float velocity[3] = {0.0f, 0.0f, 0.0f};
                physics->GetRigidbodyVelocity(*body3D, velocity);
                s.bodyVelocity = Vector3f(velocity[0], velocity[1], velocity[2]);
                body = body3D;
            }
        }
        else if (const Component* body2D = GetComponentInParents(*gameObject, kRigidbody2DClassID))
        {
            const Rigidbody2D& rigidbody = static_cast<const Rigidbody2D&>(*body2D);
            Physics2DInterface* physics = GetPhysics2DInterface();
            if (physics != nullptr && !physics->IsRigidbodyKinematic(rigidbody))
            {
                const Vector2f v = physics->GetRigidbodyVelocity(rigidbody);
                s.bodyVelocity = Vector3f(v.x, v.y, 0.0f);
                body = body2D;
            }
        }
        const GameObject* bodyObject = body != nullptr ? body->GetGameObject() : nullptr;
        const Transform* transform =
            bodyObject != nullptr ? static_cast<const Transform*>(bodyObject->GetTransformComponent()) : nullptr;
        if (transform != nullptr)
        {
            const Vector3f p = transform->GetLocalToWorldMatrix().GetPosition();
            s.previousBodyPosition = s.firstStep ? p : s.bodyPosition;
            s.bodyPosition = p;
            found = true;
        }
    }
    s.hasBodyVelocity = found;
    // Inheriting at birth keeps the emitter's velocity per particle.
    if (inheritVelocityModule->enabled && inheritVelocityModule->m_Mode == 0)
        streams->RequireInitialVelocity();
}

int32_t ParticleSystem::PrepareSubEmitters(ParticleSystemState& s)
{
    s.ClearSubEmitterData();
    const int32_t listed = subModule->GetSubEmittersCount();
    if (listed <= 0)
        return 0;
    const size_t bytes = size_t(listed) * (sizeof(ParticleSystem*) + sizeof(int32_t));
    const bool onHeap = bytes >= kStackListBytes;
    void* scratch = onHeap ? ZANTH_MALLOC_ALIGNED(kMemTempAlloc, bytes, alignof(ParticleSystem*)) : alloca(bytes);
    ParticleSystem** systems = static_cast<ParticleSystem**>(scratch);
    int32_t* properties = reinterpret_cast<int32_t*>(systems + listed);
    int32_t birth = 0, collision = 0, death = 0;
    const int32_t total = subModule->GetLiveSubEmitters(systems, properties, birth, collision, death);

    if (total > 0)
    {
        s.subEmitterTotal = total;
        s.birthCount = birth;
        s.collisionCount = collision;
        s.deathCount = death;
        s.subEmitterTemplates = static_cast<SubEmitterTemplate*>(
            ZANTH_MALLOC_ALIGNED(kMemParticles, sizeof(SubEmitterTemplate) * size_t(total), 16));
        s.birthTemplates = s.subEmitterTemplates;
        s.collisionTemplates = s.subEmitterTemplates + birth;
        s.deathTemplates = s.subEmitterTemplates + birth + collision;
        for (int32_t i = 0; i < total; ++i)
        {
            SubEmitterTemplate& target = *new (&s.subEmitterTemplates[i]) SubEmitterTemplate;
            InitSubEmitterTemplate(target);
            ParticleSystem& sub = *systems[i];
            if (i < birth)
            {
                const ParticleSystemMainState& subMain = sub.GetMainState();
                Rand first(uint32_t(subMain.randomSeed));
                target.startDelay = subMain.startDelay.Evaluate(0.0f, first.GetFloat());
                target.lifetimeScalar = sub.initialModule->startLifetime.scalar;
                target.duration = subMain.looping ? FLT_MAX : subMain.lengthInSec;
            }
            sub.EnsureStreams();
            CaptureSubEmitterEmission(target, sub, properties[i]);
            if (sub.shapeModule.enabled)
                sub.shapeModule.PrepareMeshSource(sub.GetState().worldToLocal);
        }
    }
    if (onHeap)
        ZANTH_FREE(kMemTempAlloc, scratch);
    return total;
}

void CaptureSubEmitterEmission(SubEmitterTemplate& target, ParticleSystem& sub, int32_t inheritFlags)
{
    // Assignment keeps the template's key storage when it holds the keys, so that a parent that
    // captures every step allocates only when a sub-emitter's curves grow.
    target.emission = sub.emissionModule.data;
    ParticleSystemState& state = sub.GetState();
    state.stopped = true;
    state.subEmitter = true;
    state.scriptModified = true;
    target.inheritFlags = inheritFlags;
    target.system = &sub;
}

int32_t ParticleSystem::EstimateSubEmitterEvents(ParticleSystemState& s, float dt, bool fixedStep,
                                                 int32_t subEmitterCount)
{
    float h = dt;
    if (fixedStep)
        h = ParticleFixedTimestep();
    else
    {
        const float longest = ParticleMaximumSubStep();
        if (dt > longest)
            h = dt / std::ceil(dt / longest);
    }
    h *= mainState->simulationSpeed;
    if (!(h >= 0.0001f))
        return 0;

    int64_t f = int64_t(streams->GetParticleCount());
    int64_t g = 0;
    const int64_t n = subEmitterCount;
    if (emissionModule.enabled)
    {
        EmissionState e;
        e.random.SetSeed(uint32_t(mainState->randomSeed));
        const float length = mainState->lengthInSec;
        float prev = s.time;
        float remaining = dt;
        while (remaining >= h)
        {
            remaining -= h;
            float next = prev + h;
            float window = h;
            if (mainState->looping)
                next = std::fmod(next, length);
            else
            {
                next = std::fmin(length, next);
                window = next - prev;
            }
            int32_t rateCount = 0;
            f += CountEmissionOverDistance(e, emissionModule.data, s.emitterVelocity, prev, next, window, length);
            f += CountEmissionOverTime(e, rateCount, emissionModule.data, prev, next, length);
            g += f;
            if (n * g > kMaxSubEmitterEvents - 1)
                break;
            prev = next;
        }
    }
    const int64_t estimate = n * (f + g + 5);
    return int32_t(estimate < kMaxSubEmitterEvents ? estimate : kMaxSubEmitterEvents);
}

void EmitSubEmission(ParticleSystem& target, const SubEmitterEvent& event)
{
    if (event.count <= 0)
        return;
    ParticleSystemMainState& main = target.GetMainState();
    ParticleSystemState& s = target.GetState();
    ParticleStreams& particles = target.GetStreams();
    const bool world = main.moveWithTransform == kSimulationSpaceWorld;

    Matrix4x4f frame = SubEmissionFrame(event.position, event.velocity, s.localToWorld);
    Vector3f velocity = event.velocity;
    if (!world)
    {
        Matrix4x4f local;
        MultiplyMatrices4x4(s.worldToLocal, frame, local);
        frame = local;
        velocity = s.worldToLocal.MultiplyVector3(velocity);
    }

    target.initialModule->SetEmitOverrides(event.color, event.size, event.rotation, event.axisOfRotation);
    int32_t n = event.count;
    int32_t existing = 0;
    const int32_t first = target.AllocateNewParticles(particles, &n, existing);
    if (n == 0)
    {
        particles.Resize(uint32_t(existing));
        target.initialModule->SetIdleEmitOverrides();
        return;
    }
    {
        particles.Resize(uint32_t(first + n));
        EmissionState emission = event.emission;
        const float time = main.looping ? std::fmod(event.time, main.lengthInSec) : event.time;
        target.SpawnParticles(main, s, &emission, world, &velocity, frame, particles, first, event.stepLength, time,
                              uint32_t(event.rateCount > 0 ? event.rateCount : 0), 0.0f, &n);
    }
    target.initialModule->SetIdleEmitOverrides();

    if (first == 0)
    {
        // The sub-emitter plays only for its parent: it ages what it is given and never emits alone.
        const GameObject* gameObject = target.GetGameObject();
        if (gameObject != nullptr && gameObject->IsActive())
        {
            if (s.playState != 1)
            {
                s.playState = 1;
                s.stopped = true;
                if (!target.IsInLiveList())
                    target.AddToLiveList();
            }
        }
        s.stopped = true;
        s.stopTime = ParticleTimeNow();
    }

    // The particles catch up on the time the event waited for its finish.
    const float step = ParticleFixedTimestep();
    float waited = event.age;
    const int32_t end = int32_t(particles.GetParticleCount());
    if (end > first)
    {
        while (step > 0.0001f && step <= waited)
        {
            const float steps[4] = {step, step, step, step};
            target.UpdateModuleRange(main, s, particles, first, int32_t(particles.GetParticleCount()), steps);
            Integrate(target, main, s, particles, uint32_t(first), steps, nullptr);
            target.PostUpdateModules(main, s, particles, uint32_t(first), steps);
            waited -= step;
        }
    }
    const int32_t alive = int32_t(particles.GetParticleCount()) - first;
    target.CompactNewParticles(particles, first, existing, alive > 0 ? alive : 0);
}
