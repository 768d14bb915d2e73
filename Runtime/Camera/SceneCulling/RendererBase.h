#pragma once
// RendererBase: what every drawable has in common, the Renderer components and the one-frame
// intermediate renderers alike. It owns one data block (matrices, bounds, static-batch range,
// sorting key, custom shader properties, lightmap and probe settings, flags) laid out so that culling
// reads the bounds in place and a render node takes the block with one byte copy. When culling
// finds a renderer visible, the render loops ask it for a render node (AddAsRenderNode); most kinds
// answer with FillRenderNodeFromRenderer, and kinds that build their nodes themselves reuse its steps.
//
// The block and its dirty flags are main-thread state; render-node fills may run on job workers and
// then only read the block and take references atomically.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstddef>
#include <cstdint>

class ShaderPropertySheet;
class SharedMaterialData;
class RenderNodeQueue;
template<class T>
class CountedReferenceTakeRun;
class Camera;
struct PageBlockWriter;
class RendererBase;

// Renderer type numbers, kept in the low six bits of the type byte.
enum RendererType : uint8_t
{
    kRendererTypeNone = 0,
    kRendererTypeMesh = 1,
    kRendererTypeSkinnedMesh = 2,
    kRendererTypeSprite = 3,
    kRendererTypeParticle = 4,
    kRendererTypeTrail = 5,
    kRendererTypeLine = 6,
    kRendererTypeParticleSystem = 7,
    kRendererTypeBillboard = 8,
    kRendererTypeIntermediate = 9,
    kRendererTypeCount = 10,
};

enum LightProbeUsage : uint8_t
{
    kLightProbeUsageOff = 0,
    kLightProbeUsageBlendProbes = 1,
    kLightProbeUsageProxyVolume = 2,
    kLightProbeUsageCustom = 3,
};

enum : uint16_t
{
    kNoLightmapIndex = 0xFFFF,
    kMaxLightmapIndex = 65535,
};

// The part of the block a render node copies byte for byte, from worldMatrix to the probe byte.
struct RendererBlock
{
    Matrix4x4f worldMatrix;
    Matrix4x4f prevWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    // Transform::GetCombinedScaleFlags of the render transform.
    uint32_t transformType;
    uint16_t staticBatchFirstSubMesh;
    // 0 = not statically batched.
    uint16_t staticBatchSubMeshCount;
    // ((sorting layer index + 32768) << 16) + (sorting order + 32768), compared unsigned.
    uint32_t sortingKey;
    // The renderer's own shader property values, shared with its render nodes by reference count.
    ShaderPropertySheet* customProperties;
    Vector4f lightmapST;
    Vector4f realtimeLightmapST;
    uint16_t lightmapIndex;
    uint16_t realtimeLightmapIndex;
    // The tetrahedron the last probe interpolation found (the next one starts there); with
    // presetLightProbe an index the owner supplies.
    int32_t lightProbeIndex;
    // Type byte.
    uint8_t rendererType : 6;
    uint8_t castShadows : 2;
    // Flags byte; bit 1: the renderer supplies last frame's vertex positions (drawn through the
    // node's draw-with-pass callback by the motion vectors pass).
    uint8_t receiveShadows : 1;
    uint8_t hasLastPositions : 1;
    uint8_t motionVectors : 2;
    uint8_t isVisible : 1;
    uint8_t presetLightProbe : 1;
    uint8_t reflectionProbeUsage : 2;
    // Probe byte.
    uint8_t lightProbeUsage : 2;
    uint8_t unusedProbeBits : 6;
    // Marks the end of the copied bytes; always 0.
    uint8_t blockEnd;
};

// Bytes a render node takes from the block: everything up to and including the probe byte.
constexpr size_t kRendererBlockCopySize = offsetof(RendererBlock, blockEnd);

// One material slot of a render node: the shared data (one reference held) and the material's
// custom render queue (-1 = the shader's queue).
struct RenderNodeMaterial
{
    SharedMaterialData* sharedMaterialData;
    int32_t customRenderQueue;
};

// Where a light-probe blend samples: four corner weights, the outer cell's t and the cell index
// (-1 = none; with a preset probe, the probe index).
struct LightProbeSamplingCoordinates
{
    float weights[4];
    float t;
    int32_t cellIndex;
};

