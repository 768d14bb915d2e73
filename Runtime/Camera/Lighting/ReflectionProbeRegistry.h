#pragma once
// The reflection-probe registry: the one object that knows every registered reflection probe. Once
// a frame it turns them into flat per-type arrays of draw records (the probe context) that the
// render loops and the per-draw selection read, holds the scene's default reflection, and runs the
// queued steps of realtime probe renders (faces, two convolutions, publication), time-sliced.
// Created by the render settings' class initialisation and destroyed by their cleanup.
//
// Main thread; FillBinding only reads its context and may run on render jobs over a copy.

#include "Runtime/Camera/Lighting/RenderNodeLighting.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <deque>

class ReflectionProbe;
class ReflectionProbeFaceRenderer;
class RenderTexture;
class Texture;
class Transform;

// One probe that lights a renderer and its blend weight.
struct ReflectionProbeBlendEntry
{
    const ReflectionProbe* probe;
    float weight;
};

struct ReflectionProbeCubeRecord
{
    uint32_t texture;
    Vector4f hdrDecode;
    Vector3f position;
    float boxProjection;
    int32_t importance;
};

struct ReflectionProbeFlatFrame
{
    Vector3f position;
    Vector3f forward;
};

struct ReflectionProbeFlatRecord
{
    Vector3f rightOverWidth;
    Vector3f upOverHeight;
    uint32_t texture;
    Vector4f hdrDecode;
};

// The per-frame draw data, copied as a whole by render queues.
struct ReflectionProbeContext
{
    ReflectionProbeContext();
    dynamic_array<AABB> m_CubeBoxes;
    dynamic_array<ReflectionProbeCubeRecord> m_CubeRecords;
    dynamic_array<ReflectionProbeFlatFrame> m_FlatFrames;
    dynamic_array<ReflectionProbeFlatRecord> m_FlatRecords;
    ReflectionProbeBinding m_DefaultBinding;

    // Per-draw selection over the cube slots for usage 1 to 3; an anchor slot other than -1 gives
    // that probe alone with factor 1. The default binding when no cube probe overlaps.
    void FillBinding(const AABB& lookupBounds, int16_t anchorSlot, int16_t anchorImportance, int usage,
                     ReflectionProbeBinding& out) const;
};

enum ReflectionProbeStepKind
{
    kProbeStepRenderFaces = 0,
    kProbeStepFirstConvolution = 1,
    kProbeStepLastConvolution = 2,
    kProbeStepImmediate = 3,
};

struct ReflectionProbeStep
{
    ReflectionProbe* probe;
    // Face mask for kind 0 (63 = every face); 63 for the others.
    int32_t argument;
    int32_t kind;
};

// A pooled pair of render targets of one render configuration.
struct ReflectionProbeRenderJob
{
    uint64_t key[2];
    bool free;
    RenderTexture* textureA;
    RenderTexture* textureB;
    bool ownsTextures;
};

// Answers whether the global-illumination runtime has finished every system; without it (null)
// everything counts as ready.
typedef bool (*ReflectionProbeGIReadyQuery)();

class ReflectionProbeRegistry
{
public:
    ReflectionProbeRegistry();
    ~ReflectionProbeRegistry();

    // Appends without a duplicate check; resolving loads the probe when it is not in memory.
    void AddProbe(int32_t probeInstanceID);
    // Swap removal (the last probe takes the place), then the probe's queued steps go and its job
    // returns to the pool.
    void RemoveProbe(int32_t probeInstanceID);
    bool IsRegistered(const ReflectionProbe* probe) const;
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    // Stores the default texture (an instance id) and intensity, then rebuilds the context at once.
    void SetDefaultReflection(int32_t texture, float intensity);
    void RebuildSlots();
    void WriteSlot(ReflectionProbe& probe, int slot);
    // Only the texture and decode values of the probe's record; null shows the black texture.
    void SetSlotTexture(ReflectionProbe& probe, Texture* texture);
    // Once a frame after the cameras: every-frame renders start, the context is rebuilt, the queues
    // run.
    void Update();
    Vector4f GetDefaultHDRDecodeValues(Texture* texture) const;
    const ReflectionProbeContext& GetContext() const { return m_Context; }

    // Scripting form of the selection: every registered probe overlapping the renderer, sorted,
    // the first two weighted. Usage 0 leaves out as it was.
    void GetClosestProbes(const AABB& bounds, const Transform* anchor, int usage,
                          dynamic_array<ReflectionProbeBlendEntry>& out) const;

    // --- Realtime rendering ---
    void QueueImmediateRender(ReflectionProbe& probe);
    void QueueStep(int kind, ReflectionProbe& probe, int argument);
    void ProcessQueues();
    void ExecuteStep(const ReflectionProbeStep& step);
    void RenderFaces(ReflectionProbe& probe, int faceMask);
    void FinishRender(ReflectionProbe& probe);
    ReflectionProbeRenderJob& AcquireRenderJob(ReflectionProbe& probe);
    // Destroys the free jobs of the pool.
    void OnActiveSceneChanged();

    // Null restores the drawing renderer.
    void SetFaceRenderer(ReflectionProbeFaceRenderer* renderer);
    ReflectionProbeFaceRenderer& GetFaceRenderer() const;
    const dynamic_array<ReflectionProbeStep>& GetImmediateSteps() const { return m_ImmediateSteps; }
    const std::deque<ReflectionProbeStep>& GetSlicedSteps() const { return m_SlicedSteps; }
    const dynamic_array<ReflectionProbeRenderJob*>& GetRenderJobs() const { return m_RenderJobs; }

    int32_t m_DefaultTexture;
    float m_DefaultIntensity;
    // The hidden "Reflection Probes Camera" the drawing face renderer makes on first use (0: none yet).
    int32_t m_Camera;
    int32_t m_RealtimeProbesAllowed;
    // How often the settings handed a default on; they skip unchanged values.
    int32_t setDefaultReflectionCalls = 0;

private:
    void RunConvolution(ReflectionProbe& probe, bool last);
    void DestroyJob(ReflectionProbeRenderJob* job);

    dynamic_array<ReflectionProbe*> m_Probes;
    dynamic_array<ReflectionProbeRenderJob*> m_RenderJobs;
    dynamic_array<ReflectionProbeStep> m_ImmediateSteps;
    std::deque<ReflectionProbeStep> m_SlicedSteps;
    ReflectionProbeContext m_Context;
    ReflectionProbeFaceRenderer* m_FaceRenderer = nullptr;
    // While ProcessQueues walks m_ImmediateSteps, removals blank steps instead of erasing them.
    bool m_WalkingImmediateSteps = false;
};

// The one registry between CreateReflectionProbeRegistry and DestroyReflectionProbeRegistry; null
// outside them.
ReflectionProbeRegistry* GetReflectionProbeRegistry();
void CreateReflectionProbeRegistry();
void DestroyReflectionProbeRegistry();
void SetReflectionProbeGIReadyQuery(ReflectionProbeGIReadyQuery query);

// The resolved texture with usedBlack false, or the built-in black cube with usedBlack true.
Texture* GetTextureOrBlackCube(int32_t textureID, bool& usedBlack);

// Whether realtime probe textures get mip maps: when the device's shader level is above 20.
bool UseReflectionProbeMipMaps();

// The texts of realtime probe renders.
extern const char* const kDisabledProbeRenderMessage;
extern const char* const kMinimumProbeResolutionMessage;
extern const char* const kMaximumProbeResolutionMessage;
