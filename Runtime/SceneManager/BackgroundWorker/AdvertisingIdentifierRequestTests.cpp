#include "Runtime/SceneManager/BackgroundWorker/AdvertisingIdentifierRequest.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A stand-in for the managed runtime: delegates are plain records, their class has one method
// "Invoke" of three parameters, strings are texts kept here, and invoking records the call (or
// throws for a delegate marked so).
struct FakeDelegate
{
    const char* name;
    bool throws;
    // Asked for the identifier again, from inside its own call.
    FakeDelegate* requestsAgain = nullptr;
};
AdvertisingIdentifierRequest* g_RequestForAgain = nullptr;

struct DelegateCall
{
    std::string delegate;
    std::string identifier;
    bool tracking;
    std::string message;
};

struct FakeScripting
{
    std::vector<DelegateCall> calls;
    std::deque<std::string> strings;
    int classQueries = 0;
};
FakeScripting* g_Fake = nullptr;

int g_DelegateClassStorage;
int g_InvokeMethodStorage;
int g_SignatureStorage;
int g_ExceptionStorage;
MonoClass* DelegateClass() { return reinterpret_cast<MonoClass*>(&g_DelegateClassStorage); }
MonoMethod* InvokeMethod() { return reinterpret_cast<MonoMethod*>(&g_InvokeMethodStorage); }

ScriptingObjectPtr AsManaged(FakeDelegate& delegate)
{
    return reinterpret_cast<ScriptingObjectPtr>(&delegate);
}

MonoMethod* FakeClassGetMethods(MonoClass* klass, void** iterator)
{
    if (klass != DelegateClass() || *iterator != nullptr)
        return nullptr;
    *iterator = InvokeMethod();
    return InvokeMethod();
}

ScriptingObjectPtr FakeRuntimeInvoke(MonoMethod* method, void* object, void** parameters, ScriptingObjectPtr* exception)
{
    EXPECT_EQ(InvokeMethod(), method);
    FakeDelegate* delegate = static_cast<FakeDelegate*>(object);
    g_Fake->calls.push_back(DelegateCall{delegate->name, *reinterpret_cast<std::string*>(parameters[0]),
                                         *static_cast<uint8_t*>(parameters[1]) != 0,
                                         *reinterpret_cast<std::string*>(parameters[2])});
    if (delegate->throws)
        *exception = reinterpret_cast<ScriptingObjectPtr>(&g_ExceptionStorage);
    if (delegate->requestsAgain != nullptr)
        g_RequestForAgain->RequestForScript(reinterpret_cast<ScriptingObjectPtr>(delegate->requestsAgain));
    return nullptr;
}

ScriptingObjectPtr FakeStringNew(const char* text)
{
    g_Fake->strings.emplace_back(text);
    return reinterpret_cast<ScriptingObjectPtr>(&g_Fake->strings.back());
}

void InstallFakeScripting()
{
    ScriptingRuntimeFunctionTable& runtime = GetScriptingRuntimeFunctionTable();
    runtime.mono_class_get_methods = &FakeClassGetMethods;
    runtime.mono_method_get_name = [](MonoMethod*) -> const char* { return "Invoke"; };
    runtime.mono_method_signature = [](MonoMethod*) {
        return reinterpret_cast<MonoMethodSignature*>(&g_SignatureStorage);
    };
    runtime.mono_signature_get_param_count = [](MonoMethodSignature*) -> uint32_t { return 3; };
    runtime.mono_signature_is_instance = [](MonoMethodSignature*) -> int32_t { return 1; };
    runtime.mono_class_get_parent = [](MonoClass*) -> MonoClass* { return nullptr; };
    runtime.mono_runtime_invoke = &FakeRuntimeInvoke;
    runtime.mono_string_new_wrapper = &FakeStringNew;
    GetScriptingObjectModelFunctions().ScriptingObjectGetClass = [](ScriptingObjectPtr) {
        ++g_Fake->classQueries;
        return DelegateClass();
    };
}

double g_Now = 0.0;
double TestClock()
{
    return g_Now;
}

// A native listener that records what it was told and on which thread.
class RecordingListener : public AdvertisingIdentifierListener
{
public:
    void OnAdvertisingIdentifier(AdvertisingIdentifierRequest& request, bool trackingEnabled,
                                 const InlineString* message) override
    {
        answers.push_back(std::string(request.GetIdentifier().c_str()) + "/" + (trackingEnabled ? "1" : "0") + "/" +
                          message->c_str());
        thread = CurrentThreadID();
        if (!answered)
        {
            answered = true;
            done.set_value();
        }
    }

