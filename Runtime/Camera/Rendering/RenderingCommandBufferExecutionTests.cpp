// Command buffers run on a recording device over shaders built in memory: unknown commands,
// missing targets, pass choice, built-in parameters, what a run restores; and the event lists that
// run them.
#include "Runtime/Camera/Rendering/RenderingCommandBufferExecution.h"

#include "Runtime/Camera/CommandBuffers/CommandBufferEventLists.h"
#include "Runtime/Camera/CommandBuffers/Testing/CommandBufferTestSupport.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace CommandBufferTestSupport;
using namespace ParsedShaderTesting;

const bool g_CommandBufferTextureClasses = (AddCoreClassHookInstallerForTests(&InstallTextureClassHooks), true);

class CommandBufferRunTest : public ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        ParsedShaderFixture::SetUp();
        GetTextureDeviceCaps().maxTextureSize = 4096;
        GetTextureDeviceCaps().maxRenderTextureSize = 4096;
        GetGraphicsCaps()->maxTextureSize = 4096;
        GetGraphicsCaps()->maxRenderTextureSize = 4096;
        CreateLogMessageOnceSet();
        // The active render texture is the owner of the bound surface, found only through the map.
        if (GetRenderSurfaceOwnerBucketCount() == 0)
        {
            InitRenderSurfaceOwnerMap();
            m_OwnsSurfaceMap = true;
        }
        if (GetTempRenderTexturePool() == nullptr)
        {
            CreateTempRenderTexturePool();
            m_OwnsPool = true;
        }
        missing.Init("_Missing");
        temporary.Init("_CommandTemporary");
    }
    void TearDown() override
    {
        RenderSurfaceBase* backBuffer = nullptr;
        SetRenderTargets(1, &backBuffer, nullptr, nullptr, 0, -1, 0, 0);
        m_Queue.Cleanup();
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        if (m_OwnsPool)
        {
            GetTempRenderTexturePool()->DestroyAll();
            DestroyTempRenderTexturePool();
        }
        if (m_OwnsSurfaceMap)
            CleanupRenderSurfaceOwnerMap();
        DestroyLogMessageOnceSet();
        ParsedShaderFixture::TearDown();
    }
    Material* NewMaterial(const char* name, int passes)
    {
        SerializedSubShader subShader;
        for (int i = 0; i < passes; ++i)
            subShader.m_Passes.push_back(StoredPass(i == 0 ? "First" : "Next", nullptr));
        Shader* shader = NewShader();
        PrepareStored(*shader, name, {subShader}, "");
        shader->AfterLoadThreaded();
        shader->AfterLoad(0);
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        return material;
    }
    // One pass whose vertex program declares the instance matrices in a per-instance buffer of
    // `instances` elements (none for 0).
    Material* NewInstancedMaterial(const char* name, int instances)
    {
        SerializedPass pass = StoredPass("Instanced", nullptr);
        if (instances > 0)
        {
            ConstantBuffer buffer;
            buffer.m_Name.assign("ZanthInstancing_Props");
            buffer.m_Size = 64 * instances;
            MatrixParameter matrices;
            matrices.m_Name.assign("zanth_ObjectToWorldArray");
            matrices.m_ArraySize = instances;
            matrices.m_RowCount = 4;
            buffer.m_MatrixParams.push_back(matrices);
            pass.m_Programs[1].m_SubPrograms[0].m_ConstantBuffers.push_back(buffer);
        }
        SerializedSubShader subShader;
        subShader.m_Passes.push_back(pass);
        Shader* shader = NewShader();
        PrepareStored(*shader, name, {subShader}, "");
        shader->AfterLoadThreaded();
        shader->AfterLoad(0);
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        return material;
    }
    RenderTexture* NewRenderTexture(int width, int height)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        texture->SetWidth(width);
        texture->SetHeight(height);
        m_Objects.push_back(texture);
        return texture;
    }
    Mesh* NewMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Objects.push_back(mesh);
        return mesh;
    }
    void Run(RenderingCommandBuffer& buffer)
    {
        PrepareCommandBuffer(buffer, m_Context, m_Queue);
        ExecuteCommandBuffer(buffer, m_Context, m_Queue);
        buffer.ReleaseExecutionResources();
        m_Queue.Cleanup();
    }
    int SetPassCalls() const
    {
        int count = 0;
        for (const std::string& call : device.calls)
            count += call == "set pass";
        return count;
    }

    ShaderPassContext m_Context{false};
    RenderNodeQueue m_Queue{kMemTempAlloc};
    FastPropertyName missing;
    FastPropertyName temporary;
    std::vector<Object*> m_Objects;
    bool m_OwnsPool = false;
    bool m_OwnsSurfaceMap = false;
};

