// A character skinned on three bones drawn on the OpenGL device under a private X server, once
// through its bone transforms and once with its hierarchy stripped, when the renderer skins from the
// Animator's pose through the skin-matrix job: both pictures are the same, pixel for pixel, and show
// the spine's turn. The character: Character (the Animator, moved along x) > Hips > Spine (turned
// 45 degrees about z) > Head, and a body whose mesh is a strip of two quads from the hips up past the
// head. Kept out of the unity units: the X server support brings Xlib's macros.

#include <gtest/gtest.h>

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/HierarchyOptimization.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/BoneInfluence.h"

// Last: it brings Xlib's macros.
#include "Runtime/Animation/Animator/Testing/SkinnedMeshDisplaySupport.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace animatorskinningdisplay
{
using AnimatorTestSupport::Crc;

// sin and cos of 22.5 degrees: a turn of 45 degrees about z.
constexpr float kHalfTurnSin = 0.38268343f;
constexpr float kHalfTurnCos = 0.92387953f;

// The character; each draw builds a new one, TearDown destroys it.
struct Character
{
    Transform* root = nullptr;
    Transform* hips = nullptr;
    Transform* spine = nullptr;
    Transform* head = nullptr;
    Transform* body = nullptr;
    Animator* animator = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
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

// The strip: rows at heights 1, 1.5 and 2, half a unit wide, each row on one bone (hips, spine,
// head); bind poses from the bones standing straight up at 1, 1.5 and 1.75.
Mesh* MakeStrip()
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    const Vector3f positions[6] = {{-0.25f, 1.0f, 0}, {0.25f, 1.0f, 0}, {-0.25f, 1.5f, 0},
                                   {0.25f, 1.5f, 0},  {-0.25f, 2.0f, 0}, {0.25f, 2.0f, 0}};
    Vector3f normals[6];
    BoneInfluence skin[6];
    for (int v = 0; v < 6; ++v)
    {
        normals[v] = Vector3f(0, 0, 1);
        skin[v] = BoneInfluence{{1, 0, 0, 0}, {v / 2, 0, 0, 0}};
    }
    const uint32_t indices[12] = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4};
    mesh->SetVertices(positions, 6);
    mesh->SetNormals(normals, 6);
    EXPECT_TRUE(mesh->SetIndices(indices, 12, 0, kTopologyTriangles, 0));
    mesh->RecalculateBounds();
    Matrix4x4f binds[3];
    const float heights[3] = {1.0f, 1.5f, 1.75f};
    for (int b = 0; b < 3; ++b)
    {
        binds[b].MakeTranslation(Vector3f(0, -heights[b], 0));
    }
    mesh->SetBindposes(binds, 3);
    EXPECT_TRUE(mesh->SetBoneWeights(skin, 6));
    mesh->SetRootBoneNameHash(Crc("Hips"));
    for (const char* path : {"Hips", "Hips/Spine", "Hips/Spine/Head"})
        mesh->GetBoneNameHashes().push_back(Crc(path));
    return mesh;
}

// The avatar's default pose is the pose the transforms stand in.
Avatar* MakeAvatar()
{
    Avatar* avatar = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    AnimatorTestSupport::BuildThreeBoneAvatar(*avatar, float4{0.0f, 0.0f, kHalfTurnSin, kHalfTurnCos});
    return avatar;
}

void MakeCharacter(Character& c)
{
    c.root = AnimatorTestSupport::NewNode("Character");
    c.hips = AnimatorTestSupport::NewNode("Hips", c.root);
    c.spine = AnimatorTestSupport::NewNode("Spine", c.hips);
    c.head = AnimatorTestSupport::NewNode("Head", c.spine);
    c.body = AnimatorTestSupport::NewNode("Body", c.root);
    c.hips->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    c.spine->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
    c.spine->SetLocalRotation(Quaternionf(0.0f, 0.0f, kHalfTurnSin, kHalfTurnCos));
    c.head->SetLocalPosition(Vector3f(0.0f, 0.25f, 0.0f));
    std::string error;
    c.animator = static_cast<Animator*>(AddComponent(*c.root->GetGameObject(), 95, nullptr, &error));
    ASSERT_NE(nullptr, c.animator) << error;
    c.renderer = static_cast<SkinnedMeshRenderer*>(
        AddComponent(*c.body->GetGameObject(), g_SkinnedMeshRendererClassRecord.classID, nullptr, &error));
    ASSERT_NE(nullptr, c.renderer) << error;
    c.mesh = MakeStrip();
    c.renderer->SetMesh(c.mesh);
    c.renderer->SetRootBone(c.hips);
    const int32_t bones[] = {c.hips->GetInstanceID(), c.spine->GetInstanceID(), c.head->GetInstanceID()};
    c.renderer->SetBones(bones, 3);
    c.avatar = MakeAvatar();
    c.animator->SetAvatar(c.avatar);
    // Moved after binding: the stripped hierarchy keeps the world pose of what it keeps.
    c.root->SetPosition(Vector3f(0.3f, 0.0f, 0.0f));
}

