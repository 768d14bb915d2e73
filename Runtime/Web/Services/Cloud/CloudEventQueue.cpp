#include "Runtime/Web/Services/Cloud/CloudEventQueue.h"

#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Web/Services/Cloud/CloudJobScheduler.h"
#include "Runtime/Web/Services/Cloud/CloudServiceNames.h"

int32_t CloudEventQueue::Initialize(const std::string& archiveFolder, CloudJobScheduler* scheduler)
{
    if (GetState() != kCloudStateUninitialized)
        return 0;
    m_Current = kNoOpenBlock;
    m_Scheduler = scheduler;
    for (int i = 0; i < kBlockCount; ++i)
    {
        m_Blocks[i].Reset();
        m_Blocks[i].slot = static_cast<uint16_t>(i);
        m_Blocks[i].owner = this;
        m_Blocks[i].archiveFolder = archiveFolder;
    }
    m_State = kCloudStateStopped;
    return 1;
}

int32_t CloudEventQueue::Start(const std::string& sessionHeader, int32_t maxEventsPerBlock, int32_t timeoutSec)
{
    const int32_t state = GetState();
    if (state == kCloudStateUninitialized)
        return 0;
    if (state == kCloudStateRunning)
        return 1;
    SetSessionHeader(sessionHeader);
    m_MaxEventsPerBlock.store(maxEventsPerBlock, std::memory_order_release);
    m_TimeoutSec.store(timeoutSec, std::memory_order_release);
    m_TimerArmed = 0;
    m_PendingKeySlot = 0;
    m_PendingKeyTime = 0;
    m_LastKeySlot = 0;
    m_LastKeyTime = 0;
    m_State = kCloudStateRunning;
    return 1;
}

int32_t CloudEventQueue::Pause(bool flush)
{
    if (GetState() != kCloudStateRunning)
        return 0;
    m_State = kCloudStatePaused;
    if (flush)
        m_Scheduler->PostJob(&CloseJob, this);
    return 1;
}

int32_t CloudEventQueue::Stop()
{
    if (!IsRunningOrPaused())
        return 0;
    m_State = kCloudStateStopped;
    DisarmTimer();
    const int32_t open = GetOpenSlot();
    if (GetPendingCount() == 0 && open != kNoOpenBlock)
        CloseBlock(m_Blocks[open]);
    return 1;
}

int32_t CloudEventQueue::Shutdown()
{
    if (GetState() == kCloudStateUninitialized)
        return 0;
    m_State = kCloudStateUninitialized;
    return 1;
}

int32_t CloudEventQueue::Flush()
{
    if (GetState() == kCloudStateUninitialized)
        return 0;
    m_Scheduler->PostJob(&CloseJob, this);
    return 1;
}

int32_t CloudEventQueue::QueueEvent(QueuedCloudEvent* event)
{
    if (!IsRunningOrPaused())
        return 0;
    m_Pending.fetch_add(1, std::memory_order_acq_rel);
    event->owner = this;
    event->AddRef();
    m_Scheduler->PostJob(&AddJob, event);
    return 1;
}

void CloudEventQueue::SetSessionHeader(const std::string& text)
{
    Mutex::AutoLock hold(m_Lock);
    m_SessionHeader = text;
}

void CloudEventQueue::Tick()
{
    if (GetState() != kCloudStateRunning || m_TimerArmed.load(std::memory_order_acquire) != 1)
        return;
    const int32_t now = static_cast<int32_t>(CloudTimeNowSeconds());
    const int32_t slot = m_PendingKeySlot.load(std::memory_order_acquire);
    const int32_t time = m_PendingKeyTime.load(std::memory_order_acquire);
    if (slot != m_LastKeySlot || time != m_LastKeyTime)
    {
        m_LastKeySlot = slot;
        m_LastKeyTime = time;
        m_KeySeenTime = now;
    }
    if (now - m_KeySeenTime < m_TimeoutSec.load(std::memory_order_acquire))
        return;
    m_TimerArmed.store(0, std::memory_order_release);
    EventDataBlock& block = m_Blocks[slot & 0xffff & 3];
    block.closeRequested = 1;
    m_Scheduler->PostJob(&TimeoutJob, &block);
}

