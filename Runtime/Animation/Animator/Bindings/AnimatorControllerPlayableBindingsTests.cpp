// The controller playable as scripts drive it on the real managed runtime: made through its managed
// handle, parameters by name and by hash with their warnings, the layer, state and clip queries and
// the play requests, and the handle check that every call runs first.
#include "Runtime/Animation/Animator/Bindings/AnimatorControllerPlayableBindings.h"

#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerTestClasses.h"
#include "Runtime/Animation/Animator/Playables/AnimationMixerPlayables.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/Director/Bindings/PlayableBindings.h"
#include "Runtime/Director/DirectorPlayback.h"
#include "Runtime/Director/FrameInfo.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace AnimatorControllerPlayableBindingsTestsDetail
{
using AnimatorTestSupport::Crc;

const uint32_t kSpeed = Crc("Speed"), kCount = Crc("Count"), kFlag = Crc("Flag"), kJump = Crc("Jump");
const uint32_t kBaseLayer = Crc("Base Layer"), kArmsLayer = Crc("Arms");
const uint32_t kIdle = Crc("Idle"), kIdlePath = Crc("Body.Idle"), kIdleFullPath = Crc("Base Layer.Idle");
const uint32_t kRun = Crc("Run");

class ControllerPlayableBindingsTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        AnimatorScriptTestSupport::StartAnimationScripting();
        CreatePlayableGraphData();
        InstallAnimatorPlayableHooks();
        m_Clip = AnimationClipTestSupport::NewClip();
        AnimationClipTestSupport::InstallMuscleClip(*m_Clip, 0.0f, 1.0f, true);
        m_Controller = NewController();
    }
    void TearDown() override
    {
        for (PlayableRef& handle : m_Handles)
        {
            if (AnimatorControllerPlayable* playable = dynamic_cast<AnimatorControllerPlayable*>(handle.Resolve()))
            {
                playable->SetAnimatorController(nullptr);
                DestroyPlayable(playable);
            }
        }
        RunPlayableDeletionPass();
        DestroyObjectNow(m_Controller);
        DestroyPlayableGraphData();
        SetAnimationPlayableHooks(nullptr);
        ClipTest::TearDown();
    }

    // Two state machines: the body's (idle, run; the idle state known by name, path and full path)
    // under "Base Layer", the arms' under "Arms". Every name is in the controller's table.
    AnimatorController* NewController()
    {
        ValueArrayConstant* values =
            m_Build.Values({{kSpeed, kFloatType}, {kCount, kIntType}, {kFlag, kBoolType}, {kJump, kTriggerType}});
        ValueArray* defaults = m_Build.Defaults(*values);
        defaults->m_FloatValues[0] = 2.5f;
        defaults->m_IntValues[0] = 7;
        auto twoStates = [&](uint32_t first, uint32_t path, uint32_t fullPath, uint32_t second) {
            StateConstantDescription a, b;
            a.nameID = first;
            a.pathID = path;
            a.fullPathID = fullPath;
            b.nameID = b.pathID = b.fullPathID = second;
            a.loop = b.loop = true;
            return m_Build.StateMachine({m_Build.State({}, {m_Build.SingleClipTree(0)}, a),
                                         m_Build.State({}, {m_Build.SingleClipTree(0)}, b)},
                                        0);
        };
        LayerConstant* base = m_Build.Layer(0);
        base->m_Binding = kBaseLayer;
        LayerConstant* arms = m_Build.Layer(1, 0, 0.5f);
        arms->m_Binding = kArmsLayer;
        ControllerConstant* constant =
            m_Build.Controller({base, arms},
                               {twoStates(kIdle, kIdlePath, kIdleFullPath, kRun), twoStates(Crc("Aim"), Crc("Aim"), Crc("Aim"), Crc("Fire"))},
                               values, defaults);
        AnimatorController* controller = static_cast<AnimatorController*>(
            Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        controller->SetName("Body");
        for (const char* name : {"Speed", "Count", "Flag", "Jump", "Base Layer", "Arms", "Idle"})
            HashAndStoreName(controller->GetTableOfStrings(), name);
        controller->SetControllerConstant(constant, 4096);
        controller->GetAnimationClips().push_back(m_Clip->GetInstanceID());
        controller->BuildRuntimeData();
        return controller;
    }

    // A playable made by the script for the controller (none for null), playing.
    PlayableRef Create(Object* controller)
    {
        ScriptingObjectPtr wrapper = controller != nullptr ? GetManagedWrapper(controller) : nullptr;
        ScriptingObjectPtr boxed = AnimatorScriptTestSupport::CallScriptObject(
            "ControllerPlayableCalls", "Create", 1, [&](ManagedArgumentList& arguments) {
                if (wrapper != nullptr)
                    arguments.AddObject(wrapper);
                else
                    arguments.AddNull();
            });
        PlayableRef handle;
        if (boxed != nullptr)
            memcpy(&handle, ScriptingObjectUnbox(boxed), sizeof(handle));
        m_Handles.push_back(handle);
        if (Playable* playable = handle.Resolve())
            playable->SetPlayState(kPlayStatePlaying);
        return handle;
    }
    static AnimatorControllerPlayable& Native(const PlayableRef& handle)
    {
        return *dynamic_cast<AnimatorControllerPlayable*>(handle.Resolve());
    }

    // The static method's text, the handle handed over as the value it is.
    template<class AddRest>
    std::string Call(const char* method, PlayableRef handle, int count, AddRest addRest)
    {
        return AnimatorScriptTestSupport::CallScript("ControllerPlayableCalls", method, count, [&](ManagedArgumentList& arguments) {
            arguments.AddPointer(&handle);
            addRest(arguments);
        });
    }
    std::string Call(const char* method, PlayableRef handle)
    {
        return Call(method, handle, 1, [](ManagedArgumentList&) {});
    }
    std::string Parameter(PlayableRef handle, const char* call, const char* name, uint32_t id, float value = 0.0f)
    {
        return Call("Parameter", handle, 6, [&](ManagedArgumentList& arguments) {
            arguments.AddString(call);
            arguments.AddString(name != nullptr ? name : "");
            arguments.AddInt(int32_t(id));
            arguments.AddBoolean(name != nullptr);
            arguments.AddFloat(value);
        });
    }
    static void Step(AnimatorControllerPlayable& playable, double from, double to)
    {
        FrameInfo info;
        info.lastTime = from;
        info.time = to;
        playable.PrepareFrame(info);
    }
    static std::vector<std::string> Messages(const LogCapture& log)
    {
        std::vector<std::string> messages;
        for (const CapturedLogEntry& entry : log.Entries())
            messages.push_back(entry.message);
        return messages;
    }

    RecordingRuntimeAllocator m_BuildAllocator;
    ControllerConstantBuilder m_Build{m_BuildAllocator};
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    std::vector<PlayableRef> m_Handles;
};

