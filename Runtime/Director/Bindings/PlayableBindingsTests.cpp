// The playable and player bindings as the managed classes call them on the real runtime: the
// order of the handle checks (never created, then null, then stale) on every validating binding,
// the null handle as a connection's source, destruction making every copy stale at once, the
// capability refusals that log instead of raising, ports and weights out of range, casts and type
// queries, script playable creation, and the player calls with the handle checked first.
#include "Runtime/Director/Bindings/PlayableBindings.h"

#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Director/DirectorScheduler.h"
#include "Runtime/Director/Testing/DirectorScriptTestSupport.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PlayableBindingsTestsDetail
{
ScriptingClassPtr ScriptClass(const char* name)
{
    return GetMonoRuntimeFunctions().mono_class_from_name(DirectorScriptTestSupport::DirectorScriptImage(),
                                                          "ZanthDirectorTests", name);
}

void AddArgument(ManagedArgumentList& list, const PlayableRef& handle)
{
    list.AddPointerSized(uintptr_t(handle.node));
    list.AddInt(handle.version);
}
void AddArgument(ManagedArgumentList& list, int32_t value) { list.AddInt(value); }
void AddArgument(ManagedArgumentList& list, float value) { list.AddFloat(value); }
void AddArgument(ManagedArgumentList& list, bool value) { list.AddBoolean(value); }
void AddArgument(ManagedArgumentList& list, ScriptingObjectPtr object) { list.AddObject(object); }

// What PlayableScripts.<method> answered.
template<class... Arguments>
std::string Script(const char* method, Arguments... arguments)
{
    ManagedMethodCall call;
    call.InitEmpty();
    (AddArgument(call.arguments, arguments), ...);
    call.method = ScriptingFindMethod(ScriptClass("PlayableScripts"), method, -1);
    EXPECT_FALSE(call.method.IsNull()) << method;
    if (call.method.IsNull())
        return "<no method>";
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    EXPECT_EQ(nullptr, exception) << method;
    return result != nullptr ? ScriptingStringToUtf8(static_cast<ScriptingStringPtr>(result)) : "<null>";
}

ScriptingObjectPtr TypeObject(const char* space, const char* name, MonoImage* image)
{
    return ScriptingClassGetTypeObject(GetMonoRuntimeFunctions().mono_class_from_name(image, space, name));
}

using DirectorScriptTestSupport::PlainPlayer;

class PlayableBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(DirectorScriptTestSupport::DirectorScriptImage(), nullptr);
        DestroyDirectorScheduler();
        CreateDirectorScheduler();
    }
    void TearDown() override
    {
        for (const PlayableRef& made : m_Made)
            DestroyPlayable(made.Resolve());
        RunPlayableDeletionPass();
        DestroyDirectorScheduler();
    }
    // A generic playable without a script object, destroyed after the test.
    Playable* NewMixer()
    {
        Playable* playable = NewPlayable<Playable>(int32_t(kPlayableKindGeneric));
        EXPECT_NE(nullptr, playable);
        m_Made.push_back(playable->GetRef());
        return playable;
    }
    static std::string Lines(const char* first, int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += std::string(i == 0 ? "" : "\n") + first;
        return text;
    }
    std::vector<PlayableRef> m_Made;
};

TEST_F(PlayableBindingsTest, EveryValidatingBindingChecksNeverCreatedThenNullThenStale)
{
    const PlayableRef neverCreated{nullptr, 0};
    // A node that exists: version 0 must still be reported as never created, not as stale.
    Playable* live = NewMixer();
    const PlayableRef liveHandle = live->GetRef();
    const PlayableRef zeroOnNode{liveHandle.node, 0};
    const PlayableRef nullHandle{nullptr, kPlayableNodeOnDemandVersion};
    const PlayableRef stale{liveHandle.node, liveHandle.version + 1};
    const std::string created =
        "InvalidOperationException: This playable is invalid. To create a valid playable, please use the Create "
        "method for your playable type";
    const std::string null = "NullReferenceException: This playable is null. Call IsValid() on playables to verify "
                             "that they are valid before calling methods on them.";
    const std::string deleted = "InvalidOperationException: This playable is invalid. It may have been deleted.";
    EXPECT_EQ(Lines(created.c_str(), 12) + "\nFalse", Script("Validating", neverCreated));
    EXPECT_EQ(Lines(created.c_str(), 12) + "\nFalse", Script("Validating", zeroOnNode));
    EXPECT_EQ(Lines(null.c_str(), 12) + "\nFalse", Script("Validating", nullHandle));
    EXPECT_EQ(Lines(deleted.c_str(), 12) + "\nFalse", Script("Validating", stale));
    // A live generic playable: every capability, playing, no clock of its own, its duration read
    // before it is set, no inputs and its one output port.
    EXPECT_EQ("True\nTrue\nTrue\n1\nset\n0\nset\n0\nset\n0\n1\n0\nTrue", Script("Validating", liveHandle));
    EXPECT_EQ(0, live->GetPlayState());
    EXPECT_EQ(4.0, live->GetDuration());
    live->SetLockFlags(kPlayableLockInputs | kPlayableLockDestroy);
    EXPECT_EQ("False\nTrue\nFalse", Script("Validating", liveHandle).substr(0, 16));
}

