// The human pose handler seen on the OpenGL device under a private X server: the T-pose humanoid
// built by the avatar builder (its 24 body bones mapped) wears a skinned mesh of a torso and a
// left arm, and is drawn at rest, with the left arm posed through "Left Arm Down-Up", and at rest
// again. Only the arm's pixels change, the posed arm stands on the ray the muscle's angle gives,
// below the T-pose's arm since the value is lower than the T-pose's, and the rest pose written
// back draws the first picture again. Kept out of the unity units: the
// X server support brings Xlib's macros.

#include <gtest/gtest.h>

#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"
#include "Runtime/Animation/Animator/Avatar/HumanPoseHandler.h"
#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Runtime/Human/HumanBones.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/BoneInfluence.h"
#include "Runtime/Utilities/Crc32.h"

// Last: it brings Xlib's macros.
#include "Runtime/Animation/Animator/Testing/SkinnedMeshDisplaySupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace humanposedisplay
{
using SkinnedMeshDisplaySupport::ViewBox;

// 1.4 units square around the torso and the left arm, which reaches out to −x: 64 / 1.4 pixels a
// unit.
constexpr ViewBox kView = {-1.0f, 0.4f, 0.8f, 2.2f};
constexpr float kPixelsPerUnit = 64.0f / 1.4f;

// The pixel column and row of a world point on the z = 0 plane.
inline int Column(float x) { return int((x - kView.left) * kPixelsPerUnit); }
inline int Row(float y) { return int((y - kView.bottom) * kPixelsPerUnit); }

const std::array<uint8_t, 4> kClear = {64, 128, 191, 255};
const std::array<uint8_t, 4> kFacing = {0, 0, 255, 255};

// The T-pose's shoulder joint (the upper arm's position) and the arm's half thickness.
constexpr float kShoulderX = -0.17f;
constexpr float kShoulderY = 1.45f;
constexpr float kArmHalfHeight = 0.05f;
// The torso's half width: the arm starts beyond its left edge.
constexpr float kTorsoHalfWidth = 0.15f;

struct Character
{
    Transform* root = nullptr;
    Mesh* mesh = nullptr;
    Avatar* avatar = nullptr;

    void Destroy()
    {
        if (root != nullptr)
            DestroyObjectWithRules(root->GetGameObject(), false);
        if (mesh != nullptr)
            DestroyObjectNow(mesh);
        if (avatar != nullptr)
            DestroyObjectNow(avatar);
        *this = Character();
    }
};

// The torso, a quad from the hips (0.95) to the upper chest (1.45) on the hips and the chest, and
// the left arm, a strip 0.1 high along y = 1.45 from the shoulder joint out to the hand at −0.72
// in two quads, its columns on the upper arm, the forearm and the hand. Bind poses from the bones' world
// matrices: the rig stands untransformed.
Mesh* MakeBody(const std::vector<Transform*>& bones)
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    const float w = kTorsoHalfWidth;
    const float lo = kShoulderY - kArmHalfHeight;
    const float hi = kShoulderY + kArmHalfHeight;
    const Vector3f positions[] = {{-w, 0.95f, 0},      {w, 0.95f, 0},       {-w, 1.45f, 0},  {w, 1.45f, 0},
                                  {kShoulderX, lo, 0}, {kShoulderX, hi, 0}, {-0.45f, lo, 0}, {-0.45f, hi, 0},
                                  {-0.72f, lo, 0},     {-0.72f, hi, 0}};
    // Bones: 0 hips, 1 chest, 2 upper arm, 3 forearm, 4 hand.
    const int boneOfVertex[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    constexpr int kVertexCount = 10;
    Vector3f normals[kVertexCount];
    BoneInfluence skin[kVertexCount];
    for (int v = 0; v < kVertexCount; ++v)
    {
        normals[v] = Vector3f(0, 0, 1);
        skin[v] = BoneInfluence{{1, 0, 0, 0}, {boneOfVertex[v], 0, 0, 0}};
    }
    // The arm's quads run to −x: their corners are taken the other way round to face the camera too.
    const uint32_t indices[] = {0, 1, 3, 0, 3, 2, 4, 7, 6, 4, 5, 7, 6, 9, 8, 6, 7, 9};
    mesh->SetVertices(positions, kVertexCount);
    mesh->SetNormals(normals, kVertexCount);
    EXPECT_TRUE(mesh->SetIndices(indices, 18, 0, kTopologyTriangles, 0));
    mesh->RecalculateBounds();
    std::vector<Matrix4x4f> binds;
    for (Transform* bone : bones)
        binds.push_back(bone->GetWorldToLocalMatrix());
    mesh->SetBindposes(binds.data(), uint32_t(binds.size()));
    EXPECT_TRUE(mesh->SetBoneWeights(skin, kVertexCount));
    return mesh;
}

// The rig with its human avatar built natively from the rig's own description, and the body on a
// child of the root skinned to its bones.
void MakeCharacter(Character& c, SkinnedMeshRenderer*& renderer)
{
    HumanDescription description;
    c.root = AnimatorTestSupport::NewHumanRig(description, false);
    ASSERT_EQ(24u, description.m_Human.size()) << "the body bones alone";
    c.avatar = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*c.avatar, *c.root->GetGameObject(), description, AvatarBuilder::kHuman, 0));
    ASSERT_TRUE(AvatarIsHuman(*c.avatar));

    std::vector<Transform*> bones;
    for (const char* name : {"Hips", "Chest", "LeftUpperArm", "LeftLowerArm", "LeftHand"})
    {
        bones.push_back(c.root->FindDescendantByName(name));
        ASSERT_NE(nullptr, bones.back()) << name;
    }
    Transform* body = AnimatorTestSupport::NewNode("Body", c.root);
    std::string error;
    renderer = static_cast<SkinnedMeshRenderer*>(
        AddComponent(*body->GetGameObject(), g_SkinnedMeshRendererClassRecord.classID, nullptr, &error));
    ASSERT_NE(nullptr, renderer) << error;
    c.mesh = MakeBody(bones);
    renderer->SetMesh(c.mesh);
    renderer->SetRootBone(bones[0]);
    std::vector<int32_t> ids;
    for (Transform* bone : bones)
        ids.push_back(bone->GetInstanceID());
    renderer->SetBones(ids.data(), ids.size());
}

