// Loading a clip: the plain read of 2,000 float curves of 60 keys each (the key arrays moved as one
// block per curve, the strings and settings between them) beside a memcpy of the same keys into
// std::vector, curve by curve. The read must stay within 1.5 times the anchor.
// goal BM_AnimationClip_SerializeRead <= 1.5 x BM_MemcpyKeysIntoVectors

#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Testing/AnimationClipClasses.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kCurveCount = 2000;
constexpr int kKeysPerCurve = 60;

const bool g_ClipBenchClassesRegistered = BenchObjectModule::AddBenchClassRegistration(&RegisterAnimationClipClasses);

struct StoredClips
{
    StoredClips()
    {
        // The program's other rows make transforms in the module this starts, and a class's hooks
        // count only when they are in before it starts: whichever row runs first starts it (the
        // repeated runs take them in a random order).
        Transform::InstallClassHooks();
        BenchObjectModule::StartObjectModuleOnce();
        source = static_cast<AnimationClip*>(
            Object::CreateByFactory(&g_AnimationClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        target = static_cast<AnimationClip*>(
            Object::CreateByFactory(&g_AnimationClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        source->SetName("Bench");
        for (int c = 0; c < kCurveCount; ++c)
        {
            AnimationCurve curve;
            for (int k = 0; k < kKeysPerCurve; ++k)
                curve.AddKey(Keyframe::Construct(k / 30.0f, float(c + k)));
            source->AddFloatCurve(curve, "Root/Child", 108, "m_Intensity");
            const AnimationCurve::Keyframe* keys = &source->m_FloatCurves.back().curve.GetKey(0);
            keyBlocks.emplace_back(reinterpret_cast<const uint8_t*>(keys),
                                   reinterpret_cast<const uint8_t*>(keys + kKeysPerCurve));
        }
        MemoryCacheWriter cache(bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        source->SerializeWrite(writer);
        writer.GetCachedWriter().CompleteWriting();
    }
    AnimationClip* source;
    AnimationClip* target;
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    std::vector<std::vector<uint8_t>> keyBlocks;
};

StoredClips& Stored()
{
    static StoredClips stored;
    return stored;
}

void BM_AnimationClip_SerializeRead(benchmark::State& state)
{
    StoredClips& stored = Stored();
    for (auto _ : state)
    {
        MemoryCacheReader cache(stored.bytes);
        StreamedBinaryReader reader(0, kMemAnimation);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(stored.bytes.size()));
        stored.target->SerializeRead(reader);
        benchmark::DoNotOptimize(reader.GetCachedReader().End());
    }
    state.SetItemsProcessed(state.iterations() * kCurveCount);
}
BENCHMARK(BM_AnimationClip_SerializeRead);

void BM_MemcpyKeysIntoVectors(benchmark::State& state)
{
    StoredClips& stored = Stored();
    std::vector<std::vector<AnimationCurve::Keyframe>> curves(kCurveCount);
    for (auto _ : state)
    {
        for (int c = 0; c < kCurveCount; ++c)
        {
            const std::vector<uint8_t>& block = stored.keyBlocks[static_cast<size_t>(c)];
            curves[static_cast<size_t>(c)].resize(kKeysPerCurve);
            memcpy(curves[static_cast<size_t>(c)].data(), block.data(), block.size());
        }
        benchmark::DoNotOptimize(curves.data());
    }
    state.SetItemsProcessed(state.iterations() * kCurveCount);
}
BENCHMARK(BM_MemcpyKeysIntoVectors);
}
