#include "Runtime/Curves/ComponentCurves.h"

namespace
{
constexpr float kDegreesToRadians = 0.017453294f;
constexpr float kRadiansToDegrees = 57.295776f;
// Where the slopes of a rotation curve built from Euler curves are measured: this fraction of each
// segment in from its ends.
constexpr float kEulerSlopeProbe = 0.001f;
constexpr float kEulerSlopeProbeComplement = 0.999f;
constexpr float kEulerSlopeProbeScale = 1000.0f;

template<class T>
void SplitComponentCurves(const AnimationCurveTpl<T>& source, AnimationCurve* const* out)
{
    const int count = source.GetKeyCount();
    for (int c = 0; c < CurveValueTraits<T>::kComponentCount; ++c)
    {
        AnimationCurve* curve = out[c];
        if (curve == nullptr)
            continue;
        curve->m_Curve.resize_uninitialized(size_t(count));
        if (curve->GetKeyCount() == count)
        {
            for (int i = 0; i < count; ++i)
            {
                const KeyframeTpl<T>& key = source.GetKey(i);
                curve->m_Curve[i] = Keyframe{key.time, CurveComponent(key.value, c), CurveComponent(key.inSlope, c),
                                             CurveComponent(key.outSlope, c)};
            }
        }
        curve->SetPreInfinity(source.GetPreInfinity());
        curve->SetPostInfinity(source.GetPostInfinity());
        curve->InvalidateCache();
        curve->m_RotationOrder = source.m_RotationOrder;
    }
}

Vector3f EulerDegrees(const Quaternionf& rotation, int order)
{
    return QuaternionToEuler(QuaternionNormalizeSafe(rotation), order) * kRadiansToDegrees;
}

// The slope towards a tangent point's angle, with the difference brought into [-180, 180) so that
// the slope never turns the long way round.
float AngleSlope(float tangentAngle, float keyAngle, float dt)
{
    const float shifted = (tangentAngle - keyAngle) + 180.0f;
    const float delta = (((shifted - 360.0f * __builtin_floorf(shifted / 360.0f)) + keyAngle) - 180.0f) - keyAngle;
    return delta * 3.0f / dt;
}

float AngleComponent(const Vector3f& angles, int c)
{
    return CurveComponent(angles, c);
}
}

void SplitQuaternionCurve(const QuaternionCurve& source, AnimationCurve* const out[4])
{
    SplitComponentCurves(source, out);
}

void SplitVector3Curve(const Vector3Curve& source, AnimationCurve* const out[3])
{
    SplitComponentCurves(source, out);
}

void QuaternionCurveToEulerCurves(const QuaternionCurve& source, AnimationCurve* const out[3])
{
    const int count = source.GetKeyCount();
    const int order = source.m_RotationOrder;
    bool resized[3];
    for (int c = 0; c < 3; ++c)
    {
        resized[c] = false;
        if (out[c] == nullptr)
            continue;
        out[c]->m_Curve.resize_uninitialized(size_t(count));
        resized[c] = out[c]->GetKeyCount() == count;
    }

    for (int i = 0; i < count; ++i)
    {
        const QuaternionKeyframe& key = source.GetKey(i);
        const Vector3f angles = EulerDegrees(key.value, order);
        Vector3f inSlopes = Vector3f::kZero;
        Vector3f outSlopes = Vector3f::kZero;
        // A lone key has no neighbour to measure its tangent points by; it stays level.
        if (count > 1)
        {
            const float dtIn = i == 0 ? source.GetKey(1).time - key.time : key.time - source.GetKey(i - 1).time;
            const float dtOut = i == count - 1 ? key.time - source.GetKey(i - 1).time : source.GetKey(i + 1).time - key.time;
            const Vector3f inAngles = EulerDegrees(key.value + key.inSlope * dtIn / 3.0f, order);
            const Vector3f outAngles = EulerDegrees(key.value + key.outSlope * dtOut / 3.0f, order);
            for (int c = 0; c < 3; ++c)
            {
                CurveComponent(inSlopes, c) = AngleSlope(AngleComponent(inAngles, c), AngleComponent(angles, c), dtIn);
                CurveComponent(outSlopes, c) = AngleSlope(AngleComponent(outAngles, c), AngleComponent(angles, c), dtOut);
            }
        }
        for (int c = 0; c < 3; ++c)
        {
            if (resized[c])
                out[c]->m_Curve[i] = Keyframe{key.time, AngleComponent(angles, c), AngleComponent(inSlopes, c), AngleComponent(outSlopes, c)};
        }
    }

    for (int c = 0; c < 3; ++c)
    {
        if (out[c] == nullptr)
            continue;
        out[c]->SetPreInfinity(source.GetPreInfinity());
        out[c]->SetPostInfinity(source.GetPostInfinity());
        out[c]->InvalidateCache();
    }
}

