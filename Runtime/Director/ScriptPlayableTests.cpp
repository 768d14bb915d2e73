#include "Runtime/Director/ScriptPlayable.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Director/DirectorScheduler.h"
#include "Runtime/Director/Testing/DirectorScriptTestSupport.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using DirectorScriptTestSupport::DirectorScriptImage;

ScriptingClassPtr ScriptClass(const char* name)
{
    return GetMonoRuntimeFunctions().mono_class_from_name(DirectorScriptImage(), "ZanthDirectorTests", name);
}

ScriptingObjectPtr CallStatic(const char* className, const char* method, ManagedArgumentList arguments)
{
    ManagedMethodCall call;
    call.InitEmpty();
    call.arguments = arguments;
    call.method = ScriptingFindMethod(ScriptClass(className), method, -1);
    EXPECT_FALSE(call.method.IsNull()) << method;
    ScriptingObjectPtr exception = nullptr;
    return call.method.IsNull() ? nullptr : call.Invoke(exception);
}

std::string TakeJournal()
{
    return ScriptingStringToUtf8(static_cast<ScriptingStringPtr>(CallStatic("Journal", "Take", ManagedArgumentList())));
}

std::string CheckValid(const PlayableRef& handle)
{
    ManagedArgumentList arguments;
    arguments.AddPointerSized(uintptr_t(handle.node));
    arguments.AddInt(handle.version);
    return ScriptingStringToUtf8(static_cast<ScriptingStringPtr>(CallStatic("Handles", "Valid", arguments)));
}

std::string CheckArgument(const PlayableRef& handle, bool allowNull)
{
    ManagedArgumentList arguments;
    arguments.AddPointerSized(uintptr_t(handle.node));
    arguments.AddInt(handle.version);
    arguments.AddBoolean(allowNull);
    return ScriptingStringToUtf8(static_cast<ScriptingStringPtr>(CallStatic("Handles", "Argument", arguments)));
}

// The native playable behind a managed one, through the handle its SetHandle kept.
Playable* NativeOf(ScriptingObjectPtr object)
{
    ScriptingClassPtr klass = ScriptingObjectGetClass(object);
    ScriptingFieldPtr node = ScriptingClassGetFieldByName(ScriptClass("HandlePlayable"), "m_Node");
    ScriptingFieldPtr version = ScriptingClassGetFieldByName(ScriptClass("HandlePlayable"), "m_Version");
    EXPECT_TRUE(ScriptingClassIsSubclassOf(klass, ScriptClass("HandlePlayable")));
    PlayableRef handle;
    memcpy(&handle.node, reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(node), sizeof(handle.node));
    memcpy(&handle.version, reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(version), sizeof(handle.version));
    return handle.Resolve();
}

using DirectorScriptTestSupport::PlainPlayer;

// A root that stops the player playing it from inside its own frame, once asked to.
class StoppingPlayable : public Playable
{
public:
    StoppingPlayable() : Playable(kPlayableKindGeneric) {}
    void ProcessFrame(int32_t, const FrameInfo&, void*) override
    {
        if (stopNow && player != nullptr)
            player->Stop();
    }
    DirectorPlayer* player = nullptr;
    bool stopNow = false;
};

class ScriptPlayableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(DirectorScriptImage(), nullptr);
        DestroyDirectorScheduler();
        CreateDirectorScheduler();
        TakeJournal();
    }
    void TearDown() override { DestroyDirectorScheduler(); }

    Playable* Make(const char* className)
    {
        ScriptingObjectPtr object = CreateScriptPlayable(ScriptClass(className));
        EXPECT_NE(object, nullptr) << className;
        return object != nullptr ? NativeOf(object) : nullptr;
    }
};

