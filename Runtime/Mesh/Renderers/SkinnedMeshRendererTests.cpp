#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Testing/BufferMemoryDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/Testing/RecordingGfxDevice.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mesh/Asset/SkinnedVertexBuffer.h"
#include "Runtime/Mesh/Asset/SkinningData.h"
#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mesh/BoneInfluence.h"
#include "Runtime/Mesh/Renderers/BlendShapeWeightBinding.h"
#include "Runtime/Mesh/Renderers/MeshReference.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/HalfConversion.h"
#include "Runtime/Mesh/Renderers/Testing/MeshRendererTestFixtures.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
inline const bool g_SkinnedTestClasses =
    (AddCoreClassHookInstallerForTests(&InstallSkinnedMeshRendererClassHooks), true);

class SkinnedMeshRendererTest : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        SkinnedMeshRenderer::InitializeClass();
        GetMessageTable().ResolveHandlers();
    }

    SkinnedMeshRenderer& NewSkinned(const char* name, bool active = true)
    {
        GameObject* object = NewMeshObject(name, {g_SkinnedMeshRendererClassRecord.classID});
        if (!active)
            object->SetActive(false);
        return *static_cast<SkinnedMeshRenderer*>(object->FindComponentOfType(g_SkinnedMeshRendererClassRecord));
    }

    // A mesh with the given number of blend-shape channels (no frames).
    Mesh* NewShapedMesh(int channels)
    {
        Mesh* mesh = NewMesh();
        for (int c = 0; c < channels; ++c)
        {
            MeshBlendShapeChannel channel;
            const std::string name = "shape" + std::to_string(c);
            BlendShapeData::InitChannel(name.c_str(), 0, 0, channel);
            mesh->GetBlendShapeData().channels.push_back(channel);
        }
        return mesh;
    }

    static std::vector<SkinnedMeshRenderer*> ListMembers()
    {
        std::vector<SkinnedMeshRenderer*> members;
        SkinnedRendererListNode& head = SkinnedRendererUpdateList();
        for (SkinnedRendererListNode* node = head.next; node != &head; node = node->next)
            members.push_back(node->owner);
        return members;
    }
};

TEST_F(SkinnedMeshRendererTest, ANewRendererHasTheDefaults)
{
    SkinnedMeshRenderer& renderer = NewSkinned("fresh");
    EXPECT_EQ(kRendererTypeSkinnedMesh, renderer.GetRendererData().rendererType);
    EXPECT_TRUE(renderer.GetSkinnedMotionVectors());
    EXPECT_TRUE(renderer.IsAABBDirty());
    EXPECT_FALSE(renderer.GetUpdateWhenOffscreen());
    EXPECT_EQ(0, renderer.GetQuality());
    EXPECT_EQ(Vector3f(0, 0, 0), renderer.GetStoredAABB().m_Center);
    EXPECT_EQ(Vector3f(0, 0, 0), renderer.GetStoredAABB().m_Extent);
    EXPECT_EQ(nullptr, renderer.GetMesh());
    EXPECT_TRUE(renderer.GetBones().empty());
    MinMaxAABB bounds;
    EXPECT_FALSE(renderer.ComputeBoundsFromBoneAABBs(nullptr, 0, bounds)) << "no mesh, no bone boxes";
    EXPECT_FALSE(renderer.IsVisible());
    EXPECT_FALSE(renderer.IsInSkinningList());
    renderer.SetQuality(2);
    EXPECT_EQ(2, renderer.GetBonesPerVertex());
    renderer.SetLocalAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    EXPECT_FALSE(renderer.IsAABBDirty());
    renderer.Reset();
    EXPECT_EQ(0, renderer.GetQuality());
    EXPECT_EQ(Vector3f(0, 0, 0), renderer.GetStoredAABB().m_Extent);
    EXPECT_FALSE(renderer.IsAABBDirty()) << "reset leaves the dirty flag";
}

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsFollowTheMeshsChannels)
{
    SkinnedMeshRenderer& renderer = NewSkinned("shaped");
    Mesh* mesh = NewShapedMesh(4);
    renderer.SetMesh(mesh);
    EXPECT_EQ(4u, renderer.GetBlendShapeChannelCount());
    renderer.SetBlendShapeWeight(2, 0.5f);
    EXPECT_EQ((std::vector<float>{0, 0, 0.5f, 0}),
              std::vector<float>(renderer.GetBlendShapeWeights().begin(), renderer.GetBlendShapeWeights().end()));
    {
        LogCapture log;
        renderer.SetBlendShapeWeight(4, 1.0f);
        EXPECT_EQ(1, log.Count("Array index (4) is out of bounds (size=4)"));
    }
    EXPECT_EQ(4u, renderer.GetBlendShapeWeights().size());
    EXPECT_EQ(0.5f, renderer.GetBlendShapeWeight(2));
    EXPECT_EQ(0.0f, renderer.GetBlendShapeWeight(7));
    renderer.SetBlendShapeWeight(3, -2.0f);
    EXPECT_EQ(-2.0f, renderer.GetBlendShapeWeight(3)) << "no clamping";

    // A mesh edited in place keeps the old count until it is bound again.
    MeshBlendShapeChannel extra;
    BlendShapeData::InitChannel("extra", 0, 0, extra);
    mesh->GetBlendShapeData().channels.push_back(extra);
    {
        LogCapture log;
        renderer.SetBlendShapeWeight(4, 1.0f);
        EXPECT_EQ(1, log.Count("Array index (4) is out of bounds (size=4)"));
    }
    renderer.UpdateCachedMesh();
    renderer.SetBlendShapeWeight(4, 1.0f);
    EXPECT_EQ(1.0f, renderer.GetBlendShapeWeight(4));
}

TEST_F(SkinnedMeshRendererTest, TheActiveCountEndsAtTheLastLeadingWeightAboveTheThreshold)
{
    struct Case
    {
        int channels;
        std::vector<float> weights;
        uint32_t active;
    };
    const Case cases[] = {
        {3, {0.5f, 0, 0.00005f}, 1},
        {3, {0.0001f, 0, -1}, 0},
        {3, {0, 0, 0.2f}, 3},
        {4, {0, 0.3f, 0, 0}, 2},
        {0, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.weights.size() << " weights");
        SkinnedMeshRenderer& renderer = NewSkinned("counted");
        renderer.SetMesh(NewShapedMesh(c.channels));
        for (size_t i = 0; i < c.weights.size(); ++i)
            renderer.SetBlendShapeWeight(static_cast<uint32_t>(i), c.weights[i]);
        EXPECT_EQ(c.active, renderer.GetActiveBlendShapeCount());
    }
    // Weights beyond a smaller mesh's channels do not count.
    SkinnedMeshRenderer& renderer = NewSkinned("shrunk");
    renderer.SetMesh(NewShapedMesh(3));
    renderer.SetBlendShapeWeight(2, 1.0f);
    renderer.SetMesh(NewShapedMesh(2));
    EXPECT_EQ(0u, renderer.GetActiveBlendShapeCount());
    EXPECT_EQ(0.0f, renderer.GetBlendShapeWeight(2));
}

TEST_F(SkinnedMeshRendererTest, ADeletedMeshIsForgottenButStillReferenced)
{
    SkinnedMeshRenderer& renderer = NewSkinned("bound");
    Mesh* mesh = NewShapedMesh(2);
    renderer.SetMesh(mesh);
    ASSERT_EQ(mesh, renderer.GetMesh());
    mesh->SendMessageToUsers(kOnDidModifyMeshDelete);
    EXPECT_EQ(nullptr, renderer.GetMesh());
    EXPECT_EQ(0u, renderer.GetBlendShapeChannelCount());
    EXPECT_EQ(mesh->GetInstanceID(), renderer.GetMeshReference());
    renderer.UpdateCachedMesh();
    EXPECT_EQ(mesh, renderer.GetMesh());
    EXPECT_EQ(2u, renderer.GetBlendShapeChannelCount());
}

TEST_F(SkinnedMeshRendererTest, TheSkinningListHoldsVisibleEnabledActiveRenderersInJoinOrder)
{
    SkinnedMeshRenderer& a = NewSkinned("a");
    SkinnedMeshRenderer& b = NewSkinned("b");
    SkinnedMeshRenderer& c = NewSkinned("c");
    SkinnedMeshRenderer& hidden = NewSkinned("inactive", false);
    EXPECT_TRUE(ListMembers().empty()) << "nothing is visible yet";
    c.OnBecameVisible();
    a.OnBecameVisible();
    b.OnBecameVisible();
    hidden.OnBecameVisible();
    EXPECT_TRUE(c.NeedsSkin());
    EXPECT_EQ((std::vector<SkinnedMeshRenderer*>{&c, &a, &b}), ListMembers());
    a.SetEnabled(false);
    a.UpdateSkinningListMembership(true);
    EXPECT_EQ((std::vector<SkinnedMeshRenderer*>{&c, &b}), ListMembers());
    c.OnBecameInvisible();
    EXPECT_EQ((std::vector<SkinnedMeshRenderer*>{&b}), ListMembers());
    a.SetEnabled(true);
    a.UpdateSkinningListMembership(true);
    c.OnBecameVisible();
    EXPECT_EQ((std::vector<SkinnedMeshRenderer*>{&b, &a, &c}), ListMembers()) << "rejoined at the back";
    DestroyObjectWithRules(&a, false);
    EXPECT_EQ((std::vector<SkinnedMeshRenderer*>{&b, &c}), ListMembers()) << "destruction leaves the list";
    b.OnBecameInvisible();
    c.OnBecameInvisible();
    EXPECT_TRUE(ListMembers().empty());
}

TEST_F(SkinnedMeshRendererTest, TheRootBoneFallsBackToTheRenderTransform)
{
    SkinnedMeshRenderer& renderer = NewSkinned("rooted");
    EXPECT_EQ(renderer.GetRenderTransform(), renderer.GetActualRootBone());
    SkinnedMeshRenderer& other = NewSkinned("bone");
    Transform* bone = other.GetRenderTransform();
    renderer.SetRootBone(bone);
    EXPECT_EQ(bone, renderer.GetActualRootBone());
    EXPECT_EQ(bone, renderer.GetRootBone());
    const int32_t ids[3] = {bone->GetInstanceID(), 0, 12345};
    renderer.SetBones(ids, 3);
    EXPECT_EQ((std::vector<int32_t>{ids[0], 0, 12345}),
              std::vector<int32_t>(renderer.GetBones().begin(), renderer.GetBones().end()))
        << "kept as stored";
    renderer.SetBones(renderer.GetBones().data(), renderer.GetBones().size());
    EXPECT_EQ(3u, renderer.GetBones().size());
}

