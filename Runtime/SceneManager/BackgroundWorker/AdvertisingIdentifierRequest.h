#pragma once
// The advertising-identifier request: the one process-wide record that collects the parties
// waiting for the device's advertising identifier (scripts through the binding
// "ZanthEngine.Application::RequestAdvertisingIdentifierAsync", and native listeners such as the
// analytics code) and answers each of them, once a result has been published, with the identifier,
// the tracking flag and a message. A published result stays fresh for 120 seconds; parties that
// arrive while it is fresh are answered at once.
//
// This player has no platform source of the identifier, so nothing publishes and every party
// waits; SchedulePublish is the entry a source calls.
//
// Threads: RequestForScript and InvokeScriptCallbacks on the main thread (script delegates are
// always answered there); AddListener from any thread; Publish on a background-worker thread,
// which answers native listeners on that thread. The result fields and the listener list are
// guarded by one lock, never held while script delegates run.

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class AdvertisingIdentifierRequest;

// A native party waiting for the identifier.
class AdvertisingIdentifierListener
{
public:
    // The identifier is read from the request; a non-empty message means the lookup failed.
    virtual void OnAdvertisingIdentifier(AdvertisingIdentifierRequest& request, bool trackingEnabled,
                                         const InlineString* message) = 0;

protected:
    ~AdvertisingIdentifierListener() = default;
};

class AdvertisingIdentifierRequest
{
public:
    // How long a published result answers new parties.
    static constexpr double kResultFreshSeconds = 120.0;
    // Values of the state word named here; a source sets 3 while it publishes and 0 when refused.
    enum State : int32_t
    {
        kStateIdle = 0,
        kStateWaiting = 1,
        kStatePublishing = 3,
    };

    AdvertisingIdentifierRequest();
    // Frees the waiting lists; handles still listed are not freed.
    ~AdvertisingIdentifierRequest();
    AdvertisingIdentifierRequest(const AdvertisingIdentifierRequest&) = delete;
    AdvertisingIdentifierRequest& operator=(const AdvertisingIdentifierRequest&) = delete;

    // Keeps the delegate (through a GC handle) until it is answered. With a fresh result it is
    // answered during the call and the answer is whether the state is not "waiting"; otherwise
    // the state becomes waiting and the answer is false.
    bool RequestForScript(ScriptingObjectPtr delegate);
    // The same for a native listener (not owned; it must outlive its answer).
    bool AddListener(AdvertisingIdentifierListener* listener);
    // Calls each waiting delegate's "Invoke" (identifier, tracking flag, message) in arrival
    // order, logging any exception it throws and going on, frees every handle (also of collected
    // delegates) and empties the list. Main thread.
    void InvokeScriptCallbacks();
    // The publish step, as a background-worker job: with an identifier the result becomes fresh,
    // the delegates are answered at the next main-thread drain and the listeners at once.
    void Publish();

    // The entry point of a platform source: stores the result and hands Publish to the
    // background worker (state "publishing"). RefusePublish is the source's answer when it is told
    // not to look the identifier up (state "idle").
    void SchedulePublish(const char* identifier, bool trackingEnabled, const char* message);
    void RefusePublish();

    InlineString GetIdentifier();
    int32_t GetState();
    bool IsPublishScheduled();
    size_t GetWaitingScriptCount() const { return m_ScriptCallbacks.size(); }
    size_t GetWaitingListenerCount();

    // Where the seconds since start-up are read from; null restores the player clock
    // (TimeSinceFirstCall). Tests install their own.
    typedef double (*Clock)();
    void SetClock(Clock clock);

private:
    // The freshness test, under the lock: a result older than 120 seconds stops being valid.
    bool IsResultFreshLocked();
    double Now() const;
    // Under the lock: every listener answered in order, then the list emptied.
    void AnswerListenersLocked();

    InlineString m_Identifier;
    bool m_TrackingEnabled;
    InlineString m_Message;
    double m_ResultTime;
    bool m_ResultValid;
    bool m_PublishScheduled;
    int32_t m_State;
    // Main thread only, in arrival order.
    dynamic_array<ScriptingGCHandle> m_ScriptCallbacks;
    // Under m_Lock, in arrival order.
    dynamic_array<AdvertisingIdentifierListener*> m_Listeners;
    Mutex m_Lock;
    Clock m_Clock;
};

// The process-wide record; made by its runtime initialisation entry (label Manager).
AdvertisingIdentifierRequest* GetAdvertisingIdentifierRequest();
void CreateAdvertisingIdentifierRequest(void* userData);
void DestroyAdvertisingIdentifierRequest(void* userData);
