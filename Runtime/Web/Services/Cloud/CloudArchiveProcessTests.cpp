// Blocks survive the process: a first process (this test program run afresh) queues five events and
// ends without sending them; a handler of this process on the same service folder finds the stored
// block and sends all five in their order.

#include "Runtime/Web/Services/Cloud/CloudServiceHandler.h"
#include "Runtime/Web/Services/Testing/CloudTestSupport.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>

namespace
{
using namespace cloudtest;

constexpr const char* kChildHeader = "{\"sessionid\":99}";
// Set in the first process, which this test program runs afresh (a fork of a program whose worker
// threads may hold a lock at the fork could wait on it for ever): the service base it shares.
constexpr const char* kChildFolderVariable = "ZANTH_CLOUD_ARCHIVE_CHILD_FOLDER";

class CloudArchiveProcessTest : public CloudTest
{
};

// The first process: five events queued into the stored block, then the end without sending.
TEST_F(CloudArchiveProcessTest, FirstProcessQueuesFiveEventsAndEnds)
{
    const char* folder = getenv(kChildFolderVariable);
    if (folder == nullptr)
        GTEST_SKIP() << "runs inside ASecondProcessSendsWhatTheFirstArchived";
    ServiceBase() = folder;
    ScopedHandler* handler = new ScopedHandler();
    if ((*handler)->Start("project", 0) != 1 || (*handler)->StartEventQueue(kChildHeader, 100, 1000) != 1)
        _exit(2);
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
    fflush(stdout);
    // Ends without stopping anything, as a process that is killed would.
    _exit(0);
}

TEST_F(CloudArchiveProcessTest, ASecondProcessSendsWhatTheFirstArchived)
{
    if (getenv(kChildFolderVariable) != nullptr)
        GTEST_SKIP() << "the first process itself";
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    const std::string base = ServiceBase();
    const ChildProcessResult child = RunInChildProcess([&] {
        alarm(480);
        setenv(kChildFolderVariable, base.c_str(), 1);
        execl(self, self, "--gtest_filter=CloudArchiveProcessTest.FirstProcessQueuesFiveEventsAndEnds",
              static_cast<char*>(nullptr));
        _exit(91);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(0, child.exitStatus);
    ASSERT_NE(std::string::npos, child.standardOutput.find("queued 1")) << child.standardOutput << child.standardError;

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