TEST_F(ScriptPlayableTest, APlayedScriptPlayableGetsItsFramesOnTheMainThreadAndOnDestroyInTheDeletionPass)
{
    Playable* root = Make("RecordingPlayable");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(TakeJournal(), "SetHandle 11;constructed RecordingPlayable 11");
    EXPECT_FALSE(root->CanRunOnWorkerThread());
    const PlayableRef handle = root->GetRef();

    PlainPlayer* player = ZANTH_NEW(PlainPlayer, kMemBaseObject)();
    player->Play(handle.node, handle.version, nullptr);
    EXPECT_EQ(GetDirectorScheduler()->GetPrepareList(int32_t(kDirectorDefaultUpdateStage) + int32_t(kDirectorStageCount)).size(), 1u);
    for (int frame = 0; frame < 3; ++frame)
    {
        GetPlayerLoopHook(kDirectorFrameClockPosition)();
        GetPlayerLoopHook(kDirectorStage2Position)();
    }
    EXPECT_EQ(TakeJournal(), "PrepareFrame 0;PrepareFrame 1;ProcessFrame 1 null;PrepareFrame 2;ProcessFrame 2 null;"
                             "PrepareFrame 3;ProcessFrame 3 null");

    EXPECT_EQ(CheckValid(handle), "ok");
    player->Stop();
    DestroyPlayable(root);
    EXPECT_EQ(TakeJournal(), "");
    GetPlayerLoopHook(kDirectorStage2Position)();
    EXPECT_EQ(TakeJournal(), "OnDestroy");
    EXPECT_EQ(CheckValid(handle), "InvalidOperationException: This playable is invalid. It may have been deleted.");
    RunPlayableDeletionPass();
    EXPECT_EQ(TakeJournal(), "");
    player->PrepareForDestruction();
    DeleteUnregisteredObject(player);
}

TEST_F(ScriptPlayableTest, APlayerStoppedInsideItsFrameHandsTheRestOfThatFrameNoPlayerData)
{
    StoppingPlayable* root = NewPlayable<StoppingPlayable>();
    ASSERT_NE(root, nullptr);
    Playable* input = Make("RecordingPlayable");
    ASSERT_TRUE(PlayableConnect(input, root, 0, -1));
    PlayableSetInputWeight(root, 0, 1.0f);
    PlainPlayer* player = ZANTH_NEW(PlainPlayer, kMemBaseObject)();
    root->player = player;
    const PlayableRef handle = root->GetRef();
    player->Play(handle.node, handle.version, ScriptingStringNew("scene data"));
    TakeJournal();
    auto frame = [] {
        GetPlayerLoopHook(kDirectorFrameClockPosition)();
        GetPlayerLoopHook(kDirectorStage2Position)();
    };
    frame();
    EXPECT_EQ(TakeJournal(), "PrepareFrame 1;ProcessFrame 1 scene data");
    // The stopped playback's handle on the data is gone; its input, visited after the root in the
    // same frame, must not be handed the object through the frame's copy.
    root->stopNow = true;
    frame();
    EXPECT_EQ(TakeJournal(), "PrepareFrame 2;ProcessFrame 2 null");
    frame();
    EXPECT_EQ(TakeJournal(), "");
    DestroyPlayable(root);
    RunPlayableDeletionPass();
    TakeJournal();
    player->PrepareForDestruction();
    DeleteUnregisteredObject(player);
}

TEST_F(ScriptPlayableTest, AnExceptionInPrepareFrameIsLoggedAndThePassGoesOn)
{
    Playable* root = Make("ThrowingPlayable");
    Playable* input = Make("RecordingPlayable");
    ASSERT_TRUE(PlayableConnect(input, root, 0, -1));
    TakeJournal();
    DirectorPlayback* playback = CreateDirectorPlayback();
    bool logged = false;
    {
        DeliveredLogCapture log;
        playback->Bind(root, reinterpret_cast<DirectorPlayer*>(root), -1, nullptr);
        for (const DeliveredLogEntry& entry : log.Entries())
            logged = logged || entry.messageAndStackTrace.find("InvalidOperationException: prepare failed") == 0;
    }
    EXPECT_EQ(TakeJournal(), "Throwing 0;PrepareFrame 0");
    EXPECT_TRUE(logged);
    FreeDirectorPlayback(playback);
    DestroyPlayable(root);
    RunPlayableDeletionPass();
    EXPECT_EQ(TakeJournal(), "OnDestroy");
}

