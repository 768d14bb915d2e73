// "Sample/Lit" applied through Pass::ApplyPass on the OpenGL device under a private X server,
// directly and through the render thread ("-force-gfx-mt"): a lit quad drawn with the pass reads
// the colour the shader computes, the clear colour around it. A material for the shader applies
// the pass through its pass cache the same way, frame after frame; a variant collection warmed up
// first leaves the frame no program to make.

// GoogleTest (through the Xvfb environment) comes before Xlib, whose macros break its templates.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/VertexChannels.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Testing/CurrentCameraForTests.h"
#include "Runtime/Shaders/Asset/GrabPass.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderVariantCollection.h"
#include "Runtime/Mesh/StaticVertexFormats.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Tools/ShaderWriter/SampleShaders.h"
#include "Tools/ShaderWriter/StoredShader.h"
#include "Tools/Testing/LogCapture.h"

// Xlib's headers last.
#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"

#include <array>
#include <functional>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <vector>

namespace
{
const bool g_ShaderAssetHooksForDisplayTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);

constexpr int kTargetSize = 64;
constexpr TextureID kTargetTexture = 0x7A31;
constexpr TextureID kWhiteTexture = 0x7A32;
constexpr int kRenderTextureRGBA32 = 0;
constexpr int kTextureRGBA32 = 4;
constexpr int kDepth24 = 2;
constexpr uint32_t kClearEverything = 7;
// The built-in vectors the forward pass reads its light and ambient from.
constexpr int kLightPositionVector = 34;
constexpr int kLightColorVector = 35;
constexpr int kAmbientSkyVector = 91;

GfxDeviceGLES* g_MadeDevice = nullptr;
GfxDevice* MakeOpenGLDevice(int type)
{
    GfxDevice* device = CoreDeviceDisplayTest::CreateDevice(type);
    g_MadeDevice = static_cast<GfxDeviceGLES*>(device);
    return device;
}

std::vector<uint8_t>* g_ReadBack = nullptr;
// Runs where the device runs: the bound draw framebuffer, bottom row first.
void ReadBoundTarget(int)
{
    const GLEntryPoints& gl = g_MadeDevice->GetStateCache().gl;
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw));
    g_ReadBack->assign(static_cast<size_t>(kTargetSize) * kTargetSize * 4, 0xCD);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, kTargetSize, kTargetSize, GL_RGBA, GL_UNSIGNED_BYTE, g_ReadBack->data());
}

std::array<uint8_t, 3> PixelAt(const std::vector<uint8_t>& pixels, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * kTargetSize + static_cast<size_t>(x)) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

// Positions, normals and texture coordinates in one stream.
struct LitQuadLayout
{
    VertexChannelLayout channels[kVertexChannelCount] = {{0, 0, 0, 3}, {0, 12, 0, 3}, {}, {0, 24, 0, 2}};
};

struct LitVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// "Sample/Lit" as the shader writer stores it in the sample data folder, read and loaded.
Shader* LoadSampleLit()
{
    StoredShader stored = MakeSampleLitShader();
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    stored.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    Shader* shader =
        static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    EXPECT_EQ(bytes.size(), ReadInByteOrder(*shader, false, bytes, kMemTest));
    shader->AfterLoadThreaded();
    shader->AfterLoad(0);
    return shader;
}

// How a frame applies the pass: by default straight through Pass::ApplyPass with the sheet.
typedef std::function<const uint32_t*(Shader& shader, Pass& pass, const ShaderPropertySheet& properties,
                                      ShaderPassContext& context)>
    PassApplier;

