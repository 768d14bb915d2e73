// The Animator's root-motion and update settings and its evaluation control as scripts use them on
// the real managed runtime: the unbound defaults, the root rotation read normalised, bool bytes kept
// 0 or 1, the update mode replaying a playing Animator under its clock, the IK pass flag, Update and
// Rebind from inside the Animator's own update, the built-in root motion a script applies from
// OnAnimatorMove (and a component taking it), events dropped while firing is off, and the empty
// NullReferenceException of every row for an Animator that is gone.
#include "Runtime/Animation/Animator/Bindings/AnimatorEvaluationBindings.h"
#include "Runtime/Animation/Animator/Bindings/AnimatorRootMotionBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorOverrideController.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Testing/AnimatorRigSupport.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Animator/Testing/AnimatorUpdateEnvironment.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Director/DirectorPlayback.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AnimatorRootMotionBindingsTestsDetail
{
using AnimatorScriptTestSupport::CallScript;

// A stand-in for a physics body on the rig: it sees each "OnAnimatorMoveBuiltin" record as it
// arrives and takes the motion when told to.
struct BuiltinMoveRecord
{
    bool take = false;
    std::vector<RootMotionData> received;
};
BuiltinMoveRecord g_BuiltinMoves;

void TakeBuiltinMove(Object*, int, MessageData* data)
{
    RootMotionData& motion = *data->GetPointer<RootMotionData>();
    g_BuiltinMoves.received.push_back(motion);
    if (g_BuiltinMoves.take)
        motion.handled = true;
}

std::string ScriptText(const char* className, const char* method)
{
    return CallScript(className, method, 0, [](ManagedArgumentList&) {});
}

// A script behaviour of the class on the Animator's game object, told which Animator it serves
// (these programs bind no component look-up for scripts).
MonoBehaviour* AddScript(Animator& animator, const char* className)
{
    ScriptingClassPtr klass = ScriptingFindClass("AnimatorScripts.dll", "ZanthTests", className);
    EXPECT_NE(nullptr, klass) << className;
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = GetManagedWrapper(&animator);
    if (!ScriptingFindMethod(klass, "Watch", 1).IsNull())
        CallScript(className, "Watch", 1, [&](ManagedArgumentList& list) { list.AddObject(wrapper); });
    return BehaviourTestSupport::AddBehaviourOfClass(*animator.GetGameObject(), klass);
}

class RootMotionBindingsTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        AnimatorScriptTestSupport::StartAnimationScripting();
        m_Environment.Start();
        MessageTable& table = GetMessageTable();
        if (!table.IsResolvedMessage(kOnAnimatorMoveBuiltin.messageIndex))
        {
            // An earlier test cleaned the program's table up: one of the test's own, the
            // behaviours' handler in it.
            if (GetActiveGameObjectLists() == nullptr)
            {
                GameObject::InitializeClass();
                m_OwnsActiveLists = true;
            }
            table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
            MonoBehaviour::RegisterMessageHandler();
            m_OwnsMessageTable = true;
        }
        table.RegisterCallback(g_TransformClassRecord, kOnAnimatorMoveBuiltin, &TakeBuiltinMove,
                               kOnAnimatorMoveBuiltin.parameterType);
        table.ResolveHandlers();
        g_BuiltinMoves = BuiltinMoveRecord();
    }
    void TearDown() override
    {
        if (m_Rig != nullptr)
            DestroyObjectWithRules(m_Rig->GetGameObject(), false);
        if (m_Loose != nullptr)
            DestroyObjectNow(m_Loose);
        if (m_Controller != nullptr)
            DestroyObjectNow(m_Controller);
        if (m_Avatar != nullptr)
            DestroyObjectNow(m_Avatar);
        m_Environment.Stop();
        if (m_OwnsMessageTable)
            GetMessageTable().Cleanup();
        if (m_OwnsActiveLists)
            GameObject::CleanupClass();
        ClipTest::TearDown();
    }

    // Rig > Cube, the rig at the origin; the controller plays the cube's rise from y -1 to 1 in 2 s.
    void MakeGenericRig()
    {
        m_Rig = AnimatorTestSupport::NewNode("Rig");
        m_Cube = AnimatorTestSupport::NewNode("Cube", m_Rig);
        m_Clip = AnimatorRigSupport::NewRiseClip("Cube", 0.0f, -1.0f, 1.0f, 2.0f);
        m_Controller = AnimatorRigSupport::NewSingleStateController(*m_Clip);
        AddAnimator();
    }
    // The T-pose rig with its human avatar, the controller playing its hips.
    void MakeHumanRig()
    {
        HumanDescription description;
        m_Rig = AnimatorTestSupport::NewHumanRig(description, false);
        m_Avatar = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *m_Rig->GetGameObject(), description, AvatarBuilder::kHuman, 0));
        m_Clip = AnimatorRigSupport::NewRiseClip("Hips", 0.0f, 1.0f, 1.1f, 2.0f);
        m_Controller = AnimatorRigSupport::NewSingleStateController(*m_Clip);
        AddAnimator();
        m_Animator->SetAvatar(m_Avatar);
    }
    static AnimationEvent NamedEvent(const char* function, float time)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName.assign(function);
        return event;
    }
    void AddAnimator()
    {
        std::string error;
        m_Animator = static_cast<Animator*>(AddComponent(*m_Rig->GetGameObject(), 95, nullptr, &error));
        ASSERT_NE(nullptr, m_Animator) << error;
    }
    // The rig active and bound to its controller.
    void Start()
    {
        m_Rig->GetGameObject()->SetActive(true);
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        ASSERT_TRUE(m_Animator->EnsureInitialized());
    }
    std::string Call(const char* method)
    {
        ScriptingObjectPtr wrapper = GetManagedWrapper(m_Animator);
        return CallScript("RootMotionCalls", method, 1, [&](ManagedArgumentList& list) { list.AddObject(wrapper); });
    }
    template<class AddRest>
    std::string Call(const char* method, int count, AddRest addRest)
    {
        ScriptingObjectPtr wrapper = GetManagedWrapper(m_Animator);
        return CallScript("RootMotionCalls", method, count, [&](ManagedArgumentList& list) {
            list.AddObject(wrapper);
            addRest(list);
        });
    }
    std::string ScriptInt(const char* method, int count, int32_t first, const char* text = nullptr)
    {
        return Call(method, count, [&](ManagedArgumentList& list) {
            if (text != nullptr)
                list.AddString(text);
            list.AddInt(first);
        });
    }

    AnimatorTestSupport::AnimatorUpdateEnvironment m_Environment;
    bool m_OwnsMessageTable = false;
    bool m_OwnsActiveLists = false;
    Transform* m_Rig = nullptr;
    Transform* m_Cube = nullptr;
    Animator* m_Animator = nullptr;
    // An Animator on no game object, destroyed by the test.
    Animator* m_Loose = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    Avatar* m_Avatar = nullptr;
};

