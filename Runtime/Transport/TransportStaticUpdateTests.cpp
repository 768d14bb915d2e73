#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportModule.h"
#include "Runtime/Transport/TransportStaticUpdate.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TransportTest;

namespace
{
// The module registers once per process, so the checks run in a child: the first call adds one
// entry to each list, a second adds none.
TEST(TransportModule, RegistrationAddsOneEntryToEachListAndASecondCallAddsNone)
{
    RunChecksInChildProcess([] {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        auto counts = [&] {
            return std::vector<unsigned>{callbacks.moduleInitialize.GetCount(), callbacks.moduleRegisterBindings.GetCount(),
                                         callbacks.moduleCleanup.GetCount()};
        };
        const std::vector<unsigned> before = counts();
        RegisterZNETTransportModule();
        const std::vector<unsigned> once = counts();
        RegisterZNETTransportModule();
        for (size_t list = 0; list < before.size(); ++list)
        {
            EXPECT_EQ(once[list], before[list] + 1) << list;
            EXPECT_EQ(counts()[list], once[list]) << list;
        }
    });
}

TEST(TransportStaticUpdate, PositionSixtyAndTheInterfaceFollowTheProcessWideLibrary)
{
    ASSERT_EQ(GetPlayerLoopHook(kTransportStaticUpdatePosition), nullptr);
    TransportLibrary::Init(nullptr);
    EXPECT_EQ(GetPlayerLoopHook(kTransportStaticUpdatePosition), &TransportStaticUpdate);
    EXPECT_EQ(GetZNetTransportInterface(), TransportLibrary::Get());
    TransportLibrary::Shutdown();
    EXPECT_EQ(GetPlayerLoopHook(kTransportStaticUpdatePosition), nullptr);
    EXPECT_EQ(GetZNetTransportInterface(), nullptr);
    TransportLibrary::Init(nullptr);
    EXPECT_EQ(GetPlayerLoopHook(kTransportStaticUpdatePosition), &TransportStaticUpdate);
    TransportLibrary::Shutdown();
}

TEST(TransportStaticUpdate, WithoutTheNetworkingAssemblyFramesCallNothingAndPrintNothing)
{
    TransportLibrary::Init(nullptr);
    ConsoleCapture console;
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame)
        GetPlayerLoopHook(kTransportStaticUpdatePosition)();
    EXPECT_FALSE(HasManagedStaticUpdate());
    EXPECT_EQ(console.Output(), "");
    EXPECT_FALSE(log.Contains("ZNetStaticUpdate"));
    TransportLibrary::Shutdown();
}

TEST(TransportStaticUpdate, FramesDrivePollReactorHostsWithoutAThread)
{
    GlobalConfig global = MakeGlobalConfig(kPollReactor, 0);
    TransportLibrary::Init(&global);
    TransportLibrary* library = TransportLibrary::Get();
    ASSERT_FALSE(library->GetWorker()->IsThreadRunning());
    HostTopology topology(MakeConfig({0}), 1);
    const int id = library->AddHost(topology, "127.0.0.1", 0);
    ASSERT_EQ(id, 0);
    library->ProcessWorkerNotifications();
    EXPECT_EQ(library->GetHost(id)->GetLifecycleState(), kHostAdding);
    {
        QuietConsole quiet;
        TransportStaticUpdate();
    }
    library->ProcessWorkerNotifications();
    EXPECT_EQ(library->GetHost(id)->GetLifecycleState(), kHostActive);
    TransportLibrary::Shutdown();
}
} // namespace
