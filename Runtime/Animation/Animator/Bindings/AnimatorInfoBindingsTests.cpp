// The Animator's layer, state, transition and clip queries as scripts call them on the real managed
// runtime: the silent defaults without a controller, the warned defaults of bad layers, the records
// read by field and word for word, the clip arrays and the script's list filled in place, lost clips,
// the clip info's clip lookup, and the empty NullReferenceException of every row on a lost Animator.
#include "Runtime/Animation/Animator/Bindings/AnimatorInfoBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Bindings/AnimatorClipInfoConversion.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerTestClasses.h"
#include "Runtime/Animation/Animator/Playables/AnimationMixerPlayables.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Director/DirectorScheduler.h"
#include "Runtime/Director/FrameInfo.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace AnimatorInfoBindingsTestsDetail
{
using AnimatorTestSupport::Crc;

const bool g_AnimatorClassesForInfoTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterAnimatorClass);

const uint32_t kFlag = Crc("Flag");
const uint32_t kIdle = Crc("Idle"), kIdlePath = Crc("Body.Idle"), kIdleFullPath = Crc("Base Layer.Idle"), kCalm = Crc("Calm");
const uint32_t kRun = Crc("Run");
const uint32_t kToRunFullPath = Crc("AnyState -> Run"), kToRunUser = Crc("Dash"), kToRun = Crc("ToRun");

std::string Int(uint32_t hash) { return std::to_string(int32_t(hash)); }

template<class Record>
std::string Words(const Record& record)
{
    static_assert(sizeof(Record) % 4 == 0, "records are whole words");
    std::string text;
    for (size_t offset = 0; offset < sizeof(Record); offset += 4)
    {
        uint32_t word = 0;
        memcpy(&word, reinterpret_cast<const char*>(&record) + offset, sizeof(word));
        char hex[9];
        snprintf(hex, sizeof(hex), "%08x", word);
        text += (offset > 0 ? " " : "") + std::string(hex);
    }
    return text;
}

class AnimatorInfoScriptTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        (void)g_AnimatorClassesForInfoTests;
        ClipTest::SetUp();
        AnimatorScriptTestSupport::StartAnimationScripting();
        CreatePlayableGraphData();
        InstallAnimatorPlayableHooks();
        DestroyDirectorScheduler();
        CreateDirectorScheduler();
        m_Animator = static_cast<Animator*>(Object::CreateByFactory(&g_AnimatorClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Animator);
        m_Wrapper = GetManagedWrapper(m_Animator);
        ASSERT_NE(nullptr, m_Wrapper);
        m_Walk = NewClip("Walk");
        m_Sprint = NewClip("Sprint");
    }
    void TearDown() override
    {
        if (m_Animator != nullptr)
        {
            m_Animator->Stop();
            DestroyObjectNow(m_Animator);
        }
        if (m_Playable != nullptr)
        {
            m_Playable->SetAnimatorController(nullptr);
            DestroyPlayable(m_Playable);
        }
        RunPlayableDeletionPass();
        if (m_Controller != nullptr)
            DestroyObjectNow(m_Controller);
        DestroyDirectorScheduler();
        DestroyPlayableGraphData();
        SetAnimationPlayableHooks(nullptr);
        ClipTest::TearDown();
    }

    static AnimationClip* NewClip(const char* name)
    {
        AnimationClip* clip = AnimationClipTestSupport::NewClip();
        clip->SetName(name);
        AnimationClipTestSupport::InstallMuscleClip(*clip, 0.0f, 1.0f, true);
        return clip;
    }

    // "Base Layer": Idle (Walk; speed 2, tagged, looping, known by name, path and full path) and
    // Run (Sprint), with an any-state transition of one second to Run while the bool "Flag" is set.
    // "Arms" (or the binding given) at weight 0.5: one state playing Walk. Without layers when asked.
    void NewController(bool withLayers = true, uint32_t armsBinding = Crc("Arms"))
    {
        ValueArrayConstant* values = m_Build.Values({{kFlag, kBoolType}});
        ValueArray* defaults = m_Build.Defaults(*values);
        std::vector<LayerConstant*> layers;
        std::vector<StateMachineConstant*> machines;
        if (withLayers)
        {
            StateConstantDescription idle, run, aim;
            idle.nameID = kIdle;
            idle.pathID = kIdlePath;
            idle.fullPathID = kIdleFullPath;
            idle.tagID = kCalm;
            idle.speed = 2.0f;
            idle.loop = true;
            run.nameID = run.pathID = run.fullPathID = kRun;
            aim.nameID = aim.pathID = aim.fullPathID = Crc("Aim");
            TransitionConstantDescription toRun;
            toRun.destination = 1;
            toRun.transitionDuration = 1.0f;
            toRun.hasFixedDuration = true;
            toRun.fullPathID = kToRunFullPath;
            toRun.userID = kToRunUser;
            toRun.id = kToRun;
            TransitionConstant* anyToRun = m_Build.Transition({m_Build.Condition(kConditionIf, kFlag)}, toRun);
            machines.push_back(m_Build.StateMachine({m_Build.State({}, {m_Build.SingleClipTree(0)}, idle),
                                                     m_Build.State({}, {m_Build.SingleClipTree(1)}, run)},
                                                    0, {anyToRun}));
            machines.push_back(m_Build.StateMachine({m_Build.State({}, {m_Build.SingleClipTree(0)}, aim)}, 0));
            LayerConstant* base = m_Build.Layer(0);
            base->m_Binding = Crc("Base Layer");
            LayerConstant* arms = m_Build.Layer(1, 0, 0.5f);
            arms->m_Binding = armsBinding;
            layers = {base, arms};
        }
        m_Controller = static_cast<AnimatorController*>(
            Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        for (const char* name : {"Flag", "Base Layer", "Arms"})
            HashAndStoreName(m_Controller->GetTableOfStrings(), name);
        m_Controller->SetControllerConstant(m_Build.Controller(layers, machines, values, defaults), 4096);
        m_Controller->GetAnimationClips().push_back(m_Walk->GetInstanceID());
        m_Controller->GetAnimationClips().push_back(m_Sprint->GetInstanceID());
        m_Controller->BuildRuntimeData();
    }
    // The controller drives the Animator through a playable of its own, one step in.
    void PlayController()
    {
        m_Playable = CreateAnimatorControllerPlayable(m_Controller);
        m_Playable->SetPlayState(kPlayStatePlaying);
        const PlayableRef handle = m_Playable->GetRef();
        m_Animator->Play(handle.node, handle.version, nullptr);
        ASSERT_EQ(m_Playable, m_Animator->GetDrivingPlayable());
        Step(0.0, 0.1);
    }
    void Step(double from, double to)
    {
        FrameInfo info;
        info.lastTime = from;
        info.time = to;
        m_Playable->PrepareFrame(info);
    }

    template<class AddRest>
    std::string Call(const char* method, int count, AddRest addRest)
    {
        return AnimatorScriptTestSupport::CallScript("AnimatorInfoCalls", method, count, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(m_Wrapper);
            addRest(arguments);
        });
    }
    std::string CallWithLayer(const char* method, int32_t layer)
    {
        return Call(method, 2, [&](ManagedArgumentList& a) { a.AddInt(layer); });
    }
    std::string IntoList(int32_t layer, bool current, int32_t held)
    {
        return Call("ClipsIntoList", 4, [&](ManagedArgumentList& a) {
            a.AddInt(layer);
            a.AddBoolean(current);
            a.AddInt(held);
        });
    }
    std::string Clip(const AnimationClip* clip, float weight) const
    {
        std::string text = std::to_string(clip != nullptr ? clip->GetInstanceID() : 0) + " ";
        char number[32];
        snprintf(number, sizeof(number), "%g", weight);
        return "(" + text + number + ")";
    }
    static std::vector<std::string> Messages(const LogCapture& log)
    {
        std::vector<std::string> messages;
        for (const CapturedLogEntry& entry : log.Entries())
            messages.push_back(entry.message);
        return messages;
    }

    Animator* m_Animator = nullptr;
    ScriptingObjectPtr m_Wrapper = nullptr;
    AnimationClip* m_Walk = nullptr;
    AnimationClip* m_Sprint = nullptr;
    AnimatorController* m_Controller = nullptr;
    AnimatorControllerPlayable* m_Playable = nullptr;
    RecordingRuntimeAllocator m_BuildAllocator;
    ControllerConstantBuilder m_Build{m_BuildAllocator};
};

