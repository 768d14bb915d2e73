// The connection tester's runs against the test service on 127.0.0.1: the NAT type it answers
// becomes the test's status, an answer outside the five types and a blocked port end the run, and a
// tester that never answers times out after 60 seconds of the (injected) wall clock.

#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Runtime/Networking/ConnectionTester.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/Testing/NetworkTestSupport.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/NetworkServices/NetworkServices.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using namespace NetworkTestSupport;

int64_t g_TesterClockSeconds = 1000;

int64_t TesterTestClock()
{
    return g_TesterClockSeconds;
}

class ConnectionTesterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_TesterClockSeconds = 1000;
        SetNetworkWallClock(&TesterTestClock);
        ASSERT_TRUE(m_Tester.Start());
        m_Services.Add(m_Tester);
        ASSERT_TRUE(m_Services.Start());
        m_Scope.manager->SetConnectionTesterAddress(m_Tester.GetAddress());
    }
    void TearDown() override
    {
        m_Services.Stop();
        SetNetworkWallClock(nullptr);
    }

    // Frames of the manager until the status is known or `until` holds, within the answer time (the
    // tester's own time-out runs on the test's clock).
    template<class Until>
    int RunFrames(const Until& until)
    {
        StepUntil([this] { m_Scope.manager->NetworkUpdate(); },
                  [&] { return m_Scope.manager->GetConnectionTestStatus() != kTestUndetermined || until(); });
        return m_Scope.manager->GetConnectionTestStatus();
    }
    int RunFrames()
    {
        return RunFrames([] { return false; });
    }

    ManagerScope m_Scope;
    NetworkServices::ConnectionTester m_Tester;
    NetworkServices::ServiceThread m_Services;
};

TEST_F(ConnectionTesterTest, TheTestersAnswerBecomesTheStatus)
{
    struct Case
    {
        const char* what;
        NetworkServices::ConnectionTester::AnswerMode mode;
        uint8_t natType;
        int status;
        const char* logged;
    };
    const Case cases[] = {
        {"symmetric NAT", NetworkServices::ConnectionTester::kAnswerNatType, 4, kTestNatSymmetric, nullptr},
        {"no NAT", NetworkServices::ConnectionTester::kAnswerNatType, 0, kTestPublicConnectable, nullptr},
        {"a sixth type", NetworkServices::ConnectionTester::kAnswerNatType, 5, kTestError,
         "Connection Tester returned invalid NAT type."},
        {"a blocked port", NetworkServices::ConnectionTester::kAnswerPortBlocked, 0, kTestPublicPortBlocked, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Tester.SetAnswer(c.mode, c.natType);
        m_Scope.manager->SetConnectionTesterAddress(m_Tester.GetAddress());
        LogCapture log;
        EXPECT_EQ(kTestUndetermined, m_Scope.manager->TestConnection(true, true));
        EXPECT_EQ(c.status, RunFrames());
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.logged));
        }
        EXPECT_EQ(ConnectionTester::kIdle, m_Scope.manager->GetConnectionTester()->GetTestState());
    }
}

// The tester's answer stays the status until the quit reset, which forgets it; a test asked after
// the reset runs anew.
TEST_F(ConnectionTesterTest, TheQuitResetForgetsTheTestersAnswer)
{
    m_Tester.SetAnswer(NetworkServices::ConnectionTester::kAnswerNatType, 0);
    EXPECT_EQ(kTestUndetermined, m_Scope.manager->TestConnection(true, true));
    ASSERT_EQ(kTestPublicConnectable, RunFrames());
    m_Scope.manager->NetworkUpdate();
    EXPECT_EQ(kTestPublicConnectable, m_Scope.manager->GetConnectionTestStatus());
    EXPECT_EQ(kTestPublicConnectable, m_Scope.manager->TestConnection(true, false)) << "kept, not asked again";
    m_Scope.manager->ApplicationQuit();
    EXPECT_EQ(-1, m_Scope.manager->GetConnectionTestStatus());
}

TEST_F(ConnectionTesterTest, ASilentTesterTimesOutAfterSixtySeconds)
{
    m_Tester.SetAnswer(NetworkServices::ConnectionTester::kAnswerNothing);
    LogCapture log;
    EXPECT_EQ(kTestUndetermined, m_Scope.manager->TestConnection(true, true));
    EXPECT_EQ(kTestUndetermined,
              RunFrames([this] { return m_Tester.CountHandled(RakNetKit::ID_NAT_TYPE_DETECTION_REQUEST) > 0; }));
    ASSERT_EQ(1u, m_Tester.CountHandled(RakNetKit::ID_NAT_TYPE_DETECTION_REQUEST));
    g_TesterClockSeconds += 60;
    m_Scope.manager->NetworkUpdate();
    EXPECT_EQ(kTestUndetermined, m_Scope.manager->GetConnectionTestStatus()) << "60 seconds are still within the run";
    g_TesterClockSeconds += 1;
    m_Scope.manager->NetworkUpdate();
    EXPECT_EQ(kTestError, m_Scope.manager->GetConnectionTestStatus());
    EXPECT_TRUE(log.Contains("Timeout during connection test"));
}
} // namespace
