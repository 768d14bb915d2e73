// A script's Camera.Render() of a game's camera (on a game object with a transform, in no camera
// list, since it is disabled) into the 2048 x 2048 render texture with a depth buffer that the
// script made it, cleared to a solid colour, on the OpenGL device of the software rasteriser under a
// private X server, beside the same colour and depth clear straight to the driver (bind the
// framebuffer, set the viewport, clear), each ended by glFinish; wall time, since the rasteriser's
// threads do the work. The render's row fails unless the centre of the texture holds the background
// (0x336699 = 3368601) both after the first render and after the timed ones, and unless every call
// returned without an exception: a render that is refused costs nothing and would pass for fast.
// Goal: the script's render within 1.2x of the anchor.
//
// Compiled on its own: Xlib's macros break the other benchmark files.

// goal BM_Script_CameraRenderSolidClear2048_GL <= 1.2 x BM_RawGLColorAndDepthClear2048

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/RenderLoops/RenderPaths.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourBenchEngine.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

// Xlib's headers last.
#include "Runtime/GfxDevice/opengles/Testing/GLXTestWindow.h"

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
// The camera class's factory, so that a game object can have one, and the render loops' passes,
// which draw a camera's clear: the player installs both with the engine's classes.
const bool g_TestSupportForScriptedRenderingDisplayBenchmarks =
    (ObjectBindingTestSupport::AddCameraBindingsForTests(),
     ObjectBindingTestSupport::AddMeshBindingsForTests(),
     ObjectBindingTestSupport::AddShaderBindingsForTests(),
     ObjectBindingTestSupport::AddTextureBindingsForTests(),
     AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks),
     AddCoreClassHookInstallerForTests(&InstallRenderLoops), true);

namespace
{
constexpr int kTargetSide = 2048;
constexpr float kBackground[4] = {0.2f, 0.4f, 0.6f, 1.0f};
// kBackground as the bytes a read of the texture gives.
constexpr uint32_t kBackgroundRGB = 0x336699;
constexpr uint32_t kClearColorAndDepth = 3;

bool NoGLXExtensionsForRenders(const char*)
{
    return false;
}

// The runtime with this library's bindings and the test scripts, a 4.5 core device on a window of
// a private server made current, and a disabled camera at (0, 0, -5) on a game object with a
// transform, whose render texture and solid clear the script set: started once for the program,
// kept to its end.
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
        // As a script makes one: a new game object (which has a transform) and its camera component.
        GameObject* gameObject = ScriptingCreateGameObject("OnDemand");
        if (gameObject == nullptr)
            return made;
        Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent());
        std::string error;
        Camera* camera = static_cast<Camera*>(AddComponent(*gameObject, g_CameraClassRecord.classID, nullptr, &error));
        if (transform == nullptr || camera == nullptr)
            return made;
        transform->SetPosition(Vector3f(0.0f, 0.0f, -5.0f));
        camera->SetEnabled(false);
        // The bench engine registers the behaviour classes only: the wrapper is made for the class.
        MonoClass* cameraClass = GetMonoRuntimeFunctions().mono_class_from_name(engine.engineImage, "ZanthEngine", "Camera");
        if (cameraClass != nullptr)
            made->camera = CreateScriptingWrapperForObject(cameraClass, camera);
        if (made->camera == nullptr)
            return made;
        ScriptingMethod targetOf = ScriptingFindMethod(made->calls, "TargetOf", 5);
        if (targetOf.IsNull())
            return made;
        ManagedMethodCall call;
        call.Init(targetOf);
        call.arguments.AddObject(made->camera);
        call.arguments.AddInt(kTargetSide);
        call.arguments.AddFloat(kBackground[0]);
        call.arguments.AddFloat(kBackground[1]);
        call.arguments.AddFloat(kBackground[2]);
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr target = call.Invoke(exception);
        Object* native = exception == nullptr && target != nullptr
                             ? Object::FindByInstanceID(GetInstanceIDOfManagedObject(target))
                             : nullptr;
        made->target = dynamic_cast<RenderTexture*>(native);
        made->ready = made->target != nullptr && camera->ResolveTargetTexture() == made->target;
        return made;
    }();
    return *world;
}

// The colour at the centre of the world's render texture, as 0xRRGGBB.
uint32_t ReadCentreRGB(ScriptedRenderWorld& world)
{
    const GLEntryPoints& gl = world.device->GetStateCache().gl;
    RenderTexture::SetActive(world.target);
    GLint framebuffer = 0;
    gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    uint8_t centre[4] = {};
    gl.glReadPixels(kTargetSide / 2, kTargetSide / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    RenderTexture::SetActive(nullptr);
    return static_cast<uint32_t>(centre[0]) << 16 | static_cast<uint32_t>(centre[1]) << 8 | centre[2];
}

// Why the render's row fails when the centre is not the background: the colour found, and the
// usual cause of a render that left the texture alone.
std::string WrongCentreMessage(const char* when, uint32_t centre)
{
    char text[160];
    snprintf(text, sizeof(text), "%s the texture's centre is 0x%06X, not the background 0x%06X: the render drew nothing",
             when, centre, kBackgroundRGB);
    return text;
}

void BM_Script_CameraRenderSolidClear2048_GL(benchmark::State& state)
{
    ScriptedRenderWorld& world = GetScriptedRenderWorld();
    if (!world.ready)
    {
        state.SkipWithError("no runtime or no GL device on a private X server, or the script made no camera target");
        return;
    }
    ScriptingMethod render = ScriptingFindMethod(world.calls, "RenderOnce", 1);
    if (render.IsNull())
    {
        state.SkipWithError("RenderOnce");
        return;
    }
    const GLEntryPoints& gl = world.device->GetStateCache().gl;
    // Counted rather than tested in the loop, so that the loop times the render alone.
    int64_t raised = 0;
    auto run = [&]() {
        ManagedMethodCall call;
        call.Init(render);
        call.arguments.AddObject(world.camera);
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(exception);
        raised += exception != nullptr ? 1 : 0;
        gl.glFinish();
    };
    // A stale texture from an earlier run of the row must not pass for this render.
    RenderTexture::SetActive(world.target);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    world.device->Clear(kClearColorAndDepth, black, 1.0f, 0);
    RenderTexture::SetActive(nullptr);
    run();
    const uint32_t first = ReadCentreRGB(world);
    if (raised != 0)
    {
        state.SkipWithError("Camera.Render() raised an exception");
        return;
    }
    if (first != kBackgroundRGB)
    {
        state.SkipWithError(WrongCentreMessage("after the first render", first).c_str());
        return;
    }
    for (auto _ : state)
        run();
    const uint32_t centre = ReadCentreRGB(world);
    state.counters["centreRGB"] = centre;
    if (raised != 0)
        state.SkipWithError("Camera.Render() raised an exception in the timed loop");
    else if (centre != kBackgroundRGB)
        state.SkipWithError(WrongCentreMessage("after the timed renders", centre).c_str());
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
