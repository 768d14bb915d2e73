#include "Runtime/Mono/Behaviour/Coroutine.h"

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Mono/CoroutineBindingFunctions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace BehaviourTestSupport;

namespace
{
typedef std::vector<std::string> Entries;

// The journal's script entries stamped with where they ran: "entry@frame:position", the frame
// counting the stepper's passes of position 27 and the position the last one it reached.
Entries Stamped(const Entries& journal)
{
    Entries stamped;
    int frame = 0;
    std::string position = "-";
    for (const std::string& entry : journal)
    {
        if (!entry.empty() && entry[0] == '@')
        {
            position = entry.substr(1);
            if (position == "27")
                ++frame;
            continue;
        }
        stamped.push_back(entry + "@" + std::to_string(frame) + ":" + position);
    }
    return stamped;
}

// What the coroutine machinery logged, messages only.
int CountLogged(const LogCapture& log, const char* message)
{
    return log.Count(message);
}

// A native operation of the loading pipeline that a test completes by hand.
class ManualOperation : public AsyncOperation
{
public:
    ManualOperation() : AsyncOperation(kMemTest) {}
    void Execute() override {}
};

class CoroutineTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        m_Class = BehaviourClass("CoroutineYielder");
        ASSERT_NE(nullptr, m_Class);
        CallStatic("Reset", 0, [](ManagedArgumentList&) {});
        m_Frames.SetPositionObserver(&RecordPosition, nullptr);
    }

    void TearDown() override
    {
        m_Frames.SetPositionObserver(nullptr, nullptr);
        CallStatic("Reset", 0, [](ManagedArgumentList&) {});
        BehaviourTest::TearDown();
        // Waits of destroyed behaviours are dropped with their cleanups at the next passes.
        m_Frames.StepFrames(2);
        Journal().clear();
    }

    ScriptingObjectPtr CallStatic(const char* name, int count, const AddArguments& add)
    {
        return CallManaged(nullptr, name, count, add, nullptr);
    }

    // A method of the yielder class on the target (static when null); a thrown exception lands in
    // `exception` when given (not logged), else it is logged.
    ScriptingObjectPtr CallManaged(ScriptingObjectPtr target, const char* name, int count, const AddArguments& add,
                                   ScriptingObjectPtr* exception)
    {
        return CallManagedMethod(m_Class, target, name, count, add, exception);
    }

    MonoBehaviour* AddYielder(const char* routine, float seconds = 0.0f, bool fixedUpdates = false)
    {
        CallStatic("Configure", 3, [&](ManagedArgumentList& arguments) {
            if (routine != nullptr)
                arguments.AddString(routine);
            else
                arguments.AddNull();
            arguments.AddFloat(seconds);
            arguments.AddBoolean(fixedUpdates);
        });
        GameObject* gameObject = MakeGameObject("Yielder");
        MonoBehaviour* behaviour = AddBehaviour(*gameObject, "CoroutineYielder");
        Journal().clear();
        return behaviour;
    }

    // An enumerator of one of the yielder's coroutine methods.
    ScriptingObjectPtr Routine(MonoBehaviour& behaviour, const char* name, int count, const AddArguments& add)
    {
        return CallManaged(behaviour.GetInstance(), name, count, add, nullptr);
    }

    ScriptingObjectPtr Frames(MonoBehaviour& behaviour, const char* name, int frames)
    {
        return Routine(behaviour, "Frames", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddString(name);
            arguments.AddInt(frames);
        });
    }

    // Starts it through the script's own StartCoroutine; the managed Coroutine or null.
    ScriptingObjectPtr StartRoutine(MonoBehaviour& behaviour, ScriptingObjectPtr routine)
    {
        return CallManaged(behaviour.GetInstance(), "StartRoutine", 1,
                           [&](ManagedArgumentList& arguments) { arguments.AddObject(routine); }, nullptr);
    }

    ScriptingObjectPtr Started() { return CallStatic("Started", 0, [](ManagedArgumentList&) {}); }

    static int CountCoroutines(MonoBehaviour& behaviour)
    {
        int count = 0;
        const CoroutineListLink& head = behaviour.GetCoroutineList();
        for (const CoroutineListLink* link = head.next; link != &head; link = link->next)
            ++count;
        return count;
    }

    // The message of a thrown managed exception, "" for none.
    static std::string MessageOf(ScriptingObjectPtr exception)
    {
        if (exception == nullptr)
            return "";
        ManagedExceptionInfo info;
        ExtractExceptionInfo(exception, info);
        return info.message;
    }

    ScriptingClassPtr m_Class = nullptr;
};

// --- The yield table, row by row ----------------------------------------------------------------

struct YieldCase
{
    const char* routine;
    // The script entries of the first three frames.
    Entries expected;
};

