// Instanced runs of mesh render nodes on a device that keeps copies of the sheets it is handed:
// batches of the layout's maximum, draws split by mesh with growing base instances, sheets filled
// in groups of one block layout, LOD fade quantising, inverses and defaults, and a node whose mesh
// lost its buffers.
#include "Runtime/Camera/RenderQueue/InstancedNodeDrawing.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/GfxDevice/Testing/SheetArrays.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshBuffers.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace
{
const uint32_t kInstancedNodeChannels = 1;

void MakeInstancedTriangleMesh(Mesh& mesh, float x)
{
    const Vector3f positions[3] = {Vector3f(x, 0, 0), Vector3f(x + 1, 0, 0), Vector3f(x, 1, 0)};
    mesh.SetVertices(positions, 3);
    mesh.SetSubMeshCount(1, false);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kTopologyTriangles, 0));
    mesh.UpdateGPUBuffers();
}

// Keeps a copy of every sheet handed over (instance sheets are released right after) and the order
// of hand-overs and draws: 's' shared, 'c' copied, 'd' draw.
class InstanceRecordingDevice : public DrawRecordingDevice
{
public:
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override
    {
        shared.emplace_back(new ShaderPropertySheet(kMemShader, sheet));
        order.push_back('s');
    }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        const int index = sheet.Find(kShaderPropertyFloat, GetInstancingBaseInstanceName());
        baseInstances.push_back(index >= 0 ? sheet.GetFloatAt(index) : -1.0f);
        order.push_back('c');
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const void* channels) override
    {
        DrawRecordingDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        order.push_back('d');
    }

    std::vector<std::unique_ptr<ShaderPropertySheet>> shared;
    std::vector<float> baseInstances;
    std::string order;
};

class InstancedNodeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeFastPropertyNames();
        SetGfxDevice(&m_Device);
        m_Color = PropertyNameToIndex("_InstanceColor");
        m_Bend = PropertyNameToIndex("_InstanceBend");
        ASSERT_NO_FATAL_FAILURE(MakeInstancedTriangleMesh(*m_MeshA, 0));
        ASSERT_NO_FATAL_FAILURE(MakeInstancedTriangleMesh(*m_MeshB, 10));
    }
    void TearDown() override
    {
        m_Queue.ReleaseNodes();
        m_Queue.Cleanup();
        for (ShaderPropertySheet* sheet : m_Sheets)
            sheet->Release();
        m_MeshA.Destroy();
        m_MeshB.Destroy();
        m_Empty.Destroy();
        SetGfxDevice(nullptr);
    }

    // A layout of maximum M with the object-to-world array and the given per-instance properties.
    void SetLayout(uint32_t maximum, std::vector<InstancingProperty> perInstance, bool inverses = false,
                   bool lodFade = false)
    {
        m_Layout.Reset();
        m_Layout.maxInstanceCount = maximum;
        m_Layout.usesObjectToWorldArray = true;
        m_Layout.usesWorldToObjectArray = inverses;
        m_Layout.usesLODFadeArray = lodFade;
        m_Layout.perInstancePropertyCount = 1 + (inverses ? 1 : 0) + (lodFade ? 1 : 0);
        m_Layout.bytesPerInstance = 64 * (inverses ? 2 : 1) + (lodFade ? 4 : 0);
        std::sort(perInstance.begin(), perInstance.end(),
                  [](const InstancingProperty& a, const InstancingProperty& b) { return a.nameIndex < b.nameIndex; });
        for (const InstancingProperty& property : perInstance)
        {
            m_Layout.properties.push_back(property);
            ++m_Layout.perInstancePropertyCount;
            m_Layout.bytesPerInstance += InstancingLayout::GetElementBytes(property.kind);
        }
    }
    // A node of the mesh at x with the block (a reference taken) and its layout hash.
    int AddNode(Mesh& mesh, float x, ShaderPropertySheet* block = nullptr, uint32_t layoutHash = 0, float fade = 1.0f)
    {
        const int index = m_Queue.AddNode();
        RenderNode& node = m_Queue.GetNode(index);
        m_RenderData.emplace_back();
        MeshRenderData::Init(m_RenderData.back(), mesh, nullptr, 0, nullptr, nullptr);
        node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&m_RenderData.back());
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawMeshRenderNode);
        node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
        // The batching key the mesh renderers take from the mesh; test meshes get their own.
        node.kindData = &mesh == &*m_MeshA ? 1u : &mesh == &*m_MeshB ? 2u : 3u;
        node.block.worldMatrix = TranslationMatrix(x, 0, 0);
        node.block.customProperties = block;
        node.customPropertiesLayoutHash = layoutHash;
        node.lodFade = fade;
        if (block != nullptr)
            block->AddRef();
        m_Entries.push_back(RenderNodeBatchEntry{index, 0});
        return index;
    }
    ShaderPropertySheet* Block()
    {
        m_Sheets.push_back(ShaderPropertySheet::Create(kMemShader));
        return m_Sheets.back();
    }
    void Draw() { RenderNodesInstanced(m_Layout, m_Queue, m_Entries.data(), int(m_Entries.size()), &kInstancedNodeChannels); }
    // Per draw: (instance count, base instance).
    std::vector<std::pair<uint32_t, uint32_t>> Draws() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const RecordedDraw& draw : m_Device.draws)
            out.push_back({draw.ranges.at(0).instanceCount, draw.ranges.at(0).baseInstance});
        return out;
    }
    // Column 3's x of every matrix of an array.
    static std::vector<float> Translations(const std::vector<float>& matrices)
    {
        std::vector<float> out;
        for (size_t i = 12; i < matrices.size(); i += 16)
            out.push_back(matrices[i]);
        return out;
    }

    InstanceRecordingDevice m_Device;
    InstancingLayout m_Layout;
    RenderNodeQueue m_Queue{kMemTest};
    std::deque<MeshRenderData> m_RenderData;
    std::vector<RenderNodeBatchEntry> m_Entries;
    std::vector<ShaderPropertySheet*> m_Sheets;
    NewMesh m_MeshA;
    NewMesh m_MeshB;
    NewMesh m_Empty;
    int32_t m_Color = -1;
    int32_t m_Bend = -1;
};