// Runs of one kind are walked by a remembered step; an 8-aligned record's padding changes with the
// position its number starts at, so every command of a run must still be read where it lies.
TEST_F(CommandBufferRunTest, RunsOfOneKindAreReadWhereverTheirPaddingFalls)
{
    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    for (int lead = 0; lead < 2; ++lead)
    {
        buffer->Clear();
        // A float record is 8 bytes: with one in front, the first event's number is not 8-aligned.
        if (lead == 1)
            buffer->SetGlobalFloat(4, 1.0f);
        for (int id = 1; id <= 4; ++id)
            buffer->IssuePluginEvent(&RecordPluginEvent, id);
        for (int name = 5; name <= 7; ++name)
            buffer->SetGlobalVector(name, Vector4f(static_cast<float>(name), 0.0f, 0.0f, 0.0f));
        buffer->IssuePluginEvent(&RecordPluginEvent, 9);
        g_PluginEventIds.clear();
        Run(*buffer);
        EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 9}), g_PluginEventIds) << lead;
        for (int name = 5; name <= 7; ++name)
        {
            const int index = m_Context.globalProperties.Find(kShaderPropertyVector, name);
            ASSERT_GE(index, 0) << name;
            float value[4];
            m_Context.globalProperties.GetVectorAt(index, value);
            EXPECT_EQ(static_cast<float>(name), value[0]) << name;
        }
    }
}

// A run of one kind is measured before its records are read: it stops at a command of another
// kind, and at a last command of its own kind that the stream cuts short, which is never read.
TEST_F(CommandBufferRunTest, ARunStopsAtAnotherKindAndAtACommandCutShort)
{
    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    for (int name = 5; name <= 7; ++name)
        buffer->SetGlobalVector(name, Vector4f(static_cast<float>(name), 0.0f, 0.0f, 0.0f));
    buffer->IssuePluginEvent(&RecordPluginEvent, 3);
    buffer->SetGlobalVector(8, Vector4f(8.0f, 0.0f, 0.0f, 0.0f));
    // Another vector whose record lacks its last value.
    const int32_t number = kRenderCommandSetGlobalVector;
    RenderCommandSetGlobalVector cut = {9, {9.0f, 9.0f, 9.0f, 9.0f}};
    buffer->AppendRaw(&number, sizeof(number));
    buffer->AppendRaw(&cut, sizeof(cut) - sizeof(float));

    g_PluginEventIds.clear();
    Run(*buffer);
    EXPECT_EQ((std::vector<int>{3}), g_PluginEventIds);
    for (int name = 5; name <= 8; ++name)
    {
        const int index = m_Context.globalProperties.Find(kShaderPropertyVector, name);
        ASSERT_GE(index, 0) << name;
        float value[4];
        m_Context.globalProperties.GetVectorAt(index, value);
        EXPECT_EQ(static_cast<float>(name), value[0]) << name;
    }
    EXPECT_EQ(-1, m_Context.globalProperties.Find(kShaderPropertyVector, 9));
}