    std::vector<std::string> answers;
    ThreadID thread = 0;
    bool answered = false;
    std::promise<void> done;
};

class AdvertisingIdentifierRequestTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The GC handle table and the process-wide record come from the runtime initialisation.
        ExecuteRuntimeInitializations();
        m_SavedRuntime = GetScriptingRuntimeFunctionTable();
        m_SavedScripting = GetScriptingObjectModelFunctions();
        g_Fake = &m_Fake;
        InstallFakeScripting();
        g_Now = 1000.0;
        m_Request.SetClock(&TestClock);
        // Leftovers of other tests' publishes are drained before this one starts.
        GetBackgroundWorker().RunMainThreadCallbacks();
    }
    void TearDown() override
    {
        GetBackgroundWorker().RunMainThreadCallbacks();
        GetScriptingRuntimeFunctionTable() = m_SavedRuntime;
        GetScriptingObjectModelFunctions() = m_SavedScripting;
        g_Fake = nullptr;
    }

    // Publishes as a platform source does, through the background worker, and waits until the
    // publish step ran: a result is last told to the native listeners, one of which waits here. The
    // previous result must not be fresh any more, or the waiting listener is answered at once.
    void PublishThroughWorker(const char* identifier, bool tracking, const char* message)
    {
        RecordingListener waiter;
        std::future<void> answered = waiter.done.get_future();
        const bool answers = identifier[0] != '\0';
        if (answers)
            m_Request.AddListener(&waiter);
        m_Request.SchedulePublish(identifier, tracking, message);
        if (answers)
            answered.wait();
        else
            while (m_Request.IsPublishScheduled())
                std::this_thread::yield();
    }

    std::vector<std::string> CalledDelegates() const
    {
        std::vector<std::string> names;
        for (const DelegateCall& call : m_Fake.calls)
            names.push_back(call.delegate);
        return names;
    }

    FakeScripting m_Fake;
    ScriptingRuntimeFunctionTable m_SavedRuntime;
    ScriptingObjectModelFunctions m_SavedScripting;
    AdvertisingIdentifierRequest m_Request;
};

TEST_F(AdvertisingIdentifierRequestTest, WithoutAPublishedResultARequestWaitsAndAnswersFalse)
{
    FakeDelegate script = {"script", false};
    EXPECT_FALSE(m_Request.RequestForScript(AsManaged(script)));
    EXPECT_EQ(1u, m_Request.GetWaitingScriptCount());
    EXPECT_EQ(AdvertisingIdentifierRequest::kStateWaiting, m_Request.GetState());
    RecordingListener listener;
    EXPECT_FALSE(m_Request.AddListener(&listener));
    EXPECT_EQ(1u, m_Request.GetWaitingListenerCount());
    GetBackgroundWorker().RunMainThreadCallbacks();
    EXPECT_TRUE(m_Fake.calls.empty());
    EXPECT_TRUE(listener.answers.empty());
}

TEST_F(AdvertisingIdentifierRequestTest, WaitingDelegatesAreAnsweredInOrderAtTheNextDrainAndAThrowStopsNoOther)
{
    FakeDelegate first = {"first", true};
    FakeDelegate second = {"second", false};
    EXPECT_FALSE(m_Request.RequestForScript(AsManaged(first)));
    EXPECT_FALSE(m_Request.RequestForScript(AsManaged(second)));

    PublishThroughWorker("38400000-8cf0-11bd-b23e-10b96e40000d", true, "");
    // Published off the main thread: the delegates wait for the main thread's drain.
    EXPECT_TRUE(m_Fake.calls.empty());
    EXPECT_FALSE(m_Request.IsPublishScheduled());

    LogCapture log;
    GetBackgroundWorker().RunMainThreadCallbacks();
    ASSERT_EQ((std::vector<std::string>{"first", "second"}), CalledDelegates());
    for (const DelegateCall& call : m_Fake.calls)
    {
        EXPECT_EQ("38400000-8cf0-11bd-b23e-10b96e40000d", call.identifier);
        EXPECT_TRUE(call.tracking);
        EXPECT_EQ("", call.message);
    }
    // The first delegate's exception was logged as an exception entry, once.
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(0x20104u, log.Entries()[0].mode);
    EXPECT_EQ(0u, m_Request.GetWaitingScriptCount());
}

