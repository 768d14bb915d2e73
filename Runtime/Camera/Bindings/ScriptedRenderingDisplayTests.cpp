// Scripts under the real runtime drawing on the OpenGL device of the software rasteriser under the
// private display, the device made as the player makes it, directly and through the render thread
// ("-force-gfx-mt"): a disabled camera's Camera.Render() fills a 64 x 64 render texture with its
// solid background and puts the previous current camera back, and RenderWithShader(null, "X")
// draws the same; on a recording device the two issue the same device calls. Pass 0 of a material
// set from C# and GL immediate mode draw a triangle and a strip longer than one batch of the
// immediate buffer; a command buffer run at once clears one texture and blits it into another; a
// compute kernel dispatched from C# fills the buffer that GetData reads.
//
// Compiled on its own: Xlib's macros break the other test files.

// The binding tests' support (and GoogleTest with it) comes before Xlib, whose macros break both.
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"

#include "Runtime/GfxDevice/Threaded/Testing/PlayerDeviceCreation.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/GfxDevice/Threaded/Testing/RecordingGfxDevice.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Asset/ComputeShader.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ComputeTestSupport.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/ScriptedProgramDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ShaderWriter/StoredComputeShader.h"

// Xlib's headers last.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"
#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/GfxDevice/opengles/Testing/DeviceReadBack.h"

#include <array>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
constexpr int kSide = 64;
const std::array<uint8_t, 4> kRed = {255, 0, 0, 255};
const std::array<uint8_t, 4> kGreen = {0, 255, 0, 255};
const std::array<uint8_t, 4> kBlue = {0, 0, 255, 255};
constexpr uint32_t kClearColorAndDepth = 3;
const char* const kThreadingSwitches[2] = {"-force-gfx-direct", "-force-gfx-mt"};

using Pixels = std::vector<uint8_t>;

bool SquareDisplay(int, float& width, float& height)
{
    width = static_cast<float>(kSide);
    height = static_cast<float>(kSide);
    return true;
}

template<class T>
T* NativeOf(ScriptingObjectPtr wrapper)
{
    return wrapper == nullptr ? nullptr : dynamic_cast<T*>(Object::FindByInstanceID(GetInstanceIDOfManagedObject(wrapper)));
}

template<class... Arguments>
ScriptingObjectPtr Script(const char* method, Arguments... values)
{
    return CallScript("ScriptedRenderingCalls", method, values...);
}
} // namespace

// The behaviours' environment of the binding tests (the runtime is up) with a window of the shared
// private display whose master context the OpenGL device takes. What device creation changes of the
// process-wide state (the device, both capability sets, the command line) is put back afterwards,
// since the other tests of the program run on the null device.
class ScriptedRenderingDisplayTest : public TransformBindingTest
{
protected:
    void SetUp() override
    {
        TransformBindingTest::SetUp();
        m_SavedDevice = GetGfxDevice();
        m_SavedRealDevice = GetRealGfxDeviceOrMain();
        m_SavedCaps = *GetGraphicsCaps();
        m_SavedTextureCaps = GetTextureDeviceCaps();
        if (!SharedXvfbEnvironment::Server().Available())
            GTEST_SKIP() << kXvfbMissingMessage;
        m_Display = SharedXvfbEnvironment::Server().Open();
        ASSERT_NE(nullptr, m_Display);
        InitializeFastPropertyNames();
        // The texture class's id table and shader binding, which an earlier test of the program may
        // have cleaned up: without them a material's texture finds no device texture and samples
        // black.
        Texture::InitializeClass();
        ASSERT_TRUE(m_Window.Open(m_Display, true));
        SetGLXContextHandleQuery(nullptr);
        SetGLProcLookup(nullptr);
        SetCameraDisplaySizeFunction(&SquareDisplay);
        if (GetCameraManager() == nullptr)
        {
            CreateRenderManager();
            m_OwnsRenderManager = true;
        }
        m_OwnsPassContext = GetGlobalShaderPropertySheet() == nullptr;
        if (m_OwnsPassContext)
            CreateShaderPassContext(false);
        m_OwnsOwnerMap = GetRenderSurfaceOwnerBucketCount() == 0;
        if (m_OwnsOwnerMap)
            InitRenderSurfaceOwnerMap();
    }
    void TearDown() override
    {
        DestroyDevice();
        // The game objects (and their cameras) go with the behaviours' fixture.
        TransformBindingTest::TearDown();
        if (m_OwnsOwnerMap)
            CleanupRenderSurfaceOwnerMap();
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        if (m_OwnsRenderManager)
            DestroyRenderManager();
        SetCameraDisplaySizeFunction(nullptr);
        *GetGraphicsCaps() = m_SavedCaps;
        GetTextureDeviceCaps() = m_SavedTextureCaps;
        RestoreSavedDevice();
        if (m_Display == nullptr)
            return;
        m_Window.Close();
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
        XCloseDisplay(m_Display);
        m_Display = nullptr;
    }

