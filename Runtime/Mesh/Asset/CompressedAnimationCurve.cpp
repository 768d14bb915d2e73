#include "Runtime/Mesh/Asset/CompressedAnimationCurve.h"

#include <algorithm>
#include <cstring>

namespace
{
const int kSlopeBits = 6;

void CopyQuaternion(const Quaternionf& q, float* out)
{
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

Quaternionf ReadQuaternion(const float* in)
{
    Quaternionf q;
    q.x = in[0];
    q.y = in[1];
    q.z = in[2];
    q.w = in[3];
    return q;
}
} // namespace

void EncodeKeyTimes(const QuaternionCurve& curve, PackedBitVectorInt& times)
{
    const int keyCount = curve.GetKeyCount();
    // The earliest key sits at 0 when keys are negative; positive curves are never shifted.
    float smallest = 0.0f;
    for (int k = 0; k < keyCount; ++k)
        smallest = std::min(smallest, curve.GetKey(k).time);
    dynamic_array<uint32_t> deltas(static_cast<size_t>(keyCount), kMemTempAlloc);
    uint32_t previous = 0;
    for (int k = 0; k < keyCount; ++k)
    {
        const uint32_t q = static_cast<uint32_t>((curve.GetKey(k).time - smallest) * 100.0f);
        deltas[k] = q - previous;
        previous = q;
    }
    times.Encode(deltas.data(), static_cast<uint32_t>(keyCount));
}

void DecodeKeyTimes(const PackedBitVectorInt& times, QuaternionCurve& curve)
{
    dynamic_array<uint32_t> deltas(times.m_NumItems, kMemTempAlloc);
    curve.m_Curve.resize(deltas.size());
    if (deltas.size() != times.m_NumItems || curve.m_Curve.size() != times.m_NumItems)
    {
        curve.m_Curve.clear();
        return;
    }
    times.Decode(deltas.data());
    uint32_t sum = 0;
    for (size_t k = 0; k < deltas.size(); ++k)
    {
        sum += deltas[k];
        curve.m_Curve[k] = QuaternionKeyframe{static_cast<float>(double(sum) * 0.01), Quaternionf{}, Quaternionf{},
                                              Quaternionf{}};
    }
}

void CompressedAnimationCurve::Encode(const RotationCurve& source)
{
    const QuaternionCurve& curve = source.curve;
    const uint32_t keyCount = static_cast<uint32_t>(curve.GetKeyCount());
    EncodeKeyTimes(curve, m_Times);

    dynamic_array<float> values(size_t(4) * keyCount, kMemTempAlloc);
    dynamic_array<float> slopes(size_t(8) * keyCount, kMemTempAlloc);
    bool sameSlopes = true;
    for (uint32_t k = 0; k < keyCount; ++k)
    {
        const QuaternionKeyframe& key = curve.GetKey(static_cast<int>(k));
        CopyQuaternion(key.value, &values[4 * size_t(k)]);
        CopyQuaternion(key.inSlope, &slopes[4 * size_t(k)]);
        CopyQuaternion(key.outSlope, &slopes[4 * (size_t(keyCount) + k)]);
        for (int c = 0; c < 4; ++c)
        {
            // A NaN is never equal, so its key keeps both slopes.
            if (!(slopes[4 * size_t(k) + c] == slopes[4 * (size_t(keyCount) + k) + c]))
                sameSlopes = false;
        }
    }
    m_Values.Encode(values.data(), keyCount);
    const uint32_t slopeCount = (sameSlopes ? 4 : 8) * keyCount;
    m_Slopes.Encode(slopes.data(), 1, sizeof(float), slopeCount, kSlopeBits, false);
    m_PreInfinity = curve.GetPreInfinity();
    m_PostInfinity = curve.GetPostInfinity();
    m_Path = source.path;
}

void CompressedAnimationCurve::Decode(RotationCurve& out) const
{
    QuaternionCurve& curve = out.curve;
    DecodeKeyTimes(m_Times, curve);
    const size_t keyCount = curve.m_Curve.size();

    dynamic_array<float> values(size_t(4) * m_Values.m_NumItems, kMemTempAlloc);
    if (values.size() == size_t(4) * m_Values.m_NumItems)
    {
        m_Values.Decode(values.data());
        const size_t covered = std::min<size_t>(keyCount, m_Values.m_NumItems);
        for (size_t k = 0; k < covered; ++k)
            curve.m_Curve[k].value = ReadQuaternion(&values[4 * k]);
    }

    dynamic_array<float> slopes(m_Slopes.m_NumItems, kMemTempAlloc);
    if (slopes.size() == m_Slopes.m_NumItems)
    {
        m_Slopes.Decode(slopes.data(), 1, sizeof(float), 0);
        const uint64_t quaternions = m_Values.m_NumItems;
        const bool separateOut = uint64_t(m_Slopes.m_NumItems) == 8 * quaternions;
        for (size_t k = 0; k < keyCount; ++k)
        {
            QuaternionKeyframe& key = curve.m_Curve[k];
            if (4 * uint64_t(k) + 4 <= slopes.size())
                key.inSlope = ReadQuaternion(&slopes[4 * k]);
            const uint64_t outFirst = separateOut ? 4 * (quaternions + k) : 4 * uint64_t(k);
            if (outFirst + 4 <= slopes.size())
                key.outSlope = ReadQuaternion(&slopes[size_t(outFirst)]);
        }
    }

    curve.SetPreInfinity(m_PreInfinity);
    curve.InvalidateCache();
    curve.SetPostInfinity(m_PostInfinity);
    curve.InvalidateCache();
    out.path = m_Path;
}
