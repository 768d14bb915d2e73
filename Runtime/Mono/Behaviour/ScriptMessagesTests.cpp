#include "Runtime/Mono/Behaviour/ScriptMessages.h"

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviourBindingFunctions.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace BehaviourTestSupport;

namespace
{
typedef std::vector<std::string> Journaled;

const CommonScriptingClasses& Common()
{
    return GetScriptClassRegistry()->m_CommonClasses;
}

ScriptingObjectPtr BoxFloat(float value)
{
    return ScriptingBoxValue(Common().single, &value);
}
ScriptingObjectPtr BoxDouble(double value)
{
    return ScriptingBoxValue(Common().doubleClass, &value);
}
ScriptingObjectPtr BoxInt(int32_t value)
{
    return ScriptingBoxValue(Common().int32, &value);
}

// Calls a public method of the behaviour's script with an optional float argument.
void CallScript(MonoBehaviour& behaviour, const char* method, const float* argument = nullptr)
{
    ManagedMethodCall call;
    call.InitByName(behaviour.GetInstance(), method);
    if (argument != nullptr)
        call.arguments.AddFloat(*argument);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
    EXPECT_EQ(nullptr, exception) << method;
}

class ScriptMessageTest : public BehaviourTest
{
};

TEST_F(ScriptMessageTest, SendMessageConvertsNumbersToTheParameterType)
{
    struct Case
    {
        const char* method;
        ScriptingObjectPtr (*make)();
        const char* expected;
    };
    const Case kCases[] = {
        {"TakeInt", [] { return BoxFloat(2.9f); }, "TakeInt 2"},
        {"TakeInt", [] { return BoxFloat(-2.9f); }, "TakeInt -2"},
        {"TakeInt", [] { return BoxDouble(2.9); }, "TakeInt 2"},
        {"TakeInt", [] { return BoxFloat(std::numeric_limits<float>::quiet_NaN()); }, "TakeInt -2147483648"},
        {"TakeInt", [] { return BoxFloat(3.0e9f); }, "TakeInt -2147483648"},
        {"TakeInt", [] { return BoxDouble(-3.0e9); }, "TakeInt -2147483648"},
        {"TakeInt", [] { return BoxInt(41); }, "TakeInt 41"},
        {"TakeDouble", [] { return BoxInt(3); }, "TakeDouble 3"},
        {"TakeDouble", [] { return BoxFloat(0.5f); }, "TakeDouble 0.5"},
        {"TakeFloat", [] { return BoxDouble(0.1); }, "TakeFloat 0.1"},
        {"TakeFloat", [] { return BoxInt(-7); }, "TakeFloat -7"},
        {"TakeObject", [] { return static_cast<ScriptingObjectPtr>(ScriptingStringNew("text")); }, "TakeObject text"},
        {"TakeString", [] { return static_cast<ScriptingObjectPtr>(ScriptingStringNew("words")); }, "TakeString words"},
        {"TakeNothing", [] { return BoxInt(5); }, "Receiver.TakeNothing"},
    };
    GameObject* gameObject = MakeGameObject("Target");
    AddBehaviour(*gameObject, "Receiver");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_TRUE(SendMessageToGameObject(*gameObject, c.method, c.make()));
        EXPECT_EQ((Journaled{c.expected}), TakeJournal());
    }
}

