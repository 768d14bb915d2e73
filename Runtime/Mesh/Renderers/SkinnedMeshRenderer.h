#pragma once
// SkinnedMeshRenderer (class 137): draws a deformed copy of a mesh, moved by bone transforms and
// blend-shape weights. This holds what the renderer is told and keeps: the mesh (kept resolved, with
// the renderer in the mesh's user list), the bones and root bone as transform ids, the blend-shape
// weights, the bounds in root-bone space, the bone count per vertex, and membership in the list of
// renderers the skinning pass visits: exactly those that are visible, enabled and active, in the
// order they joined.
//
// Main thread only.

#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Cloth;
class ClothInterface;
class Component;
class JobBatcher;
class SharedMeshData;
class GfxDevice;
class SkinnedMeshRenderer;
class SkinnedVertexBuffer;
struct GeometryJobBufferRequest;
class RenderNodeQueue;
struct SkinningData;

// What PrepareSkin prepares besides the record.
enum PrepareSkinFlags : int
{
    // No device vertex buffer.
    kPrepareSkinNoBuffer = 1,
    // The output is the renderer's CPU skinned-vertex array.
    kPrepareSkinToCPUArray = 2,
    kPrepareSkinAllowGPU = 8,
};

// The kind word of a skinned render node that holds its draw from last frame's skinned vertices
// too (beside the mesh nodes' data, draw and clean-up words).
enum
{
    kRenderNodePreviousDrawKindWord = 2,
};

// A link of the global skinning list; linked exactly while previous is non-null. The list's own
// head is a sentinel whose owner is null.
struct SkinnedRendererListNode
{
    SkinnedRendererListNode* previous = nullptr;
    SkinnedRendererListNode* next = nullptr;
    SkinnedMeshRenderer* owner = nullptr;

    bool IsLinked() const { return previous != nullptr; }
};

// The sentinel of the renderers the skinning pass visits, front to back.
SkinnedRendererListNode& SkinnedRendererUpdateList();

// What the animation module's bone-matrix job is given for a renderer whose bones are an
// Animator's skeleton (label TempJobAlloc); the job writes boneCount matrices to output, drops the
// mesh data's reference when there is one, and frees the request.
struct BoneMatrixRequest
{
    // The Animator.
    Component* animator;
    // One skeleton index per bone.
    const uint16_t* skeletonIndices;
    uint32_t rootIndex;
    int32_t boneCount;
    // With it the job applies the mesh's bind poses.
    SharedMeshData* meshData;
    // Set: the skeleton's pose matrices as they are; clear: relative to the root index's pose
    // (rotation and translation only).
    uint8_t raw;
    Matrix4x4f* output;
};

// The bone-matrix job (null: none), installed by the animation module; its argument is a
// BoneMatrixRequest.
void SetBoneMatrixJob(JobFunction job);
JobFunction GetBoneMatrixJob();

class SkinnedMeshRenderer : public Renderer
{
public:
    SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    // Message handlers, renamed stored fields and, with the animation module, the blend-shape
    // weight binding; the clean-up frees the binding.
    static void InitializeClass();
    static void CleanupClass();
    static void InstallClassHooks();

    const ClassRecord* GetClassRecord() const override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    void PrepareForDestruction() override;
    void AfterLoad(int32_t mode) override;
    void Deactivate(int mode) override;
    void UpdateSceneMembership() override;
    // The world matrix of the actual root bone (without its scale for a skinned mesh) and the
    // bounds: from the bones every time while updating off screen, else m_AABB, recomputed from
    // the bones while it is dirty.
    void UpdateTransformInfo() override;
    // Quality, the two update flags and the bounds back to their defaults; references stay.
    void Reset();

    void SetQuality(int32_t quality) { m_Quality = quality; }
    int32_t GetQuality() const { return m_Quality; }
    // m_Quality, or with 0 the current quality level's blend weights (4 without quality settings).
    int32_t GetBonesPerVertex() const;
    void SetUpdateWhenOffscreen(bool update);
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetSkinnedMotionVectors(bool on);
    bool GetSkinnedMotionVectors() const { return m_SkinnedMotionVectors; }

