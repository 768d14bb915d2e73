// Dispatch on a local server through a started handler: blocks go out in pieces with their
// headers and bodies, the folder goes once the block is empty, failures retry on the configured
// schedule (the clock is moved instead of waited for), 4xx answers drop, the continuous-request
// pause, expiry, the grouped blocks' URLs, the delete-failed report, and sending resuming after a
// stop left a block current.

#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Web/Services/Cloud/CloudServiceHandler.h"
#include "Runtime/Web/Services/Testing/CloudTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using namespace cloudtest;

constexpr const char* kHeader = "{\"sessionid\":7}";

std::string BodyHash(const std::string& body)
{
    uint64_t halves[2] = {0, 0};
    SpookyHash128(body.data(), body.size(), halves[0], halves[1]);
    std::string text;
    for (uint64_t half : halves)
    {
        for (int i = 0; i < 8; ++i)
        {
            char digits[3];
            snprintf(digits, sizeof(digits), "%02x", static_cast<unsigned>((half >> (8 * i)) & 0xff));
            text += digits;
        }
    }
    return text;
}

class CloudEventDispatcherTest : public CloudTest
{
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        ASSERT_TRUE(m_Server.IsListening());
        m_Config.eventsUrl = m_Server.Url("/events");
        m_Config.eventsUrl2 = m_Server.Url("/events2");
        ASSERT_EQ(1, m_Handler->Start("project", 0));
    }
    void TearDown() override
    {
        m_Handler->Stop();
        CloudTest::TearDown();
    }
    void Configure() { ASSERT_EQ(1, m_Handler->Configure(m_Config, CloudHeaderMap())); }
    void Queue(const std::string& text, int32_t flags = 0, int32_t kind = 0, const std::string& extra = "")
    {
        QueuedCloudEvent* event = QueuedCloudEvent::Create(text, flags, kind, extra);
        EXPECT_EQ(1, m_Handler->QueueEvent(event));
        event->Release();
    }
    bool WaitForRequests(size_t count)
    {
        return StepUntil(*m_Handler, [&] { return m_Server.RequestCount() >= count; });
    }
    bool ArchiveEmpty() { return ListFolders(m_Handler->GetArchiveFolder()).empty(); }
    bool WaitUntilArchiveEmpty()
    {
        return StepUntil(*m_Handler, [&] {
            return ArchiveEmpty() && m_Handler->GetDispatcher().IsIdle();
        });
    }
    // Frames of the handler, then every job its worker was given by them: a send starts only from
    // a frame that finds a retry's or a pause's wait over (it clears the wait as it posts the retry)
    // or from a worker's walk that takes a block (the dispatcher is busy from then until the block's
    // request is answered). So a wait still set, or a dispatcher idle with no more requests, after
    // these frames shows that nothing more was sent, without a time of the test's own.
    void StepFrames()
    {
        for (int frame = 0; frame < kFramesForNothing; ++frame)
            StepUntil(*m_Handler, [] { return true; });
        WaitForWorker(m_Handler->GetScheduler());
    }
    static constexpr int kFramesForNothing = 3;
    webtest::HttpReply Answer(const webtest::HttpRequestRecord& request)
    {
        std::function<int(const webtest::HttpRequestRecord&, size_t)> status;
        size_t index;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            status = m_Status;
            index = m_Answered++;
        }
        return webtest::Reply(status ? status(request, index) : 200, "");
    }

    std::mutex m_Mutex;
    std::function<int(const webtest::HttpRequestRecord&, size_t)> m_Status;
    size_t m_Answered = 0;
    webtest::LocalHttpServer m_Server{[this](const webtest::HttpRequestRecord& request) { return Answer(request); }};
    CloudServiceConfig m_Config;
    ScopedHandler m_Handler;
};

