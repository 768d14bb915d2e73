// Application's members over the player's services (through the installed table), the scene
// checks by name, DontDestroyOnLoad, ForceCrash, the advertising identifier and the user's
// authorization, driven by the scripts of Testing/ApplicationBindingScripts.cs.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/ObjectBindings/ApplicationBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Authorization/UserAuthorization.h"
#include "Runtime/SceneManager/BackgroundWorker/AdvertisingIdentifierRequest.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

namespace
{
const bool g_BuildSettingsFactoryForApplicationServiceTests =
    AddCoreClassHookInstallerForTests(&BuildSettings::InstallClassHooks);

// What the recording services saw; each call appends one line.
struct RecordedServices
{
    std::vector<std::string> calls;
    int targetFrameRate = 30;
    bool runInBackground = false;
};
RecordedServices* g_Recorded = nullptr;

const ApplicationServiceFunctions kRecordingServices = {
    [] { return std::string("/home/u/.config/Acme \xc3\x9c/Rocket"); },
    [] { return std::string("/home/u/.cache/Acme/Rocket"); },
    [] { return g_Recorded->targetFrameRate; },
    [](int value) {
        g_Recorded->calls.push_back("target " + std::to_string(value));
        g_Recorded->targetFrameRate = value;
    },
    [] { return g_Recorded->runInBackground; },
    [](bool value) {
        g_Recorded->calls.push_back(value ? "background on" : "background off");
        g_Recorded->runInBackground = value;
    },
    [] { g_Recorded->calls.push_back("quit"); },
    [] { g_Recorded->calls.push_back("cancel quit"); },
    [](const std::string& path, int superSize) {
        g_Recorded->calls.push_back("screenshot " + path + " " + std::to_string(superSize));
    },
};

class ApplicationServiceBindingsTest : public TransformBindingTestSupport::TransformBindingTest
{
protected:
    void SetUp() override
    {
        TransformBindingTest::SetUp();
        m_Previous = GetApplicationServiceFunctions();
        g_Recorded = &m_Recorded;
    }
    void TearDown() override
    {
        SetApplicationServiceFunctions(m_Previous);
        g_Recorded = nullptr;
        TransformBindingTest::TearDown();
    }

    static ScriptingObjectPtr Call(const char* method, int count, const AddArguments& add)
    {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr result = CallTestStatic("ApplicationServiceChecks", method, count, add, &exception);
        if (exception != nullptr)
        {
            ManagedExceptionInfo info;
            ExtractExceptionInfo(exception, info);
            ADD_FAILURE() << method << ": " << info.message;
        }
        return result;
    }
    static std::string StoreAndRead(int32_t targetFrameRate, bool runInBackground)
    {
        ScriptingObjectPtr result = Call("StoreAndRead", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddInt(targetFrameRate);
            arguments.AddBoolean(runInBackground);
        });
        return result != nullptr ? ScriptingStringToUtf8(result) : std::string();
    }
    static void CallWithoutArguments(const char* method)
    {
        Call(method, 0, [](ManagedArgumentList&) {});
    }
    static void CaptureScreenshot(const char* name, int32_t superSize)
    {
        Call("CaptureScreenshot", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddString(name);
            arguments.AddInt(superSize);
        });
    }

    const ApplicationServiceFunctions* m_Previous = nullptr;
    RecordedServices m_Recorded;
};

TEST_F(ApplicationServiceBindingsTest, WithoutThePlayersServicesTheMembersAnswerAsAPlayerLackingThem)
{
    SetApplicationServiceFunctions(nullptr);
    EXPECT_EQ("||-1|foreground", StoreAndRead(120, true));
    CallWithoutArguments("Quit");
    CallWithoutArguments("CancelQuit");
    CaptureScreenshot("shot.png", 2);
    // A table with empty members answers the same.
    const ApplicationServiceFunctions empty = {};
    SetApplicationServiceFunctions(&empty);
    EXPECT_EQ("||-1|foreground", StoreAndRead(120, true));
    CallWithoutArguments("Quit");
    EXPECT_TRUE(m_Recorded.calls.empty());
}