TEST_F(CoroutineTest, EachYieldedValueResumesTheCoroutineInItsPass)
{
    const YieldCase cases[] = {
        // A null and a zero-second wait resume in the next frame, right after Update.
        {"Null",
         {"Update@1:51", "before@1:51", "LateUpdate@1:63", "Update@2:51", "after@2:53", "LateUpdate@2:63", "Update@3:51",
          "LateUpdate@3:63"}},
        {"ZeroSeconds",
         {"Update@1:51", "before@1:51", "LateUpdate@1:63", "Update@2:51", "after@2:53", "LateUpdate@2:63", "Update@3:51",
          "LateUpdate@3:63"}},
        // The end of the frame comes after LateUpdate, in the same frame.
        {"EndOfFrame",
         {"Update@1:51", "before@1:51", "LateUpdate@1:63", "after@1:84", "Update@2:51", "LateUpdate@2:63", "Update@3:51",
          "LateUpdate@3:63"}},
        // Any other object waits a frame, as null does.
        {"Yielded",
         {"Update@1:51", "before@1:51", "LateUpdate@1:63", "Update@2:51", "after@2:53", "LateUpdate@2:63", "Update@3:51",
          "LateUpdate@3:63"}},
        // A nested enumerator runs as a coroutine of its own; its parent resumes inside its last step.
        {"Nested",
         {"Update@1:51", "before@1:51", "child-begin@1:51", "LateUpdate@1:63", "Update@2:51", "child-end@2:53", "after@2:53",
          "LateUpdate@2:63", "Update@3:51", "LateUpdate@3:63"}},
        // A nested one that ends in its first step leaves the parent a frame's wait.
        {"NestedNow",
         {"Update@1:51", "before@1:51", "child-begin@1:51", "child-end@1:51", "LateUpdate@1:63", "Update@2:51", "after@2:53",
          "LateUpdate@2:63", "Update@3:51", "LateUpdate@3:63"}},
        // An enumerator that is not compiler-made runs the same way: two steps of null, then false.
        {"Custom",
         {"Update@1:51", "before@1:51", "custom2@1:51", "LateUpdate@1:63", "Update@2:51", "custom1@2:53", "LateUpdate@2:63",
          "Update@3:51", "custom0@3:53", "after@3:53", "LateUpdate@3:63"}},
        // A nested child that throws later ends and releases its parent without resuming it.
        {"NestedThrowsLater",
         {"Update@1:51", "before@1:51", "child-begin@1:51", "LateUpdate@1:63", "Update@2:51", "LateUpdate@2:63", "Update@3:51",
          "LateUpdate@3:63"}},
        // A nested start that fails (its first step throws) ends the waiter.
        {"NestedThrowsFirst",
         {"Update@1:51", "before@1:51", "child-begin@1:51", "LateUpdate@1:63", "Update@2:51", "LateUpdate@2:63", "Update@3:51",
          "LateUpdate@3:63"}},
    };
    for (const YieldCase& yieldCase : cases)
    {
        SCOPED_TRACE(yieldCase.routine);
        CallStatic("Reset", 0, [](ManagedArgumentList&) {});
        if (std::strcmp(yieldCase.routine, "Yielded") == 0)
        {
            ScriptingObjectPtr plain = ScriptingObjectNew(GetScriptClassRegistry()->m_CommonClasses.systemObject);
            CallStatic("SetYielded", 1, [&](ManagedArgumentList& arguments) { arguments.AddObject(plain); });
        }
        MonoBehaviour* behaviour = AddYielder(yieldCase.routine);
        ASSERT_NE(nullptr, behaviour);
        m_Frames.StepFrames(3);
        EXPECT_EQ(yieldCase.expected, Stamped(TakeJournal()));
        EXPECT_EQ(0, CountCoroutines(*behaviour));
        DestroyObjectWithRules(behaviour->GetGameObject(), false);
        m_Frames.StepFrames(1);
        Journal().clear();
    }
}

TEST_F(CoroutineTest, AFixedStepWaitResumesOnceAtTheEndOfTheNextFixedStepAmongSeveral)
{
    MonoBehaviour* behaviour = AddYielder("FixedUpdate", 0.0f, true);
    ASSERT_NE(nullptr, behaviour);
    m_Frames.StepFrame();
    const int firstFrameSteps = m_Frames.GetFixedStepsOfLastFrame();
    // Frames of 0.0625 s against fixed steps of 0.02 s: the next frame runs three fixed steps.
    m_Frames.GetTime().SetCaptureFramerate(16);
    m_Frames.StepFrame();
    ASSERT_EQ(3, m_Frames.GetFixedStepsOfLastFrame());

    Entries expected(firstFrameSteps, "FixedUpdate@1:36");
    for (const char* entry : {"Update@1:51", "before@1:51", "LateUpdate@1:63", "FixedUpdate@2:36", "after@2:43",
                              "FixedUpdate@2:36", "FixedUpdate@2:36", "Update@2:51", "LateUpdate@2:63"})
        expected.push_back(entry);
    EXPECT_EQ(expected, Stamped(TakeJournal()));
}

TEST_F(CoroutineTest, ASecondCoroutineWaitingOnTheSameOneLogsTheMessageAndIsNeverResumed)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    LogCapture log;
    ScriptingObjectPtr awaited = StartRoutine(*behaviour, Frames(*behaviour, "frames", 2));
    ASSERT_NE(nullptr, awaited);
    auto waitOn = [&](const char* name) {
        return Routine(*behaviour, "WaitOn", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddString(name);
            arguments.AddObject(awaited);
        });
    };
    EXPECT_NE(nullptr, StartRoutine(*behaviour, waitOn("first")));
    // The second ends at once: the start hands back nothing.
    EXPECT_EQ(nullptr, StartRoutine(*behaviour, waitOn("second")));
    EXPECT_EQ(1, CountLogged(log, CoroutineMessages::kAlreadyWaiting));
    m_Frames.StepFrames(3);
    EXPECT_EQ((Entries{"frames0@0:-", "first-waits@0:-", "second-waits@0:-", "Update@1:51", "frames1@1:53", "LateUpdate@1:63",
                       "Update@2:51", "frames-end@2:53", "first-resumed@2:53", "LateUpdate@2:63", "Update@3:51",
                       "LateUpdate@3:63"}),
              Stamped(TakeJournal()));
    EXPECT_EQ(0, CountCoroutines(*behaviour));
    EXPECT_EQ(1, CountLogged(log, CoroutineMessages::kAlreadyWaiting));
}

TEST_F(CoroutineTest, YieldingAFinishedCoroutineContinuesWithinTheSameStep)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    ScriptingObjectPtr awaited = StartRoutine(*behaviour, Frames(*behaviour, "frames", 1));
    ASSERT_NE(nullptr, awaited);
    m_Frames.StepFrames(2);
    // Its record is destroyed but lives on for the managed object, marked done.
    Coroutine* record = GetCoroutineOfManagedObject(awaited);
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(record->m_DoneRunning);
    Journal().clear();
    ScriptingObjectPtr waiter = Routine(*behaviour, "WaitOn", 2, [&](ManagedArgumentList& arguments) {
        arguments.AddString("late");
        arguments.AddObject(awaited);
    });
    EXPECT_EQ(nullptr, StartRoutine(*behaviour, waiter));
    EXPECT_EQ((Entries{"late-waits@0:-", "late-resumed@0:-"}), Stamped(TakeJournal()));
    EXPECT_EQ(0, CountCoroutines(*behaviour));
}

