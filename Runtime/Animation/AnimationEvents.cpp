// The clip's event list: insertion in time order, replacement with sorting, and the walk of a time
// interval that decides which events a player fires.
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/AnimationEventDelivery.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"

#include <algorithm>
#include <cmath>

namespace
{
// Ascending by time; NaN times sort after every number, so that they are never reached by a walk
// that ends a pass at the first time past its interval.
bool EventTimeLess(const AnimationEvent& a, const AnimationEvent& b)
{
    if (std::isnan(a.time))
        return false;
    if (std::isnan(b.time))
        return true;
    return a.time < b.time;
}

struct FireContext
{
    Component* target;
    const void* stateInfo;
    const void* clipInfo;
};

void DeliverFiredEvent(const AnimationEvent& event, void* userData)
{
    const FireContext& context = *static_cast<const FireContext*>(userData);
    SendAnimationEvent(const_cast<AnimationEvent&>(event), *context.target, nullptr, context.stateInfo,
                       context.clipInfo);
}
} // namespace

void AnimationClip::FinishEventChange(float previousStop)
{
    ResetCachedRange();
    const float stop = AnimationClipGetRange().second;
    if (std::fabs(stop - previousStop) > 0.00001f || IsLegacy())
    {
        NotifyUsers(kOnDidModifyMotion);
        if (AnimationStateClipChangedFunction hook = GetAnimationStateClipChangedFunction())
            hook(this, m_StateList);
    }
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    const float previousStop = AnimationClipGetRange().second;
    AnimationEvent* place = std::lower_bound(m_Events.begin(), m_Events.end(), event, &EventTimeLess);
    m_Events.insert(place, event);
    FinishEventChange(previousStop);
}

void AnimationClip::SetEvents(const AnimationEvent* events, size_t count)
{
    const float previousStop = AnimationClipGetRange().second;
    m_Events.clear();
    m_Events.reserve(count);
    for (size_t i = 0; i < count; ++i)
        m_Events.push_back(events[i]);
    std::sort(m_Events.begin(), m_Events.end(), &EventTimeLess);
    FinishEventChange(previousStop);
}

void ForEachFiredAnimationEvent(const dynamic_array<AnimationEvent>& events, float length, bool looping, float from,
                                float to, bool reverse, AnimationEventVisitor visit, void* userData)
{
    if (from == to || events.empty())
        return;
    const bool forward = !reverse && to > from;
    // Backward plays need from > to; a reverse call with to > from fires nothing.
    if (!forward && !(from > to))
        return;

    int64_t passes = 1;
    if (looping && to > length)
    {
        // A looping clip of length 0 would loop without end: one pass.
        if (length > 0.0f)
        {
            const double count = std::floor(static_cast<double>(to) / static_cast<double>(length)) + 1.0;
            // The integer conversion needs a representable count.
            passes = !std::isfinite(count) ? 1 : count > 2147483647.0 ? 2147483647 : static_cast<int64_t>(count);
        }
    }
    if (passes < 1)
        return;

    for (int64_t k = 0; k < passes; ++k)
    {
        const float offset = static_cast<float>(k) * length;
        if (forward)
        {
            for (const AnimationEvent& event : events)
            {
                const float t = event.time + offset;
                if (!(t <= to))
                    break;
                if (t > from)
                    visit(event, userData);
            }
        }
        else
        {
            for (size_t i = events.size(); i > 0; --i)
            {
                const AnimationEvent& event = events[i - 1];
                if (std::isnan(event.time))
                    continue;
                const float t = event.time - offset;
                if (t < from && t >= to)
                    visit(event, userData);
                if (t <= to)
                    break;
            }
        }
    }
}

void AnimationClip::FireAnimationEvents(float from, float to, Component& target, const void* stateInfo,
                                        const void* clipInfo, bool reverse)
{
    FireContext context{&target, stateInfo, clipInfo};
    ForEachFiredAnimationEvent(m_Events, GetAverageDuration(), IsLooping(), from, to, reverse, &DeliverFiredEvent,
                               &context);
}