// Two quads, half a target wide, the left one facing the light, the right one turned 60 degrees
// from it; drawn with the applied pass into a cleared 64 x 64 target and read back, once per frame.
void DrawLitQuads(GfxDevice& device, std::vector<uint8_t>& pixels, const PassApplier& apply = nullptr, int frames = 1)
{
    Shader* shader = LoadSampleLit();
    ASSERT_TRUE(shader->IsSupported());

    RenderSurfaceHandle color = device.CreateRenderColorSurface(kTargetTexture, kTargetSize, kTargetSize, 1, 1,
                                                                kTexDim2D, kRenderTextureRGBA32, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, kTargetSize, kTargetSize, 1, kTexDim2D, kDepth24, 0);
    device.SetRenderTargetSetup(BuildRenderTargetSetup(1, &color, depth, 0, -1, 0, false));
    device.SetViewport(GfxRectInt{0, 0, kTargetSize, kTargetSize});
    device.SetWorldMatrix(Matrix4x4f::kIdentity);
    device.SetViewMatrix(Matrix4x4f::kIdentity);
    device.SetProjectionMatrix(Matrix4x4f::kIdentity);
    const float clearColor[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    device.Clear(kClearEverything, clearColor, 1.0f, 0);

    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    device.UploadTexture2D(kWhiteTexture, kTexDim2D, white, 16, 2, 2, kTextureRGBA32, 1, 1, 0, 0);
    device.GetBuiltinVector(kLightPositionVector) = Vector4f(0.0f, 0.0f, -1.0f, 0.0f);
    device.GetBuiltinVector(kLightColorVector) = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    device.GetBuiltinVector(kAmbientSkyVector) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);

    ShaderPropertySheet properties(kMemTest);
    FastPropertyName colorName, textureName;
    colorName.Init("_Color");
    textureName.Init("_MainTex");
    const float tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    properties.SetVector(colorName.index, tint);
    properties.SetTexture2DById(textureName.index, kWhiteTexture, 2, 2, 0.5f, 0.5f);
    ShaderPassContext context(false);

    Pass& pass = *shader->GetParsedShader()->GetActiveSubShader()->passes[0];

    const float s = sinf(3.14159265f / 3.0f);
    const float c = cosf(3.14159265f / 3.0f);
    std::vector<LitVertex> vertices;
    auto quad = [&](float left, float right, const float normal[3]) {
        // Clockwise: the pass culls back faces.
        const float corners[6][2] = {{left, -0.5f}, {left, 0.5f}, {right, 0.5f}, {left, -0.5f}, {right, 0.5f}, {right, -0.5f}};
        for (const auto& corner : corners)
            vertices.push_back(LitVertex{{corner[0], corner[1], 0.0f}, {normal[0], normal[1], normal[2]}, {0.5f, 0.5f}});
    };
    const float facing[3] = {0.0f, 0.0f, -1.0f};
    const float turned[3] = {0.0f, s, -c};
    quad(-0.9f, -0.1f, facing);
    quad(0.1f, 0.9f, turned);
    GfxBuffer* buffer = device.CreateVertexBuffer();
    const int size = static_cast<int>(vertices.size() * sizeof(LitVertex));
    device.UpdateBuffer(buffer, 0, 0, size, vertices.data(), 0);
    const LitQuadLayout layout;
    VertexDeclaration* declaration = device.GetVertexDeclaration(&layout);
    const VertexStream stream = {buffer, sizeof(LitVertex)};
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, static_cast<uint32_t>(vertices.size()), 1, 0};
    for (int frame = 0; frame < frames; ++frame)
    {
        device.Clear(kClearEverything, clearColor, 1.0f, 0);
        const uint32_t* channels = apply ? apply(*shader, pass, properties, context)
                                         : Pass::ApplyPass(pass, 0, &properties, context, shader, 0, nullptr, nullptr);
        EXPECT_NE(nullptr, channels);
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, nullptr);
        g_ReadBack = &pixels;
        device.IssuePluginEventCallback(&ReadBoundTarget, 0);
        device.FinishRendering();
        g_ReadBack = nullptr;
    }

    device.DeleteBuffer(buffer);
    device.DeleteTexture(kWhiteTexture);
    RenderSurfaceHandle backColor = device.GetBackBufferColorSurface();
    device.SetRenderTargetSetup(BuildRenderTargetSetup(1, &backColor, device.GetBackBufferDepthSurface(), 0, -1, 0, false));
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    DestroyObjectNow(shader);
    device.FinishRendering();
}
} // namespace

class SampleLitQuadDisplayTest : public CoreDeviceDisplayTest
{
protected:
    SampleLitQuadDisplayTest() : CoreDeviceDisplayTest(true, false) {}

