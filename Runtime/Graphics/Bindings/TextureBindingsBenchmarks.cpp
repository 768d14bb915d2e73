// Texture bindings from C#: 10^6 reads of Texture.width beside 10^6 calls of an internal call of
// the same shape (a texture, an int back) that does nothing (goal: within 1.3 times), and reads of
// the 4 MiB raw data of a 1024 x 1024 RGBA32 texture beside Marshal.Copy of 4 MiB into a new byte
// array (goal: within 1.2 times).

// goal BM_Script_TextureWidth <= 1.3 x BM_Script_EmptyTextureInternalCall
// goal BM_Script_GetRawTextureDataOf4MiB <= 1.2 x BM_Script_MarshalCopyOf4MiB

#include "Runtime/Graphics/Testing/RecordingTextureDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourBenchEngine.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingBindings.h"

#include <benchmark/benchmark.h>

#include <vector>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForTextureBindingsBenchmarks =
    (ObjectBindingTestSupport::AddCameraBindingsForTests(),
     ObjectBindingTestSupport::AddMeshBindingsForTests(),
     ObjectBindingTestSupport::AddShaderBindingsForTests(),
     ObjectBindingTestSupport::AddTextureBindingsForTests(), true);

namespace TextureBench
{
constexpr int kWidthReadsPerRun = 1000000;
constexpr int kRawReadsPerRun = 16;
constexpr int kSide = 1024;
constexpr int kRawBytes = kSide * kSide * 4;

int32_t EmptyWidthCall(ScriptingObject*)
{
    return 0;
}

struct World
{
    bool ready = false;
    ScriptingObjectPtr texture = nullptr;
    MonoClass* calls = nullptr;
    MonoClass* anchor = nullptr;
    std::vector<uint8_t> source = std::vector<uint8_t>(kRawBytes, 7);
};

// The program's engine with this library's bindings and the test scripts, a recording texture
// device (the sizes of a desktop device) and one readable texture with its wrapper.
World& GetWorld()
{
    static World world = []() {
        World made;
        const BehaviourBenchEngine::Engine& engine = BehaviourBenchEngine::StartBehaviourBenchEngine();
        if (!engine.ready)
            return made;
        // After the engine's start, whose device would take the capabilities back.
        static RecordingTextureDevice device;
        ObjectBindingTestSupport::InstallBindingsForTests();
        RegisterInternalCall("ZanthTests.TextureBenchAnchor::EmptyWidth", reinterpret_cast<const void*>(&EmptyWidthCall));
        MonoImage* image = BehaviourBenchEngine::OpenBenchAssembly(engine, "ObjectBindings/Managed/ObjectBindingTests.dll");
        if (image == nullptr)
            return made;
        made.calls = GetMonoRuntimeFunctions().mono_class_from_name(image, "ZanthTests", "TextureBenchCalls");
        made.anchor = GetMonoRuntimeFunctions().mono_class_from_name(image, "ZanthTests", "TextureBenchAnchor");
        // Made directly: the bench engine installs the hooks of the behaviour classes only.
        Texture2D* texture = static_cast<Texture2D*>(ObjectFactory<Texture2D>(kMemBaseObject, kCreateAndRegister));
        if (texture == nullptr)
            return made;
        Object::AssignInstanceID(texture);
        texture->ResetToDefaults();
        MonoClass* textureClass =
            GetMonoRuntimeFunctions().mono_class_from_name(engine.engineImage, "ZanthEngine", "Texture2D");
        if (textureClass != nullptr && texture->InitTexture(kSide, kSide, kTexFormatRGBA32, 0, 1, -1, 0))
            made.texture = CreateScriptingWrapperForObject(textureClass, texture);
        made.ready = made.texture != nullptr && made.calls != nullptr && made.anchor != nullptr;
        return made;
    }();
    return world;
}

template<class AddArguments>
void RunScriptLoop(benchmark::State& state, MonoClass* World::*klass, const char* method, int parameters,
                   int64_t itemsPerRun, AddArguments add)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the runtime or the texture could not be made");
        return;
    }
    ScriptingMethod found = ScriptingFindMethod(world.*klass, method, parameters);
    if (found.IsNull())
    {
        state.SkipWithError(method);
        return;
    }
    auto run = [&]() {
        ManagedMethodCall call;
        call.Init(found);
        add(world, call.arguments);
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(call.Invoke(exception));
    };
    // Compiles the loop and what it calls before the clock starts.
    run();
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * itemsPerRun);
}

void BM_Script_EmptyTextureInternalCall(benchmark::State& state)
{
    RunScriptLoop(state, &World::anchor, "EmptyCalls", 2, kWidthReadsPerRun, [](World& world, ManagedArgumentList& arguments) {
        arguments.AddObject(world.texture);
        arguments.AddInt(kWidthReadsPerRun);
    });
}
BENCHMARK(BM_Script_EmptyTextureInternalCall)->Unit(benchmark::kMillisecond);

void BM_Script_TextureWidth(benchmark::State& state)
{
    RunScriptLoop(state, &World::calls, "Widths", 2, kWidthReadsPerRun, [](World& world, ManagedArgumentList& arguments) {
        arguments.AddObject(world.texture);
        arguments.AddInt(kWidthReadsPerRun);
    });
}
BENCHMARK(BM_Script_TextureWidth)->Unit(benchmark::kMillisecond);

void BM_Script_MarshalCopyOf4MiB(benchmark::State& state)
{
    RunScriptLoop(state, &World::anchor, "Copies", 3, kRawReadsPerRun, [](World& world, ManagedArgumentList& arguments) {
        arguments.AddPointerSized(reinterpret_cast<uintptr_t>(world.source.data()));
        arguments.AddInt(kRawBytes);
        arguments.AddInt(kRawReadsPerRun);
    });
}
BENCHMARK(BM_Script_MarshalCopyOf4MiB)->Unit(benchmark::kMillisecond);

void BM_Script_GetRawTextureDataOf4MiB(benchmark::State& state)
{
    RunScriptLoop(state, &World::calls, "RawData", 2, kRawReadsPerRun, [](World& world, ManagedArgumentList& arguments) {
        arguments.AddObject(world.texture);
        arguments.AddInt(kRawReadsPerRun);
    });
}
BENCHMARK(BM_Script_GetRawTextureDataOf4MiB)->Unit(benchmark::kMillisecond);
} // namespace TextureBench
