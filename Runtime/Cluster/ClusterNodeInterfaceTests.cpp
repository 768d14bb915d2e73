// The cluster interface made from the command line: the two roles with their values and defaults,
// case-insensitive switches, missing values, the answers without a node, and the module's creation
// under the build settings' flag, its shutdown and its clean-up; the two module registrations,
// which count once.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Cluster/ClusterMessages.h"
#include "Runtime/Cluster/ClusterModule.h"
#include "Runtime/Cluster/ClusterNode.h"
#include "Runtime/Cluster/ClusterNodeInterface.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Mono/ObjectBindings/ApplicationBindings.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const bool g_BuildSettingsFactoryForClusterTests = AddCoreClassHookInstallerForTests(&BuildSettings::InstallClassHooks);

// Keeps the arguments alive while the command line points at them, and restores an empty one.
class CommandLineScope
{
public:
    explicit CommandLineScope(std::vector<std::string> arguments) : m_Arguments(std::move(arguments))
    {
        m_Arguments.insert(m_Arguments.begin(), "/tmp/ClusterTests");
        for (const std::string& argument : m_Arguments)
            m_Pointers.push_back(argument.c_str());
        ParseCommandLine(static_cast<int>(m_Pointers.size()), m_Pointers.data());
    }
    ~CommandLineScope()
    {
        static const char* const kEmpty[] = {"/tmp/ClusterTests"};
        ParseCommandLine(1, kEmpty);
    }

private:
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_Pointers;
};
} // namespace

TEST(ClusterNodeInterface, WithoutANodeItAnswersMasterDisconnectedAndNoIndex)
{
    CommandLineScope commandLine({"-other", "1"});
    ClusterNodeInterface cluster;
    LogCapture log;
    cluster.InitFromCommandLine();
    EXPECT_EQ(nullptr, cluster.GetNode());
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_TRUE(cluster.IsFrameSynchronised());
    EXPECT_TRUE(cluster.IsMasterOfCluster());
    EXPECT_TRUE(cluster.IsDisconnected());
    EXPECT_EQ(-1, cluster.GetNodeIndex());
    cluster.SetNodeIndex(4);
    EXPECT_EQ(-1, cluster.GetNodeIndex());
    cluster.Sync();
    cluster.Shutdown();
}

TEST(ClusterNodeInterface, ServerMakesAMasterAndLogsClusterReady)
{
    for (const char* name : {"-server", "-SERVER"})
    {
        CommandLineScope commandLine({name, "2", "127.0.0.1:*"});
        ClusterNodeInterface cluster;
        LogCapture log;
        ConsoleCapture console;
        cluster.InitFromCommandLine();
        ASSERT_NE(nullptr, cluster.GetNode()) << name;
        EXPECT_TRUE(cluster.IsMasterOfCluster());
        EXPECT_FALSE(cluster.IsDisconnected());
        EXPECT_EQ(-1, cluster.GetNodeIndex());
        cluster.SetNodeIndex(6);
        EXPECT_EQ(6, cluster.GetNodeIndex());
        EXPECT_EQ(1, log.Count(ClusterMessages::kClusterReady));
        EXPECT_NE(std::string::npos, console.Output().find("Cluster Renderer Log : ARG list"));
        EXPECT_NE(std::string::npos, console.Output().find("127.0.0.1:*"));
        cluster.Shutdown();
        EXPECT_EQ(nullptr, cluster.GetNode());
    }
}

TEST(ClusterNodeInterface, ClientMakesASlaveWithItsIndex)
{
    CommandLineScope commandLine({"-client", "3", "127.0.0.1:9", "127.0.0.1:*", "500"});
    ClusterNodeInterface cluster;
    LogCapture log;
    cluster.InitFromCommandLine();
    ASSERT_NE(nullptr, cluster.GetNode());
    EXPECT_FALSE(cluster.IsMasterOfCluster());
    EXPECT_FALSE(cluster.IsDisconnected());
    EXPECT_EQ(3, cluster.GetNodeIndex());
    EXPECT_EQ(1, log.Count(ClusterMessages::kClusterReady));
    const auto* slave = dynamic_cast<const ClusterSlaveNode*>(cluster.GetNode());
    ASSERT_NE(nullptr, slave);
}

