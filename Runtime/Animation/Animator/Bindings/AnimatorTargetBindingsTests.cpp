// The Animator's behaviour look-ups, feet pivot, target matching, targets, bones, controller,
// avatar and statistics as scripts call them on the real managed runtime: over a generic rig (Rig >
// Cube, no avatar) whose clip also moves the root, and over the humanoid T-pose rig with its human
// avatar. The calls and their answers are the scripts' text (Testing/AnimatorTargetScripts.cs).
#include "Runtime/Animation/Animator/Bindings/AnimatorBehaviourBindings.h"
#include "Runtime/Animation/Animator/Bindings/AnimatorTargetBindings.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorOverrideController.h"
#include "Runtime/Animation/Animator/HierarchyOptimization.h"
#include "Runtime/Animation/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/Testing/AnimatorRigSupport.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Animator/Testing/AnimatorUpdateEnvironment.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Human/HumanBones.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Director/DirectorPlayback.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace AnimatorTargetBindingsTestsDetail
{
const bool g_BehaviourFactoryForTests = (AddCoreClassHookInstallerForTests(&MonoBehaviour::InstallClassHooks), true);

const char* const kNullReference = "System.NullReferenceException: ";
const char* const kNullType = "System.NullReferenceException: (null)";

// What a script inside "OnAnimatorIK" does to the Animator, and how often it ran.
std::function<void()> g_InsideIK;
int g_IKCalls = 0;
void RunInsideIK(Object*, int, MessageData*)
{
    ++g_IKCalls;
    if (g_InsideIK)
        g_InsideIK();
}

ScriptingClassPtr TestClass(const char* name)
{
    return ScriptingFindClass("AnimatorScripts.dll", "ZanthTests", name);
}

// The script's answer to a call of AnimatorTargetCalls with these arguments (objects, strings,
// ints, floats and bools in order).
struct Argument
{
    enum Kind { kObject, kInt, kFloat, kBool } kind;
    ScriptingObjectPtr object = nullptr;
    int32_t integer = 0;
    float real = 0.0f;
};
Argument Obj(ScriptingObjectPtr object) { Argument a{Argument::kObject}; a.object = object; return a; }
Argument Obj(Object* object) { return Obj(object != nullptr ? GetManagedWrapper(object) : nullptr); }
Argument Null() { return Obj(ScriptingObjectPtr(nullptr)); }
Argument Int(int32_t value) { Argument a{Argument::kInt}; a.integer = value; return a; }
Argument Real(float value) { Argument a{Argument::kFloat}; a.real = value; return a; }
Argument Flag(bool value) { Argument a{Argument::kBool}; a.integer = value ? 1 : 0; return a; }

ScriptingObjectPtr CallObject(const char* method, std::vector<Argument> arguments)
{
    return AnimatorScriptTestSupport::CallScriptObject("AnimatorTargetCalls", method, int(arguments.size()),
                                                       [&](ManagedArgumentList& list) {
                                                           for (const Argument& a : arguments)
                                                           {
                                                               if (a.kind != Argument::kObject)
                                                                   list.AddInt(a.integer);
                                                               else if (a.object != nullptr)
                                                                   list.AddObject(a.object);
                                                               else
                                                                   list.AddNull();
                                                           }
                                                       });
}

// The engine object behind what a script answered, null for null.
Object* Native(ScriptingObjectPtr answer)
{
    return GetScriptingObjectNativePointer(answer);
}

std::string Call(const char* method, std::vector<Argument> arguments)
{
    return AnimatorScriptTestSupport::CallScript("AnimatorTargetCalls", method, int(arguments.size()),
                                                 [&](ManagedArgumentList& list) {
                                                     for (const Argument& a : arguments)
                                                     {
                                                         switch (a.kind)
                                                         {
                                                         case Argument::kObject:
                                                             if (a.object != nullptr)
                                                                 list.AddObject(a.object);
                                                             else
                                                                 list.AddNull();
                                                             break;
                                                         case Argument::kInt: list.AddInt(a.integer); break;
                                                         case Argument::kFloat: list.AddFloat(a.real); break;
                                                         case Argument::kBool: list.AddBoolean(a.integer != 0); break;
                                                         }
                                                     }
                                                 });
}

// What an Animator's update needs around it, with the IK hook and scripting; the message table
// made here only when the program has none, and so freed here.
class AnimatorScriptEnvironment
{
public:
    void Start()
    {
        (void)g_BehaviourFactoryForTests;
        m_Update.Start();
        m_OwnsMessageTable = AnimatorTestSupport::RegisterTransformHandlers({{kOnAnimatorIK, &RunInsideIK}});
        AnimatorScriptTestSupport::StartAnimationScripting();
        g_InsideIK = nullptr;
        g_IKCalls = 0;
    }
    void Stop()
    {
        g_InsideIK = nullptr;
        m_Update.Stop();
        if (m_OwnsMessageTable)
            GetMessageTable().Cleanup();
    }

private:
    AnimatorTestSupport::AnimatorUpdateEnvironment m_Update;
    bool m_OwnsMessageTable = false;
};

// The state of a single-state controller, made to loop or not.
void SetStateLoops(AnimatorController& controller, bool loop)
{
    const ControllerConstant* constant = controller.GetControllerConstant();
    ASSERT_NE(nullptr, constant);
    const_cast<StateConstant*>(constant->m_StateMachineArray[0]->m_StateConstantArray[0].Get())->m_Loop = loop;
}

// An override controller over base (none for null), named.
AnimatorOverrideController* NewOverride(const char* name, AnimatorController* base)
{
    AnimatorOverrideController* controller = static_cast<AnimatorOverrideController*>(
        Object::CreateByFactory(&g_AnimatorOverrideControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    controller->SetName(name);
    if (base != nullptr)
        controller->SetController(base->GetInstanceID());
    return controller;
}

// The generic rig: Rig > Cube, the cube's clip rising over 2 s and the root rising 1 per second.
class AnimatorTargetBindingsTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        m_Environment.Start();
        ASSERT_NO_FATAL_FAILURE(AnimatorRigSupport::NewGenericRiseRig(m_Rig, m_Cube, m_Animator, m_Clip, m_Controller,
                                                                      AnimatorRigSupport::RootCurve::kRises));
    }
    void TearDown() override
    {
        DestroyObjectWithRules(m_Rig->GetGameObject(), false);
        for (Object* object : m_Owned)
            DestroyObjectNow(object);
        DestroyObjectNow(m_Controller);
        m_Environment.Stop();
        ClipTest::TearDown();
    }
    void Start()
    {
        m_Rig->GetGameObject()->SetActive(true);
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        ASSERT_TRUE(m_Animator->EnsureInitialized());
    }
    ScriptingObjectPtr Self() const { return GetManagedWrapper(m_Animator); }
    float StateTime() const
    {
        AnimatorStateInfo info{};
        EXPECT_TRUE(m_Animator->GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
        return info.m_NormalizedTime;
    }
    uint32_t RiseState() const { return AnimatorTestSupport::Crc("Base Layer.Rise"); }
    // Behaviour prototypes of the classes, in order, all on the state.
    void AddBehaviours(const std::vector<const char*>& classes, bool withInstances = true)
    {
        dynamic_array<int32_t>& list = m_Controller->GetStateMachineBehaviours();
        StateMachineBehaviourVectorDescription& description = m_Controller->GetStateMachineBehaviourVectorDescription();
        const uint32_t start = uint32_t(description.m_StateMachineBehaviourIndices.size());
        for (const char* name : classes)
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
                Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            behaviour->RebuildInstance(TestClass(name), nullptr, nullptr);
            ASSERT_EQ(withInstances, behaviour->GetInstance() != nullptr) << name;
            m_Owned.push_back(behaviour);
            description.m_StateMachineBehaviourIndices.push_back(uint32_t(list.size()));
            list.push_back(behaviour->GetInstanceID());
        }
        description.m_StateMachineBehaviourRanges[StateKey{RiseState(), 0}] =
            StateRange{start, uint32_t(description.m_StateMachineBehaviourIndices.size() - start)};
    }
    template<class T>
    T* Owned(T* object)
    {
        m_Owned.push_back(object);
        return object;
    }

    AnimatorScriptEnvironment m_Environment;
    Transform* m_Rig = nullptr;
    Transform* m_Cube = nullptr;
    Animator* m_Animator = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    std::vector<Object*> m_Owned;
};

// Every row on a destroyed Animator raises the empty exception (the type look-ups check their type
// first, and a null type wins even there); on a live one none of them raises.
TEST_F(AnimatorTargetBindingsTest, EveryRowRefusesADestroyedAnimatorAndANullTypeComesFirst)
{
    const std::vector<std::string> rows = {
        "GetBehaviour", "GetBehaviours", "get_stabilizeFeet", "set_stabilizeFeet", "get_feetPivotActive",
        "set_feetPivotActive", "get_pivotWeight", "INTERNAL_get_pivotPosition", "INTERNAL_CALL_MatchTarget",
        "InterruptMatchTarget", "get_isMatchingTarget", "SetTarget", "INTERNAL_get_targetPosition",
        "INTERNAL_get_targetRotation", "IsBoneTransform", "get_avatarRoot", "GetBoneTransform",
        "get_runtimeAnimatorController", "set_runtimeAnimatorController", "get_avatar", "set_avatar", "GetStats"};
    Start();
    ScriptingObjectPtr wrapper = Self();
    const std::string live = Call("EveryRow", {Obj(wrapper), Obj(m_Cube), Null(), Obj(m_Controller)});
    EXPECT_EQ(std::string::npos, live.find("Exception")) << live;

    ASSERT_EQ("System.NullReferenceException: (null)|System.NullReferenceException: (null)",
              Call("NullType", {Obj(wrapper)}));
    DestroyObjectWithRules(m_Animator, false);
    m_Animator = nullptr;
    std::string expected;
    for (size_t i = 0; i < rows.size(); ++i)
        expected += std::string(kNullReference) + "\n";
    EXPECT_EQ(expected, Call("EveryRow", {Obj(wrapper), Obj(m_Cube), Null(), Obj(m_Controller)}));
    EXPECT_EQ(std::string(kNullType) + "|" + kNullType, Call("NullType", {Obj(wrapper)}));
}

TEST_F(AnimatorTargetBindingsTest, BehavioursAreFoundByTheirClassASubclassOrAnInterfaceAndTypedAsAsked)
{
    m_Rig->GetGameObject()->SetActive(true);
    EXPECT_EQ("null|null|null|null|LookupBase[] 0|LookupDerived[] 0|ILookupMark[] 0|LookupUnused[] 0",
              Call("Lookups", {Obj(Self())}))
        << "no controller: nothing, and empty arrays of the asked class";
    AddBehaviours({"LookupOther", "LookupDerived", "LookupBase"});
    Start();
    EXPECT_EQ("LookupDerived|LookupDerived|LookupDerived|null|LookupBase[] 2 LookupDerived LookupBase|"
              "LookupDerived[] 1 LookupDerived|ILookupMark[] 1 LookupDerived|LookupUnused[] 0",
              Call("Lookups", {Obj(Self())}));
}

// A behaviour of the class whose managed object cannot be made: the array is refused, while the
// single look-up answers null.
TEST_F(AnimatorTargetBindingsTest, ABehaviourWithoutAManagedObjectRefusesTheArray)
{
    AddBehaviours({"LookupAbstract"}, false);
    Start();
    ASSERT_EQ(1u, m_Animator->GetBehaviours(TestClass("LookupAbstract")).size());
    EXPECT_EQ(std::string(kNullType) + "|null", Call("AbstractLookups", {Obj(Self())}));
}

// Past 249 references the array is filled as each wrapper is found rather than from the stack: the
// answer is the same, in the native order.
TEST_F(AnimatorTargetBindingsTest, ManyBehavioursGiveTheSameArrayAsAFew)
{
    for (size_t count : {size_t(3), size_t(249), size_t(250), size_t(600)})
    {
        SCOPED_TRACE(count);
        m_Controller->GetStateMachineBehaviours().clear();
        m_Controller->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourIndices.clear();
        std::vector<const char*> classes;
        for (size_t i = 0; i < count; ++i)
            classes.push_back(i % 3 == 0 ? "LookupOther" : (i % 3 == 1 ? "LookupDerived" : "LookupBase"));
        // Two of every three match; the list ends on a match.
        classes.push_back("LookupBase");
        AddBehaviours(classes);
        Start();
        m_Animator->Rebind();
        const dynamic_array<int32_t> ids = m_Animator->GetBehaviours(TestClass("LookupBase"));
        size_t matching = 1;
        for (size_t i = 0; i < count; ++i)
            matching += i % 3 != 0 ? 1 : 0;
        ASSERT_EQ(matching, ids.size()) << "the native list";
        ScriptingArrayPtr found = CallObject("BaseBehaviours", {Obj(Self())});
        ASSERT_NE(nullptr, found);
        ASSERT_EQ(ids.size(), GetScriptingArraySize(found));
        for (size_t i = 0; i < ids.size(); ++i)
        {
            Object* behaviour = Native(GetScriptingArrayElementRef(found, i));
            ASSERT_NE(nullptr, behaviour) << i;
            EXPECT_EQ(ids[i], behaviour->GetInstanceID()) << i;
        }
    }
}

TEST_F(AnimatorTargetBindingsTest, FeetSettingsNeedABindingAndAreStoredUnclamped)
{
    EXPECT_EQ("False 0 0 0,0,0", Call("Feet", {Obj(Self()), Real(2.5f)})) << "not bound: neutral, and nothing kept";
    Start();
    // The pivot weight is the avatar memory's, half way until a human rig's feet move it.
    EXPECT_EQ("True 2.5 0.5 0,0,0", Call("Feet", {Obj(Self()), Real(2.5f)}));
    EXPECT_EQ("True -1 0.5 0,0,0", Call("Feet", {Obj(Self()), Real(-1.0f)}));
}

// Layer 0's state at 2.3 of its loop: a window whose start has passed moves on a loop unless its
// target is still ahead, when it begins now. Before the start nothing moves the root; once inside,
// a step moves it by its share of the difference.
TEST_F(AnimatorTargetBindingsTest, TheMatchWindowMovesIntoTheCurrentLoopOrTheNext)
{
    SetStateLoops(*m_Controller, true);
    m_Animator->m_ApplyRootMotion = true;
    Start();
    struct Case
    {
        float start, target;
        float scheduledEnd;
        bool movesNow;
    };
    const Case cases[] = {{0.1f, 0.2f, 3.2f, false}, {0.5f, 0.8f, 2.8f, false}, {0.1f, 0.8f, 2.8f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        m_Animator->Play(RiseState(), 0, 2.3f);
        m_Animator->UpdateNow(0.0f);
        ASSERT_NEAR(2.3f, StateTime(), 1e-4f);
        m_Rig->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ("True", Call("Match", {Obj(Self()), Int(0), Real(c.start), Real(c.target)}));
        EXPECT_NEAR(c.scheduledEnd, m_Animator->GetAvatarDataSet().m_Input->m_FirstFactor, 1e-5f);
        EXPECT_EQ("True", Call("Match", {Obj(Self()), Int(0), Real(0.0f), Real(0.9f)})) << "a second request changes nothing";
        EXPECT_NEAR(c.scheduledEnd, m_Animator->GetAvatarDataSet().m_Input->m_FirstFactor, 1e-5f);
        // A tenth of the loop (0.2 s): inside the window from 2.3 to 2.8 it takes a fifth of the way to x = 1.
        m_Animator->UpdateNow(0.2f);
        EXPECT_NEAR(c.movesNow ? 0.2f : 0.0f, m_Rig->GetPosition().x, 1e-4f);
        EXPECT_EQ("False", Call("Interrupt", {Obj(Self()), Flag(false)}));
    }
    for (int32_t target : {6, -1})
        EXPECT_EQ("False", Call("Match", {Obj(Self()), Int(target), Real(0.1f), Real(0.2f)})) << target;
}

TEST_F(AnimatorTargetBindingsTest, AStateThatDoesNotLoopRefusesAWindowItHasPassed)
{
    SetStateLoops(*m_Controller, false);
    Start();
    m_Animator->Play(RiseState(), 0, 0.6f);
    m_Animator->UpdateNow(0.0f);
    ASSERT_NEAR(0.6f, StateTime(), 1e-4f);
    EXPECT_EQ("False", Call("Match", {Obj(Self()), Int(0), Real(0.2f), Real(0.5f)}));
    EXPECT_EQ("True", Call("Match", {Obj(Self()), Int(0), Real(0.2f), Real(0.9f)})) << "a target still ahead begins now";
}

TEST_F(AnimatorTargetBindingsTest, InterruptingEndsAMatchAtOnceOrAtTheNextEvaluation)
{
    m_Animator->m_ApplyRootMotion = true;
    EXPECT_EQ("False", Call("Match", {Obj(Self()), Int(0), Real(0.0f), Real(0.5f)})) << "not bound";
    Start();
    EXPECT_EQ("True", Call("Match", {Obj(Self()), Int(0), Real(0.0f), Real(0.5f)}));
    EXPECT_EQ("False", Call("Interrupt", {Obj(Self()), Flag(false)}));
    m_Animator->UpdateNow(0.25f);
    EXPECT_NEAR(0.25f, m_Rig->GetPosition().y, 1e-4f) << "an ended match moves nothing";

    EXPECT_EQ("True", Call("Match", {Obj(Self()), Int(0), Real(0.0f), Real(0.9f)}));
    EXPECT_EQ("True", Call("Interrupt", {Obj(Self()), Flag(true)})) << "completed by the next evaluation";
    m_Animator->UpdateNow(0.25f);
    EXPECT_NEAR(2.0f, m_Rig->GetPosition().y, 1e-4f) << "the whole way to the target";
    EXPECT_NEAR(1.0f, m_Rig->GetPosition().x, 1e-4f);
    // The script asked for the zero rotation at full weight: it is taken as the identity.
    const Quaternionf turned = m_Rig->GetRotation();
    EXPECT_NEAR(1.0f, std::fabs(turned.w), 1e-5f) << turned.x << " " << turned.y << " " << turned.z;
    EXPECT_EQ("False", Call("Interrupt", {Obj(Self()), Flag(true)}));
}

// Bound and playing, but through a clip playable of the script's: no controller to time a match by.
TEST_F(AnimatorTargetBindingsTest, AMatchWithoutAControllerPlayingIsIgnored)
{
    Start();
    AnimationClipPlayable* outside = NewPlayable<AnimationClipPlayable>();
    outside->SetAnimationClip(m_Clip);
    m_Animator->ResolveDrivingPlayable(outside, 0);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    EXPECT_EQ("False", Call("Match", {Obj(Self()), Int(0), Real(0.0f), Real(0.5f)}));
    m_Animator->ResolveDrivingPlayable(nullptr, 0);
    DestroyPlayable(outside);
}

TEST_F(AnimatorTargetBindingsTest, TargetsOutsideTheSixOrBeforeBindingChangeNothing)
{
    EXPECT_EQ("0,0,0 0,0,0,1", Call("Target", {Obj(Self()), Int(3), Real(0.5f)})) << "not bound";
    Start();
    for (int32_t target : {1, -1, 6})
    {
        SCOPED_TRACE(target);
        EXPECT_EQ("0,0,0 0,0,0,1", Call("Target", {Obj(Self()), Int(target), Real(0.75f)}));
        EXPECT_EQ(1, m_Animator->GetAvatarDataSet().m_Input->m_Index) << "the last target taken stays";
        EXPECT_EQ(0.75f, m_Animator->GetAvatarDataSet().m_Input->m_FirstFactor);
    }
}

TEST_F(AnimatorTargetBindingsTest, WithoutAnAvatarTheAvatarRootIsTheAnimatorsOwnTransform)
{
    Start();
    EXPECT_EQ(m_Rig, Native(CallObject("AvatarRoot", {Obj(Self())})));
    EXPECT_EQ("False", Call("IsBone", {Obj(Self()), Obj(m_Cube)}));
    EXPECT_EQ("False", Call("IsBone", {Obj(Self()), Null()}));
    EXPECT_EQ(nullptr, CallObject("Bone", {Obj(Self()), Int(kHips)}));
}

// Override controllers over the same base swap clips under the playing controller playable; one
// over another base rebinds; one over nothing is refused and the old controller kept.
TEST_F(AnimatorTargetBindingsTest, OverrideControllersOverOneBaseKeepTheControllerPlayable)
{
    AnimatorController* other = Owned(AnimatorRigSupport::NewSingleStateController(*m_Clip));
    other->SetName("Other");
    AnimatorOverrideController* first = Owned(NewOverride("First", m_Controller));
    AnimatorOverrideController* second = Owned(NewOverride("Second", m_Controller));
    AnimatorOverrideController* elsewhere = Owned(NewOverride("Elsewhere", other));
    AnimatorOverrideController* empty = Owned(NewOverride("Empty", nullptr));
    Start();
    EXPECT_EQ(first, Native(CallObject("SetController", {Obj(Self()), Obj(first)})));
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    AnimatorControllerPlayable* playable = m_Animator->GetOwnedControllerPlayable();
    ASSERT_NE(nullptr, playable);
    const PlayableRef handle = m_Animator->GetPlayableHandle();
    m_Animator->UpdateNow(0.5f);
    ASSERT_NEAR(0.25f, StateTime(), 1e-5f);

    EXPECT_EQ(second, Native(CallObject("SetController", {Obj(Self()), Obj(second)})));
    EXPECT_EQ(playable, m_Animator->GetOwnedControllerPlayable());
    EXPECT_EQ(handle.node, m_Animator->GetPlayableHandle().node);
    EXPECT_EQ(handle.version, m_Animator->GetPlayableHandle().version);
    EXPECT_TRUE(handle.IsValid());
    EXPECT_EQ(second, playable->GetAnimatorController()) << "the playable plays the new override";
    EXPECT_NEAR(0.25f, StateTime(), 1e-5f) << "the state machine goes on where it was";
    EXPECT_TRUE(m_Animator->IsInitializedWithBindings());

    {
        LogCapture log;
        EXPECT_EQ(second, Native(CallObject("SetController", {Obj(Self()), Obj(empty)})));
        EXPECT_EQ(1, log.Count("Could not set Runtime Animator Controller. The controller Empty is an "
                               "AnimatorOverrideController with no AnimatorController to override."));
    }
    EXPECT_EQ(playable, m_Animator->GetOwnedControllerPlayable());

    EXPECT_EQ(elsewhere, Native(CallObject("SetController", {Obj(Self()), Obj(elsewhere)})));
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    EXPECT_EQ(0.0f, StateTime()) << "another base rebinds: its state machine starts again";
    EXPECT_EQ(elsewhere, m_Animator->GetOwnedControllerPlayable()->GetAnimatorController());
}

// A null or destroyed controller or avatar clears it; the getters follow.
TEST_F(AnimatorTargetBindingsTest, ANullOrDestroyedArgumentClearsTheControllerOrTheAvatar)
{
    Start();
    Avatar* avatar = Owned(static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister)));
    avatar->SetName("Shape");
    EXPECT_EQ(avatar, Native(CallObject("SetAvatar", {Obj(Self()), Obj(avatar)})));
    ScriptingObjectPtr avatarWrapper = GetManagedWrapper(avatar);
    m_Owned.pop_back();
    DestroyObjectNow(avatar);
    EXPECT_EQ(nullptr, CallObject("SetAvatar", {Obj(Self()), Obj(avatarWrapper)}));
    EXPECT_EQ(nullptr, m_Animator->GetAvatar());

    AnimatorController* spare = AnimatorRigSupport::NewSingleStateController(*m_Clip);
    spare->SetName("Spare");
    EXPECT_EQ(spare, Native(CallObject("SetController", {Obj(Self()), Obj(spare)})));
    ScriptingObjectPtr spareWrapper = GetManagedWrapper(spare);
    DestroyObjectNow(spare);
    EXPECT_EQ(nullptr, CallObject("SetController", {Obj(Self()), Obj(spareWrapper)}));
    EXPECT_EQ(0, m_Animator->m_Controller);
    EXPECT_EQ(m_Controller, Native(CallObject("SetController", {Obj(Self()), Obj(m_Controller)})));
    EXPECT_EQ(nullptr, CallObject("SetController", {Obj(Self()), Null()}));
    EXPECT_FALSE(m_Animator->GetPlayableHandle().IsValid()) << "cleared and rebound without a controller";
}

