#include "Runtime/Animation/AnimationState.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationEventDelivery.h"
#include "Runtime/Animation/AnimationMessages.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace AnimationStateDetail
{
constexpr float kStateInfinity = std::numeric_limits<float>::infinity();

bool StopsAtRangeEnd(int32_t mode)
{
    return mode == kWrapModeDefault || mode == kWrapModeOnce;
}

int32_t Sign(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

float StopTimeFor(int32_t mode, float speed, std::pair<float, float> range)
{
    if (StopsAtRangeEnd(mode))
        return speed >= 0.0f ? range.second : range.first;
    return speed >= 0.0f ? kStateInfinity : -kStateInfinity;
}

void LogAnimationError(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}
} // namespace AnimationStateDetail

using namespace AnimationStateDetail;

float WrapTime(float x, float start, float end, int32_t mode)
{
    if (x >= start && x < end)
        return x;
    const float length = end - start;
    switch (mode)
    {
    case kWrapModeLoop:
        if (!(length > 0.0f))
            return start;
        return (x - start) - std::floor((x - start) / length) * length + start;
    case kWrapModeOnce:
    case kWrapModeClampForever:
        return x >= end ? end : start;
    case kWrapModePingPong:
    {
        if (!(length > 0.0f))
            return start;
        const float a = x - start;
        const float u = a - std::floor(a / (2.0f * length)) * (2.0f * length) - length;
        return length - std::fabs(u) + start;
    }
    default:
        return x;
    }
}

AnimationState::AnimationState()
{
    m_ClipNode.state = this;
    m_ClipNode.previous = &m_ClipNode;
    m_ClipNode.next = &m_ClipNode;
}

AnimationState::~AnimationState()
{
    Cleanup();
}

AnimationState* AnimationState::FromClipNode(AnimationClipStateNode* node)
{
    return static_cast<ClipLink*>(node)->state;
}

void AnimationState::LinkToClip(AnimationClip& clip)
{
    UnlinkFromClip();
    AnimationClipStateNode& list = clip.m_StateList;
    m_ClipNode.previous = list.previous;
    m_ClipNode.next = &list;
    list.previous->next = &m_ClipNode;
    list.previous = &m_ClipNode;
}

void AnimationState::UnlinkFromClip()
{
    // A clip destroyed while no hook was installed detaches its nodes by clearing them.
    if (m_ClipNode.previous == nullptr || m_ClipNode.next == nullptr)
    {
        m_ClipNode.previous = &m_ClipNode;
        m_ClipNode.next = &m_ClipNode;
        return;
    }
    m_ClipNode.previous->next = m_ClipNode.next;
    m_ClipNode.next->previous = m_ClipNode.previous;
    m_ClipNode.previous = &m_ClipNode;
    m_ClipNode.next = &m_ClipNode;
}

void AnimationState::Init(const char* name, AnimationClip* clip, double gameTime, int32_t wrapMode, bool isClone)
{
    m_IsClone = isClone;
    m_Clip = clip;
    if (clip != nullptr)
    {
        m_Range = clip->AnimationClipGetRange();
        LinkToClip(*clip);
        m_Name.assign(name);
        m_ClipHasEvents = !clip->GetEvents().empty();
    }
    m_Time = 0.0;
    m_EventCursor = kEventCursorResync;
    m_BlendMode = kAnimationBlendModeBlend;
    m_LastGlobalTime = gameTime;
    m_Fading = false;
    m_Enabled = false;
    m_StopWhenFaded = false;
    m_AutomaticFadeOut = false;
    m_FlaggedForRemoval = false;
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_EventIndex = -1;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_PlaybackSpeed = 1.0f;
    m_WrapMode = wrapMode;
    m_WrappedTime = WrapTime(0.0f, m_Range.first, m_Range.second, wrapMode);
    m_StopTime = StopsAtRangeEnd(wrapMode) ? m_Range.second : kStateInfinity;
    m_DirtyMask = kDirtyClipOrMixing | kDirtyLayer;
}

void AnimationState::Cleanup()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    m_Name.assign("");
    m_ParentName.assign("");
    ReleaseCurveSources();
    UnlinkFromClip();
    if (handle != 0)
    {
        // A script that kept the wrapper must find no state behind it.
        if (ScriptingObjectPtr wrapper = ScriptingGCHandleGetTarget(handle))
        {
            // Only a class with room for the pointer was given one.
            const size_t offset = GetScriptingObjectNativePointerOffset();
            const size_t size = static_cast<size_t>(ScriptingClassInstanceSize(ScriptingObjectGetClass(wrapper)));
            void* stored = nullptr;
            unsigned char* field = reinterpret_cast<unsigned char*>(wrapper) + offset;
            if (offset != 0 && size >= offset + sizeof(void*))
                memcpy(&stored, field, sizeof(stored));
            if (stored == static_cast<TrackedManagedRecord*>(this))
            {
                stored = nullptr;
                memcpy(field, &stored, sizeof(stored));
            }
        }
        ReleaseTrackedManagedWrapper(this);
    }
}

