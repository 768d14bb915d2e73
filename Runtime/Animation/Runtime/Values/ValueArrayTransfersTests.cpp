#include "Runtime/Animation/Runtime/Values/ValueArrayTransfers.h"

#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace ValueArrayTransfersTests
{
const double kDegrees = 3.14159265358979323846 / 180.0;

// Positions, quaternions, scales, floats and ints: two of each kind, and one bool.
struct Values
{
    RecordingRuntimeAllocator allocator;
    ValueArrayConstant* constant;
    ValueArray* defaults;
    ValueArray* values;
    ValueArrayBoolMask* mask;

    Values()
    {
        const uint32_t types[] = {kPositionType, kPositionType, kQuaternionType, kQuaternionType, kScaleType,
                                  kScaleType,    kFloatType,    kFloatType,      kIntType,        kIntType,
                                  kBoolType};
        constant = CreateValueArrayConstantFromTypes(types, 11, allocator);
        defaults = AllocValueArray(*constant, allocator);
        values = AllocValueArray(*constant, allocator);
        mask = AllocValueArrayBoolMask(*constant, allocator);
        for (uint32_t i = 0; i < 2; ++i)
        {
            defaults->m_PositionValues[i] = float4{-1.0f, -2.0f, -3.0f, -4.0f};
            defaults->m_QuaternionValues[i] = float4{0.0f, 1.0f, 0.0f, 0.0f};
            defaults->m_ScaleValues[i] = float4{5.0f, 5.0f, 5.0f, 5.0f};
            defaults->m_FloatValues[i] = -9.0f;
            defaults->m_IntValues[i] = -99;
        }
        FillValueArrayBoolMask(*mask, 7);
    }
    ~Values()
    {
        FreeValueArrayBoolMask(mask, allocator);
        DeallocateIfNotNull(values, allocator);
        DeallocateIfNotNull(defaults, allocator);
        FreeValueArrayConstant(constant, allocator);
    }
};

// The samples, slot by slot, and the int table (three ints, 8 bytes apart).
float kSamples[] = {1.0f, 2.0f, 3.0f, 0.1f, 0.2f, 0.3f, 0.9f, 90.0f, 0.0f, 0.0f, 2.0f, 3.0f, 4.0f, 7.5f, 2.9f, 3.0f};
const int32_t kIntTable[6] = {10, 0, 20, 0, 30, 0};

int16_t kPositionSlots[2] = {0, -1};
int16_t kQuaternionSlots[2] = {3, -1};
int16_t kEulerSlots[2] = {0, 7};
int16_t kEulerOrders[2] = {kEulerOrderZYX, kEulerOrderXYZ};
int16_t kScaleSlots[2] = {-1, 10};
int16_t kFloatSlots[2] = {13, -1};
int16_t kIntSlots[2] = {14, 15};

ClipValueBindingTable Table()
{
    return ClipValueBindingTable{kPositionSlots, kQuaternionSlots, kEulerSlots, kEulerOrders, kScaleSlots, kFloatSlots,
                                 kIntSlots, reinterpret_cast<const uint8_t*>(kIntTable), 3};
}

// The product of axis rotations in double precision, left to right as the order names them.
float4 ExpectedEuler(double x, double y, double z, const char* order)
{
    const double angles[3] = {x * kDegrees, y * kDegrees, z * kDegrees};
    double q[4] = {0.0, 0.0, 0.0, 1.0};
    for (const char* axis = order; *axis != 0; ++axis)
    {
        const int a = *axis - 'X';
        double r[4] = {0.0, 0.0, 0.0, std::cos(angles[a] / 2)};
        r[a] = std::sin(angles[a] / 2);
        const double p[4] = {q[3] * r[0] + q[0] * r[3] + q[1] * r[2] - q[2] * r[1],
                             q[3] * r[1] - q[0] * r[2] + q[1] * r[3] + q[2] * r[0],
                             q[3] * r[2] + q[0] * r[1] - q[1] * r[0] + q[2] * r[3],
                             q[3] * r[3] - q[0] * r[0] - q[1] * r[1] - q[2] * r[2]};
        memcpy(q, p, sizeof(q));
    }
    return float4{float(q[0]), float(q[1]), float(q[2]), float(q[3])};
}

TEST(ValueArrayTransfers, EulerAnglesFollowEachOrder)
{
    const char* const orders[6] = {"ZYX", "YZX", "XZY", "ZXY", "YXZ", "XYZ"};
    for (int32_t order = 0; order < 6; ++order)
    {
        ExpectNear4(float4{0.70710677f, 0.0f, 0.0f, 0.70710677f}, EulerDegreesToQuaternion(90.0f, 0.0f, 0.0f, order), 1e-6f);
        ExpectNear4(ExpectedEuler(30.0, 50.0, 70.0, orders[order]), EulerDegreesToQuaternion(30.0f, 50.0f, 70.0f, order),
                    2e-6f);
        for (int32_t other = 0; other < order; ++other)
        {
            const float4 a = EulerDegreesToQuaternion(30.0f, 50.0f, 70.0f, order);
            const float4 b = EulerDegreesToQuaternion(30.0f, 50.0f, 70.0f, other);
            EXPECT_GT(std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z), 1e-3f) << order << other;
        }
    }
}