TEST_F(ControllerPlayableBindingsTest, AScriptMadePlayableBindsAndHoldsItsControllerAndNullGivesAnUnboundOne)
{
    const PlayableRef bound = Create(m_Controller);
    ASSERT_TRUE(bound.IsValid());
    AnimatorControllerPlayable& playable = Native(bound);
    EXPECT_TRUE(playable.IsInitialized());
    EXPECT_EQ(playable.GetAnimatorController(), m_Controller);
    EXPECT_EQ(playable.GetSourceReferenceID(), m_Controller->GetInstanceID());
    EXPECT_EQ(Call("Controller", bound, 2, [&](ManagedArgumentList& a) { a.AddObject(GetManagedWrapper(m_Controller)); }), "same");
    EXPECT_EQ(Call("ParameterList", bound), "4: Speed 1 2.5 0 False Count 3 0 7 False Flag 4 0 0 False Jump 9 0 0 False");

    LogCapture log;
    const PlayableRef unbound = Create(nullptr);
    ASSERT_TRUE(unbound.IsValid());
    EXPECT_FALSE(Native(unbound).IsInitialized());
    EXPECT_EQ(Native(unbound).GetSourceReferenceID(), 0);
    EXPECT_EQ(Call("Controller", unbound, 2, [](ManagedArgumentList& a) { a.AddNull(); }), "none");
    EXPECT_EQ(Call("ParameterList", unbound), "0:");
    // Layer 0 weighs 1 and any other 0, without a warning: there is no controller to check against.
    EXPECT_EQ(Call("Layers", unbound, 2, [](ManagedArgumentList& a) { a.AddString("Base Layer"); }), "0 [] -1 -1 1 0 0");
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(Parameter(unbound, "GetFloat", "Speed", 0), "0");
    EXPECT_EQ(Parameter(unbound, "SetTrigger", nullptr, kJump), "-");
    EXPECT_EQ(Messages(log), (std::vector<std::string>{"Animator has not been initialized.", "Animator has not been initialized."}));
}