void AnimationState::AllocateCurveSources(size_t count)
{
    ReleaseCurveSources();
    m_OwnsCurveSources = true;
    m_CurveSources = static_cast<CurveSource*>(
        CallocWithLabel(count == 0 ? 1 : count, sizeof(CurveSource), alignof(CurveSource), kMemAnimation, 0, __FILE__,
                        __LINE__));
}

void AnimationState::ShareCurveSources(AnimationState& other)
{
    ReleaseCurveSources();
    m_CurveSources = other.m_CurveSources;
    m_OwnsCurveSources = false;
}

void AnimationState::ReleaseCurveSources()
{
    if (m_OwnsCurveSources && m_CurveSources != nullptr)
        FreeWithLabel(m_CurveSources, kMemAnimation);
    m_CurveSources = nullptr;
}

void AnimationState::SetTime(float time)
{
    m_Time = time;
    m_WrappedTime = WrapTime(time, m_Range.first, m_Range.second, m_WrapMode);
    m_EventCursor = kEventCursorResync;
}

void AnimationState::SetSpeed(float speed)
{
    if (m_EventCursor != kEventCursorStoppedByReversal)
    {
        if (Sign(m_Speed) != Sign(speed))
            m_EventCursor = kEventCursorResync;
    }
    else if (speed != 0.0f)
    {
        int32_t direction = speed > 0.0f ? 1 : -1;
        const float length = m_Range.second - m_Range.first;
        if (m_WrapMode == kWrapModePingPong && length > 0.0f)
        {
            const double cycle = std::floor((m_Time - m_Range.first) / length);
            if (std::fmod(cycle, 2.0) != 0.0)
                direction = -direction;
        }
        m_EventCursor = kEventCursorValid;
        m_EventIndex += direction;
    }
    m_Speed = speed;
    m_PlaybackSpeed = speed;
    m_StopTime = StopTimeFor(m_WrapMode, speed, m_Range);
}

void AnimationState::SetNormalizedSpeed(float speed)
{
    m_Speed = speed * m_Range.second;
    m_PlaybackSpeed = m_Speed;
}

void AnimationState::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(static_cast<float>(m_Time), m_Range.first, m_Range.second, mode);
    m_StopTime = StopTimeFor(mode, m_Speed, m_Range);
}

void AnimationState::SetEnabled(bool enabled)
{
    if (enabled && !m_Enabled)
    {
        if (TimeManager* time = GetTimeManager())
            m_LastGlobalTime = time->GetCurTime();
    }
    m_Enabled = enabled;
}

void AnimationState::Stop()
{
    if (m_Enabled && m_IsClone)
        m_FlaggedForRemoval = true;
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_Range.first, m_Range.second, m_WrapMode);
    m_EventCursor = kEventCursorResync;
    m_Fading = false;
    m_Enabled = false;
    m_StopWhenFaded = false;
}

// Fades

float AnimationState::FadeSpeedTowards(float target, float length) const
{
    float speed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // Asking again for the same target never slows a running fade down.
    if (m_Fading && std::fabs(m_FadeTargetWeight - target) < 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(speed))
        speed = m_FadeSpeed;
    if (std::fabs(speed) <= 0.0001f)
        speed = 100000.0f;
    return speed;
}

