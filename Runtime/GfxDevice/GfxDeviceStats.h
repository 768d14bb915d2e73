#pragma once
// The frame statistics of one device: counters the render code increments (draw calls, batches,
// vertices, primitives, SetPass calls and the others it defines), the screen memory estimate and
// the render timer. Each device holds one and a saved copy.

#include <cstdint>

enum
{
    kGfxStatsFrameCounterCount = 34,
    kGfxStatsExtraCounterCount = 16,
    kGfxStatsClientCounterCount = 5,
};

// Indices into the frame counters that the device layer itself increments.
enum
{
    kGfxStatsDrawCalls = 0,
    kGfxStatsBatches = 1,
    kGfxStatsBatchedMeshes = 2,
    kGfxStatsVertices = 3,
    kGfxStatsPrimitives = 4,
    kGfxStatsSetPassCalls = 5,
    kGfxStatsDynamicBatchNanoseconds = 6,
    // Grabs of the current target into render textures (render-texture code, while timing).
    kGfxStatsRenderTextureGrabs = 7,
    // Draws of geometry the shader makes from vertex and instance ids.
    kGfxStatsProceduralDraws = 8,
    // GPU skinning, one skinned renderer at a time: the renderers and device skinning calls count
    // one each, the vertices count in the three vertex counters.
    kGfxStatsSkinnedMeshes = 9,
    kGfxStatsGPUSkinningCalls = 10,
    kGfxStatsSkinnedVertices = 11,
    kGfxStatsGPUSkinnedVertices = 12,
    kGfxStatsTransformFeedbackVertices = 13,
};

class GfxDeviceStats
{
public:
    virtual ~GfxDeviceStats() {}

    // Stores width and height always and each other value only when it is not negative, then
    // recomputes the screen memory estimate.
    virtual void SetScreenParams(int width, int height, int backColorBytes, int frontBytes, int depthBytes,
                                 int samples);
    virtual void Unused() {}

    // Zeroes the per-frame counters; the screen fields stay.
    void ResetFrameCounters();
    // Counters, render time and the word after it; not the screen fields or the timer start.
    void CopyFrameCountersFrom(const GfxDeviceStats& other);

    int32_t counters[kGfxStatsFrameCounterCount] = {};
    int32_t screenWidth = 64;
    int32_t screenHeight = 64;
    int32_t frontBufferBytes = 4;
    int32_t backBufferColorBytes = 4;
    int32_t depthBufferBytes = 4;
    int32_t antiAliasingSamples = 0;
    int32_t screenMemoryBytes = 0xC000;
    uint64_t memoryCounter = 0;
    int32_t extraCounters[kGfxStatsExtraCounterCount] = {};
    double timerStart = 0.0;
    float renderTime = 0.0f;
    uint8_t timingActive = 0;
    // The client part: what a device client counts on the calling thread itself.
    int32_t clientCounters[kGfxStatsClientCounterCount] = {};
    float clientFrameTime = 0.0f;
};
