#include "Runtime/SceneManager/BackgroundWorker/AdvertisingIdentifierRequest.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Platform/Linux/PlayerClock.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

namespace
{
const char* const kDelegateInvokeMethodName = "Invoke";
constexpr int kDelegateInvokeParameterCount = 3;

constinit AdvertisingIdentifierRequest* g_AdvertisingIdentifierRequest = nullptr;

RuntimeInitCleanupRegistrar g_AdvertisingIdentifierRequestRegistrar(&CreateAdvertisingIdentifierRequest,
                                                                    &DestroyAdvertisingIdentifierRequest, 0, nullptr);

// The delegate's Invoke with (identifier, tracking flag, message); an exception is logged by the
// call and the next delegate is answered all the same.
void InvokeDelegate(ScriptingObjectPtr delegate, const InlineString& identifier, bool trackingEnabled,
                    const InlineString& message)
{
    ScriptingMethod method =
        ScriptingFindMethod(ScriptingObjectGetClass(delegate), kDelegateInvokeMethodName, kDelegateInvokeParameterCount);
    if (method.IsNull())
        return;
    ManagedMethodCall call;
    call.InitWithTarget(delegate, method);
    call.arguments.AddString(identifier.c_str());
    call.arguments.AddBoolean(trackingEnabled);
    call.arguments.AddString(message.c_str());
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}

void InvokeScriptCallbacksOnMainThread(void* request)
{
    static_cast<AdvertisingIdentifierRequest*>(request)->InvokeScriptCallbacks();
}

void PublishOnBackgroundWorker(void* request)
{
    static_cast<AdvertisingIdentifierRequest*>(request)->Publish();
}
}

AdvertisingIdentifierRequest::AdvertisingIdentifierRequest()
    : m_Identifier(kMemString), m_TrackingEnabled(false), m_Message(kMemString), m_ResultTime(0.0),
      m_ResultValid(false), m_PublishScheduled(false), m_State(kStateIdle), m_ScriptCallbacks(kMemDefault),
      m_Listeners(kMemDefault), m_Clock(nullptr)
{
}

AdvertisingIdentifierRequest::~AdvertisingIdentifierRequest()
{
}

bool AdvertisingIdentifierRequest::RequestForScript(ScriptingObjectPtr delegate)
{
    m_ScriptCallbacks.push_back(ScriptingGCHandleNew(delegate));
    bool fresh;
    {
        Mutex::AutoLock hold(m_Lock);
        fresh = IsResultFreshLocked();
        if (!fresh)
            m_State = kStateWaiting;
    }
    if (!fresh)
        return false;
    InvokeScriptCallbacks();
    Mutex::AutoLock hold(m_Lock);
    return m_State != kStateWaiting;
}

bool AdvertisingIdentifierRequest::AddListener(AdvertisingIdentifierListener* listener)
{
    Mutex::AutoLock hold(m_Lock);
    m_Listeners.push_back(listener);
    if (!IsResultFreshLocked())
    {
        m_State = kStateWaiting;
        return false;
    }
    AnswerListenersLocked();
    return m_State != kStateWaiting;
}

void AdvertisingIdentifierRequest::InvokeScriptCallbacks()
{
    InlineString identifier(kMemTempAlloc);
    InlineString message(kMemTempAlloc);
    bool trackingEnabled;
    {
        Mutex::AutoLock hold(m_Lock);
        identifier = m_Identifier;
        message = m_Message;
        trackingEnabled = m_TrackingEnabled;
    }
    // A delegate may ask again from inside its call: the handles answered now are taken first.
    dynamic_array<ScriptingGCHandle> waiting(kMemDefault);
    waiting.swap(m_ScriptCallbacks);
    for (ScriptingGCHandle handle : waiting)
    {
        if (ScriptingObjectPtr delegate = ScriptingGCHandleGetTarget(handle))
            InvokeDelegate(delegate, identifier, trackingEnabled, message);
        ScriptingGCHandleFree(handle);
    }
}

void AdvertisingIdentifierRequest::Publish()
{
    {
        Mutex::AutoLock hold(m_Lock);
        m_PublishScheduled = false;
        m_State = kStateWaiting;
        if (m_Identifier.empty())
        {
            m_ResultValid = false;
            return;
        }
        m_ResultValid = true;
        m_ResultTime = Now();
    }
    GetBackgroundWorker().QueueMainThreadCallback(&InvokeScriptCallbacksOnMainThread, this);
    Mutex::AutoLock hold(m_Lock);
    AnswerListenersLocked();
}

void AdvertisingIdentifierRequest::SchedulePublish(const char* identifier, bool trackingEnabled, const char* message)
{
    Mutex::AutoLock hold(m_Lock);
    m_Identifier = identifier != nullptr ? identifier : "";
    m_TrackingEnabled = trackingEnabled;
    m_Message = message != nullptr ? message : "";
    m_PublishScheduled = true;
    m_State = kStatePublishing;
    GetBackgroundWorker().ScheduleJob(&PublishOnBackgroundWorker, this);
}

void AdvertisingIdentifierRequest::RefusePublish()
{
    Mutex::AutoLock hold(m_Lock);
    m_State = kStateIdle;
}

InlineString AdvertisingIdentifierRequest::GetIdentifier()
{
    Mutex::AutoLock hold(m_Lock);
    return m_Identifier;
}

int32_t AdvertisingIdentifierRequest::GetState()
{
    Mutex::AutoLock hold(m_Lock);
    return m_State;
}

bool AdvertisingIdentifierRequest::IsPublishScheduled()
{
    Mutex::AutoLock hold(m_Lock);
    return m_PublishScheduled;
}

size_t AdvertisingIdentifierRequest::GetWaitingListenerCount()
{
    Mutex::AutoLock hold(m_Lock);
    return m_Listeners.size();
}

void AdvertisingIdentifierRequest::SetClock(Clock clock)
{
    m_Clock = clock;
}

bool AdvertisingIdentifierRequest::IsResultFreshLocked()
{
    if (m_ResultValid && Now() - m_ResultTime > kResultFreshSeconds)
        m_ResultValid = false;
    return m_ResultValid;
}

double AdvertisingIdentifierRequest::Now() const
{
    return m_Clock != nullptr ? m_Clock() : TimeSinceFirstCall();
}

void AdvertisingIdentifierRequest::AnswerListenersLocked()
{
    for (AdvertisingIdentifierListener* listener : m_Listeners)
        listener->OnAdvertisingIdentifier(*this, m_TrackingEnabled, &m_Message);
    m_Listeners.clear();
    m_Listeners.free_memory();
}

AdvertisingIdentifierRequest* GetAdvertisingIdentifierRequest()
{
    return g_AdvertisingIdentifierRequest;
}

void CreateAdvertisingIdentifierRequest(void*)
{
    if (g_AdvertisingIdentifierRequest == nullptr)
        g_AdvertisingIdentifierRequest = ZANTH_NEW(AdvertisingIdentifierRequest, kMemManager)();
}

void DestroyAdvertisingIdentifierRequest(void*)
{
    ZANTH_DELETE(g_AdvertisingIdentifierRequest, kMemManager);
    g_AdvertisingIdentifierRequest = nullptr;
}