TEST_F(PlayableBindingsTest, TheNullHandleIsAcceptedAsASourceAndOnlyFillsTheTargetsPort)
{
    Playable* target = NewMixer();
    Playable* source = NewMixer();
    const PlayableRef targetHandle = target->GetRef();
    EXPECT_EQ("True", Script("Connect", PlayableRef{nullptr, kPlayableNodeOnDemandVersion}, targetHandle));
    ASSERT_EQ(1, target->GetInputCount());
    EXPECT_EQ(nullptr, target->GetInput(0));
    EXPECT_EQ("ArgumentException: The playable passed as an argument is invalid. To create a valid playable, please "
              "use the appropriate Create method",
              Script("Connect", PlayableRef{nullptr, 0}, targetHandle));
    EXPECT_EQ("NullReferenceException: This playable is null. Call IsValid() on playables to verify that they are "
              "valid before calling methods on them.",
              Script("Connect", source->GetRef(), PlayableRef{nullptr, kPlayableNodeOnDemandVersion}));
    EXPECT_EQ("True", Script("Connect", source->GetRef(), targetHandle));
    ASSERT_EQ(2, target->GetInputCount());
    EXPECT_EQ(source, target->GetInput(1));
    EXPECT_EQ(target, source->GetOutput(0));

    // Ports: in range, out of range on both sides, and an empty one.
    EXPECT_EQ("node " + std::to_string(source->GetRef().version), Script("Port", targetHandle, 1, true));
    for (int32_t index : {-1, 2})
    {
        EXPECT_EQ("none 10", Script("Port", targetHandle, index, true)) << index;
        EXPECT_EQ("0", Script("Weight", targetHandle, index)) << index;
    }
    EXPECT_EQ("none 10", Script("Port", targetHandle, 0, true));
    EXPECT_EQ("node " + std::to_string(targetHandle.version), Script("Port", source->GetRef(), 0, false));
    EXPECT_EQ("1", Script("Weight", targetHandle, 1));

    // Refused while the target's inputs are locked: logged, no exception, nothing changes.
    target->SetLockFlags(kPlayableLockInputs);
    {
        LogCapture log;
        EXPECT_EQ("False", Script("Connect", source->GetRef(), targetHandle));
        EXPECT_EQ("done", Script("Disconnect", targetHandle, 1));
        EXPECT_EQ(2, log.Count("Cannot change inputs on playables where canChangeInputs is false."));
    }
    EXPECT_EQ(source, target->GetInput(1));
    target->SetLockFlags(0);
    EXPECT_EQ("done", Script("Disconnect", targetHandle, 1));
    EXPECT_EQ(nullptr, target->GetInput(1));
}