TEST(ValueArrayTransfers, SamplesFillBoundEntriesAndDefaultsTheRest)
{
    Values v;
    ClipSampleBuffer samples{kSamples, 16};
    Clip clip;
    const ClipValueBindingTable table = Table();
    WriteClipSamplesToValues(*v.defaults, clip, samples, table, 8, *v.values, *v.mask, 0);

    ExpectNear4(float4{1.0f, 2.0f, 3.0f, 0.0f}, v.values->m_PositionValues[0], 0.0f);
    EXPECT_EQ(1, v.mask->m_PositionValues[0]);
    // No curve, default flag 0: the default value, unflagged.
    ExpectNear4(float4{-1.0f, -2.0f, -3.0f, -4.0f}, v.values->m_PositionValues[1], 0.0f);
    EXPECT_EQ(0, v.mask->m_PositionValues[1]);
    // Quaternion curves win over Euler curves and are taken as stored.
    ExpectNear4(float4{0.1f, 0.2f, 0.3f, 0.9f}, v.values->m_QuaternionValues[0], 0.0f);
    ExpectNear4(ExpectedEuler(90.0, 0.0, 0.0, "XYZ"), v.values->m_QuaternionValues[1], 1e-6f);
    EXPECT_EQ(1, v.mask->m_QuaternionValues[1]);
    ExpectNear4(float4{5.0f, 5.0f, 5.0f, 5.0f}, v.values->m_ScaleValues[0], 0.0f);
    ExpectNear4(float4{2.0f, 3.0f, 4.0f, 0.0f}, v.values->m_ScaleValues[1], 0.0f);
    EXPECT_EQ(7.5f, v.values->m_FloatValues[0]);
    EXPECT_EQ(-9.0f, v.values->m_FloatValues[1]);
    // Ints select by truncation: 2.9 is entry 2, 3.0 is one past the table.
    EXPECT_EQ(30, v.values->m_IntValues[0]);
    EXPECT_EQ(1, v.mask->m_IntValues[0]);
    EXPECT_EQ(-99, v.values->m_IntValues[1]);
    EXPECT_EQ(0, v.mask->m_IntValues[1]);

    // Default flag 1: defaulted entries count as produced; bools are never written.
    v.values->m_BoolValues[0] = 3;
    WriteClipSamplesToValues(*v.defaults, clip, samples, table, 8, *v.values, *v.mask, 1);
    EXPECT_EQ(1, v.mask->m_PositionValues[1]);
    EXPECT_EQ(1, v.mask->m_IntValues[1]);
    EXPECT_EQ(3, v.values->m_BoolValues[0]);
}

TEST(ValueArrayTransfers, IntSamplesOutsideTheTableTakeTheDefault)
{
    Values v;
    Clip clip;
    const ClipValueBindingTable table = Table();
    // sample -> value
    const struct
    {
        float sample;
        int32_t value;
    } cases[] = {{0.0f, 10}, {1.99f, 20}, {-0.5f, -99}, {-1.0f, -99}, {4294967296.0f, -99}, {3.0e9f, -99},
                 {std::nanf(""), -99}, {INFINITY, -99}};
    for (const auto& c : cases)
    {
        float samples[16];
        memcpy(samples, kSamples, sizeof(samples));
        samples[14] = c.sample;
        ClipSampleBuffer buffer{samples, 16};
        WriteClipSamplesToValues(*v.defaults, clip, buffer, table, 8, *v.values, *v.mask, 0);
        EXPECT_EQ(c.value, v.values->m_IntValues[0]) << c.sample;
    }
}