TEST_F(RootMotionBindingsTest, AnUnboundAnimatorReadsItsDefaultsAndDropsRootAndMassCentreWrites)
{
    m_Loose = static_cast<Animator*>(Object::CreateByFactory(&g_AnimatorClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, m_Loose);
    m_Animator = m_Loose;
    // Not initialised; no motion yet; root at the origin unturned; root motion and velocity
    // blending off, normal updates, a transform hierarchy, constant-clip sampling allowed, no
    // gravity weight; no mass-centre switch, no feet, warnings and events on, outside the IK pass.
    EXPECT_EQ("False | 0 0 0 | 0 0 0 1 | 0 0 0 | 0 0 0 | 0 0 0 | 0 0 0 1 | False False 0 True True 0 | "
              "False 0 0 True True False || 0 0 0 | 0 0 0 1 | False",
              Call("Settings"));
    EXPECT_EQ("[]", ScriptInt("ResolveHash", 2, int32_t(AnimatorTestSupport::Crc("Rise")))) << "empty, never null";
}

TEST_F(RootMotionBindingsTest, ABoundAnimatorStoresTheRootAsGivenAndReadsItsRotationNormalised)
{
    MakeGenericRig();
    Start();
    EXPECT_EQ("True | 0 0 0 | 0 0 0 1 | 0 0 0 | 0 0 0 | 0 0 0 | 0 0 0 1 | False False 0 True True 0 | "
              "False 0 0 True True False || 1 2 3 | 0 0 0 1 | True",
              Call("Settings"));
    const xform& root = m_Animator->GetAvatarDataSet().m_Memory->m_AvatarX;
    EXPECT_EQ(0.5f, root.q.w) << "stored as given, not normalised";
    EXPECT_EQ(3.0f, root.t.z);
    struct Case
    {
        float x, y, z, w;
        const char* read;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 2.0f, "0 0 0 1"},
        {0.0f, 0.0f, 0.0f, 0.0f, "0 0 0 1"},
        {0.0f, 3.0f, 0.0f, 4.0f, "0 0.6 0 0.8"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.read, Call("RootRotation", 5, [&](ManagedArgumentList& list) {
            list.AddFloat(c.x);
            list.AddFloat(c.y);
            list.AddFloat(c.z);
            list.AddFloat(c.w);
        })) << c.w;
        EXPECT_EQ(c.w, root.q.w);
    }
    EXPECT_EQ("[Rise]", ScriptInt("ResolveHash", 2, int32_t(AnimatorTestSupport::Crc("Rise"))));
    EXPECT_EQ("[]", ScriptInt("ResolveHash", 2, 12345));
}

