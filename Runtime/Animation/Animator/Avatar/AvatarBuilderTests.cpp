// The avatar builder over real transform hierarchies: a generic rig with and without a root-motion
// bone, the refusals (not the top-most transform, a missing root-motion bone, the human bone
// checks) that leave the avatar untouched, and a full human build of the T-pose rig with and
// without fingers, with the description's own limits.
#include "Runtime/Animation/Animator/Avatar/AvatarBuilder.h"

#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"
#include "Runtime/Animation/Animator/Avatar/HumanPoseHandler.h"
#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstantBlob.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Human/HumanNames.h"
#include "Runtime/Animation/Runtime/Human/Testing/HumanoidRig.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace AvatarBuilderTestsDetail
{
using AnimatorTestSupport::Crc;

class AvatarBuilderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        BuildCrcTable();
        Transform::InstallClassHooks();
        m_Avatar = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    }
    void TearDown() override
    {
        for (Transform* root : m_Roots)
            DestroyObjectWithRules(root->GetGameObject(), false);
        DestroyObjectNow(m_Avatar);
    }
    Transform* Root(const char* name)
    {
        Transform* root = AnimatorTestSupport::NewNode(name);
        m_Roots.push_back(root);
        return root;
    }
    // The T-pose rig (see AnimatorTestSupport::NewHumanRig), destroyed with the fixture.
    Transform* HumanRig(HumanDescription& description, bool fingers)
    {
        Transform* root = AnimatorTestSupport::NewHumanRig(description, fingers);
        m_Roots.push_back(root);
        return root;
    }
    HumanBoneDescription* Mapped(HumanDescription& description, const char* humanName)
    {
        for (HumanBoneDescription& bone : description.m_Human)
        {
            if (bone.m_HumanName == humanName)
                return &bone;
        }
        return nullptr;
    }

    Avatar* m_Avatar = nullptr;
    std::vector<Transform*> m_Roots;
};

TEST_F(AvatarBuilderTest, AGenericRigBecomesParentFirstNodesWithPathIds)
{
    Transform* a = Root("A");
    Transform* b = AnimatorTestSupport::NewNode("B", a);
    Transform* c = AnimatorTestSupport::NewNode("C", b);
    b->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    c->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
    HumanDescription description;
    EXPECT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *a->GetGameObject(), description, AvatarBuilder::kGeneric, 0));
    const AvatarConstant* constant = m_Avatar->GetAvatarConstant();
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(nullptr, ValidateAvatarConstant(*constant));
    const Skeleton& skeleton = *constant->m_AvatarSkeleton;
    ASSERT_EQ(3u, skeleton.m_Count);
    const uint32_t ids[] = {0u, Crc("B"), Crc("B/C")};
    const int32_t parents[] = {-1, 0, 1};
    const uint32_t nameIds[] = {0u, Crc("B"), Crc("C")};
    ASSERT_EQ(3u, constant->m_SkeletonNameIDCount);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ids[i], skeleton.m_ID[i]) << i;
        EXPECT_EQ(parents[i], skeleton.m_Node[i].m_ParentId) << i;
        EXPECT_EQ(nameIds[i], constant->m_SkeletonNameIDArray[i]) << i;
        EXPECT_EQ(ids[i] == 0 ? "" : (i == 1 ? "B" : "B/C"), FindNameByHash(m_Avatar->GetTableOfStrings(), ids[i]));
    }
    EXPECT_EQ(2.0f, constant->m_DefaultPose->m_X[1].t.y);
    EXPECT_EQ(0.5f, constant->m_AvatarSkeletonPose->m_X[2].t.y);
    EXPECT_FALSE(AvatarIsHuman(*m_Avatar));
    EXPECT_FALSE(AvatarHasRootMotion(*m_Avatar));
}