TEST_F(AnimatorInfoScriptTest, TheRecordsAreSequentialInTheirStoredOrderAndSizes)
{
    const std::string layouts = AnimatorScriptTestSupport::CallScript("AnimatorInfoCalls", "Layouts", 0, [](ManagedArgumentList&) {});
    EXPECT_EQ(layouts,
              "36 m_Name@0 m_Path@4 m_FullPath@8 m_NormalizedTime@12 m_Length@16 m_Speed@20 m_SpeedMultiplier@24 m_Tag@28 m_Loop@32\n"
              "24 m_FullPath@0 m_UserName@4 m_Name@8 m_NormalizedTime@12 m_AnyState@16 m_TransitionType@20\n"
              "8 m_ClipInstanceID@0 m_Weight@4");
}

// A name matches the state's short name, path or full path through the same CRC-32 the records hold;
// the hash is of the exact bytes, so another case or the empty name does not match.
TEST_F(AnimatorInfoScriptTest, AStateAnswersToItsNamesAndTagByTheirHashes)
{
    EXPECT_EQ(AnimatorScriptTestSupport::CallScript("AnimatorInfoCalls", "NamesOfAState", 0, [](ManagedArgumentList&) {}),
              "True True True False False False | True False");
}

TEST_F(AnimatorInfoScriptTest, WithoutAControllerEveryQueryGivesItsDefaultSilently)
{
    LogCapture log;
    EXPECT_EQ(Call("Layers", 2, [](ManagedArgumentList& a) { a.AddString("Base Layer"); }), "0 [] [] -1 -1 -1");
    EXPECT_EQ(Call("SetLayerWeight", 3, [](ManagedArgumentList& a) { a.AddInt(0); a.AddFloat(0.25f); }), "-1");
    EXPECT_EQ(CallWithLayer("States", 0),
              "[0 0 0 0 0 0 0 0 0] [0 0 0 0 0 0 0 0 0] [0 0 0 0 False 0] False | 0 0 0 0 0 0 0 0 False | 0 0 0 0 False");
    EXPECT_EQ(CallWithLayer("Clips", 0), "0 / 0") << "empty arrays, never null";
    EXPECT_EQ(IntoList(0, true, 8), "kept 8 0 +1 then (-7 0) (-7 0) (-7 0) (-7 0) (-7 0) (-7 0) (-7 0) (-7 0)");
    EXPECT_TRUE(log.Entries().empty()) << Messages(log).front();
}

