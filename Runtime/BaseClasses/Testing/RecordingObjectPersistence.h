#pragma once
// Test support: stands in for the persistent object manager, with nothing stored, while it lives,
// and records which of its roads a lookup took and how many calls came while the object mutex was
// held. The manager's locks are taken before that mutex (the loading thread holds them while it
// takes it), so a call made under the mutex is a lock-order inversion: a deadlock once the loading
// thread runs at the same time.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <thread>

class RecordingObjectPersistence final : public ObjectPersistence
{
public:
    RecordingObjectPersistence() : m_Previous(GetObjectPersistence()) { SetObjectPersistence(this); }
    ~RecordingObjectPersistence() { SetObjectPersistence(m_Previous); }
    RecordingObjectPersistence(const RecordingObjectPersistence&) = delete;
    RecordingObjectPersistence& operator=(const RecordingObjectPersistence&) = delete;

    Object* LoadObjectByInstanceID(int32_t) override
    {
        Record(loads);
        return nullptr;
    }
    Object* GetOrProduceObject(int32_t) override
    {
        Record(produces);
        return nullptr;
    }
    Object* FindReadPendingObject(int32_t) override
    {
        Record(pendingFinds);
        return nullptr;
    }
    bool IsObjectAvailable(int32_t) override { return false; }
    void MakeObjectUnpersistent(int32_t, bool) override {}

    int loads = 0;
    int produces = 0;
    int pendingFinds = 0;
    int callsUnderObjectMutex = 0;

private:
    void Record(int& road)
    {
        ++road;
        // The mutex answers for another thread's hold only: another thread asks.
        bool held = false;
        std::thread([&held] { held = GetObjectMutex().IsLocked(); }).join();
        if (held)
            ++callsUnderObjectMutex;
    }

    ObjectPersistence* m_Previous;
};