TEST_F(AdvertisingIdentifierRequestTest, AFreshResultAnswersDuringTheCallAndAStaleOneWaitsAgain)
{
    PublishThroughWorker("ad-1", false, "");
    GetBackgroundWorker().RunMainThreadCallbacks();

    g_Now += 60.0;
    FakeDelegate early = {"early", false};
    // Answered before the call returns; the publish left the state "waiting", so the answer is false.
    EXPECT_FALSE(m_Request.RequestForScript(AsManaged(early)));
    EXPECT_EQ((std::vector<std::string>{"early"}), CalledDelegates());
    EXPECT_EQ(0u, m_Request.GetWaitingScriptCount());
    RecordingListener listener;
    m_Request.AddListener(&listener);
    EXPECT_EQ((std::vector<std::string>{"ad-1/0/"}), listener.answers);
    EXPECT_EQ(0u, m_Request.GetWaitingListenerCount());

    // Exactly 120 seconds old is still fresh; 121 is not.
    g_Now += 60.0;
    FakeDelegate edge = {"edge", false};
    m_Request.RequestForScript(AsManaged(edge));
    EXPECT_EQ((std::vector<std::string>{"early", "edge"}), CalledDelegates());
    g_Now += 1.0;
    FakeDelegate late = {"late", false};
    EXPECT_FALSE(m_Request.RequestForScript(AsManaged(late)));
    EXPECT_EQ(1u, m_Request.GetWaitingScriptCount());
    GetBackgroundWorker().RunMainThreadCallbacks();
    EXPECT_EQ((std::vector<std::string>{"early", "edge"}), CalledDelegates());
}

TEST_F(AdvertisingIdentifierRequestTest, ADelegateThatAsksAgainDuringItsAnswerIsAnsweredOnceAndSoIsTheNewOne)
{
    PublishThroughWorker("ad-3", true, "");
    GetBackgroundWorker().RunMainThreadCallbacks();
    g_RequestForAgain = &m_Request;
    FakeDelegate later = {"later", false};
    FakeDelegate eager = {"eager", false, &later};
    m_Request.RequestForScript(AsManaged(eager));
    EXPECT_EQ((std::vector<std::string>{"eager", "later"}), CalledDelegates());
    EXPECT_EQ(0u, m_Request.GetWaitingScriptCount());
    g_RequestForAgain = nullptr;
}

TEST_F(AdvertisingIdentifierRequestTest, NativeListenersAreAnsweredOnThePublishingThread)
{
    RecordingListener listener;
    EXPECT_FALSE(m_Request.AddListener(&listener));
    std::future<void> answered = listener.done.get_future();
    m_Request.SchedulePublish("ad-2", true, "lookup failed");
    answered.wait();
    EXPECT_EQ((std::vector<std::string>{"ad-2/1/lookup failed"}), listener.answers);
    EXPECT_FALSE(listener.thread == CurrentThreadID());
    EXPECT_EQ(AdvertisingIdentifierRequest::kStateWaiting, m_Request.GetState());
    EXPECT_EQ(0u, m_Request.GetWaitingListenerCount());
}

TEST_F(AdvertisingIdentifierRequestTest, APublishWithoutIdentifierAnswersNobodyAndLeavesNoResult)
{
    FakeDelegate script = {"script", false};
    m_Request.RequestForScript(AsManaged(script));
    RecordingListener listener;
    m_Request.AddListener(&listener);
    PublishThroughWorker("", true, "");
    GetBackgroundWorker().RunMainThreadCallbacks();
    EXPECT_TRUE(m_Fake.calls.empty());
    EXPECT_TRUE(listener.answers.empty());
    // No result to answer from: the next request waits too.
    FakeDelegate next = {"next", false};
    EXPECT_FALSE(m_Request.RequestForScript(AsManaged(next)));
    EXPECT_EQ(2u, m_Request.GetWaitingScriptCount());
    m_Request.RefusePublish();
    EXPECT_EQ(AdvertisingIdentifierRequest::kStateIdle, m_Request.GetState());
}

TEST_F(AdvertisingIdentifierRequestTest, TheProcessWideRecordComesFromTheRuntimeInitialisation)
{
    ASSERT_NE(nullptr, GetAdvertisingIdentifierRequest());
    EXPECT_EQ(AdvertisingIdentifierRequest::kStateIdle, GetAdvertisingIdentifierRequest()->GetState());
    EXPECT_FALSE(GetAdvertisingIdentifierRequest()->IsPublishScheduled());
}
}