TEST_F(CloudEventDispatcherTest, ABlockOfThreeGoesAsThreeRequestsThenItsFolderGoes)
{
    Configure();
    ASSERT_EQ(1, m_Handler->StartEventQueue(kHeader, 3, 1000));
    Queue("{\"n\":1}");
    Queue("{\"n\":2}");
    Queue("{\"n\":3}", 1);
    ASSERT_TRUE(WaitForRequests(3));
    ASSERT_TRUE(WaitUntilArchiveEmpty());
    const std::vector<webtest::HttpRequestRecord> requests = m_Server.Requests();
    ASSERT_EQ(3u, requests.size());
    for (size_t i = 0; i < 3; ++i)
    {
        const webtest::HttpRequestRecord& request = requests[i];
        const std::string body =
            std::string("{\"header\":") + kHeader + ",\"events\":[{\"n\":" + std::to_string(i + 1) + "}]}";
        EXPECT_EQ("POST", request.method);
        EXPECT_EQ("/events", request.target);
        EXPECT_EQ(body, request.body);
        EXPECT_EQ("1", request.Header("event_count"));
        EXPECT_EQ("1", request.Header("data_retry_count"));
        EXPECT_EQ(std::to_string(i + 1), request.Header("continuous_request"));
        EXPECT_EQ("0", request.Header("expired_session_dropped"));
        EXPECT_EQ(BodyHash(body), request.Header("data_block_id"));
        EXPECT_EQ("*/*", request.Header("Accept"));
        EXPECT_EQ("application/json", request.Header("Content-Type"));
    }
}

// A game that loses and regains the focus while it queues events pauses and restarts the queue and
// reconfigures the handler on the main thread, while the worker adds the events queued meanwhile
// and prepares the requests of the blocks they close: every request still goes out whole, with the
// service's headers and those of its own piece, and every event goes out once.
TEST_F(CloudEventDispatcherTest, ResumingWhileTheWorkerPreparesSendsEveryRequestWhole)
{
    const CloudHeaderMap headers{{"debug_device", "true"}};
    // No pause after a run of requests: they all go out while the test resumes.
    m_Config.maxContinuousRequests = 0;
    ASSERT_EQ(1, m_Handler->Configure(m_Config, headers));
    ASSERT_EQ(1, m_Handler->StartEventQueue(kHeader, 1, 1000));
    constexpr size_t kEvents = 60;
    std::vector<std::string> queued;
    for (size_t i = 0; i < kEvents; ++i)
    {
        queued.push_back("{\"n\":" + std::to_string(i) + "}");
        Queue(queued.back());
        StepUntil(*m_Handler, [] { return true; });
        // Several resumes a frame, so that some fall while the worker prepares the next request.
        for (int resume = 0; resume < 10; ++resume)
        {
            ASSERT_EQ(1, m_Handler->PauseEventQueue(true));
            ASSERT_EQ(1, m_Handler->PauseDispatch());
            ASSERT_EQ(1, m_Handler->StartEventQueue(kHeader, 1, 1000));
            ASSERT_EQ(1, m_Handler->Configure(m_Config, headers));
        }
    }
    ASSERT_TRUE(WaitForRequests(kEvents));
    ASSERT_TRUE(WaitUntilArchiveEmpty());
    std::vector<std::string> sent;
    for (const webtest::HttpRequestRecord& request : m_Server.Requests())
    {
        EXPECT_EQ("true", request.Header("debug_device"));
        EXPECT_EQ("*/*", request.Header("Accept"));
        EXPECT_EQ("application/json", request.Header("Content-Type"));
        EXPECT_EQ("1", request.Header("event_count"));
        EXPECT_EQ("1", request.Header("data_retry_count"));
        EXPECT_EQ(BodyHash(request.body), request.Header("data_block_id"));
        const std::string prefix = std::string("{\"header\":") + kHeader + ",\"events\":[";
        ASSERT_EQ(0u, request.body.find(prefix)) << request.body;
        sent.push_back(request.body.substr(prefix.size(), request.body.size() - prefix.size() - 2));
    }
    std::sort(sent.begin(), sent.end());
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, sent);
}

TEST_F(CloudEventDispatcherTest, AFailedSendRetriesTheSameBodyAndA404Drops)
{
    SetClock(1700000000);
    m_Config.retryIntervalsSec = {1};
    m_Status = [](const webtest::HttpRequestRecord& request, size_t index) {
        if (request.body.find("dropped") != std::string::npos)
            return 404;
        return index == 0 ? 500 : 200;
    };
    Configure();
    ASSERT_EQ(1, m_Handler->StartEventQueue(kHeader, 1, 1000));
    Queue("{\"e\":\"kept\"}");
    ASSERT_TRUE(WaitForRequests(1));
    ASSERT_TRUE(StepUntil(*m_Handler, [&] { return m_Handler->GetDispatcher().GetWaitSec() == 1; }));
    StepFrames();
    EXPECT_EQ(1, m_Handler->GetDispatcher().GetWaitSec()) << "the clock has not reached the retry";
    EXPECT_EQ(1u, m_Server.RequestCount());
    AdvanceClock(1);
    ASSERT_TRUE(WaitForRequests(2));
    ASSERT_TRUE(WaitUntilArchiveEmpty());
    std::vector<webtest::HttpRequestRecord> requests = m_Server.Requests();
    EXPECT_EQ("1", requests[0].Header("data_retry_count"));
    EXPECT_EQ("2", requests[1].Header("data_retry_count"));
    EXPECT_EQ(requests[0].body, requests[1].body);
    EXPECT_EQ(requests[0].Header("data_block_id"), requests[1].Header("data_block_id"));

    Queue("{\"e\":\"dropped\"}");
    ASSERT_TRUE(WaitForRequests(3));
    ASSERT_TRUE(WaitUntilArchiveEmpty());
    EXPECT_EQ(0, m_Handler->GetDispatcher().GetWaitSec());
    StepFrames();
    EXPECT_TRUE(m_Handler->GetDispatcher().IsIdle());
    EXPECT_EQ(3u, m_Server.RequestCount());
}