TEST_F(RootMotionBindingsTest, BoolBytesOtherThanZeroAreStoredAndReadAsOne)
{
    MakeGenericRig();
    Start();
    struct Case
    {
        const char* property;
        const bool* field;
    };
    const Case cases[] = {
        {"applyRootMotion", &m_Animator->m_ApplyRootMotion},
        {"linearVelocityBlending", &m_Animator->m_LinearVelocityBlending},
        {"allowConstantClipSamplingOptimization", &m_Animator->m_AllowConstantClipSamplingOptimization},
        {"logWarnings", &m_Animator->m_LogWarnings},
        {"fireEvents", &m_Animator->m_FireEvents},
        {"layersAffectMassCenter", nullptr},
    };
    for (const Case& c : cases)
    {
        for (int32_t byte : {2, 255, 0, 1})
        {
            SCOPED_TRACE(std::string(c.property) + " " + std::to_string(byte));
            EXPECT_EQ(std::to_string(byte != 0 ? 1 : 0), ScriptInt("BoolByteRoundTrip", 3, byte, c.property));
            if (c.field != nullptr)
            {
                EXPECT_EQ(byte != 0 ? 1 : 0, *reinterpret_cast<const uint8_t*>(c.field));
            }
        }
    }
    EXPECT_TRUE(m_Animator->GetLayersAffectMassCenter());
}

TEST_F(RootMotionBindingsTest, AChangedUpdateModeReplaysAPlayingAnimatorUnderTheModesClock)
{
    MakeGenericRig();
    Start();
    ASSERT_TRUE(m_Animator->IsAddedToManager());
    DirectorPlayback* playback = m_Animator->GetPlayback();
    ASSERT_NE(nullptr, playback);
    EXPECT_EQ(kDirectorTimeUpdateScaledDefault, playback->timeUpdateMode);
    playback->SetTime(0.75);
    EXPECT_EQ("0", ScriptInt("SetUpdateMode", 2, 0));
    ASSERT_EQ(playback, m_Animator->GetPlayback());
    EXPECT_EQ(0.75, m_Animator->GetPlayback()->frameInfo.time) << "the same mode restarts nothing";

    EXPECT_EQ("2", ScriptInt("SetUpdateMode", 2, 2));
    ASSERT_NE(nullptr, m_Animator->GetPlayback());
    EXPECT_EQ(kDirectorTimeUpdateUnscaled, m_Animator->GetPlayback()->timeUpdateMode);
    EXPECT_EQ(0.0, m_Animator->GetPlayback()->frameInfo.time) << "a new playback";
    EXPECT_EQ(kAnimatorFrameUpdateStage, m_Animator->GetPlayback()->updateStage);

    // Any value is kept and runs as the normal mode does.
    EXPECT_EQ("7", ScriptInt("SetUpdateMode", 2, 7));
    EXPECT_EQ(7, m_Animator->m_UpdateMode);
    EXPECT_EQ(kDirectorTimeUpdateScaledDefault, m_Animator->GetPlayback()->timeUpdateMode);
    EXPECT_EQ(kAnimatorFrameUpdateStage, m_Animator->GetPlayback()->updateStage);
}

TEST_F(RootMotionBindingsTest, TheIKPassReadsTrueOnlyInsideOnAnimatorIK)
{
    MakeHumanRig();
    ASSERT_NE(nullptr, AddScript(*m_Animator, "IKPassProbe"));
    Start();
    ScriptText("IKPassProbe", "Take");
    m_Animator->UpdateNow(0.1f);
    EXPECT_EQ("IK0:True ", ScriptText("IKPassProbe", "Take"));
    EXPECT_EQ("False", Call("InIKPassText"));
}

