#include "Runtime/BaseClasses/DelayedCallManager.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cfloat>
#include <cmath>

namespace
{
constexpr const char* kDelayedCallNotANumberMessage =
    "A delayed call was refused: its delay, repeat rate or due time is not a number.";

// The clocks a call is scheduled against, 0 while no TimeManager exists.
struct DelayedCallClocks
{
    double fixedTime = 0.0;
    double frameTime = 0.0;
    double activeTime = 0.0;
    int frameCount = 0;
};

DelayedCallClocks ReadDelayedCallClocks()
{
    DelayedCallClocks clocks;
    if (const TimeManager* time = GetTimeManager())
    {
        clocks.fixedTime = time->GetFixedTimeHolder().currentTime;
        clocks.frameTime = time->GetDynamicTimeHolder().currentTime;
        clocks.activeTime = time->GetCurTime();
        clocks.frameCount = time->GetFrameCount();
    }
    return clocks;
}

// The object of a call among the objects in memory; nothing is loaded for it.
Object* FindLoadedCallObject(int instanceID)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    return map != nullptr && instanceID != 0 ? map->Find(instanceID) : nullptr;
}

void RunDelayedCallCleanup(const DelayedCallRecord& record)
{
    if (record.cleanup != nullptr)
        record.cleanup(record.userData);
}

DelayedCallPassPrologue g_PassPrologue = nullptr;
}

void SetDelayedCallPassPrologue(DelayedCallPassPrologue prologue)
{
    g_PassPrologue = prologue;
}

DelayedCallManager* GetDelayedCallManager()
{
    return static_cast<DelayedCallManager*>(GetGlobalManager(kDelayedCallManagerSlot));
}

DelayedCallManager::DelayedCallManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Calls(), m_Cursor(m_Calls.end()), m_PassCounter(0), m_ClearCount(0)
{
}

DelayedCallManager::~DelayedCallManager()
{
}

void DelayedCallManager::PrepareForDestruction()
{
    ClearAll();
    GlobalGameManager::PrepareForDestruction();
}

const ClassRecord* DelayedCallManager::GetClassRecord() const
{
    return &g_DelayedCallManagerClassRecord;
}

bool DelayedCallManager::ScheduleCall(DelayedCallback callback, int instanceID, float delay, void* userData,
                                      float repeatRate, DelayedCallCleanup cleanup, int modeFlags)
{
    const DelayedCallClocks clocks = ReadDelayedCallClocks();
    double base = DBL_MAX;
    if ((modeFlags & DelayedCallFixedStepPass) != 0)
        base = clocks.fixedTime;
    if ((modeFlags & DelayedCallFramePass) != 0)
        base = clocks.frameTime < base ? clocks.frameTime : base;
    if ((modeFlags & (DelayedCallFixedStepPass | DelayedCallFramePass)) == 0)
        base = clocks.activeTime;

    DelayedCallRecord record;
    record.dueTime = base + static_cast<double>(delay);
    record.frame = (modeFlags & DelayedCallNextFrameOnly) != 0 ? clocks.frameCount + 1 : -1;
    record.repeatRate = repeatRate;
    record.repeats = repeatRate != 0.0f;
    record.userData = userData;
    record.callback = callback;
    record.cleanup = cleanup;
    record.instanceID = instanceID;
    record.modeFlags = modeFlags;
    record.passStamp = m_PassCounter;

    // A due time that is not a number would end every pass at this record, for good.
    if (std::isnan(record.dueTime) || std::isnan(repeatRate))
    {
        EmitLogMessage(kDelayedCallNotANumberMessage, 0, "", 0, kLogModeError, instanceID, 0, 0);
        RunDelayedCallCleanup(record);
        return false;
    }
    // Equal due times go after the records already there, so they run in the order they were made.
    m_Calls.emplace(record.dueTime, record);
    return true;
}

void DelayedCallManager::EraseRecord(Calls::iterator record)
{
    if (record == m_Cursor)
        ++m_Cursor;
    m_Calls.erase(record);
}