TEST_F(CloudEventDispatcherTest, RetryWaitsWalkTheConfiguredIntervals)
{
    SetClock(1700000000);
    m_Config.retryIntervalsSec = {5, 30, 120};
    m_Status = [](const webtest::HttpRequestRecord&, size_t) { return 500; };
    Configure();
    ASSERT_EQ(1, m_Handler->StartEventQueue(kHeader, 1, 1000));
    Queue("{}");
    const int32_t expectedWaits[] = {30, 120, 120};
    for (size_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(WaitForRequests(i + 1));
        ASSERT_TRUE(StepUntil(*m_Handler, [&] { return m_Handler->GetDispatcher().GetWaitSec() != 0; }));
        EXPECT_EQ(expectedWaits[i], m_Handler->GetDispatcher().GetWaitSec()) << i;
        AdvanceClock(static_cast<uint32_t>(expectedWaits[i]) - 1);
        StepFrames();
        EXPECT_EQ(expectedWaits[i], m_Handler->GetDispatcher().GetWaitSec()) << "a second short of the retry, " << i;
        EXPECT_EQ(i + 1, m_Server.RequestCount());
        if (i < 2)
            AdvanceClock(1);
    }
    m_Handler->ResetDispatchRetry();
    EXPECT_EQ(5, m_Handler->GetDispatcher().GetWaitSec());
    EXPECT_EQ(0, m_Handler->GetDispatcher().GetRetryIndex());
    EXPECT_EQ("3", m_Server.Requests()[2].Header("data_retry_count"));
}

TEST_F(CloudEventDispatcherTest, WithoutIntervalsEveryWaitIsAMinute)
{
    SetClock(1700000000);
    m_Status = [](const webtest::HttpRequestRecord&, size_t) { return 503; };
    Configure();
    ASSERT_EQ(1, m_Handler->StartEventQueue(kHeader, 1, 1000));
    Queue("{}");
    ASSERT_TRUE(StepUntil(*m_Handler, [&] { return m_Handler->GetDispatcher().GetWaitSec() != 0; }));
    EXPECT_EQ(60, m_Handler->GetDispatcher().GetWaitSec());
    m_Handler->ResetDispatchRetry();
    EXPECT_EQ(60, m_Handler->GetDispatcher().GetWaitSec());
}

TEST_F(CloudEventDispatcherTest, IntervalsBelowOneSecondAreDropped)
{
    SetClock(1700000000);
    m_Config.retryIntervalsSec = {-5, 0};
    m_Status = [](const webtest::HttpRequestRecord&, size_t) { return 500; };
    Configure();
    EXPECT_TRUE(m_Handler->GetConfig().retryIntervalsSec.empty());
    ASSERT_EQ(1, m_Handler->StartEventQueue(kHeader, 1, 1000));
    Queue("{}");
    ASSERT_TRUE(StepUntil(*m_Handler, [&] { return m_Handler->GetDispatcher().GetWaitSec() != 0; }));
    EXPECT_EQ(60, m_Handler->GetDispatcher().GetWaitSec());
    StepFrames();
    EXPECT_EQ(60, m_Handler->GetDispatcher().GetWaitSec());
    EXPECT_EQ(1u, m_Server.RequestCount());
}

