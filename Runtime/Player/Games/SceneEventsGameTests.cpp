// The scene events game (Scripts/SceneEventsGame.cs), played headless over the writer's additive
// scenes (--additive-scenes): a script that listens to SceneManager's sceneLoaded, sceneUnloaded and
// activeSceneChanged hears its own scene's load, a single load, an additive load, an active-scene
// change and an unload, each once and in the order the scene list raises them; and a warning the
// engine logs once only is logged once in each scene a single load starts, not again in a scene
// added beside it; the objects a script let go of before a single load are collected by the load's
// clean-up and the device's inverted culling is reset, while an additive load leaves both alone.
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <sstream>
#include <string>
#include <vector>

namespace
{
using gametest::EndedCleanly;

const gametest::DeclaredGame kSceneEventsGame(gametest::GameSetup(
    "SceneEventsGame", "SceneEventsGame", {"--bare-scene", "--additive-scenes", "SceneEventsRoot"}));

const char kEmptyTextureWarning[] = "Texture 'Ledger' is degenerate (dimensions 0x0)";
const char kWarningMark[] = "(warned)";

const char kCleanupHead[] = "cleanup ";

// The game's lines without their "game: " in log order, its clean-up lines left out; with `steps`,
// only its step lines and a mark for each line of the once-only warning.
std::vector<std::string> SaidLines(const gametest::GameRun& run, bool steps)
{
    std::vector<std::string> said;
    std::istringstream log(run.output);
    const std::string head = "game: ";
    for (std::string line; std::getline(log, line);)
    {
        if (line.compare(0, head.size(), head) == 0)
        {
            const std::string rest = line.substr(head.size());
            if (rest.compare(0, sizeof(kCleanupHead) - 1, kCleanupHead) == 0)
                continue;
            if (!steps || rest.compare(0, 5, "step ") == 0)
                said.push_back(rest);
        }
        else if (steps && line.find(kEmptyTextureWarning) != std::string::npos)
        {
            said.push_back(kWarningMark);
        }
    }
    return said;
}

// Only the clean-up lines, in log order.
std::vector<std::string> CleanupLines(const gametest::GameRun& run)
{
    std::vector<std::string> said;
    std::istringstream log(run.output);
    const std::string head = std::string("game: ") + kCleanupHead;
    for (std::string line; std::getline(log, line);)
    {
        if (line.compare(0, head.size(), head) == 0)
            said.push_back(line.substr(head.size()));
    }
    return said;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
} // namespace

// The start-up scene replaces like a single load; a replacing load first drops the scenes it
// replaces, so the new scene becomes active only after its objects woke and its load was raised;
// an unload of the active scene makes another active before it is gone.
TEST(SceneEventsGame, EachSceneEventReachesTheScriptOnceWithItsSceneAndModeInTheSceneListsOrder)
{
    const gametest::GameRun& run = kSceneEventsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    const std::vector<std::string> expected = {
        "loaded Sample Single",
        "active none to Sample",
        "step single Meadow",
        "unloaded Sample",
        "root Meadow awake in Meadow",
        "loaded Meadow Single",
        "active none to Meadow",
        "step additive Harbour",
        "root Harbour awake in Harbour",
        "loaded Harbour Additive",
        "step activate Harbour",
        "active Meadow to Harbour",
        "set active True",
        "step unload Harbour",
        "active Harbour to Meadow",
        "unloaded Harbour",
        "unload True",
        "finished",
    };
    EXPECT_EQ(Joined(expected), Joined(SaidLines(run, false))) << run.output;
}

TEST(SceneEventsGame, AOnceOnlyWarningIsLoggedOnceInEachSceneASingleLoadStarts)
{
    const gametest::GameRun& run = kSceneEventsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    // Two writes in the start-up scene, two after the single load, two after the additive one.
    const std::vector<std::string> expected = {
        kWarningMark,
        "step single Meadow",
        kWarningMark,
        "step additive Harbour",
        "step activate Harbour",
        "step unload Harbour",
    };
    EXPECT_EQ(Joined(expected), Joined(SaidLines(run, true))) << run.output;
}

// Eight arrays held only weakly before each load: a full collection takes every one of them; the
// frames of an additive load allocate far too little for the runtime to collect on its own.
TEST(SceneEventsGame, ASingleLoadCollectsTheGarbageAndResetsTheDeviceStateAndAnAdditiveLoadDoesNeither)
{
    const gametest::GameRun& run = kSceneEventsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    const std::vector<std::string> expected = {
        "before single: inverted culling True",
        "after single: collected 8 of 8, inverted culling False",
        "before additive: inverted culling True",
        "after additive: collected 0 of 8, inverted culling True",
    };
    EXPECT_EQ(Joined(expected), Joined(CleanupLines(run))) << run.output;
}
