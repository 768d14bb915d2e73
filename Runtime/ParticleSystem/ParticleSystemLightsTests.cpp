// The lights module in a live system: records placed and sized from the system's particles and
// renderer, handed to a camera's light culling.

#include "Runtime/ParticleSystem/Modules/LightsModule.h"

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Culling/LocalLightCulling.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleLightCounts.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRig.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
const bool g_LightClassForParticleTests = AddCoreClassHookInstallerForTests(&Light::InstallClassHooks);
} // namespace

class ParticleLightsTest : public ParticleSystemTest
{
protected:
    void TearDown() override
    {
        for (SharedLightData* prefab : m_Prefabs)
            prefab->Release();
        ParticleSystemTest::TearDown();
    }

    // A system with count lit particles at (i, 0, 5), at rest, white, size 1, half way through
    // their life; a local simulation at the origin.
    ParticleSystem* LitSystem(uint32_t count, bool withRenderer = false)
    {
        ParticleSystem* system = NewSystem(withRenderer);
        ParticleStreams& s = system->GetStreams();
        s.RequireLightFlags();
        s.Reserve(32);
        std::vector<ParticleSystemParticle> records(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            ParticleSystemParticle& p = records[i];
            std::memset(&p, 0, sizeof(p));
            p.position[0] = float(i);
            p.position[2] = 5.0f;
            p.size[0] = p.size[1] = p.size[2] = 1.0f;
            p.color = 0xFFFFFFFFu;
            p.randomSeed = 17u * (i + 1);
            p.startLifetime = 2.0f;
            p.remainingLifetime = 1.0f;
        }
        s.Resize(count);
        s.WriteParticles(records.data(), int32_t(count), 0);
        for (uint32_t i = 0; i < count; ++i)
            s.lightFlags.Set(i, true);
        system->lightsModule->enabled = true;
        return system;
    }

    SharedLightData* Prefab(int32_t type, float range)
    {
        SharedLightData* prefab = SharedLightData::Create(kMemParticles);
        prefab->m_Type = type;
        prefab->m_Range = range;
        prefab->m_Intensity = 1.0f;
        prefab->m_SpotAngle = 30.0f;
        prefab->m_Color = ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
        m_Prefabs.push_back(prefab);
        return prefab;
    }

    void Step(ParticleSystem& system, SharedLightData* prefab)
    {
        ParticleSystemState& state = system.GetState();
        state.prefabLight = prefab;
        system.lightsModule->Update(system.GetMainState(), state, system.GetStreams(),
                                    system.GetLightInputs(system.GetStreams()));
        state.prefabLight = nullptr;
    }

    static ParticleLight& ActiveAt(const LightsModule& module, int index)
    {
        const ParticleLightLink* link = module.GetActiveLights().next;
        for (int i = 0; i < index; ++i)
            link = link->next;
        return *static_cast<ParticleLight*>(const_cast<ParticleLightLink*>(link));
    }

    std::vector<SharedLightData*> m_Prefabs;
};

