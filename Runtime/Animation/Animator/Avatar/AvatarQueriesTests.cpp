// The avatar's queries over an empty, a generic and a human constant: bone lookups through the
// hands, colliders, axes and the muscle-space rotations; the in-place edits of limits and limb
// settings; and the replacement of the constant by a packed copy, also of its own.
#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"

#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Animation/ClipBlockAllocator.h"
#include "Runtime/Animation/Runtime/Constants/Testing/AvatarConstantFixtures.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Utilities/Crc32.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace AvatarFixtures;

const bool g_AvatarClassForQueryTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterAvatarClass);

void ExpectRotationNear(const float4& expected, const float4& actual, const char* what)
{
    // q and -q are one rotation.
    const float sign = Dot4(expected, actual) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(expected.x, sign * actual.x, 2e-5f) << what;
    EXPECT_NEAR(expected.y, sign * actual.y, 2e-5f) << what;
    EXPECT_NEAR(expected.z, sign * actual.z, 2e-5f) << what;
    EXPECT_NEAR(expected.w, sign * actual.w, 2e-5f) << what;
}

class AvatarQueryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        (void)g_AvatarClassForQueryTests;
        BuildCrcTable();
        m_Avatar = static_cast<Avatar*>(
            Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Avatar);
    }
    void TearDown() override
    {
        if (m_Avatar != nullptr)
            DestroyObjectNow(m_Avatar);
    }
    // The human sample, packed into the avatar as the builder would hand it over.
    void GiveHuman()
    {
        SampleAvatar sample(m_Source);
        BuildHumanSample(sample);
        ASSERT_NE(nullptr, sample.constant);
        ASSERT_TRUE(AvatarSetAvatarConstant(*m_Avatar, *sample.constant, AvatarTableOfStrings()));
    }
    void GiveGeneric()
    {
        SampleAvatar sample(m_Source);
        BuildRootMotionSample(sample);
        ASSERT_NE(nullptr, sample.constant);
        ASSERT_TRUE(AvatarSetAvatarConstant(*m_Avatar, *sample.constant, AvatarTableOfStrings()));
    }
    const Axes& HumanAxes(int32_t node) const
    {
        const Skeleton& skeleton = *m_Avatar->GetAvatarConstant()->m_Human->m_Skeleton;
        return skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
    }

    ClipBlockAllocator m_Source;
    Avatar* m_Avatar = nullptr;
};

TEST_F(AvatarQueryTest, AvatarsWithoutAHumanAnswerNeutrally)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool generic = pass == 1;
        if (generic)
            GiveGeneric();
        SCOPED_TRACE(generic ? "generic" : "empty");
        EXPECT_EQ(generic, AvatarIsValid(*m_Avatar));
        EXPECT_EQ(generic, AvatarHasRootMotion(*m_Avatar));
        EXPECT_FALSE(AvatarIsHuman(*m_Avatar));
        EXPECT_EQ(1.0f, AvatarGetHumanScale(*m_Avatar));
        EXPECT_EQ(0.0f, AvatarGetFootHeight(*m_Avatar, true));
        for (int32_t bone : {-1, 0, 5, 24, 53, 54})
        {
            EXPECT_EQ(-1, AvatarGetHumanBoneSkeletonIndex(*m_Avatar, bone)) << bone;
            EXPECT_FALSE(AvatarHasCollider(*m_Avatar, bone)) << bone;
            EXPECT_EQ(0.0f, AvatarGetAxisLength(*m_Avatar, bone)) << bone;
            ExpectRotationNear(float4{0, 0, 0, 1}, AvatarGetPreRotation(*m_Avatar, bone), "pre");
            ExpectRotationNear(float4{0, 0, 0, 1}, AvatarGetPostRotation(*m_Avatar, bone), "post");
            ExpectRotationNear(float4{0, 0, 0, 1}, AvatarGetZYRoll(*m_Avatar, bone, float4{1, 1, 1, 0}), "roll");
            const float4 sign = AvatarGetLimitSign(*m_Avatar, bone);
            EXPECT_EQ(1.0f, sign.x);
            EXPECT_EQ(1.0f, sign.y);
            EXPECT_EQ(1.0f, sign.z);
        }
        // Edits find nothing to write.
        AvatarSetParameter(*m_Avatar, 0, 9.0f);
        AvatarSetMuscleMinMax(*m_Avatar, 18, -10.0f, 10.0f);
    }
}

