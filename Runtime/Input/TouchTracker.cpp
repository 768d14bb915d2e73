#include "Runtime/Input/TouchTracker.h"

#include "Runtime/Logging/Core/LogCore.h"

#include <cstring>

namespace
{
const float kMoveThreshold = 0.5f;
const float kNonZeroSquaredLength = 9.9999994e-11f;

// The tap radius in dots and its square, computed once from the first tracker that needs them.
struct TapRadius
{
    bool computed;
    float radius;
    float squared;
};
constinit TapRadius g_TapRadius = {};

float TapRadiusSquared(float dpi)
{
    if (!g_TapRadius.computed)
    {
        g_TapRadius.radius = dpi * 0.4f * 0.393701f;
        g_TapRadius.squared = g_TapRadius.radius * g_TapRadius.radius;
        g_TapRadius.computed = true;
    }
    return g_TapRadius.squared;
}

void EmptySlot(TouchSlot& slot)
{
    memset(&slot, 0, sizeof(slot));
    slot.fingerId = -1;
    slot.phase = kTouchCanceled;
    slot.sourceId = -1;
    slot.extraFloats[0] = 1.0f;
    slot.extraFloats[1] = 1.0f;
}

void FreshExtras(TouchSlot& slot)
{
    slot.extraInteger = 0;
    slot.extraFloats[0] = 1.0f;
    slot.extraFloats[1] = 1.0f;
    for (int i = 2; i < 6; ++i)
        slot.extraFloats[i] = 0.0f;
}

bool IsEmpty(const TouchSlot& slot)
{
    return slot.fingerId == -1;
}

bool IsEndPhase(int32_t phase)
{
    return phase == kTouchEnded || phase == kTouchCanceled;
}

bool IsFinished(const TouchSlot& slot)
{
    return (!IsEmpty(slot) && IsEndPhase(slot.phase)) || IsEndPhase(slot.pendingPhase);
}

bool WithinTapWindow(uint64_t earlier, uint64_t later)
{
    // "Less than the window before, or after": an unsigned difference that does not wrap.
    return later < earlier || later - earlier < TouchTracker::kTapWindowMicroseconds;
}
} // namespace

TouchTracker::TouchTracker(float dpi, bool singleTouchOnly, bool flag)
    : m_Slots(new TouchSlot[kMaxTouches]), m_UsedFingerIds(0), m_Frame(1), m_Dpi(dpi), m_Flag(flag),
      m_SecondFlag(false), m_MultiTouchEnabled(!singleTouchOnly), m_SingleTouchOnly(singleTouchOnly)
{
    for (int i = 0; i < kMaxTouches; ++i)
        EmptySlot(m_Slots[i]);
}

TouchTracker::~TouchTracker()
{
    delete[] m_Slots;
}

void TouchTracker::ResetTouches()
{
    for (int i = 0; i < kMaxTouches; ++i)
        EmptySlot(m_Slots[i]);
    m_UsedFingerIds = 0;
    m_Frame = 1;
}

bool TouchTracker::IsNear(const TouchSlot& slot, uint64_t microseconds, float x, float y) const
{
    if (!WithinTapWindow(slot.timestamp, microseconds))
        return false;
    const float dx = slot.position[0] - x;
    const float dy = slot.position[1] - y;
    return dx * dx + dy * dy < TapRadiusSquared(m_Dpi);
}

