#include "Runtime/Mesh/Asset/CompressedAnimationCurve.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
RotationCurve MakeCurve(const std::vector<float>& times)
{
    RotationCurve rotation;
    rotation.path.assign("Root/Arm");
    for (size_t k = 0; k < times.size(); ++k)
    {
        const float angle = 0.3f * float(k);
        QuaternionKeyframe key = QuaternionKeyframe::Construct(
            times[k], Quaternionf(0, std::sin(angle), 0, std::cos(angle)));
        key.inSlope = Quaternionf(0.1f * float(k), -0.2f, 0.5f, 0);
        key.outSlope = key.inSlope;
        rotation.curve.m_Curve.push_back(key);
    }
    rotation.curve.InvalidateCache();
    return rotation;
}

std::vector<uint32_t> StoredTimes(const CompressedAnimationCurve& compressed)
{
    std::vector<uint32_t> times(compressed.m_Times.m_NumItems);
    compressed.m_Times.Decode(times.data());
    return times;
}

TEST(CompressedAnimationCurveTest, KeyTimesAreStoredAsHundredthsSinceTheLastKey)
{
    struct Case
    {
        std::vector<float> times;
        std::vector<uint32_t> stored;
        uint8_t bits;
        std::vector<float> decoded;
    };
    const Case cases[] = {
        {{0.0f, 0.5f, 1.0f}, {0, 50, 50}, 6, {0.0f, 0.5f, 1.0f}},
        {{-1.0f, 0.0f}, {0, 100}, 7, {0.0f, 1.0f}},
        // 0.53 * 100 lies just below 53 in single precision.
        {{0.25f, 0.53f}, {25, 27}, 5, {0.25f, 0.52f}},
        {{}, {}, 0, {}},
    };
    for (const Case& c : cases)
    {
        CompressedAnimationCurve compressed;
        compressed.Encode(MakeCurve(c.times));
        EXPECT_EQ(c.stored, StoredTimes(compressed));
        EXPECT_EQ(c.bits, compressed.m_Times.m_BitSize);
        RotationCurve decoded;
        compressed.Decode(decoded);
        ASSERT_EQ(c.decoded.size(), size_t(decoded.curve.GetKeyCount()));
        for (size_t k = 0; k < c.decoded.size(); ++k)
            EXPECT_FLOAT_EQ(c.decoded[k], decoded.curve.GetKey(int(k)).time) << k;
    }
}

TEST(CompressedAnimationCurveTest, ADifferingOutSlopeStoresEightSlopesAKey)
{
    RotationCurve curve = MakeCurve({0.0f, 0.5f, 1.0f});
    CompressedAnimationCurve same;
    same.Encode(curve);
    EXPECT_EQ(12u, same.m_Slopes.m_NumItems);
    EXPECT_EQ(6, same.m_Slopes.m_BitSize);

    curve.curve.m_Curve[1].outSlope.w = 0.4f;
    CompressedAnimationCurve differing;
    differing.Encode(curve);
    EXPECT_EQ(24u, differing.m_Slopes.m_NumItems);
    RotationCurve decoded;
    differing.Decode(decoded);
    ASSERT_EQ(3, decoded.curve.GetKeyCount());
    // Six bits over the slopes' range of 0.7.
    const float step = 0.7f / 63;
    for (int k = 0; k < 3; ++k)
    {
        const QuaternionKeyframe& in = curve.curve.GetKey(k);
        const QuaternionKeyframe& out = decoded.curve.GetKey(k);
        EXPECT_NEAR(in.inSlope.x, out.inSlope.x, step) << k;
        EXPECT_NEAR(in.inSlope.z, out.inSlope.z, step) << k;
        EXPECT_NEAR(in.outSlope.w, out.outSlope.w, step) << k;
        EXPECT_NEAR(in.value.y, out.value.y, 0.005f) << k;
        EXPECT_NEAR(in.value.w, out.value.w, 0.005f) << k;
    }
    EXPECT_NEAR(0.4f, decoded.curve.GetKey(1).outSlope.w, step);
    EXPECT_NEAR(0.0f, decoded.curve.GetKey(1).inSlope.w, step);
    EXPECT_STREQ("Root/Arm", decoded.path.c_str());
}

TEST(CompressedAnimationCurveTest, EqualSlopesTakeNoBitsAndWrapModesComeBack)
{
    RotationCurve curve = MakeCurve({0.0f, 1.0f});
    for (QuaternionKeyframe& key : curve.curve.m_Curve)
        key.inSlope = key.outSlope = Quaternionf(0.25f, 0.25f, 0.25f, 0.25f);
    curve.curve.SetPreInfinity(kWrapModeLoop);
    curve.curve.SetPostInfinity(kWrapModePingPong);
    CompressedAnimationCurve compressed;
    compressed.Encode(curve);
    EXPECT_EQ(0, compressed.m_Slopes.m_BitSize);
    RotationCurve decoded;
    decoded.curve.m_Curve.push_back(QuaternionKeyframe::Construct(7, Quaternionf(1, 0, 0, 0)));
    compressed.Decode(decoded);
    ASSERT_EQ(2, decoded.curve.GetKeyCount());
    for (const QuaternionKeyframe& key : decoded.curve.m_Curve)
    {
        EXPECT_EQ(0.25f, key.inSlope.y);
        EXPECT_EQ(0.25f, key.outSlope.w);
    }
    EXPECT_EQ(kWrapModeLoop, decoded.curve.GetPreInfinity());
    EXPECT_EQ(kWrapModePingPong, decoded.curve.GetPostInfinity());
}

