#include "Runtime/Player/SceneUnloading/SceneUnloading.h"

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
class PauseCountingAudio final : public AudioInterface
{
public:
    void PauseVideoTextures() override { ++pauses; }
    int pauses = 0;
};

int g_Drops = 0;
int g_UnloadedCallbacks = 0;
void CountDrop()
{
    ++g_Drops;
}
void CountUnloaded()
{
    ++g_UnloadedCallbacks;
}

GameObject* MakeObject(const char* name, GameObject* parent)
{
    GameObject* made = CreateGameObjectWithComponents(name, "Transform", nullptr);
    if (made != nullptr && parent != nullptr)
        static_cast<Transform*>(made->GetTransformComponent())
            ->SetParent(static_cast<Transform*>(parent->GetTransformComponent()), KeepWorldPose);
    return made;
}

TEST(SceneUnloading, TheSweepSparesPersistentDontUnloadAndKeptObjectsAndDestroysTheRest)
{
    struct Case
    {
        const char* name;
        int parent;
        bool persistent;
        uint32_t hideFlags;
        bool kept;
        bool survives;
    };
    // Parents are indices of earlier rows, -1 for roots.
    const Case cases[] = {
        {"PlainRoot", -1, false, 0, false, false},
        {"PlainChild", 0, false, 0, false, false},
        {"PersistentRoot", -1, true, 0, false, true},
        {"DontUnloadRoot", -1, false, 4, false, true},
        {"OtherHideFlags", -1, false, 2, false, false},
        {"KeptRoot", -1, false, 0, true, true},
        {"KeptChild", 5, false, 0, true, true},
        // Under a kept root, but not kept itself: the second pass takes it.
        {"UnkeptChild", 5, false, 0, false, false},
    };
    std::vector<GameObject*> made;
    std::vector<int32_t> ids;
    for (const Case& c : cases)
    {
        GameObject* object = MakeObject(c.name, c.parent >= 0 ? made[c.parent] : nullptr);
        ASSERT_NE(nullptr, object) << c.name;
        object->SetIsPersistent(c.persistent);
        object->SetHideFlags(c.hideFlags);
        object->SetKeptOnSceneReplace(c.kept);
        made.push_back(object);
        ids.push_back(object->GetInstanceID());
    }

    g_Drops = 0;
    g_UnloadedCallbacks = 0;
    PauseCountingAudio audio;
    AudioInterface* previousAudio = GetAudioInterface();
    SetAudioInterface(&audio);
    SetDropReplacedScenesFunction(&CountDrop);
    GetEngineCallbackLists().objectsUnloaded.Register(&CountUnloaded);
    {
        ObjectTestFixtures::SilencedConsole quiet;
        UnloadPreviousSceneObjects();
    }
    GetEngineCallbackLists().objectsUnloaded.Unregister(&CountUnloaded);
    SetDropReplacedScenesFunction(nullptr);
    SetAudioInterface(previousAudio);

    // The video textures are paused before the old scene's objects go.
    EXPECT_EQ(1, audio.pauses);
    EXPECT_EQ(1, g_Drops);
    EXPECT_EQ(1, g_UnloadedCallbacks);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(cases[i].survives, GetInstanceIDMap()->Find(ids[i]) != nullptr) << cases[i].name;

    for (size_t i = ids.size(); i-- > 0;)
    {
        if (Object* object = GetInstanceIDMap()->Find(ids[i]))
        {
            GameObject* gameObject = static_cast<GameObject*>(object);
            if (static_cast<Transform*>(gameObject->GetTransformComponent())->GetParent() == nullptr)
                DestroyObjectWithRules(gameObject, false);
        }
    }
}

std::vector<std::string>& DestroyedNames()
{
    static std::vector<std::string> names;
    return names;
}
void RecordDestroyed(GameObject& gameObject)
{
    DestroyedNames().push_back(gameObject.GetName());
}

std::string& PrintedText()
{
    static std::string text;
    return text;
}
bool RecordPrinted(int, const char* format, va_list arguments)
{
    char line[256];
    vsnprintf(line, sizeof(line), format, arguments);
    PrintedText() += line;
    return false;
}