// The description's skeleton gives the reference pose: its first bone the root's whatever its name,
// each later one the transform of its name; the default pose stays as the scene stands.
TEST_F(AvatarBuilderTest, TheDescriptionsSkeletonBonesSetTheReferencePoseOfTheTransformsTheyName)
{
    Transform* a = Root("A");
    Transform* b = AnimatorTestSupport::NewNode("B", a);
    Transform* c = AnimatorTestSupport::NewNode("C", b);
    AnimatorTestSupport::NewNode("D", c);
    b->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    c->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
    HumanDescription description;
    SkeletonBone rootBone;
    rootBone.m_Name = "NotTheRootsName";
    rootBone.m_Position = Vector3f(7.0f, 0.0f, 0.0f);
    SkeletonBone cBone;
    cBone.m_Name = "C";
    cBone.m_Position = Vector3f(4.0f, 5.0f, 6.0f);
    cBone.m_Scale = Vector3f(2.0f, 2.0f, 2.0f);
    SkeletonBone strayBone;
    strayBone.m_Name = "Nowhere";
    strayBone.m_Position = Vector3f(9.0f, 9.0f, 9.0f);
    description.m_Skeleton = {rootBone, cBone, strayBone};
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *a->GetGameObject(), description, AvatarBuilder::kGeneric, 0));
    const AvatarConstant& constant = *m_Avatar->GetAvatarConstant();
    EXPECT_EQ(nullptr, ValidateAvatarConstant(constant));
    ASSERT_EQ(4u, constant.m_AvatarSkeleton->m_Count);
    ASSERT_EQ(Crc("B/C"), constant.m_AvatarSkeleton->m_ID[2]);
    struct Expected
    {
        const char* what;
        float x, y, z, scale;
    };
    const Expected reference[] = {
        {"root from the first bone", 7.0f, 0.0f, 0.0f, 1.0f},
        {"B unnamed: its scene pose", 1.0f, 2.0f, 3.0f, 1.0f},
        {"C from its bone", 4.0f, 5.0f, 6.0f, 2.0f},
        {"D unnamed: its scene pose", 0.0f, 0.0f, 0.0f, 1.0f},
    };
    const Expected scene[] = {
        {"root", 0.0f, 0.0f, 0.0f, 1.0f},
        {"B", 1.0f, 2.0f, 3.0f, 1.0f},
        {"C", 0.0f, 0.5f, 0.0f, 1.0f},
        {"D", 0.0f, 0.0f, 0.0f, 1.0f},
    };
    for (uint32_t i = 0; i < 4; ++i)
    {
        const xform& placed = constant.m_AvatarSkeletonPose->m_X[i];
        EXPECT_EQ(reference[i].x, placed.t.x) << reference[i].what;
        EXPECT_EQ(reference[i].y, placed.t.y) << reference[i].what;
        EXPECT_EQ(reference[i].z, placed.t.z) << reference[i].what;
        EXPECT_EQ(reference[i].scale, placed.s.x) << reference[i].what;
        const xform& standing = constant.m_DefaultPose->m_X[i];
        EXPECT_EQ(scene[i].x, standing.t.x) << scene[i].what;
        EXPECT_EQ(scene[i].y, standing.t.y) << scene[i].what;
        EXPECT_EQ(scene[i].z, standing.t.z) << scene[i].what;
        EXPECT_EQ(scene[i].scale, standing.s.x) << scene[i].what;
    }
}

