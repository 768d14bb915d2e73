// Camera bindings from C#: 10^6 field-of-view writes and reads beside as many empty internal calls
// of the same shapes (goal: within 1.3 times, no managed allocation), and 10^5 world-to-screen
// conversions beside an internal call of the same shape that inverts a view matrix and projects the
// point with glm (goal: within 1.5 times). The collector's used bytes after the loop minus before
// are reported as the "managed_bytes" counter. Then the camera list: get_allCameras over 32 screen
// cameras beside a native that builds the same array with mono_array_new and stores each wrapper,
// looked up by instance id in a std::unordered_map, through the runtime's write barrier as
// mono_array_setref does (goal: within 1.5 times).

// goal BM_Script_CameraFieldOfViewSetAndGet <= 1.3 x BM_Script_EmptyFloatPropertyCalls
// goal BM_Script_CameraWorldToScreenPoint <= 1.5 x BM_Script_GlmProjectPointCalls
// goal BM_Native_CameraGetAllCameras <= 1.5 x BM_Native_AllCamerasArrayFromUnorderedMap

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingBench.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <unordered_map>
#include <vector>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForCameraBindingsBenchmarks =
    (ObjectBindingTestSupport::AddCameraBindingsForTests(),
     ObjectBindingTestSupport::AddMeshBindingsForTests(),
     ObjectBindingTestSupport::AddShaderBindingsForTests(),
     ObjectBindingTestSupport::AddTextureBindingsForTests(), true);

// The camera list native (Runtime/Camera/Bindings/CameraRenderingBindings.cpp).
ScriptingObject* Camera_Get_Custom_PropAllCameras();

namespace CameraBench
{
constexpr int kFieldOfViewCalls = 1000000;
constexpr int kConversionCalls = 100000;

float EmptyGetFloatCall(ScriptingObject*)
{
    return 0.0f;
}

void EmptySetFloatCall(ScriptingObject*, float)
{
}

// What the conversion does, written with glm: the camera's inverse and a projection into a
// 1024 x 768 viewport.
void ProjectPointCall(ScriptingObject*, const Vector3f* position, Vector3f* value)
{
    static const glm::mat4 cameraToWorld = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 5.0f));
    static const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 1024.0f / 768.0f, 0.3f, 1000.0f);
    const glm::mat4 view = glm::inverse(cameraToWorld);
    const glm::vec3 screen =
        glm::project(glm::vec3(position->x, position->y, position->z), view, projection, glm::vec4(0.0f, 0.0f, 1024.0f, 768.0f));
    *value = Vector3f(screen.x, screen.y, screen.z);
}

bool DisplaySize(int, float& width, float& height)
{
    width = 1024.0f;
    height = 768.0f;
    return true;
}

struct World
{
    bool ready = false;
    ScriptingObjectPtr camera = nullptr;
    MonoClass* calls = nullptr;
    MonoClass* anchor = nullptr;
};

// The program's engine with this library's bindings and the test scripts, and one camera made
// directly (the bench engine installs the behaviour classes only) with a script view matrix, so it
// needs no transform, on a display of 1024 x 768.
World& GetWorld()
{
    static World world = []() {
        World made;
        const ObjectBindingBench::BindingBench bench = ObjectBindingBench::StartBindingBench(
            "CameraBenchCalls", "CameraBenchAnchor",
            {{"ZanthTests.CameraBenchAnchor::EmptyGetFloat", reinterpret_cast<const void*>(&EmptyGetFloatCall)},
             {"ZanthTests.CameraBenchAnchor::EmptySetFloat", reinterpret_cast<const void*>(&EmptySetFloatCall)},
             {"ZanthTests.CameraBenchAnchor::ProjectPoint", reinterpret_cast<const void*>(&ProjectPointCall)}});
        if (!bench.Ready())
            return made;
        made.calls = bench.calls;
        made.anchor = bench.anchor;
        Camera* camera = static_cast<Camera*>(ObjectFactory<Camera>(kMemBaseObject, kCreateAndRegister));
        if (camera == nullptr)
            return made;
        Object::AssignInstanceID(camera);
        camera->ResetToDefaults();
        SetCameraDisplaySizeFunction(&DisplaySize);
        camera->SetTargetDisplay(1);
        Matrix4x4f worldToCamera;
        worldToCamera.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
        worldToCamera.Get(2, 3) = -5.0f;
        camera->SetWorldToCameraMatrix(worldToCamera);
        made.camera = ObjectBindingBench::WrapEngineObject("Camera", camera);
        made.ready = made.camera != nullptr;
        return made;
    }();
    return world;
}