TEST_F(AnimatorInfoScriptTest, LayersAnswerByIndexAndNameAndBadIndicesWarnWithTheirDefaults)
{
    NewController();
    PlayController();
    LogCapture log;
    EXPECT_EQ(Call("Layers", 2, [](ManagedArgumentList& a) { a.AddString("Arms"); }), "2 [Base Layer] [Arms] 1 1 0.5");
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(Call("LayerIndex", 2, [](ManagedArgumentList& a) { a.AddString("Legs"); }), "-1");
    EXPECT_EQ(Call("LayerIndex", 2, [](ManagedArgumentList& a) { a.AddNull(); }), "-1") << "null is the empty name";
    EXPECT_TRUE(log.Entries().empty()) << "names never warn";

    const struct
    {
        int32_t layer;
        const char* weight;
    } badLayers[] = {{2, "0"}, {-1, "0"}};
    for (const auto& bad : badLayers)
    {
        log.Clear();
        EXPECT_EQ(CallWithLayer("LayerWeight", bad.layer), bad.weight) << bad.layer;
        const std::string warning = "Invalid Layer Index '" + std::to_string(bad.layer) + "'";
        ASSERT_EQ(Messages(log), std::vector<std::string>{warning});
        EXPECT_EQ(m_Controller->GetInstanceID(), log.Entries()[0].instanceID) << "the controller is the context";
        log.Clear();
        const std::string states = CallWithLayer("States", bad.layer);
        EXPECT_EQ(states.rfind("[0 0 0 0 0 0 0 0 0] [0 0 0 0 0 0 0 0 0] [0 0 0 0 False 0] False |", 0), 0u) << states;
        EXPECT_EQ(CallWithLayer("Clips", bad.layer), "0 / 0");
        EXPECT_EQ(log.Count(warning), 4 + 4) << "each of the four state and four clip queries";
    }

    // Every controller playable takes a new weight; the getter reads it back.
    EXPECT_EQ(Call("SetLayerWeight", 3, [](ManagedArgumentList& a) { a.AddInt(1); a.AddFloat(0.25f); }), "0.25");
    EXPECT_EQ(0.25f, m_Playable->GetLayerWeight(1));
}

TEST_F(AnimatorInfoScriptTest, ALayerNameCountsByItsFirst127Bytes)
{
    const std::string prefix(127, 'n');
    NewController(true, Crc(prefix.c_str()));
    PlayController();
    auto index = [&](const std::string& name) {
        return Call("LayerIndex", 2, [&](ManagedArgumentList& a) { a.AddString(name.c_str()); });
    };
    EXPECT_EQ(index(prefix), "1");
    EXPECT_EQ(index(prefix + "Left"), "1");
    EXPECT_EQ(index(prefix + "Right arm, a longer tail"), "1");
    EXPECT_EQ(index(prefix.substr(0, 126)), "-1");
}

TEST_F(AnimatorInfoScriptTest, WithTwoControllerPlayablesTheWeightGoesToBothAndIsReadFromTheFirst)
{
    NewController();
    m_Playable = CreateAnimatorControllerPlayable(m_Controller);
    AnimatorControllerPlayable* second = CreateAnimatorControllerPlayable(m_Controller);
    AnimationMixerPlayable* mixer = NewPlayable<AnimationMixerPlayable>();
    ASSERT_NE(nullptr, second);
    ASSERT_NE(nullptr, mixer);
    ASSERT_TRUE(PlayableConnect(m_Playable, mixer, 0, -1));
    ASSERT_TRUE(PlayableConnect(second, mixer, 0, -1));
    mixer->SetPlayState(kPlayStatePlaying);
    const PlayableRef handle = mixer->GetRef();
    m_Animator->Play(handle.node, handle.version, nullptr);
    ASSERT_EQ(2u, m_Animator->GetControllerPlayables().size());

    EXPECT_EQ(Call("SetLayerWeight", 3, [](ManagedArgumentList& a) { a.AddInt(1); a.AddFloat(0.25f); }), "0.25");
    EXPECT_EQ(0.25f, m_Playable->GetLayerWeight(1));
    EXPECT_EQ(0.25f, second->GetLayerWeight(1));
    second->SetLayerWeight(1, 0.75f);
    EXPECT_EQ(CallWithLayer("LayerWeight", 1), "0.25") << "the first one answers";

    m_Animator->Stop();
    second->SetAnimatorController(nullptr);
    DestroyPlayable(second);
    DestroyPlayable(mixer);
}