// The pairs the native conversion leaves alone go to the managed call by name, which widens what
// reflection widens and refuses the rest with its own exception: none of them may reach the method
// with the argument's bits reinterpreted.
TEST_F(ScriptMessageTest, ArgumentsTheNativeSideDoesNotConvertGoThroughTheManagedCallByName)
{
    struct Case
    {
        const char* method;
        ScriptingObjectPtr (*make)(MonoBehaviour& other);
        const char* journal;   // empty: the method is not called
        const char* exception; // empty: nothing thrown
    };
    const Case kCases[] = {
        {"TakeInt", [](MonoBehaviour&) { return static_cast<ScriptingObjectPtr>(ScriptingStringNew("12")); }, "",
         "MissingMethodException"},
        {"TakeInt", [](MonoBehaviour&) { int16_t v = 7; return ScriptingBoxValue(Common().int16, &v); }, "TakeInt 7", ""},
        {"TakeInt", [](MonoBehaviour&) { int64_t v = 7; return ScriptingBoxValue(Common().int64, &v); }, "",
         "MissingMethodException"},
        {"TakeLong", [](MonoBehaviour&) { return BoxInt(41); }, "TakeLong 41", ""},
        {"TakeDouble", [](MonoBehaviour&) { int64_t v = -5; return ScriptingBoxValue(Common().int64, &v); }, "TakeDouble -5",
         ""},
        {"TakeFloat", [](MonoBehaviour&) { uint8_t v = 1; return ScriptingBoxValue(Common().boolean, &v); }, "",
         "MissingMethodException"},
        {"TakeString", [](MonoBehaviour&) { return BoxInt(3); }, "", "MissingMethodException"},
        {"TakeCount", [](MonoBehaviour&) { return BoxInt(3); }, "", "MissingMethodException"},
        {"TakeReceiver", [](MonoBehaviour& other) { return other.GetInstance(); }, "", "MissingMethodException"},
        {"TakeReceiver", [](MonoBehaviour&) { return static_cast<ScriptingObjectPtr>(ScriptingStringNew("Receiver")); }, "",
         "MissingMethodException"},
    };
    GameObject* gameObject = MakeGameObject("Target");
    MonoBehaviour* receiver = AddBehaviour(*gameObject, "Receiver");
    MonoBehaviour* other = AddBehaviour(*gameObject, "SecondReceiver");
    ASSERT_NE(nullptr, receiver);
    ASSERT_NE(nullptr, other);
    TakeJournal();
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.method + std::string(" -> ") + c.journal + c.exception);
        ScriptingMethod method = ScriptingFindMethod(BehaviourClass("Receiver"), c.method, 1);
        ASSERT_FALSE(method.IsNull());
        LogCapture log;
        ScriptingObjectPtr exception = nullptr;
        receiver->CallMethodWithArgument(method, c.make(*other), exception);
        const std::string thrown = exception == nullptr ? "" : ScriptingClassGetName(ScriptingObjectGetClass(exception));
        EXPECT_EQ(c.exception, thrown);
        EXPECT_EQ(*c.journal == '\0' ? Journaled{} : Journaled{c.journal}, TakeJournal());
        // The exception comes back to the caller, not to the log.
        EXPECT_EQ(0u, log.Entries().size());
    }
}

TEST_F(ScriptMessageTest, AParameterCountMismatchIsReportedAndCallsNothing)
{
    GameObject* gameObject = MakeGameObject("Target");
    MonoBehaviour* receiver = AddBehaviour(*gameObject, "Receiver");
    LogCapture log;
    EXPECT_TRUE(SendMessageToGameObject(*gameObject, "TakeInt", nullptr));
    EXPECT_TRUE(SendMessageToGameObject(*gameObject, "TakeTwo", BoxInt(1)));
    EXPECT_EQ(Journaled{}, TakeJournal());
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("Failed to call function TakeInt of class Receiver\n"
              "Calling function TakeInt with no parameters but the function requires 1.",
              entries[0].message);
    EXPECT_EQ("Failed to call function TakeTwo of class Receiver\n"
              "Calling function TakeTwo with 1 parameter but the function requires 2.",
              entries[1].message);
    (void)receiver;
}

