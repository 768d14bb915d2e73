// 200 small cubes drawn through the batch renderer on the OpenGL device under the private X server,
// made as the player makes it, directly and through the render thread ("-force-gfx-mt"): with a
// stored test shader whose pass has an instancing variant, the run is drawn instanced (one draw, the
// variant's array holding 250 instances), one draw a node with instancing off, and batched
// dynamically into one draw. The cubes stand on whole units and the projection scales by powers of
// two, so every path computes the same positions and all six pictures hold the same bytes.
//
// Compiled on its own: Xlib's macros break the other test files.

// GoogleTest (through the Xvfb environment) comes before Xlib.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"
#include "Runtime/GfxDevice/Threaded/Testing/PlayerDeviceCreation.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/RenderQueue/BatchRenderer.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tools/ShaderWriter/ProgramDataWriter.h"
#include "Tools/ShaderWriter/StoredShader.h"

// Xlib's headers last.
#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/GfxDevice/opengles/Testing/DeviceReadBack.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr TextureID kTargetTexture = 0x7A61;
constexpr int kCubes = 200;
constexpr int kInstanceArraySize = 250;
constexpr int32_t kGLSLProgramType = 6;
constexpr uint32_t kOpenGLCorePlatform = 15;
constexpr uint32_t kPositionChannel = 0;
constexpr int kVertexStage = 1;
constexpr int kFragmentStage = 2;

// The two variants differ only in where the object-to-world matrix comes from: the per-object
// built-in, or the instance's element of the per-draw array.
const char* const kPlainHead = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4zanth_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4zanth_MatrixVP[4];
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
    const int base = 0;
#define OBJECT_TO_WORLD hlslcc_mtx4x4zanth_ObjectToWorld
)";

const char* const kInstancedHead = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4zanth_MatrixVP[4];
uniform float zanth_BaseInstanceID;
layout(std140) uniform ZanthInstancing_PerDraw0 {
    vec4 hlslcc_mtx4x4zanth_ObjectToWorldArray[1000];
};
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
    int base = (gl_InstanceID + int(zanth_BaseInstanceID)) * 4;
#define OBJECT_TO_WORLD hlslcc_mtx4x4zanth_ObjectToWorldArray
)";

const char* const kSharedTail = R"(    vec4 world = OBJECT_TO_WORLD[base] * in_POSITION0.xxxx + OBJECT_TO_WORLD[base + 1] * in_POSITION0.yyyy
        + OBJECT_TO_WORLD[base + 2] * in_POSITION0.zzzz + OBJECT_TO_WORLD[base + 3];
    gl_Position = hlslcc_mtx4x4zanth_MatrixVP[0] * world.xxxx + hlslcc_mtx4x4zanth_MatrixVP[1] * world.yyyy
        + hlslcc_mtx4x4zanth_MatrixVP[2] * world.zzzz + hlslcc_mtx4x4zanth_MatrixVP[3] * world.wwww;
}
#endif
#ifdef FRAGMENT
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(1.0, 0.5, 0.0, 1.0);
}
#endif
)";

std::vector<uint8_t> CubeBlob(bool instanced)
{
    SubProgramBlobDescription blob;
    blob.programType = kGLSLProgramType;
    blob.code = std::string(instanced ? kInstancedHead : kPlainHead) + kSharedTail;
    SubProgramBlobConstantBuffer globals;
    globals.name = "$Globals";
    if (instanced)
    {
        blob.keywords.push_back("INSTANCING_ON");
        globals.parameters.push_back(SubProgramBlobParameter{"zanth_MatrixVP", 0, 4, 4, true, 0, 0});
        globals.parameters.push_back(SubProgramBlobParameter{"zanth_BaseInstanceID", 0, 1, 1, false, 0, 4});
        blob.constantBuffers.push_back(globals);
        SubProgramBlobConstantBuffer perDraw;
        perDraw.name = "ZanthInstancing_PerDraw0";
        perDraw.size = 64 * kInstanceArraySize;
        perDraw.parameters.push_back(
            SubProgramBlobParameter{"zanth_ObjectToWorldArray", 0, 4, 4, true, kInstanceArraySize, 0});
        blob.constantBuffers.push_back(perDraw);
    }
    else
    {
        globals.parameters.push_back(SubProgramBlobParameter{"zanth_ObjectToWorld", 0, 4, 4, true, 0, 0});
        globals.parameters.push_back(SubProgramBlobParameter{"zanth_MatrixVP", 0, 4, 4, true, 0, 4});
        blob.constantBuffers.push_back(globals);
    }
    blob.channels.emplace_back(kPositionChannel, kPositionChannel);
    return WriteSubProgramBlob(blob);
}