// The muscle by its name, looked up in the trait's table rather than written as a number.
int32_t MuscleNamed(const char* name)
{
    for (int32_t m = 0; m < HumanTrait::kBodyMuscleCount; ++m)
    {
        if (std::string(HumanTrait::MuscleName(m)) == name)
            return m;
    }
    return -1;
}

bool SamePixel(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t p, int tolerance)
{
    for (size_t c = 0; c < 4; ++c)
    {
        if (std::abs(int(a[p + c]) - int(b[p + c])) > tolerance)
            return false;
    }
    return true;
}

// The pixels two pictures draw otherwise, split by side of the shoulder joint's column (which
// counts on the arm's side).
struct Difference
{
    size_t armSide = 0;
    size_t torsoSide = 0;

    size_t Total() const { return armSide + torsoSide; }
};

Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance)
{
    Difference difference;
    for (size_t p = 0; p + 3 < a.size(); p += 4)
    {
        if (SamePixel(a, b, p, tolerance))
            continue;
        if (int((p / 4) % 64) <= Column(kShoulderX))
            ++difference.armSide;
        else
            ++difference.torsoSide;
    }
    return difference;
}

// Whether the mesh covers the pixel at distance along the ray out from the shoulder joint (to −x)
// rising by degrees, falling for negative ones. A covered pixel is full blue whatever the shade its normal gives it; the clear colour is
// not.
bool CoveredOnRay(const std::vector<uint8_t>& picture, float degrees, float distance)
{
    const float radians = degrees * 3.14159265f / 180.0f;
    const std::array<uint8_t, 4> pixel = DeviceReadBack::PixelAt(picture, Column(kShoulderX - distance * std::cos(radians)),
                                                                 Row(kShoulderY + distance * std::sin(radians)));
    return pixel[2] == 255;
}
} // namespace humanposedisplay

class HumanPoseDisplayTest : public SkinnedMeshDisplaySupport::SkinnedMeshDisplayTest
{
protected:
    void SetUp() override
    {
        BuildCrcTable();
        SkinnedMeshDisplayTest::SetUp();
    }
    void TearDown() override
    {
        m_Character.Destroy();
        SkinnedMeshDisplayTest::TearDown();
    }

    humanposedisplay::Character m_Character;
};