TEST_F(CloudEventDispatcherTest, TheRequestAfterTheContinuousLimitWaitsThePause)
{
    SetClock(1700000000);
    m_Config.maxContinuousRequests = 20;
    m_Config.continuousPauseSec = 60;
    Configure();
    ASSERT_EQ(1, m_Handler->StartEventQueue(kHeader, 21, 1000));
    for (int i = 0; i < 21; ++i)
        Queue("{\"i\":" + std::to_string(i) + "}");
    ASSERT_TRUE(WaitForRequests(20));
    // The 21st request waits out the pause from the moment it was made.
    ASSERT_TRUE(StepUntil(*m_Handler, [&] { return m_Handler->GetDispatcher().GetWaitSec() == 60; }));
    StepFrames();
    EXPECT_EQ(60, m_Handler->GetDispatcher().GetWaitSec());
    EXPECT_EQ(20u, m_Server.RequestCount());
    AdvanceClock(59);
    StepFrames();
    EXPECT_EQ(60, m_Handler->GetDispatcher().GetWaitSec()) << "a second short of the pause";
    EXPECT_EQ(20u, m_Server.RequestCount());
    AdvanceClock(1);
    ASSERT_TRUE(WaitForRequests(21));
    ASSERT_TRUE(WaitUntilArchiveEmpty());
    const std::vector<webtest::HttpRequestRecord> requests = m_Server.Requests();
    EXPECT_EQ("20", requests[19].Header("continuous_request"));
    EXPECT_EQ("1", requests[20].Header("continuous_request"));
    EXPECT_NE(std::string::npos, requests[20].body.find("{\"i\":20}"));
}

TEST_F(CloudEventDispatcherTest, AnExpiredBlockIsDroppedAtItsRetryAndTheNextBodyCountsIt)
{
    SetClock(1700000000);
    m_Config.archivedSessionExpirySec = 100;
    m_Config.retryIntervalsSec = {1};
    m_Status = [](const webtest::HttpRequestRecord&, size_t index) { return index == 0 ? 500 : 200; };
    Configure();
    ASSERT_EQ(1, m_Handler->StartEventQueue(kHeader, 1, 1000));
    Queue("{\"old\":1}");
    ASSERT_TRUE(WaitForRequests(1));
    ASSERT_TRUE(StepUntil(*m_Handler, [&] { return m_Handler->GetDispatcher().GetWaitSec() != 0; }));
    AdvanceClock(100);
    ASSERT_TRUE(WaitUntilArchiveEmpty());
    StepFrames();
    EXPECT_TRUE(m_Handler->GetDispatcher().IsIdle());
    EXPECT_EQ(1u, m_Server.RequestCount());
    Queue("{\"new\":1}");
    ASSERT_TRUE(WaitForRequests(2));
    const std::vector<webtest::HttpRequestRecord> requests = m_Server.Requests();
    EXPECT_NE(std::string::npos, requests[1].body.find("{\"new\":1}"));
    EXPECT_EQ("1", requests[1].Header("expired_session_dropped"));
    Queue("{\"newer\":1}");
    ASSERT_TRUE(WaitForRequests(3));
    EXPECT_EQ("0", m_Server.Requests()[2].Header("expired_session_dropped"));
}

TEST_F(CloudEventDispatcherTest, GroupedBlocksGoToTheirOwnUrls)
{
    Configure();
    ASSERT_EQ(1, m_Handler->StartEventQueue(kHeader, 10, 1000));
    Queue("{\"two\":1}", kCloudEventFlagClose, kCloudEventKindGrouped);
    ASSERT_TRUE(WaitForRequests(1));
    Queue("{\"three\":1}", kCloudEventFlagClose, kCloudEventKindAlone, m_Server.Url("/alone?x=1"));
    ASSERT_TRUE(WaitForRequests(2));
    ASSERT_TRUE(WaitUntilArchiveEmpty());
    const std::vector<webtest::HttpRequestRecord> requests = m_Server.Requests();
    EXPECT_EQ("/events2", requests[0].target);
    EXPECT_EQ(std::string("{\"common\":") + kHeader + "}\n{\"two\":1}\n", requests[0].body);
    EXPECT_EQ("/alone?x=1", requests[1].target);
    EXPECT_EQ("{\"three\":1}", requests[1].body);
    EXPECT_EQ("1", requests[1].Header("event_count"));

    m_Config.bodyFormat = 2;
    m_Handler->StopDispatch();
    Configure();
    Queue("{\"plain\":1}", kCloudEventFlagClose);
    ASSERT_TRUE(WaitForRequests(3));
    EXPECT_EQ("/events2", m_Server.Requests()[2].target);
}

