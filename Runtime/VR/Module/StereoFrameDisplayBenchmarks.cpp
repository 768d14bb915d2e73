// One stereo frame through the built-in "split" device on the OpenGL device under a private X server
// (the software rasteriser), 1024 x 768: the device's frame start, the camera's stereo render (both
// eyes rendered into the 512 x 768 eye textures, each with a 24-bit depth buffer) and the mirror of
// both eyes onto the window's halves, waited for with glFinish; beside the same camera rendered
// twice without a device into two render textures of the eye size and depth and the same two copy
// quads drawn from them into the window's halves. Wall time, since the rasteriser's threads do the
// work. The camera clears to (0.2, 0.4, 0.6) and its scene is empty: the bench engine has no
// renderer scene, so both sides draw the one culled (empty) list. Before timing, each side's first
// frame must leave that colour in both halves of a window cleared to black, or the run is an error.
// Goal: the stereo frame within 1.15x of the anchor.
//
// Compiled on its own: Xlib's macros break the other benchmark files.

// goal BM_VR_SplitStereoFrame1024x768_GL <= 1.15 x BM_TwoCameraRendersAndBlits1024x768_GL

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/RenderLoops/RenderPaths.h"
#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/Module/EyeTextureManager.h"
#include "Runtime/VR/Module/VRDevice.h"
#include "Runtime/VR/Module/VRDeviceRegistry.h"

#include <benchmark/benchmark.h>

#include <chrono>

// Xlib's headers last.
#include "Runtime/Camera/Rendering/Testing/GLBenchSurfaces.h"

namespace
{
constexpr int kEyeWidth = 512;
constexpr int kEyeHeight = 768;
// The bench camera's clear colour (0.2, 0.4, 0.6) as 0xRRGGBB.
constexpr int kClearRGB = 0x336699;

bool WindowSize(int* width, int* height)
{
    *width = 2 * kEyeWidth;
    *height = kEyeHeight;
    return true;
}

// The GL device with the copy shader found by name, the render loops and the bench camera.
class StereoSurfaces
{
public:
    StereoSurfaces() : m_Surfaces(false, 2 * kEyeWidth, kEyeHeight)
    {
        if (!m_Surfaces.HasDevice() ||
            !m_Surfaces.LoadBuiltinResources("/tmp/zanth-stereo-bench-XXXXXX", [](SerializedFileWriter&) {}))
            return;
        m_Mapper = static_cast<ScriptMapper*>(
            Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        for (const char* file : {"Internal-BlitCopy.shader", "Internal-BlitCopyDepth.shader"})
        {
            Object* shader = GetBuiltinResourceManager()->GetResource(&g_ShaderClassRecord, file);
            if (shader == nullptr)
                return;
            m_Mapper->GetShaders().Add(*static_cast<Shader*>(shader));
        }
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        ForgetBlitMaterials(nullptr);
        if (GetBlitCopyMaterial() == nullptr)
            return;
        // The player makes the default pass context at start-up; the copy quads draw through it.
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsContext = true;
        }
        InstallRenderLoops();
        m_Camera = MakeRenderBenchCamera();
        m_Cull.Init();
        m_Cull.culled = true;
        m_Ready = true;
    }
    ~StereoSurfaces()
    {
        SetGLScreenSizeFunction(nullptr);
        m_Cull.Release();
        if (m_OwnsContext)
            DestroyShaderPassContext();
        if (m_Mapper == nullptr)
            return;
        RenderTexture::SetActive(nullptr);
        for (Material* copy : {GetBlitCopyMaterial(), GetBlitCopyDepthMaterial()})
            if (copy != nullptr)
                DestroyObjectNow(copy);
        ForgetBlitMaterials(nullptr);
        SetGlobalManager(kScriptMapperSlot, nullptr);
        DestroyObjectNow(m_Mapper);
    }
    bool Ready() const { return m_Ready; }
    Camera& TheCamera() const { return *m_Camera; }
    CameraCullData& Cull() { return m_Cull; }
    GfxDeviceGLES& Device() const { return m_Surfaces.Device(); }
    void Finish() const { m_Surfaces.Finish(); }

    // The window's back buffer cleared to black around the device's state cache.
    void ClearWindow() const
    {
        const GLEntryPoints& gl = Device().GetStateCache().gl;
        RenderTexture::SetActive(nullptr);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        Device().HandleInvalidState();
    }