// One forward base pass over positions with its plain and "INSTANCING_ON" variants.
StoredShader MakeInstancedCubeShader()
{
    StoredShader shader;
    shader.name.assign("Test/InstancedCube");
    shader.form.m_Name.assign("Test/InstancedCube");
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_Type = kSerializedPassNormal;
    pass.m_HasInstancingVariant = true;
    pass.m_State.zTest = SerializedShaderFloatValue(4);
    pass.m_State.zWrite = SerializedShaderFloatValue(1);
    pass.m_State.culling = SerializedShaderFloatValue(0);
    for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
        op->comp = SerializedShaderFloatValue(8);
    pass.m_State.stencilReadMask = SerializedShaderFloatValue(255);
    pass.m_State.stencilWriteMask = SerializedShaderFloatValue(255);
    pass.m_State.m_Tags.tags[kTagLightMode] = ShaderTagNameToID("ForwardBase");
    pass.m_State.m_Name.assign("FORWARD");
    pass.m_ProgramMask = (1u << kVertexStage) | (1u << kFragmentStage);
    for (int stage : {kVertexStage, kFragmentStage})
    {
        for (uint32_t variant = 0; variant < 2; ++variant)
        {
            SerializedSubProgram& subProgram = pass.m_Programs[stage].m_SubPrograms.emplace_back();
            subProgram.m_BlobIndex = variant;
            subProgram.m_GpuProgramType = kGLSLProgramType;
            subProgram.m_Channels.Bind(static_cast<int32_t>(kPositionChannel), static_cast<int32_t>(kPositionChannel));
            if (variant == 1)
                subProgram.m_KeywordSet.Enable(kKeywordInstancingOn);
        }
    }
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData({CubeBlob(false), CubeBlob(true)}));
    return shader;
}

// The stored shader written and read back as a loaded asset on the current device; null when the
// bytes did not write or read back whole.
Shader* LoadStoredShader(StoredShader& stored)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    stored.Transfer(writer);
    if (!writer.GetCachedWriter().CompleteWriting())
        return nullptr;
    Shader* shader =
        static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (ReadInByteOrder(*shader, false, bytes, kMemTempAlloc) != bytes.size())
        return nullptr;
    shader->AfterLoadThreaded();
    shader->AfterLoad(0);
    return shader;
}

// A cube of side 0.5 about the origin, its data kept readable for dynamic batching.
void MakeSmallCube(Mesh& mesh)
{
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-0.25f, 0.25f})
        {
            const uint32_t first = static_cast<uint32_t>(positions.size());
            for (int corner = 0; corner < 4; ++corner)
            {
                float v[3];
                v[axis] = side;
                v[(axis + 1) % 3] = (corner & 1) != 0 ? 0.25f : -0.25f;
                v[(axis + 2) % 3] = (corner & 2) != 0 ? 0.25f : -0.25f;
                positions.push_back(Vector3f(v[0], v[1], v[2]));
            }
            for (uint32_t i : {0u, 1u, 3u, 0u, 3u, 2u})
                indices.push_back(first + i);
        }
    mesh.SetVertices(positions.data(), static_cast<int>(positions.size()));
    mesh.SetIndices(indices.data(), static_cast<int>(indices.size()), 0, kTopologyTriangles, 0);
    mesh.RecalculateBounds();
    mesh.UpdateGPUBuffers();
}

enum class CubeDrawing
{
    kInstanced,
    kOneByOne,
    kDynamicBatching,
};

struct CubePicture
{
    std::vector<uint8_t> pixels;
    int drawCalls = -1;
    bool layoutAllowsTheRun = false;
};