TEST_F(AvatarBuilderTest, ARootMotionBoneGetsItsChainAndRotation)
{
    Transform* a = Root("A");
    Transform* b = AnimatorTestSupport::NewNode("B", a);
    AnimatorTestSupport::NewNode("C", b);
    HumanDescription description;
    description.m_RootMotionBoneName = "B";
    description.m_RootMotionBoneRotation = Quaternionf(0.0f, 0.6f, 0.0f, 0.8f);
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *a->GetGameObject(), description, AvatarBuilder::kGeneric, 0));
    const AvatarConstant& constant = *m_Avatar->GetAvatarConstant();
    EXPECT_EQ(nullptr, ValidateAvatarConstant(constant));
    EXPECT_EQ(1, constant.m_RootMotionBoneIndex);
    EXPECT_EQ(0.6f, constant.m_RootMotionBoneX.q.y);
    ASSERT_FALSE(constant.m_RootMotionSkeleton.IsNull());
    const Skeleton& chain = *constant.m_RootMotionSkeleton;
    ASSERT_EQ(2u, chain.m_Count);
    EXPECT_EQ(0u, chain.m_ID[0]);
    EXPECT_EQ(Crc("B"), chain.m_ID[1]);
    EXPECT_EQ(0, chain.m_Node[1].m_ParentId);
    ASSERT_EQ(2u, constant.m_RootMotionSkeletonIndexCount);
    EXPECT_EQ(1, constant.m_RootMotionSkeletonIndexArray[1]);
}

TEST_F(AvatarBuilderTest, RefusedBuildsNameTheGameObjectAndLeaveTheAvatarAlone)
{
    Transform* a = Root("A");
    Transform* b = AnimatorTestSupport::NewNode("B", a);
    HumanDescription missingRootMotion;
    missingRootMotion.m_RootMotionBoneName = "Nowhere";
    HumanDescription noHips;
    noHips.m_Human.push_back(HumanBoneDescription{"Spine", "Spine", {}});
    HumanDescription twoSpines;
    HumanDescription twoSpinesOneTransform;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (HumanTrait::RequiredBone(bone))
        {
            twoSpines.m_Human.push_back(HumanBoneDescription{HumanTrait::BoneName(bone), HumanTrait::BoneName(bone), {}});
            twoSpinesOneTransform.m_Human.push_back(twoSpines.m_Human.back());
        }
    }
    twoSpines.m_Human.push_back(HumanBoneDescription{"OtherSpine", "Spine", {}});
    twoSpinesOneTransform.m_Human.push_back(HumanBoneDescription{"Spine", "Chest", {}});

    struct Case
    {
        const char* what;
        GameObject* gameObject;
        const HumanDescription* description;
        int32_t type;
        const char* expected;
    };
    const Case cases[] = {
        {"not the top", b->GetGameObject(), &missingRootMotion, AvatarBuilder::kGeneric,
         "AvatarBuilder 'B': Transform 'B' must be the top most parent, found 'A'."},
        {"root motion", a->GetGameObject(), &missingRootMotion, AvatarBuilder::kGeneric,
         "AvatarBuilder 'A': Cannot find root motion transform 'Nowhere'."},
        {"no hips", a->GetGameObject(), &noHips, AvatarBuilder::kHuman,
         "AvatarBuilder 'A': Required human bone 'Hips' not found"},
        {"human checks come before the hierarchy", b->GetGameObject(), &noHips, AvatarBuilder::kHuman,
         "AvatarBuilder 'B': Required human bone 'Hips' not found"},
        {"two spines", a->GetGameObject(), &twoSpines, AvatarBuilder::kHuman,
         "AvatarBuilder 'A': Found duplicate human bone 'Spine' with transform 'OtherSpine' and 'Spine'"},
        {"one transform twice", a->GetGameObject(), &twoSpinesOneTransform, AvatarBuilder::kHuman,
         "AvatarBuilder 'A': Found duplicate transform 'Spine' for human bone 'Chest' and 'Spine'"},
    };
    for (const Case& c : cases)
    {
        const std::string result = AvatarBuilder::BuildAvatar(*m_Avatar, *c.gameObject, *c.description, c.type, 0);
        EXPECT_EQ(c.expected, result) << c.what;
        EXPECT_FALSE(AvatarIsValid(*m_Avatar)) << c.what;
    }
}