void AnimationState::SetupFade(float targetWeight, float length, bool stopWhenFaded)
{
    m_FadeSpeed = FadeSpeedTowards(targetWeight, length);
    m_Fading = true;
    m_AutomaticFadeOut = false;
    m_StopWhenFaded = stopWhenFaded;
    m_FadeTargetWeight = targetWeight;
}

void AnimationState::SetWeightImmediate(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    m_Fading = false;
    m_AutomaticFadeOut = false;
    m_StopWhenFaded = stopWhenFaded;
}

void AnimationState::StopAfterFade()
{
    m_StopWrappedTime = m_WrappedTime;
    if (m_Enabled && m_IsClone)
        m_FlaggedForRemoval = true;
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_Range.first, m_Range.second, m_WrapMode);
    m_EventCursor = kEventCursorResync;
    m_Enabled = false;
    m_StopWhenFaded = false;
}

bool AnimationState::UpdateFade(float deltaTime, bool immediate)
{
    m_Weight += deltaTime * m_FadeSpeed;
    const bool ended = immediate || (m_FadeSpeed > 0.0f && m_Weight > m_FadeTargetWeight) ||
                       (m_FadeSpeed <= 0.0f && m_Weight < m_FadeTargetWeight);
    if (!ended)
        return false;
    m_Weight = m_FadeTargetWeight;
    m_Fading = false;
    m_AutomaticFadeOut = false;
    if (!m_StopWhenFaded)
        return false;
    StopAfterFade();
    return true;
}

bool AnimationState::UpdateFading(float deltaTime)
{
    bool stopped = false;
    if (!m_AutomaticFadeOut && StopsAtRangeEnd(m_WrapMode))
    {
        const double over = m_Speed >= 0.0f ? m_Time - (static_cast<double>(m_StopTime) - m_FadeOutLength)
                                            : (static_cast<double>(m_StopTime) + m_FadeOutLength) - m_Time;
        const float overFloat = static_cast<float>(over);
        if (overFloat > 0.0f)
        {
            m_FadeSpeed = FadeSpeedTowards(0.0f, m_FadeOutLength);
            m_Fading = true;
            m_StopWhenFaded = true;
            m_AutomaticFadeOut = true;
            m_FadeTargetWeight = 0.0f;
            stopped = UpdateFade(overFloat, m_FadeOutLength == 0.0f);
        }
    }
    if (m_Fading)
        stopped = UpdateFade(deltaTime, false);
    return stopped;
}

void AnimationState::EnableForFinalSample()
{
    std::swap(m_WrappedTime, m_StopWrappedTime);
    m_SavedWeight = m_Weight;
    m_Weight = kFinalSampleWeight;
    m_Enabled = true;
}

void AnimationState::RestoreAfterFinalSample()
{
    m_Enabled = false;
    std::swap(m_WrappedTime, m_StopWrappedTime);
    m_Weight = m_SavedWeight;
}

// Time update and events