TEST_F(ParticleLightsTest, PlacementFollowsThePrefabsKind)
{
    ParticleSystem* system = LitSystem(3);
    LightsModule& module = *system->lightsModule;
    module.range = false;
    module.color = false;
    ParticleStreams& s = system->GetStreams();

    // A point prefab: lights at the particles, unrotated, with the prefab's colour and range.
    Step(*system, Prefab(kLightPoint, 3.0f));
    ASSERT_EQ(3u, CountActiveParticleLights(module));
    for (int i = 0; i < 3; ++i)
    {
        ParticleLight& light = ActiveAt(module, i);
        ExpectVectorNear(Vector3f(float(i), 0.0f, 5.0f), light.GetPosition(), 1e-5f, "point position");
        ExpectVectorNear(Vector3f(0.0f, 0.0f, 1.0f), light.m_LightToWorld.GetAxisZ(), 1e-5f, "point axis");
        EXPECT_EQ(kLightPoint, light.m_Type);
        EXPECT_FLOAT_EQ(3.0f, light.m_Range);
        EXPECT_EQ(1.0f, light.m_Color.r);
    }

    // A spot prefab: at rest it faces (1, 0, 0); moving straight up, (0, 1, 0) cannot be the up of
    // its look rotation, and (1, 0, 0) serves.
    s.velocity.y[1] = 3.0f;
    Step(*system, Prefab(kLightSpot, 3.0f));
    ASSERT_EQ(3u, CountActiveParticleLights(module));
    EXPECT_EQ(0u, module.CountFreeLights()) << "the records were reused";
    ExpectVectorNear(Vector3f(1.0f, 0.0f, 0.0f), ActiveAt(module, 0).m_LightToWorld.GetAxisZ(), 1e-5f, "at rest");
    ExpectVectorNear(Vector3f(0.0f, 1.0f, 0.0f), ActiveAt(module, 1).m_LightToWorld.GetAxisZ(), 1e-5f, "straight up");
    ExpectVectorNear(Vector3f(1.0f, 0.0f, 0.0f), ActiveAt(module, 1).m_LightToWorld.GetAxisY(), 1e-5f, "fallback up");

    // A local simulation places its lights through the system's transform, a world one as they are.
    system->GetState().localToWorld.MakeTranslation(Vector3f(10.0f, 0.0f, 0.0f));
    for (const bool world : {false, true})
    {
        system->GetMainState().moveWithTransform = world ? kSimulationSpaceWorld : kSimulationSpaceLocal;
        Step(*system, Prefab(kLightPoint, 3.0f));
        ASSERT_EQ(3u, CountActiveParticleLights(module));
        for (int i = 0; i < 3; ++i)
            ExpectVectorNear(Vector3f(float(i) + (world ? 0.0f : 10.0f), 0.0f, 5.0f), ActiveAt(module, i).GetPosition(),
                             1e-5f, world ? "world" : "local");
    }

    // Without a prefab nothing is placed and the records wait in the pool.
    Step(*system, nullptr);
    EXPECT_EQ(0u, CountActiveParticleLights(module));
    EXPECT_EQ(3u, module.CountFreeLights());
}

TEST_F(ParticleLightsTest, SizesScaleTheRangeAsBillboardsOrMeshes)
{
    for (bool mesh : {false, true})
    {
        ParticleSystem* system = LitSystem(1, true);
        if (mesh)
            system->GetRenderer()->m_RenderMode = kParticleRenderModeMesh;
        ParticleStreams& s = system->GetStreams();
        s.Require3DSize();
        s.size.x[0] = 2.0f;
        s.size.y[0] = 8.0f;
        s.size.z[0] = 1.0f;
        Step(*system, Prefab(kLightPoint, 1.0f));
        const float expected = mesh ? std::cbrt(16.0f) : 4.0f;
        EXPECT_NEAR(expected, ActiveAt(*system->lightsModule, 0).m_Range, 1e-5f) << (mesh ? "mesh" : "billboard");
    }
    // The size modules scale the size the range follows, over lifetime first, then by speed.
    {
        ParticleSystem* system = LitSystem(1);
        system->sizeModule->enabled = true;
        system->sizeModule->curve.SetScalar(3.0f);
        Step(*system, Prefab(kLightPoint, 1.0f));
        EXPECT_NEAR(3.0f, ActiveAt(*system->lightsModule, 0).m_Range, 1e-5f);
        system->sizeBySpeedModule->enabled = true;
        system->sizeBySpeedModule->curve.SetScalar(0.5f);
        Step(*system, Prefab(kLightPoint, 1.0f));
        EXPECT_NEAR(1.5f, ActiveAt(*system->lightsModule, 0).m_Range, 1e-5f);
    }
    // The emitter's scale doubles the range, never the intensity.
    ParticleSystem* system = LitSystem(1);
    system->GetState().emitterScale = Vector3f(2.0f, 2.0f, 2.0f);
    Step(*system, Prefab(kLightPoint, 1.0f));
    EXPECT_NEAR(2.0f, ActiveAt(*system->lightsModule, 0).m_Range, 1e-5f);
    EXPECT_NEAR(1.0f, ActiveAt(*system->lightsModule, 0).m_Intensity, 1e-6f);
}