TEST_F(AnimatorTargetBindingsTest, StatisticsNeedABindingAndPrintNoSharesWithoutCurves)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    EXPECT_EQ("Not initialized", Call("Stats", {Obj(Self())})) << "inactive: it cannot bind now";
    EXPECT_FALSE(m_Animator->IsInitialized());

    AnimationClip* still = AnimatorTestSupport::NewLaidOutClip({}, 0);
    AnimatorController* none = Owned(AnimatorRigSupport::NewSingleStateController(*still));
    m_Rig->GetGameObject()->SetActive(true);
    m_Animator->SetRuntimeAnimatorController(none);
    EXPECT_EQ("Clip Count: 1\n"
              "Curves Pos: 0 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
              "Curves Count: 0 Constant: 0 (0.0%) Dense: 0 (0.0%) Stream: 0 (0.0%)\n",
              Call("Stats", {Obj(Self())}));
}

// The humanoid T-pose rig with its human avatar, playing a clip of its hips.
class AnimatorHumanTargetBindingsTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        m_Environment.Start();
        ASSERT_NO_FATAL_FAILURE(AnimatorRigSupport::NewHumanRiseRig(m_Rig, m_Avatar, m_Animator, m_Clip, m_Controller));
        m_Avatar->SetName("Human");
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        ASSERT_TRUE(m_Animator->EnsureInitialized());
        ASSERT_TRUE(m_Animator->GetEvaluationConstant().isHuman);
    }
    void TearDown() override
    {
        DestroyObjectWithRules(m_Rig->GetGameObject(), false);
        for (Object* object : m_Owned)
            DestroyObjectNow(object);
        DestroyObjectNow(m_Controller);
        DestroyObjectNow(m_Avatar);
        m_Environment.Stop();
        ClipTest::TearDown();
    }
    ScriptingObjectPtr Self() const { return GetManagedWrapper(m_Animator); }
    Transform* Node(const char* path) const { return m_Rig->Find(path, false); }

    AnimatorScriptEnvironment m_Environment;
    Transform* m_Rig = nullptr;
    Avatar* m_Avatar = nullptr;
    Animator* m_Animator = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    std::vector<Object*> m_Owned;
};