TEST_F(AvatarBuilderTest, AMappedTransformThatIsMissingIsNamed)
{
    Transform* a = Root("A");
    AnimatorTestSupport::NewNode("Hips", a);
    HumanDescription description;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (HumanTrait::RequiredBone(bone))
            description.m_Human.push_back(HumanBoneDescription{HumanTrait::BoneName(bone), HumanTrait::BoneName(bone), {}});
    }
    EXPECT_EQ("AvatarBuilder 'A': Transform 'LeftUpperLeg' for human bone 'LeftUpperLeg' not found",
              AvatarBuilder::BuildAvatar(*m_Avatar, *a->GetGameObject(), description, AvatarBuilder::kHuman, 0));
    EXPECT_FALSE(AvatarIsValid(*m_Avatar));
}

TEST_F(AvatarBuilderTest, AHumanRigBuildsItsHumanHandsAndLimits)
{
    for (bool fingers : {true, false})
    {
        SCOPED_TRACE(fingers ? "with fingers" : "without fingers");
        HumanDescription description;
        Transform* root = HumanRig(description, fingers);
        description.m_ArmTwist = 0.25f;
        description.m_HasTranslationDoF = true;
        HumanBoneDescription* leg = Mapped(description, "LeftUpperLeg");
        ASSERT_NE(nullptr, leg);
        leg->m_Limit.m_Min = Vector3f(-10.0f, -20.0f, -30.0f);
        leg->m_Limit.m_Max = Vector3f(10.0f, 20.0f, 30.0f);
        leg->m_Limit.m_Modified = true;
        HumanBoneDescription* spine = Mapped(description, "Spine");
        spine->m_Limit.m_Min = Vector3f(-1.0f, -1.0f, -1.0f);  // flag clear: ignored

        ASSERT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *root->GetGameObject(), description, AvatarBuilder::kHuman,
                                                 0));
        ASSERT_TRUE(AvatarIsHuman(*m_Avatar));
        const AvatarConstant& constant = *m_Avatar->GetAvatarConstant();
        EXPECT_EQ(nullptr, ValidateAvatarConstant(constant));
        const Human& human = *constant.m_Human;
        EXPECT_EQ(fingers, human.m_HasLeftHand);
        EXPECT_EQ(fingers, human.m_HasRightHand);
        EXPECT_EQ(fingers, !human.m_LeftHand.IsNull());
        EXPECT_EQ(0.25f, human.m_ArmTwist);
        EXPECT_TRUE(human.m_HasTDoF);
        EXPECT_EQ(-1, constant.m_RootMotionBoneIndex);

        // Human node 0 stands for the hips' parent; every mapped bone has a node with axes.
        const Skeleton& humanSkeleton = *human.m_Skeleton;
        EXPECT_EQ(0u, humanSkeleton.m_ID[0]);
        EXPECT_EQ(-1, humanSkeleton.m_Node[0].m_ParentId);
        for (int32_t bone = 0; bone < HumanTrait::kBoneCount; ++bone)
        {
            const bool mapped = bone < kHumanBoneCount || fingers;
            const int32_t node = AvatarGetHumanBoneSkeletonIndex(*m_Avatar, bone);
            EXPECT_EQ(mapped, node > 0) << "bone " << bone;
            if (mapped && node > 0)
            {
                EXPECT_GE(humanSkeleton.m_Node[node].m_AxesId, 0) << "bone " << bone;
            }
        }
        // The upper chest is no bone but lies between chest and neck: it is a human node, without axes.
        const int32_t upperChest = FindSkeletonNodeIndex(humanSkeleton, Crc("Hips/Spine/Chest/UpperChest"));
        ASSERT_GT(upperChest, 0);
        EXPECT_EQ(-1, humanSkeleton.m_Node[upperChest].m_AxesId);
        const int32_t neck = AvatarGetHumanBoneSkeletonIndex(*m_Avatar, kNeck);
        EXPECT_EQ(upperChest, humanSkeleton.m_Node[neck].m_ParentId);

        const Axes& legAxes = *AvatarGetBoneAxes(*m_Avatar, kLeftUpperLeg);
        EXPECT_FLOAT_EQ(-30.0f * 0.017453292f, legAxes.m_Limit.m_Min.z);
        EXPECT_FLOAT_EQ(20.0f * 0.017453292f, legAxes.m_Limit.m_Max.y);
        const Axes& spineAxes = *AvatarGetBoneAxes(*m_Avatar, kSpine);
        const AxesTemplate& spineTemplate = GetHumanBoneAxesTemplate(kSpine);
        EXPECT_FLOAT_EQ(spineTemplate.m_Minimum.x * 0.017453292f, spineAxes.m_Limit.m_Min.x);
        EXPECT_GT(AvatarGetHumanScale(*m_Avatar), 0.5f);
        EXPECT_GT(AvatarGetAxisLength(*m_Avatar, kLeftLowerLeg), 0.0f);

        DestroyObjectWithRules(root->GetGameObject(), false);
        m_Roots.clear();
    }
}
TEST_F(AvatarBuilderTest, ABoneOutsideItsRequiredAncestorIsRefused)
{
    HumanDescription description;
    Transform* root = HumanRig(description, false);
    // The left foot moved out from under the left lower leg, its nearest required ancestor.
    AnimatorTestSupport::NewNode("Stray", root);
    HumanBoneDescription* foot = Mapped(description, "LeftFoot");
    ASSERT_NE(nullptr, foot);
    const std::string ancestor = Mapped(description, "LeftLowerLeg")->m_BoneName;
    foot->m_BoneName = "Stray";
    EXPECT_EQ("AvatarBuilder '" + std::string(root->GetName()) + "': Transform '" + ancestor + "' is not an ancestor of 'Stray'",
              AvatarBuilder::BuildAvatar(*m_Avatar, *root->GetGameObject(), description, AvatarBuilder::kHuman, 0));
    EXPECT_FALSE(AvatarIsValid(*m_Avatar));
}

