// The sample game as a project whose connected services run in test mode against a server of the
// test, played in a window on a private X server as the project's player would be started. The
// first run reports its start, the install and the device in that order; the script's custom event
// and the exception it throws three times reach the server's bodies (the exception at once, its two
// repeats at the quit); what the first run leaves unsent or unanswered at its quit (its running time
// and its stop) goes out with the second run, which reports its start again but no install and no
// device. With the services' master switch off the server hears nothing. Out of the unity batch: the
// X server support brings Xlib's macros.

#include "Runtime/Player/Testing/SampleGameFolders.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LocalHttpServer.h"

#include <gtest/gtest.h>

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const char kReportsTarget[] = "/reports/sample-project";
const char kScoreMembers[] = "\"name\":\"score\",\"custom_params\":{\"x\":1,\"hello\":\"abc\"}";
const char* const kLifecycleTypes[] = {"appStart", "appInstall", "appUpdate", "deviceInfo", "appRunning", "appStop"};

// Answers the configuration request with an empty configuration and takes every post.
webtest::HttpReply AnswerServices(const webtest::HttpRequestRecord& request)
{
    return request.method == "GET" ? webtest::Reply(200, "{}") : webtest::Reply(200);
}

// The player of the game named `game`, in a window on the shared X server, with its preferences and
// its services' folders under `config`; ended by an alarm should it never quit.
ChildProcessResult PlayInWindow(const std::string& game, const std::string& config, const std::vector<std::string>& extra)
{
    return RunInChildProcess([&] {
        alarm(480);
        setenv("DISPLAY", SharedXvfbEnvironment::Server().Name().c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        std::vector<std::string> switches = {"-logfile", "-"};
        switches.insert(switches.end(), extra.begin(), extra.end());
        std::vector<char*> arguments = {const_cast<char*>(game.c_str())};
        for (std::string& s : switches)
            arguments.push_back(s.data());
        arguments.push_back(nullptr);
        execv(ZANTH_PLAYER_PROGRAM_PATH, arguments.data());
        _exit(91);
    });
}

std::vector<webtest::HttpRequestRecord> PostsTo(const webtest::LocalHttpServer& server, const std::string& target)
{
    std::vector<webtest::HttpRequestRecord> posts;
    for (const webtest::HttpRequestRecord& request : server.Requests())
    {
        if (request.method == "POST" && request.target == target)
            posts.push_back(request);
    }
    return posts;
}

// The bodies of the event posts, each block once. A block the first run's quit sends may reach the
// server after that run has stopped listening for the answer: its events stay stored and the second
// run sends them again under the same block id, which is how the server knows a repeat.
std::string EventBodies(const webtest::LocalHttpServer& server)
{
    std::string bodies;
    std::set<std::string> blocks;
    for (const webtest::HttpRequestRecord& request : PostsTo(server, "/events"))
    {
        const std::string block = request.Header("data_block_id");
        if (block.empty() || blocks.insert(block).second)
            bodies += request.body + "\n";
    }
    return bodies;
}

// The application events' types in everything the server was sent, in the order they arrived.
std::vector<std::string> LifecycleEventsPosted(const webtest::LocalHttpServer& server)
{
    std::vector<std::string> types;
    const std::string bodies = EventBodies(server);
    const std::regex type("\"type\":\"([A-Za-z]+)\"");
    for (std::sregex_iterator at(bodies.begin(), bodies.end(), type), end; at != end; ++at)
    {
        for (const char* lifecycle : kLifecycleTypes)
        {
            if ((*at)[1] == lifecycle)
                types.push_back(lifecycle);
        }
    }
    return types;
}

size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class PlayerConnectedServices : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!SharedXvfbEnvironment::Server().Available())
            GTEST_SKIP() << kXvfbMissingMessage;
        ASSERT_TRUE(m_Server.IsListening());
    }

    webtest::LocalHttpServer m_Server{&AnswerServices};
};