TEST_F(AnimatorInfoScriptTest, AControllerWithoutLayersWarnsAndWeighsItsFirstBadIndexAsOne)
{
    NewController(false);
    PlayController();
    LogCapture log;
    EXPECT_EQ(CallWithLayer("LayerWeight", 0), "1");
    EXPECT_EQ(CallWithLayer("LayerWeight", 1), "0");
    EXPECT_EQ(Messages(log), (std::vector<std::string>{"Invalid Layer Index '0'", "Invalid Layer Index '1'"}));
}

TEST_F(AnimatorInfoScriptTest, StateAndTransitionRecordsReachTheScriptFieldByFieldAndWordForWord)
{
    NewController();
    PlayController();
    auto nativeWords = [&] {
        AnimatorStateInfo current{}, next{};
        AnimatorTransitionInfo transition{};
        m_Playable->GetAnimatorStateInfo(0, kCurrentAnimatorState, current);
        m_Playable->GetAnimatorStateInfo(0, kNextAnimatorState, next);
        m_Playable->GetAnimatorTransitionInfo(0, transition);
        return Words(current) + " | " + Words(next) + " | " + Words(transition);
    };

    // Idle plays its one-second clip at speed 2: 0.1 s in it is at 0.2 of a half-second state,
    // tagged and looping; there is no next state and no transition.
    const std::string idle = Int(kIdle) + " " + Int(kIdlePath) + " " + Int(kIdleFullPath);
    const std::string idleRest = " 0.5 2 1 " + Int(kCalm);
    EXPECT_EQ(CallWithLayer("States", 0), "[" + idle + " 0.2" + idleRest + " 1] [0 0 0 0 0 0 0 0 0] [0 0 0 0 False 0] False | " +
                                              idle + " 0.2" + idleRest + " True | 0 0 0 0 False");
    EXPECT_EQ(CallWithLayer("StateWords", 0), nativeWords());

    // The any-state transition to Run begins at 0.2 s and is a quarter through its second at
    // 0.45 s, while Idle has reached 0.9.
    ASSERT_EQ(kParameterSucceeded, m_Animator->SetBool(kFlag, true));
    Step(0.1, 0.2);
    Step(0.2, 0.45);
    const std::string run = Int(kRun) + " " + Int(kRun) + " " + Int(kRun);
    const std::string transition = Int(kToRunFullPath) + " " + Int(kToRunUser) + " " + Int(kToRun) + " 0.25 True";
    EXPECT_EQ(CallWithLayer("States", 0), "[" + idle + " 0.9" + idleRest + " 1] [" + run + " 0.25 1 1 1 0 0] [" + transition +
                                              " 1] True | " + idle + " 0.9" + idleRest + " True | " + transition);
    EXPECT_EQ(CallWithLayer("StateWords", 0), nativeWords()) << "the any-state byte and the transition type included";
}