// A node keeps its player running in the background, since a cluster's frames wait on every node
// whether its window has the focus or not; a command line that makes no node leaves it alone.
TEST(ClusterNodeInterface, ANodeKeepsThePlayerRunningInTheBackground)
{
    static std::vector<bool> requests;
    ApplicationServiceFunctions services{};
    services.setRunInBackground = [](bool runInBackground) { requests.push_back(runInBackground); };
    const ApplicationServiceFunctions* previous = GetApplicationServiceFunctions();
    SetApplicationServiceFunctions(&services);
    struct Case
    {
        std::vector<std::string> arguments;
        bool makesNode;
    };
    const Case cases[] = {
        {{"-server", "2", "127.0.0.1:*"}, true},
        {{"-client", "3", "127.0.0.1:9", "127.0.0.1:*"}, true},
        {{"-server", "2"}, false},
        {{"-other", "1"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments[0] + " with " + std::to_string(c.arguments.size() - 1) + " values");
        requests.clear();
        CommandLineScope commandLine(c.arguments);
        ClusterNodeInterface cluster;
        LogCapture log;
        cluster.InitFromCommandLine();
        EXPECT_EQ(c.makesNode, cluster.GetNode() != nullptr);
        EXPECT_EQ(c.makesNode ? std::vector<bool>{true} : std::vector<bool>{}, requests);
    }
    SetApplicationServiceFunctions(previous);
}

TEST(ClusterNodeInterface, MissingValuesMakeNoNodeAndNameTheSwitch)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* name;
        int required;
    };
    const Case cases[] = {
        {{"-server", "2"}, "server", 2},
        {{"-server"}, "server", 2},
        {{"-client", "1", "127.0.0.1:7777"}, "client", 3},
    };
    for (const Case& c : cases)
    {
        CommandLineScope commandLine(c.arguments);
        ClusterNodeInterface cluster;
        LogCapture log;
        cluster.InitFromCommandLine();
        EXPECT_EQ(nullptr, cluster.GetNode()) << c.name;
        char expected[160];
        snprintf(expected, sizeof(expected), ClusterMessages::kMissingSwitchValues, c.name, c.required);
        EXPECT_EQ(1, log.Count(expected)) << c.name;
        EXPECT_EQ(0, log.Count(ClusterMessages::kClusterReady));
    }
}

TEST(ClusterModule, NoInterfaceWithoutBuildSettingsAndPositionThreeSyncsThePublishedOne)
{
    ClusterInterface* previous = GetClusterInterface();
    SetClusterInterface(nullptr);
    CreateClusterInterface();
    EXPECT_EQ(nullptr, GetClusterInterface());
    EXPECT_EQ(nullptr, GetPlayerLoopHook(3));

    struct CountingInterface : ClusterInterface
    {
        bool IsFrameSynchronised() override { return true; }
        bool SynchroniseFrame() override { return true; }
        void Sync() override { ++syncs; }
        int syncs = 0;
    } counting;
    SetClusterInterface(&counting);
    ClusterSyncHook();
    EXPECT_EQ(1, counting.syncs);
    DestroyClusterInterface();
    EXPECT_EQ(&counting, GetClusterInterface()) << "an interface the module did not make stays";
    SetClusterInterface(previous);
}

TEST(ClusterModule, ABuildWithClusterRenderingGetsAConfiguredInterfaceThatCleanUpUnpublishes)
{
    ClusterInterface* previous = GetClusterInterface();
    SetClusterInterface(nullptr);
    Object* previousSettings = GetGlobalManagerOrNull(kBuildSettingsSlot);
    auto* settings = static_cast<BuildSettings*>(
        Object::CreateByFactory(&g_BuildSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, settings);
    settings->hasClusterRendering = true;
    SetGlobalManager(kBuildSettingsSlot, settings);

    {
        CommandLineScope commandLine({"-server", "1", "127.0.0.1:*"});
        LogCapture log;
        CreateClusterInterface();
        ClusterInterface* made = GetClusterInterface();
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(&ClusterSyncHook, GetPlayerLoopHook(3));
        EXPECT_EQ(1, log.Count(ClusterMessages::kClusterReady));
        EXPECT_TRUE(made->IsMasterOfCluster());
        EXPECT_FALSE(made->IsDisconnected()) << "a master node is never disconnected";
        CreateClusterInterface();
        EXPECT_EQ(made, GetClusterInterface()) << "a published interface is kept";

        // The quit destroys the node; the clean-up destroys the interface and publishes none.
        ShutdownClusterInterface();
        EXPECT_TRUE(made->IsDisconnected());
        EXPECT_EQ(-1, made->GetNodeIndex());
        DestroyClusterInterface();
        EXPECT_EQ(nullptr, GetClusterInterface());

        // The module made one interface and destroyed it: a later clean-up leaves the one
        // published since alone.
        ClusterNodeInterface later;
        SetClusterInterface(&later);
        DestroyClusterInterface();
        EXPECT_EQ(&later, GetClusterInterface());
        SetClusterInterface(nullptr);
    }

    SetPlayerLoopHook(3, nullptr);
    SetGlobalManager(kBuildSettingsSlot, previousSettings);
    DestroyObjectNow(settings);
    // Each build settings object adds a preloading entry to the engine's start-up list.
    GetEngineCallbackLists().initializedEngineNoGraphics.Clear();
    SetClusterInterface(previous);
}

// The player may reach either registration more than once; the engine's lists must still hold one
// entry of each module per moment, or every moment would run the module twice.
TEST(ClusterModule, EachRegistrationAddsOneEntryToEachModuleListOnlyTheFirstTime)
{
    RunChecksInChildProcess([] {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        using Registration = void (*)();
        for (Registration registration : {&RegisterClusterInputModule, &RegisterClusterNetworkModule})
        {
            for (unsigned expected : {1u, 0u})
            {
                const unsigned before[3] = {callbacks.moduleInitialize.GetCount(),
                                            callbacks.moduleRegisterBindings.GetCount(),
                                            callbacks.moduleCleanup.GetCount()};
                registration();
                EXPECT_EQ(expected, callbacks.moduleInitialize.GetCount() - before[0]);
                EXPECT_EQ(expected, callbacks.moduleRegisterBindings.GetCount() - before[1]);
                EXPECT_EQ(expected, callbacks.moduleCleanup.GetCount() - before[2]);
            }
        }
    });
}