TEST_F(AvatarQueryTest, HumanBonesResolveThroughBodyAndHandTables)
{
    GiveHuman();
    ASSERT_TRUE(AvatarIsHuman(*m_Avatar));
    EXPECT_FALSE(AvatarHasRootMotion(*m_Avatar));
    EXPECT_EQ(1.25f, AvatarGetHumanScale(*m_Avatar));

    const int32_t leftIndexProximal = kCombinedLeftHandBoneStart + kIndex * kPhalanxCount + kProximal;
    struct Case
    {
        int32_t bone;
        int32_t node;
        int32_t collider;
    };
    const Case cases[] = {
        {kHips, kHipsNode, 0},
        {kHead, kHeadNode, 2},
        {kLeftFoot, kLeftFootNode, -1},
        {kRightHand, kRightHandNode, -1},
        {kLeftToes, -1, -1},
        {kJaw, -1, -1},
        {kCombinedLeftHandBoneStart, -1, -1},  // the thumb is not described
        {leftIndexProximal, kLeftIndexNode, -1},
        {kCombinedRightHandBoneStart + 3, -1, -1},  // no right hand at all
        {-1, -1, -1},
        {54, -1, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.node, AvatarGetHumanBoneSkeletonIndex(*m_Avatar, c.bone)) << "bone " << c.bone;
        EXPECT_EQ(c.collider, AvatarGetColliderIndex(*m_Avatar, c.bone)) << "bone " << c.bone;
        EXPECT_EQ(c.collider != -1, AvatarHasCollider(*m_Avatar, c.bone)) << "bone " << c.bone;
    }

    // Axes of a present bone; the fixture's lengths grow with the node.
    EXPECT_FLOAT_EQ(0.1f + 0.02f * float(kLeftFootNode), AvatarGetFootHeight(*m_Avatar, true));
    EXPECT_FLOAT_EQ(0.1f + 0.02f * float(kRightFootNode), AvatarGetFootHeight(*m_Avatar, false));
    EXPECT_FLOAT_EQ(0.1f + 0.02f * float(kLeftIndexNode), AvatarGetAxisLength(*m_Avatar, leftIndexProximal));
    ExpectRotationNear(float4{0.0f, 0.6f, 0.0f, 0.8f}, AvatarGetPreRotation(*m_Avatar, kHead), "pre");
    ExpectRotationNear(float4{-0.28f, 0.0f, 0.96f, 0.0f}, AvatarGetPostRotation(*m_Avatar, kHips), "post");
    const float4 sign = AvatarGetLimitSign(*m_Avatar, kHips);
    EXPECT_EQ(-1.0f, sign.x);  // odd nodes of the fixture twist the other way
    EXPECT_EQ(1.0f, sign.y);
    EXPECT_EQ(-1.0f, sign.z);
}

TEST_F(AvatarQueryTest, AStoredIndexPastTheHumanSkeletonNamesNoAxes)
{
    GiveHuman();
    Human& human = *m_Avatar->GetAvatarConstant()->m_Human;
    human.m_HumanBoneIndex[kNeck] = 5000;
    human.m_Skeleton->m_Node[kHeadNode].m_AxesId = 5000;
    EXPECT_EQ(0.0f, AvatarGetAxisLength(*m_Avatar, kNeck));
    EXPECT_EQ(0.0f, AvatarGetAxisLength(*m_Avatar, kHead));
    ExpectRotationNear(float4{0, 0, 0, 1}, AvatarGetPreRotation(*m_Avatar, kHead), "pre");
}

