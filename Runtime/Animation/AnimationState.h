#pragma once
// AnimationState: the playback record of one clip inside a legacy Animation component. It keeps
// the unwrapped and the wrapped play time, speed, weight, layer, wrap and blend mode, a running
// fade, the mixing transforms that restrict what it animates and a cursor into the clip's events.
// It is no engine object: the component creates, owns and deletes it. Main thread only.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstdint>
#include <map>

class Component;
class Transform;

enum AnimationBlendMode : int32_t
{
    kAnimationBlendModeBlend = 0,
    kAnimationBlendModeAdditive = 1,
};

// Where the event cursor stands.
enum EventCursorState : int32_t
{
    kEventCursorValid = 0,
    kEventCursorResync = 2,
    kEventCursorNoneAhead = 4,
    kEventCursorStoppedByReversal = 6,
};

// x mapped into [start, end] by the mode; x itself inside the range and for unknown modes. A range
// of no length maps every time to its start (a one-key clip must not divide by zero).
float WrapTime(float x, float start, float end, int32_t mode);

// The weight a state is given for the extra sample of the pose where it stopped; just above the
// 0.0001 below which the component skips a state.
inline constexpr float kFinalSampleWeight = 0.0001001f;

// The managed record must come first: the event conversion reads a state as its record.
class AnimationState : public TrackedManagedRecord
{
public:
    // A curve of the state's clip for each bound curve of the component (null where it has none).
    typedef const void* CurveSource;

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const char* name, AnimationClip* clip, double gameTime, int32_t wrapMode, bool isClone);
    // Drops the clip, the names, the mixing map and an owned curve table, unlinks from the clip and
    // cuts the script wrapper loose (its native pointer becomes null).
    void Cleanup();

    // The curve table
    void AllocateCurveSources(size_t count);
    void ShareCurveSources(AnimationState& other);
    void ReleaseCurveSources();
    CurveSource* GetCurveSources() { return m_CurveSources; }
    bool OwnsCurveSources() const { return m_OwnsCurveSources; }

    // Time, speed, wrap mode
    void SetTime(float time);
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    float GetPlaybackSpeed() const { return m_PlaybackSpeed; }
    // Layer synchronisation runs a state at another speed without changing the scripts' speed.
    void SetPlaybackSpeed(float speed) { m_PlaybackSpeed = speed; }
    // Scripts' normalized speed: both speeds set, nothing else (stop time and cursor stay).
    void SetNormalizedSpeed(float speed);
    // A clip of no length reads 0 for both normalized values.
    float GetNormalizedSpeed() const { return m_Range.second != 0.0f ? m_Speed / m_Range.second : 0.0f; }
    void SetNormalizedTime(float time) { SetTime(time * m_Range.second); }
    float GetNormalizedTime() const
    {
        return m_Range.second != 0.0f ? static_cast<float>(m_Time) / m_Range.second : 0.0f;
    }
    float GetLength() const { return m_Range.second; }
    void SetWrapMode(int32_t mode);
    int32_t GetWrapMode() const { return m_WrapMode; }
    float GetStopTime() const { return m_StopTime; }
    std::pair<float, float> GetRange() const { return m_Range; }

    // Play state
    // Enabling takes the current game time as the last update's, so the first update does not jump.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_Enabled; }
    void Stop();
    bool IsClone() const { return m_IsClone; }
    bool IsFlaggedForRemoval() const { return m_FlaggedForRemoval; }
    // A dropped queue entry's clone is deleted by the component's next update.
    void FlagForRemoval() { m_FlaggedForRemoval = true; }
    bool IsQueuedClone() const { return m_IsQueuedClone; }
    void SetQueuedClone(bool queued) { m_IsQueuedClone = queued; }
    // The per-frame update: true when the state stopped itself in it.
    bool UpdateAnimationState(double gameTime, Component& owner);

    // Weight and fades
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    void SetupFade(float targetWeight, float length, bool stopWhenFaded);
    void SetWeightImmediate(float weight, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    bool IsFading() const { return m_Fading; }
    bool GetStopWhenFaded() const { return m_StopWhenFaded; }
    bool IsAutomaticFadeOut() const { return m_AutomaticFadeOut; }
    float GetFadeTargetWeight() const { return m_FadeTargetWeight; }
    float GetFadeSpeed() const { return m_FadeSpeed; }

    // The extra sample of the pose where the state stopped, bracketing one sampling pass.
    void EnableForFinalSample();
    void RestoreAfterFinalSample();

    // Layer, blend mode, names, clip
    int32_t GetLayer() const { return m_Layer; }
    void SetLayer(int32_t layer)
    {
        m_Layer = layer;
        m_DirtyMask |= kDirtyLayer;
    }
    int32_t GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int32_t mode) { m_BlendMode = mode; }
    const InlineString& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name.assign(name); }
    const InlineString& GetParentName() const { return m_ParentName; }
    void SetParentName(const char* name) { m_ParentName.assign(name); }
    AnimationClip* GetClip() const { return m_Clip; }
    bool ClipHasEvents() const { return m_ClipHasEvents; }

    // Change bits the component ORs into its own and clears in every update.
    enum : int32_t
    {
        kDirtyClipOrMixing = 1,
        kDirtyLayer = 2,
    };
    int32_t GetDirtyMask() const { return m_DirtyMask; }
    void ClearDirtyMask() { m_DirtyMask = 0; }

    // Events
    EventCursorState GetEventCursor() const { return m_EventCursor; }
    int32_t GetEventIndex() const { return m_EventIndex; }

    // Mixing transforms, by instance id
    void AddMixingTransform(Transform* transform, bool recursive);
    void RemoveMixingTransform(Transform& transform);
    bool ShouldMixTransform(Transform& transform) const;
    const std::map<int32_t, bool>& GetMixingTransforms() const { return m_MixingTransforms; }

    // The clips' hook: a changed clip (range and events again) or, with null, one going away.
    static void ClipChanged(AnimationClip* clip, AnimationClipStateNode& stateList);
    static AnimationState* FromClipNode(AnimationClipStateNode* node);