// The frame's draw calls as the player reads its statistics: the render timer runs from the end of
// the client's frame to the end of the render thread's, and the counters come back to the client.
// A threaded client answers with the snapshot its render thread took at the previous
// synchronisation, so a second one, after the render thread has caught up, brings this frame's.
int DrawCallsOfFrame(GfxDevice& device, const std::function<void()>& frame)
{
    device.BeginFrameStats();
    device.EndClientFrameStats();
    frame();
    device.EndRenderFrameStats();
    device.SynchronizeStats();
    device.FinishRendering();
    device.SynchronizeStats();
    return device.GetFrameStats().counters[kGfxStatsDrawCalls];
}

// The 200 cubes on whole units from (-10, -5) to (9, 4), seen from +z through a projection of
// -16..16 by -8..8, drawn through the batch renderer with the shader's pass.
void DrawCubes(GfxDevice& device, Shader& shader, CubeDrawing drawing, CubePicture& picture)
{
    NewMesh cube;
    MakeSmallCube(*cube);
    std::vector<MeshRenderData> renderData(kCubes);
    RenderNodeQueue queue(kMemTest);
    for (int i = 0; i < kCubes; ++i)
    {
        const int index = queue.AddNode();
        RenderNode& node = queue.GetNode(index);
        MeshRenderData::Init(renderData[i], *cube, nullptr, 0, nullptr, nullptr);
        node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&renderData[i]);
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawMeshRenderNode);
        node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&RenderMeshNodeBatch);
        node.kindWords[kRenderNodeBatchFlagsKindWord] = 1;
        node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
        node.kindData = cube->GetMeshId();
        node.block.rendererType = 1;
        node.block.worldMatrix = TranslationMatrix(float(i % 20 - 10), float(i / 20 - 5), 0.0f);
    }

    DeviceReadBack::Size() = 128;
    DeviceReadBack::SquareTarget target = DeviceReadBack::BeginTarget(device, kTargetTexture);
    Matrix4x4f projection;
    projection.MakeOrtho(-16, 16, -8, 8, 0.5f, 8.0f);
    Matrix4x4f view = Matrix4x4f::kIdentity;
    view.m_Data[10] = -1.0f;
    view.m_Data[14] = -4.0f;
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);

    Material* material = Material::CreateMaterial(&shader, 0);
    material->GetProperties();
    ShaderPassContext state(false);
    BatchRenderer batch;
    batch.Init(queue, drawing == CubeDrawing::kDynamicBatching, drawing == CubeDrawing::kInstanced);
    const uint32_t instancingAllowed = 2;
    picture.drawCalls = DrawCallsOfFrame(device, [&] {
        batch.ApplyPass(state, material->GetSharedMaterialData(), &shader,
                        shader.GetParsedShader()->GetSubShader(0).GetPass(0), 0,
                        drawing == CubeDrawing::kInstanced ? instancingAllowed : 0, false, nullptr);
        const InstancingLayout* layout = batch.GetInstancingLayout();
        picture.layoutAllowsTheRun = layout != nullptr && layout->maxInstanceCount >= static_cast<uint32_t>(kCubes);
        for (int i = 0; i < kCubes; ++i)
            batch.Add(BatchItem{i, 0});
        batch.Flush();
    });
    DeviceReadBack::Read(device, picture.pixels);

    state.globalKeywords.Disable(kKeywordInstancingOn);
    DestroyObjectNow(material);
    DeviceReadBack::EndTarget(device, target);
    queue.Cleanup();
    cube.Destroy();
}
} // namespace

class BatchedDrawingDisplayTest : public CoreDeviceDisplayTest
{
protected:
    BatchedDrawingDisplayTest() : CoreDeviceDisplayTest(true, false) {}

    // The OpenGL device writes its capabilities, and the textures copy theirs from them, for the
    // process: the tests on recording devices after these expect the ones they found.
    void SetUp() override
    {
        m_SavedCaps = *GetGraphicsCaps();
        m_SavedTextureCaps = GetTextureDeviceCaps();
        CoreDeviceDisplayTest::SetUp();
    }
    void TearDown() override
    {
        DestroyGfxDevice();
        SetOpenGLDeviceFactory(nullptr);
        SetGfxDeviceClientFactory(nullptr);
        ResetGfxDeviceSelection();
        ParseCommandLine(0, nullptr);
        DeviceReadBack::MadeDevice() = nullptr;
        DeviceReadBack::Size() = 64;
        CoreDeviceDisplayTest::TearDown();
        *GetGraphicsCaps() = m_SavedCaps;
        GetTextureDeviceCaps() = m_SavedTextureCaps;
    }