    void SetUp() override
    {
        CoreDeviceDisplayTest::SetUp();
        ExecuteRuntimeInitializations();
        CreateLogMessageOnceSet();
    }
    void TearDown() override
    {
        DestroyLogMessageOnceSet();
        SetOpenGLDeviceFactory(nullptr);
        SetGfxDeviceClientFactory(nullptr);
        SetPlayerLoopHook(kPlayerLoopDeviceFrameEnd, nullptr);
        ResetGfxDeviceSelection();
        ParseCommandLine(0, nullptr);
        g_MadeDevice = nullptr;
        CoreDeviceDisplayTest::TearDown();
    }

    void RunWithSwitch(const char* threadingSwitch, std::vector<uint8_t>& pixels, const PassApplier& apply = nullptr,
                       int frames = 1, const std::function<void()>& beforeDeviceGoes = nullptr,
                       void (*draw)(GfxDevice&, std::vector<uint8_t>&) = nullptr)
    {
        if (!HasMasterGraphicsContext())
        {
            ASSERT_NE(nullptr, m_Surface.MakeCoreMaster(4, 5, true));
        }
        const char* arguments[] = {"player", threadingSwitch};
        ParseCommandLine(2, arguments);
        ResetGfxDeviceSelection();
        ParseGfxDeviceSwitches();
        SetOpenGLDeviceFactory(&MakeOpenGLDevice);
        InstallGfxDeviceClientFactory();
        GfxDevice* created = nullptr;
        {
            QuietConsole quiet;
            created = CreateGfxDevice(0, 2);
        }
        ASSERT_NE(nullptr, created);
        if (draw != nullptr)
            draw(*created, pixels);
        else
            DrawLitQuads(*created, pixels, apply, frames);
        if (beforeDeviceGoes)
            beforeDeviceGoes();
        DestroyGfxDevice();
        g_MadeDevice = nullptr;
    }
};

namespace
{
// The facing quad in the tint, the turned one at half of it, the clear colour at the corners.
void ExpectShadedQuads(const std::vector<uint8_t>& pixels, const char* threadingSwitch)
{
    {
        ASSERT_EQ(static_cast<size_t>(kTargetSize) * kTargetSize * 4, pixels.size());
        const auto near = [](std::array<uint8_t, 3> got, std::array<int, 3> expected) {
            for (int i = 0; i < 3; ++i)
            {
                if (std::abs(got[i] - expected[i]) > 1)
                    return false;
            }
            return true;
        };
        const std::array<uint8_t, 3> facing = PixelAt(pixels, 16, 32);
        const std::array<uint8_t, 3> turned = PixelAt(pixels, 48, 32);
        EXPECT_TRUE(near(facing, {255, 128, 64})) << threadingSwitch << ": " << int(facing[0]) << "," << int(facing[1])
                                                  << "," << int(facing[2]);
        EXPECT_TRUE(near(turned, {128, 64, 32})) << threadingSwitch << ": " << int(turned[0]) << "," << int(turned[1])
                                                 << "," << int(turned[2]);
        for (const auto& corner : {std::array<int, 2>{0, 0}, {63, 0}, {0, 63}, {63, 63}})
            EXPECT_TRUE(near(PixelAt(pixels, corner[0], corner[1]), {0, 64, 128})) << threadingSwitch;
    }
}
} // namespace

TEST_F(SampleLitQuadDisplayTest, ALitQuadReadsTheShadedColourDirectlyAndThroughTheRenderThread)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    for (const char* threadingSwitch : {"-force-gfx-direct", "-force-gfx-mt"})
    {
        std::vector<uint8_t> pixels;
        // The render thread reports the programs' used names into the loading thread's set; what it
        // allocates there must be freed back where it came from.
        LogCapture log;
        ASSERT_NO_FATAL_FAILURE(RunWithSwitch(threadingSwitch, pixels));
        ExpectShadedQuads(pixels, threadingSwitch);
        EXPECT_EQ(0, log.Count("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!"))
            << threadingSwitch;
    }
}