// The unit quad of NewMesh with normals, its bottom edge on bone 0 and its top edge on bone 1
// (identity bind poses); bone 1 is turned 90 degrees about z, and the renderer sits at x = 5.
struct TwoBoneQuad
{
    SkinnedMeshRenderer* renderer;
    Mesh* mesh;
    Transform* bones[2];
};

class SkinnedBakeTest : public SkinnedMeshRendererTest
{
protected:
    TwoBoneQuad MakeQuad(int bindPoses = 2, bool weights = true)
    {
        TwoBoneQuad quad;
        quad.renderer = &NewSkinned("skinned");
        quad.renderer->GetRenderTransform()->SetPosition(Vector3f(5, 0, 0));
        quad.mesh = NewMesh();
        const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        quad.mesh->SetNormals(normals, 4);
        std::vector<Matrix4x4f> binds(static_cast<size_t>(bindPoses));
        for (Matrix4x4f& bind : binds)
            bind.MakeIdentity();
        quad.mesh->SetBindposes(binds.data(), static_cast<uint32_t>(binds.size()));
        if (weights)
        {
            const BoneInfluence skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}},
                                           {{1, 0, 0, 0}, {0, 0, 0, 0}},
                                           {{1, 0, 0, 0}, {1, 0, 0, 0}},
                                           {{1, 0, 0, 0}, {1, 0, 0, 0}}};
            EXPECT_TRUE(quad.mesh->SetBoneWeights(skin, 4));
        }
        for (int b = 0; b < 2; ++b)
            quad.bones[b] = NewSkinned(b == 0 ? "bone0" : "bone1").GetRenderTransform();
        const float half = std::sqrt(0.5f);
        quad.bones[1]->SetRotation(Quaternionf(0, 0, half, half));
        const int32_t ids[2] = {quad.bones[0]->GetInstanceID(), quad.bones[1]->GetInstanceID()};
        quad.renderer->SetBones(ids, 2);
        quad.renderer->SetMesh(quad.mesh);
        return quad;
    }

    Mesh* NewEmptyMesh()
    {
        Mesh* mesh =
            static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Meshes.push_back(mesh);
        return mesh;
    }

    static std::vector<Vector3f> Channel(const Mesh& mesh, int channel)
    {
        std::vector<Vector3f> values;
        const VertexData& data = mesh.GetVertexData();
        for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        {
            Vector3f value;
            std::memcpy(&value, data.GetChannelPointer(channel, v), sizeof(value));
            values.push_back(value);
        }
        return values;
    }
};

void ExpectNear(const std::vector<Vector3f>& expected, const std::vector<Vector3f>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(expected[i].x, actual[i].x, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(expected[i].y, actual[i].y, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(expected[i].z, actual[i].z, 1e-5f) << "vertex " << i;
    }
}

TEST_F(SkinnedBakeTest, BakingTurnsTheSecondBonesVerticesIntoTheRenderersSpace)
{
    // Quality 3 is no kernel's count: it skins as four bones instead of leaving the output alone.
    for (int quality : {0, 1, 2, 4, 3})
    {
        SCOPED_TRACE(testing::Message() << "quality " << quality);
        TwoBoneQuad quad = MakeQuad();
        quad.renderer->SetQuality(quality);
        Transform* root = quad.bones[0];
        quad.renderer->SetRootBone(root);
        Mesh* baked = NewEmptyMesh();
        quad.renderer->BakeMesh(baked);
        ExpectNear({{-5, 0, 0}, {-4, 0, 0}, {-6, 1, 0}, {-6, 0, 0}}, Channel(*baked, kVertexChannelVertex));
        ExpectNear(std::vector<Vector3f>(4, Vector3f(0, 0, 1)), Channel(*baked, kVertexChannelNormal));
        EXPECT_EQ(quad.mesh->GetTotalIndexCount(), baked->GetTotalIndexCount());
        EXPECT_EQ(1u, baked->GetSubMeshCount());
        EXPECT_TRUE(baked->GetSharedData().m_Skin.empty()) << "the baked mesh has no skin";
        EXPECT_EQ(root->GetInstanceID(), quad.renderer->GetRootBoneReference()) << "the root bone is kept";
        ExpectNear({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, Channel(*quad.mesh, kVertexChannelVertex));
    }
}

TEST_F(SkinnedBakeTest, BlendShapesGoInBeforeTheBonesAndBakingIntoTheOwnMeshDoesNothing)
{
    TwoBoneQuad quad = MakeQuad();
    BlendShapeData& shapes = quad.mesh->GetBlendShapeData();
    const Vector3f offsets[4] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    MeshBlendShape frame;
    shapes.AddFrame(offsets, nullptr, nullptr, 4, frame);
    shapes.shapes.push_back(frame);
    shapes.fullWeights.push_back(100);
    MeshBlendShapeChannel channel;
    BlendShapeData::InitChannel("lean", 0, 1, channel);
    shapes.channels.push_back(channel);
    quad.renderer->UpdateCachedMesh();
    quad.renderer->SetBlendShapeWeight(0, 50);
    Mesh* baked = NewEmptyMesh();
    quad.renderer->BakeMesh(baked);
    // Vertex 3 moves to (0.5, 1, 0) first, then bone 1 turns it to (-1, 0.5, 0).
    ExpectNear({{-5, 0, 0}, {-4, 0, 0}, {-6, 1, 0}, {-6, 0.5f, 0}}, Channel(*baked, kVertexChannelVertex));

    quad.renderer->BakeMesh(quad.mesh);
    ExpectNear({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, Channel(*quad.mesh, kVertexChannelVertex));
}

TEST_F(SkinnedBakeTest, WhatPreparationRefuses)
{
    {
        // A bone index at or above the bind poses.
        TwoBoneQuad quad = MakeQuad(1);
        LogCapture log;
        EXPECT_EQ(nullptr, quad.renderer->PrepareSkin(kPrepareSkinNoBuffer));
        ASSERT_EQ(1, log.Count("Bone influences do not match bones."));
        EXPECT_EQ(quad.renderer->GetInstanceID(), log.Entries()[0].instanceID);
    }
    {
        // No bone resolves.
        TwoBoneQuad quad = MakeQuad();
        const int32_t ids[2] = {0, 0};
        quad.renderer->SetBones(ids, 2);
        EXPECT_EQ(nullptr, quad.renderer->PrepareSkin(kPrepareSkinNoBuffer));
    }
    {
        // One bone resolves: the other counts as identity.
        TwoBoneQuad quad = MakeQuad();
        const int32_t ids[2] = {0, quad.bones[1]->GetInstanceID()};
        quad.renderer->SetBones(ids, 2);
        Mesh* baked = NewEmptyMesh();
        quad.renderer->BakeMesh(baked);
        ExpectNear({{-5, 0, 0}, {-4, 0, 0}, {-6, 1, 0}, {-6, 0, 0}}, Channel(*baked, kVertexChannelVertex));
    }
}

TEST_F(SkinnedBakeTest, BindPosesWithoutWeightsGiveAPlainCopy)
{
    TwoBoneQuad quad = MakeQuad(2, false);
    SkinningData* data = quad.renderer->PrepareSkin(kPrepareSkinNoBuffer | kPrepareSkinToCPUArray);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0, data->boneCount);
    EXPECT_EQ(nullptr, data->boneMatrices);
    SkinningData::Complete(data);
    SkinningData::Release(data);
    const VertexData& source = quad.mesh->GetVertexData();
    const size_t bytes = static_cast<size_t>(source.GetStream(0).stride) * source.GetVertexCount();
    ASSERT_EQ(bytes, quad.renderer->GetCPUSkinnedVertices().size());
    EXPECT_EQ(0, std::memcmp(source.GetData() + source.GetStream(0).offset,
                             quad.renderer->GetCPUSkinnedVertices().data(), bytes));
}

void ExpectBoxNear(const AABB& expected, const AABB& actual, const char* what)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        const float* e[2] = {&expected.m_Center.x, &expected.m_Extent.x};
        const float* a[2] = {&actual.m_Center.x, &actual.m_Extent.x};
        EXPECT_NEAR(e[0][axis], a[0][axis], 1e-5f) << what << " centre axis " << axis;
        EXPECT_NEAR(e[1][axis], a[1][axis], 1e-5f) << what << " extent axis " << axis;
    }
}

TEST_F(SkinnedBakeTest, BoundsComeFromTheBonesInTheRootBonesSpace)
{
    TwoBoneQuad quad = MakeQuad();
    quad.renderer->SetTransformInfoDirty();
    quad.renderer->RefreshTransformInfoIfDirty();
    EXPECT_FALSE(quad.renderer->IsAABBDirty());
    // Bone 0 holds the bottom edge (0..1, 0, 0), bone 1 the top edge turned to (-1, 0..1, 0); the
    // renderer sits at x = 5 and has no root bone, so its transform is the root.
    ExpectBoxNear(AABB(Vector3f(-5, 0.5f, 0), Vector3f(1, 0.5f, 0)), quad.renderer->GetStoredAABB(), "m_AABB");
    ExpectBoxNear(AABB(Vector3f(0, 0.5f, 0), Vector3f(1, 0.5f, 0)), quad.renderer->GetRendererData().worldAABB,
                  "world");

    // Updating off screen: the renderer's own bounds follow the bones, m_AABB is left alone.
    quad.renderer->SetUpdateWhenOffscreen(true);
    quad.bones[0]->SetPosition(Vector3f(0, -2, 0));
    quad.renderer->SetTransformInfoDirty();
    const AABB local = quad.renderer->GetLocalAABB();
    ExpectBoxNear(AABB(Vector3f(-5, -0.5f, 0), Vector3f(1, 1.5f, 0)), local, "off-screen local");
    ExpectBoxNear(AABB(Vector3f(-5, 0.5f, 0), Vector3f(1, 0.5f, 0)), quad.renderer->GetStoredAABB(), "kept");
}

TEST_F(SkinnedBakeTest, ARootBoneScaleIsCarriedByTheLocalBoundsNotByTheWorldMatrix)
{
    TwoBoneQuad quad = MakeQuad();
    Transform* root = quad.bones[0];
    root->SetLocalScale(Vector3f(2, 2, 2));
    quad.renderer->SetRootBone(root);
    quad.renderer->SetLocalAABB(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
    quad.renderer->SetTransformInfoDirty();
    quad.renderer->RefreshTransformInfoIfDirty();
    ExpectBoxNear(AABB(Vector3f(2, 0, 0), Vector3f(2, 2, 2)), quad.renderer->GetRendererData().localAABB, "local");
    ExpectBoxNear(AABB(Vector3f(2, 0, 0), Vector3f(2, 2, 2)), quad.renderer->GetRendererData().worldAABB, "world");
    const float* m = quad.renderer->GetRendererData().worldMatrix.m_Data;
    EXPECT_NEAR(1.0f, std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), 1e-6f) << "no scale in the world matrix";
    EXPECT_EQ(0u, quad.renderer->GetRendererData().transformType);
}