TEST_F(ScriptMessageTest, EveryBehaviourWithTheMethodReceivesItInComponentOrder)
{
    GameObject* gameObject = MakeGameObject("Target");
    AddBehaviour(*gameObject, "Receiver");
    AddBehaviour(*gameObject, "Lifecycle");
    AddBehaviour(*gameObject, "SecondReceiver");
    TakeJournal();
    EXPECT_TRUE(SendMessageToGameObject(*gameObject, "TakeNothing", nullptr));
    EXPECT_EQ((Journaled{"Receiver.TakeNothing", "SecondReceiver.TakeNothing"}), TakeJournal());
    EXPECT_FALSE(SendMessageToGameObject(*gameObject, "NobodyHasThis", nullptr));
}

TEST_F(ScriptMessageTest, AThrowingReceiverIsLoggedAndTheSendGoesOn)
{
    GameObject* gameObject = MakeGameObject("Target");
    AddBehaviour(*gameObject, "Receiver");
    AddBehaviour(*gameObject, "SecondReceiver");
    EXPECT_TRUE(SendMessageToGameObject(*gameObject, "Throw", nullptr));
    EXPECT_EQ((Journaled{"SecondReceiver.Throw"}), TakeJournal());
}

TEST_F(ScriptMessageTest, AReceiverThatDestroysItsGameObjectEndsTheSend)
{
    GameObject* gameObject = MakeGameObject("Target");
    AddBehaviour(*gameObject, "Receiver");
    AddBehaviour(*gameObject, "SecondReceiver");
    SignalHandler() = [gameObject](const std::string&) { DestroyObjectWithRules(gameObject, false); };
    EXPECT_TRUE(SendMessageToGameObject(*gameObject, "DestroyMe", nullptr));
    EXPECT_EQ((Journaled{"Receiver.DestroyMe"}), TakeJournal());
}

TEST_F(ScriptMessageTest, AnInactiveGameObjectReceivesNothing)
{
    GameObject* gameObject = MakeGameObject("Target", false);
    AddBehaviour(*gameObject, "Receiver");
    EXPECT_FALSE(GameObjectSendMessage(*gameObject, "TakeNothing", nullptr, 0));
    EXPECT_EQ(Journaled{}, TakeJournal());
    gameObject->SetActive(true);
    EXPECT_TRUE(GameObjectSendMessage(*gameObject, "TakeNothing", nullptr, 0));
    EXPECT_EQ((Journaled{"Receiver.TakeNothing"}), TakeJournal());
}

TEST_F(ScriptMessageTest, EngineMessagesReachScriptsByTheirOptionsAndParameterKinds)
{
    GameObject* gameObject = MakeGameObject("Target");
    MonoBehaviour* listener = AddBehaviour(*gameObject, "MessageListener");
    listener->SetEnabled(false);
    MessageData collision = MessageData::FromPointer(&g_CollisionClassRecord, nullptr);
    gameObject->DeliverMessage(kOnCollisionEnter, collision);
    MessageData none;
    gameObject->DeliverMessage(kOnPreRender, none);
    EXPECT_EQ((Journaled{"OnCollisionEnter null"}), TakeJournal());

    listener->SetEnabled(true);
    gameObject->DeliverMessage(kOnPreRender, none);
    MessageData level = MessageData::FromInt(5);
    gameObject->DeliverMessage(kOnLevelWasLoaded, level);
    MessageData paused = MessageData::FromBool(true);
    gameObject->DeliverMessage(kOnApplicationPause, paused);
    MessageData force = MessageData::FromFloat(1.5f);
    gameObject->DeliverMessage(kOnJointBreak, force);
    MessageData focus = MessageData::FromBool(true);
    gameObject->DeliverMessage(kOnApplicationFocus, focus);
    EXPECT_EQ((Journaled{"OnPreRender", "OnLevelWasLoaded 5", "OnApplicationPause True", "OnJointBreak 1.5",
                         "OnApplicationFocus"}),
              TakeJournal());
}

