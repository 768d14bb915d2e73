// A skinned quad drawn on the OpenGL device under a private X server, as a frame draws it: the
// frame's skinning pass (the work of the skinning hook) fills the renderer's buffer on the device's
// geometry jobs, the renderer's render node is drawn through its draw callback with the pass's
// channels and cleaned up through its clean-up callback; directly and through the device client's
// render thread ("-force-gfx-mt"). The quad's bottom edge is on bone 0, its top edge on bone 1;
// turned 90 degrees about z, bone 1 carries the top edge to the left of the origin. Last in the
// program's files: the X server support brings Xlib's macros.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/GfxDevice/Threaded/Testing/PlayerDeviceCreation.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/BoneInfluence.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/GfxDevice/opengles/Testing/DeviceReadBack.h"
#include "Runtime/Mesh/Asset/Testing/TestCube.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/SingleProgramPass.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace skinneddisplay
{
constexpr TextureID kTargetTexture = 0x7A53;


// The objects of one skinned quad; destroyed by Destroy.
struct SkinnedQuad
{
    Mesh* mesh = nullptr;
    Transform* transforms[3] = {};
    GameObject* objects[3] = {};
    SkinnedMeshRenderer* renderer = nullptr;

    void Destroy()
    {
        if (renderer != nullptr)
            DestroyObjectNow(renderer);
        for (int i = 0; i < 3; ++i)
        {
            if (transforms[i] != nullptr)
                DestroyObjectNow(transforms[i]);
            if (objects[i] != nullptr)
                DestroyObjectNow(objects[i]);
        }
        if (mesh != nullptr)
            DestroyObjectNow(mesh);
    }
};

GameObject* NewObject(const char* name, const Vector3f& position, const Quaternionf& rotation, Transform*& outTransform)
{
    outTransform = TransformTestFixtures::NewTransform(position, rotation);
    GameObject* gameObject = TransformTestFixtures::Attach(*outTransform, name, true);
    outTransform->AfterLoad(kAfterLoadFromSerializedFile);
    return gameObject;
}

// The unit quad (0, 0) to (1, 1) with normals (0, 0, 1), identity bind poses, both bones at the
// origin, bone 1 turned by the rotation, the renderer at (1, -1).
bool MakeQuad(const Quaternionf& secondBone, SkinnedQuad& quad)
{
    quad.mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    quad.mesh->SetVertices(positions, 4);
    quad.mesh->SetNormals(normals, 4);
    if (!quad.mesh->SetIndices(indices, 6, 0, kTopologyTriangles, 0))
        return false;
    quad.mesh->RecalculateBounds();
    Matrix4x4f binds[2];
    binds[0].MakeIdentity();
    binds[1].MakeIdentity();
    quad.mesh->SetBindposes(binds, 2);
    const BoneInfluence skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}},
                                   {{1, 0, 0, 0}, {0, 0, 0, 0}},
                                   {{1, 0, 0, 0}, {1, 0, 0, 0}},
                                   {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    if (!quad.mesh->SetBoneWeights(skin, 4))
        return false;

    // The vertices come out in the renderer's space, which its node's world matrix undoes: where the
    // renderer stands does not move the picture.
    quad.objects[0] = NewObject("Skinned", Vector3f(1, -1, 0), Quaternionf(0, 0, 0, 1), quad.transforms[0]);
    quad.objects[1] = NewObject("Bone0", Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), quad.transforms[1]);
    quad.objects[2] = NewObject("Bone1", Vector3f(0, 0, 0), secondBone, quad.transforms[2]);
    std::string error;
    quad.renderer = static_cast<SkinnedMeshRenderer*>(
        AddComponent(*quad.objects[0], g_SkinnedMeshRendererClassRecord.classID, nullptr, &error));
    if (quad.renderer == nullptr)
        return false;
    const int32_t bones[2] = {quad.transforms[1]->GetInstanceID(), quad.transforms[2]->GetInstanceID()};
    quad.renderer->SetBones(bones, 2);
    quad.renderer->SetMesh(quad.mesh);
    return true;
}