double WallClockNowMilliseconds()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The child has the lower id, so it comes first in the sweep's list: it still goes with its root,
// after the root. The time printed is the sweep's own, within the time the call took.
TEST(SceneUnloading, RootsGoFirstTakingTheirChildrenAndTheSweepPrintsItsOwnDuration)
{
    GameObject* root = MakeObject("SweptRoot", nullptr);
    GameObject* child = MakeObject("SweptChild", root);
    ASSERT_LT(child->GetInstanceID(), root->GetInstanceID());
    DestroyedNames().clear();
    PrintedText().clear();
    SetGameObjectDestroyCallback(&RecordDestroyed);
    const ConsolePrintfOverride previous = GetConsolePrintfOverride();
    SetConsolePrintfOverride(&RecordPrinted);
    const double before = WallClockNowMilliseconds();
    UnloadPreviousSceneObjects();
    const double took = WallClockNowMilliseconds() - before;
    SetConsolePrintfOverride(previous);
    SetGameObjectDestroyCallback(nullptr);

    std::vector<std::string> mine;
    for (const std::string& name : DestroyedNames())
    {
        if (name == "SweptRoot" || name == "SweptChild")
            mine.push_back(name);
    }
    EXPECT_EQ((std::vector<std::string>{"SweptRoot", "SweptChild"}), mine);
    double printed = -1.0;
    ASSERT_EQ(1, sscanf(PrintedText().c_str(), "UnloadTime: %lf ms", &printed)) << PrintedText();
    EXPECT_GE(printed, 0.0);
    EXPECT_LE(printed, took + 1e-3);
}

// The sweep's list is in id order, so a root can come before a child it has already taken with it,
// and a game object without a transform is no root: it goes in the second pass.
TEST(SceneUnloading, AChildGoneWithAnEarlierRootAndAGameObjectWithoutATransformAreSweptSafely)
{
    GameObject* child = MakeObject("EarlyChild", nullptr);
    GameObject* parent = MakeObject("LateParent", nullptr);
    static_cast<Transform*>(child->GetTransformComponent())
        ->SetParent(static_cast<Transform*>(parent->GetTransformComponent()), KeepWorldPose);
    ASSERT_LT(parent->GetInstanceID(), child->GetInstanceID());
    GameObject* bare = CreateGameObjectWithComponents("Bare", nullptr);
    ASSERT_NE(nullptr, bare);
    ASSERT_EQ(nullptr, bare->GetTransformComponent());
    DestroyedNames().clear();
    SetGameObjectDestroyCallback(&RecordDestroyed);
    const ConsolePrintfOverride previous = GetConsolePrintfOverride();
    SetConsolePrintfOverride(&RecordPrinted);
    UnloadPreviousSceneObjects();
    SetConsolePrintfOverride(previous);
    SetGameObjectDestroyCallback(nullptr);

    std::vector<std::string> mine;
    for (const std::string& name : DestroyedNames())
    {
        if (name == "EarlyChild" || name == "LateParent" || name == "Bare")
            mine.push_back(name);
    }
    EXPECT_EQ((std::vector<std::string>{"LateParent", "EarlyChild", "Bare"}), mine);
}

TEST(SceneUnloading, TheCollectedObjectsAreTheUnflaggedGameObjectsInAscendingOrder)
{
    GameObject* first = MakeObject("First", nullptr);
    GameObject* kept = MakeObject("Kept", nullptr);
    GameObject* second = MakeObject("Second", nullptr);
    kept->SetKeptOnSceneReplace(true);
    dynamic_array<int32_t> collected(kMemTest);
    CollectSceneGameObjects(collected);
    std::vector<int32_t> mine;
    for (int32_t id : collected)
    {
        if (id == first->GetInstanceID() || id == kept->GetInstanceID() || id == second->GetInstanceID())
            mine.push_back(id);
    }
    // Run-time ids count down: the later object has the lower id.
    EXPECT_EQ((std::vector<int32_t>{second->GetInstanceID(), first->GetInstanceID()}), mine);
    for (GameObject* object : {first, kept, second})
        DestroyObjectWithRules(object, false);
}

// A warning that would repeat every frame is logged once a scene; the next scene may show it again.
TEST(SceneUnloading, TheCleanUpAfterALoadLetsEachOnceOnlyMessageBeLoggedOnceMore)
{
    CreateLogMessageOnceSet();
    ClearLogMessagesOnce();
    const char* const message = "once a scene";
    LogCapture capture;
    for (int scene = 1; scene <= 2; ++scene)
    {
        for (int frame = 0; frame < 3; ++frame)
            LogMessageOnce(message, kLogModeWarning, 9);
        EXPECT_EQ(scene, capture.Count(message)) << "scene " << scene;
        CleanupAfterSceneLoad();
    }
}
} // namespace