TEST_F(PlayableBindingsTest, WeightsByIndexHonourTheCapabilityWhileWeightsByInputDoNot)
{
    Playable* target = NewMixer();
    Playable* input = NewMixer();
    Playable* stranger = NewMixer();
    Playable* second = NewMixer();
    ASSERT_TRUE(PlayableConnect(input, target, 0, -1));
    ASSERT_TRUE(PlayableConnect(second, target, 0, -1));
    const PlayableRef handle = target->GetRef();
    EXPECT_EQ("done", Script("SetWeightByIndex", handle, 0, 0.25f));
    EXPECT_EQ(0.25f, PlayableGetInputWeight(target, 0));
    // A negative weight or a port past the inputs changes nothing.
    EXPECT_EQ("done", Script("SetWeightByIndex", handle, 0, -1.0f));
    EXPECT_EQ("done", Script("SetWeightByIndex", handle, 3, 0.5f));
    EXPECT_EQ(0.25f, PlayableGetInputWeight(target, 0));

    target->SetLockFlags(kPlayableLockWeights);
    {
        LogCapture log;
        EXPECT_EQ("done", Script("SetWeightByIndex", handle, 0, 0.75f));
        EXPECT_EQ(0.25f, PlayableGetInputWeight(target, 0));
        EXPECT_EQ("done", Script("SetWeightByInput", handle, input->GetRef(), 0.75f));
        EXPECT_EQ(0.75f, PlayableGetInputWeight(target, 0));
        EXPECT_EQ("done", Script("SetWeightByInput", handle, second->GetRef(), 0.5f));
        EXPECT_EQ(0.5f, PlayableGetInputWeight(target, 1));
        EXPECT_EQ(0.75f, PlayableGetInputWeight(target, 0));
        EXPECT_EQ(1, log.Count("Cannot change weights on playables where canSetWeights is false."));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(uint32_t(kLogModeError), log.Entries()[0].mode & uint32_t(kLogModeError));
        EXPECT_EQ("", log.Entries()[0].file);
    }
    // An input that is not connected: silently nothing; a null input is refused.
    EXPECT_EQ("done", Script("SetWeightByInput", handle, stranger->GetRef(), 0.1f));
    EXPECT_EQ(0.75f, PlayableGetInputWeight(target, 0));
    EXPECT_EQ(0.5f, PlayableGetInputWeight(target, 1));
    EXPECT_EQ("ArgumentNullException: The playable passed as an argument is null. Call IsValid() on playables to "
              "verify that they are valid before you use them.",
              Script("SetWeightByInput", handle, PlayableRef{nullptr, kPlayableNodeOnDemandVersion}, 0.1f));
}

TEST_F(PlayableBindingsTest, DestroyingMakesEveryCopyStaleAtOnceUnlessTheCapabilityIsWithheld)
{
    Playable* kept = NewMixer();
    const PlayableRef keptHandle = kept->GetRef();
    kept->SetLockFlags(kPlayableLockDestroy);
    {
        LogCapture log;
        EXPECT_EQ("done", Script("Destroy", keptHandle));
        EXPECT_EQ(1, log.Count("Cannot destroy playables where canDestroy is false."));
    }
    EXPECT_TRUE(keptHandle.IsValid());

    Playable* doomed = NewMixer();
    const PlayableRef copy = doomed->GetRef();
    EXPECT_EQ("done", Script("Destroy", copy));
    // Before the deletion pass has run, every copy already fails the checks.
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ("InvalidOperationException: This playable is invalid. It may have been deleted.",
              Script("Validating", copy).substr(0, 78));
    EXPECT_EQ("InvalidOperationException: This playable is invalid. It may have been deleted.", Script("Destroy", copy));
    // A stale handle's type is null without a raise, and it marks nothing.
    EXPECT_EQ("null", Script("TypeOf", copy));
    EXPECT_EQ("done", Script("DeleteOnDisconnect", copy, true));
    EXPECT_EQ("done", Script("DeleteOnDisconnect", PlayableRef{nullptr, 0}, true));
    EXPECT_EQ("done", Script("DeleteOnDisconnect", keptHandle, true));
    EXPECT_TRUE(kept->GetDeleteWhenDisconnected());
    RunPlayableDeletionPass();
    // The freed node, taken by the next playable, is not marked through the old handle.
    Playable* next = NewMixer();
    EXPECT_EQ(copy.node, next->GetRef().node);
    EXPECT_EQ("done", Script("DeleteOnDisconnect", copy, true));
    EXPECT_FALSE(next->GetDeleteWhenDisconnected());
    EXPECT_EQ("NullReferenceException: (null)", Script("TypeOf", PlayableRef{nullptr, 10}));
    EXPECT_EQ("done", Script("Allocations"));

    // The last version before the count wraps steps over 0, which no handle of a made playable holds.
    Playable* wrapping = NewMixer();
    PlayableNode* wrappingNode = wrapping->GetRef().node;
    wrappingNode->version = -1;
    EXPECT_EQ("done", Script("Destroy", PlayableRef{wrappingNode, -1}));
    EXPECT_EQ(wrappingNode->version, 1);
    EXPECT_FALSE((PlayableRef{wrappingNode, 0}.IsValid()));
}