// A node's kind word that the queue calls before it releases the node (the fifth one).
enum { kRenderNodeKindWordCount = 6, kRenderNodeCleanupKindWord = 4 };
typedef void (*RenderNodeCleanupFunction)(RenderNodeQueue& queue, int nodeIndex);

// One element of a render-node queue; every renderer kind fills this format.
// What a node is: drawn from a renderer, or a producer's custom node drawn by its callback.
enum RenderNodeKind : int32_t
{
    kRenderNodeKindRenderer = 0,
    kRenderNodeKindCustom = 1,
};

struct RenderNode
{
    RendererBlock block;
    int32_t nodeKind;
    // Renderer nodes: the layer; custom nodes: the render queue at which the node draws.
    int32_t layer;
    int32_t materialCount;
    // A kind may keep a value of its own here.
    uint32_t kindData;
    float lodFade;
    // Subtracted from the camera distance when objects are sorted; 0 by default.
    float sortingDistanceBias;
    // Hashes of the custom property sheet (over its values, over its layout); 0 without one.
    uint32_t customPropertiesHash;
    uint32_t customPropertiesLayoutHash;
    int16_t lightProbeProxyVolumeIndex;
    // Larger draws earlier among otherwise equal opaque passes; canvas batches keep their sort value here.
    uint16_t sortValue;
    int16_t reflectionProbeAnchorIndex;
    int16_t reflectionProbeAnchorImportance;
    AABB reflectionProbeSampleBox;
    // Written only when the node's light-probe usage is 1 or 2.
    LightProbeSamplingCoordinates lightProbeSample;
    // materialCount entries from the queue's scratch pages; null when the count is 0 or less.
    RenderNodeMaterial* materials;
    // Kinds may keep a data pointer and callbacks here; see kRenderNodeCleanupKindWord.
    uintptr_t kindWords[kRenderNodeKindWordCount];
    // The owning Renderer component's id for renderer types 1 to 8, else 0.
    int32_t instanceID;
    RendererBase* renderer;
};

// What the render loops pass to AddAsRenderNode.
struct RenderNodeRequest
{
    RendererBase* renderer;
    float lodFade;
    // The queue slot to fill.
    int32_t nodeIndex;
    // The queue's page block for per-node arrays.
    PageBlockWriter* scratch;
};

class RendererBase
{
public:
    // The defaults of the block; the type's low six bits become the renderer type.
    explicit RendererBase(uint8_t rendererType);
    // Releases nothing: the owners release what they put into the block.
    virtual ~RendererBase() {}
    RendererBase(const RendererBase&) = delete;
    RendererBase& operator=(const RendererBase&) = delete;

    // The operations the render loops and the renderer scene call.
    // Fills the request's node; its index, or -1 when the renderer produced no node.
    virtual int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request);
    // Calls the will-render callback list of this renderer's type.
    virtual void InvokeWillRenderCallbacks();
    virtual void BecameVisible() { m_RendererData.isVisible = 1; }
    virtual void BecameInvisible() { m_RendererData.isVisible = 0; }
    virtual int GetLayer() const = 0;
    virtual int GetMaterialCount() const = 0;
    // The material's instance id at index (0 = empty slot); callers keep index below the count.
    virtual int32_t GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int materialIndex) const { return materialIndex; }
    // The mesh holding the renderer's static batch, 0 when none.
    virtual int32_t GetStaticBatchMeshID() const { return 0; }
    // Called once a frame on every registered renderer when motion vectors are wanted.
    virtual void CopyCurrentMatrixToPrevious() { m_RendererData.prevWorldMatrix = m_RendererData.worldMatrix; }
    // Refreshes the block's matrix and bounds; the readers clear both dirty flags afterwards.
    virtual void UpdateTransformInfo() = 0;

    // The bounds, refreshed first when either dirty flag is set.
    const AABB& GetWorldAABB();
    const AABB& GetLocalAABB();
    const Matrix4x4f& GetWorldMatrix();
    // Refreshes when either dirty flag is set and clears both.
    void RefreshTransformInfoIfDirty();

    // which 0 = baked, 1 = real-time. 0xFFFF reads as -1.
    int GetLightmapIndex(int which) const;
    // -1 stores none; a value above 65535 (compared unsigned, so other negatives too) stores none and
    // logs an error.
    void SetLightmapIndex(int value, int which);
    void SetLightmapST(const Vector4f& scaleOffset, int which);
    const Vector4f& GetLightmapST(int which) const;

    uint8_t GetRendererType() const { return m_RendererData.rendererType; }
    bool IsVisibleInScene() const { return m_RendererData.isVisible != 0; }
    bool HasDirtyTransformInfo() const { return (m_TransformDirty | m_BoundsDirty) != 0; }
    void SetTransformInfoDirty() { m_TransformDirty = m_BoundsDirty = 1; }
    void SetBoundsDirtyFlag() { m_BoundsDirty = 1; }

    RendererBlock& GetRendererData() { return m_RendererData; }
    const RendererBlock& GetRendererData() const { return m_RendererData; }
    int32_t GetLightProbeVolumeOverride() const { return m_LightProbeVolumeOverride; }
    void SetLightProbeVolumeOverride(int32_t gameObjectID) { m_LightProbeVolumeOverride = gameObjectID; }
    int32_t GetProbeAnchor() const { return m_ProbeAnchor; }
    void SetProbeAnchor(int32_t transformID) { m_ProbeAnchor = transformID; }

    // The owning Renderer component's instance id for types 1 to 8; the base has none.
    virtual int32_t GetRendererInstanceID() const { return 0; }