TEST_F(CommandBufferRunTest, AnUnknownCommandIsReportedOnceAndTheTargetsComeBack)
{
    RenderTexture* texture = NewRenderTexture(32, 32);
    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    buffer->SetRenderTarget(TextureTarget(*texture), 0, -1, 0);
    buffer->ClearRenderTarget(1, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    const int32_t unknown = 99;
    buffer->AppendRaw(&unknown, sizeof(unknown));
    buffer->SetGlobalFloat(4, 1.0f);

    LogCapture log;
    Run(*buffer);
    Run(*buffer);
    EXPECT_EQ(1, log.Count("Unknown RenderingCommandBuffer command: 99 (previous command: 8) in Unnamed command buffer"));
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    // The rest of the stream is not read.
    EXPECT_EQ(-1, m_Context.globalProperties.Find(kShaderPropertyFloat, 4));
}

TEST_F(CommandBufferRunTest, MissingTargetsWarnOnceAndTheCameraTargetMeansTheBackBuffer)
{
    struct Case
    {
        RenderTargetSpec target;
        const char* warning;
    };
    const Case cases[] = {
        {NamedTarget(missing.index),
         "CommandBuffer: temporary render texture _Missing not found while executing Unnamed command buffer "
         "(SetRenderTarget)"},
        {BuiltinTarget(3),
         "CommandBuffer: built-in render texture type 3 not found while executing Unnamed command buffer "
         "(SetRenderTarget)"},
        {BuiltinTarget(2), nullptr},
    };
    for (const Case& c : cases)
    {
        BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
        buffer->SetRenderTarget(c.target, 0, -1, 0);
        buffer->ClearRenderTarget(1, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        LogCapture log;
        PrepareCommandBuffer(*buffer, m_Context, m_Queue);
        ExecuteCommandBuffer(*buffer, m_Context, m_Queue);
        buffer->ReleaseExecutionResources();
        PrepareCommandBuffer(*buffer, m_Context, m_Queue);
        ExecuteCommandBuffer(*buffer, m_Context, m_Queue);
        buffer->ReleaseExecutionResources();
        if (c.warning != nullptr)
        {
            EXPECT_EQ(1, log.Count(c.warning));
            EXPECT_EQ(1u, log.Entries().size());
        }
        else
        {
            EXPECT_TRUE(log.Entries().empty());
        }
        EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    }
}

TEST_F(CommandBufferRunTest, AnInvalidPassIsReportedAndMinusOneDrawsEveryPass)
{
    Material* material = NewMaterial("Two", 2);
    Mesh* mesh = NewMesh();
    struct Case
    {
        int pass;
        int applied;
        bool reported;
    };
    const Case cases[] = {{7, 0, true}, {-1, 2, false}, {1, 1, false}, {-2, 0, true}};
    for (const Case& c : cases)
    {
        BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
        buffer->DrawMesh(Matrix4x4f::kIdentity, mesh, material, 0, c.pass, nullptr);
        device.calls.clear();
        LogCapture log;
        const ShaderKeywordSet keywords = m_Context.globalKeywords;
        Run(*buffer);
        EXPECT_EQ(c.applied, SetPassCalls()) << c.pass;
        const std::string message = "RenderingCommandBuffer: invalid pass index " + std::to_string(c.pass) + " in DrawMesh";
        EXPECT_EQ(c.reported ? 1 : 0, log.Count(message)) << c.pass;
        EXPECT_EQ(0, memcmp(&keywords, &m_Context.globalKeywords, sizeof(keywords)));
    }
    // The instanced form reports the DrawMesh text and leaves the keywords untouched.
    BufferReference instanced(RenderingCommandBuffer::Create(kMemRenderer));
    const Matrix4x4f pose = Matrix4x4f::kIdentity;
    instanced->DrawMeshInstanced(mesh, 0, material, 5, &pose, 1, nullptr);
    LogCapture log;
    Run(*instanced);
    EXPECT_EQ(1, log.Count("RenderingCommandBuffer: invalid pass index 5 in DrawMesh"));
    EXPECT_FALSE(m_Context.globalKeywords.IsEnabled(kKeywordInstancingOn));
}

TEST_F(CommandBufferRunTest, InstancedDrawsSplitIntoBatchesOfWhatThePassDeclares)
{
    Mesh* mesh = NewMesh();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    mesh->SetSubMeshCount(1, false);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kTopologyTriangles, 0));
    mesh->UpdateGPUBuffers();
    Matrix4x4f poses[5];
    for (int i = 0; i < 5; ++i)
    {
        poses[i] = Matrix4x4f::kIdentity;
        poses[i].Get(0, 3) = static_cast<float>(i);
    }
    struct Case
    {
        const char* name;
        int declared;
        std::vector<uint32_t> batches;
    };
    const Case cases[] = {
        {"two a batch", 2, {2, 2, 1}},
        {"room for all", 16, {5}},
        {"no per-instance buffer", 0, {}},
    };
    for (const Case& c : cases)
    {
        Material* material = NewInstancedMaterial(c.name, c.declared);
        BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
        buffer->DrawMeshInstanced(mesh, 0, material, 0, poses, 5, nullptr);
        device.drawnInstances.clear();
        device.sharedSheets.clear();
        Run(*buffer);
        EXPECT_EQ(c.batches, device.drawnInstances) << c.name;
        // The first batch takes the recorded block itself.
        if (!c.batches.empty())
        {
            ASSERT_FALSE(device.sharedSheets.empty()) << c.name;
            EXPECT_EQ(buffer->GetPropertyBlock(0), device.sharedSheets[0]) << c.name;
        }
        EXPECT_FALSE(m_Context.globalKeywords.IsEnabled(kKeywordInstancingOn)) << c.name;
    }
}

