// A projector node's draw: every receiver once for each pass of the material's first sub-shader and
// each of its material slots (pass-major), slots whose shader ignores projectors left out, submeshes
// held to the receiver's range, and the projector matrices set for each receiver.
#include "Runtime/Effects/Projector.h"

#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace
{
using namespace ParsedShaderTesting;

std::vector<std::pair<int, int>>& ReceiverDraws()
{
    static std::vector<std::pair<int, int>> draws;
    return draws;
}

void RecordReceiverDraw(RenderNodeQueue&, int nodeIndex, const uint32_t*, int subMesh)
{
    ReceiverDraws().emplace_back(nodeIndex, subMesh);
}

class ProjectorDrawTest : public ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        ParsedShaderFixture::SetUp();
        m_OwnsPassContext = GetDefaultShaderPassContext() == nullptr;
        if (m_OwnsPassContext)
            CreateShaderPassContext(false);
        ReceiverDraws().clear();
    }
    void TearDown() override
    {
        m_Queue.Cleanup();
        for (Material* material : m_Materials)
            DestroyObjectNow(material);
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        ParsedShaderFixture::TearDown();
    }
    Material* NewMaterial(Shader* shader)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        m_Materials.push_back(material);
        return material;
    }
    // A receiver node drawing through the recorder, with one slot per material.
    void AddReceiver(const std::vector<Material*>& slots, int subMeshCount, int firstSubMesh, const Vector3f& position)
    {
        const int index = m_Queue.AddNode();
        RenderNode& node = m_Queue.GetNode(index);
        memset(static_cast<void*>(&node), 0, sizeof(node));
        node.nodeKind = kRenderNodeKindRenderer;
        node.block.worldMatrix.MakeTranslation(position);
        node.block.staticBatchSubMeshCount = static_cast<uint16_t>(subMeshCount);
        node.block.staticBatchFirstSubMesh = static_cast<uint16_t>(firstSubMesh);
        m_Slots.emplace_back(slots.size());
        for (size_t s = 0; s < slots.size(); ++s)
            // The queue drops the node's references when it is released.
            m_Slots.back()[s] = RenderNodeMaterial{slots[s]->AcquireSharedMaterialData(), -1};
        node.materials = m_Slots.back().data();
        node.materialCount = static_cast<int32_t>(slots.size());
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordReceiverDraw);
        m_Receivers.push_back(index);
    }

    RenderNodeQueue m_Queue{kMemTempJobAlloc};
    std::vector<Material*> m_Materials;
    std::vector<std::vector<RenderNodeMaterial>> m_Slots;
    std::vector<int32_t> m_Receivers;
    bool m_OwnsPassContext = false;
};

TEST_F(ProjectorDrawTest, EachReceiverIsDrawnPerPassThenPerSlotSkippingSlotsThatIgnoreProjectors)
{
    Shader* projected = LoadShader("Projected", {StoredSubShader({StoredPass("A", "Always"), StoredPass("B", "Always")})});
    SerializedSubShader ignoring = StoredSubShader({StoredPass("C", "Always")});
    ignoring.m_Tags.tags[kTagIgnoreProjector] = kTagTrue;
    Shader* ignoringShader = LoadShader("Ignoring", {ignoring});
    Shader* plainShader = LoadShader("Plain", {StoredSubShader({StoredPass("D", "Always")})});
    ASSERT_NE(nullptr, ignoringShader->GetParsedShader());
    ASSERT_EQ(1, ignoringShader->GetParsedShader()->ignoreProjector);
    Material* projector = NewMaterial(projected);
    Material* plain = NewMaterial(plainShader);
    Material* ignores = NewMaterial(ignoringShader);

    // Three slots over one submesh starting at 2; then a receiver whose second slot ignores projectors.
    AddReceiver({plain, plain, plain}, 1, 2, Vector3f(1, 0, 0));
    AddReceiver({plain, ignores}, 0, 0, Vector3f(0, 4, 0));

    ProjectorNodeData data = {};
    data.materialData = projector->GetSharedMaterialData();
    data.projectorMatrix.MakeTranslation(Vector3f(0, 0, 7));
    data.distanceMatrix = Matrix4x4f::kIdentity;
    data.clipMatrix = Matrix4x4f::kIdentity;
    data.material = projector;
    data.passCount = 2;
    data.receiverCount = static_cast<int32_t>(m_Receivers.size());
    data.receivers = m_Receivers.data();
    const int nodeIndex = m_Queue.AddNode();
    RenderNode& node = m_Queue.GetNode(nodeIndex);
    memset(static_cast<void*>(&node), 0, sizeof(node));
    node.nodeKind = kRenderNodeKindCustom;
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&data);

    Projector::DrawNode(m_Queue, nodeIndex, nullptr, 0);

    const std::vector<std::pair<int, int>> expected = {{0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2},
                                                       {1, 0}, {1, 0}};
    EXPECT_EQ(expected, ReceiverDraws());
    // The last receiver's matrices stay set: the projector matrix times its world matrix.
    const Matrix4x4f& projectorSlot = device.GetBuiltinMatrix(kBuiltinMatrixProjector);
    EXPECT_EQ(4.0f, projectorSlot.Get(1, 3));
    EXPECT_EQ(7.0f, projectorSlot.Get(2, 3));
    EXPECT_EQ(4.0f, device.GetBuiltinMatrix(kBuiltinMatrixProjectorClip).Get(1, 3));
    EXPECT_EQ(4.0f, device.GetBuiltinMatrix(kBuiltinMatrixProjectorDistance).Get(1, 3));
}
} // namespace