// The target sees x -1.5 to 1.5 and y 0.25 to 3.25.
void Draw(GfxDevice& device, SkinnedMeshRenderer& renderer, std::vector<uint8_t>& pixels)
{
    SkinnedMeshDisplaySupport::Draw(device, renderer, SkinnedMeshDisplaySupport::ViewBox{-1.5f, 1.5f, 0.25f, 3.25f}, pixels);
}
} // namespace animatorskinningdisplay

class AnimatorSkinningDisplayTest : public SkinnedMeshDisplaySupport::SkinnedMeshDisplayTest
{
protected:
    void TearDown() override
    {
        m_Character.Destroy();
        SkinnedMeshDisplayTest::TearDown();
    }

    animatorskinningdisplay::Character m_Character;
};

TEST_F(AnimatorSkinningDisplayTest, TheStrippedAnimatorDrawsThePixelsOfItsBoneTransforms)
{
    if (device == nullptr)
        GTEST_SKIP() << "no display";
    using namespace animatorskinningdisplay;
    ASSERT_NO_FATAL_FAILURE(MakeCharacter(m_Character));
    std::vector<uint8_t> throughTransforms, stripped;
    ASSERT_NO_FATAL_FAILURE(Draw(*device, *m_Character.renderer, throughTransforms));

    const char* exposed[] = {"Hips/Spine/Head"};
    OptimizeTransformHierarchy(*m_Character.root->GetGameObject(), exposed, 1);
    ASSERT_FALSE(m_Character.animator->HasTransformHierarchy());
    ASSERT_TRUE(m_Character.renderer->GetBones().empty()) << "the renderer skins from the Animator's pose now";
    ASSERT_NO_FATAL_FAILURE(Draw(*device, *m_Character.renderer, stripped));
    KeepTestPicture(throughTransforms, "animator-skinned-transforms");
    KeepTestPicture(stripped, "animator-skinned-stripped");

    // 64 pixels over 3 units: world (x, y) at pixel ((x + 1.5) * 21.3, (y - 0.25) * 21.3). The spine
    // at (0.3, 1.5) turns the upper quad into a diamond about (0.12, 1.68), leaving the place the
    // straight strip would have, (0.45, 1.9), empty; the lower quad stands over (0.3, 1.2).
    const std::array<uint8_t, 4> clear = {64, 128, 191, 255};
    const std::array<uint8_t, 4> facing = {0, 0, 255, 255};
    for (const std::vector<uint8_t>* picture : {&throughTransforms, &stripped})
    {
        ASSERT_EQ(64u * 64u * 4u, picture->size());
        EXPECT_EQ(facing, DeviceReadBack::PixelAt(*picture, 34, 30)) << "the turned upper quad";
        EXPECT_EQ(facing, DeviceReadBack::PixelAt(*picture, 38, 20)) << "the lower quad";
        EXPECT_EQ(clear, DeviceReadBack::PixelAt(*picture, 41, 35)) << "where the unturned strip would stand";
        EXPECT_EQ(clear, DeviceReadBack::PixelAt(*picture, 2, 2));
    }
    size_t differing = 0;
    for (size_t p = 0; p + 3 < stripped.size(); p += 4)
        differing += !std::equal(stripped.begin() + p, stripped.begin() + p + 4, throughTransforms.begin() + p);
    EXPECT_EQ(0u, differing) << "pixels the stripped Animator draws otherwise";
}