TEST_F(AvatarQueryTest, ZYRollTurnsMuscleValuesIntoLimitScaledRotations)
{
    GiveHuman();
    // Fixture limits: z from -1 to 1 radian, x ±(0.5 + 0.01 node); z signs -1, x signs alternate.
    struct Case
    {
        const char* what;
        int32_t bone;
        float4 uvw;
        float4 expected;
    };
    const float hx = 0.5f + 0.01f * float(kHipsNode);  // hips node 1: x sign -1
    const float sx = 0.5f + 0.01f * float(kSpineNode);  // spine node 8: x sign +1
    const Case cases[] = {
        {"no muscles", kHead, float4{0, 0, 0, 0}, float4{0, 0, 0, 1}},
        {"full z, negative sign", kHead, float4{0, 0, 1, 0}, float4{0, 0, -std::sin(0.5f), std::cos(0.5f)}},
        {"half negative z", kHead, float4{0, 0, -0.5f, 0}, float4{0, 0, std::sin(0.25f), std::cos(0.25f)}},
        {"full x, negative sign", kHips, float4{1, 0, 0, 0}, float4{-std::sin(hx / 2), 0, 0, std::cos(hx / 2)}},
        {"full x, positive sign", kSpine, float4{1, 0, 0, 0}, float4{std::sin(sx / 2), 0, 0, std::cos(sx / 2)}},
    };
    for (const Case& c : cases)
        ExpectRotationNear(c.expected, AvatarGetZYRoll(*m_Avatar, c.bone, c.uvw), c.what);

    // Twist and swing together: the swing is applied after the twist (x, y + xz, z − xy). The y
    // limits are ±0.25 with sign +1.
    const float tx = std::tan(sx / 2), ty = std::tan(0.125f), tz = -std::tan(0.5f);
    const Case combined[] = {
        {"twist and z swing", kSpine, float4{1, 0, 1, 0}, NormalizeAvatarRotation(float4{tx, tx * tz, tz, 1.0f})},
        {"twist and y swing", kSpine, float4{1, 1, 0, 0}, NormalizeAvatarRotation(float4{tx, ty, -tx * ty, 1.0f})},
    };
    for (const Case& c : combined)
        ExpectRotationNear(c.expected, AvatarGetZYRoll(*m_Avatar, c.bone, c.uvw), c.what);
}

TEST_F(AvatarQueryTest, ZYPostQRemovesOnlyTheTwist)
{
    GiveHuman();
    const float4 parent = Normalize4(float4{0.1f, -0.2f, 0.3f, 0.9f});
    // Twist-swing, swing-twist and tangent axes (the fixture's types 0-2).
    for (int32_t bone : {kHips, kLeftUpperLeg, kSpine, kNeck})
    {
        const Axes& axes = HumanAxes(AvatarGetHumanBoneSkeletonIndex(*m_Avatar, bone));
        const float4 rotation =
            QuatMul(parent, AxesRecordMusclesToRotation(&axes, float4{0.4f, 0.3f, -0.2f, 0.0f}));
        const float4 result = AvatarGetZYPostQ(*m_Avatar, bone, parent, rotation);
        const float4 muscles = AxesRecordRotationToMuscles(&axes, QuatMul(QuatConj(parent), result));
        EXPECT_NEAR(0.0f, muscles.x, 1e-4f) << "bone " << bone;
        EXPECT_NEAR(0.3f, muscles.y, 1e-4f) << "bone " << bone;
        EXPECT_NEAR(-0.2f, muscles.z, 1e-4f) << "bone " << bone;
    }
    ExpectRotationNear(float4{0, 0, 0, 1}, AvatarGetZYPostQ(*m_Avatar, kJaw, parent, parent), "absent bone");
}

TEST_F(AvatarQueryTest, MuscleLimitsChangeOnlyTheirOwnAxis)
{
    GiveHuman();
    const Axes& leg = HumanAxes(kLeftUpperLegNode);
    const Limit before = leg.m_Limit;
    AvatarSetMuscleMinMax(*m_Avatar, 18, -90.0f, 50.0f);  // LeftUpperLeg front-back: z
    EXPECT_FLOAT_EQ(-90.0f * 0.017453292f, leg.m_Limit.m_Min.z);
    EXPECT_FLOAT_EQ(50.0f * 0.017453292f, leg.m_Limit.m_Max.z);
    EXPECT_EQ(before.m_Min.x, leg.m_Limit.m_Min.x);
    EXPECT_EQ(before.m_Min.y, leg.m_Limit.m_Min.y);
    EXPECT_EQ(before.m_Max.x, leg.m_Limit.m_Max.x);
    EXPECT_EQ(before.m_Max.y, leg.m_Limit.m_Max.y);

    AvatarSetMuscleMinMax(*m_Avatar, 20, -30.0f, 30.0f);  // its twist: x
    EXPECT_FLOAT_EQ(30.0f * 0.017453292f, leg.m_Limit.m_Max.x);

    // A finger muscle of the described index finger, and muscles whose bone is absent.
    const Axes& index = HumanAxes(kLeftIndexNode);
    AvatarSetMuscleMinMax(*m_Avatar, kCombinedLeftHandMuscleStart + kIndex * kMusclesPerFinger + kFingerSpread, -5.0f,
                          5.0f);
    EXPECT_FLOAT_EQ(5.0f * 0.017453292f, index.m_Limit.m_Max.y);
    const Limit head = HumanAxes(kHeadNode).m_Limit;
    for (int32_t muscle : {25, 16, kCombinedLeftHandMuscleStart, 92, -1})
        AvatarSetMuscleMinMax(*m_Avatar, muscle, -1.0f, 1.0f);
    EXPECT_EQ(head.m_Max.z, HumanAxes(kHeadNode).m_Limit.m_Max.z);
}

