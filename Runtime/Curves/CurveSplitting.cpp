#include "Runtime/Curves/CurveSplitting.h"

namespace
{
// A requested cut time this close to a key uses the key.
constexpr float kCutSnapDistance = 0.001f;
// A time this close to a key counts as that key when merging.
constexpr float kMergeSnapDistance = 0.000002f;
// The normalised positions beyond which a split gives the end key's value.
constexpr float kSplitBeforeSegment = -0.00001f;
constexpr float kSplitAfterSegment = 1.00001f;
// Shorter segments get kSteepSplitSlope instead of a derivative that would overflow.
constexpr float kShortestDifferentiatedSegment = 1.7453293e-7f;
constexpr float kSteepSplitSlope = 5729578.0f;
constexpr float kShortestFittedSegment = 1.1920929e-7f;

// Index of the first key whose time is not less than time; count when there is none.
template<class T>
int FirstKeyNotBefore(const dynamic_array<KeyframeTpl<T>>& keys, float time)
{
    int first = 0;
    int count = int(keys.size());
    while (count > 0)
    {
        const int half = count / 2;
        if (keys[first + half].time < time)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

template<class T>
bool IsCurveRangeFinite(const AnimationCurveTpl<T>& curve)
{
    const std::pair<float, float> range = curve.GetTimeRange();
    return IsFinite(range.first) && IsFinite(range.second);
}

int ClampIndex(int index, int low, int high)
{
    if (index > high)
        index = high;
    if (index < low)
        index = low;
    return index;
}

template<class T>
T AllComponents(float value)
{
    T result{};
    for (int c = 0; c < CurveValueTraits<T>::kComponentCount; ++c)
        CurveComponent(result, c) = value;
    return result;
}

// The source's component value and slopes at time, taken from a key within the merge distance or
// cut out of the segment there.
struct ComponentSample
{
    float value;
    float inSlope;
    float outSlope;
};

ComponentSample SampleComponentSource(const AnimationCurve& source, int& hint, float time)
{
    const int count = source.GetKeyCount();
    if (count == 1)
        return {source.GetKey(0).value, 0.0f, 0.0f};
    if (count == 0 || !IsCurveRangeFinite(source))
        return {0.0f, 0.0f, 0.0f};
    const int segment = source.FindSegmentWithHint(hint, time);
    const Keyframe& left = source.GetKey(segment);
    const Keyframe& right = source.GetKey(segment + 1);
    Keyframe key;
    if (Abs(time - left.time) <= kMergeSnapDistance)
        key = left;
    else if (Abs(time - right.time) <= kMergeSnapDistance)
        key = right;
    else
        key = SplitSegment(left, right, time);
    return {key.value, key.inSlope, key.outSlope};
}

template<class T>
void MergeComponentCurveTpl(const AnimationCurve& source, int component, AnimationCurveTpl<T>& destination,
                            const T& defaultValue)
{
    if (component < 0 || component >= CurveValueTraits<T>::kComponentCount)
        return;
    if (component == 0)
    {
        destination.SetPreInfinity(source.GetPreInfinity());
        destination.SetPostInfinity(source.GetPostInfinity());
    }

    const int sourceCount = source.GetKeyCount();
    if (destination.GetKeyCount() == 0)
    {
        destination.m_Curve.resize_uninitialized(sourceCount);
        if (destination.GetKeyCount() != sourceCount)
            return;
        for (int i = 0; i < sourceCount; ++i)
        {
            const Keyframe& from = source.GetKey(i);
            KeyframeTpl<T> key = {from.time, defaultValue, T{}, T{}};
            CurveComponent(key.value, component) = from.value;
            CurveComponent(key.inSlope, component) = from.inSlope;
            CurveComponent(key.outSlope, component) = from.outSlope;
            destination.m_Curve[i] = key;
        }
        destination.InvalidateCache();
        destination.m_RotationOrder = source.m_RotationOrder;
        return;
    }

    // First give the destination a key at every source key time, cut into its segments so that
    // its other components keep their shape.
    int hint = 0;
    for (int k = 0; k < sourceCount; ++k)
    {
        const float time = source.GetKey(k).time;
        if (destination.GetKeyCount() > 1 && IsCurveRangeFinite(destination))
        {
            const int segment = destination.FindSegmentWithHint(hint, time);
            const KeyframeTpl<T>& left = destination.GetKey(segment);
            const KeyframeTpl<T>& right = destination.GetKey(segment + 1);
            if (Abs(time - left.time) <= kMergeSnapDistance || Abs(time - right.time) <= kMergeSnapDistance)
                continue;
            destination.AddKey(SplitSegment(left, right, time));
            hint = 0;
        }
        else
        {
            KeyframeTpl<T> copy = destination.GetKey(0);
            copy.time = time;
            destination.AddKey(copy);
        }
    }

    int sourceHint = 0;
    for (int k = 0; k < destination.GetKeyCount(); ++k)
    {
        KeyframeTpl<T>& key = destination.m_Curve[k];
        const ComponentSample sample = SampleComponentSource(source, sourceHint, key.time);
        CurveComponent(key.value, component) = sample.value;
        CurveComponent(key.inSlope, component) = sample.inSlope;
        CurveComponent(key.outSlope, component) = sample.outSlope;
    }
    destination.InvalidateCache();
}

void HermiteBasisWeights(double s, double& h00, double& h10, double& h11, double& h01)
{
    const double s2 = s * s;
    const double s3 = s2 * s;
    h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
    h10 = s3 - 2.0 * s2 + s;
    h11 = s3 - s2;
    h01 = -2.0 * s3 + 3.0 * s2;
}
}

template<class T>
int AnimationCurveTpl<T>::FindClosestKeyIndex(float time) const
{
    const int count = GetKeyCount();
    const int after = FirstKeyNotBefore(m_Curve, time);
    if (after == count)
        return count - 1;
    const int before = after - 1 > 0 ? after - 1 : 0;
    return Abs(m_Curve[before].time - time) > Abs(m_Curve[after].time - time) ? after : before;
}

template<class T>
int AnimationCurveTpl<T>::FindSplitSegment(float time) const
{
    const int count = GetKeyCount();
    if (count == 0 || time <= m_Curve[0].time || time >= m_Curve[count - 1].time)
        return -1;
    return ClampIndex(FirstKeyNotBefore(m_Curve, time) - 1, 0, count - 2);
}

template<class T>
int AnimationCurveTpl<T>::FindSegmentWithHint(int& hint, float time) const
{
    const int count = GetKeyCount();
    const Keyframe* keys = m_Curve.data();
    int segment = -1;
    // A hint outside the keys is no hint.
    if (hint >= 0 && hint < count)
    {
        const int h = hint;
        if (time > keys[h].time && h + 3 < count)
        {
            if (time < keys[h + 1].time)
                segment = h;
            else if (time < keys[h + 2].time)
                segment = h + 1;
            else if (time < keys[h + 3].time)
                segment = h + 2;
        }
        else if (time <= keys[h].time && h > 2)
        {
            if (time > keys[h - 1].time)
                segment = h - 1;
            else if (time > keys[h - 2].time)
                segment = h - 2;
            else if (time > keys[h - 3].time)
                segment = h - 3;
        }
    }
    if (segment == -1)
        segment = ClampIndex(FirstKeyNotBefore(m_Curve, time) - 1, 0, count - 2);
    hint = segment;
    return segment;
}

template<class T>
bool AnimationCurveTpl<T>::ExtractRange(AnimationCurveTpl& destination, float start, float end) const
{
    if (!IsCurveRangeFinite(*this))
        return false;
    const int count = GetKeyCount();
    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    const float clampedStart = start < first ? first : (start > last ? last : start);
    const float clampedEnd = end < first ? first : (end > last ? last : end);
    if (Abs(clampedStart - clampedEnd) <= kCutSnapDistance)
        return false;

    int firstInner = FindClosestKeyIndex(clampedStart);
    int innerEnd = FindClosestKeyIndex(clampedEnd);
    // Keys out of time order in a data file can leave a cut time with no segment to cut; nothing
    // sensible can be extracted then.
    const int startSegment = FindSplitSegment(clampedStart);
    const int endSegment = FindSplitSegment(clampedEnd);
    const bool startOnKey = Abs(clampedStart - m_Curve[firstInner].time) <= kCutSnapDistance;
    const bool endOnKey = Abs(clampedEnd - m_Curve[innerEnd].time) <= kCutSnapDistance;
    if ((!startOnKey && startSegment < 0) || (!endOnKey && endSegment < 0))
        return false;

    KeyframeContainer keys(kMemDynamicArray);
    keys.reserve(size_t((innerEnd - firstInner > 0 ? innerEnd - firstInner : 0) + 3));

    if (startOnKey)
    {
        keys.push_back(m_Curve[firstInner]);
        ++firstInner;
    }
    else
    {
        keys.push_back(SplitSegment(m_Curve[startSegment], m_Curve[startSegment + 1], clampedStart));
        if (clampedStart > m_Curve[firstInner].time)
            ++firstInner;
    }

    Keyframe lastKey;
    if (endOnKey)
        lastKey = m_Curve[innerEnd];
    else
    {
        lastKey = SplitSegment(m_Curve[endSegment], m_Curve[endSegment + 1], clampedEnd);
        if (clampedEnd > m_Curve[innerEnd].time)
            ++innerEnd;
    }
    if (firstInner < innerEnd)
        keys.insert(keys.end(), m_Curve.begin() + firstInner, m_Curve.begin() + innerEnd);
    keys.push_back(lastKey);

    // The requested start, not the clamped one: a range that begins before the curve keeps its
    // keys where they lie relative to that start.
    for (Keyframe& key : keys)
        key.time -= start;

    destination.m_Curve.assign(keys.begin(), keys.end());
    destination.RemoveInvalidKeys();
    destination.InvalidateCache();
    return IsCurveRangeFinite(destination);
}

template<class T>
KeyframeTpl<T> SplitSegment(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time)
{
    const float dx = right.time - left.time;
    const float d = (time - left.time) / dx;
    if (d < kSplitBeforeSegment)
        return KeyframeTpl<T>::Construct(time, left.value);
    if (d > kSplitAfterSegment)
        return KeyframeTpl<T>::Construct(time, right.value);

    const T m1 = left.outSlope * dx;
    const T m2 = right.inSlope * dx;
    const float d2 = d * d;
    const float d3 = d2 * d;

    T slope;
    if (dx > kShortestDifferentiatedSegment)
        slope = (left.value * (6.0f * d2 - 6.0f * d) + m1 * (3.0f * d2 - 4.0f * d + 1.0f) + m2 * (3.0f * d2 - 2.0f * d) +
                 right.value * (-6.0f * d2 + 6.0f * d)) /
                dx;
    else
        slope = AllComponents<T>(kSteepSplitSlope);

    T value = left.value * (2.0f * d3 - 3.0f * d2 + 1.0f) + m1 * (d3 - 2.0f * d2 + d) + m2 * (d3 - d2) +
              right.value * (-2.0f * d3 + 3.0f * d2);

    // Slopes step per component for every kind; values step as the curve kind steps.
    const unsigned steppedSlopes = SteppedComponentMask(left.outSlope, right.inSlope);
    const unsigned steppedValues = SteppedValueMask(left.outSlope, right.inSlope);
    for (int c = 0; c < CurveValueTraits<T>::kComponentCount; ++c)
    {
        if (steppedSlopes & (1u << c))
            CurveComponent(slope, c) = __builtin_inff();
        if (steppedValues & (1u << c))
            CurveComponent(value, c) = CurveComponent(left.value, c);
    }
    return KeyframeTpl<T>{time, value, slope, slope};
}

void MergeComponentCurve(const AnimationCurve& source, int component, Vector3Curve& destination,
                         const Vector3f& defaultValue)
{
    MergeComponentCurveTpl(source, component, destination, defaultValue);
}

void MergeComponentCurve(const AnimationCurve& source, int component, QuaternionCurve& destination,
                         const Quaternionf& defaultValue)
{
    MergeComponentCurveTpl(source, component, destination, defaultValue);
}

void HermiteBasis(double s, double basis[4])
{
    HermiteBasisWeights(s, basis[0], basis[1], basis[2], basis[3]);
}

template<class T>
T HermiteInterpolate(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time)
{
    const float dx = right.time - left.time;
    float s = 0.0f;
    T m1{};
    T m2{};
    if (dx != 0.0f)
    {
        s = (time - left.time) / dx;
        m1 = left.outSlope * dx;
        m2 = right.inSlope * dx;
    }
    const float s2 = s * s;
    const float s3 = s2 * s;
    return left.value * (2.0f * s3 - 3.0f * s2 + 1.0f) + m1 * (s3 - 2.0f * s2 + s) + m2 * (s3 - s2) +
           right.value * (-2.0f * s3 + 3.0f * s2);
}

template<class T>
void FitHermiteSlopes(KeyframeTpl<T>& left, KeyframeTpl<T>& right, float positionA, float positionB,
                      const T& valueA, const T& valueB)
{
    const float dx = right.time - left.time;
    if (Abs(dx) < kShortestFittedSegment)
    {
        left.outSlope = T{};
        right.inSlope = T{};
        return;
    }
    double a00, a10, a11, a01;
    double b00, b10, b11, b01;
    HermiteBasisWeights(positionA, a00, a10, a11, a01);
    HermiteBasisWeights(positionB, b00, b10, b11, b01);
    for (int c = 0; c < CurveValueTraits<T>::kComponentCount; ++c)
    {
        const double leftValue = CurveComponent(left.value, c);
        const double rightValue = CurveComponent(right.value, c);
        const double residualA = double(CurveComponent(valueA, c)) - a00 * leftValue - a01 * rightValue;
        const double residualB = double(CurveComponent(valueB, c)) - b00 * leftValue - b01 * rightValue;
        const double m1 = (residualA / a11 - residualB / b11) / (a10 / a11 - b10 / b11);
        const double m2 = (residualA - m1 * a10) / a11;
        CurveComponent(left.outSlope, c) = float(m1 / dx);
        CurveComponent(right.inSlope, c) = float(m2 / dx);
    }
}

#define ZANTH_CURVE_SPLITTING_KIND(T)                                                                                  \
    template int AnimationCurveTpl<T>::FindClosestKeyIndex(float) const;                                               \
    template int AnimationCurveTpl<T>::FindSplitSegment(float) const;                                                  \
    template int AnimationCurveTpl<T>::FindSegmentWithHint(int&, float) const;                                         \
    template bool AnimationCurveTpl<T>::ExtractRange(AnimationCurveTpl<T>&, float, float) const;                       \
    template KeyframeTpl<T> SplitSegment(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);                         \
    template T HermiteInterpolate(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);                                \
    template void FitHermiteSlopes(KeyframeTpl<T>&, KeyframeTpl<T>&, float, float, const T&, const T&);

ZANTH_CURVE_SPLITTING_KIND(float)
ZANTH_CURVE_SPLITTING_KIND(Vector3f)
ZANTH_CURVE_SPLITTING_KIND(Quaternionf)

#undef ZANTH_CURVE_SPLITTING_KIND
