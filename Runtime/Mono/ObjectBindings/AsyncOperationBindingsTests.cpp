#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ObjectBindings/SceneManagerBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

// Defined by the bindings (their generated declarations are not in a header).
void AsyncOperation_CUSTOM_InternalDestroy(ScriptingObject* self);

namespace
{
// Answers as the base does, but for the activation flag, which it keeps.
class ActivationKeepingOperation final : public AsyncOperation
{
public:
    ActivationKeepingOperation() : AsyncOperation(kMemTest) {}
    void Execute() override {}
    bool GetAllowSceneActivation() const override { return allow; }
    void SetAllowSceneActivation(bool value) override { allow = value; }
    bool allow = false;
};

// Only what every kind must supply: the base answers everything else.
class PlainOperation final : public AsyncOperation
{
public:
    PlainOperation() : AsyncOperation(kMemTest) {}
    void Execute() override {}
};

// The test keeps its own reference to every operation (released in TearDown), so that one given
// back too often shows as a count below it, never as a freed operation. The wrappers' references
// are given back when the collector finalizes them.
class AsyncOperationBindingsTest : public ObjectBindingTest
{
protected:
    void TearDown() override
    {
        for (AsyncOperation* operation : m_Operations)
            operation->Release();
        ObjectBindingTest::TearDown();
    }

    template<class Operation>
    Operation* Make()
    {
        Operation* operation = ZANTH_NEW(Operation, kMemTest)();
        m_Operations.push_back(operation);
        return operation;
    }

    // A wrapper holding a reference of its own, as the bindings that start loading hand it out.
    ScriptingObjectPtr Wrap(AsyncOperation* operation)
    {
        operation->Retain();
        return NewManagedAsyncOperation(operation, GetCoreManagedClasses().asyncOperation);
    }

    static std::string Call(const char* method, ScriptingObjectPtr wrapper)
    {
        return CallTestString("AsyncOperationChecks", method, 1,
                              [wrapper](ManagedArgumentList& arguments) { arguments.AddObject(wrapper); });
    }
    static std::string CallInt(const char* method, ScriptingObjectPtr wrapper, int32_t value)
    {
        return CallTestString("AsyncOperationChecks", method, 2, [wrapper, value](ManagedArgumentList& arguments) {
            arguments.AddObject(wrapper);
            arguments.AddInt(value);
        });
    }
    static std::string CallBool(const char* method, ScriptingObjectPtr wrapper, bool value)
    {
        return CallTestString("AsyncOperationChecks", method, 2, [wrapper, value](ManagedArgumentList& arguments) {
            arguments.AddObject(wrapper);
            arguments.AddBoolean(value);
        });
    }
    static void Destroy(ScriptingObjectPtr wrapper, int32_t times)
    {
        CallTestStatic("AsyncOperationChecks", "Destroy", 2, [wrapper, times](ManagedArgumentList& arguments) {
            arguments.AddObject(wrapper);
            arguments.AddInt(times);
        });
    }

    static void Listen(ScriptingObjectPtr wrapper, const char* name, bool nested)
    {
        CallTestStatic("AsyncOperationChecks", "Listen", 3, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(wrapper);
            arguments.AddString(name);
            arguments.AddBoolean(nested);
        });
    }
    static std::string TakeCompletions()
    {
        return CallTestString("AsyncOperationChecks", "TakeCompletions", 0, [](ManagedArgumentList&) {});
    }

    std::vector<AsyncOperation*> m_Operations;
};

// The natives and the coroutine that yields an operation read its pointer as the wrapper's first
// field; a field the managed class declared before it would be taken for the operation (and given
// back as one), a handler list the collector then finds broken.
TEST_F(AsyncOperationBindingsTest, TheOperationPointerIsTheWrappersFirstField)
{
    ScriptingClassPtr klass = GetCoreManagedClasses().asyncOperation;
    ASSERT_NE(nullptr, klass);
    ScriptingFieldPtr pointer = ScriptingClassGetFieldByName(klass, "m_Ptr");
    ASSERT_NE(nullptr, pointer);
    EXPECT_EQ(GetScriptingObjectLayout().headerSize, ScriptingFieldGetOffset(pointer));
}