TEST_F(SkinnedBakeTest, BonesThatGiveNoBoundsLeaveAZeroBoxThatIsRetried)
{
    struct Case
    {
        const char* name;
        bool resolvable;
        bool weighted;
    };
    const Case cases[] = {{"no bone resolves", false, true}, {"no bone holds a vertex", true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TwoBoneQuad quad = MakeQuad();
        const int32_t ids[2] = {quad.bones[0]->GetInstanceID(), quad.bones[1]->GetInstanceID()};
        if (!c.resolvable)
        {
            const int32_t none[2] = {0, 0};
            quad.renderer->SetBones(none, 2);
        }
        if (!c.weighted)
        {
            const BoneInfluence idle[4] = {};
            ASSERT_TRUE(quad.mesh->SetBoneWeights(idle, 4));
        }
        quad.renderer->SetTransformInfoDirty();
        quad.renderer->RefreshTransformInfoIfDirty();
        EXPECT_TRUE(quad.renderer->IsAABBDirty());
        ExpectBoxNear(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), quad.renderer->GetStoredAABB(), "m_AABB");

        // Once the bones give bounds, the next refresh computes them.
        quad.renderer->SetBones(ids, 2);
        const BoneInfluence skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}},
                                       {{1, 0, 0, 0}, {0, 0, 0, 0}},
                                       {{1, 0, 0, 0}, {1, 0, 0, 0}},
                                       {{1, 0, 0, 0}, {1, 0, 0, 0}}};
        ASSERT_TRUE(quad.mesh->SetBoneWeights(skin, 4));
        quad.renderer->SetTransformInfoDirty();
        quad.renderer->RefreshTransformInfoIfDirty();
        EXPECT_FALSE(quad.renderer->IsAABBDirty());
        ExpectBoxNear(AABB(Vector3f(-5, 0.5f, 0), Vector3f(1, 0.5f, 0)), quad.renderer->GetStoredAABB(), "retried");
    }
}

TEST_F(SkinnedBakeTest, ASamplingRecordCarriesTheBonesOnlyWhenTheyApply)
{
    Matrix4x4f shift;
    shift.MakeIdentity();
    shift.m_Data[12] = 3;
    struct Case
    {
        const char* name;
        bool bones;
        bool weights;
        int32_t boneCount;
    };
    const Case cases[] = {{"bones", true, true, 2}, {"no bone list", false, true, 0}, {"no weights", true, false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TwoBoneQuad quad = MakeQuad(2, c.weights);
        if (!c.bones)
            quad.renderer->SetBones(nullptr, 0);
        SkinningData* data = quad.renderer->PrepareSkinForSampling(shift);
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(c.boneCount, data->boneCount);
        EXPECT_EQ(4, data->vertexCount);
        EXPECT_EQ(nullptr, data->inVertices) << "the sampler reads the mesh itself";
        if (c.boneCount > 0)
        {
            // Bone 1 turned 90 degrees about z, then moved by the root matrix: (1, 0, 0) -> (3, 1, 0).
            const Vector3f p = data->boneMatrices[1].MultiplyPoint3(Vector3f(1, 0, 0));
            EXPECT_NEAR(3.0f, p.x, 1e-5f);
            EXPECT_NEAR(1.0f, p.y, 1e-5f);
        }
        SkinningData::Release(data);
    }
}

// The animation module's registry as a double: it records what is registered.
// The per-frame pass over a device whose buffers are memory, with no job workers (jobs run where
// they are scheduled) and with workers.
class SkinnedPassTest : public SkinnedBakeTest, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        SkinnedBakeTest::SetUp();
        if (GetParam() > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", GetParam());
        SetGfxDevice(&m_Memory);
    }
    void TearDown() override
    {
        SetGfxDevice(&m_Memory);
        SkinnedBakeTest::TearDown();
        m_Memory.EndAllGeometryJobs();
        if (GetParam() > 0)
            DestroyMainJobWorkerPool();
    }

    static std::vector<Vector3f> Positions(const SkinnedMeshRenderer& renderer)
    {
        const VertexData& source = renderer.GetMesh()->GetVertexData();
        return Positions(renderer, source.GetStream(0).stride, source.GetChannel(kVertexChannelVertex).offset);
    }
    static std::vector<Vector3f> Positions(const SkinnedMeshRenderer& renderer, uint32_t stride, uint32_t offset)
    {
        std::vector<Vector3f> values;
        const auto* buffer =
            static_cast<const BufferMemoryDevice::MemoryBuffer*>(renderer.GetSkinnedVertexBuffer()->GetBuffer());
        EXPECT_NE(0u, stride);
        for (uint32_t v = 0; stride != 0 && v * stride + sizeof(Vector3f) <= buffer->bytes.size(); ++v)
        {
            Vector3f value;
            std::memcpy(&value, buffer->bytes.data() + v * stride + offset, sizeof(value));
            values.push_back(value);
        }
        return values;
    }

    class ValidityDevice : public BufferMemoryDevice
    {
    public:
        bool IsValidState() override { return valid; }
        bool valid = true;
    };
    ValidityDevice m_Memory;
};

