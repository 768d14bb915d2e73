// Stripping and rebuilding an Animator's bones on a skinned character of three bones: Character
// (the Animator, the avatar root) > Hips > Spine > Head, a prop under the hips carrying a component
// of its own, and a body whose skinned mesh is bound to the three bones.
#include "Runtime/Animation/Animator/HierarchyOptimization.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/SkinMatricesJob.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace HierarchyOptimizationTestsDetail
{
// The meshes, mesh filters and skinned mesh renderers get their factories as the player installs them.
const bool g_MeshClassesForOptimizationTests = (AddCoreClassHookInstallerForTests(&InstallMeshAssetClassHooks),
                                                AddCoreClassHookInstallerForTests(&InstallMeshRendererClassHooks),
                                                AddCoreClassHookInstallerForTests(&InstallSkinnedMeshRendererClassHooks),
                                                true);

using AnimatorTestSupport::Crc;

class HierarchyOptimizationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        (void)g_MeshClassesForOptimizationTests;
        BuildCrcTable();
        Transform::InstallClassHooks();
        m_Character = MakeNode("Character");
        m_Hips = MakeNode("Hips", m_Character);
        m_Spine = MakeNode("Spine", m_Hips);
        m_Head = MakeNode("Head", m_Spine);
        m_Prop = MakeNode("Prop", m_Hips);
        m_Body = MakeNode("Body", m_Character);
        m_Hips->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        m_Spine->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
        m_Head->SetLocalPosition(Vector3f(0.0f, 0.25f, 0.0f));
        std::string error;
        // A mesh filter stands in for the prop's collider: a component besides its Transform.
        ASSERT_NE(nullptr, AddComponent(*m_Prop->GetGameObject(), g_MeshFilterClassRecord.classID, nullptr, &error))
            << error;
        m_Animator = static_cast<Animator*>(AddComponent(*m_Character->GetGameObject(), 95, nullptr, &error));
        ASSERT_NE(nullptr, m_Animator) << error;
        m_Renderer = static_cast<SkinnedMeshRenderer*>(
            AddComponent(*m_Body->GetGameObject(), g_SkinnedMeshRendererClassRecord.classID, nullptr, &error));
        ASSERT_NE(nullptr, m_Renderer) << error;
        m_Mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Mesh->SetRootBoneNameHash(Crc("Hips"));
        for (const char* path : {"Hips", "Hips/Spine", "Hips/Spine/Head"})
            m_Mesh->GetBoneNameHashes().push_back(Crc(path));
        m_Renderer->SetMesh(m_Mesh);
        m_Renderer->SetRootBone(m_Hips);
        const int32_t bones[] = {m_Hips->GetInstanceID(), m_Spine->GetInstanceID(), m_Head->GetInstanceID()};
        m_Renderer->SetBones(bones, 3);
        m_Avatar = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        BuildAvatar();
        m_Animator->SetAvatar(m_Avatar);
    }
    void TearDown() override
    {
        DestroyObjectWithRules(m_Character->GetGameObject(), false);
        DestroyObjectNow(m_Mesh);
        DestroyObjectNow(m_Avatar);
    }
    Transform* MakeNode(const char* name, Transform* parent = nullptr) { return AnimatorTestSupport::NewNode(name, parent); }
    // The default pose turns the spine a quarter about y.
    void BuildAvatar()
    {
        AnimatorTestSupport::BuildThreeBoneAvatar(*m_Avatar, float4{0.0f, 0.70710677f * 2.0f, 0.0f, 0.70710677f * 2.0f});
    }
    std::vector<std::string> ChildNames(Transform& transform)
    {
        std::vector<std::string> names;
        for (Transform* child : transform.GetChildren())
            names.push_back(child->GetGameObject()->GetName());
        return names;
    }

    Transform* m_Character = nullptr;
    Transform* m_Hips = nullptr;
    Transform* m_Spine = nullptr;
    Transform* m_Head = nullptr;
    Transform* m_Prop = nullptr;
    Transform* m_Body = nullptr;
    Animator* m_Animator = nullptr;
    SkinnedMeshRenderer* m_Renderer = nullptr;
    Mesh* m_Mesh = nullptr;
    Avatar* m_Avatar = nullptr;
};

