#pragma once
// The camera's depth and replacement passes: the opaque objects drawn a second time, either with
// their shadow-caster passes into a depth texture (the depth machine, queues up to 2500) or with a
// replacement shader whose sub-shader the objects' tag value picks (the replacement machine; the
// depth-normals texture uses the tag "RenderType"). Each turns a node queue or an object list into
// small sort records, one per node and material slot, sorts them in a job and hands ranges of the
// sorted records to the device as render jobs. The caller has bound and cleared the target.
//
// The entry points run on the main thread; the sort on a job worker; the render jobs on the calling
// thread, or on the device's workers when graphics jobs are on, each with its own shader state copy.
// The sets and ranges are counted render-job objects, so a threaded device keeps them alive until
// its workers are done with them.

#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Shader;
class RenderNodeQueue;
struct RenderNode;
struct SharedRenderData;

// The shader drawn in place of the objects' own, and the tag that picks its sub-shader.
struct ShaderReplacement
{
    // Null for none.
    Shader* shader;
    // -1 for none.
    int32_t tag;
};

// The sort record of the replacement machine.
struct ReplacementRenderItem
{
    // Bits 24-31 material instance id bits 1-8, 16-23 static batch first sub-mesh, 0-15 batching key.
    uint32_t keyLow;
    // Bits 24-31 sub-shader, 10-23 the static batch's batching key (0x3FFF when not batched), 0-9
    // the top ten bits of the view depth's pattern.
    uint32_t keyHigh;
    int32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialSlot;
    float lodFade;
    uint32_t sortingKey;
    uint16_t secondaryOrder;
};

// The sort record of the depth machine; the shader is the replacement, else the material's.
struct DepthRenderItem
{
    uint32_t keyLow;
    uint32_t keyHigh;
    int32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialSlot;
};

// Sorting layer order, then (keyHigh, keyLow) as one unsigned number, then larger secondary first.
bool ReplacementRenderItemLess(const ReplacementRenderItem& a, const ReplacementRenderItem& b);
// (keyHigh, keyLow) as one unsigned number.
bool DepthRenderItemLess(const DepthRenderItem& a, const DepthRenderItem& b);

// The two key words of a node's material slot seen at view depth `viewDepth`.
void ComputeRenderItemKeys(const RenderNode& node, int materialSlot, int subShaderIndex, float viewDepth,
                           uint32_t& keyLow, uint32_t& keyHigh);

// One pass's records and what its render jobs read (label TempJobAlloc, one reference at creation).
// Releasing the last reference drops the shared render data and frees the records.
class ReplacementRenderSet : public RenderJobObject
{
public:
    explicit ReplacementRenderSet(SharedRenderData& queueHolder);
    ~ReplacementRenderSet() override;
    RenderNodeQueue& GetQueue() const;

    SharedRenderData* sharedRenderData;
    dynamic_array<ReplacementRenderItem> items{kMemTempJobAlloc};
    JobToken sortToken;
    Matrix4x4f worldToCamera;
    bool dynamicBatching;
};

class DepthRenderSet : public RenderJobObject
{
public:
    explicit DepthRenderSet(SharedRenderData& queueHolder);
    ~DepthRenderSet() override;
    RenderNodeQueue& GetQueue() const;

    SharedRenderData* sharedRenderData;
    dynamic_array<DepthRenderItem> items{kMemTempJobAlloc};
    JobToken sortToken;
    Matrix4x4f worldToCamera;
    // The current quality level's shadow projection.
    int32_t shadowProjection;
    bool dynamicBatching;
    bool instancing;
};

// One render job's share of a set's sorted records (label TempJobAlloc).
class RenderJobRange : public RenderJobData
{
public:
    explicit RenderJobRange(const ShaderPassContext& shaderState);
    // The device the job recorded into is forgotten once the job ran.
    void Complete() override { ReleaseDevice(); }
    void ReleaseDevice() { m_Device.store(nullptr, std::memory_order_relaxed); }

    ShaderPassContext shaderState;
    int32_t firstItem;
    int32_t itemCount;
};

// What a sort job sorts (label TempJobAlloc; the job frees it).
struct RenderItemSortJobData
{
    void* first;
    void* end;
    std::ptrdiff_t budget;
};

void SortReplacementItemsJob(void* data);
void SortDepthItemsJob(void* data);

// How many render jobs a set's items take: about 256 items a job, never more than the workers,
// with graphics jobs; else one (also without workers).
int ComputeDepthRenderJobCount(int itemCount, bool graphicsJobs, int workerCount);
// The first item and count of job `job` of `jobCount`: an equal share each, the rest to the last.
void ComputeDepthRenderJobRange(int itemCount, int jobCount, int job, int32_t& firstItem, int32_t& count);

// Fills and submits: the depth texture from the queue (nothing for a queue without renderer nodes)
// or a list (nothing for an empty list), and the replacement passes by tag name ("" for none).
void RenderQueueDepth(SharedRenderData& queueHolder, const ShaderReplacement& replacement, bool disableDynamicBatching,
                      ShaderPassContext& shaderState);
void RenderListDepth(const dynamic_array<RenderObject>& renderObjects, SharedRenderData& queueHolder,
                     const ShaderReplacement& replacement, bool disableDynamicBatching, ShaderPassContext& shaderState);
void RenderQueueWithReplacement(SharedRenderData& queueHolder, Shader* shader, const char* tagName,
                                ShaderPassContext& shaderState);
void RenderListWithReplacement(const dynamic_array<RenderObject>& renderObjects, SharedRenderData& queueHolder,
                               Shader* shader, const char* tagName, ShaderPassContext& shaderState);
void RenderListWithShaderReplacement(const dynamic_array<RenderObject>& renderObjects, SharedRenderData& queueHolder,
                                     const ShaderReplacement& replacement, ShaderPassContext& shaderState);

// The fills (the camera is the render manager's current one; without one the view is the identity)
// and the submissions.
void FillReplacementSetFromQueue(ReplacementRenderSet& set, const ShaderReplacement& replacement);
void FillReplacementSetFromList(ReplacementRenderSet& set, const dynamic_array<RenderObject>& renderObjects,
                                const ShaderReplacement& replacement);
void FillDepthSetFromQueue(DepthRenderSet& set, const ShaderReplacement& replacement, bool disableDynamicBatching);
void FillDepthSetFromList(DepthRenderSet& set, const dynamic_array<RenderObject>& renderObjects,
                          const ShaderReplacement& replacement, bool disableDynamicBatching);
// Schedules the sort, hands the ranges to the device and drops the caller's references.
void SubmitReplacementSet(ReplacementRenderSet& set, ShaderPassContext& shaderState);
void SubmitDepthSet(DepthRenderSet& set, ShaderPassContext& shaderState);

// The device render jobs.
void ReplacementRenderJob(RenderJobData* range, RenderJobObject* set);
void DepthRenderJob(RenderJobData* range, RenderJobObject* set);