TEST_P(SkinnedPassTest, ThePassSkinsVisibleRenderersIntoTheirMappedBuffers)
{
    TwoBoneQuad quad = MakeQuad();
    TwoBoneQuad hidden = MakeQuad();
    quad.renderer->OnBecameVisible();
    dynamic_array<SkinnedMeshRenderer*> prepared(kMemTempAlloc);
    UpdateSkinnedMeshes(true, &prepared);
    ASSERT_EQ(1u, prepared.size()) << "only the visible renderer takes part";
    EXPECT_EQ(quad.renderer, prepared[0]);
    EXPECT_EQ(nullptr, hidden.renderer->GetSkinnedVertexBuffer());
    const uint32_t fence = quad.renderer->GetPendingSkinningFence();
    ASSERT_NE(0u, fence);
    EXPECT_TRUE(m_Memory.IsGeometryJobScheduled(fence));
    EXPECT_FALSE(quad.renderer->NeedsSkin());

    quad.renderer->CompletePendingSkinning();
    EXPECT_EQ(0u, quad.renderer->GetPendingSkinningFence());
    EXPECT_FALSE(m_Memory.IsGeometryJobScheduled(fence));
    GfxBuffer* buffer = quad.renderer->GetSkinnedVertexBuffer()->GetBuffer();
    const uint32_t bytes = quad.mesh->GetVertexData().GetStream(0).stride * 4;
    ASSERT_EQ(1u, m_Memory.endedWrites.size());
    EXPECT_EQ(buffer, m_Memory.endedWrites[0].buffer);
    EXPECT_EQ(bytes, m_Memory.endedWrites[0].bytes);
    // The same vertices a bake gives: the renderer's space with the render transform at (5, 0, 0).
    ExpectNear({{-5, 0, 0}, {-4, 0, 0}, {-6, 1, 0}, {-6, 0, 0}}, Positions(*quad.renderer));
    ExpectNear({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, Channel(*quad.mesh, kVertexChannelVertex));
}

TEST_P(SkinnedPassTest, ANewPassFinishesTheLastOneAndKeepsTheBufferDescription)
{
    TwoBoneQuad quad = MakeQuad();
    quad.renderer->OnBecameVisible();
    UpdateSkinnedMeshes(true, nullptr);
    const uint32_t first = quad.renderer->GetPendingSkinningFence();
    GfxBuffer* buffer = quad.renderer->GetSkinnedVertexBuffer()->GetBuffer();
    // Bone 1 turns back: the second pass must not write while the first is still mapped.
    quad.bones[1]->SetRotation(Quaternionf(0, 0, 0, 1));
    UpdateSkinnedMeshes(true, nullptr);
    EXPECT_FALSE(m_Memory.IsGeometryJobScheduled(first)) << "the first pass's write is ended first";
    quad.renderer->CompletePendingSkinning();
    ASSERT_EQ(2u, m_Memory.endedWrites.size());
    EXPECT_EQ(buffer, quad.renderer->GetSkinnedVertexBuffer()->GetBuffer()) << "an unshared buffer is reused";
    size_t specified = 0;
    for (const BufferMemoryDevice::Resize& resize : m_Memory.resizes)
        if (resize.buffer == buffer)
        {
            ++specified;
            EXPECT_EQ(1, resize.usage);
        }
    EXPECT_EQ(1u, specified) << "same size and usage: specified once";
    ExpectNear({{-5, 0, 0}, {-4, 0, 0}, {-4, 1, 0}, {-5, 1, 0}}, Positions(*quad.renderer));
}

TEST_P(SkinnedPassTest, ARendererThatCannotBePreparedKeepsItsLastBufferAndTheHookRunsOnlyOnAValidDevice)
{
    TwoBoneQuad quad = MakeQuad();
    quad.renderer->OnBecameVisible();
    ASSERT_TRUE(quad.renderer->SkinImmediately());
    quad.renderer->CompletePendingSkinning();
    const std::vector<Vector3f> skinned = Positions(*quad.renderer);
    // Both bones gone: the transform path resolves none, so nothing is prepared or written.
    const int32_t none[2] = {0, 0};
    quad.renderer->SetBones(none, 2);
    dynamic_array<SkinnedMeshRenderer*> prepared(kMemTempAlloc);
    UpdateSkinnedMeshes(true, &prepared);
    EXPECT_TRUE(prepared.empty());
    EXPECT_EQ(0u, quad.renderer->GetPendingSkinningFence());
    ExpectNear(skinned, Positions(*quad.renderer));

    const int32_t ids[2] = {quad.bones[0]->GetInstanceID(), quad.bones[1]->GetInstanceID()};
    quad.renderer->SetBones(ids, 2);
    m_Memory.valid = false;
    SkinnedMeshFrameUpdate();
    EXPECT_EQ(0u, quad.renderer->GetPendingSkinningFence()) << "a device that cannot take work is left alone";
    m_Memory.valid = true;
    SkinnedMeshFrameUpdate();
    EXPECT_NE(0u, quad.renderer->GetPendingSkinningFence());
}

TEST_P(SkinnedPassTest, TheClassStartInstallsTheFrameUpdateAndItsCleanUpRemovesIt)
{
    EXPECT_EQ(&SkinnedMeshFrameUpdate, GetPlayerLoopHook(kSkinnedMeshFrameUpdatePosition));
    TwoBoneQuad quad = MakeQuad();
    quad.renderer->OnBecameVisible();
    GetPlayerLoopHook(kSkinnedMeshFrameUpdatePosition)();
    EXPECT_NE(0u, quad.renderer->GetPendingSkinningFence());
    SkinnedMeshRenderer::CleanupClass();
    EXPECT_EQ(nullptr, GetPlayerLoopHook(kSkinnedMeshFrameUpdatePosition));
    SkinnedMeshRenderer::InitializeClass();
}

TEST_P(SkinnedPassTest, EditingTheBlendShapesFirstFinishesTheSkinningThatReadsThem)
{
    struct Edit
    {
        const char* name;
        void (*apply)(Mesh& mesh);
    };
    const Edit edits[] = {
        {"clear", [](Mesh& mesh) { mesh.Clear(false); }},
        {"replace the shapes", [](Mesh& mesh) { mesh.SetBlendShapeData(BlendShapeData()); }},
    };
    for (const Edit& edit : edits)
    {
        SCOPED_TRACE(edit.name);
        TwoBoneQuad quad = MakeQuad();
        BlendShapeData& shapes = quad.mesh->GetBlendShapeData();
        const Vector3f offsets[4] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
        MeshBlendShape frame;
        shapes.AddFrame(offsets, nullptr, nullptr, 4, frame);
        shapes.shapes.push_back(frame);
        shapes.fullWeights.push_back(100);
        MeshBlendShapeChannel channel;
        BlendShapeData::InitChannel("push", 0, 1, channel);
        shapes.channels.push_back(channel);
        quad.renderer->UpdateCachedMesh();
        quad.renderer->SetBlendShapeWeight(0, 100);
        quad.renderer->OnBecameVisible();
        UpdateSkinnedMeshes(true, nullptr);
        const uint32_t fence = quad.renderer->GetPendingSkinningFence();
        ASSERT_NE(0u, fence);
        const VertexData& layout = quad.mesh->GetVertexData();
        const uint32_t stride = layout.GetStream(0).stride;
        const uint32_t offset = layout.GetChannel(kVertexChannelVertex).offset;
        // The job may still be reading the shapes the edit frees.
        edit.apply(*quad.mesh);
        EXPECT_EQ(0u, quad.renderer->GetPendingSkinningFence());
        EXPECT_FALSE(m_Memory.IsGeometryJobScheduled(fence));
        ExpectNear({{-4, 0, 0}, {-3, 0, 0}, {-6, 2, 0}, {-6, 1, 0}}, Positions(*quad.renderer, stride, offset));
    }
}

TEST_P(SkinnedPassTest, ARenderNodeDrawsTheSkinnedVerticesAndSkinsARendererTheFrameMissed)
{
    TwoBoneQuad quad = MakeQuad();
    RenderNodeQueue queue(kMemTest);
    // Became visible after the pass: the node skins the renderer itself and finishes the write.
    quad.renderer->OnBecameVisible();
    const int index = queue.AddNode();
    RenderNodeRequest request = {quad.renderer, 0.0f, index, &queue.GetScratch()};
    ASSERT_EQ(index, quad.renderer->AddAsRenderNode(queue, request));
    EXPECT_EQ(0u, quad.renderer->GetPendingSkinningFence());
    EXPECT_FALSE(quad.renderer->NeedsSkin());
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(quad.mesh->GetMeshId(), node.kindData);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&SkinnedMeshRenderer::DrawSkinnedNode), node.kindWords[kRenderNodeDrawKindWord]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&SkinnedMeshRenderer::DrawSkinnedNodeWithPrevious),
              node.kindWords[kRenderNodePreviousDrawKindWord]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode), node.kindWords[kRenderNodeCleanupKindWord]);
    const MeshRenderData* data = reinterpret_cast<const MeshRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(quad.renderer->GetSkinnedVertexBuffer(), data->skinnedVertices);
    EXPECT_EQ(quad.renderer->GetInstanceID(), data->rendererId);

    // Submesh 7 is past the only one: it draws submesh 0.
    const uint32_t positionsOnly = 1u << kVertexChannelVertex;
    for (int subMesh : {0, 7, -1})
    {
        SCOPED_TRACE(subMesh);
        m_Memory.draws.clear();
        SkinnedMeshRenderer::DrawSkinnedNode(queue, index, &positionsOnly, subMesh);
        ASSERT_EQ(1u, m_Memory.draws.size());
        const BufferMemoryDevice::Draw& draw = m_Memory.draws[0];
        EXPECT_EQ(quad.renderer->GetSkinnedVertexBuffer()->GetBuffer(), draw.vertexBuffer);
        EXPECT_EQ(quad.mesh->GetTotalIndexCount(), draw.range.indexCount);
        ASSERT_EQ(4u * draw.stride, draw.vertices.size());
        std::vector<Vector3f> drawn(4);
        for (uint32_t v = 0; v < 4; ++v)
            std::memcpy(&drawn[v], draw.vertices.data() + v * draw.stride, sizeof(Vector3f));
        ExpectNear({{-5, 0, 0}, {-4, 0, 0}, {-6, 1, 0}, {-6, 0, 0}}, drawn);
    }
    queue.Cleanup();

    // A renderer whose bones all went and that has never been skinned gives no node.
    TwoBoneQuad unskinned = MakeQuad();
    const int32_t none[2] = {0, 0};
    unskinned.renderer->SetBones(none, 2);
    RenderNodeQueue other(kMemTest);
    const int slot = other.AddNode();
    RenderNodeRequest otherRequest = {unskinned.renderer, 0.0f, slot, &other.GetScratch()};
    EXPECT_EQ(-1, unskinned.renderer->AddAsRenderNode(other, otherRequest));
    unskinned.renderer->SetMesh(nullptr);
    EXPECT_EQ(-1, unskinned.renderer->AddAsRenderNode(other, otherRequest));
    other.Cleanup();
}

