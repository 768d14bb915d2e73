// The suite's own support: a game started again (each run of --gtest_repeat starts the declared
// games anew) is a new run, waited for and read as such, not the run before it.
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <cerrno>
#include <sys/wait.h>

TEST(GameSuite, AGameStartedAgainIsWaitedForAndReadAnew)
{
    // A game whose folder the writer refuses: the child ends at once with 94.
    gametest::detail::Playing playing(gametest::GameSetup("GameSuite", "NoGame", {"--no-such-writer-switch"}));
    std::string folders[2];
    for (std::string& folder : folders)
    {
        gametest::detail::Start(playing);
        ASSERT_TRUE(playing.run.started);
        const pid_t child = playing.pid;
        gametest::detail::Finish(playing);
        folder = playing.run.folder;
        EXPECT_TRUE(playing.run.exited);
        EXPECT_EQ(94, playing.run.status);
        // The writer's refusal, read from this run's folder.
        EXPECT_EQ(0u, playing.run.errors.find("usage: sample-data-folder")) << playing.run.errors;
        // This run's child was waited for: nothing of it is left to wait for.
        EXPECT_EQ(-1, waitpid(child, nullptr, WNOHANG));
        EXPECT_EQ(ECHILD, errno);
    }
    EXPECT_NE(folders[0], folders[1]);
}
