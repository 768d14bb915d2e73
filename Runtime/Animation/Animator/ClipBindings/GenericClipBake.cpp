#include "Runtime/Animation/Animator/ClipBindings/GenericClipBake.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipBuilder.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/Mesh/Asset/CompressedAnimationCurve.h"
#include "Runtime/Utilities/Crc32.h"

#include <cstring>

namespace GenericClipBakeDetail
{
constexpr int32_t kAnimatorClassID = 95;
constexpr uint8_t kMuscleCurveType = 8;
} // namespace GenericClipBakeDetail

bool BakeGenericRuntimeClip(AnimationClip& clip, bool loop)
{
    AnimationClipSettings settings;
    settings.m_LoopTime = loop;
    return BakeGenericRuntimeClip(clip, settings, false);
}

bool BakeGenericRuntimeClip(AnimationClip& clip, const AnimationClipSettings& clipSettings, bool human)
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
    // The Animator's own float curves are muscle curves: the motion of a generic rig among them.
    for (const FloatCurve& record : clip.m_FloatCurves)
    {
        if (record.classID != GenericClipBakeDetail::kAnimatorClassID)
            continue;
        const char* name = record.attribute.c_str();
        const int32_t index = FindMuscleCurveIndex(Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name))));
        if (index < 0)
            continue;
        GenericBinding binding;
        binding.classID = GenericClipBakeDetail::kAnimatorClassID;
        binding.customType = GenericClipBakeDetail::kMuscleCurveType;
        binding.attribute = uint32_t(index);
        AddFloatCurve(record.curve, binding, builder, false);
    }
    if (!PrepareClipBuilder(builder))
        return false;
    AnimationClipBindingConstant bindings;
    ClipMuscleConstant* muscle = BuildClip(builder, bindings, clip.GetClipAllocator());
    if (muscle == nullptr)
        return false;
    // The clip holds its runtime clip and bindings first: an additive reference pose is taken
    // through the bindings of the clip and its reference clip.
    clip.m_ClipBindingConstant = bindings;
    clip.SetRuntimeClip(muscle, 1);
    AnimationClipSettings settings = clipSettings;
    settings.m_StartTime = range.first;
    settings.m_StopTime = range.second;
    CopyClipSettingsToMuscleClip(clip, settings, human, *muscle, clip.GetClipAllocator());
    clip.NotifyClipChanged();
    return true;
}