// A script updating or rebinding the Animator from its OnAnimatorIK nests an update but never
// tears down what the running pass reads; the frame completes and the Animator stays bound.
TEST_F(RootMotionBindingsTest, UpdateAndRebindFromInsideOnAnimatorIKNeverRebindAndTheFrameCompletes)
{
    MakeHumanRig();
    ASSERT_NE(nullptr, AddScript(*m_Animator, "IKPassProbe"));
    Start();
    const AnimatorBindingSet* bindings = m_Animator->GetBindingSet();
    const AnimatorControllerPlayable* controller = m_Animator->GetOwnedControllerPlayable();
    ScriptText("IKPassProbe", "Take");
    CallScript("IKPassProbe", "Reenter", 1, [](ManagedArgumentList& list) { list.AddInt(1); });
    m_Animator->UpdateNow(0.1f);
    // The nested update's own IK pass, then the outer one's return.
    EXPECT_EQ("IK0:True IK0:True back ", ScriptText("IKPassProbe", "Take"));
    EXPECT_EQ(bindings, m_Animator->GetBindingSet()) << "not rebound";
    EXPECT_EQ(controller, m_Animator->GetOwnedControllerPlayable());
    EXPECT_TRUE(m_Animator->GetPlayableHandle().IsValid());
    EXPECT_TRUE(m_Animator->IsInitializedWithBindings());
    EXPECT_FALSE(m_Animator->IsBeingWritten()) << "the mark of the update is gone with it";
    AnimatorStateInfo info{};
    ASSERT_TRUE(m_Animator->GetOwnedControllerPlayable()->GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
    EXPECT_NEAR(0.1f, info.m_NormalizedTime, 1e-4f) << "both updates of 0.1 s over the 2 s state";

    // Outside the update the same calls rebind.
    Call("Rebind");
    EXPECT_TRUE(m_Animator->IsInitializedWithBindings());
    m_Animator->UpdateNow(0.1f);
    EXPECT_EQ("IK0:True ", ScriptText("IKPassProbe", "Take"));
}

TEST_F(RootMotionBindingsTest, RebindPutsTheAnimatedPropertiesBackToTheirDefaults)
{
    MakeGenericRig();
    m_Cube->SetLocalPosition(Vector3f(0.0f, 4.0f, 0.0f));
    Start();
    Call("Update", 2, [](ManagedArgumentList& list) { list.AddFloat(0.5f); });
    EXPECT_NEAR(-0.5f, m_Cube->GetLocalPosition().y, 1e-4f);
    Call("Rebind");
    EXPECT_EQ(4.0f, m_Cube->GetLocalPosition().y) << "the value the cube had at binding";
    EXPECT_TRUE(m_Animator->IsInitializedWithBindings());
}

TEST_F(RootMotionBindingsTest, UpdateByZeroBindsAnUnboundAnimatorAndPlacesItsPose)
{
    MakeGenericRig();
    Start();
    m_Animator->AnimatorResetBindings();
    ASSERT_FALSE(m_Animator->IsInitializedWithBindings());
    m_Cube->SetLocalPosition(Vector3f(0.0f, 4.0f, 0.0f));
    Call("Update", 2, [](ManagedArgumentList& list) { list.AddFloat(0.0f); });
    EXPECT_TRUE(m_Animator->IsInitializedWithBindings());
    EXPECT_NEAR(-1.0f, m_Cube->GetLocalPosition().y, 1e-4f) << "the clip's start";
}

TEST_F(RootMotionBindingsTest, UpdateOnAnInactiveGameObjectChangesNothing)
{
    MakeGenericRig();
    Start();
    m_Rig->GetGameObject()->SetActive(false);
    m_Cube->SetLocalPosition(Vector3f(0.0f, 4.0f, 0.0f));
    Call("Update", 2, [](ManagedArgumentList& list) { list.AddFloat(0.5f); });
    EXPECT_EQ(4.0f, m_Cube->GetLocalPosition().y);
}

// The rig has no root motion of its own: a script's call places it at the root it just set.
TEST_F(RootMotionBindingsTest, TheBuiltinRootMotionFromOnAnimatorMovePlacesTheRigUnlessAComponentTakesIt)
{
    MakeGenericRig();
    ASSERT_NE(nullptr, AddScript(*m_Animator, "RootMover"));
    Start();
    m_Animator->UpdateNow(0.1f);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), m_Rig->GetPosition());
    ASSERT_EQ(1u, g_BuiltinMoves.received.size());
    const RootMotionData& record = g_BuiltinMoves.received[0];
    EXPECT_FALSE(record.handled) << "offered untaken";
    EXPECT_EQ(0.0f, record.deltaPosition[0]);
    EXPECT_EQ(1.0f, record.targetRotation[3]);
    EXPECT_EQ(0.0f, record.gravityWeight);

    m_Rig->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    g_BuiltinMoves.take = true;
    m_Animator->UpdateNow(0.1f);
    EXPECT_EQ(2u, g_BuiltinMoves.received.size());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), m_Rig->GetPosition()) << "the component moved it, by nothing";

    // Outside OnAnimatorMove there is no motion being applied: nothing is offered or moved.
    g_BuiltinMoves.take = false;
    Call("ApplyBuiltinRootMotion");
    EXPECT_EQ(2u, g_BuiltinMoves.received.size());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), m_Rig->GetPosition());
}