TEST_F(CoroutineTest, EqualWaitsResumeInTheOrderTheyWereYielded)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    for (const char* name : {"b", "a", "c"})
    {
        ScriptingObjectPtr routine = Routine(*behaviour, "Wait", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddString(name);
            arguments.AddFloat(0.05f);
        });
        EXPECT_NE(nullptr, StartRoutine(*behaviour, routine));
    }
    // Frames of 0.02 s: due 0.05 s after the start, so in the third frame.
    m_Frames.StepFrames(3);
    EXPECT_EQ((Entries{"b-waits@0:-", "a-waits@0:-", "c-waits@0:-", "Update@1:51", "LateUpdate@1:63", "Update@2:51",
                       "LateUpdate@2:63", "Update@3:51", "b-resumed@3:53", "a-resumed@3:53", "c-resumed@3:53",
                       "LateUpdate@3:63"}),
              Stamped(TakeJournal()));
}

TEST_F(CoroutineTest, ANotANumberWaitLogsItsErrorAndEndsTheCoroutine)
{
    LogCapture log;
    MonoBehaviour* behaviour = AddYielder("NaNSeconds");
    ASSERT_NE(nullptr, behaviour);
    const size_t callsBefore = m_Frames.GetDelayedCalls().GetCallCount();
    m_Frames.StepFrame();
    EXPECT_EQ(1, CountLogged(log, CoroutineMessages::kNaNWaitForSeconds));
    // The wait is never offered to the delayed-call manager, which would refuse it with its own error.
    EXPECT_EQ(1u, log.Entries().size());
    // Nothing waits: no delayed call was left, the list is empty and the start handed back nothing.
    EXPECT_EQ(callsBefore, m_Frames.GetDelayedCalls().GetCallCount());
    EXPECT_EQ(0, CountCoroutines(*behaviour));
    EXPECT_EQ(nullptr, Started());
    m_Frames.StepFrames(2);
    EXPECT_EQ((Entries{"Update@1:51", "before@1:51", "LateUpdate@1:63", "Update@2:51", "LateUpdate@2:63", "Update@3:51",
                       "LateUpdate@3:63"}),
              Stamped(TakeJournal()));
}

struct FirstStepCase
{
    const char* routine;
    Entries expected;
    int exceptions;
};

TEST_F(CoroutineTest, ACoroutineThatEndsInItsFirstStepLeavesNoRecordAndNoHandle)
{
    const FirstStepCase cases[] = {
        {"Empty", {"Update@1:51", "finished@1:51", "LateUpdate@1:63"}, 0},
        {"ThrowsFirst", {"Update@1:51", "self-begin@1:51", "LateUpdate@1:63"}, 1},
        {"ThrowingCurrent", {"Update@1:51", "moved@1:51", "LateUpdate@1:63"}, 1},
    };
    for (const FirstStepCase& firstStep : cases)
    {
        SCOPED_TRACE(firstStep.routine);
        DeliveredLogCapture delivered;
        MonoBehaviour* behaviour = AddYielder(firstStep.routine);
        ASSERT_NE(nullptr, behaviour);
        m_Frames.StepFrame();
        EXPECT_EQ(firstStep.expected, Stamped(TakeJournal()));
        EXPECT_EQ(nullptr, Started());
        EXPECT_EQ(0, CountCoroutines(*behaviour));
        int exceptions = 0;
        for (const DeliveredLogEntry& entry : DeliveredLogCapture::Entries())
            exceptions += entry.instanceID == behaviour->GetInstanceID() &&
                                  entry.messageAndStackTrace.find("InvalidOperationException") != std::string::npos
                              ? 1
                              : 0;
        EXPECT_EQ(firstStep.exceptions, exceptions);
        DestroyObjectWithRules(behaviour->GetGameObject(), false);
        CallStatic("Reset", 0, [](ManagedArgumentList&) {});
    }
}

TEST_F(CoroutineTest, AnOperationYieldedTwiceLetsTheSecondCoroutineContinueNextFrame)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    ManualOperation* operation = ZANTH_NEW(ManualOperation, kMemTest)();
    ScriptingObjectPtr managed = ScriptingObjectNew(GetCoreManagedClasses().asyncOperation);
    ASSERT_NE(nullptr, managed);
    std::memcpy(reinterpret_cast<char*>(managed) + GetScriptingObjectLayout().headerSize, &operation, sizeof(operation));
    auto waitFor = [&](const char* name) {
        ScriptingObjectPtr routine = Routine(*behaviour, "YieldValue", 1,
                                             [&](ManagedArgumentList& arguments) { arguments.AddObject(managed); });
        Journal().push_back(name);
        return StartRoutine(*behaviour, routine);
    };
    LogCapture log;
    EXPECT_NE(nullptr, waitFor("first"));
    EXPECT_EQ(2, operation->GetReferenceCount());
    EXPECT_NE(nullptr, waitFor("second"));
    EXPECT_EQ(1, CountLogged(log, CoroutineMessages::kOperationYieldedTwice));
    m_Frames.StepFrame();
    // The operation completes between frames, as the loading pipeline completes it.
    operation->SetState(AsyncOperation::kStateDone);
    operation->InvokeCompletionCallback();
    m_Frames.StepFrame();
    EXPECT_EQ((Entries{"first@0:-", "before@0:-", "second@0:-", "before@0:-", "Update@1:51", "after@1:53", "LateUpdate@1:63",
                       "after@1:84", "Update@2:51", "LateUpdate@2:63"}),
              Stamped(TakeJournal()));
    EXPECT_EQ(1, operation->GetReferenceCount());
    EXPECT_EQ(0, CountCoroutines(*behaviour));
    operation->Release();
}