    void RestoreSavedDevice()
    {
        SetGfxDevice(m_SavedDevice);
        SetRealGfxDevice(m_SavedRealDevice);
    }
    // The OpenGL device as the player makes it with the threading switch, current for the scripts.
    GfxDevice* MakeDevice(const char* threadingSwitch, bool expectThreaded)
    {
        if (!HasMasterGraphicsContext() && m_Window.MakeCoreMaster(4, 5, true) == nullptr)
            return nullptr;
        CreateTextureIdMap();
        InstallVertexLayoutDeviceHooks();
        ClearDeclarationCaches(GetVertexLayoutRegistry());
        m_Device = CreateDeviceWithThreadingSwitch(threadingSwitch, &DeviceReadBack::MakeOpenGLDevice);
        if (m_Device == nullptr)
            return nullptr;
        GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(m_Device);
        EXPECT_EQ(expectThreaded, client != nullptr && client->IsThreaded()) << threadingSwitch;
        CopyGraphicsCapsToTextureDeviceCaps();
        DeviceReadBack::Size() = kSide;
        return m_Device;
    }
    // The device with the built-in resources of the shader writer: "Internal-Colored" in
    // m_Colored, and both copy shaders findable by name, as the copy materials look them up.
    GfxDevice* MakeDeviceWithShaders(const char* threadingSwitch, bool expectThreaded)
    {
        {
            ScriptedProgramDevice loader(kGfxRendererOpenGLCore);
            const GraphicsCaps saved = *GetGraphicsCaps();
            GetGraphicsCaps()->supportedProgramTypes[0] = 6;
            GetGraphicsCaps()->supportedProgramTypeCount = 1;
            ParsedShaderTesting::BuiltinErrorShader::Load(loader);
            *GetGraphicsCaps() = saved;
            m_LoadedResources = true;
        }
        if (MakeDevice(threadingSwitch, expectThreaded) == nullptr)
            return nullptr;
        // Loaded now, so that their programs are this device's.
        m_Colored = LoadBuiltinShader("Internal-Colored.shader");
        Shader* copy = LoadBuiltinShader("Internal-BlitCopy.shader");
        Shader* copyDepth = LoadBuiltinShader("Internal-BlitCopyDepth.shader");
        if (m_Colored == nullptr || copy == nullptr || copyDepth == nullptr)
            return nullptr;
        m_Shaders = {m_Colored, copy, copyDepth};
        // Copy materials left by other tests belong to shaders of other devices.
        ForgetBlitMaterials(nullptr);
        m_Mapper = static_cast<ScriptMapper*>(
            Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Mapper->GetShaders().Add(*copy);
        m_Mapper->GetShaders().Add(*copyDepth);
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        return m_Device;
    }
    static Shader* LoadBuiltinShader(const char* file)
    {
        Object* shader = GetBuiltinResourceManager()->GetResource(&g_ShaderClassRecord, file);
        return shader != nullptr ? static_cast<Shader*>(shader) : nullptr;
    }
    void DestroyDevice()
    {
        for (Object* object : m_Objects)
            DestroyObjectWithRules(object, false);
        m_Objects.clear();
        if (m_Mapper != nullptr)
        {
            // The copy materials the blits made, destroyed with the shaders they use.
            for (Material* copy : {GetBlitCopyMaterial(), GetBlitCopyDepthMaterial()})
                if (copy != nullptr)
                    DestroyObjectNow(copy);
            ForgetBlitMaterials(nullptr);
            SetGlobalManager(kScriptMapperSlot, nullptr);
            DestroyObjectNow(m_Mapper);
            m_Mapper = nullptr;
        }
        for (Shader* shader : m_Shaders)
            DestroyObjectNow(shader);
        m_Shaders.clear();
        m_Colored = nullptr;
        if (m_Device != nullptr)
        {
            RenderTexture::SetActive(nullptr);
            DestroyGfxDevice();
        }
        if (m_LoadedResources)
        {
            ScriptedProgramDevice loader(kGfxRendererOpenGLCore);
            ParsedShaderTesting::BuiltinErrorShader::Release(loader);
            m_LoadedResources = false;
        }
        m_Device = nullptr;
        DeviceReadBack::MadeDevice() = nullptr;
        SetOpenGLDeviceFactory(nullptr);
        SetGfxDeviceClientFactory(nullptr);
        ResetGfxDeviceSelection();
        ParseCommandLine(0, nullptr);
    }

    // A camera looking along +z from (0, 0, -5).
    Camera* MakeCamera(const char* name)
    {
        Transform* transform = MakeTransform(name);
        if (transform == nullptr)
            return nullptr;
        transform->SetPosition(Vector3f(0.0f, 0.0f, -5.0f));
        std::string error;
        Camera* camera = static_cast<Camera*>(AddComponent(*transform->GetGameObject(), g_CameraClassRecord.classID, nullptr, &error));
        EXPECT_NE(nullptr, camera) << error;
        return camera;
    }
    // The script's render texture for the camera, destroyed before the device.
    RenderTexture* ScriptTarget(Camera& camera, float r, float g, float b)
    {
        RenderTexture* target = NativeOf<RenderTexture>(Script("TargetOf", static_cast<Object*>(&camera), kSide, r, g, b));
        if (target != nullptr)
            m_Objects.push_back(target);
        return target;
    }
    // An object the script made, destroyed before the device.
    template<class... Arguments>
    Object* ScriptObject(const char* method, Arguments... values)
    {
        Object* object = NativeOf<Object>(Script(method, values...));
        if (object != nullptr)
            m_Objects.push_back(object);
        return object;
    }
    // The texture's pixels, bottom row first, read where the device runs.
    Pixels Read(RenderTexture& texture)
    {
        Pixels pixels;
        RenderTexture::SetActive(&texture);
        DeviceReadBack::Read(*m_Device, pixels);
        RenderTexture::SetActive(nullptr);
        return pixels;
    }

    Display* m_Display = nullptr;
    GLXTestWindow m_Window;
    GfxDevice* m_Device = nullptr;
    GfxDevice* m_SavedDevice = nullptr;
    GfxDevice* m_SavedRealDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    TextureDeviceCaps m_SavedTextureCaps;
    std::vector<Object*> m_Objects;
    Shader* m_Colored = nullptr;
    std::vector<Shader*> m_Shaders;
    ScriptMapper* m_Mapper = nullptr;
    bool m_LoadedResources = false;
    bool m_OwnsRenderManager = false;
    bool m_OwnsPassContext = false;
    bool m_OwnsOwnerMap = false;
};

// What one device mode drew: the red render, then the green one with the replacement form, and
// the current camera after each.
struct OnDemandRuns
{
    Pixels red;
    Pixels green;
    std::string currentAfterRender;
    std::string currentAfterReplacement;
};

TEST_F(ScriptedRenderingDisplayTest, AScriptsRenderOfADisabledCameraFillsItsTextureAndPutsTheCurrentCameraBack)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    OnDemandRuns runs[2];
    const char* const* switches = kThreadingSwitches;
    for (int mode = 0; mode < 2; ++mode)
    {
        ASSERT_NE(nullptr, MakeDevice(switches[mode], mode == 1));
        Camera* previous = MakeCamera("Previous");
        Camera* camera = MakeCamera("OnDemand");
        ASSERT_TRUE(previous != nullptr && camera != nullptr);
        camera->SetEnabled(false);
        GetCameraManager()->SetCurrentCamera(previous);
        RenderTexture* target = ScriptTarget(*camera, 1.0f, 0.0f, 0.0f);
        ASSERT_NE(nullptr, target);
        OnDemandRuns& run = runs[mode];
        run.currentAfterRender = StringOf(Script("Render", static_cast<Object*>(camera), false, nullptr, ""));
        run.red = Read(*target);
        Script("SetBackground", static_cast<Object*>(camera), 0.0f, 1.0f, 0.0f);
        run.currentAfterReplacement = StringOf(Script("Render", static_cast<Object*>(camera), true, nullptr, "X"));
        run.green = Read(*target);
        GetCameraManager()->SetCurrentCamera(nullptr);
        DestroyDevice();
    }
    for (int mode = 0; mode < 2; ++mode)
    {
        const OnDemandRuns& run = runs[mode];
        EXPECT_EQ("Previous", run.currentAfterRender) << switches[mode];
        EXPECT_EQ("Previous", run.currentAfterReplacement) << switches[mode];
        ASSERT_EQ(static_cast<size_t>(kSide * kSide * 4), run.red.size()) << switches[mode];
        ASSERT_EQ(run.red.size(), run.green.size()) << switches[mode];
        for (const auto& at : {std::array<int, 2>{0, 0}, {63, 0}, {0, 63}, {63, 63}, {32, 32}})
        {
            EXPECT_EQ(kRed, DeviceReadBack::PixelAt(run.red, at[0], at[1])) << switches[mode] << " " << at[0] << "," << at[1];
            EXPECT_EQ(kGreen, DeviceReadBack::PixelAt(run.green, at[0], at[1])) << switches[mode] << " " << at[0] << "," << at[1];
        }
    }
    EXPECT_TRUE(runs[0].red == runs[1].red) << "the same bytes through the render thread";
    EXPECT_TRUE(runs[0].green == runs[1].green);
}