// The material's own values and keywords over the shader's, its pass applied through its pass
// cache: on the render thread's client the first frame records the pass, the second replays it.
TEST_F(SampleLitQuadDisplayTest, AMaterialsForwardBasePassThroughItsCacheDrawsTheSameFrameAfterFrame)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    for (const char* threadingSwitch : {"-force-gfx-direct", "-force-gfx-mt"})
    {
        Material* material = nullptr;
        std::vector<const GfxDisplayList*> recordings;
        size_t cachedPasses = 0;
        const PassApplier apply = [&](Shader& shader, Pass& pass, const ShaderPropertySheet& properties,
                                      ShaderPassContext& context) -> const uint32_t* {
            if (material == nullptr)
            {
                material = Material::CreateMaterial(&shader, 0);
                material->SetName("SampleMaterial");
                const float tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
                material->SetVector(PropertyNameToIndex("_Color"), tint);
                // The test's 2 x 2 white texture exists only on the device: its entry is copied in
                // as render code writes one, and the cache is emptied as such code empties it.
                material->UnshareMaterialData();
                material->GetSharedMaterialData()->GetProperties().CopyTextureFrom(PropertyNameToIndex("_MainTex"),
                                                                                  properties);
                material->GetSharedMaterialData()->InvalidatePassCache();
            }
            EXPECT_EQ(&pass, material->GetShader()->GetParsedShader()->GetSubShader(0).GetPass(0));
            const uint32_t* channels = material->SetPassWithShader(0, context, 0, true);
            PassCacheRecord& record = material->GetSharedMaterialData()->GetPassCache().FindOrAddRecord(&pass);
            recordings.clear();
            for (uint8_t named : record.order)
            {
                if ((named & PassCacheRecord::kValidSlot) != 0)
                    recordings.push_back(record.slots[named & 0x7F].captured);
            }
            cachedPasses = material->GetSharedMaterialData()->GetPassCache().GetPassCount();
            return channels;
        };
        std::vector<uint8_t> pixels;
        ASSERT_NO_FATAL_FAILURE(RunWithSwitch(threadingSwitch, pixels, apply, 2, [&] {
            DestroyObjectNow(material);
            material = nullptr;
        }));
        ExpectShadedQuads(pixels, threadingSwitch);
        EXPECT_EQ(1u, cachedPasses) << threadingSwitch;
        // Threaded, one recording served both frames; the direct device records nothing.
        if (strcmp(threadingSwitch, "-force-gfx-mt") == 0)
        {
            ASSERT_EQ(1u, recordings.size());
            EXPECT_NE(nullptr, recordings[0]);
        }
        else
            EXPECT_TRUE(recordings.empty());
    }
}

// A collection naming the forward pass without keywords, warmed up before the first draw: it
// applies the pass and draws its strip in a frame of its own (this device makes a shader's programs
// when the shader loads, so the warm-up finds them made), and the draw that follows makes no program
// and reads the shaded colours once the frame's target is bound again (entering a frame binds the
// back buffer).
TEST_F(SampleLitQuadDisplayTest, AWarmedUpCollectionLeavesNoProgramForTheFirstDrawToMake)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ResolveStaticVertexFormats();
    ShaderVariantCollection* collection = nullptr;
    std::vector<ShaderSubProgram*> afterWarmUp, afterDraw;
    bool insideAfterWarmUp = true;
    GLint warmedProgram = 0;
    GLint drawnProgram = -1;
    const auto made = [](Pass& pass) {
        std::vector<ShaderSubProgram*> withPrograms;
        for (int stage = 1; stage < kPassStageSlotCount; ++stage)
        {
            const ShaderProgram* program = pass.state.GetProgram(stage);
            for (int v = 0; program != nullptr && v < program->GetVariantCount(); ++v)
            {
                if (program->GetVariant(v)->GetGpuProgram() != nullptr)
                    withPrograms.push_back(program->GetVariant(v));
            }
        }
        return withPrograms;
    };
    const PassApplier apply = [&](Shader& shader, Pass& pass, const ShaderPropertySheet& properties,
                                  ShaderPassContext& context) -> const uint32_t* {
        GfxDevice& device = *GetGfxDevice();
        RenderSurfaceHandle color = device.GetActiveRenderColorSurface(0);
        RenderSurfaceHandle depth = device.GetActiveRenderDepthSurface();
        const GfxRectInt viewport = device.GetViewport();
        collection = static_cast<ShaderVariantCollection*>(Object::CreateByFactory(
            &g_ShaderVariantCollectionClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_TRUE(collection->AddVariant(&shader, kPassForwardBase, ShaderKeywordSet()));
        collection->WarmUp();
        EXPECT_TRUE(collection->IsWarmedUp());
        // The warm-up left the pass's program bound: the one the draw then uses.
        glGetIntegerv(GL_CURRENT_PROGRAM, &warmedProgram);
        insideAfterWarmUp = device.IsInsideFrame();
        afterWarmUp = made(pass);
        device.SetRenderTargetSetup(BuildRenderTargetSetup(1, &color, depth, 0, -1, 0, false));
        device.SetViewport(viewport);
        const uint32_t* channels = Pass::ApplyPass(pass, 0, &properties, context, &shader, 0, nullptr, nullptr);
        afterDraw = made(pass);
        glGetIntegerv(GL_CURRENT_PROGRAM, &drawnProgram);
        return channels;
    };
    std::vector<uint8_t> pixels;
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-direct", pixels, apply, 1, [&] {
        DestroyObjectNow(collection);
        collection = nullptr;
    }));
    ExpectShadedQuads(pixels, "-force-gfx-direct");
    EXPECT_FALSE(insideAfterWarmUp);
    EXPECT_EQ(2u, afterWarmUp.size());
    EXPECT_EQ(afterWarmUp, afterDraw);
    EXPECT_NE(0, warmedProgram);
    EXPECT_EQ(drawnProgram, warmedProgram);
    EXPECT_EQ(0u, log.Entries().size());
}

