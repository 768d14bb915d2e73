// The master server interface against the test master server on 127.0.0.1: a running server
// registers its host row over its own connection, and a query lists the row with the host's GUID.

#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/Testing/NetworkTestSupport.h"
#include "Tools/Testing/NetworkServices/NetworkServices.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace
{
using namespace NetworkTestSupport;

class MasterServerInterfaceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Service.Start());
        m_Services.Add(m_Service);
        ASSERT_TRUE(m_Services.Start());
        m_Previous = GetGlobalManagerOrNull(kMasterServerInterfaceSlot);
        m_Interface = static_cast<MasterServerInterface*>(
            Object::CreateByFactory(&g_MasterServerInterfaceClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Interface);
        m_Interface->ResetToDefaults();
        SetGlobalManager(kMasterServerInterfaceSlot, m_Interface);
        m_Interface->GetMasterServerAddress() = m_Service.GetAddress();
    }
    void TearDown() override
    {
        m_Scope.manager->Disconnect(0, true);
        SetGlobalManager(kMasterServerInterfaceSlot, m_Previous);
        if (m_Interface != nullptr)
            DestroyObjectNow(m_Interface);
        m_Services.Stop();
    }

    // Frames of the manager and the interface until `done` holds, five seconds at most.
    template<class Done>
    bool RunFrames(const Done& done)
    {
        for (int frame = 0; frame < 1000; ++frame)
        {
            if (done())
                return true;
            m_Scope.manager->NetworkUpdate();
            m_Interface->NetworkUpdate();
            usleep(5000);
        }
        return done();
    }

    ManagerScope m_Scope{false};
    NetworkServices::MasterServer m_Service;
    NetworkServices::ServiceThread m_Services;
    MasterServerInterface* m_Interface = nullptr;
    Object* m_Previous = nullptr;
};

// A host that plays counts itself among the players and the limit; a dedicated one does not.
TEST_F(MasterServerInterfaceTest, ADedicatedHostLeavesItselfOutOfItsCounts)
{
    ASSERT_EQ(0, m_Scope.manager->InitializeServer(8, 20000 + getpid() % 20000, false));
    m_Interface->SetDedicatedServer(true);
    m_Interface->RegisterHost("ZanthDedicatedGame", "Cube arena", "");
    ASSERT_TRUE(RunFrames([this] { return m_Service.CountRows("ZanthDedicatedGame") == 1; }));
    m_Interface->RequestHostList("ZanthDedicatedGame");
    ASSERT_TRUE(RunFrames([this] { return m_Interface->PollHostList().size() == 1; }));
    EXPECT_EQ(0, m_Interface->PollHostList()[0].connectedPlayers);
    EXPECT_EQ(8, m_Interface->PollHostList()[0].playerLimit);
}

TEST_F(MasterServerInterfaceTest, ARegisteredHostIsListedWithItsGUID)
{
    const int port = 20000 + getpid() % 20000;
    ASSERT_EQ(0, m_Scope.manager->InitializeServer(8, port, false));
    m_Interface->RegisterHost("ZanthTestGame", "Cube arena", "a comment");
    ASSERT_TRUE(RunFrames([this] { return m_Service.CountRows("ZanthTestGame") == 1; }));
    EXPECT_TRUE(m_Interface->IsRegistered());

    m_Interface->RequestHostList("ZanthTestGame");
    ASSERT_TRUE(RunFrames([this] { return m_Interface->PollHostList().size() == 1; }));
    const HostData host = m_Interface->PollHostList()[0];
    EXPECT_EQ("Cube arena", std::string(host.gameName.c_str()));
    EXPECT_EQ("a comment", std::string(host.comment.c_str()));
    EXPECT_EQ("ZanthTestGame", std::string(host.gameType.c_str()));
    EXPECT_EQ(port, host.port);
    EXPECT_EQ(1, host.connectedPlayers);
    EXPECT_EQ(9, host.playerLimit);
    EXPECT_FALSE(host.passwordProtected);
    EXPECT_FALSE(host.ipAddresses.empty());
    EXPECT_EQ(std::string(m_Scope.manager->GetLocalGUID().c_str()), std::string(host.guid.c_str()));

    // Scripts get the same record, field by field.
    std::string addresses;
    for (const LabelledString& address : host.ipAddresses)
        addresses += (addresses.empty() ? "" : ",") + std::string(address.c_str());
    const std::string expected = "1 False|ZanthTestGame|Cube arena|1|9|" + addresses + "|" + std::to_string(port) +
                                 "|False|a comment|" + host.guid.c_str();
    ScriptingClassPtr checks = ScriptingFindClass("NetworkBindingTests.dll", "ZanthTests", "NetworkBindingChecks");
    ASSERT_NE(nullptr, checks);
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr listed = BehaviourTestSupport::CallManagedMethod(
        checks, nullptr, "HostList", 0, [](ManagedArgumentList&) {}, &exception);
    ASSERT_EQ(nullptr, exception);
    ASSERT_NE(nullptr, listed);
    EXPECT_EQ(expected, ScriptingStringToUtf8(listed));
}
} // namespace