TEST_F(AvatarQueryTest, ParametersWriteTheirLimbSettingAndNothingElse)
{
    GiveHuman();
    const Human& human = *m_Avatar->GetAvatarConstant()->m_Human;
    const float* fields[] = {&human.m_ArmTwist,   &human.m_ForeArmTwist, &human.m_UpperLegTwist, &human.m_LegTwist,
                             &human.m_ArmStretch, &human.m_LegStretch,   &human.m_FeetSpacing};
    for (int32_t kind = 0; kind < 7; ++kind)
    {
        float before[7];
        for (int i = 0; i < 7; ++i)
            before[i] = *fields[i];
        AvatarSetParameter(*m_Avatar, kind, 10.0f + float(kind));
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(i == kind ? 10.0f + float(kind) : before[i], *fields[i]) << "kind " << kind << " field " << i;
    }
    const float scale = human.m_Scale;
    AvatarSetParameter(*m_Avatar, 7, 99.0f);
    AvatarSetParameter(*m_Avatar, -1, 99.0f);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(10.0f + float(i), *fields[i]);
    EXPECT_EQ(scale, human.m_Scale);
}

TEST_F(AvatarQueryTest, ReplacingTheConstantPacksACopyEvenOfItsOwn)
{
    SampleAvatar sample(m_Source);
    BuildHumanSample(sample);
    ASSERT_NE(nullptr, sample.constant);
    AvatarTableOfStrings table;
    HashAndStoreName(table, "Hips");
    HashAndStoreName(table, "Hips/Spine");
    ASSERT_TRUE(AvatarSetAvatarConstant(*m_Avatar, *sample.constant, table));
    const AvatarConstant* first = m_Avatar->GetAvatarConstant();
    ASSERT_NE(nullptr, first);
    EXPECT_NE(static_cast<const AvatarConstant*>(sample.constant), first);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first) % 16);
    ExpectAvatarConstantsEqual(*sample.constant, *first, true);
    EXPECT_EQ(2u, m_Avatar->GetTableOfStrings().size());
    const uint32_t size = m_Avatar->GetAvatarConstantSize();
    EXPECT_GT(size, uint32_t(sizeof(AvatarConstant)));

    // Its own constant and table: packed before the blocks holding them are freed.
    ASSERT_TRUE(AvatarSetAvatarConstant(*m_Avatar, *m_Avatar->GetAvatarConstant(), m_Avatar->GetTableOfStrings()));
    ExpectAvatarConstantsEqual(*sample.constant, *m_Avatar->GetAvatarConstant(), true);
    EXPECT_EQ(size, m_Avatar->GetAvatarConstantSize());
    EXPECT_EQ("Hips/Spine", AvatarLookupPath(AvatarGetTOS(*m_Avatar), Crc32Finish(Crc32Update(Crc32Init(), "Hips/Spine", 10))));
    EXPECT_EQ("", AvatarLookupPath(AvatarGetTOS(*m_Avatar), 12345u));
    // The old blocks went: one block holds the whole image.
    ASSERT_NE(nullptr, m_Avatar->GetAllocator().GetFirstBlock());
    EXPECT_EQ(nullptr, m_Avatar->GetAllocator().GetFirstBlock()->next);
}
} // namespace
