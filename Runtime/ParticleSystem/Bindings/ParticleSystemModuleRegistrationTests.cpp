// The particle module's registration: both classes numbered, the geometry jobs' scheduler in the
// render loop's entry, and the particle interface published from the module's start to its
// clean-up, through which the frame's preparation waits for the particles and their geometry.

#include "Runtime/ParticleSystem/Bindings/ParticleSystemModuleRegistration.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/ParticleSystem/Geometry/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(ParticleSystemModule, RegistersBothClassesAndPublishesTheInterfaceUntilCleanup)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    const uint32_t initializeCount = callbacks.moduleInitialize.GetCount();
    LogCapture log;
    RegisterParticleSystemModule();
    RegisterParticleSystemModule();
    EXPECT_LE(callbacks.moduleInitialize.GetCount(), initializeCount + 1) << "the second call adds nothing";
    EXPECT_TRUE(log.Entries().empty()) << "classes already numbered are not registered again";
    EXPECT_EQ(&g_ParticleSystemClassRecord, GetTypeRegistry()->FindByID(198));
    EXPECT_EQ(&g_ParticleSystemRendererClassRecord, GetTypeRegistry()->FindByID(199));
    EXPECT_STREQ("ParticleSystemRenderer", GetTypeRegistry()->FindByID(199)->className);
    ASSERT_EQ(nullptr, GetParticleRenderInterface());
    GetGlobalCallbacks().moduleInitialize.Invoke();
    ParticleRenderInterface* published = GetParticleRenderInterface();
    ASSERT_NE(nullptr, published);
    published->SyncJobs(true);
    GetGlobalCallbacks().moduleCleanup.Invoke();
    EXPECT_EQ(nullptr, GetParticleRenderInterface());
}

std::vector<bool> g_RegistrationSyncWaits;
void RecordRegistrationSync(bool waitForGeometry)
{
    g_RegistrationSyncWaits.push_back(waitForGeometry);
}

TEST_F(ParticleSystemTest, TheFramesPreparationWaitsThroughTheInterfaceForTheGeometryTheRegistrationInstalled)
{
    g_RegistrationSyncWaits.clear();
    SetParticleJobSyncObserver(&RecordRegistrationSync);
    RegisterParticleSystemModule();
    EXPECT_EQ(&ScheduleParticleGeometryJobs, GetParticleGeometryScheduler());
    GetGlobalCallbacks().moduleInitialize.Invoke();
    PrepareSceneForRendering();
    GetGlobalCallbacks().moduleCleanup.Invoke();
    EXPECT_EQ((std::vector<bool>{true}), g_RegistrationSyncWaits);
    SetParticleJobSyncObserver(nullptr);
}
} // namespace