// --- Stopping -----------------------------------------------------------------------------------

TEST_F(CoroutineTest, StopByNameCancelsTheWaitsOfThatNameAndStopsTheOldestListedOne)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    auto startNamed = [&](const char* name) {
        ScriptingObjectPtr nameString = ScriptingStringNew(name);
        return CallManaged(behaviour->GetInstance(), "StartNamed", 2,
                           [&](ManagedArgumentList& arguments) {
                               arguments.AddManagedString(nameString);
                               arguments.AddNull();
                           },
                           nullptr);
    };
    const size_t callsBefore = m_Frames.GetDelayedCalls().GetCallCount();
    // The older one waits a second, the newer one on a nested child; one more runs from an enumerator.
    EXPECT_NE(nullptr, startNamed("Named"));
    CallStatic("SetNamedNests", 1, [](ManagedArgumentList& arguments) { arguments.AddBoolean(true); });
    EXPECT_NE(nullptr, startNamed("Named"));
    EXPECT_NE(nullptr, StartRoutine(*behaviour, Frames(*behaviour, "Named", 1)));
    EXPECT_EQ(4, CountCoroutines(*behaviour));
    EXPECT_EQ(callsBefore + 3, m_Frames.GetDelayedCalls().GetCallCount());

    ScriptingObjectPtr name = ScriptingStringNew("Named");
    CallManaged(behaviour->GetInstance(), "StopNamed", 1, [&](ManagedArgumentList& arguments) { arguments.AddManagedString(name); },
                nullptr);
    // The second's wait is cancelled; the walk stops the nested one; the child and the enumerator's
    // coroutine (whose own name is no method's) go on.
    EXPECT_EQ(callsBefore + 2, m_Frames.GetDelayedCalls().GetCallCount());
    EXPECT_EQ(2, CountCoroutines(*behaviour));
    Journal().clear();
    m_Frames.StepFrames(60);
    Entries stamped = Stamped(TakeJournal());
    Entries scripts;
    for (const std::string& entry : stamped)
    {
        if (entry.rfind("Update", 0) != 0 && entry.rfind("LateUpdate", 0) != 0)
            scripts.push_back(entry);
    }
    EXPECT_EQ((Entries{"Named-end@1:53", "inner-end@2:53"}), scripts);
    EXPECT_EQ(0, CountCoroutines(*behaviour));
}

TEST_F(CoroutineTest, StoppingAWaiterLeavesTheCoroutineItWaitedOnRunning)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    ScriptingObjectPtr awaited = StartRoutine(*behaviour, Frames(*behaviour, "frames", 2));
    ScriptingObjectPtr waiter = StartRoutine(*behaviour, Routine(*behaviour, "WaitOn", 2, [&](ManagedArgumentList& arguments) {
        arguments.AddString("waiter");
        arguments.AddObject(awaited);
    }));
    ASSERT_NE(nullptr, waiter);
    CallManaged(behaviour->GetInstance(), "StopHandle", 1, [&](ManagedArgumentList& arguments) { arguments.AddObject(waiter); },
                nullptr);
    EXPECT_EQ(nullptr, GetCoroutineOfManagedObject(awaited)->m_ContinueWhenFinished);
    EXPECT_EQ(1, CountCoroutines(*behaviour));
    // Another may wait on it now, without the waiting message.
    LogCapture log;
    EXPECT_NE(nullptr, StartRoutine(*behaviour, Routine(*behaviour, "WaitOn", 2, [&](ManagedArgumentList& arguments) {
        arguments.AddString("next");
        arguments.AddObject(awaited);
    })));
    EXPECT_EQ(0, CountLogged(log, CoroutineMessages::kAlreadyWaiting));
    m_Frames.StepFrames(3);
    EXPECT_EQ((Entries{"frames0@0:-", "waiter-waits@0:-", "next-waits@0:-", "Update@1:51", "frames1@1:53", "LateUpdate@1:63",
                       "Update@2:51", "frames-end@2:53", "next-resumed@2:53", "LateUpdate@2:63", "Update@3:51",
                       "LateUpdate@3:63"}),
              Stamped(TakeJournal()));
}

TEST_F(CoroutineTest, StoppingAParentAlsoCancelsItsNestedChildsWait)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    ScriptingObjectPtr child = Routine(*behaviour, "Child", 2, [](ManagedArgumentList& arguments) {
        arguments.AddString("child");
        arguments.AddInt(2);
    });
    ScriptingObjectPtr parent = StartRoutine(*behaviour, Routine(*behaviour, "YieldValue", 1, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(child);
    }));
    ASSERT_NE(nullptr, parent);
    EXPECT_EQ(2, CountCoroutines(*behaviour));
    const size_t callsBefore = m_Frames.GetDelayedCalls().GetCallCount();
    CallManaged(behaviour->GetInstance(), "StopHandle", 1, [&](ManagedArgumentList& arguments) { arguments.AddObject(parent); },
                nullptr);
    EXPECT_EQ(callsBefore - 1, m_Frames.GetDelayedCalls().GetCallCount());
    EXPECT_EQ(0, CountCoroutines(*behaviour));
    m_Frames.StepFrames(3);
    EXPECT_EQ((Entries{"before@0:-", "child-begin@0:-", "Update@1:51", "LateUpdate@1:63", "Update@2:51", "LateUpdate@2:63",
                       "Update@3:51", "LateUpdate@3:63"}),
              Stamped(TakeJournal()));
}