bool AnimationState::FireEvents(Component& owner, float target, bool forward, float b, float c, bool mirrored)
{
    if (m_Clip == nullptr)
        return true;
    const dynamic_array<AnimationEvent>& events = m_Clip->GetEvents();
    if (m_EventCursor == kEventCursorResync)
    {
        int32_t found = -1;
        const int32_t count = static_cast<int32_t>(events.size());
        if (forward)
        {
            for (int32_t i = 0; i < count && found < 0; ++i)
                if (events[i].time >= m_WrappedTime)
                    found = i;
        }
        else
        {
            for (int32_t i = count - 1; i >= 0 && found < 0; --i)
                if (events[i].time <= m_WrappedTime)
                    found = i;
        }
        if (found >= 0)
        {
            m_EventIndex = found;
            m_EventCursor = kEventCursorValid;
        }
        else
            m_EventCursor = kEventCursorNoneAhead;
    }
    const float keptWrappedTime = m_WrappedTime;
    const float keptSpeed = m_PlaybackSpeed;
    float firedTime = 0.0f;
    for (;;)
    {
        // A handler may change the clip's events: read the list again each time round.
        const dynamic_array<AnimationEvent>& current = m_Clip != nullptr ? m_Clip->GetEvents() : events;
        if (m_Clip == nullptr || m_EventIndex < 0 || m_EventIndex >= static_cast<int32_t>(current.size()))
            return true;
        const float time = current[m_EventIndex].time;
        if (forward ? time > target : time < target)
            return true;
        AnimationEvent event = current[m_EventIndex];
        firedTime = time;
        SendAnimationEvent(event, owner, this, nullptr, nullptr);
        if (m_EventCursor == kEventCursorResync)
            break;
        m_EventIndex += forward ? 1 : -1;
    }
    if (Sign(keptSpeed) == Sign(m_PlaybackSpeed) || m_WrappedTime != keptWrappedTime)
        return false;
    // The handler reversed the direction without moving the time: play on from the event.
    m_WrappedTime = firedTime;
    m_Time = mirrored ? c - (firedTime - b) : c + (firedTime - b);
    if (m_PlaybackSpeed == 0.0f)
        m_EventCursor = kEventCursorStoppedByReversal;
    else
    {
        m_EventCursor = kEventCursorValid;
        m_EventIndex += forward ? -1 : 1;
    }
    return false;
}

bool AnimationState::UpdateAnimationState(double gameTime, Component& owner)
{
    const float deltaTime = static_cast<float>(gameTime - m_LastGlobalTime);
    m_LastGlobalTime = gameTime;
    const float advance = m_PlaybackSpeed * deltaTime;
    if (advance == 0.0f)
        return UpdateFading(deltaTime);

    const bool forward = m_PlaybackSpeed >= 0.0f;
    const float w0 = m_WrappedTime;
    const double t0 = m_Time;
    const double t = t0 + advance;
    m_Time = t;
    const float n = w0 + advance;
    const float s = m_Range.first;
    const float e = m_Range.second;
    const float d = e - s;
    const bool events = m_ClipHasEvents;
    const int32_t eventCount = m_Clip != nullptr ? static_cast<int32_t>(m_Clip->GetEvents().size()) : 0;
    float w = n;

    // A range of no length has nothing to wrap over: the time rests at its start and the events
    // there fire once.
    const bool noLength = !(d > 0.0f) && (m_WrapMode == kWrapModeLoop || m_WrapMode == kWrapModePingPong);
    if (noLength)
    {
        w = s;
        if (events)
            FireEvents(owner, forward ? (float)t : s, forward, s, s, false);
    }
    else
        switch (m_WrapMode)
        {
        case kWrapModeLoop:
            if (n >= e)
            {
                w = static_cast<float>((t - s) - std::floor((t - s) / d) * d + s);
                const float base = static_cast<float>(t - (w - s) - d);
                if (events && FireEvents(owner, e, forward, s, base, false))
                {
                    m_EventIndex = 0;
                    m_EventCursor = kEventCursorValid;
                    FireEvents(owner, w, forward, s, base + d, false);
                }
            }
            else if (n < s)
            {
                w = static_cast<float>((t - s) - std::floor((t - s) / d) * d + s);
                const float base = static_cast<float>(t + (e - w));
                if (events && FireEvents(owner, s, forward, s, base, false))
                {
                    m_EventIndex = eventCount - 1;
                    m_EventCursor = kEventCursorValid;
                    FireEvents(owner, w, forward, s, base - d, false);
                }
            }
            else
            {
                w = n;
                if (events)
                    FireEvents(owner, n, forward, s, static_cast<float>(t - (n - s)), false);
            }
            break;
        case kWrapModeOnce:
        case kWrapModeClampForever:
        {
            const float tf = static_cast<float>(t);
            w = tf < s ? s : (tf > e ? e : tf);
            if (events)
                FireEvents(owner, tf, forward, s, s, false);
            break;
        }
        case kWrapModeDefault:
            w = n;
            if (events)
                FireEvents(owner, n, forward, s, s, false);
            break;
        case kWrapModePingPong:
        {
            const float tf = static_cast<float>(t);
            const float u = (tf - s) - std::floor((tf - s) / (2.0f * d)) * (2.0f * d) - d;
            w = d - std::fabs(u) + s;
            if (!events)
                break;
            const float k0 = std::floor(static_cast<float>((t0 - s) / d));
            const float k1 = std::floor(static_cast<float>((t - s) / d));
            const bool k1Odd = std::fmod(k1, 2.0f) != 0.0f;
            const bool now = k1Odd ? !forward : forward;
            const dynamic_array<AnimationEvent>& list = m_Clip->GetEvents();
            if (k0 == k1)
                FireEvents(owner, w, now, s, static_cast<float>(t - (w - s)), false);
            else if (now)
            {
                // The time turned at the range start.
                const float base = static_cast<float>(forward ? t - (w - s) : t + (w - s));
                if (FireEvents(owner, s, false, s, base, forward))
                {
                    m_EventIndex = (!list.empty() && list[0].time == s) ? 1 : 0;
                    m_EventCursor = kEventCursorValid;
                    FireEvents(owner, w, true, e, base, !forward);
                }
            }
            else
            {
                // The time turned at the range end.
                const float base = static_cast<float>(forward ? t - (e - w) : t + (e - w));
                if (FireEvents(owner, e, true, e, base, !forward))
                {
                    m_EventIndex = (!list.empty() && list[list.size() - 1].time == e) ? eventCount - 2 : eventCount - 1;
                    m_EventCursor = kEventCursorValid;
                    FireEvents(owner, w, false, s, base, forward);
                }
            }
            break;
        }
        default:
            LogAnimationError(AnimationMessages::kUnknownWrapMode);
            w = n;
            break;
        }
    if (m_WrappedTime == w0)
        m_WrappedTime = w;
    return UpdateFading(deltaTime);
}

