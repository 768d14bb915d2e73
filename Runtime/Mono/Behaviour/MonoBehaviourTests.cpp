#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedAttributeManager.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace BehaviourTestSupport;

namespace
{
typedef std::vector<std::string> Entries;

// Managed exceptions logged against the object: their first line, the stack trace follows.
int CountExceptions(const std::string& firstLine, int32_t instanceID)
{
    int count = 0;
    for (const DeliveredLogEntry& entry : DeliveredLogCapture::Entries())
    {
        const bool same = entry.messageAndStackTrace.compare(0, firstLine.size() + 1, firstLine + "\n") == 0;
        count += same && entry.instanceID == instanceID ? 1 : 0;
    }
    return count;
}

class MonoBehaviourLifecycleTest : public BehaviourTest
{
protected:
    // A behaviour as the loader makes one: produced, its stored enabled flag and script read, then
    // attached and woken with the after-load of a serialized file.
    MonoBehaviour* LoadBehaviour(GameObject& gameObject, const char* className, bool enabled)
    {
        ScriptingClassPtr klass = BehaviourClass(className);
        Object* script = FindMonoScriptForClass(klass);
        if (script == nullptr)
            script = CreateMonoScriptForClass(klass);
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        behaviour->SetEnabled(enabled);
        gameObject.AddComponentInternal(*behaviour);
        behaviour->SetScript(script->GetInstanceID());
        behaviour->AfterLoad(kAfterLoadFromSerializedFile);
        return behaviour;
    }
};

TEST_F(MonoBehaviourLifecycleTest, AnEnabledBehaviourOnAnActiveObjectWakesAndStartsBeforeItsFirstFrameCalls)
{
    GameObject* gameObject = MakeGameObject("Player");
    ASSERT_NE(nullptr, AddBehaviour(*gameObject, "Lifecycle"));
    EXPECT_EQ((Entries{"__internalAwake", "Awake", "OnEnable"}), TakeJournal());

    m_Frames.SetPositionObserver(&RecordPosition, nullptr);
    m_Frames.StepFrame();
    ASSERT_EQ(1, m_Frames.GetFixedStepsOfLastFrame());
    EXPECT_EQ((Entries{"@27", "Start", "@36", "FixedUpdate", "@43", "@51", "Update", "@53", "@63", "LateUpdate", "@66", "@84"}),
              TakeJournal());
    m_Frames.SetPositionObserver(nullptr, nullptr);
    m_Frames.StepFrame();
    EXPECT_EQ((Entries{"FixedUpdate", "Update", "LateUpdate"}), TakeJournal());
}

TEST_F(MonoBehaviourLifecycleTest, ALowerExecutionOrderUpdatesFirstWhateverTheEnablingOrder)
{
    GameObject* first = MakeGameObject("First");
    GameObject* second = MakeGameObject("Second");
    GameObject* third = MakeGameObject("Third");
    AddBehaviour(*first, "PlainUpdater");
    AddBehaviour(*second, "EarlyUpdater");
    AddBehaviour(*third, "SignallingUpdater");
    m_Frames.StepFrame();
    EXPECT_EQ((Entries{"EarlyUpdater.Update", "PlainUpdater.Update", "SignallingUpdater.Update"}), TakeJournal());
}

TEST_F(MonoBehaviourLifecycleTest, ABehaviourEnabledDuringUpdateStartsAtTheFramePassAndUpdatesNextFrame)
{
    GameObject* gameObject = MakeGameObject("Player");
    AddBehaviour(*gameObject, "SignallingUpdater");
    MonoBehaviour* late = LoadBehaviour(*gameObject, "Lifecycle", false);
    EXPECT_EQ((Entries{"__internalAwake", "Awake"}), TakeJournal());
    SignalHandler() = [late](const std::string& what) {
        if (what == "Update")
            late->SetEnabled(true);
    };
    m_Frames.SetPositionObserver(&RecordPosition, nullptr);
    m_Frames.StepFrame();
    EXPECT_EQ((Entries{"@27", "@36", "@43", "@51", "SignallingUpdater.Update", "OnEnable", "@53", "Start", "@63", "LateUpdate",
                       "@66", "@84"}),
              TakeJournal());
    SignalHandler() = nullptr;
    m_Frames.SetPositionObserver(nullptr, nullptr);
    m_Frames.StepFrame();
    EXPECT_EQ((Entries{"FixedUpdate", "SignallingUpdater.Update", "Update", "LateUpdate"}), TakeJournal());
}

TEST_F(MonoBehaviourLifecycleTest, AThrowingAwakeDisablesTheBehaviourWithoutStartOrUpdates)
{
    GameObject* gameObject = MakeGameObject("Player");
    DeliveredLogCapture log;
    MonoBehaviour* behaviour = AddBehaviour(*gameObject, "ThrowingAwake");
    ASSERT_NE(nullptr, behaviour);
    EXPECT_EQ((Entries{"Awake", "OnDisable"}), TakeJournal());
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(1, CountExceptions("InvalidOperationException: Awake refused", behaviour->GetInstanceID()));
    m_Frames.StepFrames(2);
    EXPECT_EQ(Entries{}, TakeJournal());
}

TEST_F(MonoBehaviourLifecycleTest, ABehaviourLoadedDisabledIsOnlyAwokenUntilItIsEnabled)
{
    GameObject* gameObject = MakeGameObject("Player");
    MonoBehaviour* behaviour = LoadBehaviour(*gameObject, "Lifecycle", false);
    m_Frames.StepFrame();
    EXPECT_EQ((Entries{"__internalAwake", "Awake"}), TakeJournal());
    behaviour->SetEnabled(true);
    EXPECT_EQ((Entries{"OnEnable"}), TakeJournal());
    m_Frames.StepFrame();
    EXPECT_EQ((Entries{"Start", "FixedUpdate", "Update", "LateUpdate"}), TakeJournal());
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    m_Frames.StepFrame();
    EXPECT_EQ((Entries{"OnDisable", "OnEnable", "FixedUpdate", "Update", "LateUpdate"}), TakeJournal());
}

TEST_F(MonoBehaviourLifecycleTest, ABehaviourOnAnInactiveObjectWaitsForItsActivation)
{
    GameObject* gameObject = MakeGameObject("Player", false);
    LoadBehaviour(*gameObject, "Lifecycle", true);
    m_Frames.StepFrame();
    EXPECT_EQ(Entries{}, TakeJournal());
    gameObject->SetActive(true);
    EXPECT_EQ((Entries{"__internalAwake", "Awake", "OnEnable"}), TakeJournal());
    gameObject->SetActive(false);
    EXPECT_EQ((Entries{"OnDisable"}), TakeJournal());
}

TEST_F(MonoBehaviourLifecycleTest, AnAwakeThatDestroysItsObjectEndsTheEnabling)
{
    GameObject* gameObject = MakeGameObject("Player");
    SignalHandler() = [gameObject](const std::string&) { DestroyObjectWithRules(gameObject, false); };
    EXPECT_EQ(nullptr, AddBehaviour(*gameObject, "SelfDestroyingAwake"));
    EXPECT_EQ((Entries{"Awake"}), TakeJournal());
    EXPECT_EQ(nullptr, Object::FindByInstanceID(m_GameObjectIDs.back()));
}

TEST_F(MonoBehaviourLifecycleTest, AScriptableObjectWakesFromItsAfterLoadAndIsDisabledWhenDestroyed)
{
    ScriptingClassPtr klass = BehaviourClass("Asset");
    MonoBehaviour* asset = static_cast<MonoBehaviour*>(
        Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    asset->SetScriptFromClass(klass, nullptr);
    ASSERT_EQ(klass, asset->GetScriptClass());
    ASSERT_NE(nullptr, asset->GetInstance());
    // With no script object, the name comes from the class, its namespace before it.
    EXPECT_EQ("ZanthTests.Asset", asset->GetScriptFullClassName());
    asset->ResetAndAfterLoad(true);
    EXPECT_EQ((Entries{"Awake", "OnEnable"}), TakeJournal());
    m_Frames.StepFrame();
    EXPECT_EQ(Entries{}, TakeJournal());
    DestroyObjectWithRules(asset, false);
    EXPECT_EQ((Entries{"OnDisable", "OnDestroy"}), TakeJournal());
}

TEST_F(MonoBehaviourLifecycleTest, DestroyingAnEnabledBehaviourDisablesThenDestroysIt)
{
    GameObject* gameObject = MakeGameObject("Player");
    MonoBehaviour* behaviour = AddBehaviour(*gameObject, "Lifecycle");
    TakeJournal();
    LogCapture log;
    DestroyObjectWithRules(gameObject, false);
    EXPECT_EQ((Entries{"OnDisable", "OnDestroy"}), TakeJournal());
    (void)behaviour;
    m_Frames.StepFrame();
    EXPECT_EQ(Entries{}, TakeJournal());
}

TEST_F(MonoBehaviourLifecycleTest, ASecondDestroyNoticeIsReportedAndCallsNothing)
{
    GameObject* gameObject = MakeGameObject("Player");
    MonoBehaviour* behaviour = AddBehaviour(*gameObject, "Lifecycle");
    TakeJournal();
    LogCapture log;
    behaviour->WillDestroyComponent();
    EXPECT_EQ((Entries{"OnDestroy"}), TakeJournal());
    behaviour->WillDestroyComponent();
    EXPECT_EQ(Entries{}, TakeJournal());
    EXPECT_EQ(1, log.Count(MonoBehaviourMessages::kDestroyImmediateTwice));
}

TEST_F(MonoBehaviourLifecycleTest, AnExceptionInUpdateIsLoggedAndTheBehaviourStaysOnItsList)
{
    GameObject* gameObject = MakeGameObject("Player");
    MonoBehaviour* behaviour = AddBehaviour(*gameObject, "ThrowingUpdate");
    DeliveredLogCapture log;
    m_Frames.StepFrames(2);
    EXPECT_EQ((Entries{"Update", "Update"}), TakeJournal());
    EXPECT_EQ(2, CountExceptions("InvalidOperationException: Update refused", behaviour->GetInstanceID()));
}

TEST_F(MonoBehaviourLifecycleTest, TheDebugDescriptionNamesTheIdAndTheScriptClass)
{
    GameObject* gameObject = MakeGameObject("Player");
    MonoBehaviour* behaviour = AddBehaviour(*gameObject, "PlainUpdater");
    EXPECT_EQ("id:" + std::to_string(behaviour->GetInstanceID()) + ", script:PlainUpdater", behaviour->GetDebugDescription());
    EXPECT_EQ("ZanthTests.PlainUpdater", behaviour->GetScriptFullClassName());
    EXPECT_EQ("Player", std::string(behaviour->GetName()));
}

// The required types of an answer as "Namespace.Class" names, in the answer's order.
Entries RequiredNames(ScriptingArrayPtr types)
{
    Entries names;
    for (size_t i = 0; i < GetScriptingArraySize(types); ++i)
    {
        ScriptingClassPtr klass = ScriptingClassFromReflectionType(GetScriptingArrayElementRef(types, i));
        names.push_back(klass == nullptr ? std::string("<none>")
                                         : std::string(ScriptingClassGetNamespace(klass)) + "." + ScriptingClassGetName(klass));
    }
    return names;
}

// Behaviours are added before the attribute queries run, so that the add-component rules do not
// add the required components themselves.
class RequiredComponentsTest : public BehaviourTest
{
protected:
    void TearDown() override
    {
        DestroyManagedAttributeManager();
        BehaviourTest::TearDown();
    }
};

TEST_F(RequiredComponentsTest, TheScriptsRequireComponentAttributesAnswerWithTheirBases)
{
    struct Case
    {
        const char* className;
        Entries expected;
    };
    const Case kCases[] = {
        {"NeedsTwo", {"ZanthEngine.Transform", "ZanthTests.SecondReceiver"}},
        {"NeedsMore", {"ZanthTests.Receiver", "ZanthEngine.Transform", "ZanthTests.SecondReceiver"}},
        {"PlainUpdater", {}},
    };
    GameObject* gameObject = MakeGameObject("Player");
    std::vector<MonoBehaviour*> behaviours;
    for (const Case& c : kCases)
        behaviours.push_back(AddBehaviour(*gameObject, c.className));
    CreateManagedAttributeManager();
    for (size_t i = 0; i < behaviours.size(); ++i)
    {
        SCOPED_TRACE(kCases[i].className);
        ASSERT_NE(nullptr, behaviours[i]);
        ScriptingArrayPtr required = behaviours[i]->GetRequiredComponents();
        EXPECT_EQ(kCases[i].expected.empty(), required == nullptr);
        EXPECT_EQ(kCases[i].expected, RequiredNames(required));
        EXPECT_EQ(kCases[i].expected, RequiredNames(GetRequiredComponentsForClass(BehaviourClass(kCases[i].className))));
    }

    // Two attributes on one class: both counted, whatever order reflection gives them in.
    Entries both = RequiredNames(GetRequiredComponentsForClass(BehaviourClass("NeedsTwice")));
    std::sort(both.begin(), both.end());
    EXPECT_EQ((Entries{"ZanthTests.Invoker", "ZanthTests.Receiver"}), both);
}

TEST_F(RequiredComponentsTest, NoScriptOrNoQueriesRequireNothing)
{
    GameObject* gameObject = MakeGameObject("Player");
    MonoBehaviour* needs = AddBehaviour(*gameObject, "NeedsTwo");
    ASSERT_NE(nullptr, needs);
    // Before the queries run and after they stop, even a class with requirements answers null.
    EXPECT_EQ(nullptr, needs->GetRequiredComponents());
    CreateManagedAttributeManager();
    EXPECT_EQ(2u, GetScriptingArraySize(needs->GetRequiredComponents()));

    MonoBehaviour* unbound = static_cast<MonoBehaviour*>(
        Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, unbound);
    EXPECT_EQ(nullptr, unbound->GetRequiredComponents());
    EXPECT_EQ(nullptr, GetRequiredComponentsForClass(nullptr));
    DestroyObjectWithRules(unbound, false);

    DestroyManagedAttributeManager();
    EXPECT_EQ(nullptr, needs->GetRequiredComponents());
    EXPECT_EQ(nullptr, GetRequiredComponentsForClass(BehaviourClass("NeedsMore")));
}
}
