// The player loop's table as the player leaves it once it has started: a game played windowed under
// the program's X server, seen from inside when its first scene has loaded. Every word is compared
// with what fills it: the engine's defaults (two of them stored by their modules), the modules this
// player is built with (some only when the game asks for them), and the words nothing fills. The X
// server support comes after the other includes: it brings Xlib's macros.

#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Player/PlayerEntry.h"
#include "Runtime/Player/PlayerWindowLinux.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Player/Testing/SampleGameFolders.h"
#include "Runtime/Player/Testing/TestProgramChild.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace
{
const char* const kLoopTableChildVariable = "ZANTH_PLAYER_LOOP_TABLE_CHILD";
// The game the child plays (its program name, the data folder beside it): the sample as built when
// not set.
const char* const kLoopTableGameVariable = "ZANTH_PLAYER_LOOP_TABLE_GAME";

// One line per word, "table|<word> set" or "table|<word> empty": positions by number, sub-hooks as
// S1 to S10. Once, at the first scene's load.
void ReportTable()
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    for (int position = 1; position <= kPlayerLoopPositionCount; ++position)
        printf("table|%d %s\n", position, GetPlayerLoopHook(position) != nullptr ? "set" : "empty");
    const PlayerLoopHookTable& table = g_PlayerLoopHooks;
    const bool subHooks[kPlayerLoopSubHookCount] = {
        table.subHook1 != nullptr, table.subHook2 != nullptr, table.subHook3 != nullptr, table.subHook4 != nullptr,
        table.subHook5 != nullptr, table.subHook6 != nullptr, table.subHook7 != nullptr, table.subHook8 != nullptr,
        table.subHook9 != nullptr, table.subHook10 != nullptr};
    for (int word = 0; word < kPlayerLoopSubHookCount; ++word)
        printf("table|S%d %s\n", word + 1, subHooks[word] ? "set" : "empty");
    fflush(stdout);
}

// What fills a word.
enum WordOwner
{
    // Stored by the player's defaults, or by the module that owns a default.
    kDefaultWord,
    // A module this player is built with, which stores it at start-up.
    kModuleWord,
    // A module that stores it only when the game asks for the module (below).
    kModuleWordWhenAsked,
    // A module this player is not built with (the canvas UI).
    kAbsentModuleWord,
    // Nothing.
    kNoWord,
};

// What a game asks for that makes a module store its words.
enum ModuleAsk
{
    kNotAsked = 0,
    kAskCluster = 1,
    kAskVRDevice = 2,
    kAskOnlineServices = 4,
    // Neither game asks for these: the remote-screen bridge's switch with a host, a script that
    // starts the transport.
    kAskScreenBridge = 8,
    kAskTransport = 16,
};

struct WordRule
{
    const char* word;
    WordOwner owner;
    const char* filledBy;
    int askedBy = kNotAsked;
};