void DelayedCallManager::Update(int mask)
{
    if (g_PassPrologue != nullptr)
        g_PassPrologue();
    const DelayedCallClocks clocks = ReadDelayedCallClocks();
    const double now = clocks.activeTime;
    const int currentFrame = clocks.frameCount;
    const int pass = ++m_PassCounter;
    const uint32_t clearCount = m_ClearCount;

    Calls::iterator record = m_Calls.begin();
    // A NaN due time cannot be stored, so the first record that is not due ends the pass.
    while (record != m_Calls.end() && record->first <= now)
    {
        m_Cursor = record;
        ++m_Cursor;

        const DelayedCallRecord& call = record->second;
        const bool eligible = (call.modeFlags & mask) != 0 && call.passStamp != pass && currentFrame >= call.frame;
        if (eligible)
        {
            Object* object = FindLoadedCallObject(call.instanceID);
            const DelayedCallRecord run = call;
            if (object == nullptr)
            {
                EraseRecord(record);
                RunDelayedCallCleanup(run);
            }
            else if (run.repeats)
            {
                DelayedCallRecord next = run;
                next.dueTime += next.repeatRate;
                if ((next.modeFlags & DelayedCallNextFrameOnly) != 0)
                    next.frame = currentFrame + 1;
                // Due times that are not numbers cannot be stored (see ScheduleCall): such a
                // repeating call runs this last time and is dropped with its cleanup.
                const bool keep = !std::isnan(next.dueTime);
                if (keep)
                    m_Calls.emplace(next.dueTime, next);
                EraseRecord(record);
                run.callback(object, run.userData);
                if (!keep)
                    RunDelayedCallCleanup(run);
            }
            else
            {
                EraseRecord(record);
                if (run.callback(object, run.userData) == 1)
                    RunDelayedCallCleanup(run);
            }
            if (m_ClearCount != clearCount)
                break;
        }
        record = m_Cursor;
    }
    m_Cursor = m_Calls.end();
}

void DelayedCallManager::ClearAll()
{
    ++m_ClearCount;
    // The records leave the manager before any callback runs, so callbacks and cleanups may schedule,
    // cancel or clear again without touching this walk.
    Calls cleared;
    cleared.swap(m_Calls);
    m_Cursor = m_Calls.end();
    for (const Calls::value_type& entry : cleared)
    {
        const DelayedCallRecord& call = entry.second;
        if ((call.modeFlags & DelayedCallRunWhenCleared) != 0)
        {
            if (Object* object = FindLoadedCallObject(call.instanceID))
                call.callback(object, call.userData);
        }
        RunDelayedCallCleanup(call);
    }
}

template<class Matches>
void DelayedCallManager::CancelMatching(Matches matches)
{
    // The matching records are taken out first and their cleanups run afterwards, so that a cleanup
    // that schedules or cancels calls cannot disturb the walk.
    dynamic_array<DelayedCallRecord> removed(kMemTempAlloc);
    Calls::iterator record = m_Calls.begin();
    while (record != m_Calls.end())
    {
        Calls::iterator next = record;
        ++next;
        if (matches(record->second))
        {
            removed.push_back(record->second);
            EraseRecord(record);
        }
        record = next;
    }
    for (const DelayedCallRecord& call : removed)
        RunDelayedCallCleanup(call);
}

void DelayedCallManager::CancelCall(int instanceID, DelayedCallback callback, DelayedCallPredicate predicate, void* data)
{
    CancelMatching([=](const DelayedCallRecord& call) {
        return call.instanceID == instanceID && call.callback == callback &&
               (predicate == nullptr || predicate(call.userData, data));
    });
}

void DelayedCallManager::CancelCallEither(int instanceID, DelayedCallback first, DelayedCallback second)
{
    CancelMatching([=](const DelayedCallRecord& call) {
        return call.instanceID == instanceID && (call.callback == first || call.callback == second);
    });
}

void DelayedCallManager::CancelAllCalls(int instanceID)
{
    CancelMatching([=](const DelayedCallRecord& call) { return call.instanceID == instanceID; });
}

bool DelayedCallManager::HasDelayedCall(int instanceID, DelayedCallback callback, DelayedCallPredicate predicate,
                                        void* data) const
{
    for (const Calls::value_type& entry : m_Calls)
    {
        const DelayedCallRecord& call = entry.second;
        if (call.instanceID == instanceID && call.callback == callback &&
            (predicate == nullptr || predicate(call.userData, data)))
            return true;
    }
    return false;
}