void EnsureComponentQuaternionContinuity(AnimationCurve* x, AnimationCurve* y, AnimationCurve* z, AnimationCurve* w)
{
    if (x == nullptr || y == nullptr || z == nullptr || w == nullptr)
        return;
    const int count = x->GetKeyCount();
    if (count == 0 || y->GetKeyCount() != count || z->GetKeyCount() != count || w->GetKeyCount() != count)
        return;

    AnimationCurve* const curves[4] = {x, y, z, w};
    const auto rotationAt = [&](int i) {
        return Quaternionf(x->GetKey(i).value, y->GetKey(i).value, z->GetKey(i).value, w->GetKey(i).value);
    };
    Quaternionf previous = rotationAt(count - 1);
    for (int i = 0; i < count; ++i)
    {
        Quaternionf rotation = rotationAt(i);
        if (Dot(previous, rotation) < 0.0f)
        {
            for (AnimationCurve* curve : curves)
                curve->GetKey(i).value = -curve->GetKey(i).value;
            rotation = -rotation;
        }
        previous = rotation;
    }
    for (AnimationCurve* curve : curves)
    {
        for (int i = 0; i < count; ++i)
            curve->SmoothTangents(i, 0.0f);
    }
}

Quaternionf EvaluateEulerCurves(const AnimationCurve& x, const AnimationCurve& y, const AnimationCurve& z, float time)
{
    const Vector3f radians(x.Evaluate(time) * kDegreesToRadians, y.Evaluate(time) * kDegreesToRadians,
                           z.Evaluate(time) * kDegreesToRadians);
    return EulerToQuaternion(radians, x.m_RotationOrder);
}

void BuildQuaternionCurveFromEuler(const AnimationCurve& x, const AnimationCurve& y, const AnimationCurve& z,
                                   QuaternionCurve& out)
{
    const Quaternionf zero(0.0f, 0.0f, 0.0f, 0.0f);
    const AnimationCurve* const sources[3] = {&x, &y, &z};
    for (const AnimationCurve* source : sources)
    {
        for (int i = 0; i < source->GetKeyCount(); ++i)
            out.AddKey(QuaternionKeyframe::Construct(source->GetKey(i).time, zero));
    }

    const int count = out.GetKeyCount();
    for (int i = 0; i < count; ++i)
        out.m_Curve[i].value = EvaluateEulerCurves(x, y, z, out.m_Curve[i].time);

    for (int i = 0; i + 1 < count; ++i)
    {
        QuaternionKeyframe& left = out.m_Curve[i];
        QuaternionKeyframe& right = out.m_Curve[i + 1];
        const float dt = right.time - left.time;
        const float nearLeft = kEulerSlopeProbeComplement * left.time + kEulerSlopeProbe * right.time;
        const float nearRight = kEulerSlopeProbe * left.time + kEulerSlopeProbeComplement * right.time;
        left.outSlope = (EvaluateEulerCurves(x, y, z, nearLeft) - left.value) * kEulerSlopeProbeScale / dt;
        right.inSlope = (right.value - EvaluateEulerCurves(x, y, z, nearRight)) * kEulerSlopeProbeScale / dt;
    }

    out.SetPreInfinity(x.GetPreInfinity());
    out.SetPostInfinity(x.GetPostInfinity());
    out.InvalidateCache();
    out.AlignQuaternionKeys();
}