// The quad skinned by the frame's pass (or, visible only after it, by its own node) and its node
// drawn into a 64 x 64 target seeing -2 to 2 on both axes; the pixels read back.
void DrawSkinnedQuad(GfxDevice& device, const Quaternionf& secondBone, bool visibleForThePass,
                     std::vector<uint8_t>& pixels)
{
    SkinnedQuad quad;
    ASSERT_TRUE(MakeQuad(secondBone, quad));
    DeviceReadBack::SquareTarget target = DeviceReadBack::BeginTarget(device, kTargetTexture);
    SingleProgramPass program(device, TestCube::kGLSLProgramType, TestCube::kAbsNormalSource);
    Matrix4x4f projection;
    projection.MakeOrtho(-2, 2, -2, 2, 0.1f, 10.0f);
    Matrix4x4f view = Matrix4x4f::kIdentity;
    view.m_Data[10] = -1.0f;
    view.m_Data[14] = -3.0f;
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);

    // Last frame's cull found it: the frame's pass skins it on the geometry jobs. Otherwise the pass
    // leaves it alone and this frame's cull finds it.
    if (visibleForThePass)
        quad.renderer->OnBecameVisible();
    SkinnedMeshFrameUpdate();
    EXPECT_EQ(visibleForThePass, quad.renderer->GetPendingSkinningFence() != 0) << "the pass queued a geometry job";
    if (!visibleForThePass)
        quad.renderer->OnBecameVisible();

    RenderNodeQueue queue(kMemTempAlloc);
    const int index = queue.AddNode();
    RenderNodeRequest request = {quad.renderer, 0.0f, index, &queue.GetScratch()};
    EXPECT_EQ(index, quad.renderer->AddAsRenderNode(queue, request));
    if (index == queue.GetNodeCount() - 1 && queue.GetNode(index).kindWords[kRenderNodeDrawKindWord] != 0)
    {
        EXPECT_EQ(0u, quad.renderer->GetPendingSkinningFence()) << "the job ends before the draw";
        const uint32_t channels = (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal);
        const RenderNode& node = queue.GetNode(index);
        reinterpret_cast<RenderNodeDrawFunction>(node.kindWords[kRenderNodeDrawKindWord])(queue, index, &channels, 0);
    }
    else
        ADD_FAILURE() << "no drawable node";
    DeviceReadBack::Read(device, pixels);
    queue.Cleanup();

    program.Destroy(device);
    DeviceReadBack::EndTarget(device, target);
    quad.Destroy();
}
} // namespace skinneddisplay

class SkinnedMeshRendererDisplayTest : public CoreDeviceDisplayTest
{
protected:
    SkinnedMeshRendererDisplayTest() : CoreDeviceDisplayTest(true, false) {}

    void TearDown() override
    {
        DestroyGfxDevice();
        SetOpenGLDeviceFactory(nullptr);
        SetGfxDeviceClientFactory(nullptr);
        ResetGfxDeviceSelection();
        ParseCommandLine(0, nullptr);
        DeviceReadBack::MadeDevice() = nullptr;
        CoreDeviceDisplayTest::TearDown();
    }

