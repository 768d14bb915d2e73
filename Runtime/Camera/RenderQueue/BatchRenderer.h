#pragma once
// The batch renderer: how every loop and render job draws render nodes. The loop applies a shader
// pass, then adds nodes one by one; consecutive nodes with the same draw callbacks and batch key
// under one applied pass are collected and drawn together through the nodes' own callbacks, or one
// at a time when batching is not allowed. Per-draw changes of built-in shader values (LOD fade, SH,
// lightmap scale-offsets, probe volumes, reflection probes) are written into the device's built-in
// values and recorded in the renderer's own property sheet, which reaches the device just before the
// next draw, so that a change lands in order with the draws.
//
// One per loop or render job, on its stack; one thread.

#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class GfxDevice;
class Pass;
class Shader;
class ShaderSubProgram;
class SharedMaterialData;
struct ShaderPassContext;
struct SphericalHarmonicsL2;
struct Vector4f;
struct ReflectionProbeBinding;
struct ProbeVolumeBinding;

// One node to draw: its index in the queue and the sub-mesh.
struct BatchItem
{
    int32_t nodeIndex;
    int32_t subMeshIndex;
};

// Bit of a node's batch flags (its batch flags kind word): the node may be batched.
enum : uint32_t
{
    kBatchKeyAllowsBatching = 1u << 0,
};

// Bits of the pass flags.
enum : uint32_t
{
    kBatchPassAllowsBatching = 1u << 0,
    kBatchPassMultiPass = 1u << 1,
    kBatchPassRestrictionShift = 2,
    kBatchPassRestrictionMask = 3u << kBatchPassRestrictionShift,
};

// The shader's batching restriction (its "DisableBatching" tag).
enum : int32_t
{
    kBatchingRestrictionNone = 0,
    kBatchingRestrictionNever = 1,
    kBatchingRestrictionLODFading = 2,
};

class BatchRenderer
{
public:
    BatchRenderer();
    ~BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    // The queue whose nodes are drawn; the calling thread's current device.
    void Init(RenderNodeQueue& queue, bool dynamicBatching, bool allowInstancing);
    void BindDevice(GfxDevice* device) { m_Device = device; }
    // Room for that many pending nodes, for a loop that knows how many it may add before a flush.
    void ReserveItems(size_t count) { m_Items.reserve(count); }
    GfxDevice* GetDevice() const { return m_Device; }

    // Applies the pass through the material's shared data (grab passes grab at once or through the
    // prepared grabs given); a pass that applies nothing leaves no current pass, and nodes added then
    // draw nothing.
    void ApplyPass(ShaderPassContext& shaderState, SharedMaterialData* material, Shader* shader, Pass* pass,
                   int passIndex, uint32_t nodeRenderFlags, bool multiPass, void* grabState);
    // A node that joins the pending run (the same callbacks and key, nothing recorded since,
    // batched by the pass and shader, no instancing layout) is appended inline, as most nodes of a
    // frame are; the others go through the whole rule.
    void Add(const BatchItem& item)
    {
        if (!JoinsPendingRun(m_Queue->GetNode(item.nodeIndex)))
        {
            AddByRule(item);
            return;
        }
        m_Items.push_back(item);
    }
    // For a loop that adds a run of nodes with nothing recorded or applied between them, the two
    // halves of the check Add makes: whether the pending run takes further nodes at all (the
    // renderer's own state, which only its calls change), and whether it takes this node (its
    // callbacks, key and fade). A node for which both hold is appended as Add appends it.
    bool PendingRunTakesNodes() const
    {
        const uint32_t restriction = (m_PassFlags & kBatchPassRestrictionMask) >> kBatchPassRestrictionShift;
        return m_CurrentChannels != nullptr && !m_Items.empty() && !m_LayoutOn &&
               (m_PassFlags & kBatchPassAllowsBatching) != 0 && !m_Overrides.HasPendingProperties() &&
               m_Overrides.GetPropertyCount() == 0 && m_CurrentDrawBatch != 0 &&
               (m_CurrentBatchKey & kBatchKeyAllowsBatching) != 0 && restriction != kBatchingRestrictionNever;
    }
    // The node's half, as what the pending run's nodes share: a copy, which a walk that only
    // appends to the run reads once, since appending changes none of it.
    struct PendingRunKey
    {
        uintptr_t drawOne;
        uintptr_t drawBatch;
        uintptr_t batchKey;
        bool lodFadeRestricted;