TEST_F(HierarchyOptimizationTest, OptimisingKeepsThePropAndTheExposedBoneAndEmptiesTheBones)
{
    const char* exposed[] = {"Hips/Spine/Head"};
    OptimizeTransformHierarchy(*m_Character->GetGameObject(), exposed, 1);
    EXPECT_FALSE(m_Animator->HasTransformHierarchy());
    EXPECT_EQ((std::vector<std::string>{"Hips", "Body", "Head"}), ChildNames(*m_Character))
        << "the bones hang under the root, the spine is gone";
    EXPECT_EQ((std::vector<std::string>{"Prop"}), ChildNames(*m_Hips)) << "the prop keeps its bone";
    EXPECT_EQ(nullptr, m_Character->Find("Spine", false));
    EXPECT_NEAR(1.75f, m_Head->GetPosition().y, 1e-6f) << "the head kept its world pose";
    EXPECT_EQ(nullptr, m_Renderer->GetRootBone());
    EXPECT_TRUE(m_Renderer->GetBones().empty());
    EXPECT_NEAR(1.0f, m_Body->GetPosition().y, 1e-6f) << "the body moved to its root bone first";

    // A second pass finds the hierarchy stripped and changes nothing.
    OptimizeTransformHierarchy(*m_Character->GetGameObject(), nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"Hips", "Body", "Head"}), ChildNames(*m_Character));
}

TEST_F(HierarchyOptimizationTest, DeoptimisingRebuildsTheBonesFromTheDefaultPose)
{
    const char* exposed[] = {"Hips/Spine/Head"};
    OptimizeTransformHierarchy(*m_Character->GetGameObject(), exposed, 1);
    DeoptimizeTransformHierarchy(*m_Character->GetGameObject());
    EXPECT_TRUE(m_Animator->HasTransformHierarchy());

    Transform* spine = m_Character->Find("Hips/Spine", false);
    ASSERT_NE(nullptr, spine) << "the spine is made again";
    EXPECT_TRUE(spine->GetGameObject()->IsSelfActive()) << "made active (its inactive test parents keep it out of the scene)";
    EXPECT_EQ(m_Head, m_Character->Find("Hips/Spine/Head", false)) << "the head is reused";
    EXPECT_EQ(Vector3f(0.0f, 0.5f, 0.0f), spine->GetLocalPosition());
    EXPECT_NEAR(0.70710677f, spine->GetLocalRotation().y, 1e-6f) << "the default rotation, normalised";
    EXPECT_EQ(Vector3f(0.0f, 0.25f, 0.0f), m_Head->GetLocalPosition());
    EXPECT_EQ(m_Hips, m_Renderer->GetRootBone());
    const std::vector<int32_t> expected = {m_Hips->GetInstanceID(), spine->GetInstanceID(), m_Head->GetInstanceID()};
    EXPECT_EQ(expected, std::vector<int32_t>(m_Renderer->GetBones().begin(), m_Renderer->GetBones().end()));

    DeoptimizeTransformHierarchy(*m_Character->GetGameObject());
    EXPECT_EQ(spine, m_Character->Find("Hips/Spine", false)) << "a hierarchy that is present stays";
}

