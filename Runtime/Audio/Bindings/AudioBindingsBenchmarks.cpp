// The audio natives from C#: 10^6 AudioSource.volume writes and reads beside an internal call of the
// same shape that calls the same source's setter and getter directly (goal: within 1.5 times), and
// AudioClip.GetData of 10^6 samples from a 16-bit clip beside a native that converts the same
// 16-bit samples into the same managed array (goal: within 1.3 times).

// goal BM_Script_AudioSourceVolumeSetAndGet <= 1.5 x BM_Script_AnchorVolumeSetAndGet
// goal BM_Script_AudioClipGetData16 <= 1.3 x BM_Script_AnchorConvertSamples16

#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioSource.h"
#include "Runtime/Audio/Bindings/Testing/AudioScriptClassTables.h"
#include "Runtime/Audio/Core/Testing/AudioBenchSupport.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"
#include "Tools/Testing/MonoTestDataFolder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace audio_binding_bench
{
constexpr int kVolumeCalls = 1000000;
constexpr unsigned int kClipSamples = 1000000;

// The clip's samples: a ramp over the whole 16-bit range.
std::vector<int16_t> ClipPCM()
{
    std::vector<int16_t> pcm(kClipSamples);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(static_cast<int>(i % 65536) - 32768);
    return pcm;
}

const std::vector<int16_t>& AnchorPCM()
{
    static const std::vector<int16_t> pcm = ClipPCM();
    return pcm;
}

float AnchorGetVolume(ScriptingObject* source)
{
    return NativeObjectOrRaise<AudioSource>(source).GetVolume();
}

void AnchorSetVolume(ScriptingObject* source, float value)
{
    NativeObjectOrRaise<AudioSource>(source).SetVolume(value);
}

bool AnchorConvertSamples(ScriptingObject* clip, ScriptingObject* samples)
{
    NativeObjectOrRaise<AudioClip>(clip);
    const std::vector<int16_t>& pcm = AnchorPCM();
    const uintptr_t count = GetScriptingArraySize(samples);
    float* out = static_cast<float*>(GetScriptingArrayFirstElementPtr(samples));
    for (uintptr_t i = 0; i < count && i < pcm.size(); ++i)
        out[i] = static_cast<float>(pcm[i]) * (1.0f / 32768.0f);
    return true;
}

struct Bench
{
    bool ready = false;
    ScriptingObjectPtr source = nullptr;
    ScriptingObjectPtr clip = nullptr;
    ScriptingObjectPtr samples = nullptr;
    ScriptingClassPtr calls = nullptr;
    ScriptingClassPtr anchor = nullptr;
};

bool StartScripting()
{
    if (!HasFileSystem())
        CreateFileSystem();
    const std::string data = MonoTestDataFolder();
    const char* arguments[] = {"AudioBenchmarks"};
    if (!LoadMonoRuntimeLibrary({data + "/Managed", data + "/Mono"}, data + "/Mono/etc", data + "/Mono", 1, arguments))
        return false;
    MonoRuntimeFunctions& mono = GetMonoRuntimeFunctions();
    MonoAssembly* engine = mono.mono_domain_assembly_open(mono.mono_domain_get(), (data + "/Managed/ZanthEngine.dll").c_str());
    if (engine == nullptr || !BindScriptingEngineAssembly(mono.mono_assembly_get_image(engine)))
        return false;
    if (mono.mono_domain_assembly_open(mono.mono_domain_get(), (data + "/Managed/AudioScripts.dll").c_str()) == nullptr)
        return false;
    RegisterInternalCall("ZanthTests.AudioBenchAnchor::GetVolume", reinterpret_cast<const void*>(&AnchorGetVolume));
    RegisterInternalCall("ZanthTests.AudioBenchAnchor::SetVolume", reinterpret_cast<const void*>(&AnchorSetVolume));
    RegisterInternalCall("ZanthTests.AudioBenchAnchor::ConvertSamples", reinterpret_cast<const void*>(&AnchorConvertSamples));
    return InstallAudioScriptClassTables();
}

// A source on a game object of its own, and a clip of the 16-bit samples decompressed in memory,
// with their wrappers kept by the engine objects and a managed array of the clip's floats.
Bench& GetBench()
{
    static Bench bench = [] {
        Bench made;
        if (!StartAudioBenchmarks() || !StartScripting())
            return made;
        GameObject* gameObject = CreateGameObjectWithComponents("Source", "Transform", nullptr);
        std::string error;
        Component* source = gameObject != nullptr ? AddComponentByName(*gameObject, "AudioSource", &error) : nullptr;
        const std::vector<int16_t>& pcm = AnchorPCM();
        std::vector<float> floats(pcm.size());
        for (size_t i = 0; i < pcm.size(); ++i)
            floats[i] = static_cast<float>(pcm[i]) / 32768.0f;
        const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(
            SoundBankWriter::EncodePCM(floats, SoundKit::kFormatPCM16), SoundKit::kFormatPCM16, 1, 44100);
        SoundKit::CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(wav.size());
        SoundHandle sound;
        if (source == nullptr ||
            GetSoundManager()->CreateSoundInternal(reinterpret_cast<const char*>(wav.data()), SoundKit::kModeOpenMemory, &info,
                                                   sound, 0, nullptr) != SoundKit::kOK)
            return made;
        BenchClip* clip = NewBenchClip();
        clip->SetSound(sound);
        clip->SetChannels(1);
        made.source = GetManagedWrapper(source);
        made.clip = CreateScriptingWrapperForObject(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "AudioClip"), clip);
        made.samples = CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_single_class(), sizeof(float), kClipSamples);
        ScriptingGCHandleNew(made.samples);
        made.calls = ScriptingFindClass("AudioScripts.dll", "ZanthTests", "AudioBenchCalls");
        made.anchor = ScriptingFindClass("AudioScripts.dll", "ZanthTests", "AudioBenchAnchor");
        made.ready = made.source != nullptr && made.clip != nullptr && made.samples != nullptr && made.calls != nullptr &&
                     made.anchor != nullptr;
        return made;
    }();
    return bench;
}