// A replacement shader that is null changes nothing of what reaches the device: after a first
// render has made the texture's surfaces, Render and RenderWithShader(null, "X") log the same lines.
TEST_F(ScriptedRenderingDisplayTest, ARenderWithANullReplacementShaderIssuesTheSameDeviceCallsAsRender)
{
    RecordingGfxDevice recording;
    SetGfxDevice(&recording);
    SetRealGfxDevice(&recording);
    Camera* camera = MakeCamera("Recorded");
    ASSERT_NE(nullptr, camera);
    camera->SetEnabled(false);
    RenderTexture* target = ScriptTarget(*camera, 1.0f, 0.0f, 0.0f);
    ASSERT_NE(nullptr, target);
    Script("Render", static_cast<Object*>(camera), false, nullptr, "");
    const size_t first = recording.LineCount();
    Script("Render", static_cast<Object*>(camera), false, nullptr, "");
    const size_t second = recording.LineCount();
    Script("Render", static_cast<Object*>(camera), true, nullptr, "X");
    const std::vector<std::string> lines = recording.Lines();
    RenderTexture::SetActive(nullptr);
    for (Object* object : m_Objects)
        DestroyObjectWithRules(object, false);
    m_Objects.clear();
    GetCameraManager()->SetCurrentCamera(nullptr);
    RestoreSavedDevice();

    const std::vector<std::string> plain(lines.begin() + first, lines.begin() + second);
    const std::vector<std::string> replaced(lines.begin() + second, lines.end());
    ASSERT_FALSE(plain.empty()) << "the render reached the device";
    // The render binds the texture's own surfaces and scissors the clear to them (the recording
    // device knows no target size, so its clear takes the quad of the clear shader, absent here).
    const auto has = [&](const std::string& prefix) {
        for (const std::string& line : plain)
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(has("SetRenderTargets 1 surface")) << "the render bound the texture";
    EXPECT_TRUE(has("SetScissorRect 0 0 64 64")) << "the render cleared the texture's rectangle";
    EXPECT_EQ(plain, replaced);
}

// What one device mode drew from the script's immediate calls and its command buffer.
struct ImmediateRuns
{
    std::string setPass;
    Pixels triangle;
    Pixels strip;
    Pixels blitted;
};

// Pass 0 of a material set from C#, then GL immediate mode: a triangle shows its colour at the
// centre and the clear colour at the corners; a strip of 1000 vertices (longer than one batch of
// the immediate buffer) covers its band without a gap. A command buffer run at once clears one
// texture red and blits it into another.
TEST_F(ScriptedRenderingDisplayTest, ImmediateDrawingAndACommandBufferFromAScriptReachTheirTextures)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ImmediateRuns runs[2];
    for (int mode = 0; mode < 2; ++mode)
    {
        ASSERT_NE(nullptr, MakeDeviceWithShaders(kThreadingSwitches[mode], mode == 1));
        ImmediateRuns& run = runs[mode];
        Object* material = ScriptObject("White", static_cast<Object*>(m_Colored));
        Object* target = ScriptObject("Texture", kSide);
        ASSERT_TRUE(material != nullptr && target != nullptr);
        run.setPass = StringOf(Script("Triangle", target, material));
        run.triangle = Read(*static_cast<RenderTexture*>(target));
        Script("Strip", target, material, 1000);
        run.strip = Read(*static_cast<RenderTexture*>(target));

        Object* first = ScriptObject("Texture", kSide);
        Object* second = ScriptObject("Texture", kSide);
        ASSERT_TRUE(first != nullptr && second != nullptr);
        // The second starts green, so that only the blit can turn it red.
        RenderTexture::SetActive(static_cast<RenderTexture*>(second));
        const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        m_Device->Clear(kClearColorAndDepth, green, 1.0f, 0);
        RenderTexture::SetActive(nullptr);
        Script("ClearAndBlit", first, second);
        run.blitted = Read(*static_cast<RenderTexture*>(second));
        DestroyDevice();
    }
    for (int mode = 0; mode < 2; ++mode)
    {
        const ImmediateRuns& run = runs[mode];
        const char* modeName = kThreadingSwitches[mode];
        EXPECT_EQ("set", run.setPass) << modeName;
        ASSERT_EQ(static_cast<size_t>(kSide * kSide * 4), run.triangle.size()) << modeName;
        EXPECT_EQ(kRed, DeviceReadBack::PixelAt(run.triangle, 32, 28)) << modeName << ": the triangle's colour";
        for (const auto& at : {std::array<int, 2>{0, 0}, {63, 0}, {0, 63}, {63, 63}})
            EXPECT_EQ(kBlue, DeviceReadBack::PixelAt(run.triangle, at[0], at[1])) << modeName << " " << at[0] << "," << at[1];

        ASSERT_EQ(run.triangle.size(), run.strip.size()) << modeName;
        std::string gaps;
        for (int x = 0; x < kSide; ++x)
            if (DeviceReadBack::PixelAt(run.strip, x, 32) != kGreen)
                gaps += std::to_string(x) + " ";
        EXPECT_EQ("", gaps) << modeName << ": columns of the band the strip left uncovered";
        EXPECT_EQ(kBlue, DeviceReadBack::PixelAt(run.strip, 32, 8)) << modeName << ": below the band";
        EXPECT_EQ(kBlue, DeviceReadBack::PixelAt(run.strip, 32, 56)) << modeName << ": above the band";

        ASSERT_EQ(run.triangle.size(), run.blitted.size()) << modeName;
        for (const auto& at : {std::array<int, 2>{0, 0}, {32, 32}, {63, 63}})
            EXPECT_EQ(kRed, DeviceReadBack::PixelAt(run.blitted, at[0], at[1])) << modeName << ": the blit's copy";
    }
    EXPECT_TRUE(runs[0].triangle == runs[1].triangle) << "the same bytes through the render thread";
    EXPECT_TRUE(runs[0].strip == runs[1].strip);
    EXPECT_TRUE(runs[0].blitted == runs[1].blitted);
}

