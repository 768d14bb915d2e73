// The mixer, layer mixer, clip and offset playables as scripts make and drive them on the real
// managed runtime: creation defaults, the clip's duration, settings read back as stored, the
// offset's normalised rotation, the handle check and the class check every call runs first, and a
// cyclic connection refused between two script-made mixers.
#include "Runtime/Animation/Animator/Bindings/AnimationPlayableBindings.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimationMixerPlayables.h"
#include "Runtime/Animation/Animator/Playables/AnimationPoseOffsetPlayables.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/Director/Bindings/PlayableBindings.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace AnimationPlayableBindingsTestsDetail
{
class AnimationPlayableBindingsTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        AnimatorScriptTestSupport::StartAnimationScripting();
        // The graph's own calls, which the cycle test makes.
        static const bool director = (InstallDirectorScriptingBindings(), true);
        (void)director;
        CreatePlayableGraphData();
        InstallAnimatorPlayableHooks();
    }
    void TearDown() override
    {
        for (PlayableRef& handle : m_Handles)
        {
            if (Playable* playable = handle.Resolve())
                DestroyPlayable(playable);
        }
        RunPlayableDeletionPass();
        DestroyPlayableGraphData();
        SetAnimationPlayableHooks(nullptr);
        ClipTest::TearDown();
    }

    // A playable made by the named script method (with the object, when given), as its handle.
    PlayableRef Create(const char* method, Object* argument = nullptr, bool withArgument = false)
    {
        ScriptingObjectPtr wrapper = argument != nullptr ? GetManagedWrapper(argument) : nullptr;
        ScriptingObjectPtr boxed = AnimatorScriptTestSupport::CallScriptObject(
            "AnimationPlayableCalls", method, withArgument ? 1 : 0, [&](ManagedArgumentList& arguments) {
                if (!withArgument)
                    return;
                if (wrapper != nullptr)
                    arguments.AddObject(wrapper);
                else
                    arguments.AddNull();
            });
        PlayableRef handle;
        if (boxed != nullptr)
            memcpy(&handle, ScriptingObjectUnbox(boxed), sizeof(handle));
        m_Handles.push_back(handle);
        return handle;
    }
    PlayableRef CreateClip(AnimationClip* clip) { return Create("CreateClip", clip, true); }

    // The static method's text, the handle handed over as the value it is.
    std::string Call(const char* method, PlayableRef handle, Object* argument = nullptr, bool withArgument = false)
    {
        ScriptingObjectPtr wrapper = argument != nullptr ? GetManagedWrapper(argument) : nullptr;
        return AnimatorScriptTestSupport::CallScript(
            "AnimationPlayableCalls", method, withArgument ? 2 : 1, [&](ManagedArgumentList& arguments) {
                arguments.AddPointer(&handle);
                if (!withArgument)
                    return;
                if (wrapper != nullptr)
                    arguments.AddObject(wrapper);
                else
                    arguments.AddNull();
            });
    }

    static std::string Repeat(const std::string& line, int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? "\n" : "") + line;
        return text;
    }

    std::vector<PlayableRef> m_Handles;
};