// A stored mesh may bring half normals that a device draws as they are; the kernels read floats,
// so the skinned mesh's upload gives it float ones and the pass turns them with their bones.
TEST_P(SkinnedPassTest, AHalfNormalSkinnedMeshSkinsRight)
{
    InitializeHalfConversionTables();
    GraphicsCaps& caps = *GetGraphicsCaps();
    const bool savedHalves = caps.hasHalfVertexFormat;
    caps.hasHalfVertexFormat = true;
    TwoBoneQuad quad = MakeQuad();
    const Vector3f normals[4] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    quad.mesh->SetNormals(normals, 4);
    VertexData& data = const_cast<VertexData&>(quad.mesh->GetVertexData());
    VertexChannelFormatInfo formats[kVertexChannelCount];
    data.GetChannelFormats(formats);
    formats[kVertexChannelNormal] = {kVertexFormatFloat16, 4};
    ASSERT_TRUE(data.Resize(4, 1u << kVertexChannelNormal, 0, kDefaultStreamMasks, formats));
    ASSERT_EQ(kVertexFormatFloat16, data.GetChannel(kVertexChannelNormal).format) << "stored as halves";

    quad.mesh->UploadMeshData(false);
    caps.hasHalfVertexFormat = savedHalves;
    const VertexData& uploaded = quad.mesh->GetVertexData();
    EXPECT_EQ(kVertexFormatFloat, uploaded.GetChannel(kVertexChannelNormal).format);
    quad.renderer->OnBecameVisible();
    UpdateSkinnedMeshes(true, nullptr);
    quad.renderer->CompletePendingSkinning();
    ASSERT_NE(nullptr, quad.renderer->GetSkinnedVertexBuffer());
    const uint32_t stride = uploaded.GetStream(0).stride;
    // Bone 1 turns a quarter about z: the upper vertices' normals turn from +x to +y.
    ExpectNear({{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
               Positions(*quad.renderer, stride, uploaded.GetChannel(kVertexChannelNormal).offset));
    ExpectNear({{-5, 0, 0}, {-4, 0, 0}, {-6, 1, 0}, {-6, 0, 0}},
               Positions(*quad.renderer, stride, uploaded.GetChannel(kVertexChannelVertex).offset));
}

INSTANTIATE_TEST_SUITE_P(Workers, SkinnedPassTest, testing::Values(0, 4));

// The cloth module as the skinning sees it: what each cloth was handed, and the bounds it answers.
class RecordingClothInterface : public ClothInterface
{
public:
    struct Handed
    {
        Cloth* cloth;
        std::vector<Vector3f> positions;
        bool normals;
        bool tangents;
        int stride;
        int immediate;
    };
    PhysicsKit::KitClothScene* GetOrCreateClothScene() override { return nullptr; }
    void SetGravity(const Vector3f&) override {}
    void Initialize() override {}
    void ForgetScene() override {}
    void ReleaseScene() override {}
    void ProcessSkinnedVertices(Cloth& cloth, const void* positions, const void* normals, const void* tangents,
                                int stride, int immediate) override
    {
        Handed handed = {&cloth, {}, normals != nullptr, tangents != nullptr, stride, immediate};
        for (int v = 0; v < vertexCount; ++v)
        {
            Vector3f position;
            std::memcpy(&position, static_cast<const uint8_t*>(positions) + v * stride, sizeof(position));
            handed.positions.push_back(position);
        }
        calls.push_back(handed);
    }
    AABB GetWorldBounds(const Cloth&) override { return bounds; }

    int vertexCount = 4;
    AABB bounds;
    std::vector<Handed> calls;
};

TEST_P(SkinnedPassTest, ClothRenderersSkinInTheClothPassAndTheirClothTakesTheVertices)
{
    RecordingClothInterface cloths;
    SetClothInterface(&cloths);
    TwoBoneQuad plain = MakeQuad();
    TwoBoneQuad draped = MakeQuad();
    int clothObject = 0;
    Cloth* cloth = reinterpret_cast<Cloth*>(&clothObject);
    draped.renderer->SetAttachedCloth(cloth);
    plain.renderer->OnBecameVisible();
    draped.renderer->OnBecameVisible();

    dynamic_array<SkinnedMeshRenderer*> prepared(kMemTempAlloc);
    UpdateSkinnedMeshes(true, &prepared);
    EXPECT_EQ((std::vector<SkinnedMeshRenderer*>{plain.renderer}),
              std::vector<SkinnedMeshRenderer*>(prepared.begin(), prepared.end()))
        << "a renderer with a cloth waits for the cloth's pass";
    EXPECT_TRUE(cloths.calls.empty());

    UpdateSkinnedMeshes(false, &prepared);
    EXPECT_EQ((std::vector<SkinnedMeshRenderer*>{draped.renderer}),
              std::vector<SkinnedMeshRenderer*>(prepared.begin(), prepared.end()));
    ASSERT_EQ(1u, cloths.calls.size());
    const RecordingClothInterface::Handed& handed = cloths.calls[0];
    EXPECT_EQ(cloth, handed.cloth);
    EXPECT_EQ(0, handed.immediate);
    EXPECT_TRUE(handed.normals);
    EXPECT_FALSE(handed.tangents);
    EXPECT_EQ(static_cast<int>(draped.mesh->GetVertexData().GetStream(0).stride), handed.stride);
    ExpectNear({{-5, 0, 0}, {-4, 0, 0}, {-6, 1, 0}, {-6, 0, 0}}, handed.positions);
    EXPECT_EQ(0u, draped.renderer->GetPendingSkinningFence()) << "no device write for the cloth pass";
    EXPECT_FALSE(draped.renderer->ShouldUseGPUSkinning());

    // After the simulation: the CPU vertices go into the skinned buffer, the cloth's world box into
    // the root bone's space (the render transform at x = 5).
    std::vector<uint8_t> simulated(draped.renderer->GetCPUSkinnedVertices().begin(),
                                   draped.renderer->GetCPUSkinnedVertices().end());
    cloths.bounds = AABB(Vector3f(6, 1, 0), Vector3f(1, 2, 3));
    dynamic_array<SkinnedMeshRenderer*> uploaded(kMemTempAlloc);
    uploaded.push_back(draped.renderer);
    uploaded.push_back(plain.renderer);
    plain.renderer->CompletePendingSkinning();
    const size_t writesBefore = m_Memory.endedWrites.size();
    UploadClothResults(uploaded);
    ASSERT_EQ(writesBefore + 1, m_Memory.endedWrites.size()) << "a renderer without CPU vertices uploads nothing";
    const auto* buffer =
        static_cast<const BufferMemoryDevice::MemoryBuffer*>(draped.renderer->GetSkinnedVertexBuffer()->GetBuffer());
    EXPECT_EQ(simulated, buffer->bytes);
    EXPECT_EQ(Vector3f(1, 1, 0), draped.renderer->GetStoredAABB().m_Center);
    EXPECT_EQ(Vector3f(1, 2, 3), draped.renderer->GetStoredAABB().m_Extent);
    EXPECT_FALSE(draped.renderer->IsAABBDirty());

    // A buffer that holds fewer bytes than the vertices is written only as far as it reaches.
    auto* held = const_cast<BufferMemoryDevice::MemoryBuffer*>(buffer);
    held->m_Size = static_cast<uint32_t>(simulated.size() / 2);
    dynamic_array<SkinnedMeshRenderer*> drapedOnly(kMemTempAlloc);
    drapedOnly.push_back(draped.renderer);
    UploadClothResults(drapedOnly);
    ASSERT_EQ(writesBefore + 2, m_Memory.endedWrites.size());
    EXPECT_EQ(simulated.size() / 2, m_Memory.endedWrites.back().bytes);
    held->m_Size = static_cast<uint32_t>(simulated.size());

    // A new mesh under the cloth is skinned for it at once.
    Mesh* other = MakeQuad().mesh;
    draped.renderer->SetMesh(other);
    ASSERT_EQ(2u, cloths.calls.size());
    EXPECT_EQ(1, cloths.calls[1].immediate);
    draped.renderer->SetAttachedCloth(nullptr);
    SetClothInterface(nullptr);
}

TEST_P(SkinnedPassTest, AClothWithoutBonesGetsItsVerticesInTheRootsWorldOrientation)
{
    RecordingClothInterface cloths;
    SetClothInterface(&cloths);
    TwoBoneQuad quad = MakeQuad(2, false);
    const float half = std::sqrt(0.5f);
    quad.renderer->GetRenderTransform()->SetRotation(Quaternionf(0, 0, half, half));
    int clothObject = 0;
    quad.renderer->SetAttachedCloth(reinterpret_cast<Cloth*>(&clothObject));
    quad.renderer->OnBecameVisible();
    UpdateSkinnedMeshes(false, nullptr);
    ASSERT_EQ(1u, cloths.calls.size());
    // Turned 90 degrees about z, not moved to x = 5.
    ExpectNear({{0, 0, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}}, cloths.calls[0].positions);
    quad.renderer->SetAttachedCloth(nullptr);
    SetClothInterface(nullptr);
}

// The device's skinning on a recording device, which skins on the GPU when asked: every call is a
// line of its log, and the bone matrices it is given are kept.
class SkinnedGPUTest : public SkinnedBakeTest, public testing::WithParamInterface<int>
{
protected:
    class SkinRecordingDevice : public RecordingGfxDevice
    {
    public:
        void UpdateSkinBonePoses(GPUSkinningInfo* info, const Matrix4x4f* bones, int count) override
        {
            RecordingGfxDevice::UpdateSkinBonePoses(info, bones, count);
            poses.assign(bones, bones + count);
        }
        std::vector<Matrix4x4f> poses;
    };

    void SetUp() override
    {
        SkinnedBakeTest::SetUp();
        if (GetParam() > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", GetParam());
        SetGfxDevice(&m_Recorder);
        m_Settings = ProjectSettingsTestFixtures::NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        m_Settings->gpuSkinning = true;
        SetGlobalManager(kPlayerSettingsSlot, m_Settings);
        m_SavedCaps = *GetGraphicsCaps();
        GetGraphicsCaps()->hasGPUSkinning = true;
    }
    void TearDown() override
    {
        *GetGraphicsCaps() = m_SavedCaps;
        SetGlobalManager(kPlayerSettingsSlot, nullptr);
        DestroyObjectNow(m_Settings);
        SetGfxDevice(&m_Recorder);
        SkinnedBakeTest::TearDown();
        m_Recorder.EndAllGeometryJobs();
        if (GetParam() > 0)
            DestroyMainJobWorkerPool();
    }

    // A quad whose renderer holds the device's skinning object (made after load).
    TwoBoneQuad MakeGPUQuad()
    {
        TwoBoneQuad quad = MakeQuad();
        quad.renderer->AfterLoad(kAfterLoadFromSerializedFile);
        quad.renderer->OnBecameVisible();
        return quad;
    }
    std::vector<std::string> SkinLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_Recorder.Lines())
            if (line.rfind("SkinOnGPU", 0) == 0 || line.rfind("UpdateSkinBonePoses", 0) == 0)
                lines.push_back(line);
        return lines;
    }

public:
    SkinRecordingDevice m_Recorder;
    PlayerSettings* m_Settings = nullptr;
    GraphicsCaps m_SavedCaps;
};

TEST_P(SkinnedGPUTest, TheDeviceSkinsRenderersWithoutBlendShapesAndTheLastOneOfThePassIsMarked)
{
    TwoBoneQuad first = MakeGPUQuad();
    TwoBoneQuad second = MakeGPUQuad();
    ASSERT_NE(nullptr, first.renderer->GetGPUSkinning());
    ASSERT_TRUE(first.renderer->ShouldUseGPUSkinning());
    UpdateSkinnedMeshes(true, nullptr);

    EXPECT_EQ(0u, first.renderer->GetPendingSkinningFence()) << "no geometry job for the device's skinning";
    EXPECT_EQ(0u, second.renderer->GetPendingSkinningFence());
    const std::vector<std::string> lines = SkinLines();
    ASSERT_EQ(4u, lines.size());
    const uint32_t stride = first.mesh->GetVertexData().GetStream(0).stride;
    const uint32_t channels = first.mesh->GetVertexData().GetStream(0).channelMask;
    const std::string info = "object" + std::to_string(reinterpret_cast<RecordingGfxDevice::RecordedObject*>(
                                                           second.renderer->GetGPUSkinning())
                                                           ->id);
    EXPECT_EQ(0u, lines[0].rfind("UpdateSkinBonePoses ", 0));
    EXPECT_NE(std::string::npos, lines[0].find(" 2 ")) << lines[0] << ": both bones";
    // Source stream, weights, object, destination, 4 vertices, 4 bones a vertex, the channels, last.
    for (int i : {1, 3})
    {
        const std::string tail = " 4 4 " + std::to_string(channels) + (i == 3 ? " 1" : " 0");
        EXPECT_EQ(0u, lines[i].rfind("SkinOnGPU ", 0)) << lines[i];
        EXPECT_NE(std::string::npos, lines[i].find("/" + std::to_string(stride) + " ")) << lines[i];
        EXPECT_EQ(tail, lines[i].substr(lines[i].size() - tail.size())) << lines[i];
    }
    EXPECT_NE(std::string::npos, lines[3].find(" " + info + " ")) << lines[3];
    EXPECT_EQ(std::string::npos, lines[1].find(" null ")) << "the skin buffer and the object are given: " << lines[1];

    // Root (the render transform at x = 5) times bone times bind pose; bone 1 is turned 90 degrees.
    ASSERT_EQ(2u, m_Recorder.poses.size());
    ExpectNear({{-4, 0, 0}, {-5, 1, 0}},
               {m_Recorder.poses[0].MultiplyPoint3(Vector3f(1, 0, 0)), m_Recorder.poses[1].MultiplyPoint3(Vector3f(1, 0, 0))});
    int usage = -1;
    const std::string destination = lines[3].substr(0, lines[3].size() - (" 4 4 " + std::to_string(channels) + " 1").size());
    const std::string destinationName = destination.substr(destination.rfind(' ') + 1);
    for (const std::string& line : m_Recorder.Lines())
        if (line.rfind("UpdateBuffer " + destinationName + " ", 0) == 0)
            usage = std::atoi(line.c_str() + ("UpdateBuffer " + destinationName + " ").size());
    EXPECT_EQ(3, usage) << "a buffer the device skins into is specified for it";
}

TEST_P(SkinnedGPUTest, BlendShapesTheSettingsOrTheDeviceKeepTheSkinningOnTheCPU)
{
    struct Case
    {
        const char* name;
        void (*apply)(SkinnedGPUTest& test, TwoBoneQuad& quad);
    };
    const Case cases[] = {
        {"a blend weight above 1e-4",
         [](SkinnedGPUTest&, TwoBoneQuad& quad) {
             BlendShapeData& shapes = quad.mesh->GetBlendShapeData();
             const Vector3f offsets[4] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
             MeshBlendShape frame;
             shapes.AddFrame(offsets, nullptr, nullptr, 4, frame);
             shapes.shapes.push_back(frame);
             shapes.fullWeights.push_back(100);
             MeshBlendShapeChannel channel;
             BlendShapeData::InitChannel("push", 0, 1, channel);
             shapes.channels.push_back(channel);
             quad.renderer->UpdateCachedMesh();
             quad.renderer->SetBlendShapeWeight(0, 0.001f);
         }},
        {"the player settings", [](SkinnedGPUTest& test, TwoBoneQuad&) { test.m_Settings->gpuSkinning = false; }},
        {"the capabilities", [](SkinnedGPUTest&, TwoBoneQuad&) { GetGraphicsCaps()->hasGPUSkinning = false; }},
        {"no skinning object", [](SkinnedGPUTest&, TwoBoneQuad& quad) { quad.renderer->ReleaseDeviceResources(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TwoBoneQuad quad = MakeGPUQuad();
        c.apply(*this, quad);
        const size_t before = SkinLines().size();
        UpdateSkinnedMeshes(true, nullptr);
        EXPECT_EQ(before, SkinLines().size());
        EXPECT_NE(0u, quad.renderer->GetPendingSkinningFence()) << "skinned by a geometry job";
        quad.renderer->CompletePendingSkinning();
        m_Settings->gpuSkinning = true;
        GetGraphicsCaps()->hasGPUSkinning = true;
        quad.renderer->OnBecameInvisible();
    }
}

TEST_P(SkinnedGPUTest, TheDeviceSkinningCountsInTheFrameStatisticsWhileTheyAreKept)
{
    TwoBoneQuad quad = MakeGPUQuad();
    ASSERT_TRUE(quad.renderer->ShouldUseGPUSkinning());
    GfxDeviceStats& stats = m_Recorder.GetFrameStats();
    stats.ResetFrameCounters();
    UpdateSkinnedMeshes(true, nullptr);
    for (int counter = 0; counter < kGfxStatsFrameCounterCount; ++counter)
        EXPECT_EQ(0, stats.counters[counter]) << "statistics off: counter " << counter;
    stats.timingActive = 1;
    UpdateSkinnedMeshes(true, nullptr);
    UpdateSkinnedMeshes(true, nullptr);
    stats.timingActive = 0;
    EXPECT_EQ(2, stats.counters[kGfxStatsSkinnedMeshes]);
    EXPECT_EQ(2, stats.counters[kGfxStatsGPUSkinningCalls]);
    for (int counter : {kGfxStatsSkinnedVertices, kGfxStatsGPUSkinnedVertices, kGfxStatsTransformFeedbackVertices})
        EXPECT_EQ(8, stats.counters[counter]) << counter;
    EXPECT_EQ(0, stats.counters[kGfxStatsVertices]) << "drawn vertices are the draws' own";
}

TEST_P(SkinnedGPUTest, TheSkinningObjectLivesFromLoadToDestructionAndComesBackAfterADeviceReset)
{
    TwoBoneQuad quad = MakeGPUQuad();
    GPUSkinningInfo* info = quad.renderer->GetGPUSkinning();
    ASSERT_NE(nullptr, info);
    const int created = m_Recorder.CountLines("CreateGPUSkinningInfo");
    quad.renderer->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(info, quad.renderer->GetGPUSkinning()) << "made once";
    UpdateSkinnedMeshes(true, nullptr);
    ASSERT_NE(nullptr, quad.renderer->GetSkinnedVertexBuffer());

    quad.renderer->ReleaseDeviceResources();
    EXPECT_EQ(nullptr, quad.renderer->GetGPUSkinning());
    EXPECT_EQ(nullptr, quad.renderer->GetSkinnedVertexBuffer());
    EXPECT_EQ(1, m_Recorder.CountLines("DeleteGPUSkinningInfo"));
    quad.renderer->RecreateGPUSkinning();
    ASSERT_NE(nullptr, quad.renderer->GetGPUSkinning());
    EXPECT_EQ(created + 1, m_Recorder.CountLines("CreateGPUSkinningInfo"));

    DestroyObjectWithRules(quad.renderer, false);
    EXPECT_EQ(2, m_Recorder.CountLines("DeleteGPUSkinningInfo"));
}

INSTANTIATE_TEST_SUITE_P(Workers, SkinnedGPUTest, testing::Values(0, 4));

// The animation module as skinning sees it: an Animator component (class 95), a skeleton of three
// poses whose bones are found by name hash, the Animator's own job token, and a bone-matrix job.
inline ClassRecord g_TestAnimatorClassRecord = {};

class TestAnimator : public Component
{
public:
    TestAnimator(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_TestAnimatorClassRecord; }
};

void RegisterTestAnimatorClass(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<TestAnimator>, "Animator", "", 95,
                                              static_cast<int32_t>(sizeof(TestAnimator)), kClassRecordUnnumbered, 0,
                                              false, false, false, false, false, &g_TestAnimatorClassRecord, nullptr,
                                              nullptr, nullptr});
}
const bool g_TestAnimatorClassAdded = ObjectTestFixtures::AddTestClassRegistration(&RegisterTestAnimatorClass);

uint32_t NameHash(const char* name)
{
    return Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name)));
}