namespace
{
// Makes each collision argument as a fresh managed Collision2D and notes the report it was given.
class Collision2DMaker : public Physics2DInterface
{
public:
    void Simulate() override {}
    void Interpolate() override {}
    bool GetRayIntersectionHit(const Ray&, float, uint32_t, RaycastHit2D&) override { return false; }
    GameObject* GetHitGameObject(const RaycastHit2D&) override { return nullptr; }
    ScriptingObject* CreateCollision2DObject(const ContactReport2D& report) override
    {
        reports.push_back(&report);
        return ScriptingObjectNew(FindEngineManagedClassByName("Collision2D"));
    }
    int32_t GetCollidersFromInstanceIDs(const int32_t*, int32_t, Collider2D**) override { return 0; }
    Vector2f GetRigidbodyVelocity(const Rigidbody2D&) override { return Vector2f(0.0f, 0.0f); }
    bool IsRigidbodyKinematic(const Rigidbody2D&) override { return false; }
    std::vector<const ContactReport2D*> reports;
};
} // namespace

// Every receiving method that takes the argument gets a Collision2D of its own from the 2D physics
// module, made from the delivered report; one declared without it costs none; without the module
// the argument is null.
TEST_F(ScriptMessageTest, A2DCollisionMessageGivesEachReceivingMethodItsOwnCollision)
{
    GameObject* gameObject = MakeGameObject("Target");
    AddBehaviour(*gameObject, "Collision2DListener");
    AddBehaviour(*gameObject, "BareCollision2DListener");
    AddBehaviour(*gameObject, "Collision2DListener");
    Collision2DMaker maker;
    SetPhysics2DInterface(&maker);
    uint64_t report = 0;
    MessageData data = MessageData::FromPointer(&g_Collision2DClassRecord, &report);
    gameObject->DeliverMessage(kOnCollisionEnter2D, data);
    SetPhysics2DInterface(nullptr);
    ASSERT_EQ(2u, maker.reports.size());
    EXPECT_EQ(reinterpret_cast<const ContactReport2D*>(&report), maker.reports[0]);
    EXPECT_EQ(maker.reports[0], maker.reports[1]);
    const Journaled delivered = TakeJournal();
    ASSERT_EQ(3u, delivered.size());
    EXPECT_EQ("bare OnCollisionEnter2D", delivered[1]);
    EXPECT_NE("OnCollisionEnter2D null", delivered[0]);
    EXPECT_NE(delivered[0], delivered[2]);

    gameObject->DeliverMessage(kOnCollisionEnter2D, data);
    EXPECT_EQ((Journaled{"OnCollisionEnter2D null", "bare OnCollisionEnter2D", "OnCollisionEnter2D null"}), TakeJournal());
}

TEST_F(ScriptMessageTest, AMessageMethodThatIsACoroutineStartsOneOnEachDelivery)
{
    GameObject* gameObject = MakeGameObject("Target");
    MonoBehaviour* listener = AddBehaviour(*gameObject, "CoroutineListener");
    MessageData paused = MessageData::FromBool(true);
    gameObject->DeliverMessage(kOnApplicationPause, paused);
    MessageData resumed = MessageData::FromBool(false);
    gameObject->DeliverMessage(kOnApplicationPause, resumed);
    EXPECT_EQ((Journaled{"paused True", "paused False"}), TakeJournal());
    EXPECT_FALSE(listener->GetCoroutineList().IsEmpty());
    m_Frames.StepFrame();
    EXPECT_EQ((Journaled{"resumed True", "resumed False"}), TakeJournal());
    EXPECT_TRUE(listener->GetCoroutineList().IsEmpty());
}

TEST_F(ScriptMessageTest, TheMessageInterestMaskFollowsTheScriptsMessageMethods)
{
    GameObject* gameObject = MakeGameObject("Target");
    MonoBehaviour* listener = AddBehaviour(*gameObject, "MessageListener");
    MonoBehaviour* stay = AddBehaviour(*gameObject, "StayAndAnimator");
    MonoBehaviour* plain = AddBehaviour(*gameObject, "PlainUpdater");
    EXPECT_EQ(0x002u, listener->GetMessageInterest());
    EXPECT_EQ(0x141u, stay->GetMessageInterest());
    EXPECT_EQ(0x000u, plain->GetMessageInterest());
    EXPECT_EQ(0x143u, gameObject->GetMessageInterest());
}

class InvokeTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        m_Invoker = AddBehaviour(*MakeGameObject("Invoker"), "Invoker");
        ASSERT_NE(nullptr, m_Invoker);
    }

    MonoBehaviour* m_Invoker = nullptr;
};

TEST_F(InvokeTest, ARateOfZeroRunsOnceAndATinyRateRepeats)
{
    float time = 0.0f;
    CallScript(*m_Invoker, "ScheduleOnce", &time);
    m_Frames.StepFrames(3);
    EXPECT_EQ((Journaled{"Ping"}), TakeJournal());
    EXPECT_EQ(0u, m_Frames.GetDelayedCalls().GetCallCount());

    float rate = 0.00002f;
    CallScript(*m_Invoker, "ScheduleRepeating", &rate);
    EXPECT_EQ((Journaled{"scheduled"}), TakeJournal());
    m_Frames.StepFrame();
    // Once in each pass that takes invokes: the fixed step's (43) and the frame's two (53, 66).
    EXPECT_EQ((Journaled{"Ping", "Ping", "Ping"}), TakeJournal());
    CallScript(*m_Invoker, "AskInvoking");
    EXPECT_EQ((Journaled{"IsInvoking True True"}), TakeJournal());
    CallScript(*m_Invoker, "CancelPing");
    m_Frames.StepFrame();
    CallScript(*m_Invoker, "AskInvoking");
    EXPECT_EQ((Journaled{"IsInvoking False False"}), TakeJournal());
}

// The UTF-8 copies of method names the runtime made and that were not given back yet: the invoke
// operations copy a name with the runtime's conversion and give it back with its free.
class NameCopyLedger
{
public:
    NameCopyLedger()
    {
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        Outstanding().clear();
        s_Convert = runtime.mono_string_to_utf8;
        s_Free = runtime.g_free;
        runtime.mono_string_to_utf8 = &Convert;
        runtime.g_free = &Free;
    }
    ~NameCopyLedger()
    {
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        runtime.mono_string_to_utf8 = s_Convert;
        runtime.g_free = s_Free;
    }
    NameCopyLedger(const NameCopyLedger&) = delete;
    NameCopyLedger& operator=(const NameCopyLedger&) = delete;