    // The first frame on a black window: true when both halves show the camera's clear colour.
    template<class Frame>
    bool BothHalvesShowTheEyes(const Frame& frame) const
    {
        ClearWindow();
        frame();
        return ReadWindow(kEyeWidth / 2, kEyeHeight / 2) == kClearRGB &&
               ReadWindow(kEyeWidth + kEyeWidth / 2, kEyeHeight / 2) == kClearRGB;
    }

    // The window's pixel as 0xRRGGBB, or the texture's.
    int ReadWindow(int x, int y, RenderTexture* texture = nullptr) const
    {
        const GLEntryPoints& gl = Device().GetStateCache().gl;
        RenderTexture::SetActive(texture);
        if (texture == nullptr)
        {
            gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            gl.glReadBuffer(GL_BACK);
        }
        uint8_t pixel[4] = {};
        gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return pixel[0] * 65536 + pixel[1] * 256 + pixel[2];
    }

private:
    // Before the device and the bench engine: the build settings that enable "split" are made
    // after the engine registers its classes, and the device takes its back buffer's size at once.
    struct BeforeTheDevice
    {
        BeforeTheDevice()
        {
            BuildSettings::InstallClassHooks();
            SetGLScreenSizeFunction(&WindowSize);
        }
    } m_BeforeTheDevice;
    GLBenchSurfaces m_Surfaces;
    ScriptMapper* m_Mapper = nullptr;
    Camera* m_Camera = nullptr;
    CameraCullData m_Cull = {};
    bool m_OwnsContext = false;
    bool m_Ready = false;
};

// The eyes' render function: the empty scene, culled once as the anchor's is, drawn into the eye's
// target (the bench engine has no scene for the stereo render's own culls).
void RenderEye(Camera& camera, CameraCullData&, ShaderPassContext* context, const CameraRenderingParams*, uint32_t flags,
               void* cull)
{
    camera.Render(*static_cast<CameraCullData*>(cull), context, flags);
}

// The build enabling "split" and the device made from its descriptor, current while it lives.
class SplitDevice
{
public:
    SplitDevice()
    {
        m_Build = static_cast<BuildSettings*>(
            Object::CreateByFactory(&g_BuildSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Build->ResetToDefaults();
        m_Build->enabledVRDevices.push_back(InlineString("split"));
        SetGlobalManager(kBuildSettingsSlot, m_Build);
        ClearVRDeviceRegistry();
        PublishVRPluginInterface();
        RegisterBuiltinVRDevices();
        const VRDeviceDescriptor* split = FindVRDevice("split");
        if (split == nullptr)
            return;
        m_Device = new VRDevice(*split);
        if (!m_Device->Initialize(true))
            return;
        SetVRInterface(m_Device);
        m_Device->Activate();
    }
    ~SplitDevice()
    {
        if (m_Device != nullptr)
        {
            SetVRInterface(nullptr);
            m_Device->Shutdown();
            delete m_Device;
        }
        ClearVRDeviceRegistry();
        SetGlobalManager(kBuildSettingsSlot, nullptr);
        DestroyObjectNow(m_Build);
    }
    VRDevice* Device() const { return m_Device != nullptr && m_Device->IsDeviceActive() ? m_Device : nullptr; }

private:
    BuildSettings* m_Build = nullptr;
    VRDevice* m_Device = nullptr;
};

void BM_VR_SplitStereoFrame1024x768_GL(benchmark::State& state)
{
    StereoSurfaces surfaces;
    if (!surfaces.Ready())
    {
        state.SkipWithError("no GL device on a private X server, or no copy shader");
        return;
    }
    SplitDevice split;
    VRDevice* device = split.Device();
    if (device == nullptr)
    {
        state.SkipWithError("the split device did not activate");
        return;
    }
    Camera& camera = surfaces.TheCamera();
    auto frame = [&] {
        device->BeginFrame();
        camera.RenderStereo(kRenderBindTarget, 0, &RenderEye, &surfaces.Cull());
        device->EndFrame();
        surfaces.Finish();
    };
    if (device->GetEyeTextureWidth() != kEyeWidth || !surfaces.BothHalvesShowTheEyes(frame))
    {
        state.SkipWithError("the split device's frame did not show both eyes in the window's halves");
        return;
    }
    for (auto _ : state)
        frame();
}
BENCHMARK(BM_VR_SplitStereoFrame1024x768_GL)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The anchor's two eye-sized render textures, each with a 24-bit depth buffer as the eye textures
// have, and its frame: the camera rendered into each, then the same two copy quads into the
// window's halves.
class AnchorFrame
{
public:
    explicit AnchorFrame(StereoSurfaces& surfaces) : m_Surfaces(surfaces)
    {
        for (RenderTexture*& eye : m_Eyes)
        {
            eye = static_cast<RenderTexture*>(
                Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemTexture, kCreateAndRegister));
            eye->ResetToDefaults();
            eye->AfterLoad(kAfterLoadCreatedByCode);
            eye->SetWidth(kEyeWidth);
            eye->SetHeight(kEyeHeight);
            eye->SetDepthFormat(2);
            eye->EnsureCreated();
        }
    }
    ~AnchorFrame()
    {
        RenderTexture::SetActive(nullptr);
        for (RenderTexture* eye : m_Eyes)
            DestroyObjectNow(eye);
    }
    AnchorFrame(const AnchorFrame&) = delete;
    AnchorFrame& operator=(const AnchorFrame&) = delete;

    void operator()() const
    {
        Camera& camera = m_Surfaces.TheCamera();
        for (RenderTexture* eye : m_Eyes)
        {
            camera.SetTargetBuffers(eye);
            camera.Render(m_Surfaces.Cull(), GetDefaultShaderPassContext(), kRenderBindTarget);
        }
        camera.SetTargetBuffers(nullptr);
        EyeTextureManager::DrawSideBySide(m_Eyes[0], m_Eyes[1], nullptr);
        m_Surfaces.Finish();
    }

private:
    StereoSurfaces& m_Surfaces;
    RenderTexture* m_Eyes[2] = {};
};

// The anchor on its own.
void BM_TwoCameraRendersAndBlits1024x768_GL(benchmark::State& state)
{
    StereoSurfaces surfaces;
    if (!surfaces.Ready())
    {
        state.SkipWithError("no GL device on a private X server, or no copy shader");
        return;
    }
    AnchorFrame frame(surfaces);
    if (!surfaces.BothHalvesShowTheEyes(frame))
    {
        state.SkipWithError("the copies did not show both eye textures in the window's halves");
        return;
    }
    for (auto _ : state)
        frame();
}
BENCHMARK(BM_TwoCameraRendersAndBlits1024x768_GL)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both on one window, a stereo frame then an anchor frame in each iteration, so that the load of a
// shared machine falls on both alike: the stereo frame is the benchmark's time, the anchor's mean
// and the ratio are counters. The device is taken away for the anchor's frame, so its camera
// renders as it would without one.
void BM_VR_SplitStereoFrameBesideTwoCameraRenders1024x768_GL(benchmark::State& state)
{
    StereoSurfaces surfaces;
    if (!surfaces.Ready())
    {
        state.SkipWithError("no GL device on a private X server, or no copy shader");
        return;
    }
    SplitDevice split;
    VRDevice* device = split.Device();
    if (device == nullptr)
    {
        state.SkipWithError("the split device did not activate");
        return;
    }
    Camera& camera = surfaces.TheCamera();
    auto stereo = [&] {
        device->BeginFrame();
        camera.RenderStereo(kRenderBindTarget, 0, &RenderEye, &surfaces.Cull());
        device->EndFrame();
        surfaces.Finish();
    };
    AnchorFrame anchorFrame(surfaces);
    auto anchor = [&] {
        SetVRInterface(nullptr);
        anchorFrame();
        SetVRInterface(device);
    };
    if (!surfaces.BothHalvesShowTheEyes(stereo) || !surfaces.BothHalvesShowTheEyes(anchor))
    {
        state.SkipWithError("a frame did not show both eyes in the window's halves");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration stereoTotal{}, anchorTotal{};
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        stereo();
        const Clock::time_point between = Clock::now();
        anchor();
        const Clock::time_point end = Clock::now();
        stereoTotal += between - start;
        anchorTotal += end - between;
        state.SetIterationTime(std::chrono::duration<double>(between - start).count());
    }
    if (state.iterations() == 0)
        return;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["anchorUs"] = std::chrono::duration<double, std::micro>(anchorTotal).count() / iterations;
    state.counters["ratioToAnchor"] =
        std::chrono::duration<double>(stereoTotal) / std::chrono::duration<double>(anchorTotal);
}
BENCHMARK(BM_VR_SplitStereoFrameBesideTwoCameraRenders1024x768_GL)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);
} // namespace
