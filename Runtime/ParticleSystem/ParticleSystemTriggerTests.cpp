// The trigger module in live systems: particles tested against collider components on game objects
// through the physics interfaces, with the lists and actions of each step.

#include "Runtime/ParticleSystem/Modules/TriggerModule.h"

#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRig.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRoundTrip.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticlePhysicsDoubles.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const float kStep[4] = {0.1f, 0.1f, 0.1f, 0.1f};

class TriggerTest : public ParticleSystemTest
{
protected:
    // A sphere collider on a game object of its own; the physics double decides what it touches.
    Component& NewColliderObject()
    {
        ParticleSystem* holder = NewSystem(false);
        Object* collider = Object::CreateByFactory(&g_SphereColliderClassRecord, 0, kMemBaseObject, kCreateAndRegister);
        holder->GetGameObject()->AppendComponentPair(*static_cast<Component*>(collider));
        return *static_cast<Component*>(collider);
    }

    // Particles of size 1 (radius 0.5), at rest unless placed; the sphere of radius 1 at the origin.
    struct Rig : ParticleModuleRig
    {
        explicit Rig(uint32_t n) : ParticleModuleRig(n)
        {
            for (uint32_t i = 0; i < streams->GetCapacity(); ++i)
                streams->size.x.data[i] = 1.0f;
            module.enabled = true;
        }
        void Place(uint32_t i, float x) { streams->position.x[i] = x; }
        void Update(uint32_t first = 0) { module.Update(mainState, state, *streams, first, kStep); }
        const dynamic_array<uint32_t>& List(TriggerEventList list) const { return streams->triggerLists[list]; }
        TriggerModule module;
    };

    FloorPhysicsQuery physics;
};

TEST_F(TriggerTest, TheDefaultKillsWhatTouchesTheColliderAndTheNextStepRemovesIt)
{
    Component& collider = NewColliderObject();
    physics.sphereCenter = Vector3f(0, 0, 0);
    ParticleSystem* system = NewSystem(false);
    system->emissionModule.data.rateOverTime.SetScalar(0.0f);
    system->emissionModule.data.m_BurstCount = 0;
    system->GetMainState().moveWithTransform = kSimulationSpaceWorld;
    system->triggerModule->enabled = true;
    system->triggerModule->collisionShape0.instanceID = collider.GetInstanceID();
    system->Play(false);
    ParticleStreams& s = system->GetStreams();
    s.Reserve(32);
    s.Resize(2);
    // Particle 0 passes through the sphere during the step; particle 1 stays far away.
    const float x[2] = {-0.2f, 20.0f};
    for (uint32_t i = 0; i < 2; ++i)
    {
        s.position.x[i] = x[i];
        s.position.y[i] = s.position.z[i] = 0.0f;
        s.velocity.x[i] = 20.0f;
        s.velocity.y[i] = s.velocity.z[i] = 0.0f;
        s.animatedVelocity.x[i] = s.animatedVelocity.y[i] = s.animatedVelocity.z[i] = 0.0f;
        s.size.x[i] = 0.2f;
        s.agePercent[i] = 0.0f;
        s.invStartLifetime[i] = 0.1f;
    }
    system->UpdateStep(0.02f, 0);
    ASSERT_EQ(2u, s.GetParticleCount()) << "a killed particle stays until the next step";
    ASSERT_EQ(1u, physics.triggerColliders.size());
    EXPECT_EQ(&collider, static_cast<Component*>(physics.triggerColliders[0]));
    EXPECT_EQ(100.0f, s.agePercent[0]);
    EXPECT_LT(s.agePercent[1], 100.0f);
    system->UpdateStep(0.02f, 0);
    ASSERT_EQ(1u, s.GetParticleCount());
    EXPECT_GT(s.position.x[0], 20.0f);
}