    void SetMesh(Mesh* mesh);
    int32_t GetMeshReference() const { return m_Mesh; }
    Mesh* GetMesh() const { return m_CachedMesh; }
    // Resolves m_Mesh; another mesh dirties the bounds and the transform information and moves the
    // renderer into the new mesh's user list. The channel count always follows the cached mesh.
    void UpdateCachedMesh();

    // A non-empty array releases the animator binding; an empty one keeps it.
    void SetBones(const int32_t* transformIDs, size_t count);
    const dynamic_array<int32_t>& GetBones() const { return m_Bones; }
    void SetRootBone(Transform* transform);
    int32_t GetRootBoneReference() const { return m_RootBone; }
    Transform* GetRootBone() const;
    // The root bone when it is in memory, else the render transform. Never loads.
    Transform* GetActualRootBone() const;

    // The renderer's bounds when it updates off screen, else m_AABB, after a pending refresh.
    AABB GetLocalAABB();
    void SetLocalAABB(const AABB& bounds);
    const AABB& GetStoredAABB() const { return m_AABB; }
    bool IsAABBDirty() const { return m_DirtyAABB; }

    // 0 outside the stored weights or the mesh's channels.
    float GetBlendShapeWeight(uint32_t index) const;
    // Grows the weights to the channel count when needed; an index outside the channels logs
    // "Array index (%d) is out of bounds (size=%d)" and changes nothing.
    void SetBlendShapeWeight(uint32_t index, float weight);
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    uint32_t GetBlendShapeChannelCount() const { return m_BlendShapeChannelCount; }
    // One past the last of the leading weights above 1e-4; what skinning is given.
    uint32_t GetActiveBlendShapeCount() const;

    // A filled skinning record for the current mesh, bones and weights (not scheduled), or null:
    // no mesh or no submesh, a bone index at or above the bind poses ("Bone influences do not match
    // bones."), bone matrices that cannot be had, or a skinned stream wider than the kernels take.
    // Bones of an Animator's skeleton are computed by the bone-matrix job, added to batch (or
    // scheduled at once without one) after the Animator's job; the record's fence is its token.
    SkinningData* PrepareSkin(int flags, JobBatcher* batch = nullptr);