// clang-format off
const WordRule kTable[] = {
    {"1", kDefaultWord, "frame start"}, {"2", kDefaultWord, "texture uploads"},
    {"3", kModuleWordWhenAsked, "cluster frame synchronisation", kAskCluster}, {"4", kModuleWordWhenAsked, "cluster input", kAskCluster},
    {"5", kModuleWordWhenAsked, "VR frame start", kAskVRDevice}, {"6", kNoWord, ""}, {"7", kNoWord, ""},
    {"8", kDefaultWord, "empty default"}, {"9", kModuleWordWhenAsked, "online services", kAskOnlineServices},
    {"10", kModuleWordWhenAsked, "remote-screen bridge", kAskScreenBridge}, {"11", kModuleWord, "web requests"},
    {"12", kDefaultWord, "main-thread queue"}, {"13", kDefaultWord, "cursor inside the window"},
    {"14", kNoWord, ""}, {"15", kDefaultWord, "empty default"}, {"16", kDefaultWord, "deferred present"},
    {"17", kDefaultWord, "frame statistics"}, {"18", kDefaultWord, "download streams"},
    {"19", kDefaultWord, "loading"}, {"20", kDefaultWord, "renderer pending updates"},
    {"21", kDefaultWord, "temporary render textures"}, {"22", kNoWord, ""},
    {"23", kAbsentModuleWord, "canvas"}, {"24", kDefaultWord, "input"}, {"25", kNoWord, ""},
    {"26", kModuleWordWhenAsked, "VR update", kAskVRDevice}, {"27", kDefaultWord, "delayed calls 4"}, {"28", kNoWord, ""},
    {"29", kNoWord, ""}, {"30", kNoWord, ""}, {"31", kModuleWord, "director time"},
    {"32", kModuleWord, "physics before the steps"}, {"33", kDefaultWord, "empty default"},
    {"34", kModuleWord, "director fixed time"}, {"35", kModuleWord, "audio fixed step"},
    {"36", kDefaultWord, "FixedUpdate"}, {"37", kModuleWord, "director graphs 0"},
    {"38", kModuleWord, "animation fixed step"}, {"39", kModuleWordWhenAsked, "VR fixed step", kAskVRDevice},
    {"40", kModuleWord, "physics step"}, {"41", kModuleWord, "2D physics step"},
    {"42", kModuleWord, "director graphs 1"}, {"43", kDefaultWord, "delayed calls 1"},
    {"44", kModuleWord, "physics after the steps"}, {"45", kModuleWord, "2D physics after the steps"},
    {"46", kDefaultWord, "GUI-clearable flag"}, {"47", kModuleWord, "GUI"}, {"48", kDefaultWord, "mouse events"},
    {"49", kModuleWord, "navigation"}, {"50", kModuleWord, "wind"}, {"51", kDefaultWord, "Update"},
    {"52", kModuleWord, "director graphs 2"}, {"53", kDefaultWord, "delayed calls 2"},
    {"54", kModuleWord, "navigation agents"}, {"55", kModuleWord, "director graphs 3"},
    {"56", kModuleWord, "animation"}, {"57", kModuleWord, "director graphs 4"},
    {"58", kDefaultWord, "network manager"}, {"59", kDefaultWord, "master server"},
    {"60", kModuleWordWhenAsked, "ZNET transport", kAskTransport}, {"61", kModuleWord, "device frame end"},
    {"62", kModuleWord, "particles start"}, {"63", kDefaultWord, "LateUpdate"}, {"64", kDefaultWord, "S8"},
    {"65", kModuleWord, "director graphs 5"}, {"66", kDefaultWord, "delayed calls 2"},
    {"67", kAbsentModuleWord, "canvas"}, {"68", kDefaultWord, "S2, S3"}, {"69", kModuleWord, "audio"},
    {"70", kModuleWord, "legacy particles"}, {"71", kModuleWord, "cloth"}, {"72", kModuleWord, "particles finish"},
    {"73", kDefaultWord, "procedural materials"}, {"74", kDefaultWord, "render preparation"},
    {"75", kModuleWord, "realtime GI"}, {"76", kDefaultWord, "skinning"}, {"77", kNoWord, ""},
    {"78", kModuleWord, "audio before rendering"}, {"79", kModuleWord, "director graphs 6"},
    {"80", kDefaultWord, "job system"}, {"81", kDefaultWord, "S5, S4"}, {"82", kDefaultWord, "render"},
    {"83", kDefaultWord, "batch-mode cameras"}, {"84", kDefaultWord, "delayed calls 32"},
    {"85", kDefaultWord, "screenshots"}, {"86", kDefaultWord, "present"}, {"87", kDefaultWord, "renderer end of frame"},
    {"88", kDefaultWord, "S1"}, {"89", kDefaultWord, "pending resolution"}, {"90", kDefaultWord, "input end of frame"},
    {"91", kDefaultWord, "input events"}, {"92", kDefaultWord, "shader changes"},
    {"93", kDefaultWord, "text field focus"}, {"94", kNoWord, ""}, {"95", kNoWord, ""},
    {"96", kDefaultWord, "allocators"}, {"97", kNoWord, ""}, {"98", kDefaultWord, "threaded frame statistics"},
    {"S1", kModuleWordWhenAsked, "VR frame end", kAskVRDevice}, {"S2", kAbsentModuleWord, "canvas"},
    {"S3", kAbsentModuleWord, "canvas"}, {"S4", kAbsentModuleWord, "canvas"}, {"S5", kAbsentModuleWord, "canvas"},
    {"S6", kAbsentModuleWord, "canvas overlays"}, {"S7", kModuleWord, "GUI of a display"},
    {"S8", kModuleWordWhenAsked, "VR frame begin", kAskVRDevice}, {"S9", kModuleWordWhenAsked, "VR end of frame", kAskVRDevice},
    {"S10", kModuleWord, "text meshes"},
};
// clang-format on