void TouchTracker::UpdateTouch(int32_t sourceId, float x, float y, int32_t phase, uint64_t microseconds,
                               uint32_t frameNumber)
{
    ExpireEndedTouches(m_Frame, microseconds);

    if (phase != kTouchBegan)
    {
        TouchSlot* candidate = nullptr;
        for (int i = 0; i < kMaxTouches; ++i)
        {
            TouchSlot& slot = m_Slots[i];
            if (IsEmpty(slot) || slot.sourceId != sourceId || IsFinished(slot))
                continue;
            if (candidate != nullptr)
                ExpireTouchSlot(*candidate);
            candidate = &slot;
        }
        if (candidate == nullptr)
            return;
        if (IsEndPhase(phase))
        {
            if (frameNumber == candidate->beginFrame)
                candidate->pendingPhase = phase;
            else
                candidate->phase = phase;
            if (phase == kTouchCanceled)
            {
                for (int i = 0; i < kMaxTouches; ++i)
                {
                    TouchSlot& other = m_Slots[i];
                    if (&other == candidate || IsEmpty(other))
                        continue;
                    if (!IsEndPhase(other.phase) && !IsEndPhase(other.pendingPhase))
                        other.pendingPhase = kTouchCanceled;
                }
            }
        }
        else if (phase == kTouchMoved && candidate->phase == kTouchStationary)
        {
            const float dx = candidate->position[0] - x;
            const float dy = candidate->position[1] - y;
            if (dx * dx + dy * dy >= kMoveThreshold * kMoveThreshold)
                candidate->phase = kTouchMoved;
        }
        const float px = candidate->position[0];
        const float py = candidate->position[1];
        if (px * px + py * py > kNonZeroSquaredLength)
        {
            candidate->deltaPosition[0] = x - px;
            candidate->deltaPosition[1] = y - py;
        }
        candidate->position[0] = x;
        candidate->position[1] = y;
        if (candidate->timestamp != 0)
            candidate->deltaTime = static_cast<float>(microseconds - candidate->timestamp) / 1000000.0f;
        candidate->lastFrame = frameNumber;
        candidate->timestamp = microseconds;
        return;
    }

    TouchSlot* reuse = nullptr;
    uint32_t carriedTaps = 0;
    for (int i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        if (IsEmpty(slot) || slot.sourceId != sourceId || !IsFinished(slot))
            continue;
        if (slot.lastFrame < m_Frame)
            reuse = &slot;
        if (IsNear(slot, microseconds, x, y))
            carriedTaps = slot.tapCount;
    }
    TouchSlot* slot = reuse != nullptr ? reuse : AllocateTouchSlot();
    if (slot == nullptr)
        return;
    slot->position[0] = slot->rawPosition[0] = x;
    slot->position[1] = slot->rawPosition[1] = y;
    slot->sourceId = sourceId;
    slot->beginFrame = slot->lastFrame = frameNumber;
    slot->phase = kTouchBegan;
    slot->timestamp = microseconds;
    FreshExtras(*slot);
    slot->tapCount = carriedTaps + 1;
    slot->fingerId = CompactFingerId(slot->fingerId);
}

void TouchTracker::UpdateTouchFromTicks(int32_t sourceId, float x, float y, int32_t phase, int64_t ticks,
                                        int ticksPerSecond)
{
    if (!m_MultiTouchEnabled && sourceId > 0)
        return;
    if (ticksPerSecond < 1)
        return;
    int64_t microseconds;
    if (ticksPerSecond <= 1000000)
        microseconds = ticks * (1000000 / ticksPerSecond);
    else
        microseconds = ticks / (ticksPerSecond / 1000000);
    UpdateTouch(sourceId, x, y, phase, static_cast<uint64_t>(microseconds), m_Frame);
}

void TouchTracker::NextFrame()
{
    ++m_Frame;
    for (int i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        if (IsEmpty(slot) || IsEndPhase(slot.phase))
            continue;
        if (IsEndPhase(slot.pendingPhase))
        {
            slot.phase = slot.pendingPhase;
            slot.pendingPhase = 0;
        }
        else
            slot.phase = kTouchStationary;
        slot.deltaPosition[0] = slot.deltaPosition[1] = 0.0f;
        slot.lastFrame = m_Frame;
    }
}

void TouchTracker::MergeQuickTaps()
{
    for (int i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& a = m_Slots[i];
        if (IsEmpty(a) || a.beginFrame != m_Frame || a.lastFrame != m_Frame || !IsEndPhase(a.pendingPhase) ||
            IsEndPhase(a.phase))
            continue;
        TouchSlot* later = nullptr;
        for (int j = 0; j < kMaxTouches && later == nullptr; ++j)
        {
            TouchSlot& b = m_Slots[j];
            if (j == i || IsEmpty(b) || b.beginFrame != m_Frame || b.lastFrame != m_Frame || b.sourceId != a.sourceId ||
                b.tapCount <= a.tapCount || IsEndPhase(b.phase))
                continue;
            if (!WithinTapWindow(a.timestamp, b.timestamp))
                continue;
            const float dx = b.position[0] - a.position[0];
            const float dy = b.position[1] - a.position[1];
            if (dx * dx + dy * dy < TapRadiusSquared(m_Dpi))
                later = &b;
        }
        if (later != nullptr)
        {
            a.pendingPhase = 0;
            ExpireTouchSlot(a);
            later->fingerId = CompactFingerId(later->fingerId);
        }
        else
            a.fingerId = CompactFingerId(a.fingerId);
    }
}