TEST_F(RootMotionBindingsTest, EventsOfAnUpdateWithFiringOffAreDroppedForGood)
{
    MakeGenericRig();
    const AnimationEvent early = NamedEvent("Early", 0.25f);
    const AnimationEvent late = NamedEvent("Late", 0.75f);
    m_Clip->AddEvent(early);
    m_Clip->AddEvent(late);
    ASSERT_NE(nullptr, AddScript(*m_Animator, "RiseEvents"));
    Start();
    ScriptText("RiseEvents", "Take");
    Call("SetFireEvents", 2, [](ManagedArgumentList& list) { list.AddBoolean(false); });
    EXPECT_FALSE(m_Animator->m_FireEvents);
    m_Animator->UpdateNow(0.5f);
    EXPECT_EQ("", ScriptText("RiseEvents", "Take"));
    Call("SetFireEvents", 2, [](ManagedArgumentList& list) { list.AddBoolean(true); });
    m_Animator->UpdateNow(0.5f);
    EXPECT_EQ("Late ", ScriptText("RiseEvents", "Take")) << "the dropped event never comes";
    // Rebinding leaves the switch as the script set it.
    Call("SetFireEvents", 2, [](ManagedArgumentList& list) { list.AddBoolean(false); });
    Call("Rebind");
    EXPECT_FALSE(m_Animator->m_FireEvents);
}

// The controller's clip has no event at first, and the update walks none of its clips for them; an
// event given to the clip while it plays fires from the next update that passes it, and once the
// clip has none again nothing fires. Through the script's update and the scheduler's two stages
// alike (whose evaluation writes the pose itself while no event can come): the clip time runs
// 0.5, 1.0, 1.5, 2.0, Early at 0.75 and Late at 1.75, and the cube rises from -1 by 1 a second.
TEST_F(RootMotionBindingsTest, AnEventGivenToThePlayingClipFiresFromTheNextUpdateThatPassesIt)
{
    MakeGenericRig();
    ASSERT_NE(nullptr, AddScript(*m_Animator, "RiseEvents"));
    Start();
    ScriptText("RiseEvents", "Take");
    const AnimationEvent early = NamedEvent("Early", 0.75f);
    const AnimationEvent late = NamedEvent("Late", 1.75f);

    m_Animator->UpdateNow(0.5f);
    EXPECT_EQ("", ScriptText("RiseEvents", "Take"));
    m_Clip->AddEvent(early);
    m_Animator->UpdateNow(0.5f);
    EXPECT_EQ("Early ", ScriptText("RiseEvents", "Take"));
    m_Clip->SetEvents(nullptr, 0);
    ASSERT_NO_FATAL_FAILURE(AnimatorTestSupport::RunSchedulerFrame(*m_Animator, 0.5f));
    EXPECT_EQ("", ScriptText("RiseEvents", "Take"));
    EXPECT_NEAR(0.5f, m_Cube->GetLocalPosition().y, 1e-4f);
    m_Clip->AddEvent(late);
    ASSERT_NO_FATAL_FAILURE(AnimatorTestSupport::RunSchedulerFrame(*m_Animator, 0.5f));
    EXPECT_EQ("Late ", ScriptText("RiseEvents", "Take"));
    EXPECT_NEAR(1.0f, m_Cube->GetLocalPosition().y, 1e-4f);
}