TEST_F(ScriptPlayableTest, ClassesShareRecordsByTheirFirstNonGenericBaseUntilExitFromPlayMode)
{
    const int16_t recording = RegisterScriptClass(ScriptClass("RecordingPlayable"));
    EXPECT_GT(recording, 0);
    EXPECT_EQ(RegisterScriptClass(ScriptClass("RecordingPlayable")), recording);
    ScriptingClassPtr ofInt = ScriptingClassFromReflectionType(CallStatic("Handles", "GenericOfInt", {}));
    ScriptingClassPtr ofString = ScriptingClassFromReflectionType(CallStatic("Handles", "GenericOfString", {}));
    ASSERT_NE(ofInt, ofString);
    EXPECT_EQ(RegisterScriptClass(ofInt), recording);
    EXPECT_EQ(RegisterScriptClass(ofString), recording);
    EXPECT_EQ(RegisterScriptClass(ScriptClass("SilentPlayable")), -1);
    const int16_t destroyOnly = RegisterScriptClass(ScriptClass("DestroyOnlyPlayable"));
    ASSERT_GT(destroyOnly, 0);
    const ScriptPlayableCallbacks* callbacks = GetScriptPlayableCallbacks(destroyOnly);
    ASSERT_NE(callbacks, nullptr);
    for (int32_t callback = 0; callback < kScriptPlayableOnDestroy; ++callback)
        EXPECT_TRUE(callbacks->methods[callback].IsNull()) << callback;
    EXPECT_FALSE(callbacks->methods[kScriptPlayableOnDestroy].IsNull());

    DirectorSchedulerExitPlayMode();
    EXPECT_EQ(GetScriptPlayableCallbacks(recording), nullptr);
    EXPECT_EQ(RegisterScriptClass(ScriptClass("DestroyOnlyPlayable")), 1);
}

TEST_F(ScriptPlayableTest, SetTimeReachesInputsUnlessTheClassHasCallbacksButNotOnSetTime)
{
    struct Case
    {
        const char* consumer;
        std::string journal;
    };
    const Case cases[] = {
        {"TimedPlayable", "OnSetTime 1.5;OnSetTime 1.5"},
        {"SilentPlayable", "OnSetTime 1.5"},
        {"DestroyOnlyPlayable", ""},
    };
    for (const Case& c : cases)
    {
        Playable* consumer = Make(c.consumer);
        Playable* input = Make("TimedPlayable");
        ASSERT_TRUE(PlayableConnect(input, consumer, 0, -1));
        TakeJournal();
        consumer->SetTime(1.5);
        EXPECT_EQ(TakeJournal(), c.journal) << c.consumer;
        DestroyPlayable(consumer);
        RunPlayableDeletionPass();
        TakeJournal();
    }
}

TEST_F(ScriptPlayableTest, SetPlayStateReachesInputsUnlessTheClassHasCallbacksButNotOnSetPlayState)
{
    struct Case
    {
        const char* consumer;
        std::string journal;
        int32_t inputState;
    };
    const Case cases[] = {
        {"StatePlayable", "OnSetPlayState 0;OnSetPlayState 0", kPlayStatePaused},
        {"SilentPlayable", "OnSetPlayState 0", kPlayStatePaused},
        {"DestroyOnlyPlayable", "", kPlayStatePlaying},
    };
    for (const Case& c : cases)
    {
        // The consumer's class is the first one registered in the session, so its record is the
        // first one there is.
        DirectorSchedulerExitPlayMode();
        Playable* consumer = Make(c.consumer);
        Playable* input = Make("StatePlayable");
        ASSERT_TRUE(PlayableConnect(input, consumer, 0, -1));
        TakeJournal();
        consumer->SetPlayState(kPlayStatePaused);
        EXPECT_EQ(TakeJournal(), c.journal) << c.consumer;
        EXPECT_EQ(consumer->GetPlayState(), kPlayStatePaused) << c.consumer;
        EXPECT_EQ(input->GetPlayState(), c.inputState) << c.consumer;
        DestroyPlayable(consumer);
        RunPlayableDeletionPass();
        TakeJournal();
    }
}