TEST_F(CommandBufferRunTest, BuiltinNamesReachTheDeviceAndTheReplayWritesTheSheet)
{
    const int32_t builtinVector = static_cast<int32_t>(kBuiltinPropertyVector | 5u);
    const int32_t builtinMatrix = static_cast<int32_t>(kBuiltinPropertyMatrix | 2u);
    // Slots past the tables: a script may pass any int.
    const int32_t pastVectors = 0x400001F4;
    const int32_t pastMatrices = static_cast<int32_t>(kBuiltinPropertyMatrix | 19u);
    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    buffer->SetGlobalVector(builtinVector, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    buffer->SetGlobalVector(pastVectors, Vector4f(9.0f, 9.0f, 9.0f, 9.0f));
    Matrix4x4f scale;
    scale.MakeScale(Vector3f(2.0f, 3.0f, 4.0f));
    buffer->SetGlobalMatrix(builtinMatrix, scale);
    buffer->SetGlobalMatrix(pastMatrices, scale);

    Run(*buffer);
    EXPECT_EQ(Vector4f(1.0f, 2.0f, 3.0f, 4.0f), device.GetBuiltinVector(5));
    for (int i = 0; i < kBuiltinVectorCount; ++i)
        EXPECT_NE(Vector4f(9.0f, 9.0f, 9.0f, 9.0f), device.GetBuiltinVector(i)) << i;
    EXPECT_EQ(0, memcmp(scale.GetPtr(), device.GetBuiltinMatrix(2).GetPtr(), sizeof(scale)));
    EXPECT_EQ(-1, m_Context.globalProperties.Find(kShaderPropertyVector, builtinVector));

    ExecuteCommandBufferGlobalState(*buffer, m_Context, nullptr);
    const int index = m_Context.globalProperties.Find(kShaderPropertyVector, builtinVector);
    ASSERT_GE(index, 0);
    float stored[4];
    m_Context.globalProperties.GetVectorAt(index, stored);
    EXPECT_EQ(3.0f, stored[2]);
    EXPECT_GE(m_Context.globalProperties.Find(kShaderPropertyMatrix, builtinMatrix), 0);
}

TEST_F(CommandBufferRunTest, TargetsKeywordsAndTheStencilFlagAreRestoredAfterARun)
{
    Material* material = NewMaterial("One", 1);
    material->EnableKeyword("COMMAND_KEYWORD");
    Mesh* mesh = NewMesh();
    RenderTexture* texture = NewRenderTexture(16, 16);
    const ShaderKeywordSet keywords = m_Context.globalKeywords;
    m_Context.stencilStateEnabled = 0;
    const uint8_t stencil = m_Context.stencilStateEnabled;

    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    Matrix4x4f moved = Matrix4x4f::kIdentity;
    moved.Get(0, 3) = 7.0f;
    buffer->SetRenderTarget(TextureTarget(*texture), 0, -1, 0);
    buffer->DrawMesh(moved, mesh, material, 0, -1, nullptr);
    PrepareCommandBuffer(*buffer, m_Context, m_Queue);
    ExecuteCommandBuffer(*buffer, m_Context, m_Queue);
    buffer->ReleaseExecutionResources();
    m_Queue.Cleanup();
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    EXPECT_EQ(0, memcmp(&keywords, &m_Context.globalKeywords, sizeof(keywords)));
    EXPECT_EQ(1, SetPassCalls());
    EXPECT_EQ(stencil, m_Context.stencilStateEnabled);
}

TEST_F(CommandBufferRunTest, RefusedTemporariesAreReportedMissingAndTheLatestNameWins)
{
    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    // Anti-aliasing 3 is refused by the pool: the name then resolves as missing.
    buffer->GetTemporaryRT(missing.index, 64, 64, 0, 0, 1, 0, 3);
    buffer->SetRenderTarget(NamedTarget(missing.index), 0, -1, 0);
    // The same name twice: both live until the release, the later one is bound.
    buffer->GetTemporaryRT(temporary.index, 64, 64, 0, 0, 1, 0, 1);
    buffer->ReleaseTemporaryRT(temporary.index);
    buffer->GetTemporaryRT(temporary.index, 32, 32, 0, 0, 1, 0, 1);
    buffer->SetRenderTarget(NamedTarget(temporary.index), 0, -1, 0);
    buffer->IssuePluginEvent(&CountPluginEvent, 0);

    LogCapture log;
    PrepareCommandBuffer(*buffer, m_Context, m_Queue);
    EXPECT_EQ(2u, buffer->GetTemporaryCount());
    g_PluginEvents = 0;
    ExecuteCommandBuffer(*buffer, m_Context, m_Queue);
    EXPECT_EQ(1, g_PluginEvents);
    EXPECT_EQ(1, log.Count("CommandBuffer: temporary render texture _Missing not found while executing Unnamed "
                           "command buffer (SetRenderTarget)"));
    const int index = m_Context.globalProperties.Find(kShaderPropertyTexture, temporary.index);
    EXPECT_GE(index, 0);
    const int inUse = GetTempRenderTexturePool()->GetInUseCount();
    buffer->ReleaseExecutionResources();
    EXPECT_EQ(0u, buffer->GetTemporaryCount());
    EXPECT_EQ(inUse - 2, GetTempRenderTexturePool()->GetInUseCount());
}

// A built-in type names a target of the moment, so it resolves whatever instance id comes with it;
// type -1 is a texture by instance id, bound as prepared whatever name comes with it.
TEST_F(CommandBufferRunTest, AGlobalTextureOfABuiltinTypeResolvesAndOneOfTypeMinusOneIsBoundAsPrepared)
{
    RenderTexture* active = NewRenderTexture(16, 16);
    RenderTexture* named = NewRenderTexture(8, 8);
    FastPropertyName current, byInstance, byTexture;
    current.Init("_GlobalCurrentActive");
    byInstance.Init("_GlobalByInstance");
    byTexture.Init("_GlobalByTexture");
    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    buffer->SetRenderTarget(TextureTarget(*active), 0, -1, 0);
    buffer->SetGlobalTexture(current.index, RenderTargetSpec{kBuiltinTargetCurrentActive, -1, named->GetInstanceID()});
    buffer->SetGlobalTexture(byInstance.index, RenderTargetSpec{-1, missing.index, named->GetInstanceID()});
    buffer->SetGlobalTexture(byTexture.index, TextureTarget(*named));

    LogCapture log;
    Run(*buffer);
    const auto boundID = [&](int32_t name) -> uint32_t {
        const int index = m_Context.globalProperties.Find(kShaderPropertyTexture, name);
        if (index < 0)
            return 0;
        ShaderPropertyTextureValue value;
        memcpy(&value, m_Context.globalProperties.GetValueAddress(index), sizeof(value));
        return value.textureID;
    };
    EXPECT_NE(active->Texture::GetTextureID(), named->Texture::GetTextureID());
    EXPECT_EQ(active->Texture::GetTextureID(), boundID(current.index));
    EXPECT_EQ(named->Texture::GetTextureID(), boundID(byInstance.index));
    EXPECT_EQ(named->Texture::GetTextureID(), boundID(byTexture.index));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(CommandBufferRunTest, AnEmptyBufferTouchesNothing)
{
    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    device.calls.clear();
    PrepareCommandBuffer(*buffer, m_Context, m_Queue);
    ExecuteCommandBuffer(*buffer, m_Context, m_Queue);
    ExecuteCommandBufferGlobalState(*buffer, m_Context, nullptr);
    buffer->ReleaseExecutionResources();
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(0, m_Queue.GetNodeCount());
}

TEST_F(CommandBufferRunTest, EveryShadowModeTextureComesBackWithItsFilterMode)
{
    RenderTexture* first = NewRenderTexture(16, 16);
    RenderTexture* second = NewRenderTexture(16, 16);
    RenderTexture* colour = NewRenderTexture(16, 16);
    for (RenderTexture* texture : {first, second})
        texture->SetColorFormat(3);
    first->SetFilterMode(1);
    second->SetFilterMode(2);
    colour->SetFilterMode(2);
    const int colourMode = colour->GetSamplerCompareMode();
    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    buffer->SetShadowSamplingMode(TextureTarget(*first), 1);
    buffer->SetShadowSamplingMode(TextureTarget(*second), 1);
    // Not the shadow-map format: nothing changes.
    buffer->SetShadowSamplingMode(TextureTarget(*colour), 1);
    // Seen during the run: point filtering and the changed mode.
    int seenFilters[2] = {-1, -1};
    int seenModes[2] = {-1, -1};
    static RenderTexture* s_Watched[2];
    static int* s_Filters;
    static int* s_Modes;
    s_Watched[0] = first;
    s_Watched[1] = second;
    s_Filters = seenFilters;
    s_Modes = seenModes;
    buffer->IssuePluginEvent(
        [](int) {
            for (int i = 0; i < 2; ++i)
            {
                s_Filters[i] = s_Watched[i]->GetFilterMode();
                s_Modes[i] = s_Watched[i]->GetSamplerCompareMode();
            }
        },
        0);
    Run(*buffer);
    EXPECT_EQ(0, seenFilters[0]);
    EXPECT_EQ(0, seenFilters[1]);
    EXPECT_EQ(1, seenModes[0]);
    EXPECT_EQ(1, seenModes[1]);
    EXPECT_EQ(1, first->GetFilterMode());
    EXPECT_EQ(2, second->GetFilterMode());
    EXPECT_EQ(0, first->GetSamplerCompareMode());
    EXPECT_EQ(0, second->GetSamplerCompareMode());
    EXPECT_EQ(2, colour->GetFilterMode());
    EXPECT_EQ(colourMode, colour->GetSamplerCompareMode());
}

// Render jobs of one light event execute the same prepared buffer at once, each on its device: the
// multiple-target command resolves into each run's own locals, and the record is only read.
TEST_F(CommandBufferRunTest, ConcurrentRunsOfOneMultipleTargetBufferAgree)
{
    RenderTexture* colors[2] = {NewRenderTexture(16, 16), NewRenderTexture(16, 16)};
    RenderTexture* depth = NewRenderTexture(16, 16);
    for (RenderTexture* texture : {colors[0], colors[1], depth})
        ASSERT_TRUE(texture->Create());
    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    const RenderTargetSpec colorTargets[2] = {TextureTarget(*colors[0]), TextureTarget(*colors[1])};
    buffer->SetRenderTargetMulti(2, colorTargets, TextureTarget(*depth), 0, -1, 0);
    PrepareCommandBuffer(*buffer, m_Context, m_Queue);
    const std::vector<uint8_t> prepared(buffer->GetStreamData(), buffer->GetStreamData() + buffer->GetSizeInBytes());

    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::vector<int> bound(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            // A render job's device is its thread's own: the main device stays the fixture's.
            RecordingPassDevice own;
            SetThreadGfxDevice(&own);
            ShaderPassContext context(false);
            RenderNodeQueue queue(kMemTempAlloc);
            for (int run = 0; run < 50; ++run)
            {
                ExecuteCommandBuffer(*buffer, context, queue);
                bound[t] += own.GetActiveRenderTargetCount() == 1 ? 1 : 0;
            }
            SetThreadGfxDevice(nullptr);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(prepared.size(), buffer->GetSizeInBytes());
    EXPECT_EQ(0, memcmp(prepared.data(), buffer->GetStreamData(), prepared.size()));
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(50, bound[t]) << t;
    buffer->ReleaseExecutionResources();
}

// --- Events ---

TEST_F(CommandBufferRunTest, ABufferListedTwiceRunsTwiceAndOneRemovalDropsBoth)
{
    CommandBufferEventLists lists;
    lists.Init(kCameraCommandBufferEventCount);
    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    buffer->IssuePluginEvent(&CountPluginEvent, 1);
    lists.Add(10, buffer.buffer);
    lists.Add(10, buffer.buffer);
    EXPECT_EQ(2, lists.GetTotalCount());
    EXPECT_EQ(3, buffer->GetRefCount());
    g_PluginEvents = 0;
    PrepareCommandBufferEvent(lists, 10, m_Context, m_Queue);
    ExecuteCommandBufferEvent(lists, 10, m_Context, m_Queue);
    EXPECT_EQ(2, g_PluginEvents);
    lists.Remove(10, buffer.buffer);
    EXPECT_EQ(0, lists.GetTotalCount());
    EXPECT_EQ(1, buffer->GetRefCount());

    // An event past the lists runs nothing and touches no memory outside them.
    lists.Add(10, buffer.buffer);
    g_PluginEvents = 0;
    PrepareCommandBufferEvent(lists, 23, m_Context, m_Queue);
    ExecuteCommandBufferEvent(lists, 23, m_Context, m_Queue);
    ExecuteCommandBufferEventGlobalState(lists, 23, m_Context, nullptr);
    PrepareCommandBufferEvent(lists, -1, m_Context, m_Queue);
    EXPECT_EQ(0, g_PluginEvents);
    EXPECT_EQ(nullptr, lists.GetList(23));
}

TEST_F(CommandBufferRunTest, TemporariesOfSeveralEventsLiveUntilTheRelease)
{
    CommandBufferEventLists lists;
    lists.Init(kCameraCommandBufferEventCount);
    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    buffer->GetTemporaryRT(temporary.index, 16, 16, 0, 0, 1, 0, 1);
    lists.Add(12, buffer.buffer);
    lists.Add(20, buffer.buffer);
    const int inUse = GetTempRenderTexturePool()->GetInUseCount();
    for (int event : {12, 20})
    {
        RenderNodeQueue queue(kMemTempAlloc);
        PrepareCommandBufferEvent(lists, event, m_Context, queue);
        ExecuteCommandBufferEvent(lists, event, m_Context, queue);
    }
    EXPECT_EQ(2u, buffer->GetTemporaryCount());
    EXPECT_EQ(inUse + 2, GetTempRenderTexturePool()->GetInUseCount());
    lists.ReleaseAllExecutionResources();
    EXPECT_EQ(0u, buffer->GetTemporaryCount());
    EXPECT_EQ(inUse, GetTempRenderTexturePool()->GetInUseCount());
}
} // namespace
