// A script's Camera.Render() of a camera that is in no camera list into a 2048 x 2048 render texture
// with a depth buffer, cleared to a solid colour, on the OpenGL device of the software rasteriser
// under a private X server, beside the same colour and depth clear straight to the driver (bind the
// framebuffer, set the viewport, clear), each ended by glFinish; wall time, since the rasteriser's
// threads do the work. The render reports the colour it left at the texture's centre (0x336699 =
// 3368601). Goal: the script's render within 1.2x of the anchor.
//
// Compiled on its own: Xlib's macros break the other benchmark files.

// goal BM_Script_CameraRenderSolidClear2048_GL <= 1.2 x BM_RawGLColorAndDepthClear2048

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourBenchEngine.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <benchmark/benchmark.h>

// Xlib's headers last.
#include "Runtime/GfxDevice/opengles/Testing/GLXTestWindow.h"

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForScriptedRenderingDisplayBenchmarks =
    (ObjectBindingTestSupport::AddCameraBindingsForTests(),
     ObjectBindingTestSupport::AddMeshBindingsForTests(),
     ObjectBindingTestSupport::AddShaderBindingsForTests(),
     ObjectBindingTestSupport::AddTextureBindingsForTests(), true);

namespace
{
constexpr int kTargetSide = 2048;
constexpr float kBackground[4] = {0.2f, 0.4f, 0.6f, 1.0f};
constexpr uint32_t kSolidColorClear = 2;
constexpr int kDepthFormat24 = 2;

bool NoGLXExtensionsForRenders(const char*)
{
    return false;
}

// The runtime with this library's bindings and the test scripts, a 4.5 core device on a window of
// a private server made current, and a camera (with a script view matrix, so it needs no transform)
// clearing its render texture to a solid colour: started once for the program, kept to its end.
struct ScriptedRenderWorld
{
    bool ready = false;
    XvfbServer* server = nullptr;
    Display* display = nullptr;
    GLXTestWindow window;
    GfxDeviceGLES* device = nullptr;
    ScriptingObjectPtr camera = nullptr;
    RenderTexture* target = nullptr;
    MonoClass* calls = nullptr;
};

ScriptedRenderWorld& GetScriptedRenderWorld()
{
    static ScriptedRenderWorld* world = []() {
        ScriptedRenderWorld* made = new ScriptedRenderWorld();
        const BehaviourBenchEngine::Engine& engine = BehaviourBenchEngine::StartBehaviourBenchEngine();
        if (!engine.ready)
            return made;
        ObjectBindingTestSupport::InstallBindingsForTests();
        MonoImage* image = BehaviourBenchEngine::OpenBenchAssembly(engine, "ObjectBindings/Managed/ObjectBindingTests.dll");
        if (image == nullptr)
            return made;
        made->calls = GetMonoRuntimeFunctions().mono_class_from_name(image, "ZanthTests", "ScriptedRenderingCalls");
        made->server = new XvfbServer("1280x1024x24");
        if (made->calls == nullptr || !made->server->Available())
            return made;
        made->display = made->server->Open();
        if (made->display == nullptr || !made->window.Open(made->display, true) ||
            made->window.MakeCoreMaster(4, 5, false) == nullptr)
            return made;
        InitializeFastPropertyNames();
        CreateTextureIdMap();
        GLDetectionOptions options = {};
        options.hasGLXExtension = &NoGLXExtensionsForRenders;
        options.drmDeviceFolder = "/nonexistent";
        {
            QuietConsole quiet;
            made->device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
        }
        if (made->device == nullptr)
            return made;
        SetGfxDevice(made->device);
        SetRealGfxDevice(made->device);
        CopyGraphicsCapsToTextureDeviceCaps();
        if (GetRenderSurfaceOwnerBucketCount() == 0)
            InitRenderSurfaceOwnerMap();
        if (GetGlobalShaderPropertySheet() == nullptr)
            CreateShaderPassContext(false);
        if (GetCameraManager() == nullptr)
            CreateRenderManager();
        Camera* camera = static_cast<Camera*>(ObjectFactory<Camera>(kMemBaseObject, kCreateAndRegister));
        if (camera == nullptr)
            return made;
        Object::AssignInstanceID(camera);
        camera->ResetToDefaults();
        Matrix4x4f worldToCamera;
        worldToCamera.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
        worldToCamera.Get(2, 3) = -5.0f;
        camera->SetWorldToCameraMatrix(worldToCamera);
        // The bench engine registers the behaviour classes only: the wrapper is made for the class.
        MonoClass* cameraClass = GetMonoRuntimeFunctions().mono_class_from_name(engine.engineImage, "ZanthEngine", "Camera");
        if (cameraClass != nullptr)
            made->camera = CreateScriptingWrapperForObject(cameraClass, camera);
        if (made->camera == nullptr)
            return made;
        // Made directly, as the camera is: the bench engine registers the behaviour classes only.
        made->target = static_cast<RenderTexture*>(ObjectFactory<RenderTexture>(kMemTexture, kCreateAndRegister));
        if (made->target == nullptr)
            return made;
        Object::AssignInstanceID(made->target);
        made->target->SetWidth(kTargetSide);
        made->target->SetHeight(kTargetSide);
        made->target->SetDepthFormat(kDepthFormat24);
        camera->SetTargetBuffers(made->target);
        camera->SetClearFlags(kSolidColorClear);
        camera->SetBackgroundColor(ColorRGBA(kBackground[0], kBackground[1], kBackground[2], kBackground[3]));
        made->ready = made->target != nullptr;
        return made;
    }();
    return *world;
}

void BM_Script_CameraRenderSolidClear2048_GL(benchmark::State& state)
{
    ScriptedRenderWorld& world = GetScriptedRenderWorld();
    if (!world.ready)
    {
        state.SkipWithError("no runtime or no GL device on a private X server");
        return;
    }
    ScriptingMethod render = ScriptingFindMethod(world.calls, "RenderOnce", 1);
    if (render.IsNull())
    {
        state.SkipWithError("RenderOnce");
        return;
    }
    const GLEntryPoints& gl = world.device->GetStateCache().gl;
    auto run = [&]() {
        ManagedMethodCall call;
        call.Init(render);
        call.arguments.AddObject(world.camera);
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(exception);
        gl.glFinish();
    };
    run();
    for (auto _ : state)
        run();
    // What the render left at the texture's centre: the background colour as bytes.
    RenderTexture::SetActive(world.target);
    GLint framebuffer = 0;
    gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    uint8_t centre[4] = {};
    gl.glReadPixels(kTargetSide / 2, kTargetSide / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    RenderTexture::SetActive(nullptr);
    state.counters["centreRGB"] = centre[0] * 65536 + centre[1] * 256 + centre[2];
}
BENCHMARK(BM_Script_CameraRenderSolidClear2048_GL)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The anchor: a framebuffer of a 2048 x 2048 RGBA8 texture and a 24-bit depth buffer cleared
// straight through the driver.
void BM_RawGLColorAndDepthClear2048(benchmark::State& state)
{
    ScriptedRenderWorld& world = GetScriptedRenderWorld();
    if (!world.ready)
    {
        state.SkipWithError("no runtime or no GL device on a private X server");
        return;
    }
    const GLEntryPoints& gl = world.device->GetStateCache().gl;
    GLuint texture = 0;
    GLuint depth = 0;
    GLuint framebuffer = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTargetSide, kTargetSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glGenRenderbuffers(1, &depth);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, depth);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kTargetSide, kTargetSide);
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glDepthMask(GL_TRUE);
    gl.glClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
    gl.glClearDepth(1.0);
    gl.glFinish();
    for (auto _ : state)
    {
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        gl.glViewport(0, 0, kTargetSide, kTargetSide);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.glFinish();
    }
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteRenderbuffers(1, &depth);
    gl.glDeleteTextures(1, &texture);
    // The device's cache believes its own bindings: it starts afresh.
    world.device->InvalidateState();
}
BENCHMARK(BM_RawGLColorAndDepthClear2048)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
