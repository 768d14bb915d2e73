// The Animator's skeleton side on a small character (Character > Model > Hips > Spine, an avatar of
// the model, hips and spine): binding the avatar and resetting, the avatar root, the skinning pose
// from the default pose, the mapping of bones once the hierarchy is stripped, and the skin-matrix
// job with and without a pose.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/SkinMatricesJob.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Director/DirectorScheduler.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace AnimatorTestsDetail
{
// The avatar's class is registered by the avatar's own tests in this program.
const bool g_AnimatorClassesForTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterAnimatorClass);

using AnimatorTestSupport::Crc;

xform Local(float tx, float ty, float tz, float yawDegrees)
{
    const float half = yawDegrees * 3.14159265f / 360.0f;
    xform x;
    x.t = float3(tx, ty, tz);
    x.q = float4{0.0f, std::sin(half), 0.0f, std::cos(half)};
    return x;
}

class AnimatorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        (void)g_AnimatorClassesForTests;
        BuildCrcTable();
        Transform::InstallClassHooks();
        m_Character = MakeNode("Character");
        m_Model = MakeNode("Model", m_Character);
        m_Hips = MakeNode("Hips", m_Model);
        m_Spine = MakeNode("Spine", m_Hips);
        m_Character->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
        std::string error;
        m_Animator = static_cast<Animator*>(AddComponent(*m_Character->GetGameObject(), 95, nullptr, &error));
        ASSERT_NE(nullptr, m_Animator) << error;
        m_Avatar = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Avatar->SetName("Rig");
        BuildAvatarConstant();
    }
    void TearDown() override
    {
        if (m_Avatar != nullptr)
            DestroyObjectNow(m_Avatar);
        DestroyObjectWithRules(m_Character->GetGameObject(), false);
    }
    Transform* MakeNode(const char* name, Transform* parent = nullptr) { return AnimatorTestSupport::NewNode(name, parent); }
    // Nodes: the model (path ""), "Hips", "Hips/Spine"; default pose: the model 1 up, the hips 1
    // forward and turned 90 degrees about y, the spine 1 along the hips' x.
    void BuildAvatarConstant()
    {
        RuntimeAllocator& allocator = m_Avatar->GetAllocator();
        Skeleton* skeleton = AllocSkeleton(3, 0, allocator);
        const int32_t parents[] = {-1, 0, 1};
        const char* paths[] = {"", "Hips", "Hips/Spine"};
        for (uint32_t n = 0; n < 3; ++n)
        {
            skeleton->m_Node[n].m_ParentId = parents[n];
            skeleton->m_ID[n] = Crc(paths[n]);
        }
        SkeletonPose* pose = AllocSkeletonPose(*skeleton, allocator);
        SkeletonPose* defaultPose = AllocSkeletonPose(*skeleton, allocator);
        defaultPose->m_X[0] = Local(0.0f, 1.0f, 0.0f, 0.0f);
        defaultPose->m_X[1] = Local(0.0f, 0.0f, 1.0f, 90.0f);
        defaultPose->m_X[2] = Local(1.0f, 0.0f, 0.0f, 0.0f);
        AvatarConstant* constant =
            CreateAvatarConstant(skeleton, pose, defaultPose, nullptr, nullptr, -1, IdentityXform(), allocator);
        AllocBlobWordArray(constant->m_SkeletonNameIDCount, constant->m_SkeletonNameIDArray, 3, allocator);
        const char* names[] = {"Model", "Hips", "Spine"};
        for (uint32_t n = 0; n < 3; ++n)
            constant->m_SkeletonNameIDArray[n] = Crc(names[n]);
        m_Avatar->SetAvatarConstant(constant, 1024);
    }

    Transform* m_Character = nullptr;
    Transform* m_Model = nullptr;
    Transform* m_Hips = nullptr;
    Transform* m_Spine = nullptr;
    Animator* m_Animator = nullptr;
    Avatar* m_Avatar = nullptr;
};

void CountTearDowns(void* counter, Object*, int eventKind)
{
    if (eventKind == kAnimatorEventBindingsTornDown)
        ++*static_cast<int*>(counter);
}

