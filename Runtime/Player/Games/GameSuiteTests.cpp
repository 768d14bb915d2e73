// The suite's own support: a game started again (each run of --gtest_repeat starts the declared
// games anew) is a new run, waited for and read as such, not the run before it; and a game's
// clocks run from its test's first wait on it.
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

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
        // The writer's refusal, read from this run's folder: the argument it could not read, then
        // its usage.
        EXPECT_EQ(0u, playing.run.errors.find("sample-data-folder: cannot read the argument '--no-such-writer-switch'"))
            << playing.run.errors;
        EXPECT_NE(std::string::npos, playing.run.errors.find("\nusage: sample-data-folder")) << playing.run.errors;
        // This run's child was waited for: nothing of it is left to wait for.
        EXPECT_EQ(-1, waitpid(child, nullptr, WNOHANG));
        EXPECT_EQ(ECHILD, errno);
    }
    EXPECT_NE(folders[0], folders[1]);
}

namespace
{
const gametest::DeclaredGame kPatientGame(gametest::GameSetup("GameSuite", "PatientGame", {"--bare-scene"}));

gametest::GameSetup EndlessGame()
{
    gametest::GameSetup setup("GameSuite", "PatientGame", {"--bare-scene"});
    setup.WithPlayerSwitches({"-gameNeverGivesUp"});
    setup.seconds = 3;
    return setup;
}
const gametest::DeclaredGame kEndlessGame(EndlessGame());

// Until the game says "playing" (a look at its log, which starts none of its clocks); false when it
// never does within a game's alarm.
bool SaysPlaying(const gametest::DeclaredGame& game)
{
    for (int tenth = 0; tenth < 4800; ++tenth)
    {
        if (game.OutputSoFar().find("game: playing\n") != std::string::npos)
            return true;
        usleep(100000);
    }
    return false;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

// A game's patience (1 s) runs from its test's first wait on it, not from its start: playing three
// times as long before the test waits, it has not given up; once the test waits, it gives up, no
// sooner than a second later.
TEST(GameSuite, AGamesPatienceRunsFromItsTestsFirstWait)
{
    ASSERT_TRUE(SaysPlaying(kPatientGame)) << kPatientGame.OutputSoFar();
    usleep(3000000);
    EXPECT_EQ(std::string::npos, kPatientGame.OutputSoFar().find("gave up")) << kPatientGame.OutputSoFar();
    const auto waited = std::chrono::steady_clock::now();
    EXPECT_TRUE(kPatientGame.WaitUntilSaid("gave up")) << kPatientGame.OutputSoFar();
    EXPECT_GE(SecondsSince(waited), 1.0);
    EXPECT_TRUE(gametest::EndedCleanly(kPatientGame.Finished()));
}

// A game that never ends is stopped by its alarm (3 s here) counted from its test's first wait:
// still playing a second past its alarm's length after it began, it is stopped, by the alarm's
// signal, no sooner than 3 s after the test began to wait.
TEST(GameSuite, AGameThatNeverEndsIsStoppedByItsAlarmFromItsTestsFirstWait)
{
    ASSERT_TRUE(SaysPlaying(kEndlessGame)) << kEndlessGame.OutputSoFar();
    usleep(4000000);
    const auto waited = std::chrono::steady_clock::now();
    EXPECT_FALSE(kEndlessGame.HasEnded());
    const gametest::GameRun& run = kEndlessGame.Finished();
    EXPECT_GE(SecondsSince(waited), 3.0);
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(SIGALRM, run.signal);
}
