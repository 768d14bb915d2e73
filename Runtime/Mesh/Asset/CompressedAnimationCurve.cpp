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

void DecodeKeyTimes(const PackedBitVectorInt& times, uint32_t keyLimit, QuaternionCurve& curve)
{
    curve.m_Curve.clear();
    if (!times.HoldsItems())
        return;
    const uint32_t keyCount = std::min(times.m_NumItems, keyLimit);
    curve.m_Curve.resize(keyCount, QuaternionKeyframe{0.0f, Quaternionf{}, Quaternionf{}, Quaternionf{}});
    if (curve.m_Curve.size() != keyCount)
    {
        curve.m_Curve.clear();
        return;
    }
    // Zero bits store only zero differences: every key sits at 0.
    if (times.m_BitSize == 0)
        return;
    dynamic_array<uint32_t> deltas(times.m_NumItems, kMemTempAlloc);
    if (deltas.size() != times.m_NumItems)
    {
        curve.m_Curve.clear();
        return;
    }
    times.Decode(deltas.data());
    uint32_t sum = 0;
    for (size_t k = 0; k < keyCount; ++k)
    {
        sum += deltas[k];
        curve.m_Curve[k].time = static_cast<float>(double(sum) * 0.01);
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
    // Nothing is sized from a count that the stored bytes do not hold. Times of zero bits hold any
    // count in no bytes: their keys are believed only as far as stored rotations reach.
    const bool valuesHeld = m_Values.HoldsItems();
    const uint32_t quaternions = valuesHeld ? m_Values.m_NumItems : 0;
    DecodeKeyTimes(m_Times, m_Times.m_BitSize == 0 ? quaternions : UINT32_MAX, curve);
    const size_t keyCount = curve.m_Curve.size();

    if (valuesHeld && keyCount != 0)
    {
        dynamic_array<float> values(size_t(4) * quaternions, kMemTempAlloc);
        if (values.size() == size_t(4) * quaternions)
        {
            m_Values.Decode(values.data());
            const size_t covered = std::min<size_t>(keyCount, quaternions);
            for (size_t k = 0; k < covered; ++k)
                curve.m_Curve[k].value = ReadQuaternion(&values[4 * k]);
        }
    }

    // Slopes of zero bits hold any count as well: only those a key reads are decoded.
    const bool separateOut = uint64_t(m_Slopes.m_NumItems) == 8 * uint64_t(quaternions);
    const uint64_t outBase = separateOut ? 4 * uint64_t(quaternions) : 0;
    const uint64_t read = outBase + 4 * uint64_t(keyCount);
    const uint64_t slopeCount = std::min<uint64_t>(m_Slopes.m_NumItems, read);
    if (m_Slopes.HoldsItems() && slopeCount != 0)
    {
        dynamic_array<float> slopes(static_cast<size_t>(slopeCount), kMemTempAlloc);
        if (slopes.size() == slopeCount)
        {
            m_Slopes.Decode(slopes.data(), 1, sizeof(float), 0, static_cast<int64_t>(slopeCount));
            for (size_t k = 0; k < keyCount; ++k)
            {
                QuaternionKeyframe& key = curve.m_Curve[k];
                if (4 * uint64_t(k) + 4 <= slopes.size())
                    key.inSlope = ReadQuaternion(&slopes[4 * k]);
                const uint64_t outFirst = outBase + 4 * uint64_t(k);
                if (outFirst + 4 <= slopes.size())
                    key.outSlope = ReadQuaternion(&slopes[size_t(outFirst)]);
            }
        }
    }

    curve.SetPreInfinity(m_PreInfinity);
    curve.InvalidateCache();
    curve.SetPostInfinity(m_PostInfinity);
    curve.InvalidateCache();
    out.path = m_Path;
}