TEST_F(ControllerPlayableBindingsTest, NamesHashAsTheParameterIdsDoAndNullOrEmptyGiveZero)
{
    const std::string expected = "0 0 " + std::to_string(int32_t(kSpeed));
    EXPECT_EQ(AnimatorScriptTestSupport::CallScript("ControllerPlayableCalls", "Hashes", 1,
                                                     [](ManagedArgumentList& a) { a.AddString("Speed"); }),
              expected);
    // Beyond ASCII the name hashes as its UTF-8 bytes.
    const char* utf8 = "Gr\xc3\xb6\xc3\x9f" "e";
    EXPECT_EQ(AnimatorScriptTestSupport::CallScript("ControllerPlayableCalls", "Hashes", 1,
                                                     [&](ManagedArgumentList& a) { a.AddString(utf8); }),
              "0 0 " + std::to_string(int32_t(Crc(utf8))));
    EXPECT_EQ(StringToHash(nullptr), 0u);
}

TEST_F(ControllerPlayableBindingsTest, ParameterCallsReportEachFailureWithTheNameOrItsHashAndChangeNothing)
{
    const PlayableRef handle = Create(m_Controller);
    struct Case
    {
        const char* call;
        const char* name;
        uint32_t id;
        float value;
        const char* answer;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"SetFloat", nullptr, 123, 1.0f, "-", {"Parameter 'Hash 123' does not exist."}},
        {"GetFloat", "Speed", 0, 0.0f, "2.5", {}},
        {"SetFloat", nullptr, 0x80000000u, 1.0f, "-", {"Parameter 'Hash -2147483648' does not exist."}},
        {"GetInteger", "Speed", 0, 0.0f, "0", {"Parameter type 'Speed' does not match."}},
        {"SetInteger", "Count", 0, 4.0f, "-", {}},
        {"GetInteger", nullptr, kCount, 0.0f, "4", {}},
        // Trigger calls take a bool as a trigger, and the bool getter reads a trigger.
        {"SetTrigger", nullptr, kFlag, 0.0f, "-", {}},
        {"GetBool", "Flag", 0, 0.0f, "True", {}},
        {"ResetTrigger", nullptr, kFlag, 0.0f, "-", {}},
        {"GetBool", nullptr, kFlag, 0.0f, "False", {}},
        {"SetBool", "Jump", 0, 1.0f, "-", {}},
        {"GetBool", nullptr, kJump, 0.0f, "True", {}},
        {"ResetTrigger", "Count", 0, 0.0f, "-", {"Parameter type 'Count' does not match."}},
        {"IsParameterControlledByCurve", "Speed", 0, 0.0f, "False", {}},
        {"IsParameterControlledByCurve", "Nope", 0, 0.0f, "False", {"Parameter 'Nope' does not exist."}},
        {"IsParameterControlledByCurve", nullptr, 77, 0.0f, "False", {"Parameter 'Hash 77' does not exist."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.call) + " " + (c.name != nullptr ? c.name : std::to_string(c.id)));
        LogCapture log;
        EXPECT_EQ(Parameter(handle, c.call, c.name, c.id, c.value), c.answer);
        EXPECT_EQ(Messages(log), c.warnings);
        for (const CapturedLogEntry& entry : log.Entries())
            EXPECT_EQ(entry.instanceID, m_Controller->GetInstanceID());
    }
    float speed = 0.0f;
    EXPECT_EQ(Native(handle).GetFloat(kSpeed, speed), kParameterSucceeded);
    EXPECT_FLOAT_EQ(speed, 2.5f);
}

TEST_F(ControllerPlayableBindingsTest, ACurveDrivenParameterRefusesSettersButReadsAndAnswersTrue)
{
    const PlayableRef handle = Create(m_Controller);
    ClipSet* clipSet = m_Controller->GetAnimationSet()->m_ClipSet;
    ASSERT_GE(clipSet->m_ParameterCount, 3u);
    clipSet->m_ParameterMap[2] = 0;
    LogCapture log;
    EXPECT_EQ(Parameter(handle, "SetBool", "Flag", 0, 1.0f), "-");
    EXPECT_EQ(Messages(log), std::vector<std::string>{"Parameter 'Flag' is controlled by a curve."});
    log.Clear();
    EXPECT_EQ(Parameter(handle, "GetBool", "Flag", 0), "False");
    EXPECT_EQ(Parameter(handle, "IsParameterControlledByCurve", "Flag", 0), "True");
    EXPECT_EQ(Parameter(handle, "IsParameterControlledByCurve", nullptr, kFlag), "True");
    EXPECT_TRUE(log.Entries().empty());
    clipSet->m_ParameterMap[2] = -1;
}