namespace
{
const char kTimesThreeKernel[] = "#version 430\n"
                                 "layout(local_size_x = 64) in;\n"
                                 "layout(std430, binding = 0) buffer Values { uint values[]; };\n"
                                 "void main() { values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * 3u; }\n";
} // namespace

// A compute shader of one GLSL kernel for the running OpenGL device, "CSMain" of 64 threads writing
// i x 3 into the buffer "Values", dispatched from C# and read back with GetData, directly and
// through the render thread.
TEST_F(ScriptedRenderingDisplayTest, AKernelDispatchedFromAScriptWritesTheBufferItsGetDataReads)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    std::string expected;
    for (int i = 0; i < 128; ++i)
        expected += (i == 0 ? "" : ",") + std::to_string(i * 3);
    for (const char* threading : kThreadingSwitches)
    {
        ASSERT_NE(nullptr, MakeDevice(threading, threading == kThreadingSwitches[1]));
        ASSERT_TRUE(GetGraphicsCaps()->hasComputeShaders) << threading;
        StoredComputeShader stored;
        stored.name.assign("Tested/TimesThree");
        ComputeShaderVariant variant = MakeGLSLComputeVariant(kGfxLevelGL45, "CSMain", kTimesThreeKernel);
        ComputeShaderResource values;
        values.name.Init("Values");
        values.bindPoint = 0;
        variant.kernels[0].outBuffers.push_back(values);
        variant.kernels[0].threadGroupSize[0] = 64;
        variant.kernels[0].threadGroupSize[1] = 1;
        variant.kernels[0].threadGroupSize[2] = 1;
        stored.variants.push_back(variant);
        ComputeShader* shader = static_cast<ComputeShader*>(
            Object::CreateByFactory(&g_ComputeShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Objects.push_back(shader);
        const std::vector<uint8_t> bytes = WriteValue(stored);
        const dynamic_array<uint8_t> data(bytes.begin(), bytes.end(), kMemTest);
        ASSERT_EQ(bytes.size(), ReadInByteOrder(*shader, false, data, kMemTest));
        shader->AfterLoad(0);
        ASSERT_EQ(1, shader->GetKernelCount()) << threading;
        EXPECT_EQ(expected, StringOf(Script("DispatchAndRead", static_cast<Object*>(shader), 128))) << threading;
        DestroyDevice();
    }
}