int TouchTracker::GetTouchCount() const
{
    int count = 0;
    for (int i = 0; i < kMaxTouches; ++i)
        count += !IsEmpty(m_Slots[i]) && m_Slots[i].lastFrame == m_Frame ? 1 : 0;
    return count;
}

int TouchTracker::GetActiveTouchCount() const
{
    int count = 0;
    for (int i = 0; i < kMaxTouches; ++i)
        count += !IsEmpty(m_Slots[i]) && !IsEndPhase(m_Slots[i].phase) ? 1 : 0;
    return count;
}

bool TouchTracker::GetTouch(int index, Touch& touch) const
{
    for (int i = 0; i < kMaxTouches; ++i)
    {
        const TouchSlot& slot = m_Slots[i];
        if (IsEmpty(slot) || slot.lastFrame != m_Frame)
            continue;
        if (index-- == 0)
        {
            touch = static_cast<const Touch&>(slot);
            return true;
        }
    }
    return false;
}

bool TouchTracker::HasTouchesFromSource(int32_t sourceId) const
{
    for (int i = 0; i < kMaxTouches; ++i)
    {
        if (!IsEmpty(m_Slots[i]) && m_Slots[i].sourceId == sourceId)
            return true;
    }
    return false;
}

int TouchTracker::GetTouchesFromSource(int32_t sourceId, TouchSlot** slots)
{
    int count = 0;
    for (int i = 0; i < kMaxTouches; ++i)
    {
        if (!IsEmpty(m_Slots[i]) && m_Slots[i].sourceId == sourceId)
            slots[count++] = &m_Slots[i];
    }
    return count;
}

uint32_t TouchTracker::GetMaxTapCountNear(uint64_t microseconds, float x, float y) const
{
    uint32_t most = 0;
    for (int i = 0; i < kMaxTouches; ++i)
    {
        const TouchSlot& slot = m_Slots[i];
        if (!IsEmpty(slot) && IsNear(slot, microseconds, x, y) && slot.tapCount > most)
            most = slot.tapCount;
    }
    return most;
}

TouchSlot* TouchTracker::AllocateTouchSlot()
{
    int id = 0;
    while (id < kMaxTouches && (m_UsedFingerIds & (1u << id)) != 0)
        ++id;
    if (id == kMaxTouches)
        return nullptr;
    m_UsedFingerIds |= 1u << id;
    for (int i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        if (!IsEmpty(slot))
            continue;
        slot.fingerId = id;
        slot.deltaPosition[0] = slot.deltaPosition[1] = 0.0f;
        slot.deltaTime = 0.0f;
        slot.pendingPhase = 0;
        return &slot;
    }
    return nullptr;
}

void TouchTracker::ExpireTouchSlot(TouchSlot& slot)
{
    if (IsEmpty(slot))
    {
        EmitLogMessage("Trying to expire empty touch slot!", 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    if (slot.fingerId >= 0 && slot.fingerId < kMaxTouches)
        m_UsedFingerIds &= ~(1u << slot.fingerId);
    EmptySlot(slot);
}

int32_t TouchTracker::CompactFingerId(int32_t fingerId)
{
    int lowest = 0;
    while (lowest < kMaxTouches && (m_UsedFingerIds & (1u << lowest)) != 0)
        ++lowest;
    if (lowest == kMaxTouches || fingerId < lowest)
        return fingerId;
    m_UsedFingerIds |= 1u << lowest;
    if (fingerId >= 0 && fingerId < kMaxTouches)
        m_UsedFingerIds &= ~(1u << fingerId);
    return lowest;
}

void TouchTracker::ExpireEndedTouches(uint32_t frameNumber, uint64_t microseconds)
{
    for (int i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        if (IsEmpty(slot) || slot.lastFrame >= frameNumber || !IsEndPhase(slot.phase))
            continue;
        if (microseconds > slot.timestamp && microseconds - slot.timestamp > kTapWindowMicroseconds)
            ExpireTouchSlot(slot);
    }
}