TEST_F(AnimationPlayableBindingsTest, CreationMakesEachClassWithItsDefaults)
{
    const PlayableRef mixer = Create("CreateMixer");
    const PlayableRef layerMixer = Create("CreateLayerMixer");
    const PlayableRef offset = Create("CreateOffset");
    EXPECT_NE(nullptr, dynamic_cast<AnimationMixerPlayable*>(mixer.Resolve()));
    EXPECT_NE(nullptr, dynamic_cast<AnimationLayerMixerPlayable*>(layerMixer.Resolve()));
    ASSERT_NE(nullptr, dynamic_cast<AnimationOffsetPlayable*>(offset.Resolve()));
    // Position round trip; (0, 0, 0, 2) reads as the identity, and so does the zero rotation.
    EXPECT_EQ("0 0 0 | 0 0 0 1 | 1.5 -2 3.25 | 0 0 0 1 | 0 0 0 1", Call("Offset", offset));
    float x, y, z, w;
    static_cast<AnimationOffsetPlayable*>(offset.Resolve())->GetPosition(x, y, z);
    EXPECT_EQ(3.25f, z) << "the script's position reached the native playable";

    AnimationClip* clip = AnimationClipTestSupport::NewClip();
    AnimationClipTestSupport::InstallMuscleClip(*clip, 0.0f, 2.5f, false);
    const PlayableRef clipHandle = CreateClip(clip);
    auto* native = dynamic_cast<AnimationClipPlayable*>(clipHandle.Resolve());
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(2.5, native->GetDuration());
    EXPECT_EQ(clip, native->GetSourceAsset());
    EXPECT_EQ("same 1 True False", Call("ClipDefaults", clipHandle, clip, true));
    EXPECT_EQ("-2.5 0 NaN False True True", Call("ClipSettings", clipHandle));
    EXPECT_TRUE(native->GetRemoveStartOffset());

    const PlayableRef empty = CreateClip(nullptr);
    ASSERT_NE(nullptr, empty.Resolve());
    EXPECT_EQ(0.0, empty.Resolve()->GetDuration());
    EXPECT_EQ("none 1 True False", Call("ClipDefaults", empty, nullptr, true));
    (void)w;
}

TEST_F(AnimationPlayableBindingsTest, APlayableWithoutAScriptObjectAnswersItsOwnManagedClass)
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    ASSERT_NE(nullptr, classes);
    struct Case
    {
        const char* what;
        Playable* playable;
        ScriptingClassPtr klass;
    } cases[] = {
        {"base", NewPlayable<AnimationPlayable>(), classes->animationPlayable},
        {"mixer", NewPlayable<AnimationMixerPlayable>(), classes->animationMixerPlayable},
        {"layer mixer", NewPlayable<AnimationLayerMixerPlayable>(), classes->animationLayerMixerPlayable},
        {"offset", NewPlayable<AnimationOffsetPlayable>(), classes->animationOffsetPlayable},
        {"clip", NewPlayable<AnimationClipPlayable>(), classes->animationClipPlayable},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(nullptr, c.playable) << c.what;
        m_Handles.push_back(c.playable->GetRef());
        ASSERT_NE(nullptr, c.klass) << c.what;
        EXPECT_EQ(c.klass, c.playable->GetScriptClass()) << c.what;
        EXPECT_TRUE(c.playable->IsOfScriptClass(c.klass)) << c.what;
    }
}

// A script keeps its clip playable after the clip is destroyed: the playable's clip reads null, its
// settings as they were.
TEST_F(AnimationPlayableBindingsTest, AClipPlayableWhoseClipWasDestroyedShowsScriptsNoClip)
{
    AnimationClip* clip = AnimationClipTestSupport::NewClip();
    AnimationClipTestSupport::InstallMuscleClip(*clip, 0.0f, 2.5f, false);
    const PlayableRef handle = CreateClip(clip);
    ASSERT_NE(nullptr, handle.Resolve());
    ASSERT_EQ("same 1 True False", Call("ClipDefaults", handle, clip, true));
    AnimationClipTestSupport::DestroyClip(clip);
    EXPECT_EQ("none 1 True False", Call("ClipDefaults", handle, nullptr, true));
}