    static std::vector<std::string> OutstandingNames()
    {
        std::vector<std::string> names;
        for (const char* copy : Outstanding())
            names.push_back(copy);
        return names;
    }

private:
    static std::vector<char*>& Outstanding()
    {
        static std::vector<char*> outstanding;
        return outstanding;
    }
    static char* Convert(ScriptingStringPtr string)
    {
        char* copy = s_Convert(string);
        if (copy != nullptr)
            Outstanding().push_back(copy);
        return copy;
    }
    static void Free(void* memory)
    {
        std::vector<char*>& outstanding = Outstanding();
        for (size_t i = 0; i < outstanding.size(); ++i)
        {
            if (outstanding[i] == memory)
            {
                outstanding.erase(outstanding.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        s_Free(memory);
    }
    static inline char* (*s_Convert)(ScriptingStringPtr) = nullptr;
    static inline void (*s_Free)(void*) = nullptr;
};

TEST_F(InvokeTest, ARefusedRateRaisesAndSchedulesNothing)
{
    NameCopyLedger ledger;
    for (float rate : {0.00001f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.000005f})
    {
        SCOPED_TRACE(rate);
        CallScript(*m_Invoker, "ScheduleRepeating", &rate);
        EXPECT_EQ((Journaled{"ZanthException: Invoke repeat rate has to be larger than 0.00001F)"}), TakeJournal());
        EXPECT_EQ(0u, m_Frames.GetDelayedCalls().GetCallCount());
        // The refusal left no copy of the name behind.
        EXPECT_EQ(std::vector<std::string>{}, ledger.OutstandingNames());
    }

    // An accepted rate: the scheduled call holds the one copy until it is cancelled.
    float rate = 1.0f;
    CallScript(*m_Invoker, "ScheduleRepeating", &rate);
    EXPECT_EQ((Journaled{"scheduled"}), TakeJournal());
    EXPECT_EQ(std::vector<std::string>{"Ping"}, ledger.OutstandingNames());
    CallScript(*m_Invoker, "CancelPing");
    EXPECT_EQ(0u, m_Frames.GetDelayedCalls().GetCallCount());
    EXPECT_EQ(std::vector<std::string>{}, ledger.OutstandingNames());
}

TEST_F(InvokeTest, ANullMethodNameRaisesInEveryInvokeOperation)
{
    CallScript(*m_Invoker, "NullNames");
    const std::string refusal = "NullReferenceException: (null)";
    EXPECT_EQ((Journaled{refusal, refusal, refusal, refusal}), TakeJournal());
    EXPECT_EQ(0u, m_Frames.GetDelayedCalls().GetCallCount());
}

TEST_F(InvokeTest, CancellingAndAskingFindOnlyTheBehavioursOwnInvokes)
{
    MonoBehaviour* other = AddBehaviour(*MakeGameObject("Other"), "Invoker");
    float time = 10.0f;
    CallScript(*other, "ScheduleOnce", &time);
    CallScript(*m_Invoker, "AskInvoking");
    CallScript(*m_Invoker, "CancelPing");
    CallScript(*m_Invoker, "CancelAll");
    CallScript(*other, "AskInvoking");
    EXPECT_EQ((Journaled{"IsInvoking False False", "IsInvoking True True"}), TakeJournal());
    CallScript(*other, "CancelAll");
    EXPECT_EQ(0u, m_Frames.GetDelayedCalls().GetCallCount());
}

TEST_F(InvokeTest, AnInvokedMethodWithParametersIsNotCalled)
{
    CallScript(*m_Invoker, "ScheduleWithValue");
    m_Frames.StepFrame();
    EXPECT_EQ(Journaled{}, TakeJournal());
    EXPECT_EQ(0u, m_Frames.GetDelayedCalls().GetCallCount());
}

TEST_F(InvokeTest, ABindingOnADestroyedBehaviourRaisesAnEmptyNullReference)
{
    ScriptingGCHandle handle = ScriptingGCHandleNew(m_Invoker->GetInstance());
    DestroyObjectWithRules(m_Invoker->GetGameObject(), false);
    TakeJournal();
    ScriptingObjectPtr instance = ScriptingGCHandleGetTarget(handle);
    ManagedMethodCall call;
    call.InitByClassAndName(BehaviourClass("Invoker"), "CallOnDestroyed");
    call.arguments.AddObject(instance);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
    ScriptingGCHandleFree(handle);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ((Journaled{"NullReferenceException: ''", "NullReferenceException: ''"}), TakeJournal());
}

TEST_F(InvokeTest, UseGUILayoutStartsTrueAndStoresAnyNonZeroByteAsTrue)
{
    CallScript(*m_Invoker, "Layout");
    EXPECT_EQ((Journaled{"layout True", "layout False"}), TakeJournal());
    EXPECT_FALSE(m_Invoker->GetUseGUILayout());
    GetMonoBehaviourBindingFunctions().setUseGUILayout(m_Invoker->GetInstance(), 2);
    EXPECT_TRUE(m_Invoker->GetUseGUILayout());
    EXPECT_TRUE(GetMonoBehaviourBindingFunctions().getUseGUILayout(m_Invoker->GetInstance()));
}
}
