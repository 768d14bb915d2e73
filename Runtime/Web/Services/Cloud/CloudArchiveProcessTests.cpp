// Blocks survive the process: a child process queues five events and ends without sending them;
// a handler of this process on the same service folder finds the stored block and sends all five
// in their order.

#include "Runtime/Web/Services/Cloud/CloudServiceHandler.h"
#include "Runtime/Web/Services/Testing/CloudTestSupport.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
using namespace cloudtest;

constexpr const char* kChildHeader = "{\"sessionid\":99}";

class CloudArchiveProcessTest : public CloudTest
{
};

TEST_F(CloudArchiveProcessTest, ASecondProcessSendsWhatTheFirstArchived)
{
    const ChildProcessResult child = RunInChildProcess([] {
        ScopedHandler* handler = new ScopedHandler();
        if ((*handler)->Start("project", 0) != 1 || (*handler)->StartEventQueue(kChildHeader, 100, 1000) != 1)
            return;
        // The dispatcher is never configured: nothing is sent from this process.
        for (int i = 0; i < 5; ++i)
        {
            QueuedCloudEvent* event = QueuedCloudEvent::Create("{\"n\":" + std::to_string(i) + "}", 0);
            (*handler)->QueueEvent(event);
            event->Release();
        }
        WaitForWorker((*handler)->GetScheduler());
        (*handler)->StopEventQueue();
        printf("queued %zu", ListFolders((*handler)->GetArchiveFolder()).size());
        // Ends without stopping anything, as a process that is killed would.
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(0, child.exitStatus);
    ASSERT_EQ("queued 1", child.standardOutput) << child.standardError;

    webtest::LocalHttpServer server([](const webtest::HttpRequestRecord&) { return webtest::Reply(200); });
    ScopedHandler handler;
    ASSERT_EQ(1, handler->Start("project", 0));
    ASSERT_EQ(1u, ListFolders(handler->GetArchiveFolder()).size());
    CloudServiceConfig config;
    config.eventsUrl = server.Url("/events");
    ASSERT_EQ(1, handler->Configure(config, CloudHeaderMap()));
    ASSERT_TRUE(StepUntil(*handler, [&] {
        return server.RequestCount() >= 5 && ListFolders(handler->GetArchiveFolder()).empty() &&
               handler->GetDispatcher().IsIdle();
    }));
    const std::vector<webtest::HttpRequestRecord> requests = server.Requests();
    ASSERT_EQ(5u, requests.size());
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(std::string("{\"header\":") + kChildHeader + ",\"events\":[{\"n\":" + std::to_string(i) + "}]}",
                  requests[i].body);
    }
}
} // namespace