        bool Takes(const RenderNode& node) const
        {
            return node.kindWords[kRenderNodeDrawKindWord] == drawOne &&
                   node.kindWords[kRenderNodeBatchDrawKindWord] == drawBatch &&
                   node.kindWords[kRenderNodeBatchFlagsKindWord] == batchKey && (!lodFadeRestricted || node.lodFade == 0.0f);
        }
    };
    PendingRunKey GetPendingRunKey() const
    {
        const uint32_t restriction = (m_PassFlags & kBatchPassRestrictionMask) >> kBatchPassRestrictionShift;
        return PendingRunKey{m_CurrentDrawOne, m_CurrentDrawBatch, m_CurrentBatchKey,
                             restriction == kBatchingRestrictionLODFading};
    }
    bool PendingRunTakesNode(const RenderNode& node) const { return GetPendingRunKey().Takes(node); }
    void AppendToPendingRun(const BatchItem& item) { m_Items.push_back(item); }
    void Flush();
    // Draws one node at once with the pass (grabs allowed), through its draw-with-pass callback when
    // asked and it has one.
    void DrawSingle(ShaderPassContext& shaderState, SharedMaterialData* material, Shader* shader, Pass* pass,
                    int passIndex, void* grabState, int nodeIndex, int subMeshIndex, bool useDrawWithPass);
    // The pending built-in changes go to the device and the sheet is emptied.
    void ApplyBuiltinOverrides();

    // The built-in value recording of the per-object states.
    // Flushes pending draws when there are any.
    void FlushIfPending()
    {
        if (!m_Items.empty())
            Flush();
    }
    size_t GetPendingCount() const { return m_Items.size(); }
    bool HasCurrentPass() const { return m_CurrentChannels != nullptr; }
    PendingPropertySheet& GetOverrides() { return m_Overrides; }
    uint32_t GetLastPropertySheetHash() const { return m_LastPropertySheetHash; }
    uint32_t GetPassFlags() const { return m_PassFlags; }
    bool UsesPerInstanceLODFade() const { return m_PerInstanceLODFade; }
    // The applied pass's instancing layout; null when the pass does not draw instanced.
    const InstancingLayout* GetInstancingLayout() const { return m_LayoutOn ? &m_Layout : nullptr; }
    // Writes the SH built-ins and records them; SetSH flushes first.
    void AppendSH(const SphericalHarmonicsL2& sh);
    void SetSH(const SphericalHarmonicsL2& sh);
    void SetSHNoFlush(const SphericalHarmonicsL2& sh);
    // The probe-volume and reflection-probe bindings (the lighting code's).
    void SetProbeVolume(const ProbeVolumeBinding& binding, bool useVolume);
    void SetReflectionProbes(const ReflectionProbeBinding& binding);
    void AppendReflectionProbeVectors(const ReflectionProbeBinding& binding);

private:
    bool JoinsPendingRun(const RenderNode& node) const { return PendingRunTakesNodes() && PendingRunTakesNode(node); }
    void AddByRule(const BatchItem& item);
    void DropInstancingLayout();
    bool SheetFitsLayout(const RenderNode& node);
    void DrawItems(const BatchItem* items, int count, const uint32_t* channels);

    GfxDevice* m_Device;
    PendingPropertySheet m_Overrides;
    dynamic_array<BatchItem> m_Items;
    bool m_DynamicBatching;
    bool m_Instancing;
    bool m_PerInstanceLODFade;
    RenderNodeQueue* m_Queue;
    // The callbacks and key of the nodes in the pending batch.
    uintptr_t m_CurrentDrawOne;
    uintptr_t m_CurrentDrawBatch;
    uintptr_t m_CurrentBatchKey;
    // What applying the pass returned: its channels; null when it applied nothing.
    const uint32_t* m_CurrentChannels;
    uint32_t m_PassFlags;
    uint32_t m_LastPropertySheetHash;
    // The layout of the applied pass's programs, rebuilt only when they change; on while the pass
    // draws instanced. The last property-sheet layout tested against it and whether it fitted.
    InstancingLayout m_Layout;
    // One program a stage slot.
    ShaderSubProgram* m_LayoutPrograms[6];
    bool m_LayoutOn;
    uint32_t m_TestedSheetLayoutHash;
    bool m_TestedSheetFits;
};

// Appends one vector entry {vector kind, id, value} to a batch renderer's sheet without touching
// the device.
void AppendBuiltinVectorOverride(PendingPropertySheet& sheet, uint32_t propertyId, const Vector4f& value);