TEST_F(AnimatorInfoScriptTest, ClipArraysAndListsCarryTheBlendedClipsAndALostClipReadsIdZero)
{
    NewController();
    PlayController();
    ASSERT_EQ(kParameterSucceeded, m_Animator->SetBool(kFlag, true));
    Step(0.1, 0.2);
    Step(0.2, 0.45);
    // A quarter into the transition: Walk holds three quarters of the layer, Sprint one.
    const std::string walk = Clip(m_Walk, 0.75f), sprint = Clip(m_Sprint, 0.25f);
    EXPECT_EQ(CallWithLayer("Clips", 0), "1 " + walk + " / 1 " + sprint);
    EXPECT_EQ(Call("ClipObjects", 3, [&](ManagedArgumentList& a) { a.AddInt(0); a.AddObject(GetManagedWrapper(m_Walk)); }), "same:0.75");

    // A list of eight keeps its array: one item written, the rest as they were.
    std::string rest;
    for (int i = 0; i < 7; ++i)
        rest += " (-7 0)";
    EXPECT_EQ(IntoList(0, true, 8), "kept 8 1 +1 " + walk + " then" + rest);
    EXPECT_EQ(IntoList(0, false, 8), "kept 8 1 +1 " + sprint + " then" + rest);
    // A null array, or one too short, gets exactly as many items as there are records.
    EXPECT_EQ(IntoList(0, true, 0), "new 1 1 +1 " + walk + " then");
    EXPECT_EQ(IntoList(0, false, -1), "new 1 1 +1 " + sprint + " then");
    EXPECT_EQ(Call("ClipsIntoOldList", 2, [](ManagedArgumentList& a) { a.AddInt(0); }), "1 1 " + walk);
    LogCapture log;
    EXPECT_EQ(Call("ClipsIntoNoList", 1, [](ManagedArgumentList&) {}), "NullReferenceException: ");

    // A destroyed clip keeps its record under its old id natively and reads id 0 in the array and
    // the list, its weight kept.
    const int32_t walkID = m_Walk->GetInstanceID();
    AnimationClipTestSupport::DestroyClip(m_Walk);
    m_Walk = nullptr;
    dynamic_array<AnimatorClipInfo> records(kMemTempAlloc);
    ASSERT_TRUE(m_Playable->GetAnimatorClipInfo(0, true, records));
    ASSERT_EQ(size_t(m_Playable->GetAnimatorClipInfoCount(0, true)), records.size());
    EXPECT_EQ(walkID, records[0].m_ClipInstanceID);
    EXPECT_EQ(0.75f, records[0].m_Weight);
    const std::string lost = Clip(nullptr, 0.75f);
    EXPECT_EQ(CallWithLayer("Clips", 0), "1 " + lost + " / 1 " + sprint);
    EXPECT_EQ(IntoList(0, true, 8), "kept 8 1 +1 " + lost + " then" + rest);
    EXPECT_EQ(Call("ClipObjects", 3, [&](ManagedArgumentList& a) { a.AddInt(0); a.AddNull(); }), "null:0.75");
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AnimatorInfoScriptTest, TheConversionShowsAnIdOnlyWhileItsObjectLives)
{
    const struct
    {
        int32_t id;
        int32_t shown;
    } cases[] = {{m_Walk->GetInstanceID(), m_Walk->GetInstanceID()}, {0, 0}, {-123456, 0}, {123456, 0}};
    for (const auto& c : cases)
    {
        AnimatorClipInfo scripting{77, 0.0f};
        ConvertAnimatorClipInfoToScripting(AnimatorClipInfo{c.id, 0.5f}, scripting);
        EXPECT_EQ(c.shown, scripting.m_ClipInstanceID) << c.id;
        EXPECT_EQ(0.5f, scripting.m_Weight);
    }
}

TEST_F(AnimatorInfoScriptTest, AClipInfosClipIsWhateverObjectCarriesItsIdAndNullForNone)
{
    auto clipObject = [](int32_t id, Object* expected) {
        return AnimatorScriptTestSupport::CallScript("AnimatorInfoCalls", "ClipObject", 2, [&](ManagedArgumentList& a) {
            a.AddInt(id);
            if (expected != nullptr)
                a.AddObject(GetManagedWrapper(expected));
            else
                a.AddNull();
        });
    };
    EXPECT_EQ(clipObject(m_Walk->GetInstanceID(), m_Walk), "same | same");
    EXPECT_EQ(clipObject(0, nullptr), "null | null");
    EXPECT_EQ(clipObject(-123456, nullptr), "null | null");
    // Another class's object is handed over as it is; the clip accessor shows no clip.
    EXPECT_EQ(clipObject(m_Animator->GetInstanceID(), m_Animator), "same | null");
    const int32_t gone = m_Sprint->GetInstanceID();
    AnimationClipTestSupport::DestroyClip(m_Sprint);
    m_Sprint = nullptr;
    EXPECT_EQ(clipObject(gone, nullptr), "null | null");
}