TEST_F(ScriptPlayableTest, ACallbackTakesTheLeadingArgumentsItDeclaresAndOneWantingMoreIsNotCalled)
{
    Playable* playable = Make("ArityPlayable");
    ASSERT_NE(playable, nullptr);
    TakeJournal();
    FrameInfo info = {};
    info.frameId = 5;
    playable->ProcessFrame(0, info, nullptr);
    EXPECT_EQ(TakeJournal(), "ProcessFrame 5");
    playable->SetTime(1.5);
    EXPECT_EQ(TakeJournal(), "");
    DestroyPlayable(playable);
    RunPlayableDeletionPass();
}

TEST_F(ScriptPlayableTest, CastsMatchTheExactClassAndTypesNameTheManagedClass)
{
    Playable* playable = Make("RecordingPlayable");
    ASSERT_NE(playable, nullptr);
    EXPECT_EQ(CastPlayable(playable, ScriptClass("HandlePlayable")), nullptr);
    TakeJournal();
    ScriptingObjectPtr cast = CastPlayable(playable, ScriptClass("RecordingPlayable"));
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(NativeOf(cast), playable);
    EXPECT_EQ(TakeJournal(), "SetHandle 11;constructed RecordingPlayable 11");
    EXPECT_EQ(ScriptingClassFromReflectionType(GetPlayableScriptType(playable)), ScriptClass("RecordingPlayable"));

    Playable* plain = NewPlayable<Playable>(int32_t(kPlayableKindGeneric));
    EXPECT_EQ(ScriptingClassFromReflectionType(GetPlayableScriptType(plain)), GetManagedPlayableClass());
    ASSERT_NE(GetManagedPlayableClass(), nullptr);

    // A value type gets the handle in its first two fields.
    ScriptingObjectPtr value = ScriptingObjectNew(ScriptClass("HandleValue"));
    const PlayableRef handle = plain->GetRef();
    BindPlayableHandle(value, handle);
    PlayableRef stored;
    memcpy(&stored.node, ScriptingObjectUnbox(value), sizeof(void*));
    memcpy(&stored.version, static_cast<char*>(ScriptingObjectUnbox(value)) + sizeof(void*), sizeof(int32_t));
    EXPECT_EQ(stored.node, handle.node);
    EXPECT_EQ(stored.version, handle.version);
    DestroyPlayable(playable);
    DestroyPlayable(plain);
    RunPlayableDeletionPass();
}

TEST_F(ScriptPlayableTest, HandleChecksRaiseTheFirstFailedRule)
{
    Playable* playable = NewPlayable<Playable>(int32_t(kPlayableKindGeneric));
    const PlayableRef live = playable->GetRef();
    const PlayableRef stale{live.node, live.version - 1};
    struct Case
    {
        PlayableRef handle;
        bool allowNull;
        std::string valid;
        std::string argument;
    };
    const Case cases[] = {
        {PlayableRef{}, true,
         "InvalidOperationException: This playable is invalid. To create a valid playable, please use the Create method "
         "for your playable type",
         "ArgumentException: The playable passed as an argument is invalid. To create a valid playable, please use the "
         "appropriate Create method"},
        {PlayableRef{nullptr, 5}, true,
         "NullReferenceException: This playable is null. Call IsValid() on playables to verify that they are valid "
         "before calling methods on them.",
         "ok"},
        {PlayableRef{nullptr, 5}, false, "",
         "ArgumentNullException: The playable passed as an argument is null. Call IsValid() on playables to verify that "
         "they are valid before you use them."},
        {stale, true, "InvalidOperationException: This playable is invalid. It may have been deleted.",
         "InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted."},
        {live, false, "ok", "ok"},
    };
    for (const Case& c : cases)
    {
        if (!c.valid.empty())
        {
            EXPECT_EQ(CheckValid(c.handle), c.valid) << c.handle.version;
        }
        EXPECT_EQ(CheckArgument(c.handle, c.allowNull), c.argument) << c.handle.version << c.allowNull;
    }
    DestroyPlayable(playable);
    RunPlayableDeletionPass();
}
} // namespace