TEST_F(ControllerPlayableBindingsTest, LayerAndStateQueriesAnswerThroughTheHandleWithNeutralValuesForBadLayers)
{
    const PlayableRef handle = Create(m_Controller);
    Step(Native(handle), 0.0, 0.1);
    LogCapture log;
    EXPECT_EQ(Call("Layers", handle, 2, [](ManagedArgumentList& a) { a.AddString("Arms"); }),
              "2 [Base Layer] 1 -1 1 0.5 0");
    EXPECT_EQ(Messages(log), std::vector<std::string>{"Invalid Layer Index '2'"});
    EXPECT_EQ(Call("SetLayerWeight", handle, 3, [](ManagedArgumentList& a) { a.AddInt(1); a.AddFloat(0.25f); }), "0.25");
    EXPECT_EQ(Call("ResolveHash", handle, 2, [](ManagedArgumentList& a) { a.AddInt(int32_t(kIdle)); }), "[Idle]");
    EXPECT_EQ(Call("ResolveHash", handle, 2, [](ManagedArgumentList& a) { a.AddInt(5); }), "[]");
    EXPECT_EQ(Call("HasStates", handle, 6, [](ManagedArgumentList& a) {
                  a.AddInt(0);
                  for (uint32_t id : {kIdle, kIdlePath, kIdleFullPath, Crc("Aim")})
                      a.AddInt(int32_t(id));
              }),
              "True True True False");

    // The current state is filled; outside a transition the next state and the transition are zero.
    log.Clear();
    const std::string states = Call("States", handle, 2, [](ManagedArgumentList& a) { a.AddInt(0); });
    const std::string current = std::to_string(int32_t(kIdle)) + " " + std::to_string(int32_t(kIdlePath)) + " " +
                                std::to_string(int32_t(kIdleFullPath)) + " ";
    EXPECT_EQ(states.rfind("[" + current, 0), 0u) << states;
    EXPECT_NE(states.find("] [0 0 0 0 0 0 0 0 0] [0 0 0 0 False 0] False"), std::string::npos) << states;
    EXPECT_EQ(Call("States", handle, 2, [](ManagedArgumentList& a) { a.AddInt(5); }),
              "[0 0 0 0 0 0 0 0 0] [0 0 0 0 0 0 0 0 0] [0 0 0 0 False 0] False");
    EXPECT_EQ(log.Count("Invalid Layer Index '5'"), 3 + 1);
}