TEST_F(CloudEventDispatcherTest, AFolderThatCannotBeDeletedIsReportedOnceAndNeverSentAgain)
{
    std::atomic<bool> immutableSet{false};
    std::atomic<bool> tombstoneAtReport{false};
    std::atomic<bool> firstAnswered{false};
    std::atomic<bool> reportAnswered{false};
    std::string stuckPath;
    const std::string archive = m_Handler->GetArchiveFolder();
    m_Status = [&](const webtest::HttpRequestRecord& request, size_t index) {
        // The first answer leaves the block's folder undeletable before the dispatcher deletes it.
        if (index == 0 && request.body.find("delete_failed") == std::string::npos)
        {
            const std::vector<std::string> folders = ListFolders(archive);
            if (folders.size() == 1)
            {
                stuckPath = archive + "/" + folders[0] + "/s";
                immutableSet = SetImmutable(stuckPath, true);
            }
            firstAnswered = true;
        }
        // The stuck block's own folder: the queue may have opened another one meanwhile.
        if (request.body.find("delete_failed") != std::string::npos && !stuckPath.empty())
        {
            tombstoneAtReport = filetest::ExistsForTest(stuckPath.substr(0, stuckPath.rfind('/')) + "/d");
            reportAnswered = true;
        }
        return 200;
    };
    Configure();
    ASSERT_EQ(1, m_Handler->StartEventQueue(kHeader, 1, 1000));
    Queue("{\"sent\":1}");
    // The server records a request before it answers it.
    ASSERT_TRUE(StepUntil(*m_Handler, [&] { return firstAnswered.load(); }));
    if (!immutableSet)
        GTEST_SKIP() << NoImmutableFileReason();
    ASSERT_TRUE(WaitForRequests(2));
    // Counted before its answer: the report's look at the tombstone may still be running.
    ASSERT_TRUE(StepUntil(*m_Handler, [&] { return reportAnswered.load(); }));
    const std::vector<webtest::HttpRequestRecord> requests = m_Server.Requests();
    const std::string stuckFolder = stuckPath.substr(0, stuckPath.rfind('/'));
    const std::string folder = stuckFolder.substr(stuckFolder.rfind('/') + 1);
    const std::string expected = std::string("{\"header\":") + kHeader +
                                 ",\"events\":[{\"type\":\"error\",\"name\":\"delete_failed\",\"custom_params\":{"
                                 "\"path\":\"" + archive + "\",\"folder\":\"" + folder +
                                 "\",\"files\":[{\"name\":\"e\",\"result\":1,\"locked\":0},{\"name\":\"s\",\"result\":"
                                 "0,\"locked\":0}]}}]}";
    EXPECT_EQ(expected, requests[1].body);
    EXPECT_EQ("/events", requests[1].target);
    EXPECT_EQ("1", requests[1].Header("event_count"));
    EXPECT_TRUE(tombstoneAtReport.load());
    // Later walks only try to delete it, and leave it marked for the next session's walks.
    m_Handler->Flush();
    StepFrames();
    EXPECT_TRUE(m_Handler->GetDispatcher().IsIdle());
    EXPECT_EQ(2u, m_Server.RequestCount());
    EXPECT_EQ(1u, m_Handler->GetDispatcher().GetUndeletableCount());
    EXPECT_TRUE(filetest::ExistsForTest(stuckFolder + "/d"));
    SetImmutable(stuckPath, false);
}

TEST_F(CloudEventDispatcherTest, SendingResumesAfterAStopLeftABlockCurrent)
{
    // Without a transport the request cannot start: the block stays current with nothing in flight.
    UninstallWWWFunctions();
    Configure();
    ASSERT_EQ(1, m_Handler->StartEventQueue(kHeader, 1, 1000));
    Queue("{\"late\":1}");
    WaitForWorker(m_Handler->GetScheduler());
    InstallWWWFunctions();
    EXPECT_FALSE(m_Handler->GetDispatcher().IsIdle());
    m_Handler->Flush();
    StepFrames();
    // The flush finds the block still current and no wait to retry it: nothing is sent until the
    // dispatch starts again, and then the block goes once.
    EXPECT_EQ(0, m_Handler->GetDispatcher().GetWaitSec());
    EXPECT_FALSE(m_Handler->GetDispatcher().IsIdle());
    EXPECT_EQ(0u, m_Server.RequestCount());
    ASSERT_EQ(1, m_Handler->StopDispatch());
    Configure();
    ASSERT_TRUE(WaitForRequests(1));
    ASSERT_TRUE(WaitUntilArchiveEmpty());
    EXPECT_EQ(1u, m_Server.RequestCount());
    EXPECT_NE(std::string::npos, m_Server.Requests()[0].body.find("{\"late\":1}"));
}
} // namespace
