#pragma once
// Test support for the legacy particles: the six classes registered with the object model, their
// class callbacks and message handlers for each test, game objects carrying a transform and
// particle components (on top of the mesh components' environment with its null device), and a
// physics query double that answers rays from a list of planes.

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Mesh/Renderers/Testing/MeshRendererTestFixtures.h"
#include "Runtime/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Runtime/ParticlesLegacy/LegacyParticleModule.h"
#include "Runtime/ParticlesLegacy/MeshParticleEmitter.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <cmath>
#include <vector>

inline void AddLegacyParticleClassesForTests()
{
    ObjectTestFixtures::AddTestClassRegistration(&RegisterLegacyParticleClasses);
}

// Rays against infinite planes (normal, distance from the origin along it, the game object a hit
// reports); every query is recorded.
class PlaneQueryDouble : public PhysicsQueryInterface
{
public:
    void CollideParticlesWithWorld(const dynamic_array<ParticleQueryBatch>&, uint32_t, dynamic_array<ParticleWorldHit>&,
                                   uint32_t, bool, int32_t, TriggerQueryMode, bool) override
    {
    }
    void TestParticlesAgainstColliders(dynamic_array<ParticleTriggerQueryBatch>&, Collider* const*, int32_t) override {}
    void RaycastAll(const Ray&, float, uint32_t, TriggerQueryMode, dynamic_array<RaycastHit>&) override {}
    struct Plane
    {
        Vector3f normal;
        float offset;
        GameObject* gameObject;
        uint32_t layerBit;
    };
    struct Query
    {
        Ray ray;
        float maxDistance;
        uint32_t layerMask;
        TriggerQueryMode mode;
    };

    bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, TriggerQueryMode mode, RaycastHit& hit) override
    {
        queries.push_back(Query{ray, maxDistance, layerMask, mode});
        bool found = false;
        for (const Plane& plane : planes)
        {
            if ((plane.layerBit & layerMask) == 0)
                continue;
            const float along = Dot(ray.m_Direction, plane.normal);
            if (along >= 0.0f)
                continue;
            const float distance = (plane.offset - Dot(ray.m_Origin, plane.normal)) / along;
            if (distance < 0.0f || distance > maxDistance || (found && distance > hit.distance))
                continue;
            found = true;
            hit = RaycastHit{};
            hit.point = ray.GetPoint(distance);
            hit.normal = plane.normal;
            hit.distance = distance;
            m_HitObject = plane.gameObject;
        }
        return found;
    }
    GameObject* GetHitGameObject(const RaycastHit&) override { return m_HitObject; }

    std::vector<Plane> planes;
    std::vector<Query> queries;

private:
    GameObject* m_HitObject = nullptr;
};

// The word a generator of that seed gives after that many draws: what a generator's remaining state
// is compared by.
inline uint32_t NextWordAfter(uint32_t seed, int draws)
{
    Rand expected(seed);
    for (int i = 0; i < draws; ++i)
        expected.Get();
    return expected.Get();
}

class LegacyParticleTest : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        ParticleAnimator::InitializeClass();
        EllipsoidParticleEmitter::InitializeClass();
        MeshParticleEmitter::InitializeClass();
        ParticleEmitter::InitializeClass();
        GetMessageTable().ResolveHandlers();
        ResetAnimatorRandom();
        ResetEllipsoidRandom();
        ResetMeshRandom();
        ResetEmitterRandom();
    }
    void TearDown() override
    {
        SetPhysicsQueryInterface(nullptr);
        MeshRendererTest::TearDown();
        ParticleEmitter::CleanupClass();
        MeshParticleEmitter::CleanupClass();
        EllipsoidParticleEmitter::CleanupClass();
        ParticleAnimator::CleanupClass();
        EXPECT_EQ(0u, GetActiveParticleEmitterCount());
    }

    template<class T>
    static T* Find(GameObject& gameObject, const ClassRecord& record)
    {
        return static_cast<T*>(gameObject.FindComponentOfType(record));
    }
    static EllipsoidParticleEmitter* EllipsoidOf(GameObject& gameObject)
    {
        return Find<EllipsoidParticleEmitter>(gameObject, g_EllipsoidParticleEmitterClassRecord);
    }
    static ParticleEmitter* EmitterOf(GameObject& gameObject)
    {
        return Find<ParticleEmitter>(gameObject, g_ParticleEmitterClassRecord);
    }
    static ParticleAnimator* AnimatorOf(GameObject& gameObject)
    {
        return Find<ParticleAnimator>(gameObject, g_ParticleAnimatorClassRecord);
    }
    static ParticleRenderer* ParticleRendererOf(GameObject& gameObject)
    {
        return Find<ParticleRenderer>(gameObject, g_ParticleRendererClassRecord);
    }
    static WorldParticleCollider* ColliderOf(GameObject& gameObject)
    {
        return Find<WorldParticleCollider>(gameObject, g_WorldParticleColliderClassRecord);
    }
    static Transform* TransformOf(GameObject& gameObject)
    {
        return static_cast<Transform*>(gameObject.GetTransformComponent());
    }

    // An ellipsoid emitter that emits nothing by itself (emission 0) and a point ellipsoid.
    GameObject* NewQuietEmitter(const char* name, std::initializer_list<int32_t> more = {})
    {
        std::vector<int32_t> classes = {15};
        classes.insert(classes.end(), more.begin(), more.end());
        GameObject* gameObject = NewMeshObject(name, {});
        for (int32_t classID : classes)
        {
            std::string error;
            EXPECT_NE(nullptr, AddComponent(*gameObject, classID, nullptr, &error)) << error;
        }
        EllipsoidParticleEmitter* emitter = EllipsoidOf(*gameObject);
        emitter->minEmission = emitter->maxEmission = 0.0f;
        emitter->m_Ellipsoid = Vector3f(0, 0, 0);
        return gameObject;
    }

    static Particle MakeParticle(const Vector3f& position, const Vector3f& velocity, float energy, float size = 1.0f)
    {
        Particle p = {};
        p.position = position;
        p.velocity = velocity;
        p.size = size;
        p.energy = energy;
        p.startEnergy = energy;
        p.color = ColorRGBA32(255, 255, 255, 255);
        return p;
    }
};