TEST_F(AnimatorTest, BindingJoinsTheAvatarsUsersAndAResetLeavesThemUnlessBeingWritten)
{
    EXPECT_EQ(nullptr, m_Animator->GetBoundAvatarConstant());
    EXPECT_FALSE(m_Animator->IsAvatarValid());
    m_Animator->SetAvatar(m_Avatar);
    EXPECT_TRUE(m_Animator->IsAvatarValid());
    EXPECT_EQ(m_Avatar->GetAvatarConstant(), m_Animator->GetBoundAvatarConstant());
    EXPECT_EQ(1u, m_Avatar->GetUserList().size());
    int tearDowns = 0;
    m_Animator->RegisterEventCallback(&CountTearDowns, &tearDowns);

    m_Animator->SetBeingWritten(true);
    m_Animator->ResetBindingsIfIdle();
    m_Animator->SetHasTransformHierarchy(false);
    EXPECT_EQ(1u, m_Avatar->GetUserList().size()) << "no reset while the Animator is being written";
    EXPECT_EQ(0, tearDowns);
    m_Animator->SetBeingWritten(false);

    m_Animator->SetHasTransformHierarchy(false);
    EXPECT_EQ(1u, m_Avatar->GetUserList().size()) << "an unchanged value resets nothing";
    m_Animator->SetHasTransformHierarchy(true);
    EXPECT_EQ(0u, m_Avatar->GetUserList().size());
    EXPECT_EQ(1, tearDowns);
    EXPECT_EQ(m_Avatar->GetAvatarConstant(), m_Animator->GetBoundAvatarConstant()) << "the next query binds again";

    // The avatar's last notice before it goes drops the binding through the message handler.
    MessageTable& table = GetMessageTable();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    Animator::InitializeClass();
    table.ResolveHandlers();
    DestroyObjectNow(m_Avatar);
    table.Cleanup();
    m_Avatar = nullptr;
    EXPECT_EQ(2, tearDowns);
    EXPECT_EQ(nullptr, m_Animator->GetBoundAvatarConstant());
    m_Animator->UnregisterEventCallback(&CountTearDowns, &tearDowns);
}

TEST_F(AnimatorTest, TheAvatarRootIsTheModelOrTheAnimatorsOwnTransform)
{
    EXPECT_EQ(m_Character, m_Animator->GetAvatarRoot()) << "no avatar";
    m_Animator->SetAvatar(m_Avatar);
    EXPECT_EQ(m_Model, m_Animator->GetAvatarRoot());
}

void ExpectTranslation(const Matrix4x4f& matrix, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(x, matrix.m_Data[12], 1e-5f) << what;
    EXPECT_NEAR(y, matrix.m_Data[13], 1e-5f) << what;
    EXPECT_NEAR(z, matrix.m_Data[14], 1e-5f) << what;
}