TEST_F(PlayerConnectedServices, TwoRunsReportTheLifecycleTheDeviceOnceTheScriptsEventAndItsException)
{
    const std::string game = MakeSampleGameWith({"--connected-services", m_Server.Url("")});
    ASSERT_FALSE(game.empty());
    const std::string config = MakeTemporaryFolderForTest();

    const auto firstStart = std::chrono::steady_clock::now();
    const ChildProcessResult first = PlayInWindow(game, config, {"-sampleAnalytics", "-sampleThrowThrice"});
    // The session lies inside the run: its whole seconds are at most the run's, rounded up.
    const long firstRunSeconds = static_cast<long>(std::ceil(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - firstStart).count()));
    ASSERT_TRUE(first.exited) << first.standardOutput << first.standardError;
    EXPECT_EQ(0, first.exitStatus) << first.standardOutput << first.standardError;
    EXPECT_NE(std::string::npos, first.standardOutput.find("\nSample game: the score event answered 0\n"))
        << first.standardOutput;
    EXPECT_EQ(3u, CountOccurrences(first.standardOutput, "InvalidOperationException: Sample game: the same failure"))
        << first.standardOutput;
    // The configuration was asked for under the project's id. The report of the first throw goes
    // out on a request of its own and may reach the server before it.
    const auto requests = m_Server.Requests();
    std::vector<std::string> gets;
    for (const auto& request : requests)
        if (request.method == "GET")
            gets.push_back(request.target);
    ASSERT_FALSE(gets.empty()) << EventBodies(m_Server);
    EXPECT_EQ("/sample-project.json", gets[0]);
    // The first run's own posts begin with its start and the install.
    const std::vector<std::string> afterFirst = LifecycleEventsPosted(m_Server);
    ASSERT_GE(afterFirst.size(), 2u) << EventBodies(m_Server);
    EXPECT_EQ("appStart", afterFirst[0]);
    EXPECT_EQ("appInstall", afterFirst[1]);
    // One report at the first throw; the quit posts the two repeats.
    const std::vector<webtest::HttpRequestRecord> reports = PostsTo(m_Server, kReportsTarget);
    ASSERT_EQ(2u, reports.size());
    EXPECT_NE(std::string::npos,
              reports[0].body.find("\"message\":\"InvalidOperationException: Sample game: the same failure\""))
        << reports[0].body;
    EXPECT_NE(std::string::npos, reports[0].body.find("\"counter\":1}")) << reports[0].body;
    EXPECT_NE(std::string::npos, reports[1].body.find("\"counter\":2}")) << reports[1].body;
    EXPECT_EQ("application/json", reports[0].Header("Content-Type"));

    // Only the first run's running time is read from the clock: the second need not play the
    // sample's three seconds for its start to follow the first run's stop.
    const ChildProcessResult second = PlayInWindow(game, config, {"-sampleFramesBeforeQuit", "30"});
    ASSERT_TRUE(second.exited) << second.standardOutput << second.standardError;
    EXPECT_EQ(0, second.exitStatus) << second.standardOutput << second.standardError;
    for (const webtest::HttpRequestRecord& post : PostsTo(m_Server, "/events"))
        EXPECT_EQ(32u, post.Header("data_block_id").size()) << post.body;
    const std::vector<std::string> all = LifecycleEventsPosted(m_Server);
    const std::string bodies = EventBodies(m_Server);
    ASSERT_GE(all.size(), 6u) << bodies;
    EXPECT_EQ((std::vector<std::string>{"appStart", "appInstall", "deviceInfo", "appRunning", "appStop", "appStart"}),
              std::vector<std::string>(all.begin(), all.begin() + 6))
        << bodies;
    for (size_t i = 6; i < all.size(); ++i)
        EXPECT_TRUE(all[i] == "appRunning" || all[i] == "appStop") << i << " " << all[i] << "\n" << bodies;
    // The first run's running time, as its running event counted it in whole seconds: at least the
    // three seconds the script plays from its start (the session starts with the first scene, before
    // it), and no more than the run lasted, however slowly a loaded machine played it.
    const std::smatch running = [&] {
        std::smatch match;
        std::regex_search(bodies, match, std::regex("\"type\":\"appRunning\",\"ts\":[0-9]+,\"duration\":([0-9]+),"));
        return match;
    }();
    ASSERT_FALSE(running.empty()) << bodies;
    const long runningSeconds = std::stol(running[1].str());
    EXPECT_GE(runningSeconds, 3) << bodies;
    EXPECT_LE(runningSeconds, firstRunSeconds) << bodies;
    // The script's event, with its parameters in the order it added them, once.
    EXPECT_EQ(1u, CountOccurrences(bodies, kScoreMembers)) << bodies;
    // The second run threw nothing.
    EXPECT_EQ(2u, PostsTo(m_Server, kReportsTarget).size());
}

TEST_F(PlayerConnectedServices, WithTheMasterSwitchOffTheServerHearsNothing)
{
    const std::string game = MakeSampleGameWith({"--connected-services-off", m_Server.Url("")});
    ASSERT_FALSE(game.empty());
    const ChildProcessResult run = PlayInWindow(game, MakeTemporaryFolderForTest(), {"-sampleAnalytics", "-sampleThrowThrice"});
    ASSERT_TRUE(run.exited) << run.standardOutput << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << run.standardOutput << run.standardError;
    EXPECT_NE(std::string::npos, run.standardOutput.find("\nSample game: OnApplicationQuit\n")) << run.standardOutput;
    EXPECT_EQ(0u, m_Server.RequestCount());
}
} // namespace