// Calls the loop once per iteration (after one call to warm the runtime's code up).
template<class AddArguments>
void RunLoop(benchmark::State& state, bool anchor, const char* method, int parameters, AddArguments add)
{
    Bench& bench = GetBench();
    if (!bench.ready)
    {
        state.SkipWithError("the runtime, the source or the clip could not be made");
        return;
    }
    ManagedMethodCall call;
    call.Init(ScriptingFindMethod(anchor ? bench.anchor : bench.calls, method, parameters));
    add(bench, call.arguments);
    if (!call.Check())
    {
        state.SkipWithError(method);
        return;
    }
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr first = call.Invoke(exception);
    // Every loop answers whether it did its work.
    if (exception != nullptr || first == nullptr || *static_cast<uint8_t*>(GetMonoRuntimeFunctions().mono_object_unbox(first)) == 0)
    {
        state.SkipWithError("the first call failed");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(call.Invoke(exception));
        if (exception != nullptr)
        {
            state.SkipWithError("the loop raised");
            return;
        }
    }
}

void AddVolumeArguments(Bench& bench, ManagedArgumentList& arguments)
{
    arguments.AddObject(bench.source);
    arguments.AddInt(kVolumeCalls);
}

void AddSampleArguments(Bench& bench, ManagedArgumentList& arguments)
{
    arguments.AddObject(bench.clip);
    arguments.AddObject(bench.samples);
}
} // namespace audio_binding_bench

static void BM_Script_AnchorVolumeSetAndGet(benchmark::State& state)
{
    audio_binding_bench::RunLoop(state, true, "Volumes", 2, &audio_binding_bench::AddVolumeArguments);
    state.SetItemsProcessed(state.iterations() * audio_binding_bench::kVolumeCalls);
}
BENCHMARK(BM_Script_AnchorVolumeSetAndGet)->Unit(benchmark::kMillisecond);

static void BM_Script_AudioSourceVolumeSetAndGet(benchmark::State& state)
{
    audio_binding_bench::RunLoop(state, false, "Volumes", 2, &audio_binding_bench::AddVolumeArguments);
    state.SetItemsProcessed(state.iterations() * audio_binding_bench::kVolumeCalls);
}
BENCHMARK(BM_Script_AudioSourceVolumeSetAndGet)->Unit(benchmark::kMillisecond);

static void BM_Script_AnchorConvertSamples16(benchmark::State& state)
{
    audio_binding_bench::RunLoop(state, true, "ReadSamples", 2, &audio_binding_bench::AddSampleArguments);
    state.SetItemsProcessed(state.iterations() * audio_binding_bench::kClipSamples);
}
BENCHMARK(BM_Script_AnchorConvertSamples16)->Unit(benchmark::kMicrosecond);

static void BM_Script_AudioClipGetData16(benchmark::State& state)
{
    audio_binding_bench::RunLoop(state, false, "ReadSamples", 2, &audio_binding_bench::AddSampleArguments);
    state.SetItemsProcessed(state.iterations() * audio_binding_bench::kClipSamples);
}
BENCHMARK(BM_Script_AudioClipGetData16)->Unit(benchmark::kMicrosecond);