TEST_F(TriggerTest, ListsFollowTheStepsOfAFrame)
{
    Component& collider = NewColliderObject();
    {
        // Inside for three steps: the inside list holds the last step's, the enter list the first's.
        Rig rig(1);
        rig.module.inside = kTriggerActionCallback;
        rig.module.enter = kTriggerActionCallback;
        rig.module.collisionShape2.instanceID = collider.GetInstanceID();
        for (int step = 0; step < 3; ++step)
            rig.Update();
        EXPECT_EQ(std::vector<uint32_t>({0}), std::vector<uint32_t>(rig.List(kTriggerListInside).begin(),
                                                                     rig.List(kTriggerListInside).end()));
        EXPECT_EQ(1u, rig.List(kTriggerListEnter).size());
        EXPECT_EQ(0u, rig.List(kTriggerListOutside).size());
        EXPECT_EQ(100.0f > rig.streams->agePercent[0], true) << "callbacks kill nothing";
    }
    {
        // In and out within one frame: listed entering and exiting.
        Rig rig(2);
        rig.module.inside = kTriggerActionIgnore;
        rig.module.outside = kTriggerActionCallback;
        rig.module.enter = kTriggerActionCallback;
        rig.module.exit = kTriggerActionCallback;
        rig.module.collisionShape0.instanceID = collider.GetInstanceID();
        rig.Place(1, 50.0f);
        rig.Update();
        rig.Place(0, 50.0f);
        rig.Update();
        EXPECT_EQ(1u, rig.List(kTriggerListEnter).size());
        ASSERT_EQ(1u, rig.List(kTriggerListExit).size());
        EXPECT_EQ(0u, rig.List(kTriggerListExit)[0]);
        EXPECT_EQ(2u, rig.List(kTriggerListOutside).size()) << "the outside list is the last step's";
    }
}

TEST_F(TriggerTest, ExitKillsThePreviouslyInsideWhenTheColliderGoes)
{
    Component& collider = NewColliderObject();
    Rig rig(8);
    rig.module.inside = kTriggerActionIgnore;
    rig.module.exit = kTriggerActionKill;
    rig.module.collisionShape0.instanceID = collider.GetInstanceID();
    for (uint32_t i = 1; i < 8; ++i)
        rig.Place(i, 50.0f);
    rig.Update();
    EXPECT_TRUE(rig.streams->insideFlags.Test(0));
    EXPECT_LT(rig.streams->agePercent[0], 100.0f);
    // With the reference cleared nothing is inside: particle 0 exits although the step's range
    // starts past it.
    rig.module.collisionShape0.instanceID = 0;
    rig.Update(4);
    EXPECT_EQ(100.0f, rig.streams->agePercent[0]);
    EXPECT_FALSE(rig.streams->insideFlags.Test(0));
    EXPECT_LT(rig.streams->agePercent[1], 100.0f);
    EXPECT_EQ(1, physics.triggerTests) << "no collider, no test";
}

TEST_F(TriggerTest, BothPhysicsTestTheSameObjectAndLooseComponentsNameNothing)
{
    Component& collider = NewColliderObject();
    Floor2DPhysics physics2D;
    physics2D.triggerInstanceID = collider.GetInstanceID();
    physics2D.triggerEdgeX = -10.0f;
    Rig rig(3);
    rig.module.inside = kTriggerActionCallback;
    rig.module.collisionShape5.instanceID = collider.GetInstanceID();
    rig.Place(1, 50.0f);
    rig.Place(2, -20.0f);
    rig.Update();
    EXPECT_EQ(1, physics.triggerTests);
    EXPECT_EQ(1, physics2D.triggerTests);
    EXPECT_EQ(1, physics2D.lastTriggerColliderCount);
    // 0 is in the sphere, 2 only in the 2D collider.
    EXPECT_EQ(std::vector<uint32_t>({0, 2}), std::vector<uint32_t>(rig.List(kTriggerListInside).begin(),
                                                                    rig.List(kTriggerListInside).end()));

    // A component on no game object names no collider; the module treats the system as outside.
    ParticleSystem* loose = NewLooseSystem();
    physics2D.triggerInstanceID = 0;
    rig.module.collisionShape5.instanceID = loose->GetInstanceID();
    rig.Update();
    EXPECT_EQ(1, physics.triggerTests);
    EXPECT_TRUE(rig.List(kTriggerListInside).empty());
}

TEST_F(TriggerTest, ALocalSpaceSystemIsTestedAtItsWorldPositions)
{
    Component& collider = NewColliderObject();
    physics.sphereCenter = Vector3f(10, 0, 0);
    Rig rig(2);
    rig.module.collisionShape0.instanceID = collider.GetInstanceID();
    rig.module.radiusScale = 0.2f;
    rig.state.localToWorld.Get(0, 3) = 10.0f;
    rig.Place(1, 1.2f);
    rig.Update();
    EXPECT_EQ(100.0f, rig.streams->agePercent[0]);
    EXPECT_LT(rig.streams->agePercent[1], 100.0f) << "1.2 from the centre with radius 0.1 misses";
}
} // namespace