TEST_F(AvatarBuilderTest, ThePoseCheckNamesEachMappedBoneThatMovedFromTheDefaultPose)
{
    HumanDescription description;
    Transform* root = HumanRig(description, true);
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *root->GetGameObject(), description, AvatarBuilder::kHuman, 0));
    AvatarBuilder::NamedTransformList skeleton, human;
    std::string error;
    ASSERT_TRUE(AvatarBuilder::CollectTransforms(*root->GetGameObject(), skeleton, human, description,
                                                 AvatarBuilder::kHuman, false, error));
    AvatarConstant& constant = *m_Avatar->GetAvatarConstant();
    std::string report;
    EXPECT_TRUE(AvatarBuilder::CheckPose(constant, skeleton, report));
    EXPECT_EQ("", report);

    // The left lower leg's reference moved by 2 mm in the human's scale, a thumb's turned by 1 degree.
    Human& body = *constant.m_Human;
    const int32_t leg = body.m_HumanBoneIndex[kLeftLowerLeg];
    const int32_t thumb = body.m_LeftHand->m_HandBoneIndex[0];
    ASSERT_GT(leg, 0);
    ASSERT_GT(thumb, 0);
    body.m_SkeletonPose->m_X[uint32_t(leg)].t.y += 0.002f * body.m_Scale;
    const float half = 0.5f * 0.017453292f;
    const float4 turn{sinf(half), 0.0f, 0.0f, cosf(half)};
    xform& thumbX = body.m_SkeletonPose->m_X[uint32_t(thumb)];
    thumbX.q = QuatMul(thumbX.q, turn);
    EXPECT_FALSE(AvatarBuilder::CheckPose(constant, skeleton, report));
    const std::string legName = skeleton[size_t(constant.m_HumanSkeletonIndexArray[uint32_t(leg)])].name;
    const std::string thumbName = skeleton[size_t(constant.m_HumanSkeletonIndexArray[uint32_t(thumb)])].name;
    // The figure after a line's text, or -1 without the line.
    auto figure = [&report](const std::string& text) {
        const size_t at = report.find(text);
        return at == std::string::npos ? -1.0f : strtof(report.c_str() + at + text.size(), nullptr);
    };
    EXPECT_NEAR(2.0f, figure("\t'" + legName + "' : position error = "), 1e-3f) << report;
    EXPECT_NEAR(1.0f, figure("\t'" + thumbName + "' : rotation error = "), 1e-2f) << report;
    EXPECT_NE(std::string::npos, report.find(" mm\n")) << report;
    EXPECT_EQ(std::string::npos, report.find("Hips")) << report;

    // A generic constant has nothing to check.
    AvatarConstant generic;
    EXPECT_TRUE(AvatarBuilder::CheckPose(generic, skeleton, report));
}