TEST_F(ApplicationServiceBindingsTest, EachMemberReachesItsOwnServiceWithTheScriptsValues)
{
    SetApplicationServiceFunctions(&kRecordingServices);
    // The target is stored unchanged: no clamping of a negative or a huge rate.
    EXPECT_EQ("/home/u/.config/Acme \xc3\x9c/Rocket|/home/u/.cache/Acme/Rocket|-7|background", StoreAndRead(-7, true));
    EXPECT_EQ("/home/u/.config/Acme \xc3\x9c/Rocket|/home/u/.cache/Acme/Rocket|5000|foreground", StoreAndRead(5000, false));
    CallWithoutArguments("Quit");
    CallWithoutArguments("CancelQuit");
    // The service resolves and clamps; the binding hands on what the script gave.
    CaptureScreenshot("shots/a.png", 40);
    CaptureScreenshot("b.png", -5);
    const std::vector<std::string> expected = {"target -7",       "background on", "target 5000",
                                               "background off",  "quit",          "cancel quit",
                                               "screenshot shots/a.png 40",        "screenshot b.png -5"};
    EXPECT_EQ(expected, m_Recorded.calls);
}

TEST_F(ApplicationServiceBindingsTest, ScenesByNameAreTheBuildsByNameOrPathElseNone)
{
    Object* previous = GetGlobalManagerOrNull(kBuildSettingsSlot);
    BuildSettings* settings = static_cast<BuildSettings*>(
        Object::CreateByFactory(&g_BuildSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, settings);
    GetEngineCallbackLists().initializedEngineNoGraphics.Clear();
    for (const char* scene : {"Assets/Menu.zanth", "Assets/Levels/Cave.zanth"})
        settings->scenes.push_back(InlineString(scene, kMemString));
    const char* const names = "menu|CAVE|Levels/Cave|Assets/Levels/Cave.zanth|Cave.zanth|Forest|Other/Cave|";
    const auto levels = [&] {
        ScriptingObjectPtr result =
            Call("LevelsByName", 1, [&](ManagedArgumentList& arguments) { arguments.AddString(names); });
        return result != nullptr ? ScriptingStringToUtf8(result) : std::string();
    };
    // No bundle is loaded, so only the build's scenes count.
    SetGlobalManager(kBuildSettingsSlot, nullptr);
    EXPECT_EQ("nnnnnnnn", levels()) << "without build settings";
    SetGlobalManager(kBuildSettingsSlot, settings);
    EXPECT_EQ("yyyynnnn", levels()) << "two scenes";
    SetGlobalManager(kBuildSettingsSlot, previous);
    DestroyObjectNow(settings);
}

TEST_F(ApplicationServiceBindingsTest, DontDestroyOnLoadKeepsRootsWarnsForChildrenAndIgnoresNothing)
{
    RuntimeSceneManager* previous = GetRuntimeSceneManager();
    RuntimeSceneManager* scenes = previous;
    if (scenes == nullptr)
    {
        scenes = new RuntimeSceneManager();
        SetRuntimeSceneManager(scenes);
    }
    const size_t keptBefore = scenes->GetDontDestroyOnLoadObjects().size();
    Transform* rootTransform = MakeTransform("Root");
    ASSERT_NE(nullptr, rootTransform);
    Transform* childTransform = MakeTransform("Child", rootTransform);
    ASSERT_NE(nullptr, childTransform);
    GameObject* root = rootTransform->GetGameObject();
    ASSERT_NE(nullptr, root);
    const auto keep = [&](ScriptingObjectPtr wrapper) {
        Call("DontDestroyOnLoad", 1, [&](ManagedArgumentList& arguments) { arguments.AddObject(wrapper); });
    };
    const char* const refused = "DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.";
    {
        LogCapture log;
        keep(nullptr);
        EXPECT_TRUE(log.Entries().empty()) << "a null target is no error";
        keep(GetManagedWrapper(childTransform->GetGameObject()));
        EXPECT_EQ(1, log.Count(refused));
        // A component of the root counts as its game object.
        keep(GetManagedWrapper(rootTransform));
        EXPECT_EQ(1, log.Count(refused));
    }
    const dynamic_array<int32_t>& kept = scenes->GetDontDestroyOnLoadObjects();
    ASSERT_EQ(keptBefore + 1, kept.size());
    EXPECT_EQ(root->GetInstanceID(), kept[kept.size() - 1]);
    scenes->GetDontDestroyOnLoadObjects().resize_uninitialized(keptBefore);
    // Without a scene manager there is no list to keep it in: nothing happens.
    SetRuntimeSceneManager(nullptr);
    keep(GetManagedWrapper(root));
    SetRuntimeSceneManager(scenes);
    EXPECT_EQ(keptBefore, scenes->GetDontDestroyOnLoadObjects().size());
    if (previous == nullptr)
    {
        SetRuntimeSceneManager(nullptr);
        delete scenes;
    }
}

TEST_F(ApplicationServiceBindingsTest, ForceCrashLogsAFatalErrorForModeOneAndNothingForUnknownModes)
{
    LogCapture log;
    for (int32_t mode : {3, -1, 1})
        Call("ForceCrash", 1, [&](ManagedArgumentList& arguments) { arguments.AddInt(mode); });
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Intentionally caused fatal error", entries[0].message);
    EXPECT_EQ(0x8011u, entries[0].mode);
}

TEST_F(ApplicationServiceBindingsTest, AnAdvertisingRequestWaitsAndItsDelegateIsAnsweredLater)
{
    AdvertisingIdentifierRequest* request = GetAdvertisingIdentifierRequest();
    ASSERT_NE(nullptr, request);
    const size_t waitingBefore = request->GetWaitingScriptCount();
    // Nothing publishes an identifier on this platform: the delegate waits.
    ScriptingObjectPtr result = Call("RequestAdvertisingIdentifier", 0, [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, result);
    EXPECT_FALSE(*static_cast<bool*>(ScriptingObjectUnbox(result)));
    EXPECT_EQ(waitingBefore + 1, request->GetWaitingScriptCount());
    // The delegate that was kept is the script's own: answering it reaches the script.
    request->InvokeScriptCallbacks();
    ScriptingObjectPtr answer = Call("AdvertisingAnswer", 0, [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ("|False|", ScriptingStringToUtf8(answer));
}

TEST_F(ApplicationServiceBindingsTest, AuthorizationAnswersTheGrantedBitsAndTheReplyCompletesTheRequest)
{
    ResetUserAuthorization();
    const auto authorization = [&] {
        ScriptingObjectPtr result = Call("Authorization", 0, [](ManagedArgumentList&) {});
        return result != nullptr ? ScriptingStringToUtf8(result) : std::string();
    };
    // Modes 0..3: everything granted from the start.
    EXPECT_EQ("yyyy|0", authorization());
    GetUserAuthorizationManager().grantedModes = kUserAuthorizationWebCam;
    EXPECT_EQ("yynn|0", authorization());
    AsyncOperation* operation = RequestUserAuthorization(kUserAuthorizationMicrophone);
    ASSERT_NE(nullptr, operation);
    EXPECT_EQ("yynn|2", authorization());
    Call("Reply", 1, [](ManagedArgumentList& arguments) { arguments.AddBoolean(true); });
    EXPECT_EQ("yyyy|0", authorization());
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
    // A refusal grants nothing and still ends the request.
    GetUserAuthorizationManager().grantedModes = kUserAuthorizationWebCam;
    operation = RequestUserAuthorization(kUserAuthorizationMicrophone);
    ASSERT_NE(nullptr, operation);
    Call("Reply", 1, [](ManagedArgumentList& arguments) { arguments.AddBoolean(false); });
    EXPECT_EQ("yynn|0", authorization());
    operation->Release();
    ResetUserAuthorization();
    UpdateUserAuthorizationDialog();
}

// The request hands scripts a managed operation holding the native one: done at once for granted
// modes, done after the reply for a question, and done at once (with an error) while another
// request is pending.
TEST_F(ApplicationServiceBindingsTest, RequestUserAuthorizationAnswersAnOperationThatCompletesWithTheRequest)
{
    ResetUserAuthorization();
    const auto request = [&](int32_t mode) {
        ScriptingObjectPtr made = Call("Request", 1, [&](ManagedArgumentList& arguments) { arguments.AddInt(mode); });
        return TransformBindingTestSupport::ValueOf<bool>(made);
    };
    const auto isDone = [&] {
        ScriptingObjectPtr done = Call("IsRequestDone", 0, [](ManagedArgumentList&) {});
        return TransformBindingTestSupport::ValueOf<bool>(done);
    };
    ASSERT_TRUE(request(kUserAuthorizationWebCam | kUserAuthorizationMicrophone));
    EXPECT_TRUE(isDone());
    EXPECT_EQ(0u, GetUserAuthorizationManager().pendingMode);

    GetUserAuthorizationManager().grantedModes = kUserAuthorizationWebCam;
    ASSERT_TRUE(request(kUserAuthorizationMicrophone));
    EXPECT_FALSE(isDone());
    EXPECT_EQ(static_cast<uint32_t>(kUserAuthorizationMicrophone), GetUserAuthorizationManager().pendingMode);
    {
        LogCapture log;
        Call("ForgetRequest", 0, [](ManagedArgumentList&) {});
        ASSERT_TRUE(request(kUserAuthorizationMicrophone));
        EXPECT_TRUE(isDone());
        EXPECT_EQ(1, log.Count("A RequestUserAuthorization is already pending."));
    }
    // The first request is still the pending one, and the reply ends it.
    EXPECT_EQ(static_cast<uint32_t>(kUserAuthorizationMicrophone), GetUserAuthorizationManager().pendingMode);
    Call("Reply", 1, [](ManagedArgumentList& arguments) { arguments.AddBoolean(true); });
    EXPECT_TRUE(HasUserAuthorization(kUserAuthorizationMicrophone));
    Call("ForgetRequest", 0, [](ManagedArgumentList&) {});
    ResetUserAuthorization();
    UpdateUserAuthorizationDialog();
}

// The crashing modes end the process, so each runs in a child of its own (the mode is the child's
// marker value). The runtime's own signal handlers are put aside so that the signal itself ends it.
TEST(ApplicationForceCrashChild, TheModeEndsTheProcess)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    signal(SIGSEGV, SIG_DFL);
    signal(SIGABRT, SIG_DFL);
    ForceCrashFromScript(atoi(getenv("ZANTH_MONO_TEST_CHILD")));
}

TEST(ApplicationForceCrash, ModeZeroIsASegmentationFaultAfterItsLineAndModeTwoAnAbort)
{
    if (ScriptingTestData::IsChildProcess())
        GTEST_SKIP() << "the parent case";
    struct Case
    {
        const char* mode;
        int signal;
        bool printsTheLine;
    };
    const Case cases[] = {{"0", SIGSEGV, true}, {"2", SIGABRT, false}};
    for (const Case& c : cases)
    {
        const ScriptingTestData::ChildResult result =
            ScriptingTestData::RunChildCase("ApplicationForceCrashChild.TheModeEndsTheProcess", c.mode);
        EXPECT_TRUE(ScriptingTestData::ChildRanTheCase(result)) << c.mode;
        EXPECT_TRUE(result.signaled) << c.mode << result.output << result.errors;
        EXPECT_EQ(c.signal, result.signal) << c.mode;
        EXPECT_EQ(c.printsTheLine,
                  result.output.find("Forcing a crash -- Intentionally Dereferencing NULL pointer\n") != std::string::npos)
            << c.mode << ": " << result.output;
    }
}
} // namespace