class SkeletonBindingInterface : public AnimationBindingInterface
{
public:
    void RegisterCustomBinding(int32_t, int32_t, AnimationBindingKind*) override {}
    bool MapBonesToSkeleton(Component&, const uint32_t* hashes, int count, uint16_t* out) override
    {
        for (int i = 0; i < count; ++i)
        {
            const auto found = std::find(skeleton.begin(), skeleton.end(), hashes[i]);
            if (found == skeleton.end())
                return false;
            out[i] = static_cast<uint16_t>(found - skeleton.begin());
        }
        return true;
    }
    JobToken* GetAnimatorJobFence(Component&) override { return &animatorJob; }

    std::vector<uint32_t> skeleton;
    JobToken animatorJob;
};

// The skeleton's world poses; the Animator's job may still be writing them.
Matrix4x4f g_SkeletonPoses[3];
std::atomic<int> g_BoneMatrixJobs{0};
// The test's thread, which the late animator job waits on.
std::atomic<pid_t> g_SkinningTestThread{0};

// What the animation module's job does: each bone's pose, relative to the root's position and
// rotation unless raw, with the bind poses when the mesh data comes along.
void TestBoneMatrixJob(void* userData)
{
    BoneMatrixRequest* request = static_cast<BoneMatrixRequest*>(userData);
    Matrix4x4f toRoot;
    Matrix4x4f::InvertAffine(g_SkeletonPoses[request->rootIndex], toRoot);
    for (int i = 0; i < request->boneCount; ++i)
    {
        const Matrix4x4f& pose = g_SkeletonPoses[request->skeletonIndices[i]];
        Matrix4x4f relative = pose;
        if (request->raw == 0)
            MultiplyMatrices4x4(toRoot, pose, relative);
        if (request->meshData != nullptr)
            MultiplyMatrices4x4(relative, request->meshData->m_BindPose[i], request->output[i]);
        else
            request->output[i] = relative;
    }
    if (request->meshData != nullptr)
        request->meshData->Release();
    ZANTH_FREE(kMemTempJobAlloc, request);
    ++g_BoneMatrixJobs;
}

void TurnSecondBoneLate(void*)
{
    // On a worker it turns the bone only once a bone-matrix job not waiting for it has read the old
    // pose, or the test's thread sleeps waiting for the skinning: every job that could run first has
    // had its chance.
    const pid_t testThread = g_SkinningTestThread.load();
    if (testwait::KernelThreadID() != testThread)
        testwait::Until([&] { return g_BoneMatrixJobs.load() > 0 || testwait::ThreadIsBlocked(testThread); });
    // 90 degrees about z.
    g_SkeletonPoses[2] = Matrix4x4f::kIdentity;
    g_SkeletonPoses[2].m_Data[0] = 0, g_SkeletonPoses[2].m_Data[1] = 1;
    g_SkeletonPoses[2].m_Data[4] = -1, g_SkeletonPoses[2].m_Data[5] = 0;
}

class SkinnedAnimatorTest : public SkinnedPassTest
{
protected:
    void SetUp() override
    {
        SkinnedPassTest::SetUp();
        SetAnimationBindingInterface(&m_Animation);
        SetBoneMatrixJob(&TestBoneMatrixJob);
        g_BoneMatrixJobs = 0;
        g_SkinningTestThread = testwait::KernelThreadID();
        g_SkeletonPoses[0] = g_SkeletonPoses[1] = g_SkeletonPoses[2] = Matrix4x4f::kIdentity;
        g_SkeletonPoses[0].m_Data[12] = 5;
    }
    void TearDown() override
    {
        WaitJobToken(m_Animation.animatorJob);
        SkinnedPassTest::TearDown();
        SetBoneMatrixJob(nullptr);
        SetAnimationBindingInterface(nullptr);
    }

    // The quad's renderer under a game object with an Animator; its bones are the skeleton's
    // entries 1 and 2 by name, its root entry 0 by the path below the Animator ("skinned").
    TwoBoneQuad MakeAnimatedQuad(Component*& animator)
    {
        TwoBoneQuad quad = MakeQuad();
        GameObject* rig = NewMeshObject("rig", {95});
        animator = rig->FindComponentOfAnyClass(&kAnimatorID, 1);
        quad.renderer->GetRenderTransform()->SetParent(static_cast<Transform*>(rig->GetTransformComponent()),
                                                       static_cast<SetParentMode>(0));
        const uint32_t hashes[2] = {NameHash("upper"), NameHash("lower")};
        quad.mesh->GetBoneNameHashes().assign(hashes, hashes + 2);
        m_Animation.skeleton = {NameHash("skinned"), NameHash("upper"), NameHash("lower")};
        quad.renderer->SetBones(nullptr, 0);
        quad.renderer->OnBecameVisible();
        return quad;
    }

    static constexpr int32_t kAnimatorID = 95;
    SkeletonBindingInterface m_Animation;
};

TEST_P(SkinnedAnimatorTest, AnAnimatorsSkeletonDrivesTheBonesThroughAJobAfterTheAnimatorsOwn)
{
    Component* animator = nullptr;
    TwoBoneQuad quad = MakeAnimatedQuad(animator);
    ASSERT_NE(nullptr, animator);
    // The Animator's own job turns the second bone; with no workers there is no job, so it is done.
    if (GetParam() > 0)
        EnqueueJob(m_Animation.animatorJob, &TurnSecondBoneLate, nullptr);
    else
        TurnSecondBoneLate(nullptr);
    dynamic_array<SkinnedMeshRenderer*> prepared(kMemTempAlloc);
    UpdateSkinnedMeshes(true, &prepared);
    ASSERT_EQ(1u, prepared.size());
    EXPECT_EQ(animator, quad.renderer->GetBoundAnimator());
    EXPECT_EQ((std::vector<uint16_t>{1, 2}), std::vector<uint16_t>(quad.renderer->GetBoneSkeletonIndices().begin(),
                                                                    quad.renderer->GetBoneSkeletonIndices().end()));
    EXPECT_EQ(0, quad.renderer->GetRootSkeletonIndex());
    EXPECT_TRUE(m_Animation.animatorJob == quad.renderer->GetBoneMatrixJobToken())
        << "waiting for the Animator waits for the skin matrices";
    quad.renderer->CompletePendingSkinning();
    EXPECT_EQ(1, g_BoneMatrixJobs.load());
    // The root pose sits at x = 5, as the render transform did in the transform path.
    ExpectNear({{-5, 0, 0}, {-4, 0, 0}, {-6, 1, 0}, {-6, 0, 0}}, Positions(*quad.renderer));

    // Without the module's job nothing can be prepared from the skeleton.
    SetBoneMatrixJob(nullptr);
    UpdateSkinnedMeshes(true, &prepared);
    EXPECT_TRUE(prepared.empty());
}