TEST_F(CoroutineTest, StopAllAndDeactivationEmptyTheListButDisablingDoesNot)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    auto startThree = [&]() {
        for (const char* name : {"x", "y", "z"})
            StartRoutine(*behaviour, Frames(*behaviour, name, 5));
    };
    const size_t callsBefore = m_Frames.GetDelayedCalls().GetCallCount();
    startThree();
    EXPECT_EQ(3, CountCoroutines(*behaviour));
    CallManaged(behaviour->GetInstance(), "StopAll", 0, [](ManagedArgumentList&) {}, nullptr);
    EXPECT_EQ(0, CountCoroutines(*behaviour));
    EXPECT_EQ(callsBefore, m_Frames.GetDelayedCalls().GetCallCount());

    startThree();
    behaviour->SetEnabled(false);
    EXPECT_EQ(3, CountCoroutines(*behaviour));
    behaviour->SetEnabled(true);
    behaviour->GetGameObject()->SetActive(false);
    EXPECT_EQ(0, CountCoroutines(*behaviour));
    EXPECT_EQ(callsBefore, m_Frames.GetDelayedCalls().GetCallCount());
    Journal().clear();
    m_Frames.StepFrames(2);
    EXPECT_EQ(Entries{}, Stamped(TakeJournal()));
}

// --- Starting -----------------------------------------------------------------------------------

TEST_F(CoroutineTest, StartingOnAnInactiveGameObjectLogsTheErrorAndGivesNothing)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    ScriptingObjectPtr routine = Frames(*behaviour, "frames", 1);
    behaviour->GetGameObject()->SetActive(false);
    LogCapture log;
    EXPECT_EQ(nullptr, StartRoutine(*behaviour, routine));
    ScriptingObjectPtr name = ScriptingStringNew("Named");
    EXPECT_EQ(nullptr, CallManaged(behaviour->GetInstance(), "StartNamed", 2,
                                   [&](ManagedArgumentList& arguments) {
                                       arguments.AddManagedString(name);
                                       arguments.AddNull();
                                   },
                                   nullptr));
    EXPECT_EQ(1, log.Count("Coroutine couldn't be started because the the game object 'Yielder' is inactive!"));
    EXPECT_EQ(1, log.Count("Coroutine 'Named' couldn't be started because the the game object 'Yielder' is inactive!"));
    EXPECT_EQ(Entries{}, TakeJournal());
    EXPECT_EQ(0, CountCoroutines(*behaviour));
}

TEST_F(CoroutineTest, StartByNameRunsPlainMethodsOnceAndConvertsItsArgument)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    LogCapture log;
    EXPECT_EQ(nullptr, behaviour->StartCoroutineByName("PlainMethod", nullptr));
    // A coroutine that ends in its first step hands back nothing either.
    EXPECT_EQ(nullptr, behaviour->StartCoroutineByName("Finishing", nullptr));
    EXPECT_EQ(0, CountCoroutines(*behaviour));
    EXPECT_EQ(nullptr, behaviour->StartCoroutineByName("Missing", nullptr));
    EXPECT_EQ(1, log.Count("Coroutine 'Missing' couldn't be started!"));
    float value = 2.9f;
    ScriptingObjectPtr boxed = ScriptingBoxValue(GetScriptClassRegistry()->m_CommonClasses.single, &value);
    Coroutine* coroutine = behaviour->StartCoroutineByName("NamedWithArgument", boxed);
    ASSERT_NE(nullptr, coroutine);
    EXPECT_FALSE(coroutine->m_CoroutineMethod.IsNull());
    EXPECT_STREQ("NamedWithArgument", ScriptingMethodGetName(coroutine->m_CoroutineMethod));
    m_Frames.StepFrame();
    EXPECT_EQ((Entries{"plain@0:-", "finished@0:-", "argument=2@0:-", "Update@1:51", "argument-end@1:53", "LateUpdate@1:63"}),
              Stamped(TakeJournal()));
    EXPECT_EQ(0, CountCoroutines(*behaviour));
}

// --- Bindings -----------------------------------------------------------------------------------

struct BindingCase
{
    const char* what;
    // The method of the yielder called, on which managed `this`.
    const char* method;
    enum Self { kValid, kDetached, kNotABehaviour } self;
    enum Argument { kNone, kNullObject, kRoutine, kNullString, kName, kClearedHandle, kHandle } argument;
    // The exception's class and message; null when none is raised.
    const char* expected;
};

