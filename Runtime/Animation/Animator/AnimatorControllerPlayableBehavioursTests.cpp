// The controller playable's state machine behaviours on the real managed runtime: instances made per
// playable (shared classes by reference, the others cloned and hidden) and released, and the state
// messages delivered in the description's order with their arguments, to enabled behaviours only.
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerTestClasses.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/Playables/StateMachineBehaviourMessages.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Director/DirectorPlayback.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AnimatorControllerPlayableBehavioursTestsDetail
{
const bool g_BehaviourFactoryForTests = (AddCoreClassHookInstallerForTests(&MonoBehaviour::InstallClassHooks), true);

constexpr uint32_t kIdle = 501, kRun = 502;

ScriptingClassPtr TestClass(const char* name)
{
    return ScriptingFindClass("AnimatorScripts.dll", "ZanthTests", name);
}

std::string TakeLog()
{
    return AnimatorScriptTestSupport::CallScript("StateMessageLog", "Take", 0, [](ManagedArgumentList&) {});
}

class ControllerPlayableBehavioursTest : public testing::Test
{
protected:
    void SetUp() override
    {
        (void)g_BehaviourFactoryForTests;
        AnimatorScriptTestSupport::StartAnimationScripting();
        RegisterStateMachineBehaviourMessages();
        BuildCrcTable();
        CreatePlayableGraphData();
        InstallAnimatorPlayableHooks();

        ValueArrayConstant* values = m_Build.Values({});
        StateConstantDescription idle, run;
        idle.nameID = idle.pathID = idle.fullPathID = kIdle;
        run.nameID = run.pathID = run.fullPathID = kRun;
        StateMachineConstant* stateMachine = m_Build.StateMachine(
            {m_Build.State({}, {m_Build.SingleClipTree(0)}, idle), m_Build.State({}, {m_Build.SingleClipTree(0)}, run)}, 0);
        m_Controller = static_cast<AnimatorController*>(
            Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Controller->SetName("Behaviours");
        m_Controller->SetControllerConstant(
            m_Build.Controller({m_Build.Layer(0)}, {stateMachine}, values, m_Build.Defaults(*values)), 4096);

        m_Animator = static_cast<Animator*>(Object::CreateByFactory(&g_AnimatorClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Animator);
        ASSERT_NE(nullptr, GetAnimationScriptingClasses());
        ASSERT_NE(nullptr, CreateScriptingWrapperForObject(GetAnimationScriptingClasses()->animator, m_Animator));
        TakeLog();
    }
    void TearDown() override
    {
        for (AnimatorControllerPlayable* playable : m_Playables)
        {
            playable->ReleaseStateMachineBehaviours();
            playable->SetAnimatorController(nullptr);
            DestroyPlayable(playable);
        }
        RunPlayableDeletionPass();
        for (MonoBehaviour* behaviour : m_Prototypes)
            DestroyObjectNow(behaviour);
        DestroyObjectNow(m_Controller);
        DestroyObjectNow(m_Animator);
        DestroyPlayableGraphData();
        SetAnimationPlayableHooks(nullptr);
    }
    int32_t Prototype(const char* className)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        behaviour->RebuildInstance(TestClass(className), nullptr, nullptr);
        EXPECT_NE(nullptr, behaviour->GetInstance()) << className;
        m_Prototypes.push_back(behaviour);
        m_Controller->GetStateMachineBehaviours().push_back(behaviour->GetInstanceID());
        return behaviour->GetInstanceID();
    }
    // The state's behaviours are the given positions of the behaviour list, in that order.
    void Attach(uint32_t state, std::vector<uint32_t> positions)
    {
        StateMachineBehaviourVectorDescription& description = m_Controller->GetStateMachineBehaviourVectorDescription();
        const uint32_t start = uint32_t(description.m_StateMachineBehaviourIndices.size());
        for (uint32_t position : positions)
            description.m_StateMachineBehaviourIndices.push_back(position);
        description.m_StateMachineBehaviourRanges[StateKey{state, 0}] = StateRange{start, uint32_t(positions.size())};
    }
    AnimatorControllerPlayable* NewPlayableWithBehaviours()
    {
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(m_Controller);
        m_Playables.push_back(playable);
        EXPECT_TRUE(playable->CreateStateMachineBehaviours(m_Animator));
        return playable;
    }
    static AnimatorStateInfo Info(uint32_t fullPath)
    {
        AnimatorStateInfo info{};
        info.m_NameID = info.m_PathID = info.m_FullPathID = fullPath;
        return info;
    }
    MonoBehaviour* Instance(const AnimatorControllerPlayable& playable, size_t i) const
    {
        return dynamic_cast<MonoBehaviour*>(Object::FindByInstanceID(playable.GetBehaviourInstances()[i]));
    }

    RecordingRuntimeAllocator m_BuildAllocator;
    ControllerConstantBuilder m_Build{m_BuildAllocator};
    AnimatorController* m_Controller = nullptr;
    Animator* m_Animator = nullptr;
    std::vector<MonoBehaviour*> m_Prototypes;
    std::vector<AnimatorControllerPlayable*> m_Playables;
};

TEST_F(ControllerPlayableBehavioursTest, StateMessagesReachTheStatesBehavioursInOrderWithTheirArguments)
{
    Prototype("EnterExitBehaviour");
    Prototype("PlayableAwareBehaviour");
    Prototype("WrongSignatureBehaviour");
    Attach(kIdle, {1, 0, 2});
    Attach(kRun, {0});
    AnimatorControllerPlayable& playable = *NewPlayableWithBehaviours();
    ASSERT_TRUE(playable.HasBehaviours());

    BehaviourMessageSender& sender = playable.GetMessageSender();
    EXPECT_TRUE(SendStateMessage(sender, Info(kIdle), 0, kStateEnterMessage));
    EXPECT_EQ(TakeLog(), "playable enter 501 layers 1;enter 501 0 animator;");
    EXPECT_TRUE(SendStateMessage(sender, Info(kRun), 0, kStateExitMessage));
    EXPECT_EQ(TakeLog(), "exit 502 0;");
    // No behaviour on layer 1, and none for an unknown state: nothing, without a warning.
    LogCapture log;
    EXPECT_FALSE(SendStateMessage(sender, Info(kRun), 1, kStateExitMessage));
    EXPECT_FALSE(SendStateMessage(sender, Info(777), 0, kStateExitMessage));
    EXPECT_TRUE(log.Entries().empty());
    // A combined id is no message: one warning per behaviour reached.
    EXPECT_FALSE(SendStateMessage(sender, Info(kIdle), 0, kStateEnterMessage | kStateExitMessage));
    EXPECT_EQ(log.Count("Unknow Message ID: 3"), 3);
    EXPECT_EQ(TakeLog(), "");

    // A disabled behaviour hears nothing until enabled again.
    Instance(playable, 0)->SetEnabled(false);
    SendStateMessage(sender, Info(kIdle), 0, kStateEnterMessage);
    EXPECT_EQ(TakeLog(), "playable enter 501 layers 1;");
    Instance(playable, 0)->SetEnabled(true);
    SendStateMessage(sender, Info(kRun), 0, kStateEnterMessage);
    EXPECT_EQ(TakeLog(), "enter 502 0 animator;");
}

TEST_F(ControllerPlayableBehavioursTest, SharedClassesAreOneObjectAndTheOthersAreHiddenClonesDestroyedOnRelease)
{
    const int32_t own = Prototype("EnterExitBehaviour");
    const int32_t shared = Prototype("SharedBehaviour");
    Attach(kRun, {0, 1});
    AnimatorControllerPlayable& first = *NewPlayableWithBehaviours();
    AnimatorControllerPlayable& second = *NewPlayableWithBehaviours();

    ASSERT_EQ(first.GetBehaviourInstances().size(), 2u);
    EXPECT_EQ(first.GetBehaviourInstances()[1], shared);
    EXPECT_EQ(second.GetBehaviourInstances()[1], shared);
    const int32_t clone = first.GetBehaviourInstances()[0];
    EXPECT_NE(clone, own);
    EXPECT_NE(clone, second.GetBehaviourInstances()[0]);
    ASSERT_NE(Instance(first, 0), nullptr);
    EXPECT_EQ(Instance(first, 0)->GetHideFlags(), 61u);
    EXPECT_EQ(first.GetBehaviour(TestClass("SharedBehaviour")), Object::FindByInstanceID(shared));
    EXPECT_EQ(first.GetBehaviours(TestClass("EnterExitBehaviour")).size(), 1u);
    // A second call in the same binding makes nothing new.
    EXPECT_TRUE(first.CreateStateMachineBehaviours(m_Animator));
    EXPECT_EQ(first.GetBehaviourInstances()[0], clone);

    SendStateMessage(first.GetMessageSender(), Info(kRun), 0, kStateExitMessage);
    EXPECT_EQ(TakeLog(), "exit 502 0;shared exit 502;");

    first.ReleaseStateMachineBehaviours();
    EXPECT_FALSE(first.HasBehaviours());
    EXPECT_EQ(Object::FindByInstanceID(clone), nullptr);
    EXPECT_NE(Object::FindByInstanceID(shared), nullptr);
    SendStateMessage(second.GetMessageSender(), Info(kRun), 0, kStateExitMessage);
    EXPECT_EQ(TakeLog(), "exit 502 0;shared exit 502;");
}
} // namespace AnimatorControllerPlayableBehavioursTestsDetail