TEST_F(InstancedNodeTest, SixHundredNodesOfOneMeshTakeThreeBatchesEachAfterItsOwnSheet)
{
    SetLayout(250, {});
    for (int i = 0; i < 600; ++i)
        AddNode(*m_MeshA, float(i));
    Draw();
    using Expected = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ((Expected{{250, 0}, {250, 0}, {100, 0}}), Draws());
    EXPECT_EQ("scdscdscd", m_Device.order);
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 0.5f}), m_Device.baseInstances);
    ASSERT_EQ(3u, m_Device.shared.size());
    const std::vector<float> third =
        Translations(SheetArrayFloats(*m_Device.shared[2], kShaderPropertyMatrix, GetInstancingObjectToWorldName()));
    ASSERT_EQ(100u, third.size()) << "the last batch's sheet holds only its own instances";
    EXPECT_EQ(500.0f, third.front());
    EXPECT_EQ(599.0f, third.back());
}

TEST_F(InstancedNodeTest, AlternatingMeshesShareOneSheetWithGrowingBaseInstances)
{
    SetLayout(250, {});
    AddNode(*m_MeshA, 0);
    AddNode(*m_MeshA, 1);
    AddNode(*m_MeshB, 2);
    AddNode(*m_MeshA, 3);
    Draw();
    using Expected = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ((Expected{{2, 0}, {1, 2}, {1, 3}}), Draws());
    EXPECT_EQ("scdcdcd", m_Device.order);
    EXPECT_EQ((std::vector<float>{0.5f, 2.5f, 3.5f}), m_Device.baseInstances);
    ASSERT_EQ(3u, m_Device.draws.size());
    EXPECT_EQ(m_MeshA->GetBuffers().indexBuffer, m_Device.draws[0].indexBuffer);
    EXPECT_EQ(m_MeshB->GetBuffers().indexBuffer, m_Device.draws[1].indexBuffer);
    EXPECT_EQ(m_MeshA->GetBuffers().indexBuffer, m_Device.draws[2].indexBuffer);
    ASSERT_EQ(1u, m_Device.shared.size());
    EXPECT_EQ((std::vector<float>{0, 1, 2, 3}),
              Translations(SheetArrayFloats(*m_Device.shared[0], kShaderPropertyMatrix, GetInstancingObjectToWorldName())));
}