TEST(CompressedAnimationCurveTest, ValuesAndSlopesFillOnlyTheKeysTheyCover)
{
    CompressedAnimationCurve compressed;
    compressed.Encode(MakeCurve({0.0f, 0.5f, 1.0f, 1.5f}));
    // Damage: two quaternions for four keys, five slopes, and a time vector whose bytes are short.
    compressed.m_Values.m_NumItems = 2;
    compressed.m_Values.m_Data.resize(8);
    compressed.m_Slopes.m_NumItems = 5;
    RotationCurve decoded;
    compressed.Decode(decoded);
    ASSERT_EQ(4, decoded.curve.GetKeyCount());
    EXPECT_NEAR(std::cos(0.3f), decoded.curve.GetKey(1).value.w, 0.005f);
    EXPECT_EQ(0.0f, decoded.curve.GetKey(2).value.w) << "no stored value";
    EXPECT_EQ(0.0f, decoded.curve.GetKey(3).value.y);
    EXPECT_NEAR(0.5f, decoded.curve.GetKey(0).inSlope.z, 0.02f);
    EXPECT_EQ(0.0f, decoded.curve.GetKey(1).inSlope.z) << "the fifth slope covers no whole key";

    // More quaternions than keys, and more slopes than eight a quaternion: nothing is written past
    // the four keys.
    CompressedAnimationCurve many;
    many.Encode(MakeCurve({0.0f, 0.5f, 1.0f, 1.5f}));
    many.m_Times.m_NumItems = 1;
    RotationCurve one;
    many.Decode(one);
    ASSERT_EQ(1, one.curve.GetKeyCount());
    EXPECT_NEAR(1.0f, one.curve.GetKey(0).value.w, 0.005f);
}

size_t g_LargestRequest = 0;

// Records every request and refuses the large ones, so that a decode sized from a stored count
// shows without taking the memory.
bool RefuseLargeRequests(size_t size, MemoryLabel)
{
    g_LargestRequest = std::max(g_LargestRequest, size);
    return size > (1u << 20);
}

TEST(CompressedAnimationCurveTest, CountsTheStoredBytesDoNotHoldAllocateNothing)
{
    struct Case
    {
        const char* name;
        void (*damage)(CompressedAnimationCurve&);
        int keys;
        float secondTime;
        bool values;
        float slope;
    };
    // Two keys at 0 and 0.5 turning about y; every slope (0, 0, 0, 0.25).
    const Case cases[] = {
        {"rotations claiming 2^30 items in 8 bytes",
         [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems = 1u << 30; }, 2, 0.5f, false, 0.25f},
        {"times of zero bits claiming 1.6 billion keys",
         [](CompressedAnimationCurve& c) {
             c.m_Times.m_NumItems = 0x60000000u;
             c.m_Times.m_BitSize = 0;
             c.m_Times.m_Data.clear();
         },
         2, 0.0f, true, 0.25f},
        {"slopes of zero bits claiming four billion",
         [](CompressedAnimationCurve& c) {
             c.m_Slopes.m_NumItems = 0xFFFFFFF0u;
             c.m_Slopes.m_BitSize = 0;
             c.m_Slopes.m_Start = -0.5f;
             c.m_Slopes.m_Data.clear();
         },
         2, 0.5f, true, -0.5f},
        {"times claiming 2^30 items in one byte",
         [](CompressedAnimationCurve& c) {
             c.m_Times.m_NumItems = 1u << 30;
             c.m_Times.m_Data.resize(1);
         },
         0, 0.0f, true, 0.0f},
    };
    for (const Case& c : cases)
    {
        RotationCurve source = MakeCurve({0.0f, 0.5f});
        for (QuaternionKeyframe& key : source.curve.m_Curve)
            key.inSlope = key.outSlope = Quaternionf(0, 0, 0, 0.25f);
        CompressedAnimationCurve compressed;
        compressed.Encode(source);
        c.damage(compressed);
        RotationCurve decoded;
        g_LargestRequest = 0;
        SetAllocationFailureInjection(&RefuseLargeRequests);
        compressed.Decode(decoded);
        SetAllocationFailureInjection(nullptr);
        EXPECT_LE(g_LargestRequest, 4096u) << c.name;
        EXPECT_EQ(c.keys, decoded.curve.GetKeyCount()) << c.name;
        for (int k = 0; k < std::min(c.keys, decoded.curve.GetKeyCount()); ++k)
        {
            const QuaternionKeyframe& key = decoded.curve.GetKey(k);
            const float w = c.values ? std::cos(0.3f * float(k)) : 0.0f;
            EXPECT_NEAR(w, key.value.w, 0.005f) << c.name << " key " << k;
            EXPECT_EQ(k == 0 ? 0.0f : c.secondTime, key.time) << c.name << " key " << k;
            EXPECT_FLOAT_EQ(c.slope, key.inSlope.w) << c.name << " key " << k;
            EXPECT_FLOAT_EQ(c.slope, key.outSlope.w) << c.name << " key " << k;
        }
        EXPECT_STREQ("Root/Arm", decoded.path.c_str()) << c.name;
    }
}
} // namespace