void CloudEventQueue::AddJob(void* userData)
{
    QueuedCloudEvent* event = static_cast<QueuedCloudEvent*>(userData);
    CloudEventQueue* queue = event->owner;
    queue->AddEvent(event, queue->GetPendingCount());
    event->Release();
    queue->m_Pending.fetch_sub(1, std::memory_order_acq_rel);
}

void CloudEventQueue::CloseJob(void* userData)
{
    CloudEventQueue* queue = static_cast<CloudEventQueue*>(userData);
    const int32_t open = queue->GetOpenSlot();
    if (open == kNoOpenBlock)
        return;
    queue->DisarmTimer();
    queue->CloseBlock(queue->m_Blocks[open]);
}

void CloudEventQueue::TimeoutJob(void* userData)
{
    EventDataBlock* block = static_cast<EventDataBlock*>(userData);
    CloudEventQueue* queue = block->owner;
    if (block->open && block->closeRequested && queue->IsRunningOrPaused())
        queue->CloseBlock(*block);
}

int32_t CloudEventQueue::AddEvent(QueuedCloudEvent* event, int32_t pendingBefore)
{
    if (GetOpenSlot() == kNoOpenBlock && !SelectBlock())
        return 0;
    EventDataBlock& block = m_Blocks[GetOpenSlot()];
    std::string key;
    if (event->kind == kCloudEventKindGrouped)
        key = "2";
    else if (event->kind == kCloudEventKindAlone)
        key = FormatString(CloudServiceNames::kGroupKeyKind3Format, 3u, event->extra.c_str());
    if (!key.empty() || !block.groupKey.empty())
    {
        if (block.events.Empty())
        {
            block.groupKey = key;
        }
        else if (block.groupKey != key || event->kind == kCloudEventKindAlone)
        {
            DisarmTimer();
            CloseBlock(block);
            return AddEvent(event, pendingBefore);
        }
    }
    block.AddEvent(event);
    const int32_t limit = m_MaxEventsPerBlock.load(std::memory_order_acquire);
    bool full = block.events.Size() >= static_cast<size_t>(limit < 0 ? 0 : limit);
    if (IsRunningOrPaused())
    {
        if ((event->flags & kCloudEventFlagClose) != 0)
        {
            full = true;
        }
        else if ((event->flags & kCloudEventFlagSave) != 0)
        {
            block.Save();
            if (m_Listener != nullptr && block.events.Size() == 1)
                m_Listener->OnBlockSaved(block);
        }
        if (full)
        {
            DisarmTimer();
            CloseBlock(block);
        }
        else if (!block.open)
        {
            m_PendingKeySlot.store(block.slot, std::memory_order_release);
            m_PendingKeyTime.store(static_cast<int32_t>(block.creationTime), std::memory_order_release);
            block.open = 1;
            block.closeRequested = 0;
            m_TimerArmed.store(1, std::memory_order_release);
        }
    }
    else if (pendingBefore == 1 || full)
    {
        DisarmTimer();
        CloseBlock(block);
    }
    return 1;
}

bool CloudEventQueue::SelectBlock()
{
    for (int i = 0; i < kBlockCount; ++i)
    {
        EventDataBlock& block = m_Blocks[i];
        if (block.inUse)
            continue;
        Mutex::AutoLock hold(m_Lock);
        block.inUse = 1;
        block.sessionHeader = m_SessionHeader;
        m_Current = i;
        return true;
    }
    m_Current = kNoOpenBlock;
    return false;
}

void CloudEventQueue::CloseBlock(EventDataBlock& block)
{
    int32_t expected = block.slot;
    m_Current.compare_exchange_strong(expected, kNoOpenBlock, std::memory_order_acq_rel);
    block.closeRequested = 0;
    block.open = 0;
    if (block.dirty)
        block.Save();
    if (m_Listener != nullptr && IsRunningOrPaused())
        m_Listener->OnBlockReady(block);
    if (!block.taken)
        block.Reset();
}