// Mixing transforms

void AnimationState::AddMixingTransform(Transform* transform, bool recursive)
{
    const int32_t key = transform != nullptr ? transform->GetInstanceID() : 0;
    m_MixingTransforms.emplace(key, recursive);
    m_DirtyMask |= kDirtyClipOrMixing;
}

void AnimationState::RemoveMixingTransform(Transform& transform)
{
    if (m_MixingTransforms.erase(transform.GetInstanceID()) == 0)
    {
        char message[1024];
        snprintf(message, sizeof(message), AnimationMessages::kRemoveMixingTransformFormat, transform.GetName());
        LogAnimationError(message);
    }
    m_DirtyMask |= kDirtyClipOrMixing;
}

bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    for (const auto& [id, recursive] : m_MixingTransforms)
    {
        if (recursive)
        {
            // Objects made at run time have ids below 1, which the loader does not take.
            Object* object = Object::FindByInstanceID(id);
            if (object == nullptr)
                object = ReadObjectByInstanceID(id);
            Transform* mixing = dynamic_cast<Transform*>(object);
            if (mixing != nullptr && transform.IsChildOf(mixing))
                return true;
        }
        else if (id == transform.GetInstanceID())
            return true;
    }
    return false;
}

// The clips' hook

void AnimationState::ClipChanged(AnimationClip* clip, AnimationClipStateNode& stateList)
{
    if (clip != nullptr)
    {
        const std::pair<float, float> range = clip->AnimationClipGetRange();
        const bool hasEvents = !clip->GetEvents().empty();
        for (AnimationClipStateNode* node = stateList.next; node != &stateList; node = node->next)
        {
            AnimationState* state = FromClipNode(node);
            state->m_Range = range;
            state->m_DirtyMask |= kDirtyClipOrMixing;
            state->m_ClipHasEvents = hasEvents;
        }
        return;
    }
    AnimationClipStateNode* node = stateList.next;
    while (node != &stateList)
    {
        AnimationClipStateNode* next = node->next;
        AnimationState* state = FromClipNode(node);
        state->m_ClipHasEvents = false;
        state->m_DirtyMask |= kDirtyClipOrMixing;
        state->m_Clip = nullptr;
        node->previous = node;
        node->next = node;
        node = next;
    }
    stateList.previous = &stateList;
    stateList.next = &stateList;
}
