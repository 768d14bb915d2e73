#pragma once
// TouchTracker: turns pointer samples (a source, a position, a phase and a time in microseconds)
// into up to 32 tracked touches with finger ids, phases, movement, time deltas and tap counts, in
// the form scripts read as a touch. The desktop player makes none (its platform reports no
// touches); a touch-capable platform layer constructs one, calls NextFrame once per frame before the
// frame's samples, feeds every sample in arrival order, and reads the touches back by index.
//
// One thread feeds and reads a tracker; it has no lock.

#include <cstdint>

enum TouchPhase : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

// What scripts see of a touch: the first 68 bytes of a slot.
struct Touch
{
    int32_t fingerId;
    float position[2];
    float rawPosition[2];
    float deltaPosition[2];
    float deltaTime;
    uint32_t tapCount;
    int32_t phase;
    // Kept as a fresh slot holds them: 0, then 1, 1, 0, 0, 0, 0.
    int32_t extraInteger;
    float extraFloats[6];
};
static_assert(sizeof(Touch) == 68, "the script-visible touch is 68 bytes");

struct TouchSlot : Touch
{
    uint64_t timestamp;
    int32_t sourceId;
    uint32_t lastFrame;
    uint32_t beginFrame;
    int32_t pendingPhase;
};

class TouchTracker
{
public:
    enum
    {
        kMaxTouches = 32,
        kTapWindowMicroseconds = 150000,
    };

    TouchTracker(float dpi, bool singleTouchOnly, bool flag = false);
    virtual ~TouchTracker();
    TouchTracker(const TouchTracker&) = delete;
    TouchTracker& operator=(const TouchTracker&) = delete;

    // Every slot empty, no finger id used, frame 1.
    void ResetTouches();
    // One sample stamped with the given frame number.
    void UpdateTouch(int32_t sourceId, float x, float y, int32_t phase, uint64_t microseconds, uint32_t frameNumber);
    // One sample stamped with the tracker's frame; with multi-touch off sources above 0 are dropped,
    // and so are rates below 1 tick per second, which have no time in microseconds.
    void UpdateTouchFromTicks(int32_t sourceId, float x, float y, int32_t phase, int64_t ticks, int ticksPerSecond);
    // The next frame: unfinished touches turn stationary, or take their pending end phase.
    void NextFrame();
    // Drops taps that began and ended this frame when a later tap of the same source at the same
    // place continues them.
    void MergeQuickTaps();

    // Touches updated this frame, and touches not ended or canceled.
    int GetTouchCount() const;
    int GetActiveTouchCount() const;
    // The index-th touch updated this frame, in slot order; false when there is none.
    bool GetTouch(int index, Touch& touch) const;
    bool HasTouchesFromSource(int32_t sourceId) const;
    // Up to kMaxTouches slots of the source, in slot order, into slots; their count.
    int GetTouchesFromSource(int32_t sourceId, TouchSlot** slots);
    // The largest tap count of the touches near in time and place, 0 when none.
    uint32_t GetMaxTapCountNear(uint64_t microseconds, float x, float y) const;

    // The lowest free finger id in the first empty slot; null when either runs out.
    TouchSlot* AllocateTouchSlot();
    // Empties a slot and frees its finger id; an empty slot is logged and left.
    void ExpireTouchSlot(TouchSlot& slot);
    // The lowest free id when it is below the given one (which is freed); else the given id.
    int32_t CompactFingerId(int32_t fingerId);
    // Empties the ended and canceled touches not updated in the frame and older than the tap window.
    void ExpireEndedTouches(uint32_t frameNumber, uint64_t microseconds);

    bool GetMultiTouchEnabled() const { return !m_SingleTouchOnly && m_MultiTouchEnabled; }
    void SetMultiTouchEnabled(bool enabled)
    {
        if (!m_SingleTouchOnly)
            m_MultiTouchEnabled = enabled;
    }
    bool GetFlag() const { return m_Flag; }
    bool GetSecondFlag() const { return m_SecondFlag; }
    uint32_t GetFrame() const { return m_Frame; }
    uint32_t GetUsedFingerIds() const { return m_UsedFingerIds; }
    const TouchSlot& GetSlot(int index) const { return m_Slots[index]; }

private:
    bool IsNear(const TouchSlot& slot, uint64_t microseconds, float x, float y) const;

    TouchSlot* m_Slots;
    uint32_t m_UsedFingerIds;
    uint32_t m_Frame;
    float m_Dpi;
    bool m_Flag;
    bool m_SecondFlag;
    bool m_MultiTouchEnabled;
    bool m_SingleTouchOnly;
};