TEST(ValueArrayTransfers, DeltaValuesComeFromTheClipsStartStopAndReference)
{
    Values start, stop, reference;
    RecordingRuntimeAllocator allocator;
    Clip* clip = AllocClip(allocator);
    AllocBlobWordArray(clip->m_ConstantClip.dataSize, clip->m_ConstantClip.data, 16, allocator);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    for (uint32_t i = 0; i < 16; ++i)
        constant->m_ValueArrayDelta[i] = ValueDelta{kSamples[i], 2.0f * kSamples[i]};
    FillValueArrayBoolMask(*start.mask, 1);
    start.mask->m_FloatValues[0] = 0;
    const ClipValueBindingTable table = Table();
    for (Values* v : {&start, &stop, &reference})
        CopyValueArray(*v->defaults, *v->values);

    // Without a reference pose the start values serve as reference.
    GetClipDeltaValues(*constant, table, *start.mask, *start.values, *stop.values, *reference.values);
    ExpectNear4(float4{1.0f, 2.0f, 3.0f, 0.0f}, start.values->m_PositionValues[0], 0.0f);
    ExpectNear4(float4{2.0f, 4.0f, 6.0f, 0.0f}, stop.values->m_PositionValues[0], 0.0f);
    ExpectNear4(float4{1.0f, 2.0f, 3.0f, 0.0f}, reference.values->m_PositionValues[0], 0.0f);
    ExpectNear4(float4{0.2f, 0.4f, 0.6f, 1.8f}, stop.values->m_QuaternionValues[0], 1e-7f);
    ExpectNear4(ExpectedEuler(180.0, 0.0, 0.0, "XYZ"), stop.values->m_QuaternionValues[1], 1e-6f);
    ExpectNear4(float4{4.0f, 6.0f, 8.0f, 0.0f}, stop.values->m_ScaleValues[1], 0.0f);
    // Unflagged, curveless and int entries are not written.
    EXPECT_EQ(-9.0f, start.values->m_FloatValues[0]);
    ExpectNear4(float4{-1.0f, -2.0f, -3.0f, -4.0f}, stop.values->m_PositionValues[1], 0.0f);
    EXPECT_EQ(-99, stop.values->m_IntValues[0]);

    // With a reference pose.
    std::vector<float> pose(16, 0.5f);
    constant->m_ValueArrayReferencePoseCount = 16;
    constant->m_ValueArrayReferencePose.Set(pose.data());
    start.mask->m_FloatValues[0] = 1;
    GetClipDeltaValues(*constant, table, *start.mask, *start.values, *stop.values, *reference.values);
    ExpectNear4(float4{0.5f, 0.5f, 0.5f, 0.0f}, reference.values->m_PositionValues[0], 0.0f);
    EXPECT_EQ(0.5f, reference.values->m_FloatValues[0]);
    EXPECT_EQ(15.0f, stop.values->m_FloatValues[0]);

    // A kind whose table is missing (the clip takes no part in it) has no curves: its entries keep
    // their values while the other kinds are written.
    ClipValueBindingTable partial = table;
    partial.m_PositionCurves = nullptr;
    partial.m_FloatCurves = nullptr;
    CopyValueArray(*start.defaults, *start.values);
    GetClipDeltaValues(*constant, partial, *start.mask, *start.values, *stop.values, *reference.values);
    ExpectNear4(float4{-1.0f, -2.0f, -3.0f, -4.0f}, start.values->m_PositionValues[0], 0.0f);
    EXPECT_EQ(-9.0f, start.values->m_FloatValues[0]);
    ExpectNear4(float4{4.0f, 6.0f, 8.0f, 0.0f}, stop.values->m_ScaleValues[1], 0.0f);
    constant->m_ValueArrayReferencePose.Set(nullptr);
    constant->m_ValueArrayReferencePoseCount = 0;
    DestroyClipMuscleConstant(constant, allocator);
    FreeClip(clip, allocator);
}

// A chain 0 ← 1 ← 2 and a branch 0 ← 3; bindings reversed through the map.
struct Chain
{
    RecordingRuntimeAllocator allocator;
    Skeleton* skeleton;
    SkeletonPose* defaults;
    SkeletonPose* pose;
    ValueArrayConstant* constant;
    ValueArray* values;
    TransformValueBinding bindings[4];
    int32_t map[4] = {3, 2, 1, 0};