TEST_F(ParticleLightsTest, OnlyMaxLightsReachTheCameraAndNonLightReferencesCountAsNone)
{
    ParticleSystem* system = LitSystem(3);
    LightsModule& module = *system->lightsModule;
    module.maxLights = 1;
    GameObject* holder = system->GetGameObject();
    Light* prefab = static_cast<Light*>(Object::CreateByFactory(&g_LightClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, prefab);
    holder->AppendComponentPair(*prefab);
    SharedLightData& data = prefab->GetWritableLightData();
    data.m_Type = kLightPoint;
    data.m_Range = 3.0f;
    data.m_Intensity = 1.0f;
    data.m_CullingMask = 0xFFFFFFFFu;
    module.light.instanceID = prefab->GetInstanceID();
    module.AcquirePrefabLight(system->GetState());
    ASSERT_NE(nullptr, system->GetState().prefabLight);
    module.Update(system->GetMainState(), system->GetState(), system->GetStreams(),
                  system->GetLightInputs(system->GetStreams()));
    LightsModule::ReleasePrefabLight(system->GetState());
    ASSERT_EQ(3u, CountActiveParticleLights(module));

    // A camera at the origin looking down +z sees all three.
    CameraCullData* cull = new CameraCullData();
    SceneCullingParameters& parameters = cull->parameters;
    std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
    Matrix4x4f projection, view, viewProjection;
    projection.MakePerspective(60.0f, 1.0f, 0.3f, 100.0f);
    view.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(projection, view, viewProjection);
    Plane planes[6];
    PlanesFromMatrix(viewProjection, planes);
    parameters.SetCullingPlanes(0xFFFFFFFFu, planes, 6);
    parameters.cullingMask = 0xFFFFFFFFu;
    parameters.cullingMatrix = viewProjection;
    parameters.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
    parameters.nearPlaneDistance = 0.3f;
    parameters.farPlaneDistance = 100.0f;
    parameters.eyeViewProjection[0] = parameters.eyeViewProjection[1] = viewProjection;
    const LightCullingDepthContext depth = MakeLightCullingDepthContext(parameters);
    ActiveLights& lights = cull->activeLights;

    // The spot pass asks for another type: nothing.
    module.GatherVisibleLights(&depth, cull, &lights, &lights.spotCount, 0);
    EXPECT_EQ(0, lights.spotCount);
    module.GatherVisibleLights(&depth, cull, &lights, &lights.pointCount, 0);
    ASSERT_EQ(1, lights.pointCount);
    ASSERT_EQ(1u, lights.lights.size());
    EXPECT_EQ(&ActiveAt(module, 0), lights.lights[0].lightData);
    ExpectVectorNear(Vector3f(0.0f, 0.0f, 5.0f), lights.lights[0].position, 1e-5f, "first record");
    EXPECT_EQ(2, ActiveAt(module, 0).GetRefCount()) << "the entry holds its own reference";

    // Destroying the system's lights while the camera holds one: the entry's reference keeps it.
    module.DestroyLights();
    EXPECT_EQ(0u, CountActiveParticleLights(module));
    EXPECT_EQ(kLightPoint, lights.lights[0].lightData->m_Type);
    lights.lights[0].lightData->Release();
    lights.lights.clear();

    // A reference to an object that is not a Light counts as none.
    module.light.instanceID = system->GetInstanceID();
    module.AcquirePrefabLight(system->GetState());
    EXPECT_EQ(nullptr, system->GetState().prefabLight);
    lights.pointCount = 0;
    module.GatherVisibleLights(&depth, cull, &lights, &lights.pointCount, 0);
    EXPECT_EQ(0, lights.pointCount);
    delete cull;
}