TEST_P(SkinnedAnimatorTest, TheBindingEndsWithBonesOfItsOwnANewMeshTheAnimatorsTearDownAndItsDestruction)
{
    Component* animator = nullptr;
    TwoBoneQuad quad = MakeAnimatedQuad(animator);
    const auto bound = [&]() {
        return quad.renderer->GetBoundAnimator() == animator &&
               animator->HasEventCallback(&SkinnedMeshRenderer::OnAnimatorEvent, quad.renderer);
    };
    ASSERT_TRUE(bound());
    quad.renderer->SetBones(nullptr, 0);
    EXPECT_TRUE(animator->HasEventCallback(&SkinnedMeshRenderer::OnAnimatorEvent, quad.renderer))
        << "an empty bone array keeps the binding";
    const int32_t ids[2] = {quad.bones[0]->GetInstanceID(), quad.bones[1]->GetInstanceID()};
    quad.renderer->SetBones(ids, 2);
    EXPECT_FALSE(animator->HasEventCallback(&SkinnedMeshRenderer::OnAnimatorEvent, quad.renderer));
    quad.renderer->SetBones(nullptr, 0);
    ASSERT_TRUE(bound());
    animator->NotifyEventCallbacks(1);
    EXPECT_TRUE(animator->HasEventCallback(&SkinnedMeshRenderer::OnAnimatorEvent, quad.renderer))
        << "other kinds are ignored";
    animator->NotifyEventCallbacks(3);
    EXPECT_FALSE(animator->HasEventCallback(&SkinnedMeshRenderer::OnAnimatorEvent, quad.renderer));
    EXPECT_TRUE(bound());
    quad.renderer->UpdateCachedMesh();
    EXPECT_FALSE(animator->HasEventCallback(&SkinnedMeshRenderer::OnAnimatorEvent, quad.renderer));

    // A skeleton without one of the hashes binds the Animator without indices.
    m_Animation.skeleton.pop_back();
    EXPECT_TRUE(quad.renderer->GetBoneSkeletonIndices().empty());
    EXPECT_EQ(animator, quad.renderer->GetBoundAnimator());
    m_Animation.skeleton.push_back(NameHash("lower"));

    // The Animator goes first: the renderer forgets it (it would keep a freed address).
    ASSERT_TRUE(bound());
    DestroyObjectWithRules(animator, false);
    EXPECT_EQ(nullptr, quad.renderer->GetBoundAnimator());

    // The renderer goes first: the Animator no longer calls it, also when the renderer was bound
    // while its game object was inactive (no deactivation on the way out).
    Component* second = nullptr;
    TwoBoneQuad other = MakeAnimatedQuad(second);
    ASSERT_EQ(second, other.renderer->GetBoundAnimator());
    other.renderer->GetGameObject()->SetActive(false);
    EXPECT_FALSE(second->HasEventCallback(&SkinnedMeshRenderer::OnAnimatorEvent, other.renderer))
        << "deactivation releases the binding";
    ASSERT_EQ(second, other.renderer->GetBoundAnimator());
    DestroyObjectWithRules(other.renderer, false);
    EXPECT_FALSE(second->HasEventCallback(&SkinnedMeshRenderer::OnAnimatorEvent, other.renderer));
}

TEST_P(SkinnedAnimatorTest, BonesThatDoNotMatchTheBindPosesAreReportedAtEachAttempt)
{
    Component* animator = nullptr;
    TwoBoneQuad quad = MakeAnimatedQuad(animator);
    quad.mesh->GetBoneNameHashes().pop_back();
    LogCapture log;
    dynamic_array<SkinnedMeshRenderer*> prepared(kMemTempAlloc);
    UpdateSkinnedMeshes(true, &prepared);
    quad.renderer->CompletePendingSkinning();
    UpdateSkinnedMeshes(true, &prepared);
    quad.renderer->CompletePendingSkinning();
    EXPECT_EQ(2, log.Count("Bones do not match bindpose."));
    EXPECT_EQ(nullptr, quad.renderer->GetBoundAnimator()) << "nothing is bound";
    // Without bones the renderer is still drawn, as the mesh's own vertices.
    ASSERT_EQ(1u, prepared.size());
    ExpectNear({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, Positions(*quad.renderer));
}

INSTANTIATE_TEST_SUITE_P(Workers, SkinnedAnimatorTest, testing::Values(0, 4));

TEST_P(SkinnedPassTest, MotionVectorsSwapTheSkinnedBuffersSoTheNextPassWritesTheOther)
{
    TwoBoneQuad quad = MakeQuad();
    quad.renderer->OnBecameVisible();
    UpdateSkinnedMeshes(true, nullptr);
    SkinnedVertexBuffer* first = quad.renderer->GetSkinnedVertexBuffer();
    const uint32_t fence = quad.renderer->GetPendingSkinningFence();
    ASSERT_NE(nullptr, first);
    float* world = quad.renderer->GetRendererData().worldMatrix.m_Data;
    world[12] = 1, world[13] = 2, world[14] = 3;
    quad.renderer->CopyCurrentMatrixToPrevious();
    EXPECT_EQ(Vector3f(1, 2, 3), quad.renderer->GetRendererData().prevWorldMatrix.GetPosition())
        << "the renderer's own previous matrix too";
    EXPECT_EQ(first, quad.renderer->GetPreviousSkinnedVertexBuffer());
    EXPECT_EQ(nullptr, quad.renderer->GetSkinnedVertexBuffer());
    EXPECT_FALSE(m_Memory.IsGeometryJobScheduled(fence)) << "last frame's buffer is finished before it is drawn";

    quad.bones[1]->SetRotation(Quaternionf(0, 0, 0, 1));
    UpdateSkinnedMeshes(true, nullptr);
    quad.renderer->CompletePendingSkinning();
    SkinnedVertexBuffer* second = quad.renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, quad.renderer->GetPreviousSkinnedVertexBuffer()) << "last frame's vertices stay";

    // Off: the previous buffer goes once, and the buffers stay where they are.
    const int deleted = m_Memory.deletedBuffers;
    quad.renderer->SetSkinnedMotionVectors(false);
    EXPECT_EQ(nullptr, quad.renderer->GetPreviousSkinnedVertexBuffer());
    EXPECT_EQ(deleted + 1, m_Memory.deletedBuffers);
    quad.renderer->SetSkinnedMotionVectors(false);
    EXPECT_EQ(deleted + 1, m_Memory.deletedBuffers);
    quad.renderer->CopyCurrentMatrixToPrevious();
    EXPECT_EQ(second, quad.renderer->GetSkinnedVertexBuffer());
    EXPECT_EQ(nullptr, quad.renderer->GetPreviousSkinnedVertexBuffer());
}

TEST(SkinnedBufferUsage, FollowsTheDeviceKindAndItsMappedStreaming)
{
    struct Case
    {
        bool onDevice;
        int renderer;
        bool mapped;
        int usage;
    };
    const Case cases[] = {
        {true, kGfxRendererOpenGLCore, true, 3},   {true, kGfxRendererNull, false, 3},
        {false, kGfxRendererOpenGLCore, true, 2},  {false, kGfxRendererOpenGLES20, true, 2},
        {false, kGfxRendererOpenGLES3x, true, 2},  {false, kGfxRendererOpenGLCore, false, 1},
        {false, kGfxRendererOpenGL, true, 1},      {false, kGfxRendererNull, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.usage, SkinnedMeshRenderer::ChooseSkinnedBufferUsage(c.onDevice, c.renderer, c.mapped))
            << c.onDevice << " " << c.renderer << " " << c.mapped;
}

class RecordingBindingInterface : public AnimationBindingInterface
{
public:
    struct Registration
    {
        int32_t classID;
        int32_t type;
        AnimationBindingKind* binding;
    };
    std::vector<Registration> registrations;
    void RegisterCustomBinding(int32_t classID, int32_t customBindingType, AnimationBindingKind* binding) override
    {
        registrations.push_back({classID, customBindingType, binding});
    }
};

TEST_F(SkinnedMeshRendererTest, BlendShapeCurvesBindByChannelNameThroughTheAnimationModule)
{
    SkinnedMeshRenderer::CleanupClass();
    SkinnedMeshRenderer::InitializeClass();
    EXPECT_EQ(nullptr, GetBlendShapeWeightBinding()) << "no animation module, no binding";

    RecordingBindingInterface module;
    SetAnimationBindingInterface(&module);
    SkinnedMeshRenderer::InitializeClass();
    AnimationBindingKind* binding = GetBlendShapeWeightBinding();
    ASSERT_NE(nullptr, binding);
    ASSERT_EQ(1u, module.registrations.size());
    EXPECT_EQ(137, module.registrations[0].classID);
    EXPECT_EQ(20, module.registrations[0].type);
    EXPECT_EQ(binding, module.registrations[0].binding);

    SkinnedMeshRenderer& renderer = NewSkinned("animated");
    renderer.SetMesh(NewShapedMesh(3));
    struct Case
    {
        const char* path;
        bool reference;
        bool parses;
        int32_t channel; // -1: does not bind
    };
    const Case cases[] = {{"blendShape.shape2", false, true, 2}, {"blendShape.shape0", false, true, 0},
                          {"blendShape.missing", false, true, -1}, {"blendShape.shape1", true, false, -1},
                          {"blendshape.shape1", false, false, -1}, {"m_BlendShapeWeights", false, false, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        GenericBinding generic = {.attribute = 0, .customType = 0, .isPPtrCurve = c.reference};
        EXPECT_EQ(c.parses, binding->MakeBinding(c.path, c.reference, generic));
        if (!c.parses)
            continue;
        const char* name = c.path + strlen("blendShape.");
        EXPECT_EQ(Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name))), generic.attribute);
        BoundProperty bound;
        SetBoundKindKey(bound, 77u);
        EXPECT_EQ(c.channel >= 0 ? 100002 : -1, binding->BindTarget(renderer, generic, bound));
        EXPECT_EQ(c.channel >= 0 ? static_cast<uint32_t>(c.channel) : 77u, GetBoundKindKey(bound));
    }
    BoundProperty bound;
    bound.targetObject = &renderer;
    SetBoundKindKey(bound, 2);
    binding->WriteFloat(bound, 40.0f);
    EXPECT_EQ(40.0f, renderer.GetBlendShapeWeight(2));
    EXPECT_EQ(40.0f, binding->ReadFloat(bound));
    // Without a mesh nothing binds.
    SkinnedMeshRenderer& bare = NewSkinned("bare");
    GenericBinding generic = {.attribute = 0, .customType = 0, .isPPtrCurve = false};
    ASSERT_TRUE(binding->MakeBinding("blendShape.shape0", false, generic));
    BoundProperty refused;
    EXPECT_EQ(-1, binding->BindTarget(bare, generic, refused));

    SkinnedMeshRenderer::CleanupClass();
    EXPECT_EQ(nullptr, GetBlendShapeWeightBinding());
    SetAnimationBindingInterface(nullptr);
}