    Chain()
    {
        skeleton = AllocSkeleton(4, 0, allocator);
        const int32_t parents[4] = {-1, 0, 1, 0};
        for (int32_t n = 0; n < 4; ++n)
            skeleton->m_Node[n].m_ParentId = parents[n];
        defaults = AllocSkeletonPose(*skeleton, allocator);
        pose = AllocSkeletonPose(*skeleton, allocator);
        for (int32_t n = 0; n < 4; ++n)
        {
            defaults->m_X[n].t = float3(float(n), 0.0f, 0.0f);
            defaults->m_X[n].s = float3(2.0f, 2.0f, 2.0f);
        }
        const uint32_t types[] = {kPositionType, kPositionType, kPositionType, kPositionType, kQuaternionType, kScaleType};
        constant = CreateValueArrayConstantFromTypes(types, 6, allocator);
        values = AllocValueArray(*constant, allocator);
        for (uint32_t i = 0; i < 4; ++i)
            values->m_PositionValues[i] = float4{10.0f + float(i), 0.0f, 0.0f, 0.0f};
        values->m_QuaternionValues[0] = float4{0.0f, 0.0f, 1.0f, 0.0f};
        values->m_ScaleValues[0] = float4{3.0f, 3.0f, 3.0f, 3.0f};
        // Binding b: position b, and for binding 1 the quaternion and scale as well.
        for (int32_t b = 0; b < 4; ++b)
            bindings[b] = TransformValueBinding{b, b == 1 ? 0 : -1, b == 1 ? 0 : -1};
    }
    ~Chain()
    {
        DeallocateIfNotNull(values, allocator);
        FreeValueArrayConstant(constant, allocator);
        FreeSkeletonPose(pose, allocator);
        FreeSkeletonPose(defaults, allocator);
        FreeSkeleton(skeleton, allocator);
    }
};

TEST(ValueArrayTransfers, PoseChainsWalkFromTheRootDownToTheNode)
{
    Chain c;
    // a = b writes nothing.
    WriteBoundValuesToPoseChain(*c.skeleton, *c.defaults, *c.values, c.bindings, c.map, *c.pose, 2, 2);
    EXPECT_EQ(0.0f, c.pose->m_X[2].t.x);
    // Node 2 up to and including the root; node 3 off the chain untouched.
    WriteBoundValuesToPoseChain(*c.skeleton, *c.defaults, *c.values, c.bindings, c.map, *c.pose, 2, -1);
    EXPECT_EQ(13.0f, c.pose->m_X[0].t.x);
    EXPECT_EQ(12.0f, c.pose->m_X[1].t.x);
    EXPECT_EQ(11.0f, c.pose->m_X[2].t.x);
    ExpectNear4(float4{0.0f, 0.0f, 1.0f, 0.0f}, c.pose->m_X[2].q, 0.0f);
    ExpectNear4(float4{3.0f, 3.0f, 3.0f, 3.0f}, c.pose->m_X[2].s, 0.0f);
    // A part without a value comes from the default pose's node map[node].
    ExpectNear4(float4{2.0f, 2.0f, 2.0f, 0.0f}, c.pose->m_X[0].s, 0.0f);
    EXPECT_EQ(0.0f, c.pose->m_X[3].t.x);
    // Stopping at node 1: only node 2.
    c.pose->m_X[2].t.x = 0.0f;
    c.pose->m_X[1].t.x = 0.0f;
    WriteBoundValuesToPoseChain(*c.skeleton, *c.defaults, *c.values, c.bindings, c.map, *c.pose, 2, 1);
    EXPECT_EQ(11.0f, c.pose->m_X[2].t.x);
    EXPECT_EQ(0.0f, c.pose->m_X[1].t.x);

    // Back into the values, and the whole pose by binding.
    c.pose->m_X[3].t = float3(-5.0f, 0.0f, 0.0f);
    CopyPoseChainToBoundValues(*c.skeleton, *c.pose, c.bindings, c.map, *c.values, 3, -1);
    EXPECT_EQ(-5.0f, c.values->m_PositionValues[0].x);
    EXPECT_EQ(13.0f, c.values->m_PositionValues[3].x);
    c.pose->m_X[1].q = float4{1.0f, 0.0f, 0.0f, 0.0f};
    CopyPoseToBoundValues(*c.pose, c.bindings, *c.values);
    ExpectNear4(float4{1.0f, 0.0f, 0.0f, 0.0f}, c.values->m_QuaternionValues[0], 0.0f);
    EXPECT_EQ(-5.0f, c.values->m_PositionValues[3].x);
}
}