protected:
    // For kinds whose creation writes the world matrix and both boxes right after construction,
    // before anything reads the renderer (the one-frame renderers): the other defaults only, so
    // that those bytes are written once. Until then they hold no value.
    struct TransformWrittenByKind
    {
    };
    RendererBase(uint8_t rendererType, TransformWrittenByKind);

    // These lead the block so that it starts 16 bytes into the object, after the vtable pointer:
    // in an object on a 16-byte boundary (the pools' and the memory manager's) the block's 16-byte
    // copies then never straddle two cache lines, which made a one-frame renderer's creation, a
    // run of such stores, a tenth slower.
    uint8_t m_TransformDirty;
    uint8_t m_BoundsDirty;
    // A GameObject's instance id.
    int32_t m_LightProbeVolumeOverride;
    RendererBlock m_RendererData;
    // A Transform's instance id.
    int32_t m_ProbeAnchor;
};

// The common render-node fill (FillRenderNodeFromRenderer, RenderNodeQueue.h) needs the probes and
// the queue, which lie above the renderers: the node queue installs it when its first queue is
// made, since no node can be filled before a queue exists. Until then the base AddAsRenderNode
// fills nothing (-1).
typedef int (*RenderNodeFillFunction)(RenderNodeQueue& queue, const RenderNodeRequest& request);
void SetDefaultRenderNodeFill(RenderNodeFillFunction fill);

// The camera InvokeWillRenderCallbacks names, with its world-to-camera matrix written into
// worldToCamera: the render manager installs its current camera while it exists. Without it, or
// without a current camera, the callbacks get null and the identity.
typedef Camera* (*WillRenderCameraQuery)(const Matrix4x4f*& worldToCamera);
void SetWillRenderCameraQuery(WillRenderCameraQuery query);

// The steps of the fill, for kinds that build their nodes themselves (the probes' step,
// FillRenderNodeProbes, is the node queue's).
void CopyRendererToRenderNode(RendererBase& renderer, float lodFade, RenderNode& node);
void FillRenderNodeMaterials(RendererBase& renderer, PageBlockWriter& scratch, RenderNode& node);
// Neither loads nor rebuilds: a material not in memory, or one whose shared data is not built and
// current, fails after the references taken so far are released (the node then has no materials).
// With a run (null: none), the materials' references are counted into it, which must end (flush)
// before anyone else reads the nodes.
bool FillRenderNodeMaterialsNoRebuild(RendererBase& renderer, PageBlockWriter& scratch, RenderNode& node,
                                      CountedReferenceTakeRun<SharedMaterialData>* run = nullptr);
void DisableRenderNodeProbes(RenderNode& node);

// Bytes from the page block, 16-byte aligned; a page that cannot hold them is replaced by a new one
// of the larger of the size and 32768 bytes. Null when no memory could be had.
void* AllocateFromPageBlock(PageBlockWriter& scratch, size_t bytes);