TEST_F(AvatarBuilderTest, ThePoseCheckAllowsAndReportsEachErrorOnlyPastItsLimit)
{
    HumanDescription description;
    Transform* root = HumanRig(description, false);
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *root->GetGameObject(), description, AvatarBuilder::kHuman, 0));
    AvatarBuilder::NamedTransformList skeleton, human;
    std::string error;
    ASSERT_TRUE(AvatarBuilder::CollectTransforms(*root->GetGameObject(), skeleton, human, description,
                                                 AvatarBuilder::kHuman, false, error));
    AvatarConstant& constant = *m_Avatar->GetAvatarConstant();
    Human& body = *constant.m_Human;
    const int32_t leg = body.m_HumanBoneIndex[kLeftLowerLeg];
    ASSERT_GT(leg, 0);
    const int32_t avatarNode = constant.m_HumanSkeletonIndexArray[uint32_t(leg)];
    ASSERT_GE(avatarNode, 0);
    // At a scale of 1 the error in millimetres is 1000 times the offset; 0.001f gives exactly 1.
    body.m_Scale = 1.0f;
    xform& reference = body.m_SkeletonPose->m_X[uint32_t(leg)];
    xform& placed = constant.m_DefaultPose->m_X[uint32_t(avatarNode)];
    reference.q = float4{0.0f, 0.0f, 0.0f, 1.0f};
    reference.t = float3(0.0f, 0.0f, 0.0f);
    // The rotation error is read from the two rotations' dot product, here the placed rotation's w.
    // Floats below 1 step by 2^-24, so the errors a pose can have run 0, 0.0396, 0.0560 degrees and
    // up: the limit of 0.05 itself is never met, and these two stand on either side of it.
    const float over = std::nextafter(0.001f, 1.0f);
    const float wellTurned = std::nextafter(1.0f, 0.0f);
    const float overTurned = std::nextafter(wellTurned, 0.0f);
    struct Case
    {
        float offset;
        float w;
        bool passes;
        bool positionLine;
        bool rotationLine;
    } cases[] = {{0.001f, 1.0f, true, false, false},      {over, 1.0f, false, true, false},
                 {0.001f, wellTurned, true, false, false}, {0.001f, overTurned, false, false, true},
                 {over, wellTurned, false, true, false},   {over, overTurned, false, true, true}};
    for (const Case& c : cases)
    {
        placed.t = float3(0.0f, c.offset, 0.0f);
        placed.q = float4{0.0f, 0.0f, 0.0f, c.w};
        std::string report;
        EXPECT_EQ(c.passes, AvatarBuilder::CheckPose(constant, skeleton, report)) << c.offset << " " << c.w << " " << report;
        EXPECT_EQ(c.positionLine, report.find("position error") != std::string::npos) << c.offset << " " << report;
        EXPECT_EQ(c.rotationLine, report.find("rotation error") != std::string::npos) << c.w << " " << report;
    }
}