TEST_F(InstancedNodeTest, BlocksOfTwoLayoutsStayOneDrawAndFillTheSheetInTwoGroups)
{
    SetLayout(250, {{m_Color, kInstancingPropertyVector}, {m_Bend, kInstancingPropertyFloat}});
    ShaderPropertySheet material(kMemShader);
    const float materialColor[4] = {9, 9, 9, 9};
    material.SetVector(m_Color, materialColor);
    m_Layout.materialProperties = &material;

    // Two nodes whose blocks hold a colour, then two whose blocks hold only a bend.
    for (int i = 0; i < 2; ++i)
    {
        ShaderPropertySheet* block = Block();
        const float color[4] = {float(i), 0, 0, 1};
        block->SetVector(m_Color, color);
        AddNode(*m_MeshA, float(i), block, 0x11);
    }
    for (int i = 0; i < 2; ++i)
    {
        ShaderPropertySheet* block = Block();
        block->SetFloat(m_Bend, 5.0f + float(i));
        block->SetFloat(PropertyNameToIndex("_Unrelated"), 1.0f);
        AddNode(*m_MeshA, float(i + 2), block, 0x22);
    }
    Draw();
    using Expected = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ((Expected{{4, 0}}), Draws());
    ASSERT_EQ(1u, m_Device.shared.size());
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 1, 0, 0, 1, 9, 9, 9, 9, 9, 9, 9, 9}),
              SheetArrayFloats(*m_Device.shared[0], kShaderPropertyVector, m_Color))
        << "the second group lacks the colour and takes the material's";
    EXPECT_EQ((std::vector<float>{0, 0, 5, 6}), SheetArrayFloats(*m_Device.shared[0], kShaderPropertyFloat, m_Bend))
        << "a value neither the first group's blocks nor the material hold is zero";
}

TEST_F(InstancedNodeTest, FadesAreQuantisedAndInversesFollowTheMatricesAndAnUndefinedMatrixIsZero)
{
    const int32_t warp = PropertyNameToIndex("_InstanceWarp");
    SetLayout(250, {{warp, kInstancingPropertyMatrix}}, true, true);
    const float fades[] = {0.5f, 0.99f, 1.0f, -0.25f};
    for (int i = 0; i < 4; ++i)
        AddNode(*m_MeshA, float(i + 1), nullptr, 0, fades[i]);
    m_Queue.GetNode(m_Entries[1].nodeIndex).block.transformType = kOddNegativeScaleTransform;
    Draw();
    ASSERT_EQ(1u, m_Device.shared.size());
    const ShaderPropertySheet& sheet = *m_Device.shared[0];
    EXPECT_EQ((std::vector<float>{0.5f, 0.9375f, 0.9375f, 0.25f}),
              SheetArrayFloats(sheet, kShaderPropertyFloat, GetInstancingLODFadeName()));
    EXPECT_EQ((std::vector<float>{-1, -2, -3, -4}),
              Translations(SheetArrayFloats(sheet, kShaderPropertyMatrix, GetInstancingWorldToObjectName())));
    EXPECT_EQ(std::vector<float>(64, 0.0f), SheetArrayFloats(sheet, kShaderPropertyMatrix, warp));
    EXPECT_EQ((std::vector<bool>{false}), m_Device.backfaceModes) << "the first node's winding holds for the run";
}

TEST_F(InstancedNodeTest, ANodeWithoutBuffersDrawsNothingAndTheRunGoesOn)
{
    SetLayout(250, {});
    AddNode(*m_MeshA, 0);
    AddNode(*m_Empty, 1);
    AddNode(*m_MeshB, 2);
    Draw();
    using Expected = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ((Expected{{1, 0}, {1, 2}}), Draws());
    EXPECT_EQ((std::vector<float>{0.5f, 2.5f}), m_Device.baseInstances);
    ASSERT_EQ(1u, m_Device.shared.size());
    EXPECT_EQ(3u, SheetArrayFloats(*m_Device.shared[0], kShaderPropertyMatrix, GetInstancingObjectToWorldName()).size() / 16);
}

TEST_F(InstancedNodeTest, AMeshRunWithALayoutDrawsInstancedAndWithoutOneNodeByNode)
{
    SetLayout(250, {});
    for (int i = 0; i < 3; ++i)
        AddNode(*m_MeshA, float(i));
    RenderNodeBatch batch{m_Entries.data(), int32_t(m_Entries.size())};
    RenderMeshNodeBatch(m_Queue, batch, &kInstancedNodeChannels);
    EXPECT_EQ(3u, m_Device.draws.size());
    EXPECT_EQ(0u, m_Device.draws[0].ranges[0].instanceCount);

    m_Device.draws.clear();
    batch.instancing = &m_Layout;
    RenderMeshNodeBatch(m_Queue, batch, &kInstancedNodeChannels);
    using Expected = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ((Expected{{3, 0}}), Draws());

    m_Device.draws.clear();
    m_Layout.maxInstanceCount = 0;
    RenderMeshNodeBatch(m_Queue, batch, &kInstancedNodeChannels);
    EXPECT_EQ(3u, m_Device.draws.size()) << "a layout that cannot instance draws node by node";
}
} // namespace