// Xlib names a constant so; the pool's method is meant here.
#undef DestroyAll

namespace
{
// "Sample/Lit" drawn twice around a grab pass: first the facing quad on the left as above, then a
// grab of the target into "_MainTex", then a quad on the right that samples the grab at the left
// quad's centre with a white tint while facing the light. The right quad shows the left one's
// colour only when the grab holds what was drawn before it.
void DrawAroundAGrab(GfxDevice& device, std::vector<uint8_t>& pixels)
{
    Shader* shader = LoadSampleLit();
    ASSERT_TRUE(shader->IsSupported());
    // Render textures name their device textures to shader properties through the texture class.
    Texture::InitializeClass();
    InitRenderSurfaceOwnerMap();
    CreateTempRenderTexturePool();
    CurrentCameraForTests camera;
    camera.SetPixelRect(Rectf(0.0f, 0.0f, kTargetSize, kTargetSize));
    camera.SetIsRendering(true);

    RenderSurfaceHandle color = device.CreateRenderColorSurface(kTargetTexture, kTargetSize, kTargetSize, 1, 1,
                                                                kTexDim2D, kRenderTextureRGBA32, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, kTargetSize, kTargetSize, 1, kTexDim2D, kDepth24, 0);
    device.SetRenderTargetSetup(BuildRenderTargetSetup(1, &color, depth, 0, -1, 0, false));
    device.SetViewport(GfxRectInt{0, 0, kTargetSize, kTargetSize});
    device.SetWorldMatrix(Matrix4x4f::kIdentity);
    device.SetViewMatrix(Matrix4x4f::kIdentity);
    device.SetProjectionMatrix(Matrix4x4f::kIdentity);
    const float clearColor[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    device.Clear(kClearEverything, clearColor, 1.0f, 0);

    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    device.UploadTexture2D(kWhiteTexture, kTexDim2D, white, 16, 2, 2, kTextureRGBA32, 1, 1, 0, 0);
    device.GetBuiltinVector(kLightPositionVector) = Vector4f(0.0f, 0.0f, -1.0f, 0.0f);
    device.GetBuiltinVector(kLightColorVector) = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    device.GetBuiltinVector(kAmbientSkyVector) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);

    FastPropertyName colorName, textureName;
    colorName.Init("_Color");
    textureName.Init("_MainTex");
    ShaderPropertySheet tinted(kMemTest);
    const float tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    tinted.SetVector(colorName.index, tint);
    tinted.SetTexture2DById(textureName.index, kWhiteTexture, 2, 2, 0.5f, 0.5f);
    // No texture of its own: the pass reads the grab from the context's global properties.
    ShaderPropertySheet sampling(kMemTest);
    const float plain[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    sampling.SetVector(colorName.index, plain);
    ShaderPassContext context(false);
    Pass& lit = *shader->GetParsedShader()->GetActiveSubShader()->passes[0];
    Pass* grab = Pass::Create(kPassKindGrab);
    grab->grabTextureName = textureName.index;

    std::vector<LitVertex> vertices;
    auto quad = [&](float left, float right, float u) {
        const float corners[6][2] = {{left, -0.5f}, {left, 0.5f}, {right, 0.5f}, {left, -0.5f}, {right, 0.5f}, {right, -0.5f}};
        for (const auto& corner : corners)
            vertices.push_back(LitVertex{{corner[0], corner[1], 0.0f}, {0.0f, 0.0f, -1.0f}, {u, 0.5f}});
    };
    quad(-0.9f, -0.1f, 0.5f);
    // The left quad's centre in the grabbed picture.
    quad(0.1f, 0.9f, 0.25f);
    GfxBuffer* buffer = device.CreateVertexBuffer();
    device.UpdateBuffer(buffer, 0, 0, static_cast<int>(vertices.size() * sizeof(LitVertex)), vertices.data(), 0);
    const LitQuadLayout layout;
    VertexDeclaration* declaration = device.GetVertexDeclaration(&layout);
    const VertexStream stream = {buffer, sizeof(LitVertex)};
    const DrawBuffersRange left = {kPrimitiveTriangles, 0, 0, 0, 0, 6, 1, 0};
    const DrawBuffersRange right = {kPrimitiveTriangles, 0, 0, 0, 6, 6, 1, 0};

    EXPECT_NE(nullptr, Pass::ApplyPass(lit, 0, &tinted, context, shader, 0, nullptr, nullptr));
    device.DrawBuffers(nullptr, &stream, 1, &left, 1, declaration, nullptr);
    EXPECT_EQ(nullptr, Pass::ApplyPass(*grab, 0, nullptr, context, shader, 0, nullptr, nullptr));
    EXPECT_GE(context.globalProperties.Find(kShaderPropertyTexture, textureName.index), 0);
    EXPECT_NE(nullptr, Pass::ApplyPass(lit, 0, &sampling, context, shader, 0, nullptr, nullptr));
    device.DrawBuffers(nullptr, &stream, 1, &right, 1, declaration, nullptr);
    g_ReadBack = &pixels;
    device.IssuePluginEventCallback(&ReadBoundTarget, 0);
    device.FinishRendering();
    g_ReadBack = nullptr;

    ReleaseGrabTextures();
    grab->Release();
    device.DeleteBuffer(buffer);
    device.DeleteTexture(kWhiteTexture);
    RenderSurfaceHandle backColor = device.GetBackBufferColorSurface();
    device.SetRenderTargetSetup(BuildRenderTargetSetup(1, &backColor, device.GetBackBufferDepthSurface(), 0, -1, 0, false));
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    GetTempRenderTexturePool()->DestroyAll();
    ResetGrabTextures();
    DestroyTempRenderTexturePool();
    CleanupRenderSurfaceOwnerMap();
    Texture::CleanupClass();
    DestroyObjectNow(shader);
    device.FinishRendering();
}
} // namespace

TEST_F(SampleLitQuadDisplayTest, AQuadDrawnAfterAGrabPassSamplesWhatWasDrawnBeforeIt)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    for (const char* threadingSwitch : {"-force-gfx-direct", "-force-gfx-mt"})
    {
        std::vector<uint8_t> pixels;
        ASSERT_NO_FATAL_FAILURE(RunWithSwitch(threadingSwitch, pixels, nullptr, 1, nullptr, &DrawAroundAGrab));
        ASSERT_EQ(static_cast<size_t>(kTargetSize) * kTargetSize * 4, pixels.size());
        if (const char* dump = std::getenv("ZANTH_GRAB_PICTURE"))
        {
            if (FILE* file = std::fopen(dump, "wb"))
            {
                std::fwrite(pixels.data(), 1, pixels.size(), file);
                std::fclose(file);
            }
        }
        const std::array<uint8_t, 3> drawn = PixelAt(pixels, 16, 32);
        const std::array<uint8_t, 3> sampled = PixelAt(pixels, 48, 32);
        for (int i = 0; i < 3; ++i)
        {
            const int expected[3] = {255, 128, 64};
            EXPECT_NEAR(drawn[i], expected[i], 1) << threadingSwitch;
            EXPECT_NEAR(sampled[i], drawn[i], 1) << threadingSwitch << " channel " << i;
        }
        EXPECT_NEAR(PixelAt(pixels, 63, 63)[2], 128, 1) << threadingSwitch;
    }
}