TEST_F(AnimatorTest, WithoutAnEvaluationTheSkinningPoseIsTheDefaultPoseUnderTheAnimator)
{
    Quaternionf rotation;
    AnimatorSkinningPose* toRelease = nullptr;
    EXPECT_EQ(nullptr, m_Animator->GetSkinningPose(0, rotation, toRelease)) << "no avatar";
    m_Animator->SetAvatar(m_Avatar);
    const AnimatorSkinningPose* pose = m_Animator->GetSkinningPose(2, rotation, toRelease);
    ASSERT_NE(nullptr, pose);
    EXPECT_EQ(pose, toRelease);
    ASSERT_EQ(3u, pose->m_Count);
    ExpectTranslation(pose->m_Matrices[0], 5.0f, 1.0f, 0.0f, "model");
    ExpectTranslation(pose->m_Matrices[1], 5.0f, 1.0f, 1.0f, "hips");
    ExpectTranslation(pose->m_Matrices[2], 5.0f, 1.0f, 0.0f, "spine: 1 along the turned hips' x is -z");
    EXPECT_NEAR(std::sin(3.14159265f / 4.0f), rotation.y, 1e-6f);
    EXPECT_NEAR(std::cos(3.14159265f / 4.0f), rotation.w, 1e-6f);
    Animator::ReleaseSkinningPose(toRelease);
    EXPECT_EQ(nullptr, m_Animator->GetSkinningPose(3, rotation, toRelease)) << "a root past the skeleton";
    EXPECT_EQ(nullptr, toRelease);

    std::vector<Matrix4x4f> matrices(3);
    std::vector<Quaternionf> rotations(3, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    for (Matrix4x4f& m : matrices)
        m.MakeIdentity();
    matrices[1].m_Data[12] = 7.0f;
    m_Animator->SetEvaluatedPose(matrices.data(), rotations.data(), 3);
    pose = m_Animator->GetSkinningPose(1, rotation, toRelease);
    ASSERT_NE(nullptr, pose);
    EXPECT_EQ(nullptr, toRelease) << "the evaluated pose is the Animator's own";
    EXPECT_EQ(7.0f, pose->m_Matrices[1].m_Data[12]);
}

TEST_F(AnimatorTest, BonesMapOntoTheSkeletonOnlyOnceTheHierarchyIsStripped)
{
    AnimationBindingInterface& animation = GetAnimatorBindingInterface();
    const uint32_t bones[] = {Crc("Hips/Spine"), Crc("Hips")};
    uint16_t indices[2] = {7, 7};
    m_Animator->SetAvatar(m_Avatar);
    LogCapture log;
    EXPECT_FALSE(animation.MapBonesToSkeleton(*m_Animator, bones, 2, indices)) << "the hierarchy is there";
    EXPECT_EQ(7, indices[0]);
    m_Animator->SetHasTransformHierarchy(false);
    EXPECT_TRUE(animation.MapBonesToSkeleton(*m_Animator, bones, 0, indices));
    EXPECT_TRUE(animation.MapBonesToSkeleton(*m_Animator, bones, 2, indices));
    EXPECT_EQ(2, indices[0]);
    EXPECT_EQ(1, indices[1]);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(&m_Animator->GetJobFence(), animation.GetAnimatorJobFence(*m_Animator));
    EXPECT_EQ(nullptr, animation.GetAnimatorJobFence(*m_Character)) << "not an Animator";
    EXPECT_FALSE(animation.MapBonesToSkeleton(*m_Character, bones, 2, indices));
}

BoneMatrixRequest* NewRequest(Component* animator, const uint16_t* bones, int32_t count, bool raw, Matrix4x4f* output)
{
    void* storage = NewWithLabel(sizeof(BoneMatrixRequest), kMemTempJobAlloc, 16, __FILE__, __LINE__);
    return new (storage) BoneMatrixRequest{animator, bones, 0, count, nullptr, uint8_t(raw ? 1 : 0), output};
}

TEST_F(AnimatorTest, TheSkinJobWritesIdentityWithOneMessageWhenThereIsNoPose)
{
    Matrix4x4f output[2];
    memset(output, 0, sizeof(output));
    const uint16_t bones[] = {1, 2};
    LogCapture log;
    SkinMatricesJob(NewRequest(m_Animator, bones, 2, false, output));
    EXPECT_EQ(1, log.Count(AnimatorMessages::kNoAnimatedPose));
    for (const Matrix4x4f& matrix : output)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, matrix.m_Data[i]);
}

TEST_F(AnimatorTest, ABoneOutsideThePoseGivesIdentityRatherThanAReadPastIt)
{
    m_Animator->SetAvatar(m_Avatar);
    const uint16_t bones[] = {1, 7};
    Matrix4x4f output[2];
    memset(output, 0, sizeof(output));
    SkinMatricesJob(NewRequest(m_Animator, bones, 2, true, output));
    for (const Matrix4x4f& matrix : output)
        EXPECT_TRUE(matrix.IsIdentity(0.0f));
}

TEST_F(AnimatorTest, TheSkinJobGivesGlobalOrRootRelativeMatricesOfThePose)
{
    m_Animator->SetAvatar(m_Avatar);
    const uint16_t bones[] = {2, 0};
    Matrix4x4f global[2];
    SkinMatricesJob(NewRequest(m_Animator, bones, 2, true, global));
    ExpectTranslation(global[0], 5.0f, 1.0f, 0.0f, "the spine as it is");
    ExpectTranslation(global[1], 5.0f, 1.0f, 0.0f, "the model as it is");

    Matrix4x4f relative[2];
    SkinMatricesJob(NewRequest(m_Animator, bones, 2, false, relative));
    ExpectTranslation(relative[0], 0.0f, 0.0f, 0.0f, "the spine sits where the model does");
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(i % 5 == 0 ? 1.0f : 0.0f, relative[1].m_Data[i], 1e-6f) << "the root relative to itself, entry " << i;
    EXPECT_NEAR(0.0f, relative[0].m_Data[0], 1e-6f) << "the spine keeps the hips' quarter turn";
    EXPECT_NEAR(-1.0f, relative[0].m_Data[2], 1e-6f);
}
// The fields an older Animator stored that bear on its update mode, under the version it stored.
struct StoredUpdateFields
{
    int32_t version;
    bool withUpdateMode;
    int32_t updateMode;
    bool withAnimatePhysics;
    bool animatePhysics;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (withUpdateMode)
            transfer.Transfer(updateMode, "m_UpdateMode");
        if (withAnimatePhysics)
        {
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
            transfer.Align();
        }
    }
};