TEST_F(AnimatorInfoScriptTest, EveryRowOnADestroyedAnimatorRaisesTheEmptyNullReferenceException)
{
    NewController();
    PlayController();
    m_Animator->Stop();
    DestroyObjectNow(m_Animator);
    m_Animator = nullptr;
    std::string expected;
    for (int i = 0; i < 14; ++i)
        expected += "NullReferenceException: \n";
    expected += "list version 0";
    EXPECT_EQ(Call("MissingAnimatorCalls", 1, [](ManagedArgumentList&) {}), expected);
    EXPECT_EQ(1.0f, m_Playable->GetLayerWeight(0)) << "nothing reached the controller";
}
TEST_F(AnimatorInfoScriptTest, TheEngineAssemblyHoldsEverySlotOfTheAnimationClassCache)
{
    const struct
    {
        ScriptingClassPtr AnimationScriptingClasses::*slot;
        const char* classNamespace;
        const char* name;
        bool valueType;
    } slots[] = {
        {&AnimationScriptingClasses::animationEvent, "ZanthEngine", "AnimationEvent", false},
        {&AnimationScriptingClasses::animationState, "ZanthEngine", "AnimationState", false},
        {&AnimationScriptingClasses::animator, "ZanthEngine", "Animator", false},
        {&AnimationScriptingClasses::animatorClipInfo, "ZanthEngine", "AnimatorClipInfo", true},
        {&AnimationScriptingClasses::animatorControllerParameter, "ZanthEngine", "AnimatorControllerParameter", false},
        {&AnimationScriptingClasses::animatorStateInfo, "ZanthEngine", "AnimatorStateInfo", true},
        {&AnimationScriptingClasses::animatorTransitionInfo, "ZanthEngine", "AnimatorTransitionInfo", true},
        {&AnimationScriptingClasses::animationClipPlayable, "ZanthEngine.Experimental.Director", "AnimationClipPlayable", true},
        {&AnimationScriptingClasses::animationLayerMixerPlayable, "ZanthEngine.Experimental.Director", "AnimationLayerMixerPlayable", true},
        {&AnimationScriptingClasses::animationMixerPlayable, "ZanthEngine.Experimental.Director", "AnimationMixerPlayable", true},
        {&AnimationScriptingClasses::animationOffsetPlayable, "ZanthEngine.Experimental.Director", "AnimationOffsetPlayable", true},
        {&AnimationScriptingClasses::animationPlayable, "ZanthEngine.Experimental.Director", "AnimationPlayable", false},
        {&AnimationScriptingClasses::animatorControllerPlayable, "ZanthEngine.Experimental.Director", "AnimatorControllerPlayable", true},
        {&AnimationScriptingClasses::customAnimationPlayable, "ZanthEngine.Experimental.Director", "CustomAnimationPlayable", false},
        {&AnimationScriptingClasses::humanBone, "ZanthEngine", "HumanBone", true},
        {&AnimationScriptingClasses::skeletonBone, "ZanthEngine", "SkeletonBone", true},
    };
    FreeAnimationScriptingClasses();
    LogCapture log;
    BuildAnimationScriptingClasses();
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    ASSERT_NE(nullptr, classes);
    for (const auto& row : slots)
    {
        ScriptingClassPtr klass = classes->*row.slot;
        ASSERT_NE(nullptr, klass) << row.name;
        EXPECT_STREQ(row.name, ScriptingClassGetName(klass));
        EXPECT_STREQ(row.classNamespace, ScriptingClassGetNamespace(klass)) << row.name;
        EXPECT_EQ(row.valueType, ScriptingClassIsValueType(klass)) << row.name;
    }
    EXPECT_TRUE(log.Entries().empty()) << "no class is missing";
}
} // namespace AnimatorInfoBindingsTestsDetail