// The pose handler over the built T-pose rig: it reads the scene, writes below the root only,
// round-trips its own pose, moves the left thumb for muscle 53 and refuses once the avatar changes.
TEST_F(AvatarBuilderTest, APoseHandlerReadsAndWritesTheRigInMuscleSpace)
{
    HumanDescription description;
    Transform* root = HumanRig(description, true);
    root->SetLocalPosition(Vector3f(0.5f, 0.0f, -2.0f));
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *root->GetGameObject(), description, AvatarBuilder::kHuman, 0));
    Transform* thumb = root->FindDescendantByName("LeftThumbProximal");
    Transform* spine = root->FindDescendantByName("Spine");
    ASSERT_NE(nullptr, thumb);
    ASSERT_NE(nullptr, spine);

    HumanPoseHandler handler(*m_Avatar, *root);
    float4 position, rotation;
    float muscles[HumanPoseHandler::kMuscleCount];
    ASSERT_TRUE(handler.GetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount));
    // The scene is the T-pose the avatar was built from: every muscle near its range.
    for (uint32_t m = 0; m < HumanPoseHandler::kMuscleCount; ++m)
        EXPECT_LT(std::fabs(muscles[m]), 1.5f) << "muscle " << m;
    EXPECT_GT(position.y, 0.5f);

    // Bend the spine and spread the left thumb, then write and read back.
    float bent[HumanPoseHandler::kMuscleCount];
    std::copy(muscles, muscles + HumanPoseHandler::kMuscleCount, bent);
    bent[0] = 0.5f;
    bent[53] = 0.8f;
    const Vector3f rootBefore = root->GetLocalPosition();
    const Quaternionf thumbBefore = thumb->GetLocalRotation();
    const Quaternionf spineBefore = spine->GetLocalRotation();
    ASSERT_TRUE(handler.SetHumanPose(position, rotation, bent, HumanPoseHandler::kMuscleCount));
    const Vector3f rootAfter = root->GetLocalPosition();
    EXPECT_EQ(rootBefore.x, rootAfter.x);
    EXPECT_EQ(rootBefore.z, rootAfter.z);
    const Quaternionf thumbAfter = thumb->GetLocalRotation();
    const Quaternionf spineAfter = spine->GetLocalRotation();
    EXPECT_LT(std::fabs(Dot(thumbBefore, thumbAfter)), 0.9999f) << "the thumb turned";
    EXPECT_LT(std::fabs(Dot(spineBefore, spineAfter)), 0.9999f) << "the spine turned";

    float read[HumanPoseHandler::kMuscleCount];
    float4 readPosition, readRotation;
    ASSERT_TRUE(handler.GetHumanPose(readPosition, readRotation, read, HumanPoseHandler::kMuscleCount));
    EXPECT_NEAR(0.5f, read[0], 0.02f);
    EXPECT_NEAR(0.8f, read[53], 0.02f);
    EXPECT_NEAR(position.x, readPosition.x, 1e-3f);
    EXPECT_NEAR(position.y, readPosition.y, 1e-3f);
    EXPECT_NEAR(position.z, readPosition.z, 1e-3f);

    // Too few values, then a replaced constant: refused without writing.
    EXPECT_FALSE(handler.GetHumanPose(readPosition, readRotation, read, HumanPoseHandler::kMuscleCount - 1));
    ASSERT_TRUE(AvatarSetAvatarConstant(*m_Avatar, *m_Avatar->GetAvatarConstant(), m_Avatar->GetTableOfStrings()));
    read[0] = 123.0f;
    EXPECT_FALSE(handler.GetHumanPose(readPosition, readRotation, read, HumanPoseHandler::kMuscleCount));
    EXPECT_EQ(123.0f, read[0]);
    const Quaternionf thumbNow = thumb->GetLocalRotation();
    EXPECT_FALSE(handler.SetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount));
    EXPECT_EQ(thumbNow.x, thumb->GetLocalRotation().x);
}