void RunScriptLoop(benchmark::State& state, bool anchor, const char* method, int count)
{
    World& world = GetWorld();
    auto add = [&](ManagedArgumentList& arguments) {
        arguments.AddObject(world.camera);
        arguments.AddInt(count);
    };
    if (ObjectBindingBench::RunScriptLoop(state, world.ready, "the runtime or the camera could not be made",
                                          anchor ? world.anchor : world.calls, method, 2, add,
                                          {.warmUp = true, .managedBytes = true}))
        state.SetItemsProcessed(state.iterations() * count);
}

void BM_Script_EmptyFloatPropertyCalls(benchmark::State& state)
{
    RunScriptLoop(state, true, "FieldOfViews", kFieldOfViewCalls);
}
BENCHMARK(BM_Script_EmptyFloatPropertyCalls)->Unit(benchmark::kMillisecond);

void BM_Script_CameraFieldOfViewSetAndGet(benchmark::State& state)
{
    RunScriptLoop(state, false, "FieldOfViews", kFieldOfViewCalls);
}
BENCHMARK(BM_Script_CameraFieldOfViewSetAndGet)->Unit(benchmark::kMillisecond);

void BM_Script_GlmProjectPointCalls(benchmark::State& state)
{
    RunScriptLoop(state, true, "WorldToScreenPoints", kConversionCalls);
}
BENCHMARK(BM_Script_GlmProjectPointCalls)->Unit(benchmark::kMillisecond);

void BM_Script_CameraWorldToScreenPoint(benchmark::State& state)
{
    RunScriptLoop(state, false, "WorldToScreenPoints", kConversionCalls);
}
BENCHMARK(BM_Script_CameraWorldToScreenPoint)->Unit(benchmark::kMillisecond);

constexpr int kListedCameras = 32;

// 32 cameras in the render manager's screen list, each with its managed wrapper, and the same
// wrappers by instance id for the anchor.
struct CameraList
{
    bool ready = false;
    std::vector<int32_t> ids;
    std::unordered_map<int32_t, ScriptingObjectPtr> wrappers;
    MonoClass* cameraClass = nullptr;
};

CameraList& GetCameraList()
{
    static CameraList list = []() {
        CameraList made;
        World& world = GetWorld();
        if (!world.ready)
            return made;
        if (GetCameraManager() == nullptr)
            CreateRenderManager();
        made.cameraClass = GetCoreManagedClasses().camera;
        for (int i = 0; i < kListedCameras; ++i)
        {
            Camera* camera = static_cast<Camera*>(ObjectFactory<Camera>(kMemBaseObject, kCreateAndRegister));
            if (camera == nullptr)
                return made;
            Object::AssignInstanceID(camera);
            camera->ResetToDefaults();
            GetCameraManager()->InsertCamera(*camera);
            made.ids.push_back(camera->GetInstanceID());
            made.wrappers[camera->GetInstanceID()] = GetManagedWrapper(camera);
        }
        made.ready = made.cameraClass != nullptr && GetCameraManager()->GetScreenCameras().size() >= kListedCameras;
        return made;
    }();
    return list;
}

ScriptingObjectPtr BuildArrayFromMap(const CameraList& list)
{
    const MonoRuntimeFunctions& mono = GetMonoRuntimeFunctions();
    ScriptingArrayPtr array = mono.mono_array_new(mono.mono_domain_get(), list.cameraClass, list.ids.size());
    char* data = reinterpret_cast<char*>(array) + GetScriptingObjectLayout().arrayDataOffset;
    for (size_t i = 0; i < list.ids.size(); ++i)
    {
        const auto found = list.wrappers.find(list.ids[i]);
        mono.mono_gc_wbarrier_generic_store(data + i * sizeof(ScriptingObjectPtr),
                                            found != list.wrappers.end() ? found->second : nullptr);
    }
    return array;
}

void BM_Native_AllCamerasArrayFromUnorderedMap(benchmark::State& state)
{
    CameraList& list = GetCameraList();
    if (!list.ready)
    {
        state.SkipWithError("the runtime or the cameras could not be made");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildArrayFromMap(list));
    state.SetItemsProcessed(state.iterations() * kListedCameras);
}
BENCHMARK(BM_Native_AllCamerasArrayFromUnorderedMap);

void BM_Native_CameraGetAllCameras(benchmark::State& state)
{
    CameraList& list = GetCameraList();
    if (!list.ready)
    {
        state.SkipWithError("the runtime or the cameras could not be made");
        return;
    }
    if (GetScriptingArraySize(Camera_Get_Custom_PropAllCameras()) != GetCameraManager()->GetScreenCameras().size())
    {
        state.SkipWithError("get_allCameras does not list the screen cameras");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Camera_Get_Custom_PropAllCameras());
    state.SetItemsProcessed(state.iterations() * kListedCameras);
}
BENCHMARK(BM_Native_CameraGetAllCameras);
} // namespace CameraBench
