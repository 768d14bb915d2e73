#pragma once
// The frame store behind an Animator's recording and playback: a growable or circular list of
// frames, each holding one block with the avatar's evaluation memory, one block with the controller
// playable's instance state (none without a controller playable) and the frame's time. Every
// Animator owns one, made with it. Main thread only.

#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct AvatarEvalMemory;
struct ControllerEvalMemory;

struct RecorderFrame
{
    AvatarEvalMemory* avatarSnapshot;
    // Null when the Animator had no controller playable.
    ControllerEvalMemory* controllerSnapshot;
    // Seconds since the first frame.
    float time;
};

class AnimatorRecorder
{
public:
    // More frames than this are not kept in a ring.
    static constexpr int32_t kMaxFrameCount = 10000;

    // Never started: recording is refused until Start.
    explicit AnimatorRecorder(MemoryLabel label);
    virtual ~AnimatorRecorder();
    AnimatorRecorder(const AnimatorRecorder&) = delete;
    AnimatorRecorder& operator=(const AnimatorRecorder&) = delete;

    // Discards every frame; frameCount 0 or below records without limit, else a ring of that many
    // (at most kMaxFrameCount, with a warning).
    void Start(int32_t frameCount);
    // Discards every frame, keeping the mode (a ring keeps its slots); nothing reads as recorded.
    void ClearFrames();
    // One frame after the current one: time 0 for the first, else the current time plus deltaTime. A
    // full ring drops its oldest frame. Warns and keeps nothing before any Start.
    void Record(float deltaTime, const AvatarEvalMemory& avatarMemory, const ControllerEvalMemory* controllerState);
    // The last frame not later than time (the first when all are later) becomes current; its
    // snapshots come back with their state machines marked to bind their motions again. 0, the
    // outputs untouched, when nothing was recorded.
    float ChooseFrameForTime(float time, AvatarEvalMemory*& avatarSnapshot, ControllerEvalMemory*& controllerSnapshot);

    // -1 until a frame was recorded or chosen.
    float GetCurrentTime() const;
    float GetStartTime() const;
    float GetStopTime() const;
    int32_t NextIndex(int32_t index) const;

    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetStart() const { return m_Start; }
    int32_t GetStop() const { return m_Stop; }
    int32_t GetCurrent() const { return m_Current; }
    const dynamic_array<RecorderFrame>& GetFrames() const { return m_Frames; }

private:
    void FreeFrame(RecorderFrame& frame);
    void FreeAllFrames();

    dynamic_array<RecorderFrame> m_Frames;
    // -1 never started, 0 unbounded, N a ring of N.
    int32_t m_FrameCount;
    int32_t m_Start;
    int32_t m_Stop;
    int32_t m_Current;
    LabelRuntimeAllocator m_Allocator;
};
