// A game whose native code faults, with an illegal instruction (SIGILL), an integer division by
// zero (SIGFPE) or a read past a mapped file's end (SIGBUS), on the main thread, an engine thread (a
// job worker, the sound kit's mixer) and a thread the game's script starts, which the scripting
// runtime knows and the engine does not: the player prints its crash report from the faulting
// instruction on and ends by SIGABRT, so that a core or a crash collector gets the process, within
// the game's 1,200 frames (20 s at the frame limit). An illegal instruction also with a standard
// error nobody reads, where the runtime's own report would block. Before the native fault, the
// script's own division by zero and read through null are the runtime's exceptions, caught.

#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

namespace
{
// The illegal instructions play in a suite of their own, apart from the faults whose road through
// the runtime stays, so that the one set cannot keep the other from its players' slots.
gametest::GameSetup FaultOn(const char* signal, const char* thread)
{
    const char* suite = strcmp(signal, "SIGILL") == 0 ? "IllegalInstruction" : "DivisionAndBusFault";
    gametest::GameSetup setup = gametest::GameSetup(suite, "NativeFaultGame")
        .Preloaded(ZANTH_NATIVE_FAULTS_LIBRARY_PATH)
        .WithVariable("ZANTH_FAULT_SIGNAL", signal)
        .WithVariable("ZANTH_FAULT_THREAD", thread)
        // The mixer runs on a thread of its own only for a real-time output.
        .WithVariable("ZANTH_SOUNDKIT_OUTPUT", "nosound");
    // A player that outlives the game's 1,200 frames quits by itself; one that hangs is ended sooner
    // than a game's usual alarm.
    setup.seconds = 120;
    return setup;
}

// The tool's function that faults, the report's first frame: demangled, or as the symbol table
// has it where the signal stack leaves the demangler no room (a thread the runtime starts keeps the
// runtime's small one).
struct FaultingFunction
{
    const char* demangled;
    const char* mangled;
};

struct FaultCase
{
    const char* signal;
    const char* thread;
    bool errorsNeverRead;
    FaultingFunction faultingFunction;
    // Whether the faulting function's frame is the report's first. The runtime's handler of a
    // division by zero, on a thread the runtime does not know, faults itself reading the thread's
    // domain, which it has none of; the report is that fault's, the division's frame below the
    // handler's.
    bool reportedFirst = true;
};

constexpr FaultingFunction kIllegalInstruction = {"nativefaults::ExecuteIllegalInstruction()",
                                                  "_ZN12nativefaults25ExecuteIllegalInstructionEv"};
constexpr FaultingFunction kDivision = {"nativefaults::DivideByZero()", "_ZN12nativefaults12DivideByZeroEv"};
constexpr FaultingFunction kReadPastTheEnd = {"nativefaults::ReadPastTheFilesEnd()", "_ZN12nativefaults19ReadPastTheFilesEndEv"};

const FaultCase kCases[] = {
    {"SIGILL", "main", false, kIllegalInstruction},
    {"SIGILL", "Worker Thread", false, kIllegalInstruction},
    {"SIGILL", "SoundKit Mixer", false, kIllegalInstruction},
    {"SIGILL", "script", false, kIllegalInstruction},
    {"SIGILL", "main", true, kIllegalInstruction},
    {"SIGILL", "Worker Thread", true, kIllegalInstruction},
    {"SIGILL", "SoundKit Mixer", true, kIllegalInstruction},
    {"SIGILL", "script", true, kIllegalInstruction},
    {"SIGFPE", "main", false, kDivision},
    {"SIGFPE", "Worker Thread", false, kDivision, false},
    {"SIGFPE", "SoundKit Mixer", false, kDivision, false},
    {"SIGFPE", "script", false, kDivision},
    {"SIGBUS", "main", false, kReadPastTheEnd},
    {"SIGBUS", "Worker Thread", false, kReadPastTheEnd},
    {"SIGBUS", "SoundKit Mixer", false, kReadPastTheEnd},
    {"SIGBUS", "script", false, kReadPastTheEnd},
};
constexpr int kCaseCount = sizeof(kCases) / sizeof(kCases[0]);

gametest::GameSetup SetupOf(const FaultCase& c)
{
    gametest::GameSetup setup = FaultOn(c.signal, c.thread);
    if (c.errorsNeverRead)
        setup.WithStandardErrorNeverRead();
    return setup;
}

gametest::DeclaredGame Declared(int i)
{
    return gametest::DeclaredGame(SetupOf(kCases[i]));
}

const gametest::DeclaredGame kGames[kCaseCount] = {
    Declared(0), Declared(1), Declared(2),  Declared(3),  Declared(4),  Declared(5),  Declared(6),  Declared(7),
    Declared(8), Declared(9), Declared(10), Declared(11), Declared(12), Declared(13), Declared(14), Declared(15),
};

// The script's own faults came first, each caught as the runtime's exception; then the fault said
// where it goes, and no frame after it. The report's first line, then the faulting function's frame
// first (or below the runtime's handler that faulted itself), named; no crash report of the
// runtime's own.
void ExpectReportedAndAborted(const FaultCase& c, const gametest::GameRun& run)
{
    SCOPED_TRACE(testing::Message() << c.signal << " on " << c.thread << (c.errorsNeverRead ? ", standard error never read" : ""));
    ASSERT_TRUE(run.started);
    EXPECT_EQ(1, gametest::CountSaid(run, "caught DivideByZeroException")) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "caught NullReferenceException")) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, std::string(c.signal) + " on " + c.thread)) << run.output;
    EXPECT_EQ(0, gametest::CountSaid(run, "still playing")) << run.output;
    EXPECT_FALSE(run.exited) << "status " << run.status << "\n" << run.output << run.errors;
    EXPECT_EQ(SIGABRT, run.signal) << run.output << run.errors;
    const size_t report = run.output.find("Receiving unhandled NULL exception\n#0  0x");
    ASSERT_NE(std::string::npos, report) << run.output << run.errors;
    const std::string frames = run.output.substr(report);
    const size_t first = frames.find("#0  0x");
    const std::string searched = c.reportedFirst ? frames.substr(first, frames.find('\n', first) - first) : frames;
    EXPECT_TRUE(searched.find(std::string(" in ") + c.faultingFunction.demangled) != std::string::npos ||
                searched.find(std::string(" in ") + c.faultingFunction.mangled) != std::string::npos)
        << frames.substr(0, 2000);
    EXPECT_EQ(std::string::npos, (run.output + run.errors).find("Native Crash Reporting")) << run.output << run.errors;
}

TEST(IllegalInstruction, OfNativeCodeIsTheEnginesReportOnEveryThread)
{
    for (int i = 0; i < kCaseCount; ++i)
    {
        if (strcmp(kCases[i].signal, "SIGILL") == 0)
            ExpectReportedAndAborted(kCases[i], kGames[i].Finished());
    }
}

// The runtime passes a fault of native code that it does not make into an exception back to the
// engine's handler.
TEST(DivisionAndBusFault, OfNativeCodeKeepTheEnginesReportOnEveryThread)
{
    for (int i = 0; i < kCaseCount; ++i)
    {
        if (strcmp(kCases[i].signal, "SIGILL") != 0)
            ExpectReportedAndAborted(kCases[i], kGames[i].Finished());
    }
}
} // namespace
