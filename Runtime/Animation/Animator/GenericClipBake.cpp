#include "Runtime/Animation/Animator/GenericClipBake.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/ClipBuilder.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Mesh/Asset/CompressedAnimationCurve.h"

bool BakeGenericRuntimeClip(AnimationClip& clip, bool loop)
{
    ClipBuilder builder;
    const std::pair<float, float> range = clip.AnimationClipGetRange();
    builder.startTime = range.first;
    builder.stopTime = range.second;
    builder.sampleRate = clip.GetSampleRate();
    builder.clipName = clip.GetName();
    builder.hasOtherContent = !clip.GetEvents().empty();
    for (const Vector3CurveRecord& record : clip.m_PositionCurves)
        AddPositionCurve(record.curve, record.path.c_str(), builder, false);
    for (const RotationCurve& record : clip.m_RotationCurves)
        AddRotationCurve(record.curve, record.path.c_str(), builder, false);
    for (const Vector3CurveRecord& record : clip.m_EulerCurves)
        AddEulerCurve(record.curve, record.path.c_str(), builder, false);
    for (const Vector3CurveRecord& record : clip.m_ScaleCurves)
        AddScaleCurve(record.curve, record.path.c_str(), builder, false);
    if (!PrepareClipBuilder(builder))
        return false;
    AnimationClipBindingConstant bindings;
    ClipMuscleConstant* muscle = BuildClip(builder, bindings, clip.GetClipAllocator());
    if (muscle == nullptr)
        return false;
    AnimationClipSettings settings;
    settings.m_StartTime = range.first;
    settings.m_StopTime = range.second;
    settings.m_LoopTime = loop;
    CopyClipSettingsToMuscleClip(clip, settings, false, *muscle, clip.GetClipAllocator());
    clip.m_ClipBindingConstant = bindings;
    clip.SetRuntimeClip(muscle, 1);
    clip.NotifyClipChanged();
    return true;
}
