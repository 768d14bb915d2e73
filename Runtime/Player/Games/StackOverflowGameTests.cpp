// A game whose native code recurses until its thread's stack is used up, on the main thread (also
// with a standard error nobody reads) and on an engine thread (a job worker, the sound kit's mixer):
// the player prints its crash report with the recursion's frames and ends by SIGABRT, so that a core
// or a crash collector gets the process, within the game's 1,200 frames (20 s at the frame limit).
// On a thread the game's script starts, which the scripting runtime starts and knows and the engine
// does not (nor where its stack ends), the runtime ends the player its own way.

#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace
{
gametest::GameSetup OverflowOn(const char* thread)
{
    gametest::GameSetup setup = gametest::GameSetup("StackOverflow", "StackOverflowGame")
        .Preloaded(ZANTH_DEEP_RECURSION_LIBRARY_PATH)
        .WithVariable("ZANTH_OVERFLOW_THREAD", thread)
        // The mixer runs on a thread of its own only for a real-time output.
        .WithVariable("ZANTH_SOUNDKIT_OUTPUT", "nosound");
    // A player that outlives the game's 1,200 frames quits by itself; one that hangs is ended sooner than a
    // game's usual alarm.
    setup.seconds = 120;
    return setup;
}

const gametest::DeclaredGame kMainThreadGame(OverflowOn("main"));
const gametest::DeclaredGame kJobWorkerGame(OverflowOn("Worker Thread"));
const gametest::DeclaredGame kMixerGame(OverflowOn("SoundKit Mixer"));
const gametest::DeclaredGame kScriptThreadGame(OverflowOn("script"));
const gametest::DeclaredGame kUnreadErrorsGame(OverflowOn("main").WithStandardErrorNeverRead());

int CountLines(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The report's first line, then the recursion's frames from the first on, named and demangled (the
// compiler's alias of a function that calls itself in a library carries a clone's tag).
void ExpectReportedAndAborted(const gametest::GameRun& run, const std::string& thread)
{
    ASSERT_TRUE(run.started);
    EXPECT_EQ(1, gametest::CountSaid(run, "overflow on " + thread)) << run.output;
    EXPECT_EQ(0, gametest::CountSaid(run, "still playing")) << run.output;
    EXPECT_FALSE(run.exited) << "status " << run.status << "\n" << run.output << run.errors;
    EXPECT_EQ(SIGABRT, run.signal) << run.output << run.errors;
    const size_t report = run.output.find("Receiving unhandled NULL exception\n#0  0x");
    ASSERT_NE(std::string::npos, report) << run.output << run.errors;
    EXPECT_LE(3, CountLines(run.output.substr(report), " in deeprecursion::RecurseForGood(int)"))
        << run.output.substr(report, 4000);
}

TEST(StackOverflow, OnTheMainThreadTheReportIsPrintedAndThePlayerEndsBySigabrt)
{
    ExpectReportedAndAborted(kMainThreadGame.Finished(), "main");
}

// The runtime takes the main thread's first fault, in the guard pages it keeps above the stack's
// end, and prints a line about it to standard error, which blocks for good on a pipe nobody reads.
// The crash report's time limit (30 s) runs while the runtime's handler does: at it the fault is
// reported in the log with the recursion's frames and the player ends by SIGABRT, not by the
// suite's alarm (SIGALRM, 120 s).
TEST(StackOverflow, WithAStandardErrorNobodyReadsTheReportIsPrintedAtTheTimeLimitAndThePlayerEndsBySigabrt)
{
    ExpectReportedAndAborted(kUnreadErrorsGame.Finished(), "main");
}

TEST(StackOverflow, OnAJobWorkerTheReportIsPrintedAndThePlayerEndsBySigabrt)
{
    ExpectReportedAndAborted(kJobWorkerGame.Finished(), "Worker Thread");
}

TEST(StackOverflow, OnTheMixerTheReportIsPrintedAndThePlayerEndsBySigabrt)
{
    ExpectReportedAndAborted(kMixerGame.Finished(), "SoundKit Mixer");
}

// The runtime takes the first fault, in the guard pages it keeps above the stack's end, for its own
// ("Stack overflow in unmanaged") and lets the thread go on; at the stack's end it prints its line
// and the thread's managed frames and exits with status 1.
TEST(StackOverflow, OnAThreadTheScriptStartedTheRuntimeEndsThePlayerItsOwnWay)
{
    const gametest::GameRun& run = kScriptThreadGame.Finished();
    ASSERT_TRUE(run.started);
    EXPECT_EQ(1, gametest::CountSaid(run, "overflow on script")) << run.output;
    EXPECT_EQ(0, gametest::CountSaid(run, "still playing")) << run.output;
    EXPECT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.output << run.errors;
    EXPECT_EQ(1, run.status) << run.output << run.errors;
    const std::string said = run.output + run.errors;
    EXPECT_NE(std::string::npos, said.find("Stack overflow: IP: ")) << said;
    EXPECT_NE(std::string::npos, said.find("at StackOverflowGame.RecurseOnThisThread ()")) << said;
}
} // namespace
