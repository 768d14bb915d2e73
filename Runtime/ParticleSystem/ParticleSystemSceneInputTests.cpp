// What the modules gather from the scene before a system's step: collision planes from the scene's
// transforms and wind zones from the scene's zone components.

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Runtime/ParticleSystem/Modules/PlaneCollision.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRig.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const bool g_WindZoneClassForParticleTests = AddCoreClassHookInstallerForTests(&WindZone::InstallClassHooks);
} // namespace

class CollisionPlaneTest : public ParticleSystemTest
{
protected:
    Transform& NewPlane(const Vector3f& position, const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
    {
        ParticleSystem* holder = NewSystem(false, position);
        Transform& transform = *static_cast<Transform*>(holder->GetGameObject()->GetTransformComponent());
        transform.SetRotation(rotation);
        return transform;
    }
};

TEST_F(CollisionPlaneTest, PlanesComeFromTransformsInSlotOrder)
{
    CollisionModule module;
    ParticleSystemMainState mainState;
    ParticleSystemState state;
    Transform& ground = NewPlane(Vector3f(0, 2, 0));
    // Turned a quarter about z: the up axis points along -x.
    const float h = std::sqrt(0.5f);
    Transform& wall = NewPlane(Vector3f(3, 0, 0), Quaternionf(0, 0, h, h));
    Transform* gone = TransformTestFixtures::NewTransform(Vector3f(0, 9, 0));
    const int32_t goneID = gone->GetInstanceID();
    DestroyObjectNow(gone);
    module.plane0.instanceID = ground.GetInstanceID();
    module.plane1.instanceID = goneID;
    module.plane3.instanceID = wall.GetInstanceID();
    // A stored reference to a game object is no plane.
    module.plane4.instanceID = ground.GetGameObject()->GetInstanceID();
    module.PrepareWorldPlanes(mainState, state);
    ASSERT_EQ(2u, state.collisionPlaneCount);
    EXPECT_EQ(ground.GetInstanceID(), state.collisionPlanes[0].instanceID);
    ExpectVectorNear(Vector3f(0, 1, 0), state.collisionPlanes[0].normal, 1e-6f, "ground normal");
    EXPECT_FLOAT_EQ(-2.0f, state.collisionPlanes[0].distance);
    EXPECT_EQ(wall.GetInstanceID(), state.collisionPlanes[1].instanceID);
    ExpectVectorNear(Vector3f(-1, 0, 0), state.collisionPlanes[1].normal, 1e-6f, "wall normal");
    EXPECT_NEAR(3.0f, state.collisionPlanes[1].distance, 1e-6f);

    // A system in local space under an emitter at (0, 10, 0) sees the ground at -8; world space
    // keeps it.
    mainState.moveWithTransform = kSimulationSpaceLocal;
    state.localToWorld.Get(1, 3) = 10.0f;
    Matrix4x4f::InvertAffine(state.localToWorld, state.worldToLocal);
    module.PlanesToSimulationSpace(mainState, state);
    EXPECT_NEAR(8.0f, state.collisionPlanes[0].distance, 1e-5f);
    mainState.moveWithTransform = kSimulationSpaceWorld;
    module.PlanesToSimulationSpace(mainState, state);
    EXPECT_NEAR(8.0f, state.collisionPlanes[0].distance, 1e-5f);

    state.ReleaseCollisionPlanes();
    EXPECT_EQ(nullptr, state.collisionPlanes);
    module.plane0.instanceID = module.plane3.instanceID = 0;
    module.PrepareWorldPlanes(mainState, state);
    EXPECT_EQ(nullptr, state.collisionPlanes) << "nothing is allocated without a plane";
    EXPECT_EQ(0u, state.collisionPlaneCount);
}

TEST_F(ParticleSystemTest, WindZonesOfTheSceneAreGatheredEachFrameAndReleased)
{
    // A directional zone turned a quarter about y blows along world +x, strength 2, no pulse.
    Transform* transform =
        TransformTestFixtures::NewTransform(Vector3f(3, 4, 5), Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    GameObject* gameObject = TransformTestFixtures::Attach(*transform, "Wind");
    m_GameObjects.push_back(gameObject);
    WindZone* zone =
        static_cast<WindZone*>(Object::CreateByFactory(&g_WindZoneClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, zone);
    gameObject->AppendComponentPair(*zone);
    transform->AfterLoad(kAfterLoadFromSerializedFile);
    zone->AfterLoad(0);
    zone->m_Mode = kWindZoneModeDirectional;
    zone->m_WindMain = 2.0f;
    zone->m_WindPulseMagnitude = 0.0f;

    ParticleSystem* system = NewLooseSystem();
    ParticleSystemState& state = system->GetState();
    ExternalForcesModule& module = *system->externalForcesModule;
    module.GatherWindZones(*system, state);
    module.FillWindZones(*system, state);
    ASSERT_EQ(1u, state.windZoneCount);
    const WindZoneRecord& record = state.windZones[0];
    ExpectVectorNear(Vector3f(3, 4, 5), Vector3f(record.position[0], record.position[1], record.position[2]), 1e-5f,
                     "position");
    ExpectVectorNear(Vector3f(1, 0, 0), Vector3f(record.direction[0], record.direction[1], record.direction[2]), 1e-5f,
                     "direction");
    EXPECT_EQ(2.0f, record.strength);

    ParticleModuleRig rig(4);
    rig.mainState.moveWithTransform = kSimulationSpaceWorld;
    const float dt[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    module.Update(rig.mainState, state, *rig.streams, 0, 4, dt);
    ExpectVectorNear(Vector3f(1, 0, 0), rig.Velocity(0), 1e-5f, "2 dt along x");
    ExternalForcesModule::ReleaseWindZones(state);
    EXPECT_EQ(nullptr, state.windZones);
    EXPECT_EQ(0u, state.windZoneCount);
}