TEST_F(HumanPoseDisplayTest, ALeftArmAtThirtyDegreesMovesOnlyTheArmsPixelsAndTheRestPoseDrawsTheFirstPictureAgain)
{
    if (device == nullptr)
        GTEST_SKIP() << "no display";
    using namespace humanposedisplay;
    SkinnedMeshRenderer* renderer = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeCharacter(m_Character, renderer));

    const int32_t armDownUp = MuscleNamed("Left Arm Down-Up");
    ASSERT_EQ(HumanTrait::MuscleFromBone(kLeftUpperArm, 2), armDownUp);
    // A muscle value is the angle from the muscle's zero over the limit on its side of zero; up is
    // the positive side, whose default limit the table gives in degrees (100), so 30 degrees is
    // 30 / 100. The rig's description keeps the default limits.
    const float maxDegrees = HumanTrait::GetMuscleDefaultMax(armDownUp);
    ASSERT_GT(maxDegrees, 30.0f);
    const float thirtyDegrees = 30.0f / maxDegrees;

    HumanPoseHandler handler(*m_Character.avatar, *m_Character.root);
    float4 position, rotation;
    float rest[HumanPoseHandler::kMuscleCount];
    ASSERT_TRUE(handler.GetHumanPose(position, rotation, rest, HumanPoseHandler::kMuscleCount));
    // The muscle's zero is not the T-pose's horizontal arm but an arm hanging some 40 degrees below
    // it: the rest pose reads some 40 degrees up, and 30 degrees lowers the arm by the difference.
    const float armDegrees = 30.0f - rest[armDownUp] * maxDegrees;
    ASSERT_LT(armDegrees, -5.0f) << "the T-pose reads " << rest[armDownUp];

    // The scene as built, then the rest pose as the handler writes it: the round trip leaves the
    // upper arm a little twisted about its length, which tilts its normals (and so its shade) but
    // covers the same pixels. The rest pose the handler writes is the first picture.
    std::vector<uint8_t> built, atRest, posed, restAgain;
    ASSERT_NO_FATAL_FAILURE(Draw(*device, *renderer, kView, built));
    ASSERT_TRUE(handler.SetHumanPose(position, rotation, rest, HumanPoseHandler::kMuscleCount));
    ASSERT_NO_FATAL_FAILURE(Draw(*device, *renderer, kView, atRest));
    ASSERT_EQ(built.size(), atRest.size());
    size_t coveredOtherwise = 0;
    for (size_t p = 2; p < built.size(); p += 4)
        coveredOtherwise += (built[p] == 255) != (atRest[p] == 255);
    EXPECT_EQ(0u, coveredOtherwise) << "pixels the written rest pose covers otherwise than the built scene";
    EXPECT_EQ(0u, Compare(built, atRest, 0).torsoSide) << "torso pixels the written rest pose changed";

    float pose[HumanPoseHandler::kMuscleCount];
    std::copy(rest, rest + HumanPoseHandler::kMuscleCount, pose);
    pose[armDownUp] = thirtyDegrees;
    ASSERT_TRUE(handler.SetHumanPose(position, rotation, pose, HumanPoseHandler::kMuscleCount));
    ASSERT_NO_FATAL_FAILURE(Draw(*device, *renderer, kView, posed));

    ASSERT_TRUE(handler.SetHumanPose(position, rotation, rest, HumanPoseHandler::kMuscleCount));
    ASSERT_NO_FATAL_FAILURE(Draw(*device, *renderer, kView, restAgain));
    KeepTestPicture(built, "human-pose-built");
    KeepTestPicture(atRest, "human-pose-rest");
    KeepTestPicture(posed, "human-pose-left-arm-30");
    KeepTestPicture(restAgain, "human-pose-rest-again");

    for (const std::vector<uint8_t>* picture : {&atRest, &posed, &restAgain})
    {
        ASSERT_EQ(64u * 64u * 4u, picture->size());
        EXPECT_EQ(kFacing, DeviceReadBack::PixelAt(*picture, Column(0.0f), Row(1.2f))) << "the torso";
        EXPECT_EQ(kClear, DeviceReadBack::PixelAt(*picture, Column(0.3f), Row(1.2f))) << "right of the torso";
    }
    // At rest the arm lies along y = 1.45; posed, it turns down about the shoulder by the
    // difference of the two values' angles, onto the ray that far below the rest one, and lies
    // neither 10 degrees short of nor past it at the hand's distance (the arm is 0.1 thick), nor
    // as far above the rest one.
    const float turn = std::fabs(armDegrees);
    EXPECT_TRUE(CoveredOnRay(atRest, 0.0f, 0.5f));
    EXPECT_FALSE(CoveredOnRay(atRest, armDegrees, 0.5f));
    EXPECT_FALSE(CoveredOnRay(atRest, -armDegrees, 0.5f));
    EXPECT_FALSE(CoveredOnRay(posed, 0.0f, 0.5f)) << "the arm left its rest";
    EXPECT_TRUE(CoveredOnRay(posed, armDegrees, 0.3f));
    EXPECT_TRUE(CoveredOnRay(posed, armDegrees, 0.5f)) << "the arm lowered by " << turn << " degrees";
    EXPECT_FALSE(CoveredOnRay(posed, armDegrees + 10.0f, 0.5f));
    EXPECT_FALSE(CoveredOnRay(posed, armDegrees - 10.0f, 0.5f));
    EXPECT_FALSE(CoveredOnRay(posed, -armDegrees, 0.5f)) << "the arm rose";

    // Nothing on the torso's side of the shoulder joint changes. On the arm's side its coverage
    // changes where the two strips (0.55 by 0.1, sharing the shoulder end) do not overlap: for a
    // turn t small enough that they overlap all along, twice 0.055 less the overlap
    // 0.055 - sin t * 0.55^2 / 2, so sin t * 0.3025 square units.
    const Difference moved = Compare(atRest, posed, 0);
    EXPECT_EQ(0u, moved.torsoSide) << "torso pixels the posed arm changed";
    size_t armCoverage = 0;
    for (size_t p = 2; p < atRest.size(); p += 4)
        armCoverage += (atRest[p] == 255) != (posed[p] == 255);
    const float expectedCoverage = std::sin(turn * 3.14159265f / 180.0f) * 0.3025f * kPixelsPerUnit * kPixelsPerUnit;
    EXPECT_NEAR(expectedCoverage, float(armCoverage), 0.25f * expectedCoverage) << "arm pixels the turn changed";
    EXPECT_GE(moved.armSide, armCoverage);

    // The handler writes the same transforms from the same values: no rounding to allow for.
    EXPECT_EQ(0u, Compare(atRest, restAgain, 0).Total()) << "pixels the rest pose written back draws otherwise";
}