TEST_F(CoroutineTest, TheBindingsCheckTheArgumentThenSelfThenTheBehaviourKind)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    GameObject* other = MakeGameObject("Other");
    ScriptingObjectPtr detached = ScriptingObjectNew(m_Class);
    ScriptingObjectPtr notABehaviour = ScriptingObjectNew(m_Class);
    SetScriptingObjectNativePointer(notABehaviour, other);
    ScriptingObjectPtr handle = StartRoutine(*behaviour, Frames(*behaviour, "frames", 3));
    ASSERT_NE(nullptr, handle);
    ScriptingObjectPtr cleared = ScriptingObjectNew(GetCoreManagedClasses().coroutine);

    const BindingCase cases[] = {
        {"null routine", "StartRoutine", BindingCase::kValid, BindingCase::kNullObject, "NullReferenceException: (null)"},
        {"null routine before self", "StartRoutine", BindingCase::kDetached, BindingCase::kNullObject, "NullReferenceException: (null)"},
        {"detached self", "StartRoutine", BindingCase::kDetached, BindingCase::kRoutine, "NullReferenceException"},
        {"start on another kind", "StartRoutine", BindingCase::kNotABehaviour, BindingCase::kRoutine,
         "ArgumentException: Coroutines can only be started from a MonoBehaviour"},
        {"null name before self", "StartNamed", BindingCase::kDetached, BindingCase::kNullString, "NullReferenceException: (null)"},
        {"named start on another kind", "StartNamed", BindingCase::kNotABehaviour, BindingCase::kName,
         "ArgumentException: Coroutines can only be started from a MonoBehaviour"},
        {"null name stops nothing", "StopNamed", BindingCase::kValid, BindingCase::kNullString, nullptr},
        {"stop by name on detached self", "StopNamed", BindingCase::kDetached, BindingCase::kName, "NullReferenceException"},
        {"stop by name does no kind check", "StopNamed", BindingCase::kNotABehaviour, BindingCase::kName, nullptr},
        {"null enumerator", "StopRoutine", BindingCase::kDetached, BindingCase::kNullObject, "NullReferenceException: (null)"},
        {"stop by enumerator on another kind", "StopRoutine", BindingCase::kNotABehaviour, BindingCase::kRoutine,
         "ArgumentException: Coroutines can only be stopped on a MonoBehaviour"},
        {"handle without record", "StopHandle", BindingCase::kValid, BindingCase::kClearedHandle, "NullReferenceException: (null)"},
        {"stop by handle on another kind", "StopHandle", BindingCase::kNotABehaviour, BindingCase::kHandle,
         "ArgumentException: Coroutines can only be stopped on a MonoBehaviour"},
        {"stop all on detached self", "StopAll", BindingCase::kDetached, BindingCase::kNone, "NullReferenceException"},
        {"stop all does no kind check", "StopAll", BindingCase::kNotABehaviour, BindingCase::kNone, nullptr},
    };
    for (const BindingCase& bindingCase : cases)
    {
        SCOPED_TRACE(bindingCase.what);
        ScriptingObjectPtr self = bindingCase.self == BindingCase::kValid      ? behaviour->GetInstance()
                                  : bindingCase.self == BindingCase::kDetached ? detached
                                                                               : notABehaviour;
        const bool named = std::strcmp(bindingCase.method, "StartNamed") == 0;
        const int count = bindingCase.argument == BindingCase::kNone ? 0 : named ? 2 : 1;
        ScriptingObjectPtr exception = nullptr;
        CallManaged(self, bindingCase.method, count,
                    [&](ManagedArgumentList& arguments) {
                        switch (bindingCase.argument)
                        {
                        case BindingCase::kNone: break;
                        case BindingCase::kNullObject:
                        case BindingCase::kNullString: arguments.AddNull(); break;
                        case BindingCase::kRoutine: arguments.AddObject(Frames(*behaviour, "never", 1)); break;
                        case BindingCase::kName: arguments.AddManagedString(ScriptingStringNew("Named")); break;
                        case BindingCase::kClearedHandle: arguments.AddObject(cleared); break;
                        case BindingCase::kHandle: arguments.AddObject(handle); break;
                        }
                        if (named)
                            arguments.AddNull();
                    },
                    &exception);
        if (bindingCase.expected == nullptr)
            EXPECT_EQ(nullptr, exception);
        else
            EXPECT_EQ(bindingCase.expected, MessageOf(exception));
    }
    // Nothing the refused calls asked for happened: only the handle's coroutine runs.
    EXPECT_EQ(1, CountCoroutines(*behaviour));
    Entries journal = TakeJournal();
    for (const std::string& entry : journal)
        EXPECT_EQ(std::string::npos, entry.find("never0")) << entry;
}

// --- Release by the managed object --------------------------------------------------------------

TEST_F(CoroutineTest, AReleaseOffTheMainThreadWaitsForTheNextDelayedCallPass)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    ScriptingObjectPtr handle = StartRoutine(*behaviour, Frames(*behaviour, "frames", 3));
    ASSERT_NE(nullptr, handle);
    Coroutine* record = GetCoroutineOfManagedObject(handle);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(1, record->m_IsReferencedByMono);
    // The finalizer's thread: the count is no atomic, so the record is not touched there.
    std::thread finalizer([handle]() { GetCoroutineBindingFunctions().releaseCoroutine(handle); });
    finalizer.join();
    EXPECT_EQ(nullptr, GetCoroutineOfManagedObject(handle));
    EXPECT_EQ(1, record->m_IsReferencedByMono);
    m_Frames.GetDelayedCalls().Update(DelayedCallEndOfFramePass);
    // Still running: the record only forgets its managed object, and ends with its last step.
    EXPECT_EQ(0, record->m_IsReferencedByMono);
    EXPECT_EQ(1, CountCoroutines(*behaviour));
    m_Frames.StepFrames(3);
    EXPECT_EQ(0, CountCoroutines(*behaviour));
}

// A record that ended while its managed object still held it is freed by the release without a word:
// only a record still in its behaviour's list is an error.
TEST_F(CoroutineTest, ReleasingAnEndedRecordFreesItWithoutAnError)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    ScriptingObjectPtr handle = StartRoutine(*behaviour, Frames(*behaviour, "frames", 3));
    ASSERT_NE(nullptr, handle);
    Coroutine* record = GetCoroutineOfManagedObject(handle);
    ASSERT_NE(nullptr, record);
    m_Frames.StepFrames(3);
    ASSERT_EQ(0, CountCoroutines(*behaviour));
    ASSERT_EQ(1, record->m_IsReferencedByMono);
    LogCapture log;
    GetCoroutineBindingFunctions().releaseCoroutine(handle);
    EXPECT_EQ(nullptr, GetCoroutineOfManagedObject(handle));
    EXPECT_EQ(0, CountLogged(log, CoroutineMessages::kReleasedWhileListed));
    EXPECT_TRUE(log.Entries().empty());
}

// --- Safety of the record's owner ---------------------------------------------------------------

TEST_F(CoroutineTest, StoppingARecordWhoseWaitHeldItsLastReferenceLeavesNothingBehind)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    // Started natively: no managed object keeps the record's memory.
    Coroutine* record = behaviour->StartCoroutineByName("Named", nullptr);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(0, record->m_IsReferencedByMono);
    const size_t callsBefore = m_Frames.GetDelayedCalls().GetCallCount();
    behaviour->StopCoroutine(record);
    EXPECT_EQ(callsBefore - 1, m_Frames.GetDelayedCalls().GetCallCount());
    EXPECT_EQ(0, CountCoroutines(*behaviour));
    m_Frames.StepFrames(60);
    for (const std::string& entry : TakeJournal())
        EXPECT_NE("named-end", entry);
}