// The same through the script calls: the exposed paths come from the script's array (a null element
// matches nothing), and a missing game object raises an empty NullReferenceException.
TEST_F(HierarchyOptimizationTest, ScriptsFlattenAndRestoreTheHierarchy)
{
    HumanTrait::InitializeNameLists();
    AnimatorScriptTestSupport::StartAnimationScripting();
    auto call = [](const char* method, int count, auto add) {
        return AnimatorScriptTestSupport::CallScript("AvatarBuilderScripts", method, count, add);
    };
    ScriptingObjectPtr character = GetManagedWrapper(m_Character->GetGameObject());
    ScriptingObjectPtr exposed = AnimatorScriptTestSupport::CallScriptObject(
        "AvatarBuilderScripts", "ExposedWithNull", 1, [](ManagedArgumentList& list) { list.AddString("Hips/Spine/Head"); });
    ASSERT_NE(nullptr, exposed);
    EXPECT_EQ("none", call("Optimize", 2, [&](ManagedArgumentList& list) {
                  list.AddObject(character);
                  list.AddObject(exposed);
              }));
    EXPECT_FALSE(m_Animator->HasTransformHierarchy());
    EXPECT_EQ((std::vector<std::string>{"Hips", "Body", "Head"}), ChildNames(*m_Character));
    EXPECT_EQ("none", call("Deoptimize", 1, [&](ManagedArgumentList& list) { list.AddObject(character); }));
    EXPECT_TRUE(m_Animator->HasTransformHierarchy());
    EXPECT_NE(nullptr, m_Character->Find("Hips/Spine", false));

    // A null array exposes nothing: the head goes with the spine this time.
    EXPECT_EQ("none", call("Optimize", 2, [&](ManagedArgumentList& list) {
                  list.AddObject(character);
                  list.AddNull();
              }));
    EXPECT_EQ((std::vector<std::string>{"Hips", "Body"}), ChildNames(*m_Character));
    EXPECT_EQ("raised ''", call("Optimize", 2, [](ManagedArgumentList& list) {
                  list.AddNull();
                  list.AddNull();
              }));
    EXPECT_EQ("raised ''", call("Deoptimize", 1, [](ManagedArgumentList& list) { list.AddNull(); }));
}

TEST_F(HierarchyOptimizationTest, WithoutAValidAvatarNothingChanges)
{
    m_Animator->SetAvatar(nullptr);
    OptimizeTransformHierarchy(*m_Character->GetGameObject(), nullptr, 0);
    EXPECT_TRUE(m_Animator->HasTransformHierarchy());
    EXPECT_EQ(m_Hips, m_Spine->GetParent());
    EXPECT_EQ(3u, m_Renderer->GetBones().size());
}

TEST_F(HierarchyOptimizationTest, StrippingKeepsTheHumanBonesThePathsAndTheSkinnedBones)
{
    HumanDescription description;
    HumanBoneDescription head;
    head.m_BoneName = "Head";
    description.m_Human.push_back(head);
    StripUnusedTransforms(*m_Character->GetGameObject(), &description, nullptr, 0, false);
    EXPECT_NE(nullptr, m_Character->Find("Hips/Spine/Head", false)) << "the head and its ancestors stay";
    EXPECT_NE(nullptr, m_Character->Find("Body", false));

    m_Renderer->SetBones(nullptr, 0);
    m_Renderer->SetRootBone(nullptr);
    const char* paths[] = {"Hips/Prop"};
    StripUnusedTransforms(*m_Character->GetGameObject(), nullptr, paths, 1, true);
    EXPECT_EQ((std::vector<std::string>{"Prop"}), ChildNames(*m_Hips)) << "nothing keeps the spine any more";
}
TEST_F(HierarchyOptimizationTest, EveryPathUpToTheCountKeepsItsTransformAndNoneAfterIt)
{
    // The spine and the head have nothing but their Transforms: only a path keeps them.
    const char* spineThenHead[] = {"Hips/Spine", "Hips/Spine/Head"};
    StripUnusedTransforms(*m_Character->GetGameObject(), nullptr, spineThenHead, 1, false);
    EXPECT_NE(nullptr, m_Character->Find("Hips/Spine", false)) << "the first path";
    EXPECT_EQ(nullptr, m_Character->Find("Hips/Spine/Head", false)) << "a path past the count";

    const char* lastOfThree[] = {"Hips/Missing", nullptr, "Hips/Spine"};
    StripUnusedTransforms(*m_Character->GetGameObject(), nullptr, lastOfThree, 3, false);
    EXPECT_NE(nullptr, m_Character->Find("Hips/Spine", false)) << "the last path of three";

    StripUnusedTransforms(*m_Character->GetGameObject(), nullptr, lastOfThree, 2, false);
    EXPECT_EQ((std::vector<std::string>{"Prop"}), ChildNames(*m_Hips)) << "the path is past the count now";
}