    // Animator-driven bones (m_Bones empty): the nearest Animator on the game object or above it,
    // the skeleton index of each of the mesh's bone name hashes and of the root. Logs "Bones do not
    // match bindpose." when the mesh's hashes and bind poses differ in number.
    void CreateAnimatorBinding();
    void ReleaseAnimatorBinding();
    // Made on demand.
    Component* GetBoundAnimator();
    const dynamic_array<uint16_t>& GetBoneSkeletonIndices();
    uint16_t GetRootSkeletonIndex() const { return m_RootSkeletonIndex; }
    const JobToken& GetBoneMatrixJobToken() const { return m_BoneMatrixJob; }
    // The Animator's event callback: kind 3 (it tears its bindings down) and its destruction end
    // the binding.
    static void OnAnimatorEvent(void* renderer, Object* animator, int eventKind);
    // A request for the bound Animator's skeleton (making the binding when there is none), or null
    // without a binding or without a bone-matrix job.
    BoneMatrixRequest* CreateBoneMatrixRequest(Matrix4x4f* out, int count, bool withBindposes, bool raw);
    // Hands a prepared record to the device: any skinning still pending for this renderer is
    // finished first. A GPU record is skinned by the device at once (isLastGPU: the frame's last)
    // and released; for a CPU record a fenced request to map the skinned vertex buffer is appended
    // at entries[entryCount] (entryCount grows). Without a buffer to write the record is released.
    void QueueSkinning(SkinningData* data, bool isLastGPU, GfxDevice& device, GeometryJobBufferRequest* entries,
                       int& entryCount);
    // Prepares and queues this renderer on its own; true when its buffer was (or is being) skinned.
    bool SkinImmediately();
    // Waits for the queued skinning of this renderer and ends its buffer write.
    void CompletePendingSkinning();
    uint32_t GetPendingSkinningFence() const { return m_SkinningFence; }
    SkinnedVertexBuffer* GetSkinnedVertexBuffer() const { return m_SkinnedVertexBuffer; }
    // GPU skinning is for renderers without a cloth, with the device's skinning object, when the
    // player settings turn it on and the device reports it.
    bool ShouldUseGPUSkinning() const;
    GPUSkinningInfo* GetGPUSkinning() const { return m_GPUSkinning; }
    // For a caller that rebuilds the device's resources: the pending skinning is finished, both
    // skinned buffers and the device's skinning object released; RecreateGPUSkinning makes the
    // object again when it is missing.
    void ReleaseDeviceResources();
    void RecreateGPUSkinning();
    // The renderer-base previous-frame operation: last frame's matrix, then with skinned motion
    // vectors the current and previous skinned buffers trade places, so that the next preparation
    // writes the other one.
    void CopyCurrentMatrixToPrevious() override { SwapPreviousSkinBuffer(); }
    void SwapPreviousSkinBuffer();
    SkinnedVertexBuffer* GetPreviousSkinnedVertexBuffer() const { return m_PreviousSkinnedVertexBuffer; }
    // A node drawing the skinned vertex buffer in place of the mesh's first stream: the skinning
    // is finished first, or done here when the renderer was not skinned yet. -1 without a mesh or
    // skinned vertices.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    // The node draw callbacks: with the current skinned vertices, and with last frame's added.
    static void DrawSkinnedNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int subMesh);
    static void DrawSkinnedNodeWithPrevious(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels,
                                            int subMesh);
    // The usage a skinned vertex buffer is specified with on a device of the given kind.
    static int ChooseSkinnedBufferUsage(bool skinOnDevice, int renderer, bool mappedDynamicBuffers);
    // For sampling the skinned surface: the influences, the bone matrices (rootMatrix times bone
    // times bind pose) and the leading weights, with boneCount 0 when the bones do not apply or give
    // no matrices; no source, stride or output. Null without a mesh.
    SkinningData* PrepareSkinForSampling(const Matrix4x4f& rootMatrix);
    // Each of the first count bones' local-to-world matrix (identity for a bone that does not
    // resolve); false when count exceeds the bones or none resolves. Without bones, the Animator's
    // skeleton poses through the bone-matrix job, run here.
    bool CalculateBoneMatrices(Matrix4x4f* out, int count);
    // The skinned vertices in the render transform's space, with the source's indices and
    // submeshes, into another mesh; the root bone is ignored for it and kept.
    void BakeMesh(Mesh* out);
    // The union of the mesh's per-bone boxes moved by the first count matrices; false when the mesh
    // has fewer boxes or no bone box holds a vertex.
    bool ComputeBoundsFromBoneAABBs(const Matrix4x4f* matrices, int count, MinMaxAABB& out);
    // The bone boxes in the actual root bone's space (with its scale).
    bool CalculateRootBoneBounds(MinMaxAABB& out);
    const dynamic_array<uint8_t>& GetCPUSkinnedVertices() const { return m_CPUSkinnedVertices; }
    uint32_t GetSkinnedChannelMask() const { return m_SkinnedChannelMask; }

    // Set and cleared by the cloth module when a cloth takes this renderer over: the renderer then
    // skins into its CPU array in the cloth's pass instead of the visible pass.
    void SetAttachedCloth(Cloth* cloth) { m_Cloth = cloth; }
    Cloth* GetAttachedCloth() const { return m_Cloth; }
    // With a cloth: the skinned vertices at once, handed to the cloth as an immediate update.
    void UpdateClothSkinning();

    bool IsVisible() const { return m_Visible; }
    bool NeedsSkin() const { return m_NeedsSkin; }
    bool IsInSkinningList() const { return m_SkinningListNode.IsLinked(); }
    // In the skinning list exactly while visible, enabled and active.
    void UpdateSkinningListMembership(bool active);

    // Message handlers.
    void OnBecameVisible();
    void OnBecameInvisible();
    void OnMeshDeleted();