TEST_F(CoroutineTest, DestroyingABehaviourStopsTheCoroutinesItHeldWhileInactive)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    GameObject* gameObject = behaviour->GetGameObject();
    gameObject->SetActive(false);
    // A native start asks nothing of the game object's state.
    ASSERT_NE(nullptr, behaviour->StartCoroutineFromEnumeratorRecord(Frames(*behaviour, "frames", 3), ScriptingMethod()));
    EXPECT_EQ(1, CountCoroutines(*behaviour));
    const size_t callsBefore = m_Frames.GetDelayedCalls().GetCallCount();
    DestroyObjectWithRules(gameObject, false);
    EXPECT_EQ(callsBefore - 1, m_Frames.GetDelayedCalls().GetCallCount());
    m_Frames.StepFrames(4);
    EXPECT_EQ((Entries{"frames0"}), Entries(1, TakeJournal().front()));
}

TEST_F(CoroutineTest, ADelayedStartAfterTheInstanceWasReleasedDoesNothing)
{
    GameObject* gameObject = MakeGameObject("Starter");
    MonoBehaviour* behaviour = AddBehaviour(*gameObject, "Lifecycle");
    ASSERT_NE(nullptr, behaviour);
    // An assembly reload lets go of the instance without cancelling the delayed Start.
    behaviour->ReleaseInstance();
    Journal().clear();
    m_Frames.StepFrames(2);
    EXPECT_FALSE(behaviour->DidStart());
    EXPECT_EQ(Entries{}, Stamped(TakeJournal()));
}

TEST_F(CoroutineTest, TheCollectorsFinalizerLetsGoOfTheRecordThroughTheNextPass)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    ScriptingObjectPtr routine = Frames(*behaviour, "frames", 100);
    CallManaged(behaviour->GetInstance(), "StartAndForget", 2,
                [&](ManagedArgumentList& arguments) {
                    arguments.AddObject(routine);
                    arguments.AddInt(2000);
                },
                nullptr);
    routine = nullptr;
    const CoroutineListLink& head = behaviour->GetCoroutineList();
    ASSERT_FALSE(head.IsEmpty());
    Coroutine* record = static_cast<Coroutine*>(head.next);
    ASSERT_EQ(1, record->m_IsReferencedByMono);
    // The handle is unreachable; a conservative scan may still see it once, so a few rounds are given.
    for (int round = 0; round < 5 && record->m_IsReferencedByMono != 0; ++round)
    {
        CallStatic("CollectAndFinalize", 0, [](ManagedArgumentList&) {});
        // The finalizer ran on the collector's thread: nothing was changed there.
        m_Frames.GetDelayedCalls().Update(DelayedCallEndOfFramePass);
    }
    EXPECT_EQ(0, record->m_IsReferencedByMono);
    EXPECT_EQ(1, CountCoroutines(*behaviour));
}

TEST_F(CoroutineTest, AScriptableObjectCannotStartACoroutineAndNamesItselfInTheError)
{
    MonoBehaviour* yielder = AddYielder(nullptr);
    ASSERT_NE(nullptr, yielder);
    MonoBehaviour* asset = static_cast<MonoBehaviour*>(
        Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, asset);
    asset->SetScriptFromClass(BehaviourClass("Asset"), nullptr);
    asset->SetName("Settings");
    LogCapture log;
    EXPECT_EQ(nullptr, asset->StartCoroutineManaged(Frames(*yielder, "frames", 1)));
    EXPECT_EQ(nullptr, asset->StartCoroutineByName("Named", nullptr));
    EXPECT_EQ(1, log.Count("Coroutine couldn't be started because the the game object 'Settings' is inactive!"));
    EXPECT_EQ(1, log.Count("Coroutine 'Named' couldn't be started because the the game object 'Settings' is inactive!"));
    EXPECT_EQ(0, CountCoroutines(*asset));
    DestroyObjectWithRules(asset, false);
}

TEST_F(CoroutineTest, ACoroutineStoppedInTheStepItsOperationResumedReleasesTheWaitOnce)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    ManualOperation* operation = ZANTH_NEW(ManualOperation, kMemTest)();
    ScriptingObjectPtr managed = ScriptingObjectNew(GetCoreManagedClasses().asyncOperation);
    ASSERT_NE(nullptr, managed);
    std::memcpy(reinterpret_cast<char*>(managed) + GetScriptingObjectLayout().headerSize, &operation, sizeof(operation));
    ScriptingObjectPtr routine = Routine(*behaviour, "WaitThenStopAll", 1,
                                         [&](ManagedArgumentList& arguments) { arguments.AddObject(managed); });
    // Started natively: nothing but its references keeps the record.
    ASSERT_NE(nullptr, behaviour->StartCoroutineFromEnumeratorRecord(routine, ScriptingMethod()));
    EXPECT_EQ(2, operation->GetReferenceCount());
    operation->SetState(AsyncOperation::kStateDone);
    operation->InvokeCompletionCallback();
    EXPECT_EQ(1, operation->GetReferenceCount());
    EXPECT_EQ(0, CountCoroutines(*behaviour));
    m_Frames.StepFrames(2);
    Entries scripts;
    for (const std::string& entry : TakeJournal())
        if (entry[0] != '@' && entry != "Update" && entry != "LateUpdate")
            scripts.push_back(entry);
    EXPECT_EQ((Entries{"stopped"}), scripts);
    operation->Release();
}

// --- Downloads ----------------------------------------------------------------------------------

// The web module as coroutines reach it: downloads are records of the test, each poll a real
// repeating delayed call of the owner that resumes the waiter once its download is done.
struct FakeDownload
{
    bool done = false;
    int references = 0;
};

struct FakeDownloadWait
{
    FakeDownload* download;
    DelayedCallback callback;
    void* userData;
    DelayedCallCleanup cleanup;
};

struct FakeDownloads
{
    ScriptingObjectPtr managed = nullptr;
    FakeDownload download;
};

