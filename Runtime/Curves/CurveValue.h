#pragma once
// Per-component access to the three value types a curve can hold (float, Vector3f, Quaternionf),
// for the curve code that works component by component: the stepped rules, finiteness tests, and
// the splitting and merging of curves into per-component float curves. Plain inline helpers.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

template<class T>
struct CurveValueTraits;

template<>
struct CurveValueTraits<float>
{
    static constexpr int kComponentCount = 1;
    // Whether one stepped component holds the whole value still.
    static constexpr bool kStepsAsWhole = true;
    static float& Component(float& v, int) { return v; }
    static float Component(const float& v, int) { return v; }
};

template<>
struct CurveValueTraits<Vector3f>
{
    static constexpr int kComponentCount = 3;
    static constexpr bool kStepsAsWhole = false;
    static float& Component(Vector3f& v, int c) { return c == 0 ? v.x : (c == 1 ? v.y : v.z); }
    static float Component(const Vector3f& v, int c) { return c == 0 ? v.x : (c == 1 ? v.y : v.z); }
};

template<>
struct CurveValueTraits<Quaternionf>
{
    static constexpr int kComponentCount = 4;
    // A rotation whose components stepped one by one would leave the unit sphere mid-segment.
    static constexpr bool kStepsAsWhole = true;
    static float& Component(Quaternionf& v, int c) { return c == 0 ? v.x : (c == 1 ? v.y : (c == 2 ? v.z : v.w)); }
    static float Component(const Quaternionf& v, int c) { return c == 0 ? v.x : (c == 1 ? v.y : (c == 2 ? v.z : v.w)); }
};

template<class T>
inline float& CurveComponent(T& v, int c)
{
    return CurveValueTraits<T>::Component(v, c);
}

template<class T>
inline float CurveComponent(const T& v, int c)
{
    return CurveValueTraits<T>::Component(v, c);
}

// Bit c set for every component c whose left out-slope or right in-slope is exactly +infinity;
// -infinity and NaN do not step.
template<class T>
inline unsigned SteppedComponentMask(const T& leftOutSlope, const T& rightInSlope)
{
    unsigned mask = 0;
    for (int c = 0; c < CurveValueTraits<T>::kComponentCount; ++c)
    {
        if (CurveComponent(leftOutSlope, c) == __builtin_inff() || CurveComponent(rightInSlope, c) == __builtin_inff())
            mask |= 1u << c;
    }
    return mask;
}

// The components of a segment's value that hold the left key's value: per component for vector
// curves, all of them for the kinds that step as a whole.
template<class T>
inline unsigned SteppedValueMask(const T& leftOutSlope, const T& rightInSlope)
{
    unsigned mask = SteppedComponentMask(leftOutSlope, rightInSlope);
    if (CurveValueTraits<T>::kStepsAsWhole && mask != 0)
        mask = (1u << CurveValueTraits<T>::kComponentCount) - 1;
    return mask;
}

template<class T>
inline bool AllComponentsFinite(const T& v)
{
    for (int c = 0; c < CurveValueTraits<T>::kComponentCount; ++c)
    {
        if (!IsFinite(CurveComponent(v, c)))
            return false;
    }
    return true;
}