private:
    bool IsGameObjectActive() const;

    int32_t m_Mesh;
    Mesh* m_CachedMesh;
    dynamic_array<int32_t> m_Bones;
    int32_t m_RootBone;
    uint32_t m_BlendShapeChannelCount;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB;
    int32_t m_Quality;
    bool m_UpdateWhenOffscreen;
    bool m_SkinnedMotionVectors;
    bool m_DirtyAABB;
    bool m_Visible;
    bool m_NeedsSkin;
    dynamic_array<uint8_t> m_CPUSkinnedVertices;
    uint32_t m_SkinnedChannelMask;
    MeshUserNode m_MeshUserNode;
    SkinnedRendererListNode m_SkinningListNode;
    SkinnedVertexBuffer* m_SkinnedVertexBuffer;
    SkinnedVertexBuffer* m_PreviousSkinnedVertexBuffer;
    // The device's geometry-job handle of the skinning writing into m_SkinnedVertexBuffer; 0: none.
    uint32_t m_SkinningFence;
    // Null when the device skins nothing itself.
    GPUSkinningInfo* m_GPUSkinning;
    Cloth* m_Cloth;
    // The Animator path: the skeleton index per bone-name hash of the mesh (empty: no binding), of
    // the root, and the job computing this frame's matrices, waited for before they change.
    JobToken m_BoneMatrixJob;
    dynamic_array<uint16_t> m_BoneSkeletonIndices;
    uint16_t m_RootSkeletonIndex;
    Component* m_BoundAnimator;
public:
    // What the device's geometry job is given: the output it maps, which it reads again when the
    // job is ended, and the record, which the job frees. Held by the renderer until the fence is
    // completed.
    struct SkinningJobSlot
    {
        GeometryJobOutput output;
        SkinningData* record;
    };
    static void RunSkinningJob(void* slot);

private:
    SkinningJobSlot m_SkinningJob;

    void ReleaseSkinnedBuffers();
    void ReleaseGPUSkinning();
    bool PrepareSkinnedBuffer(bool skinOnDevice, uint32_t bytes);
    void SkinOnDevice(SkinningData* data, bool isLastGPU, GfxDevice& device);
    void ApplyRootAndBindPoses(SkinningData* data);
    bool ScheduleBoneMatrixJob(SkinningData* data, JobBatcher* batch);
public:
    // One renderer of UploadClothResults.
    void UploadClothResult(ClothInterface* cloth, GfxDevice* device);
};

// One skinning pass over the renderers of SkinnedRendererUpdateList: the visible pass prepares
// every visible renderer without a cloth and hands the CPU records to the device's geometry jobs,
// which write straight into the mapped skinned vertex buffers (GPU records to the device's own
// skinning); the cloth pass skins the renderers that carry a cloth into their CPU arrays on the
// job system and hands the vertices to their cloths. outList, when given, receives the renderers
// that were prepared, in list order.
void UpdateSkinnedMeshes(bool visiblePass, dynamic_array<SkinnedMeshRenderer*>* outList);
// After the cloth simulation: each renderer's CPU array (when it has one) goes into its skinned
// vertex buffer, and its bounds become the cloth's world bounds in the root bone's space.
void UploadClothResults(const dynamic_array<SkinnedMeshRenderer*>& renderers);
// The transform the skinned vertices are in: the root bone in memory, else the render transform.
Transform* GetSkinnedMeshRootTransform(const SkinnedMeshRenderer& renderer);
// Installed at this player-loop position by the class's start-up: after the scripts' late update,
// before the cameras render.
enum : int
{
    kSkinnedMeshFrameUpdatePosition = 76,
};
// The per-frame skinning: the visible pass, when rendering is on and the device can take work.
void SkinnedMeshFrameUpdate();

void InstallSkinnedMeshRendererClassHooks();