TEST_F(AnimationPlayableBindingsTest, EveryCallChecksTheHandleAndThenItsClass)
{
    LogCapture log;
    const PlayableRef never;
    const std::string neverMade = "InvalidOperationException: This playable is invalid. To create a valid playable, please use the "
                                  "Create method for your playable type";
    EXPECT_EQ(Repeat(neverMade, 7), Call("BadClipCalls", never));
    EXPECT_EQ(Repeat(neverMade, 4), Call("BadOffsetCalls", never));

    PlayableRef nullNode;
    nullNode.version = 3;
    const std::string null = "NullReferenceException: This playable is null. Call IsValid() on playables to verify that "
                             "they are valid before calling methods on them.";
    EXPECT_EQ(Repeat(null, 7), Call("BadClipCalls", nullNode));
    EXPECT_EQ(Repeat(null, 4), Call("BadOffsetCalls", nullNode));

    const PlayableRef gone = Create("CreateOffset");
    Playables_CUSTOM_INTERNAL_CALL_InternalDestroy(&gone);
    RunPlayableDeletionPass();
    const std::string deleted = "InvalidOperationException: This playable is invalid. It may have been deleted.";
    EXPECT_EQ(Repeat(deleted, 4), Call("BadOffsetCalls", gone));

    // Another class's handle is refused and neither playable changes.
    const PlayableRef mixer = Create("CreateMixer");
    const PlayableRef offset = Create("CreateOffset");
    EXPECT_EQ(Repeat("InvalidCastException: Invalid cast between unrelated Playable types: the playable is not an "
                     "AnimationClipPlayable",
                     7),
              Call("BadClipCalls", offset));
    float x, y, z;
    static_cast<AnimationOffsetPlayable*>(offset.Resolve())->GetPosition(x, y, z);
    EXPECT_EQ(0.0f, x);
    const PlayableRef clip = CreateClip(nullptr);
    EXPECT_EQ(Repeat("InvalidCastException: Invalid cast between unrelated Playable types: the playable is not an "
                     "AnimationOffsetPlayable",
                     4),
              Call("BadOffsetCalls", clip));
    auto* clipPlayable = static_cast<AnimationClipPlayable*>(clip.Resolve());
    EXPECT_EQ(1.0f, clipPlayable->GetSpeed());
    EXPECT_TRUE(clipPlayable->GetApplyFootIK());
    EXPECT_EQ(Repeat("InvalidCastException: Invalid cast between unrelated Playable types: the playable is not an "
                     "AnimationOffsetPlayable",
                     4),
              Call("BadOffsetCalls", mixer));
    EXPECT_TRUE(log.Entries().empty());
}

// The 51 calls that take a handle (40 controller, 7 clip and 4 offset calls) raise the three handle
// faults in the order they are checked, and refuse a handle of another class.
TEST_F(AnimationPlayableBindingsTest, EveryHandleCallRaisesTheHandleFaultsInTheirOrder)
{
    LogCapture log;
    PlayableRef nullNode;
    nullNode.version = 3;
    const PlayableRef gone = Create("CreateMixer");
    Playables_CUSTOM_INTERNAL_CALL_InternalDestroy(&gone);
    RunPlayableDeletionPass();
    const PlayableRef mixer = Create("CreateMixer");
    struct Case
    {
        PlayableRef handle;
        std::string controllerAnswer;
    };
    const Case cases[] = {
        {PlayableRef(), "InvalidOperationException: This playable is invalid. To create a valid playable, please use the "
                        "Create method for your playable type"},
        {nullNode, "NullReferenceException: This playable is null. Call IsValid() on playables to verify that they are "
                   "valid before calling methods on them."},
        {gone, "InvalidOperationException: This playable is invalid. It may have been deleted."},
        {mixer, "InvalidCastException: Invalid cast between unrelated Playable types: the playable is not an "
                "AnimatorControllerPlayable"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Repeat(c.controllerAnswer, 40), Call("EveryControllerCall", c.handle)) << c.controllerAnswer;
        if (c.handle.node == mixer.node)
            continue;
        EXPECT_EQ(Repeat(c.controllerAnswer, 7), Call("BadClipCalls", c.handle));
        EXPECT_EQ(Repeat(c.controllerAnswer, 4), Call("BadOffsetCalls", c.handle));
    }
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AnimationPlayableBindingsTest, AScriptCannotCloseACycleAndTheGraphStaysWalkable)
{
    const PlayableRef a = Create("CreateMixer");
    const PlayableRef b = Create("CreateMixer");
    LogCapture log;
    const std::string answer = AnimatorScriptTestSupport::CallScript(
        "AnimationPlayableCalls", "Cycle", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddPointer(const_cast<PlayableRef*>(&a));
            arguments.AddPointer(const_cast<PlayableRef*>(&b));
        });
    EXPECT_EQ("True False", answer);
    EXPECT_EQ(1, log.Count("Cannot connect playables: the connection would create a cycle"));
    EXPECT_EQ(1, b.Resolve()->GetInputCount());
    EXPECT_EQ(0, a.Resolve()->GetInputCount());
}
} // namespace AnimationPlayableBindingsTestsDetail