TEST_F(AsyncOperationBindingsTest, QueriesAnswerTheOperationsState)
{
    PlainOperation* operation = Make<PlainOperation>();
    ScriptingObjectPtr wrapper = Wrap(operation);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ("False|0|0|True", Call("Describe", wrapper));

    operation->SetState(AsyncOperation::kStateExecuted);
    operation->SetProgress(0.25f);
    operation->SetPriority(7);
    EXPECT_EQ("False|0.25|7|True", Call("Describe", wrapper));

    operation->SetState(AsyncOperation::kStateDone);
    operation->SetProgress(1.0f);
    EXPECT_EQ("True|1|7|True", Call("Describe", wrapper));
}

TEST_F(AsyncOperationBindingsTest, TheActivationFlagReachesTheOperationAsItsKindKeepsIt)
{
    // The base ignores the flag.
    ScriptingObjectPtr plain = Wrap(Make<PlainOperation>());
    EXPECT_EQ("True", CallBool("SetAllowSceneActivation", plain, false));

    ActivationKeepingOperation* keeping = Make<ActivationKeepingOperation>();
    ScriptingObjectPtr wrapper = Wrap(keeping);
    EXPECT_EQ("True", CallBool("SetAllowSceneActivation", wrapper, true));
    EXPECT_TRUE(keeping->allow);
    EXPECT_EQ("False", CallBool("SetAllowSceneActivation", wrapper, false));
    EXPECT_FALSE(keeping->allow);
}

TEST_F(AsyncOperationBindingsTest, ANegativePriorityLogsAndStoresZero)
{
    struct Row
    {
        int32_t value;
        const char* read;
        int32_t stored;
        bool logged;
    };
    const Row rows[] = {
        {3, "3", 3, false},
        {0, "0", 0, false},
        {-5, "0", 0, true},
        {INT_MIN, "0", 0, true},
        {INT_MAX, "2147483647", INT_MAX, false},
    };
    PlainOperation* operation = Make<PlainOperation>();
    ScriptingObjectPtr wrapper = Wrap(operation);
    for (const Row& row : rows)
    {
        operation->SetPriority(11);
        LogCapture capture;
        EXPECT_EQ(row.read, CallInt("SetPriority", wrapper, row.value)) << row.value;
        EXPECT_EQ(row.stored, operation->GetPriority()) << row.value;
        EXPECT_EQ(row.logged ? 1 : 0, capture.Count("Priority can't be set to negative value")) << row.value;
        EXPECT_EQ(row.logged ? 1u : 0u, capture.Entries().size()) << row.value;
    }
}