TEST_F(ControllerPlayableBindingsTest, PlayRequestsQueueOnTheirLayerAndACrossFadeShowsBothStatesClips)
{
    const PlayableRef handle = Create(m_Controller);
    AnimatorControllerPlayable& playable = Native(handle);
    Step(playable, 0.0, 0.1);
    const ControllerEvalInput& requests = *playable.GetRequests();
    auto play = [&](const char* how, uint32_t state, int32_t layer, float time, float duration) {
        return Call("Play", handle, 6, [&](ManagedArgumentList& a) {
            a.AddString(how);
            a.AddInt(int32_t(state));
            a.AddInt(layer);
            a.AddFloat(time);
            a.AddFloat(duration);
        });
    };
    // Minus infinity on the state that already plays queues nothing; layer -1 with hash 0 is layer 0.
    EXPECT_EQ(play("Play", kIdle, 0, -std::numeric_limits<float>::infinity(), 0.0f), "-");
    EXPECT_EQ(requests.m_GotoStateRequests[0].m_StateID, 0u);
    EXPECT_EQ(play("PlayInFixedTime", 0, -1, 0.25f, 0.0f), "-");
    EXPECT_EQ(requests.m_GotoStateRequests[0].m_StateID, 0u);
    EXPECT_TRUE(requests.m_GotoStateRequests[0].m_UseFixedTime);
    EXPECT_FLOAT_EQ(requests.m_GotoStateRequests[0].m_FixedTimeOffset, 0.25f);
    EXPECT_EQ(play("CrossFade", kRun, 0, 0.5f, 0.75f), "-");
    EXPECT_EQ(requests.m_GotoStateRequests[0].m_StateID, kRun);
    EXPECT_FALSE(requests.m_GotoStateRequests[0].m_UseFixedTime);
    EXPECT_FLOAT_EQ(requests.m_GotoStateRequests[0].m_NormalizedTimeOffset, 0.5f);
    EXPECT_FLOAT_EQ(requests.m_GotoStateRequests[0].m_TransitionDuration, 0.75f);
    LogCapture log;
    EXPECT_EQ(play("Play", Crc("Nowhere"), -1, 0.0f, 0.0f), "-");
    EXPECT_EQ(Messages(log), (std::vector<std::string>{"Animator.GotoState: State could not be found", "Invalid Layer Index '-1'"}));

    EXPECT_EQ(play("CrossFadeInFixedTime", kRun, 0, 0.0f, 1.0f), "-");
    Step(playable, 0.1, 0.1);
    Step(playable, 0.1, 0.6);
    const std::string clip = "(" + std::to_string(m_Clip->GetInstanceID()) + " 0.5)";
    EXPECT_EQ(Call("Clips", handle, 2, [](ManagedArgumentList& a) { a.AddInt(0); }), "1 " + clip + " / 1 " + clip);
    // The list keeps its longer array: one item written, the rest as they were.
    const std::string marked = " (-7 0)";
    std::string rest;
    for (int i = 0; i < 7; ++i)
        rest += marked;
    EXPECT_EQ(Call("ClipsIntoList", handle, 3, [](ManagedArgumentList& a) { a.AddInt(0); a.AddBoolean(false); }),
              "kept 1 +1 " + clip + " then" + rest);
    EXPECT_EQ(Call("ClipsIntoNoList", handle).rfind("ArgumentNullException: ", 0), 0u);
    log.Clear();
    EXPECT_EQ(Call("Clips", handle, 2, [](ManagedArgumentList& a) { a.AddInt(9); }), "0 / 0");
    EXPECT_EQ(log.Count("Invalid Layer Index '9'"), 4);
}

TEST_F(ControllerPlayableBindingsTest, EveryCallOnAHandleThatNamesNothingRaisesBeforeItRuns)
{
    ScriptingObjectPtr boxed = AnimatorScriptTestSupport::CallScriptObject("ControllerPlayableCalls", "Default", 0,
                                                                            [](ManagedArgumentList&) {});
    ASSERT_NE(boxed, nullptr);
    PlayableRef never;
    memcpy(&never, ScriptingObjectUnbox(boxed), sizeof(never));
    const std::string neverMade = "InvalidOperationException: This playable is invalid. To create a valid playable, please use the "
                                  "Create method for your playable type";
    std::string expected;
    for (int i = 0; i < 11; ++i)
        expected += (i > 0 ? "\n" : "") + neverMade;
    LogCapture log;
    EXPECT_EQ(Call("BadHandleCalls", never), expected);

    const PlayableRef handle = Create(m_Controller);
    Native(handle).SetAnimatorController(nullptr);
    Playables_CUSTOM_INTERNAL_CALL_InternalDestroy(&handle);
    const std::string deleted = "InvalidOperationException: This playable is invalid. It may have been deleted.";
    expected.clear();
    for (int i = 0; i < 11; ++i)
        expected += (i > 0 ? "\n" : "") + deleted;
    EXPECT_EQ(Call("BadHandleCalls", handle), expected);

    // The handle of another kind of playable is refused, not read as a controller playable.
    Playable* mixer = NewPlayable<AnimationMixerPlayable>();
    ASSERT_NE(mixer, nullptr);
    const PlayableRef mixerHandle = mixer->GetRef();
    expected.clear();
    for (int i = 0; i < 11; ++i)
        expected += std::string(i > 0 ? "\n" : "") + "InvalidCastException: Invalid cast between unrelated Playable types: the playable is not an AnimatorControllerPlayable";
    EXPECT_EQ(Call("BadHandleCalls", mixerHandle), expected);
    DestroyPlayable(mixer);
    EXPECT_TRUE(log.Entries().empty());
}
} // namespace AnimatorControllerPlayableBindingsTestsDetail