    // The device made as the player makes it with the threading switch, the quad drawn at rest and
    // with its second bone turned, and the device destroyed again.
    void RunWithSwitch(const char* threadingSwitch, bool expectThreaded, std::vector<uint8_t>& rest,
                       std::vector<uint8_t>& turned, std::vector<uint8_t>& turnedLate)
    {
        if (!HasMasterGraphicsContext())
        {
            ASSERT_NE(nullptr, m_Surface.MakeCoreMaster(4, 5, true));
        }
        InstallVertexLayoutDeviceHooks();
        // The layouts outlive devices; their declarations came from the previous run's device.
        ClearDeclarationCaches(GetVertexLayoutRegistry());
        GfxDevice* created = CreateDeviceWithThreadingSwitch(threadingSwitch, &DeviceReadBack::MakeOpenGLDevice);
        ASSERT_NE(nullptr, created);
        GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(created);
        ASSERT_EQ(expectThreaded, client != nullptr && client->IsThreaded());
        ASSERT_NO_FATAL_FAILURE(skinneddisplay::DrawSkinnedQuad(*created, Quaternionf(0, 0, 0, 1), true, rest));
        const float half = std::sqrt(0.5f);
        ASSERT_NO_FATAL_FAILURE(skinneddisplay::DrawSkinnedQuad(*created, Quaternionf(0, 0, half, half), true, turned));
        ASSERT_NO_FATAL_FAILURE(
            skinneddisplay::DrawSkinnedQuad(*created, Quaternionf(0, 0, half, half), false, turnedLate));
        ClearDeclarationCaches(GetVertexLayoutRegistry());
        DestroyGfxDevice();
        DeviceReadBack::MadeDevice() = nullptr;
    }
};

TEST_F(SkinnedMeshRendererDisplayTest, TheTurnedSecondBoneCarriesTheQuadsTopEdgeDirectlyAndThroughTheRenderThread)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    std::vector<uint8_t> directRest, directTurned, directLate, threadedRest, threadedTurned, threadedLate;
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-direct", false, directRest, directTurned, directLate));
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-mt", true, threadedRest, threadedTurned, threadedLate));

    KeepTestPicture(directRest, "skinned-rest");
    KeepTestPicture(directTurned, "skinned-turned");
    KeepTestPicture(threadedTurned, "skinned-turned-threaded");
    KeepTestPicture(threadedLate, "skinned-late-threaded");

    // 16 pixels a unit, the origin at pixel (32, 32). At rest the quad covers (32..48, 32..48).
    // Turned, the top corners go to (-1, 1) and (-1, 0): the triangles (0,0) (1,0) (-1,1) and
    // (0,0) (-1,1) (-1,0); (-0.5, 0.25) is inside, (0.5, 0.75) is not.
    const std::array<uint8_t, 4> clear = {64, 128, 191, 255};
    const std::array<uint8_t, 4> facing = {0, 0, 255, 255};
    for (const std::vector<uint8_t>* rest : {&directRest, &threadedRest})
    {
        ASSERT_EQ(64u * 64u * 4u, rest->size());
        EXPECT_EQ(facing, DeviceReadBack::PixelAt(*rest, 40, 44)) << "the rest pose's top half";
        EXPECT_EQ(facing, DeviceReadBack::PixelAt(*rest, 40, 36));
        EXPECT_EQ(clear, DeviceReadBack::PixelAt(*rest, 24, 36)) << "nothing left of the origin at rest";
        EXPECT_EQ(clear, DeviceReadBack::PixelAt(*rest, 2, 2));
    }
    for (const std::vector<uint8_t>* turned : {&directTurned, &threadedTurned, &directLate, &threadedLate})
    {
        ASSERT_EQ(64u * 64u * 4u, turned->size());
        EXPECT_EQ(facing, DeviceReadBack::PixelAt(*turned, 24, 36)) << "the turned place";
        EXPECT_EQ(facing, DeviceReadBack::PixelAt(*turned, 36, 34)) << "the bottom edge stays on bone 0";
        EXPECT_EQ(clear, DeviceReadBack::PixelAt(*turned, 40, 44)) << "the rest place is left";
        EXPECT_EQ(clear, DeviceReadBack::PixelAt(*turned, 2, 2));
    }
    EXPECT_TRUE(threadedRest == directRest) << "through the render thread";
    EXPECT_TRUE(threadedTurned == directTurned);
    EXPECT_TRUE(directLate == directTurned) << "a renderer seen after the pass skins itself for its node";
    EXPECT_TRUE(threadedLate == threadedTurned);
}