Animator* NewAnimator()
{
    (void)g_AnimatorClassesForTests;
    return static_cast<Animator*>(Object::CreateByFactory(&g_AnimatorClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

TEST(AnimatorStoredForm, DataBeforeVersionThreeTakesItsUpdateModeFromTheAnimatePhysicsFlag)
{
    struct Case
    {
        StoredUpdateFields stored;
        int32_t updateMode;
    };
    const Case cases[] = {
        {{2, true, 0, true, true}, kAnimatorUpdateAnimatePhysics},
        {{2, true, 2, true, false}, kAnimatorUpdateNormal},
        {{2, true, 2, false, false}, kAnimatorUpdateNormal},
        {{1, false, 0, true, true}, kAnimatorUpdateAnimatePhysics},
        // From version 3 on the flag means nothing, whatever the data holds.
        {{3, true, 2, true, true}, kAnimatorUpdateUnscaledTime},
    };
    for (const Case& c : cases)
    {
        StoredUpdateFields stored = c.stored;
        SCOPED_TRACE(std::to_string(stored.version) + (stored.withAnimatePhysics ? " with the flag" : " without it"));
        TypeTree tree(kMemTypeTree);
        {
            TypeTreeGenerator generator(tree, 0);
            generator.BeginField("Base", "Animator", &stored, 0);
            stored.Transfer(generator);
            generator.EndField();
        }
        dynamic_array<uint8_t> bytes(kMemTest);
        MemoryCacheWriter cache(bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        stored.Transfer(writer);
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());

        Animator* animator = NewAnimator();
        ASSERT_NE(animator, nullptr);
        animator->m_UpdateMode = 1;
        MemoryCacheReader input(bytes);
        EXPECT_TRUE(SafeReadObject(*animator, tree.Root(), input, 0, uint32_t(bytes.size()), 0));
        EXPECT_EQ(animator->m_UpdateMode, c.updateMode);
        DestroyObjectNow(animator);
    }
}

TEST(AnimatorStoredForm, TheUpdateModePicksThePlaybacksClockAndStage)
{
    struct Case
    {
        int32_t updateMode;
        int32_t clock;
        int32_t stage;
    };
    const Case cases[] = {
        {kAnimatorUpdateNormal, kDirectorTimeUpdateScaledDefault, 3},
        {kAnimatorUpdateAnimatePhysics, kDirectorTimeUpdateScaledDefault, 0},
        {kAnimatorUpdateUnscaledTime, kDirectorTimeUpdateUnscaled, 3},
    };
    CreatePlayableGraphData();
    DestroyDirectorScheduler();
    CreateDirectorScheduler();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.updateMode);
        Animator* animator = NewAnimator();
        ASSERT_NE(animator, nullptr);
        animator->m_UpdateMode = c.updateMode;
        EXPECT_EQ(animator->GetTimeUpdateMode(), c.clock);
        // Without a playback there is nothing to set.
        animator->ApplyUpdateStage();
        Playable* root = NewPlayable<Playable>(int32_t(kPlayableKindGeneric));
        ASSERT_NE(root, nullptr);
        const PlayableRef handle = root->GetRef();
        animator->Play(handle.node, handle.version, nullptr);
        ASSERT_NE(animator->GetPlayback(), nullptr);
        EXPECT_EQ(animator->GetPlayback()->updateStage, c.stage);
        EXPECT_EQ(animator->GetPlayback()->timeUpdateMode, c.clock);
        animator->Stop();
        DestroyObjectNow(animator);
        DestroyPlayable(root);
    }
    RunPlayableDeletionPass();
    DestroyDirectorScheduler();
    DestroyPlayableGraphData();
}

} // namespace AnimatorTestsDetail
