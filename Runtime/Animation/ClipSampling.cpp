#include "Runtime/Animation/ClipSampling.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/LegacyCurveBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Transform/Transform.h"

#include <bit>
#include <cmath>

namespace ClipSamplingDetail
{
constexpr int32_t kSamplingAnimatorClassID = 95;

// One step above the nearest single-precision pi / 180: the sampled Euler rotations depend on it.
const float kSampleDegreesToRadians = std::bit_cast<float>(0x3C8EFA36u);

template<class Curve>
bool SampledCurveIsUsable(const Curve& curve)
{
    const int count = curve.GetKeyCount();
    return count > 0 && std::isfinite(curve.GetKey(0).time) && std::isfinite(curve.GetKey(count - 1).time);
}

Transform* BindTransformChannel(LegacyCurveBinder& binder, Transform& root, const char* path, const char* attribute)
{
    BoundCurve bound;
    LegacyCurveKey key{path, 4, attribute, nullptr, 0};
    if (!binder.BindCurve(key, bound, root))
        return nullptr;
    return static_cast<Transform*>(bound.GetTargetObject());
}
} // namespace ClipSamplingDetail

using namespace ClipSamplingDetail;

void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int32_t wrapMode)
{
    const std::pair<float, float> range = clip.AnimationClipGetRange();
    const float t = WrapTime(time, range.first, range.second, wrapMode);
    LegacyCurveBinder* binder = GetLegacyCurveBinder();
    Transform* root = static_cast<Transform*>(gameObject.GetTransformComponent());
    if (binder == nullptr || root == nullptr)
        return;
    // An Animator that can play the clip poses its hierarchy itself.
    const int32_t animatorClass = kSamplingAnimatorClassID;
    if (AnimationBindingInterface* animation = GetAnimationBindingInterface())
        if (Component* animator = gameObject.FindComponentOfAnyClass(&animatorClass, 1))
            if (animation->SampleClip(*animator, clip, time))
                return;

    for (const RotationCurve& record : clip.m_RotationCurves)
        if (SampledCurveIsUsable(record.curve))
            if (Transform* target = BindTransformChannel(*binder, *root, record.path.c_str(), "m_LocalRotation"))
            {
                const Quaternionf q = record.curve.EvaluateClamp(t);
                const float length = Magnitude(q);
                target->SetLocalRotationWithoutNotification(length < 0.00001f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)
                                                                               : q / length);
            }
    // Written after the rotation curves: on one transform the Euler result stays.
    for (const Vector3CurveRecord& record : clip.m_EulerCurves)
        if (SampledCurveIsUsable(record.curve))
            if (Transform* target = BindTransformChannel(*binder, *root, record.path.c_str(), "m_LocalRotation"))
                target->SetLocalRotationWithoutNotification(
                    EulerToQuaternion(record.curve.EvaluateClamp(t) * kSampleDegreesToRadians, record.curve.GetRotationOrder()));
    for (const Vector3CurveRecord& record : clip.m_PositionCurves)
        if (SampledCurveIsUsable(record.curve))
            if (Transform* target = BindTransformChannel(*binder, *root, record.path.c_str(), "m_LocalPosition"))
                target->SetLocalPositionWithoutNotification(record.curve.EvaluateClamp(t));
    for (const Vector3CurveRecord& record : clip.m_ScaleCurves)
        if (SampledCurveIsUsable(record.curve))
            if (Transform* target = BindTransformChannel(*binder, *root, record.path.c_str(), "m_LocalScale"))
                target->SetLocalScaleWithoutNotification(record.curve.EvaluateClamp(t));
    for (const FloatCurve& record : clip.m_FloatCurves)
    {
        if (!SampledCurveIsUsable(record.curve))
            continue;
        Object* script = ResolveCurveScript(record.script);
        BoundCurve bound;
        const LegacyCurveKey key{record.path.c_str(), record.classID, record.attribute.c_str(), script, 0};
        if (!binder->BindCurve(key, bound, *root))
            continue;
        SetBoundCurveFloat(bound, record.curve.EvaluateClamp(t));
        NotifyBoundCurveTarget(bound);
    }
    root->SendPendingChangeMessages();
}
