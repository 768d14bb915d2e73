#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/AnimationMessages.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/Crc32.h"

#include <atomic>
#include <cmath>
#include <cstring>

constinit ClassRecord g_AnimationClipClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                    kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace
{
constinit AnimationStateClipChangedFunction g_AnimationStateClipChanged = nullptr;

constexpr float kInfinity = __builtin_inff();
// The muscle curves up to here are the motion and root channels every clip may carry.
constexpr int32_t kLastRootMotionCurve = 13;
constexpr int32_t kAnimatorClassID = 95;

template<class Record>
void WidenByCurves(const dynamic_array<Record>& records, float& start, float& stop)
{
    for (const Record& record : records)
    {
        const std::pair<float, float> range = record.curve.GetTimeRange();
        start = std::min(start, range.first);
        stop = std::max(stop, range.second);
    }
}

uint32_t Crc32OfString(const char* text)
{
    return Crc32Finish(Crc32Update(Crc32Init(), text, strlen(text)));
}
} // namespace

void SetAnimationStateClipChangedFunction(AnimationStateClipChangedFunction function)
{
    g_AnimationStateClipChanged = function;
}

AnimationStateClipChangedFunction GetAnimationStateClipChangedFunction()
{
    return g_AnimationStateClipChanged;
}

AnimationClip::AnimationClip(MemoryLabel label, ObjectCreationMode mode)
    : Motion(label, mode), m_CachedRangeStart(kInfinity), m_CachedRangeStop(-kInfinity)
{
    m_StateList.previous = &m_StateList;
    m_StateList.next = &m_StateList;
}

namespace
{
constinit std::atomic<uint32_t> g_DestroyedClipCount{0};
} // namespace

uint32_t AnimationClip::GetDestroyedCount()
{
    return g_DestroyedClipCount.load(std::memory_order_acquire);
}

AnimationClip::~AnimationClip()
{
    g_DestroyedClipCount.fetch_add(1, std::memory_order_release);
    ClearRuntimeData();
    m_ClipBindingConstant.genericBindings.free_memory();
    m_ClipBindingConstant.pptrCurveMapping.free_memory();
    m_Events.free_memory();
    m_PPtrCurves.free_memory();
    m_FloatCurves.free_memory();
    m_ScaleCurves.free_memory();
    m_PositionCurves.free_memory();
    m_EulerCurves.free_memory();
    m_RotationCurves.free_memory();
    m_ClipAllocator.Release();
}