// Hamilton product a × b.
Quaternionf Hamilton(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                       a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// The rotation after the position in the script's "x,y,z x,y,z,w".
Quaternionf ReadRotation(const std::string& text)
{
    float q[4] = {};
    const char* cursor = text.c_str() + text.find(' ') + 1;
    for (float& component : q)
    {
        char* end = nullptr;
        component = std::strtof(cursor, &end);
        cursor = *end == ',' ? end + 1 : end;
    }
    return Quaternionf(q[0], q[1], q[2], q[3]);
}

void ExpectRotation(const Quaternionf& expected, const Quaternionf& actual)
{
    // The unit length comes from an estimate that differs between processors.
    EXPECT_NEAR(expected.x, actual.x, 2e-6f);
    EXPECT_NEAR(expected.y, actual.y, 2e-6f);
    EXPECT_NEAR(expected.z, actual.z, 2e-6f);
    EXPECT_NEAR(expected.w, actual.w, 2e-6f);
}

// A goal target reads the stored rotation turned by the goal's offset; the root and the body read it
// as stored.
TEST_F(AnimatorHumanTargetBindingsTest, AGoalTargetsRotationIsTheStoredOneTimesTheGoalsOffset)
{
    m_Animator->UpdateNow(0.1f);
    const std::string root = Call("Target", {Obj(Self()), Int(0), Real(0.5f)});
    const Quaternionf stored = m_Animator->GetTargetRotation();
    ExpectRotation(stored, ReadRotation(root));
    EXPECT_EQ(root, Call("Target", {Obj(Self()), Int(1), Real(0.5f)}));
    for (int32_t target : {2, 6, -1})
    {
        SCOPED_TRACE(target);
        ExpectRotation(Hamilton(stored, Quaternionf(0.5f, -0.5f, 0.5f, 0.5f)),
                       ReadRotation(Call("Target", {Obj(Self()), Int(target), Real(0.5f)})));
    }
}

TEST_F(AnimatorHumanTargetBindingsTest, BonesOfAStrippedRigAreItsExposedTransformsOnly)
{
    Transform* hips = Node("Hips");
    ASSERT_NE(nullptr, hips);
    EXPECT_EQ("True", Call("IsBone", {Obj(Self()), Obj(hips)}));
    EXPECT_EQ(hips, Native(CallObject("Bone", {Obj(Self()), Int(kHips)})));
    for (int32_t bone : {54, -1})
        EXPECT_EQ(nullptr, CallObject("Bone", {Obj(Self()), Int(bone)})) << bone;

    const char* exposed[] = {"Hips/Spine"};
    OptimizeTransformHierarchy(*m_Rig->GetGameObject(), exposed, 1);
    ASSERT_FALSE(m_Animator->HasTransformHierarchy());
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    Transform* spine = m_Rig->Find("Spine", false);
    ASSERT_NE(nullptr, spine) << "the exposed bone hangs under the root";
    EXPECT_EQ("True", Call("IsBone", {Obj(Self()), Obj(spine)}));
    EXPECT_EQ(spine, Native(CallObject("Bone", {Obj(Self()), Int(kSpine)})));
    EXPECT_EQ(nullptr, CallObject("Bone", {Obj(Self()), Int(kHips)})) << "the hips are not exposed";
    EXPECT_EQ("False", Call("IsBone", {Obj(Self()), Obj(m_Rig)})) << "the root carries no skeleton node of its own";
}

TEST_F(AnimatorHumanTargetBindingsTest, ADestroyedTransformIsNoBone)
{
    EXPECT_EQ("True", Call("IsBone", {Obj(Self()), Obj(Node("Hips"))}));
    Transform* lone = AnimatorTestSupport::NewNode("Lone");
    ScriptingObjectPtr loneWrapper = GetManagedWrapper(lone);
    DestroyObjectWithRules(lone->GetGameObject(), false);
    EXPECT_EQ("False", Call("IsBone", {Obj(Self()), Obj(loneWrapper)}));
}

// Setting the avatar or the controller from inside the Animator's own update stores the new one
// but leaves the bindings the rest of the frame is using; the frame completes.
TEST_F(AnimatorHumanTargetBindingsTest, AvatarAndControllerSetInsideOnAnimatorIKAreStoredWithoutRebinding)
{
    AnimatorController* other = AnimatorRigSupport::NewSingleStateController(*m_Clip);
    m_Owned.push_back(other);
    const AvatarConstant* boundConstant = m_Animator->GetAvatarDataSet().m_Constant;
    AnimatorControllerPlayable* playable = m_Animator->GetOwnedControllerPlayable();
    ScriptingObjectPtr self = Self();
    Object* insideAvatar = m_Avatar;
    Object* insideController = nullptr;
    g_InsideIK = [&] {
        insideAvatar = Native(CallObject("SetAvatar", {Obj(self), Null()}));
        insideController = Native(CallObject("SetController", {Obj(self), Obj(other)}));
    };
    m_Animator->UpdateNow(0.1f);
    g_InsideIK = nullptr;
    ASSERT_EQ(1, g_IKCalls);
    EXPECT_EQ(nullptr, insideAvatar);
    EXPECT_EQ(other, insideController);
    EXPECT_EQ(nullptr, m_Animator->GetAvatar());
    EXPECT_EQ(other->GetInstanceID(), m_Animator->m_Controller);
    EXPECT_TRUE(m_Animator->IsInitializedWithBindings()) << "nothing was reset";
    EXPECT_EQ(boundConstant, m_Animator->GetAvatarDataSet().m_Constant);
    EXPECT_EQ(playable, m_Animator->GetOwnedControllerPlayable());
    m_Animator->UpdateNow(0.1f);
    EXPECT_EQ(2, g_IKCalls) << "the next frame runs on the same bindings";
}
} // namespace AnimatorTargetBindingsTestsDetail