std::map<std::string, std::string> ReadTable(const std::string& output)
{
    std::map<std::string, std::string> table;
    std::istringstream lines(LinesMarkedWith(output, "table|"));
    std::string word;
    std::string state;
    while (lines >> word >> state)
        table[word] = state;
    return table;
}
} // namespace

// Runs only in the fresh test program the next test starts, as the player runs once per process.
TEST(PlayerLoopTableChild, PlayTheGameAndReportTheTable)
{
    if (getenv(kLoopTableChildVariable) == nullptr)
        GTEST_SKIP() << "runs inside PlayerLoopTable.EveryWordIsFilledExactlyByWhatOwnsIt";
    GetEngineCallbackLists().levelWasLoaded.Register(&ReportTable);
    InstallLinuxPlayerWindow();
    const char* game = getenv(kLoopTableGameVariable);
    std::string program = game != nullptr ? game : ZANTH_PLAYER_PROGRAM_PATH;
    std::string logSwitch = "-logfile";
    std::string logTarget = "-";
    std::string framesSwitch = "-sampleFramesBeforeQuit";
    std::string frames = "5";
    char* arguments[] = {program.data(), logSwitch.data(), logTarget.data(), framesSwitch.data(), frames.data(), nullptr};
    const int exitCode = PlayerMain(5, arguments);
    printf("table|exit %d\n", exitCode);
    fflush(stdout);
    // The player's end has shut the services down that the test program's environments would shut
    // down again: the child ends here, as the player program does.
    _exit(exitCode == 0 ? 0 : 1);
}

// Every default word holds its hook from the start, every word of a module this player is built with
// holds the module's (a module the game must ask for only when it does), and the words of the module
// this player lacks and of nothing are empty: a word left empty, or filled by mistake, shows here by
// name. The sample as built asks for no optional module; the second game asks for cluster
// rendering, a VR device and the online services.
TEST(PlayerLoopTable, EveryWordIsFilledExactlyByWhatOwnsIt)
{
    if (getenv(kLoopTableChildVariable) != nullptr)
        GTEST_SKIP() << "the child itself";
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    ASSERT_EQ(static_cast<size_t>(kPlayerLoopHookWordCount), std::size(kTable));
    const std::string asking = MakeSampleGameWith(
        {"--cluster-rendering", "--vr-device", "split", "--connected-services", "http://127.0.0.1:9"});
    ASSERT_FALSE(asking.empty());
    const struct
    {
        const char* name;
        std::string program;
        int asks;
    } games[] = {{"the sample as built", ZANTH_PLAYER_PROGRAM_PATH, kNotAsked},
                 {"a game asking for modules", asking, kAskCluster | kAskVRDevice | kAskOnlineServices}};
    for (const auto& game : games)
    {
        SCOPED_TRACE(game.name);
        ChildProcessResult result = RunThisTestProgramInChild(
            kLoopTableChildVariable, "PlayerLoopTableChild.PlayTheGameAndReportTheTable", server.Name().c_str(),
            {{kChildStartsEngineVariable, "1"}, {kLoopTableGameVariable, game.program}});
        ASSERT_TRUE(result.exited) << result.standardOutput << result.standardError;
        EXPECT_EQ(0, result.exitStatus) << result.standardOutput << result.standardError;
        const std::map<std::string, std::string> table = ReadTable(result.standardOutput);
        EXPECT_EQ("0", table.count("exit") != 0 ? table.at("exit") : "") << result.standardOutput;
        ASSERT_EQ(static_cast<size_t>(kPlayerLoopHookWordCount) + 1, table.size()) << result.standardOutput;
        for (const WordRule& rule : kTable)
        {
            const bool filled = rule.owner == kDefaultWord || rule.owner == kModuleWord ||
                                (rule.owner == kModuleWordWhenAsked && (rule.askedBy & game.asks) != 0);
            const auto found = table.find(rule.word);
            ASSERT_NE(table.end(), found) << rule.word;
            EXPECT_EQ(filled ? "set" : "empty", found->second) << "word " << rule.word << " (" << rule.filledBy << ")";
        }
    }
}