private:
    bool UpdateFading(float deltaTime);
    bool UpdateFade(float deltaTime, bool immediate);
    float FadeSpeedTowards(float target, float length) const;
    void StopAfterFade();
    // Fires toward target; false when a handler reversed the direction (firing ends for the update).
    bool FireEvents(Component& owner, float target, bool forward, float b, float c, bool mirrored);
    void LinkToClip(AnimationClip& clip);
    void UnlinkFromClip();

    CurveSource* m_CurveSources = nullptr;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    int32_t m_Layer = 0;
    float m_Speed = 1.0f;
    float m_PlaybackSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_FadeTargetWeight = 0.0f;
    float m_FadeSpeed = 0.0f;
    bool m_Fading = false;
    bool m_Enabled = false;
    bool m_StopWhenFaded = false;
    bool m_IsClone = false;
    bool m_OwnsCurveSources = false;
    bool m_AutomaticFadeOut = false;
    bool m_FlaggedForRemoval = false;
    bool m_IsQueuedClone = false;
    bool m_ClipHasEvents = false;
    EventCursorState m_EventCursor = kEventCursorResync;
    int32_t m_EventIndex = -1;
    int32_t m_DirtyMask = 3;
    int32_t m_WrapMode = 0;
    int32_t m_BlendMode = 0;
    float m_StopWrappedTime = 0.0f;
    float m_SavedWeight = 0.0f;
    std::pair<float, float> m_Range{0.0f, 0.0f};
    AnimationClip* m_Clip = nullptr;
    // The node in the clip's state list, with the way back to its state.
    struct ClipLink : AnimationClipStateNode
    {
        AnimationState* state;
    };
    ClipLink m_ClipNode;
    InlineString m_Name{kMemAnimation};
    InlineString m_ParentName{kMemAnimation};
    std::map<int32_t, bool> m_MixingTransforms;
};