    void RunWithSwitch(const char* threadingSwitch, bool expectThreaded, CubePicture (&pictures)[3])
    {
        if (!HasMasterGraphicsContext())
        {
            ASSERT_NE(nullptr, m_Surface.MakeCoreMaster(4, 5, true));
        }
        InstallVertexLayoutDeviceHooks();
        ClearDeclarationCaches(GetVertexLayoutRegistry());
        GfxDevice* created = CreateDeviceWithThreadingSwitch(threadingSwitch, &DeviceReadBack::MakeOpenGLDevice);
        ASSERT_NE(nullptr, created);
        GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(created);
        ASSERT_EQ(expectThreaded, client != nullptr && client->IsThreaded());
        ASSERT_TRUE(GetGraphicsCaps()->hasInstancing);
        StoredShader stored = MakeInstancedCubeShader();
        Shader* shader = LoadStoredShader(stored);
        ASSERT_NE(nullptr, shader);
        ASSERT_TRUE(shader->IsSupported());
        const CubeDrawing drawings[3] = {CubeDrawing::kInstanced, CubeDrawing::kOneByOne, CubeDrawing::kDynamicBatching};
        for (int i = 0; i < 3; ++i)
            DrawCubes(*created, *shader, drawings[i], pictures[i]);
        DestroyObjectNow(shader);
        ClearDeclarationCaches(GetVertexLayoutRegistry());
        DestroyGfxDevice();
        DeviceReadBack::MadeDevice() = nullptr;
    }

    GraphicsCaps m_SavedCaps;
    TextureDeviceCaps m_SavedTextureCaps;
};

TEST_F(BatchedDrawingDisplayTest, InstancedOneByOneAndDynamicallyBatchedCubesGiveTheSameBytesDirectlyAndThreaded)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    CubePicture direct[3], threaded[3];
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-direct", false, direct));
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-mt", true, threaded));
    KeepTestPicture(direct[0].pixels, "cubes-instanced");
    KeepTestPicture(threaded[2].pixels, "cubes-dynamic-threaded");

    const char* const names[3] = {"instanced", "one by one", "dynamically batched"};
    const int expectedDraws[3] = {1, kCubes, 1};
    const std::array<uint8_t, 4> clear = {64, 128, 191, 255};
    const std::array<uint8_t, 4> orange = {255, 128, 0, 255};
    for (const CubePicture* run : {direct, threaded})
    {
        const char* mode = run == direct ? "direct" : "threaded";
        EXPECT_TRUE(run[0].layoutAllowsTheRun) << mode;
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_EQ(128u * 128u * 4u, run[i].pixels.size()) << mode << " " << names[i];
            EXPECT_EQ(expectedDraws[i], run[i].drawCalls) << mode << " " << names[i];
            // 4 pixels a unit across and 8 up, the origin at (64, 64): cube 0 at (-10, -5) covers
            // x 23..25 and y 22..26, cube 199 at (9, 4) is centred on (100, 96), and x 26 lies
            // between the columns.
            EXPECT_EQ(orange, DeviceReadBack::PixelAt(run[i].pixels, 24, 24)) << mode << " " << names[i];
            EXPECT_EQ(orange, DeviceReadBack::PixelAt(run[i].pixels, 100, 96)) << mode << " " << names[i];
            EXPECT_EQ(clear, DeviceReadBack::PixelAt(run[i].pixels, 26, 24)) << mode << " " << names[i];
            EXPECT_EQ(clear, DeviceReadBack::PixelAt(run[i].pixels, 2, 2)) << mode << " " << names[i];
            EXPECT_TRUE(run[i].pixels == direct[0].pixels) << mode << " " << names[i] << ": the same bytes";
        }
    }
}
