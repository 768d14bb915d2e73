// Rendering bindings from C#: 10^6 shared-material reads beside as many empty internal calls that
// take an object and answer one (goal: within 2 times, no managed allocation), and 10^6 property
// block float writes to an existing name beside an internal call that makes the same sheet write
// from C++ (the sheet's SetFloat plus the empty call; goal: within 1.3 times). The collector's used
// bytes after the loop minus before are reported as the "managed_bytes" counter.

// goal BM_Script_RendererSharedMaterial <= 2 x BM_Script_EmptyObjectCalls
// goal BM_Script_PropertyBlockSetFloat <= 1.3 x BM_Script_SheetSetFloatFromNativeCall

#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingBench.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <benchmark/benchmark.h>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForRenderingBindingsBenchmarks =
    (ObjectBindingTestSupport::AddCameraBindingsForTests(),
     ObjectBindingTestSupport::AddMeshBindingsForTests(),
     ObjectBindingTestSupport::AddShaderBindingsForTests(),
     ObjectBindingTestSupport::AddTextureBindingsForTests(), true);

namespace RenderingBench
{
constexpr int kCalls = 1000000;

// The material's wrapper, held by a pinned handle so that its address stays.
ScriptingObjectPtr g_AnsweredObject = nullptr;

ScriptingObject* EmptyObjectCall(ScriptingObject*)
{
    return g_AnsweredObject;
}

void SheetSetFloatCall(ScriptingObject* block, int32_t name, float value)
{
    static_cast<ShaderPropertySheet*>(GetScriptingRecordPointer(block))->SetFloat(name, value, 0);
}

struct World
{
    bool ready = false;
    ScriptingObjectPtr renderer = nullptr;
    ScriptingObjectPtr block = nullptr;
    int32_t name = -1;
    MonoClass* calls = nullptr;
    MonoClass* anchor = nullptr;
};

// The program's engine with this library's bindings and the test scripts, one mesh renderer made
// directly (not in a scene) holding one material, and one property block that has its float.
World& GetWorld()
{
    static World world = []() {
        World made;
        const ObjectBindingBench::BindingBench bench = ObjectBindingBench::StartBindingBench(
            "RenderingBenchCalls", "RenderingBenchAnchor",
            {{"ZanthTests.RenderingBenchAnchor::EmptyObjectCall", reinterpret_cast<const void*>(&EmptyObjectCall)},
             {"ZanthTests.RenderingBenchAnchor::SheetSetFloat", reinterpret_cast<const void*>(&SheetSetFloatCall)}});
        if (!bench.Ready())
            return made;
        made.calls = bench.calls;
        made.anchor = bench.anchor;
        MeshRenderer* renderer = static_cast<MeshRenderer*>(ObjectFactory<MeshRenderer>(kMemBaseObject, kCreateAndRegister));
        Material* material = static_cast<Material*>(ObjectFactory<Material>(kMemBaseObject, kCreateAndRegister));
        if (renderer == nullptr || material == nullptr)
            return made;
        Object::AssignInstanceID(renderer);
        Object::AssignInstanceID(material);
        renderer->ResetToDefaults();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        MonoClass* rendererClass = ObjectBindingBench::EngineClass("MeshRenderer");
        MonoClass* materialClass = ObjectBindingBench::EngineClass("Material");
        MonoClass* blockClass = ObjectBindingBench::EngineClass("MaterialPropertyBlock");
        if (rendererClass == nullptr || materialClass == nullptr || blockClass == nullptr)
            return made;
        made.renderer = CreateScriptingWrapperForObject(rendererClass, renderer);
        ScriptingObjectPtr materialWrapper = CreateScriptingWrapperForObject(materialClass, material);
        ScriptingGCHandleNew(materialWrapper);
        g_AnsweredObject = materialWrapper;
        // The constructor makes the sheet; the handle keeps the block (and so its sheet) alive.
        made.block = ScriptingObjectNew(blockClass);
        ScriptingObjectInvokeDefaultConstructor(made.block);
        ScriptingGCHandleNew(made.block);
        ScriptingGCHandleNew(made.renderer);
        made.name = PropertyNameToIndex("_BenchValue");
        ShaderPropertySheet* sheet = static_cast<ShaderPropertySheet*>(GetScriptingRecordPointer(made.block));
        if (sheet == nullptr)
            return made;
        sheet->SetFloat(made.name, 1.0f, 0);
        // Every loop compiled here, in one order, so that each row's code lies where it lies
        // whichever row runs first.
        const auto materials = [&](ManagedArgumentList& arguments) {
            arguments.AddObject(made.renderer);
            arguments.AddInt(1);
        };
        const auto floats = [&](ManagedArgumentList& arguments) {
            arguments.AddObject(made.block);
            arguments.AddInt(made.name);
            arguments.AddInt(1);
        };
        made.ready = made.renderer != nullptr &&
                     ObjectBindingBench::InvokeOnce(made.anchor, "SharedMaterials", 2, materials) &&
                     ObjectBindingBench::InvokeOnce(made.calls, "SharedMaterials", 2, materials) &&
                     ObjectBindingBench::InvokeOnce(made.anchor, "BlockFloats", 3, floats) &&
                     ObjectBindingBench::InvokeOnce(made.calls, "BlockFloats", 3, floats);
        return made;
    }();
    return world;
}

void RunScriptLoop(benchmark::State& state, bool anchor, const char* method, bool block)
{
    World& world = GetWorld();
    auto add = [&](ManagedArgumentList& arguments) {
        arguments.AddObject(block ? world.block : world.renderer);
        if (block)
            arguments.AddInt(world.name);
        arguments.AddInt(kCalls);
    };
    if (ObjectBindingBench::RunScriptLoop(state, world.ready, "the runtime or the renderer could not be made",
                                          anchor ? world.anchor : world.calls, method, block ? 3 : 2, add,
                                          {.warmUp = true, .managedBytes = true}))
        state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_Script_EmptyObjectCalls(benchmark::State& state)
{
    RunScriptLoop(state, true, "SharedMaterials", false);
}
BENCHMARK(BM_Script_EmptyObjectCalls)->Unit(benchmark::kMillisecond);

void BM_Script_RendererSharedMaterial(benchmark::State& state)
{
    RunScriptLoop(state, false, "SharedMaterials", false);
}
BENCHMARK(BM_Script_RendererSharedMaterial)->Unit(benchmark::kMillisecond);

void BM_Script_SheetSetFloatFromNativeCall(benchmark::State& state)
{
    RunScriptLoop(state, true, "BlockFloats", true);
}
BENCHMARK(BM_Script_SheetSetFloatFromNativeCall)->Unit(benchmark::kMillisecond);

void BM_Script_PropertyBlockSetFloat(benchmark::State& state)
{
    RunScriptLoop(state, false, "BlockFloats", true);
}
BENCHMARK(BM_Script_PropertyBlockSetFloat)->Unit(benchmark::kMillisecond);
} // namespace RenderingBench
