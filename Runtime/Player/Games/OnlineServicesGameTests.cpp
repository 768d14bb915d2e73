// The online services game (Scripts/OnlineServicesGame.cs) played headless as a project whose
// connected services run in test mode, their configuration and event URLs on a server of the test
// on 127.0.0.1. The configuration the server answers holds the section "prefs" with "lives" 3,
// "speed" 2.5 and "mode" "hard", and groups one event to a block, so that each event goes out as
// soon as it is queued; every post is taken with 200. The game plays until the test has seen its
// event arrive.
#include "Runtime/Player/Games/Testing/GameSuite.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LocalHttpServer.h"

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;

webtest::HttpReply AnswerServices(const webtest::HttpRequestRecord& request)
{
    if (request.method == "GET")
        return webtest::Reply(200, "{\"connect\":{\"session\":{\"grouping\":{\"max_num_in_queue\":1}}},"
                                   "\"prefs\":{\"lives\":3,\"speed\":2.5,\"mode\":\"hard\"}}");
    return webtest::Reply(200);
}

webtest::LocalHttpServer g_ServicesServer(&AnswerServices);

const gametest::DeclaredGame kOnlineServicesGame(
    gametest::GameSetup("OnlineServices", "OnlineServicesGame", {"--bare-scene", "--connected-services", g_ServicesServer.Url("")})
        .BeforeEachStart([] { g_ServicesServer.ForgetRequests(); }));

const char kLevelEventMembers[] = "\"name\":\"level\",\"custom_params\":{\"n\":4,\"name\":\"cave\"}";

size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Every body posted to the event URL so far, one a line.
std::string PostedEvents()
{
    std::string events;
    for (const webtest::HttpRequestRecord& request : g_ServicesServer.Requests())
        if (request.method == "POST" && request.target == "/events")
            events += request.body + "\n";
    return events;
}
} // namespace

// In test mode the configuration is asked for at the test URL joined with the project's id and
// ".json"; its "prefs" replace the remote settings and scripts hear of it: 3 as a whole number, 2.5
// as a fraction, "hard" as a text, and "speed" asked as a whole number gives the default 7. The
// custom event, taken (0), reaches the event URL once with its parameters in the order added.
TEST(OnlineServices, RemoteSettingsReachTheScriptAndItsEventReachesTheServer)
{
    ASSERT_TRUE(g_ServicesServer.IsListening());
    // The game waits for the test's word that its event arrived.
    testwait::Until([] {
        return kOnlineServicesGame.HasEnded() || PostedEvents().find(kLevelEventMembers) != std::string::npos;
    });
    const int heard = open((kOnlineServicesGame.Folder() + "/heard").c_str(), O_WRONLY | O_CREAT, 0600);
    if (heard >= 0)
        close(heard);
    const gametest::GameRun& run = kOnlineServicesGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, CountSaid(run, "settings lives 3 speed 2.5000 mode hard mismatched 7")) << run.output;
    EXPECT_EQ(1, CountSaid(run, "event answered 0")) << run.output;

    const std::vector<webtest::HttpRequestRecord> requests = g_ServicesServer.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_EQ("/sample-project.json", requests[0].target);
    EXPECT_EQ(1u, CountOccurrences(PostedEvents(), kLevelEventMembers)) << PostedEvents();
}