void AnimationClip::PrepareForDestruction()
{
    if (g_AnimationStateClipChanged != nullptr)
        g_AnimationStateClipChanged(nullptr, m_StateList);
    AnimationClipStateNode* node = m_StateList.next;
    while (node != &m_StateList)
    {
        AnimationClipStateNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    m_StateList.previous = &m_StateList;
    m_StateList.next = &m_StateList;
    NotifyUsers(kOnDidDeleteMotion);
    Motion::PrepareForDestruction();
}

void AnimationClip::AfterLoad(int32_t mode)
{
    (void)mode;
    NotifyClipChanged();
}

const ClassRecord* AnimationClip::GetClassRecord() const
{
    return &g_AnimationClipClassRecord;
}

void AnimationClip::SetName(const char* name)
{
    const char* newName = name != nullptr ? name : "";
    if (strcmp(GetName(), newName) == 0)
        return;
    Motion::SetName(newName);
    NotifyUsers(kOnDidModifyMotion);
}

void AnimationClip::ResetCachedRange()
{
    m_CachedRangeStart = kInfinity;
    m_CachedRangeStop = -kInfinity;
}

void AnimationClip::NotifyClipChanged()
{
    NotifyUsers(kOnDidModifyMotion);
    ResetCachedRange();
    if (g_AnimationStateClipChanged != nullptr)
        g_AnimationStateClipChanged(this, m_StateList);
}

void AnimationClip::SetSampleRate(float rate)
{
    // The negated test also keeps NaN out: a rate is divided by later.
    if (!(rate >= 0.00001f))
    {
        EmitLogMessage(AnimationMessages::kFramerateNotAllowed, 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID(), 0, 0);
        return;
    }
    m_SampleRate = rate;
}

std::pair<float, float> AnimationClip::AnimationClipGetRange()
{
    if (m_CachedRangeStart != kInfinity || m_CachedRangeStop != -kInfinity)
        return {m_CachedRangeStart, m_CachedRangeStop};

    float start = kInfinity;
    float stop = -kInfinity;
    if (!IsLegacy() && m_MuscleClip != nullptr)
    {
        start = m_MuscleClip->m_StartTime;
        stop = m_MuscleClip->m_StopTime;
    }
    WidenByCurves(m_RotationCurves, start, stop);
    WidenByCurves(m_EulerCurves, start, stop);
    WidenByCurves(m_PositionCurves, start, stop);
    WidenByCurves(m_ScaleCurves, start, stop);
    WidenByCurves(m_FloatCurves, start, stop);
    for (const PPtrCurve& record : m_PPtrCurves)
    {
        if (record.curve.empty())
            continue;
        start = std::min(start, record.curve.front().time);
        // An object-reference key lasts one frame.
        stop = std::max(stop, record.curve.back().time + 1.0f / m_SampleRate);
    }
    if (!m_Events.empty())
    {
        // NaN times sort last and stand for no time: the last event is the last one with a number.
        size_t last = m_Events.size();
        while (last > 0 && std::isnan(m_Events[last - 1].time))
            --last;
        if (last > 0)
        {
            const float firstTime = m_Events.front().time;
            const float lastTime = m_Events[last - 1].time;
            if (std::isfinite(firstTime))
                start = std::min(start, firstTime);
            if (std::isfinite(lastTime))
                stop = std::max(stop, lastTime);
        }
    }
    if (start == kInfinity && stop == -kInfinity)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedRangeStart = start;
    m_CachedRangeStop = stop;
    return {start, stop};
}

dynamic_array<int32_t> AnimationClip::GetAnimationClips()
{
    dynamic_array<int32_t> clips(kMemDynamicArray);
    clips.reserve(1);
    clips.push_back(GetInstanceID());
    return clips;
}

// ---------------------------------------------------------------------------------------------
// Motion queries

float AnimationClip::GetAverageDuration()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed()
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float4& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

float AnimationClip::GetApparentSpeed()
{
    const Vector3f v = GetAverageSpeed();
    const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    const float turn = GetAverageAngularSpeed() * 0.5f;
    return length * (1.0f + turn * turn);
}

bool AnimationClip::IsHumanMotion()
{
    for (const FloatCurve& record : m_FloatCurves)
    {
        if (record.classID == kAnimatorClassID &&
            FindMuscleCurveIndex(Crc32OfString(record.attribute.c_str())) > kLastRootMotionCurve)
            return true;
    }
    if (m_MuscleClip == nullptr)
        return false;
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        if (binding.classID == kAnimatorClassID && binding.attribute > static_cast<uint32_t>(kLastRootMotionCurve))
            return true;
    }
    return false;
}

bool AnimationClip::IsLooping()
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

// ---------------------------------------------------------------------------------------------
// Runtime data

const ClipMuscleConstant* AnimationClip::GetMuscleClipIfValid() const
{
    return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

void AnimationClip::SetRuntimeClip(ClipMuscleConstant* muscleClip, uint32_t size)
{
    m_MuscleClip = muscleClip;
    m_MuscleClipSize = size;
}

void AnimationClip::ReleaseRuntimeClip()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Release();
}

void AnimationClip::ClearRuntimeData()
{
    ReleaseRuntimeClip();
    m_ClipBindingConstant.genericBindings.free_memory();
    m_ClipBindingConstant.pptrCurveMapping.free_memory();
}

AnimationClipStats AnimationClip::GetClipStatistics() const
{
    AnimationClipStats stats = {};
    stats.size = static_cast<int32_t>(m_MuscleClipSize);
    if (m_MuscleClip == nullptr || m_MuscleClipSize == 0)
        return stats;
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        if (binding.classID == 4)
        {
            switch (binding.attribute)
            {
                case 1: stats.positionCurves++, stats.totalCurves += 3; break;
                case 2: stats.rotationCurves++, stats.totalCurves += 4; break;
                case 3: stats.scaleCurves++, stats.totalCurves += 3; break;
                case 4: stats.eulerCurves++, stats.totalCurves += 3; break;
                default: break;
            }
        }
        else if (binding.isPPtrCurve != 0)
            stats.pptrCurves++, stats.totalCurves++;
        else if (binding.classID == kAnimatorClassID && binding.customType == 8)
            stats.muscleCurves++, stats.totalCurves++;
        else
            stats.genericCurves++, stats.totalCurves++;
    }
    if (const Clip* clip = m_MuscleClip->m_Clip.Get())
    {
        stats.constantCurves = static_cast<int32_t>(clip->m_ConstantClip.dataSize);
        stats.denseCurves = static_cast<int32_t>(clip->m_DenseClip.m_CurveCount);
        stats.streamedCurves = static_cast<int32_t>(clip->m_StreamedClip.curveCount);
    }
    return stats;
}