FakeDownloads& Downloads()
{
    static FakeDownloads downloads;
    return downloads;
}

WWW* FakeGetDownload(ScriptingObjectPtr www)
{
    return www != nullptr && www == Downloads().managed ? reinterpret_cast<WWW*>(&Downloads().download) : nullptr;
}

bool IsThisWait(void* userData, void* data)
{
    return userData == data;
}

int PollFakeDownload(Object* owner, void* userData)
{
    FakeDownloadWait* wait = static_cast<FakeDownloadWait*>(userData);
    if (!wait->download->done)
        return 0;
    const int ownerID = owner->GetInstanceID();
    wait->callback(owner, wait->userData);
    GetDelayedCallManager()->CancelCall(ownerID, &PollFakeDownload, &IsThisWait, wait);
    return 0;
}

int ReleaseFakeDownloadWait(void* userData)
{
    FakeDownloadWait* wait = static_cast<FakeDownloadWait*>(userData);
    wait->download->references--;
    const DelayedCallCleanup cleanup = wait->cleanup;
    void* waiter = wait->userData;
    delete wait;
    return cleanup(waiter);
}

void FakeCallWhenDone(WWW& download, DelayedCallback callback, Object& owner, void* userData, DelayedCallCleanup cleanup)
{
    FakeDownload* fake = reinterpret_cast<FakeDownload*>(&download);
    fake->references++;
    FakeDownloadWait* wait = new FakeDownloadWait{fake, callback, userData, cleanup};
    GetDelayedCallManager()->ScheduleCall(&PollFakeDownload, owner.GetInstanceID(), 0.0f, wait, -1.0f, &ReleaseFakeDownloadWait,
                                          kCoroutineWaitNextFrame);
}

class CoroutineDownloadTest : public CoroutineTest
{
protected:
    void SetUp() override
    {
        CoroutineTest::SetUp();
        Downloads() = FakeDownloads();
        ASSERT_NE(nullptr, GetCoreManagedClasses().www);
        Downloads().managed = ScriptingObjectNew(GetCoreManagedClasses().www);
        ASSERT_NE(nullptr, Downloads().managed);
        SetCoroutineDownloadFunctions(CoroutineDownloadFunctions{&FakeGetDownload, &FakeCallWhenDone, &PollFakeDownload});
    }
    void TearDown() override
    {
        CoroutineTest::TearDown();
        SetCoroutineDownloadFunctions(CoroutineDownloadFunctions{nullptr, nullptr, nullptr});
        Downloads() = FakeDownloads();
    }

    ScriptingObjectPtr WaitForDownload(MonoBehaviour& behaviour, ScriptingObjectPtr www)
    {
        ScriptingObjectPtr routine =
            Routine(behaviour, "YieldValue", 1, [&](ManagedArgumentList& arguments) { arguments.AddObject(www); });
        return StartRoutine(behaviour, routine);
    }
};

TEST_F(CoroutineDownloadTest, ADownloadResumesItsWaiterAtTheFirstFramePassAfterItIsDone)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    EXPECT_NE(nullptr, WaitForDownload(*behaviour, Downloads().managed));
    EXPECT_EQ(1, Downloads().download.references);
    m_Frames.StepFrames(2);
    EXPECT_EQ(1, CountCoroutines(*behaviour));
    Downloads().download.done = true;
    m_Frames.StepFrame();
    EXPECT_EQ((Entries{"before@0:-", "Update@1:51", "LateUpdate@1:63", "Update@2:51", "LateUpdate@2:63", "Update@3:51",
                       "after@3:53", "LateUpdate@3:63"}),
              Stamped(TakeJournal()));
    EXPECT_EQ(0, Downloads().download.references);
    EXPECT_EQ(0, CountCoroutines(*behaviour));
}

TEST_F(CoroutineDownloadTest, AWWWWithoutADownloadOrWithoutTheWebModuleEndsTheCoroutine)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    ScriptingObjectPtr withoutDownload = ScriptingObjectNew(GetCoreManagedClasses().www);
    EXPECT_EQ(nullptr, WaitForDownload(*behaviour, withoutDownload));
    SetCoroutineDownloadFunctions(CoroutineDownloadFunctions{nullptr, nullptr, nullptr});
    EXPECT_EQ(nullptr, WaitForDownload(*behaviour, Downloads().managed));
    Downloads().download.done = true;
    m_Frames.StepFrames(2);
    EXPECT_EQ((Entries{"before@0:-", "before@0:-", "Update@1:51", "LateUpdate@1:63", "Update@2:51", "LateUpdate@2:63"}),
              Stamped(TakeJournal()));
    EXPECT_EQ(0, Downloads().download.references);
    EXPECT_EQ(0, CountCoroutines(*behaviour));
}

TEST_F(CoroutineDownloadTest, StopAllCancelsThePollButASingleStopLeavesItToFindTheRecordStopped)
{
    MonoBehaviour* behaviour = AddYielder(nullptr);
    ASSERT_NE(nullptr, behaviour);
    EXPECT_NE(nullptr, WaitForDownload(*behaviour, Downloads().managed));
    behaviour->StopAllCoroutines();
    EXPECT_EQ(0, Downloads().download.references);

    ScriptingObjectPtr managed = WaitForDownload(*behaviour, Downloads().managed);
    ASSERT_NE(nullptr, managed);
    EXPECT_EQ(1, Downloads().download.references);
    behaviour->StopCoroutine(GetCoroutineOfManagedObject(managed));
    EXPECT_EQ(1, Downloads().download.references);
    LogCapture log;
    Downloads().download.done = true;
    m_Frames.StepFrame();
    EXPECT_EQ(1, CountLogged(log, CoroutineMessages::kContinueFailure));
    EXPECT_EQ(0, Downloads().download.references);
    for (const std::string& entry : TakeJournal())
        EXPECT_NE("after", entry);
}
} // namespace