TEST_F(AsyncOperationBindingsTest, AWrapperWithoutAnOperationRaisesGetRefAndReleasesNothing)
{
    ScriptingObjectPtr empty = CallTestStatic("AsyncOperationChecks", "Empty", 0, [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, empty);
    const std::string raised = "NullReferenceException:GetRef";
    EXPECT_EQ(raised + "|" + raised + "|" + raised + "|" + raised, Call("Describe", empty));
    EXPECT_EQ(raised, CallBool("SetAllowSceneActivation", empty, true));
    {
        // The priority's error comes before the raise.
        LogCapture capture;
        EXPECT_EQ(raised, CallInt("SetPriority", empty, -5));
        EXPECT_EQ(1, capture.Count("Priority can't be set to negative value"));
    }
    Destroy(empty, 2);
    AsyncOperation_CUSTOM_InternalDestroy(nullptr);
}

TEST_F(AsyncOperationBindingsTest, DestroyGivesTheWrappersReferenceBackOnce)
{
    PlainOperation* operation = Make<PlainOperation>();
    ScriptingObjectPtr wrapper = Wrap(operation);
    ASSERT_EQ(2, operation->GetReferenceCount());
    Destroy(wrapper, 1);
    EXPECT_EQ(1, operation->GetReferenceCount());
    // Again (a finalizer run twice, a script by reflection): the reference is gone already, and the
    // wrapper raises instead of reading the operation.
    Destroy(wrapper, 2);
    EXPECT_EQ(1, operation->GetReferenceCount());
    EXPECT_EQ("NullReferenceException:GetRef|NullReferenceException:GetRef|NullReferenceException:GetRef|"
              "NullReferenceException:GetRef",
              Call("Describe", wrapper));
}

TEST_F(AsyncOperationBindingsTest, CollectedWrappersGiveTheirReferencesBack)
{
    const int32_t wrappers = 4;
    PlainOperation* operation = Make<PlainOperation>();
    for (int32_t i = 0; i < wrappers; ++i)
        operation->Retain();
    const uint64_t address = reinterpret_cast<uintptr_t>(static_cast<AsyncOperation*>(operation));
    CallTestStatic("AsyncOperationChecks", "WrapAndForget", 2, [address](ManagedArgumentList& arguments) {
        arguments.AddInt64(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32));
        arguments.AddInt(wrappers);
    });
    // A conservative scan may still see one once, so a few rounds are given.
    for (int round = 0; round < 5 && operation->GetReferenceCount() != 1; ++round)
        CallTestStatic("AsyncOperationChecks", "CollectAndFinalize", 0, [](ManagedArgumentList&) {});
    EXPECT_EQ(1, operation->GetReferenceCount());
}
// A handler added before the operation is done runs once, in the first frame whose check sees it
// done (among the behaviours' updates), and is handed the operation; one taken away never runs; one
// added once it is done runs at once, and so does one a handler adds. An operation still loading
// keeps its handlers meanwhile.
TEST_F(AsyncOperationBindingsTest, CompletedHandlersRunOnceWhenTheOperationIsDone)
{
    PlainOperation* first = Make<PlainOperation>();
    PlainOperation* second = Make<PlainOperation>();
    ScriptingObjectPtr firstWrapper = Wrap(first);
    ScriptingObjectPtr secondWrapper = Wrap(second);
    Listen(firstWrapper, "first", true);
    CallTestStatic("AsyncOperationChecks", "ListenRemovably", 2, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(firstWrapper);
        arguments.AddString("removed");
    });
    CallTestStatic("AsyncOperationChecks", "Unlisten", 1,
                   [&](ManagedArgumentList& arguments) { arguments.AddObject(firstWrapper); });
    Listen(secondWrapper, "second", false);
    m_Frames.StepFrames(2);
    EXPECT_EQ("", TakeCompletions());

    first->SetState(AsyncOperation::kStateDone);
    EXPECT_EQ("", TakeCompletions()) << "the check runs once a frame";
    m_Frames.StepFrame();
    EXPECT_EQ("first same done True|first inner same done True", TakeCompletions());
    m_Frames.StepFrames(2);
    EXPECT_EQ("", TakeCompletions()) << "each handler runs once";

    Listen(firstWrapper, "late", false);
    EXPECT_EQ("late same done True", TakeCompletions());

    second->SetState(AsyncOperation::kStateDone);
    m_Frames.StepFrame();
    EXPECT_EQ("second same done True", TakeCompletions());
    // The wrappers give their references back now rather than whenever the collector finds them.
    Destroy(firstWrapper, 1);
    Destroy(secondWrapper, 1);
}

// A wrapper without a native operation counts as done: its handler runs at once.
TEST_F(AsyncOperationBindingsTest, AHandlerOfAWrapperWithoutAnOperationRunsAtOnce)
{
    ScriptingObjectPtr empty = CallTestStatic("AsyncOperationChecks", "Empty", 0, [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, empty);
    Listen(empty, "empty", false);
    EXPECT_EQ("empty same done NullReferenceException:GetRef", TakeCompletions());
    m_Frames.StepFrame();
    EXPECT_EQ("", TakeCompletions());
}
} // namespace