// The registered binding's names, reached as the animation module reaches them: a curve bound to a
// channel gives that weight's stored path, and the channel's name hash on the renderer gives the
// curve's attribute back; hashes naming no channel of the object name nothing.
TEST_F(SkinnedMeshRendererTest, TheBindingNamesBoundWeightsAndTheirAttributes)
{
    RecordingBindingInterface module;
    SetAnimationBindingInterface(&module);
    SkinnedMeshRenderer::CleanupClass();
    SkinnedMeshRenderer::InitializeClass();
    AnimationBindingKind* binding = GetBlendShapeWeightBinding();
    ASSERT_NE(nullptr, binding);
    SkinnedMeshRenderer& renderer = NewSkinned("animated");
    renderer.SetMesh(NewShapedMesh(3));
    SkinnedMeshRenderer& bare = NewSkinned("bare");

    for (const char* curve : {"blendShape.shape0", "blendShape.shape2"})
    {
        SCOPED_TRACE(curve);
        GenericBinding generic = {.attribute = 0, .customType = 0, .isPPtrCurve = false};
        ASSERT_TRUE(binding->MakeBinding(curve, false, generic));
        BoundProperty bound;
        bound.targetObject = &renderer;
        ASSERT_EQ(100002, binding->BindTarget(renderer, generic, bound));
        char path[64] = "unset";
        ASSERT_TRUE(binding->PropertyPath(bound, path, sizeof(path)));
        EXPECT_EQ(std::string("m_BlendShapeWeights.Array.data[") + curve[strlen(curve) - 1] + "]", path);
        char name[64] = "unset";
        EXPECT_TRUE(binding->AttributeName(&renderer, generic.attribute, name, sizeof(name)));
        EXPECT_STREQ(curve, name);
        EXPECT_FALSE(binding->AttributeName(&bare, generic.attribute, name, sizeof(name))) << "no mesh";
        EXPECT_STREQ("", name);
        EXPECT_FALSE(binding->AttributeName(nullptr, generic.attribute, name, sizeof(name)));
        char small[8];
        EXPECT_FALSE(binding->AttributeName(&renderer, generic.attribute, small, sizeof(small))) << "a cut name";
        EXPECT_STREQ("", small);
    }
    char name[64] = "unset";
    EXPECT_FALSE(binding->AttributeName(&renderer, Crc32Finish(Crc32Update(Crc32Init(), "shape3", 6)), name, sizeof(name)));
    EXPECT_STREQ("", name);
    // The stored path of the weights converts back to the curve's name.
    EXPECT_TRUE(BlendShapeSerializedPathToPropertyName(&renderer, "m_BlendShapeWeights.Array.data[1]", name, sizeof(name)));
    EXPECT_STREQ("blendShape.shape1", name);
    BlendShapeSerializedPathToPropertyName(&renderer, "m_BlendShapeWeights.Array.data[3]", name, sizeof(name));
    EXPECT_STREQ("", name);
    // A curve that bound no channel has no stored path.
    BoundProperty unbound;
    SetBoundKindKey(unbound, 0xFFFFFFFFu);
    char path[64] = "unset";
    EXPECT_FALSE(binding->PropertyPath(unbound, path, sizeof(path)));
    EXPECT_STREQ("", path);

    SkinnedMeshRenderer::CleanupClass();
    SetAnimationBindingInterface(nullptr);
}

TEST_F(SkinnedMeshRendererTest, StoredWeightPathsAndCurveNamesConvertThroughTheRenderersChannels)
{
    SkinnedMeshRenderer& renderer = NewSkinned("animated");
    renderer.SetMesh(NewShapedMesh(3));
    SkinnedMeshRenderer& many = NewSkinned("many");
    many.SetMesh(NewShapedMesh(11));
    SkinnedMeshRenderer& bare = NewSkinned("bare");
    struct Case
    {
        Object* target;
        const char* path;
        const char* name;
    };
    const Case cases[] = {{&renderer, "m_BlendShapeWeights.Array.data[0]", "blendShape.shape0"},
                          {&many, "m_BlendShapeWeights.Array.data[10]", "blendShape.shape10"},
                          {&many, "m_BlendShapeWeights.Array.data[11]", ""},
                          {&renderer, "m_BlendShapeWeights.Array.data[2]", "blendShape.shape2"},
                          {&renderer, "m_BlendShapeWeights.Array.data[3]", ""},
                          {&renderer, "m_BlendShapeWeights.Array.data[]", ""},
                          {&renderer, "m_BlendShapeWeights.Array.data[-1]", ""},
                          {&renderer, "m_BlendShapeWeights.Array.data[99999999999]", ""},
                          {&renderer, "m_BlendShapeWeights.Array.size", ""},
                          {&renderer, "blendShape.shape0", ""},
                          {&bare, "m_BlendShapeWeights.Array.data[0]", ""},
                          {renderer.GetRenderTransform(), "m_BlendShapeWeights.Array.data[0]", ""},
                          {nullptr, "m_BlendShapeWeights.Array.data[0]", ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        char text[64];
        memset(text, 'x', sizeof(text));
        EXPECT_TRUE(BlendShapeSerializedPathToPropertyName(c.target, c.path, text, sizeof(text)));
        EXPECT_STREQ(c.name, text);
    }
    char small[8];
    EXPECT_FALSE(BlendShapeSerializedPathToPropertyName(&renderer, "m_BlendShapeWeights.Array.data[1]", small,
                                                        sizeof(small)));
    EXPECT_EQ('\0', small[7]) << "a cut name is still terminated";

    const std::pair<int, const char*> paths[] = {{0, "m_BlendShapeWeights.Array.data[0]"},
                                                 {2, "m_BlendShapeWeights.Array.data[2]"},
                                                 {1234, "m_BlendShapeWeights.Array.data[1234]"}};
    for (const auto& [channel, path] : paths)
    {
        char text[64];
        EXPECT_TRUE(BlendShapePropertyToSerializedPath(channel, text, sizeof(text)));
        EXPECT_STREQ(path, text);
    }
    char cut[32];
    EXPECT_FALSE(BlendShapePropertyToSerializedPath(5, cut, sizeof(cut)));
    EXPECT_STREQ("m_BlendShapeWeights.Array.data[", cut) << "cut after 31 bytes";
}

struct SkinnedRoot
{
    SkinnedMeshRenderer* renderer;
    static const char* GetTypeName() { return "SkinnedMeshRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        renderer->Transfer(transfer);
    }
};

TEST_F(SkinnedMeshRendererTest, TheStoredFormReadsBackThroughTheCheckedReader)
{
    SkinnedMeshRenderer& source = NewSkinned("stored");
    Mesh* mesh = NewShapedMesh(2);
    source.SetMesh(mesh);
    source.SetQuality(2);
    source.SetUpdateWhenOffscreen(true);
    source.SetSkinnedMotionVectors(false);
    const int32_t bones[3] = {11, 0, 13};
    source.SetBones(bones, 3);
    source.SetBlendShapeWeight(1, 0.75f);
    source.SetRootBone(source.GetRenderTransform());
    source.SetLocalAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    SkinnedRoot root{&source};
    const StoredObject stored = StoreLikeAFile(root, false, kTransferFlagCopyInMemory);

    SkinnedMeshRenderer* read = TransformTestFixtures::NewObject<SkinnedMeshRenderer>();
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    ASSERT_TRUE(SafeReadObject(*read, stored.tree.Root(), cache, stored.start, stored.size, kTransferFlagCopyInMemory));
    EXPECT_EQ(2, read->GetQuality());
    EXPECT_TRUE(read->GetUpdateWhenOffscreen());
    EXPECT_FALSE(read->GetSkinnedMotionVectors());
    EXPECT_EQ(mesh->GetInstanceID(), read->GetMeshReference());
    EXPECT_EQ((std::vector<int32_t>{11, 0, 13}), std::vector<int32_t>(read->GetBones().begin(), read->GetBones().end()));
    EXPECT_EQ((std::vector<float>{0, 0.75f}),
              std::vector<float>(read->GetBlendShapeWeights().begin(), read->GetBlendShapeWeights().end()));
    EXPECT_EQ(source.GetRenderTransform()->GetInstanceID(), read->GetRootBoneReference());
    EXPECT_EQ(Vector3f(1, 2, 3), read->GetStoredAABB().m_Center);
    EXPECT_EQ(Vector3f(4, 5, 6), read->GetStoredAABB().m_Extent);
    EXPECT_FALSE(read->IsAABBDirty());
    DestroyObjectNow(read);
}

// A renderer stored by an old build, its mesh under the old name.
struct OldStoredSkinnedRenderer
{
    int32_t gameObject = 0;
    MeshReference mesh{0};
    int32_t quality = 2;
    static const char* GetTypeName() { return "SkinnedMeshRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        MeshReference link{gameObject};
        transfer.Transfer(link, "m_GameObject");
        transfer.Transfer(quality, "m_Quality");
        transfer.Transfer(mesh, "m_LodMesh");
    }
};

TEST_F(SkinnedMeshRendererTest, AnOldStoredLodMeshReadsAsTheMesh)
{
    Mesh* mesh = NewMesh();
    OldStoredSkinnedRenderer old;
    old.mesh.instanceID = mesh->GetInstanceID();
    const StoredObject stored = StoreLikeAFile(old, false, kTransferFlagCopyInMemory);
    SkinnedMeshRenderer* renderer = TransformTestFixtures::NewObject<SkinnedMeshRenderer>();
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    EXPECT_TRUE(
        SafeReadObject(*renderer, stored.tree.Root(), cache, stored.start, stored.size, kTransferFlagCopyInMemory));
    EXPECT_EQ(mesh->GetInstanceID(), renderer->GetMeshReference());
    EXPECT_EQ(2, renderer->GetQuality());
    DestroyObjectNow(renderer);
}
} // namespace