TEST_F(PlayableBindingsTest, CastsYieldNewObjectsOfTheExactClassAndRefuseUnrelatedOnes)
{
    MonoImage* engine = ScriptingTestData::OpenAssembly("ZanthEngine.dll");
    ASSERT_NE(nullptr, engine);
    Playable* mixer = NewMixer();
    const PlayableRef handle = mixer->GetRef();
    ScriptingObjectPtr playableType = TypeObject("ZanthEngine.Experimental.Director", "Playable", engine);
    ScriptingObjectPtr recordingType = ScriptingClassGetTypeObject(ScriptClass("RecordingPlayable"));
    // A playable without a script object is a Playable value, its two fields written where the
    // runtime lays them.
    EXPECT_EQ("Playable node " + std::to_string(handle.version), Script("Cast", playableType, handle));
    EXPECT_EQ("InvalidCastException: Invalid cast between unrelated Playable types",
              Script("Cast", recordingType, handle));
    EXPECT_EQ("ZanthEngine.Experimental.Director.Playable", Script("TypeOf", handle));
    EXPECT_EQ("null", Script("Cast", playableType, PlayableRef{handle.node, handle.version + 5}));
    EXPECT_EQ("NullReferenceException: (null)", Script("Cast", playableType, PlayableRef{nullptr, 10}));

    // A script playable: created without its constructor, handed its handle, then constructed.
    const std::string created = Script("CreateScript", recordingType);
    EXPECT_EQ(0u, created.find("RecordingPlayable;SetHandle ")) << created;
    EXPECT_NE(std::string::npos, created.find(";constructed RecordingPlayable ")) << created;
    EXPECT_EQ("NullReferenceException: (null);", Script("CreateScript", static_cast<ScriptingObjectPtr>(nullptr)));
    EXPECT_EQ(0u, Script("CreateMixer").find("node "));
}

TEST_F(PlayableBindingsTest, ThePlayerCallsCheckTheHandleBeforeThePlayerAndForwardToIt)
{
    Playable* root = NewMixer();
    const PlayableRef handle = root->GetRef();
    const ScriptingObjectPtr none = nullptr;
    EXPECT_EQ("InvalidOperationException: the Playable you are attempting to play is invalid",
              Script("Play", none, PlayableRef{nullptr, 0}));
    EXPECT_EQ("InvalidOperationException: the Playable you are attempting to play is invalid",
              Script("Play", none, PlayableRef{handle.node, handle.version + 1}));
    EXPECT_EQ("NullReferenceException: ", Script("Play", none, handle));
    MonoImage* engine = ScriptingTestData::OpenAssembly("ZanthEngine.dll");
    ASSERT_NE(nullptr, engine);
    // A managed player without a native one.
    ScriptingObjectPtr unbound = ScriptingObjectNew(
        GetMonoRuntimeFunctions().mono_class_from_name(engine, "ZanthEngine.Experimental.Director", "DirectorPlayer"));
    ASSERT_NE(nullptr, unbound);
    EXPECT_EQ("NullReferenceException: ", Script("Play", unbound, handle));
    EXPECT_EQ(Lines("NullReferenceException: ", 3), Script("PlayerMembers", unbound));
    PlainPlayer* player = ZANTH_NEW(PlainPlayer, kMemBaseObject)();
    ScriptingObjectPtr wrapper = CreateScriptingWrapperForObject(
        GetMonoRuntimeFunctions().mono_class_from_name(engine, "ZanthEngine.Experimental.Director", "DirectorPlayer"),
        player);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ("played", Script("Play", wrapper, handle));
    ASSERT_NE(nullptr, player->GetPlayback());
    EXPECT_EQ("1\n0.5\nstopped", Script("PlayerMembers", wrapper));
    EXPECT_EQ(1, player->GetTimeUpdateMode());
    EXPECT_EQ(nullptr, player->GetPlayback());
    player->PrepareForDestruction();
    DeleteUnregisteredObject(player);
}
} // namespace PlayableBindingsTestsDetail
