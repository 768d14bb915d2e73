#include "Runtime/SceneManager/BackgroundWorker/AdvertisingIdentifierRequest.h"

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ScriptingTestData;

// The script delegates are real managed delegates (ZanthTests.AdvertisingAnswers in the scripting
// tests' sources), answered by the scripting runtime this program loads.
namespace
{
// The request a delegate asks again, from inside its answer, through the binding below.
AdvertisingIdentifierRequest* g_RequestAskedAgain = nullptr;
}

// The natives of the scripting tests' bindings. Only the advertising request's is called here; the
// others only have to exist.
void ScriptingTests_RequestAdvertisingIdentifier(ScriptingObject* callback)
{
    ASSERT_NE(nullptr, g_RequestAskedAgain);
    g_RequestAskedAgain->RequestForScript(callback);
}
int32_t ScriptingTests_Add(int32_t a, int32_t b)
{
    return a + b;
}
void ScriptingTests_RaiseArgumentWithCopy(ScriptingObject*) {}
void ScriptingTests_RaiseLongZanthException(int32_t) {}
void ScriptingTests_RaiseEmptyNullReference() {}
ScriptingObject* ScriptingTests_PassIfNotNull(ScriptingObject* value)
{
    return value;
}
ScriptingObject* ScriptingTests_TraceNativeStack()
{
    return nullptr;
}
bool ScriptingTests_WaitWhileACollectionRuns()
{
    return false;
}