// An override controller plays its clip in the place of the controller's, which has no event: the
// override's events fire all the same, through the script's update and the scheduler's two stages
// alike. The clip time runs 0.5, 1.0, 1.5, 2.0, Early at 0.75 and Late at 1.75; the override's
// clip raises the cube from 3 to 5 over 2 s.
TEST_F(RootMotionBindingsTest, TheEventsOfAnOverridesClipFireWhereTheControllersClipHasNone)
{
    MakeGenericRig();
    ASSERT_NE(nullptr, AddScript(*m_Animator, "RiseEvents"));
    AnimationClip* held = AnimatorRigSupport::NewRiseClip("Cube", 0.0f, 3.0f, 5.0f, 2.0f);
    const AnimationEvent early = NamedEvent("Early", 0.75f);
    const AnimationEvent late = NamedEvent("Late", 1.75f);
    held->AddEvent(early);
    held->AddEvent(late);
    AnimatorOverrideController* over = static_cast<AnimatorOverrideController*>(
        Object::CreateByFactory(&g_AnimatorOverrideControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, over);
    over->SetController(m_Controller->GetInstanceID());
    over->GetClips().push_back(AnimationClipOverride{m_Clip->GetInstanceID(), held->GetInstanceID()});
    m_Rig->GetGameObject()->SetActive(true);
    m_Animator->SetRuntimeAnimatorController(over);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    ScriptText("RiseEvents", "Take");

    m_Animator->UpdateNow(0.5f);
    EXPECT_EQ("", ScriptText("RiseEvents", "Take"));
    EXPECT_NEAR(3.5f, m_Cube->GetLocalPosition().y, 1e-4f);
    m_Animator->UpdateNow(0.5f);
    EXPECT_EQ("Early ", ScriptText("RiseEvents", "Take"));
    ASSERT_NO_FATAL_FAILURE(AnimatorTestSupport::RunSchedulerFrame(*m_Animator, 0.5f));
    EXPECT_EQ("", ScriptText("RiseEvents", "Take"));
    ASSERT_NO_FATAL_FAILURE(AnimatorTestSupport::RunSchedulerFrame(*m_Animator, 0.5f));
    EXPECT_EQ("Late ", ScriptText("RiseEvents", "Take"));
    EXPECT_NEAR(5.0f, m_Cube->GetLocalPosition().y, 1e-4f);

    m_Animator->SetRuntimeAnimatorController(nullptr);
    DestroyObjectNow(over);
}

TEST_F(RootMotionBindingsTest, EveryRowRaisesTheEmptyNullReferenceExceptionForAnAnimatorThatIsGone)
{
    m_Loose = static_cast<Animator*>(Object::CreateByFactory(&g_AnimatorClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, m_Loose);
    ScriptingObjectPtr wrapper = GetManagedWrapper(m_Loose);
    DestroyObjectNow(m_Loose);
    m_Loose = nullptr;
    const char* const rows[] = {
        "get_isInitialized", "INTERNAL_get_deltaPosition", "INTERNAL_get_deltaRotation", "INTERNAL_get_velocity",
        "INTERNAL_get_angularVelocity", "INTERNAL_get_rootPosition", "INTERNAL_set_rootPosition",
        "INTERNAL_get_rootRotation", "INTERNAL_set_rootRotation", "get_applyRootMotion", "set_applyRootMotion",
        "get_linearVelocityBlending", "set_linearVelocityBlending", "get_updateMode", "set_updateMode",
        "get_hasTransformHierarchy", "get_allowConstantClipSamplingOptimization",
        "set_allowConstantClipSamplingOptimization", "get_gravityWeight", "CheckIfInIKPassInternal",
        "get_layersAffectMassCenter", "set_layersAffectMassCenter", "get_leftFeetBottomHeight",
        "get_rightFeetBottomHeight", "Update", "Rebind", "ApplyBuiltinRootMotion", "ResolveHash", "get_logWarnings",
        "set_logWarnings", "get_fireEvents", "set_fireEvents",
    };
    for (const char* row : rows)
    {
        EXPECT_EQ("System.NullReferenceException: ", CallScript("RootMotionCalls", "Refused", 2, [&](ManagedArgumentList& list) {
            list.AddObject(wrapper);
            list.AddString(row);
        })) << row;
    }
}
} // namespace AnimatorRootMotionBindingsTestsDetail
