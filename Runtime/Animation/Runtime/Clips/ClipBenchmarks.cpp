// goal BM_SampleClipCurves <= 1.5 x BM_PlainCursorCubicLoop

#include "Runtime/Animation/Runtime/Clips/Clip.h"

#include "Runtime/Animation/Runtime/Clips/Testing/ClipWriter.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace ClipBenchmarks
{
const uint32_t kCurveCount = 200;
const float kClipLength = 10.0f;
const float kFrameTime = 1.0f / 60.0f;

// 200 streamed curves over ten seconds, each keyed every 0.1 to 0.35 s at times of its own, so
// that frames key a few curves each.
ClipFixtures::ClipDescription ManyCurves()
{
    ClipFixtures::ClipDescription d;
    d.streamed.resize(kCurveCount);
    for (uint32_t c = 0; c < kCurveCount; ++c)
    {
        const float step = 0.1f + 0.05f * float(c % 6);
        for (float t = 0.003f * float(c); t < kClipLength; t += step)
            d.streamed[c].push_back(ClipFixtures::StreamedKey{t, 0.01f * float(c % 7), -0.2f, 0.5f, t * 0.1f});
    }
    return d;
}

// The time of frame n, wrapping at the clip's end (a restart in both loops).
float FrameTime(uint32_t& frame)
{
    float t = float(frame) * kFrameTime;
    if (t >= kClipLength)
    {
        frame = 0;
        t = 0.0f;
    }
    ++frame;
    return t;
}

void BM_SampleClipCurves(benchmark::State& state)
{
    LabelRuntimeAllocator allocator{kMemTempAlloc};
    Clip* clip = ClipFixtures::WriteClip(ManyCurves(), allocator);
    ClipEvalCache* cache = AllocClipEvalCache(*clip, allocator);
    ClipSampleBuffer* buffer = AllocClipSampleBuffer(*clip, allocator);
    uint32_t frame = 0;
    float checksum = 0.0f;
    for (auto _ : state)
    {
        SampleClipCurves(*clip, FrameTime(frame), *cache, *buffer);
        checksum += buffer->m_Values[frame % kCurveCount];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCurveCount);
    state.counters["checksum"] = checksum;
    FreeClipSampleBuffer(buffer, allocator);
    FreeClipEvalCache(cache, allocator);
    FreeClip(clip, allocator);
}

// The anchor: the same cubics from per-curve key arrays, each with a forward cursor.
void BM_PlainCursorCubicLoop(benchmark::State& state)
{
    const ClipFixtures::ClipDescription d = ManyCurves();
    std::vector<std::vector<ClipFixtures::StreamedKey>> keys = d.streamed;
    // The stream's first key of each curve, at the lowest float.
    for (auto& curve : keys)
        curve.insert(curve.begin(), ClipFixtures::StreamedKey{-3.4028235e38f, 0.0f, 0.0f, 0.0f, curve.front().d});
    std::vector<uint32_t> cursors(kCurveCount, 0);
    std::vector<float> values(kCurveCount);
    uint32_t frame = 0;
    float checksum = 0.0f;
    for (auto _ : state)
    {
        const float t = FrameTime(frame);
        if (frame == 1)
            std::fill(cursors.begin(), cursors.end(), 0u);
        for (uint32_t c = 0; c < kCurveCount; ++c)
        {
            const std::vector<ClipFixtures::StreamedKey>& curve = keys[c];
            uint32_t k = cursors[c];
            while (k + 1 < curve.size() && curve[k + 1].time <= t)
                ++k;
            cursors[c] = k;
            const ClipFixtures::StreamedKey& key = curve[k];
            const float x = t - key.time;
            values[c] = ((key.a * x + key.b) * x + key.c) * x + key.d;
        }
        checksum += values[frame % kCurveCount];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCurveCount);
    state.counters["checksum"] = checksum;
}

BENCHMARK(BM_SampleClipCurves);
BENCHMARK(BM_PlainCursorCubicLoop);
}