// The handler reads the human's root through the first entry of the human skeleton's index, so a
// stored human whose index is empty cannot be handled, and one of a single entry can.
TEST_F(AvatarBuilderTest, APoseHandlerNeedsAHumanSkeletonIndexOfOneEntryAtLeast)
{
    HumanDescription description;
    Transform* root = HumanRig(description, false);
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *root->GetGameObject(), description, AvatarBuilder::kHuman, 0));
    AvatarConstant& constant = *m_Avatar->GetAvatarConstant();
    const uint32_t built = constant.m_HumanSkeletonIndexCount;
    ASSERT_GT(built, 1u);
    EXPECT_TRUE(HumanPoseHandler::CanHandle(*m_Avatar));
    constant.m_HumanSkeletonIndexCount = 1;
    EXPECT_TRUE(HumanPoseHandler::CanHandle(*m_Avatar)) << "one entry";
    constant.m_HumanSkeletonIndexCount = 0;
    EXPECT_FALSE(HumanPoseHandler::CanHandle(*m_Avatar)) << "no entry";
    {
        HumanPoseHandler handler(*m_Avatar, *root);
        float4 position, rotation;
        float muscles[HumanPoseHandler::kMuscleCount] = {};
        EXPECT_FALSE(handler.GetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount));
    }
    constant.m_HumanSkeletonIndexCount = built;
}

// An allocator may hand a freed block straight back: a rebuilt constant then lies where the old one
// did. The handler still refuses, and writes nothing.
TEST_F(AvatarBuilderTest, APoseHandlerRefusesAConstantPutWhereTheOldOneLay)
{
    HumanDescription description;
    Transform* root = HumanRig(description, false);
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *root->GetGameObject(), description, AvatarBuilder::kHuman, 0));
    HumanPoseHandler handler(*m_Avatar, *root);
    float4 position, rotation;
    float muscles[HumanPoseHandler::kMuscleCount];
    ASSERT_TRUE(handler.GetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount));

    AvatarConstant* block = m_Avatar->GetAvatarConstant();
    const uint32_t size = m_Avatar->GetAvatarConstantSize();
    dynamic_array<uint8_t> image(kMemDynamicArray);
    WriteAvatarConstantBlob(*block, image);
    ASSERT_EQ(size, image.size());
    m_Avatar->SetAvatarConstant(nullptr, 0);
    std::memcpy(static_cast<void*>(block), image.data(), image.size());
    m_Avatar->SetAvatarConstant(block, size);
    ASSERT_EQ(block, m_Avatar->GetAvatarConstant());

    muscles[0] = 123.0f;
    EXPECT_FALSE(handler.GetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount));
    EXPECT_EQ(123.0f, muscles[0]);
    Transform* spine = root->FindDescendantByName("Spine");
    ASSERT_NE(nullptr, spine);
    const Quaternionf spineBefore = spine->GetLocalRotation();
    muscles[0] = 0.5f;
    EXPECT_FALSE(handler.SetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount));
    EXPECT_EQ(spineBefore.x, spine->GetLocalRotation().x);
    // A handler made now serves the new constant.
    HumanPoseHandler fresh(*m_Avatar, *root);
    EXPECT_TRUE(fresh.GetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount));
}

TEST_F(AvatarBuilderTest, APoseHandlerOverAGenericAvatarAnswersFalse)
{
    Transform* a = Root("A");
    AnimatorTestSupport::NewNode("B", a);
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *a->GetGameObject(), HumanDescription(), AvatarBuilder::kGeneric, 0));
    HumanPoseHandler handler(*m_Avatar, *a);
    float4 position, rotation;
    float muscles[HumanPoseHandler::kMuscleCount] = {};
    EXPECT_FALSE(handler.GetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount));
    EXPECT_FALSE(handler.SetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount));
}
} // namespace AvatarBuilderTestsDetail