TEST_F(HierarchyOptimizationTest, TheSkinnedBonesStayOnlyWhileTheyAreAskedToBeKept)
{
    StripUnusedTransforms(*m_Character->GetGameObject(), nullptr, nullptr, 0, true);
    EXPECT_NE(nullptr, m_Character->Find("Hips/Spine/Head", false)) << "the renderer's bones stay";
    StripUnusedTransforms(*m_Character->GetGameObject(), nullptr, nullptr, 0, false);
    EXPECT_EQ(nullptr, m_Character->Find("Hips/Spine", false)) << "nothing else keeps the spine";
}

TEST_F(HierarchyOptimizationTest, TheStrippedAnimatorsSkinMatricesEqualThoseOfTheTransforms)
{
    // The scene stands in the default pose (its rotation a unit one here), the character turned and moved.
    m_Avatar->GetAvatarConstant()->m_DefaultPose->m_X[2].q = float4{0.0f, 0.70710677f, 0.0f, 0.70710677f};
    m_Spine->SetLocalRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    m_Character->SetPosition(Vector3f(3.0f, 0.0f, -2.0f));
    m_Character->SetRotation(Quaternionf(0.0f, 0.0f, 0.38268343f, 0.92387953f));
    Transform* bones[] = {m_Hips, m_Spine, m_Head};
    Matrix4x4f expectedRelative[3], expectedGlobal[3];
    const Matrix4x4f rootInverse = m_Hips->GetWorldToLocalMatrixNoScale();
    for (int i = 0; i < 3; ++i)
    {
        expectedGlobal[i] = bones[i]->GetLocalToWorldMatrix();
        MultiplyMatrices4x4(rootInverse, expectedGlobal[i], expectedRelative[i]);
    }

    const char* exposed[] = {"Hips/Spine/Head"};
    OptimizeTransformHierarchy(*m_Character->GetGameObject(), exposed, 1);
    uint16_t indices[3] = {};
    uint16_t rootIndex = 0;
    const uint32_t rootHash = Crc("Hips");
    AnimationBindingInterface& animation = GetAnimatorBindingInterface();
    ASSERT_TRUE(animation.MapBonesToSkeleton(*m_Animator, m_Mesh->GetBoneNameHashes().data(), 3, indices));
    ASSERT_TRUE(animation.MapBonesToSkeleton(*m_Animator, &rootHash, 1, &rootIndex));
    for (int raw = 0; raw < 2; ++raw)
    {
        Matrix4x4f output[3];
        void* storage = NewWithLabel(sizeof(BoneMatrixRequest), kMemTempJobAlloc, 16, __FILE__, __LINE__);
        SkinMatricesJob(new (storage) BoneMatrixRequest{m_Animator, indices, rootIndex, 3, nullptr, uint8_t(raw), output});
        const Matrix4x4f* expected = raw != 0 ? expectedGlobal : expectedRelative;
        for (int i = 0; i < 3; ++i)
            for (int e = 0; e < 16; ++e)
                EXPECT_NEAR(expected[i].m_Data[e], output[i].m_Data[e], 1e-5f) << (raw ? "global" : "relative")
                                                                                << " bone " << i << " entry " << e;
    }
}
} // namespace HierarchyOptimizationTestsDetail