namespace
{
// Calls a static method of ZanthTests.AdvertisingAnswers with text (and object) arguments; a
// thrown exception fails the test.
ScriptingObjectPtr CallAnswers(const char* methodName, const char* text = nullptr, ScriptingObjectPtr object = nullptr)
{
    ManagedMethodCall call;
    call.Init(TestMethod("AdvertisingAnswers", methodName));
    if (text != nullptr)
        call.arguments.AddString(text);
    if (object != nullptr)
        call.arguments.AddObject(object);
    EXPECT_TRUE(call.Check()) << methodName;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    EXPECT_EQ(nullptr, exception) << methodName;
    return result;
}

// A delegate that records its answer under the name.
ScriptingObjectPtr RecordingDelegate(const char* name)
{
    return CallAnswers("Recording", name);
}
// The same, then throws.
ScriptingObjectPtr ThrowingDelegate(const char* name)
{
    return CallAnswers("Throwing", name);
}
// The same, then asks for the identifier again for `next`.
ScriptingObjectPtr AskingAgainDelegate(const char* name, ScriptingObjectPtr next)
{
    return CallAnswers("AskingAgain", name, next);
}

// What the delegates were told, in the order they ran: "name:identifier/tracking/message".
std::vector<std::string> RecordedAnswers()
{
    std::vector<std::string> answers;
    std::istringstream lines(ScriptingStringToUtf8(CallAnswers("Recorded")));
    for (std::string line; std::getline(lines, line);)
        answers.push_back(line);
    return answers;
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
        // The process-wide record comes from the runtime initialisation.
        ExecuteRuntimeInitializations();
        CallAnswers("Clear");
        g_Now = 1000.0;
        m_Request.SetClock(&TestClock);
        g_RequestAskedAgain = &m_Request;
        // Leftovers of other tests' publishes are drained before this one starts.
        GetBackgroundWorker().RunMainThreadCallbacks();
    }
    void TearDown() override
    {
        GetBackgroundWorker().RunMainThreadCallbacks();
        g_RequestAskedAgain = nullptr;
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

    AdvertisingIdentifierRequest m_Request;
};

TEST_F(AdvertisingIdentifierRequestTest, WithoutAPublishedResultARequestWaitsAndAnswersFalse)
{
    EXPECT_FALSE(m_Request.RequestForScript(RecordingDelegate("script")));
    EXPECT_EQ(1u, m_Request.GetWaitingScriptCount());
    EXPECT_EQ(AdvertisingIdentifierRequest::kStateWaiting, m_Request.GetState());
    RecordingListener listener;
    EXPECT_FALSE(m_Request.AddListener(&listener));
    EXPECT_EQ(1u, m_Request.GetWaitingListenerCount());
    GetBackgroundWorker().RunMainThreadCallbacks();
    EXPECT_TRUE(RecordedAnswers().empty());
    EXPECT_TRUE(listener.answers.empty());
}

TEST_F(AdvertisingIdentifierRequestTest, WaitingDelegatesAreAnsweredInOrderAtTheNextDrainAndAThrowStopsNoOther)
{
    EXPECT_FALSE(m_Request.RequestForScript(RecordingDelegate("first")));
    EXPECT_FALSE(m_Request.RequestForScript(ThrowingDelegate("thrower")));
    EXPECT_FALSE(m_Request.RequestForScript(RecordingDelegate("last")));

    PublishThroughWorker("38400000-8cf0-11bd-b23e-10b96e40000d", true, "");
    // Published off the main thread: the delegates wait for the main thread's drain.
    EXPECT_TRUE(RecordedAnswers().empty());
    EXPECT_FALSE(m_Request.IsPublishScheduled());
    EXPECT_EQ(3u, m_Request.GetWaitingScriptCount());

    QuietConsole quiet;
    DeliveredLogCapture delivered;
    GetBackgroundWorker().RunMainThreadCallbacks();
    EXPECT_EQ((std::vector<std::string>{"first:38400000-8cf0-11bd-b23e-10b96e40000d/1/",
                                        "thrower:38400000-8cf0-11bd-b23e-10b96e40000d/1/",
                                        "last:38400000-8cf0-11bd-b23e-10b96e40000d/1/"}),
              RecordedAnswers());
    // The thrower's exception was logged as an exception entry, once.
    ASSERT_EQ(1u, delivered.Entries().size());
    EXPECT_EQ(0x20104u, delivered.Entries()[0].mode);
    EXPECT_EQ(0u, delivered.Entries()[0].messageAndStackTrace.find("InvalidOperationException: thrown by thrower\n"))
        << delivered.Entries()[0].messageAndStackTrace;
    EXPECT_EQ(0u, m_Request.GetWaitingScriptCount());
}

TEST_F(AdvertisingIdentifierRequestTest, AFreshResultAnswersDuringTheCallAndAStaleOneWaitsAgain)
{
    PublishThroughWorker("ad-1", false, "");
    GetBackgroundWorker().RunMainThreadCallbacks();

    g_Now += 60.0;
    // Answered before the call returns; the publish left the state "waiting", so the answer is false.
    EXPECT_FALSE(m_Request.RequestForScript(RecordingDelegate("early")));
    EXPECT_EQ((std::vector<std::string>{"early:ad-1/0/"}), RecordedAnswers());
    EXPECT_EQ(0u, m_Request.GetWaitingScriptCount());
    RecordingListener listener;
    m_Request.AddListener(&listener);
    EXPECT_EQ((std::vector<std::string>{"ad-1/0/"}), listener.answers);
    EXPECT_EQ(0u, m_Request.GetWaitingListenerCount());

    // Exactly 120 seconds old is still fresh; 121 is not.
    g_Now += 60.0;
    m_Request.RequestForScript(RecordingDelegate("edge"));
    EXPECT_EQ((std::vector<std::string>{"early:ad-1/0/", "edge:ad-1/0/"}), RecordedAnswers());
    g_Now += 1.0;
    EXPECT_FALSE(m_Request.RequestForScript(RecordingDelegate("late")));
    EXPECT_EQ(1u, m_Request.GetWaitingScriptCount());
    GetBackgroundWorker().RunMainThreadCallbacks();
    EXPECT_EQ((std::vector<std::string>{"early:ad-1/0/", "edge:ad-1/0/"}), RecordedAnswers());
}

TEST_F(AdvertisingIdentifierRequestTest, ADelegateThatAsksAgainDuringItsAnswerIsAnsweredOnceAndSoIsTheNewOne)
{
    PublishThroughWorker("ad-3", true, "limited");
    GetBackgroundWorker().RunMainThreadCallbacks();
    ScriptingObjectPtr later = RecordingDelegate("later");
    m_Request.RequestForScript(AskingAgainDelegate("eager", later));
    EXPECT_EQ((std::vector<std::string>{"eager:ad-3/1/limited", "later:ad-3/1/limited"}), RecordedAnswers());
    EXPECT_EQ(0u, m_Request.GetWaitingScriptCount());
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
    m_Request.RequestForScript(RecordingDelegate("script"));
    RecordingListener listener;
    m_Request.AddListener(&listener);
    PublishThroughWorker("", true, "");
    GetBackgroundWorker().RunMainThreadCallbacks();
    EXPECT_TRUE(RecordedAnswers().empty());
    EXPECT_TRUE(listener.answers.empty());
    // No result to answer from: the next request waits too.
    EXPECT_FALSE(m_Request.RequestForScript(RecordingDelegate("next")));
    EXPECT_EQ(2u, m_Request.GetWaitingScriptCount());
    m_Request.RefusePublish();
    EXPECT_EQ(AdvertisingIdentifierRequest::kStateIdle, m_Request.GetState());
}

// A publish that finds no identifier takes back the result before it, fresh as that one still is.
TEST_F(AdvertisingIdentifierRequestTest, APublishWithoutIdentifierDropsTheFreshResultBeforeIt)
{
    PublishThroughWorker("ad-4", false, "");
    GetBackgroundWorker().RunMainThreadCallbacks();
    m_Request.RequestForScript(RecordingDelegate("fresh"));
    EXPECT_EQ((std::vector<std::string>{"fresh:ad-4/0/"}), RecordedAnswers());

    PublishThroughWorker("", false, "");
    GetBackgroundWorker().RunMainThreadCallbacks();
    EXPECT_FALSE(m_Request.RequestForScript(RecordingDelegate("after")));
    EXPECT_EQ(1u, m_Request.GetWaitingScriptCount());
    EXPECT_EQ((std::vector<std::string>{"fresh:ad-4/0/"}), RecordedAnswers());
}

TEST_F(AdvertisingIdentifierRequestTest, TheProcessWideRecordComesFromTheRuntimeInitialisation)
{
    ASSERT_NE(nullptr, GetAdvertisingIdentifierRequest());
    EXPECT_EQ(AdvertisingIdentifierRequest::kStateIdle, GetAdvertisingIdentifierRequest()->GetState());
    EXPECT_FALSE(GetAdvertisingIdentifierRequest()->IsPublishScheduled());
}

// The runtime cleanup leaves no record behind, so that the next initialisation makes a new one.
TEST(AdvertisingIdentifierRecord, TheCleanupLeavesNoRecordAndTheNextInitialisationMakesOne)
{
    ExecuteRuntimeInitializations();
    ASSERT_NE(nullptr, GetAdvertisingIdentifierRequest());
    DestroyAdvertisingIdentifierRequest(nullptr);
    EXPECT_EQ(nullptr, GetAdvertisingIdentifierRequest());
    CreateAdvertisingIdentifierRequest(nullptr);
    ASSERT_NE(nullptr, GetAdvertisingIdentifierRequest());
    EXPECT_EQ(AdvertisingIdentifierRequest::kStateIdle, GetAdvertisingIdentifierRequest()->GetState());
}
} // namespace
