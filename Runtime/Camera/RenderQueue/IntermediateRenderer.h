#pragma once
// One-frame drawables: no component, no game object, never saved. Scripts make mesh ones (a mesh
// with a matrix and a material), the UI canvas one per canvas batch and camera; each goes into one
// camera's list (only that camera draws it) or into the renderer scene's global list (every camera
// of the frame draws it), and is deleted when its list is cleared. Mesh and canvas-batch renderers
// come from the fixed-size pools "MeshIntermediateRenderer", "InstancedMeshIntermediateRenderer"
// and "CanvasBatchIntermediateRenderer" (65536-byte blocks, label PoolAlloc) that the runtime
// initialisation table makes at order -1; deleting one returns it to its pool.
//
// Creation, list changes and deletion on the main thread; AddAsRenderNode wherever render nodes are
// filled, reading the renderer and taking references atomically.

#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/DrawBuffersRange.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class GfxBuffer;
class IntermediateRendererList;
class RenderNodeQueue;
class ShaderPropertySheet;
struct RenderNodeBatch;
class VertexDeclaration;

class IntermediateRenderer : public RendererBase
{
public:
    // Renderer type 9, no material, no own properties, layer 0.
    IntermediateRenderer();
    // Clears the visible flag and drops the own and the custom property sheets.
    ~IntermediateRenderer() override;

    // Matrix, bounds (the world box from the local one) and transform type fixed here; a layer
    // outside 0..31 becomes 0; the renderer is marked visible and its dirty flags cleared.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t material, int32_t layer,
                    int32_t shadowCastingMode, bool receiveShadows);

    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    // The one material, whatever the index.
    int32_t GetMaterial(int) const override { return m_Material; }
    // Matrix and bounds were fixed by Initialize.
    void UpdateTransformInfo() override {}
    uint32_t GetLayerMask() const { return 1u << m_Layer; }

    // The block's custom properties become the sheet (one reference; the previous one dropped);
    // nothing when it is the same sheet.
    void SetSharedProperties(ShaderPropertySheet* sheet);
    // The own sheet, copied first when someone else holds it too, created empty when there is none.
    ShaderPropertySheet* GetOrCreateOwnProperties();
    // Copies the block into the own sheet unless their hashes are equal, then shares the own sheet
    // as the custom properties.
    void SetPropertyBlock(const ShaderPropertySheet& block);
    // Replaces a shared own sheet by a private copy.
    void UnshareOwnProperties();
    ShaderPropertySheet* GetOwnProperties() const { return m_OwnProperties; }

protected:
    // For the creation functions, which initialise the renderer at once: the matrix and the boxes
    // are left to Initialize.
    explicit IntermediateRenderer(TransformWrittenByKind);

    int32_t m_Material = 0;
    ShaderPropertySheet* m_OwnProperties = nullptr;
    int32_t m_Layer = 0;
};

// A mesh drawn for one frame. It listens to its mesh: a mesh destroyed before the list is cleared
// leaves the renderer without one, and it then produces no render node. Final, so that the
// creation functions call its operations directly.
class MeshIntermediateRenderer final : public IntermediateRenderer, public MeshListener
{
public:
    MeshIntermediateRenderer();
    ~MeshIntermediateRenderer() override;

    // Null (no constructor run) while the pool does not exist.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* object);

    // Links into the mesh's listener list; a submesh index outside the mesh's submeshes becomes 0
    // (without a mesh it is kept).
    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds, int32_t material, int32_t layer,
                    int32_t shadowCastingMode, bool receiveShadows, int32_t subMeshIndex);

    // A node drawing the submesh with DrawMeshRenderNode from render data the node holds; -1
    // without a mesh. Uploads the mesh's pending changes first.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    void ForgetMesh() { m_Mesh = nullptr; }
    Mesh* GetMesh() const { return m_Mesh; }
    int32_t GetSubMeshIndex() const { return m_SubMeshIndex; }

    void OnMeshDestroyed(Mesh&) override { ForgetMesh(); }
    void OnMeshChanged(Mesh&) override {}

private:
    friend MeshIntermediateRenderer* CreateMeshIntermediateRendererWithBounds(const Matrix4x4f&, Mesh*, const AABB&,
                                                                              int32_t, int32_t, int32_t, bool,
                                                                              int32_t, IntermediateRendererList*);
    // The creation functions' renderer, initialised at once: the matrix and the boxes are left to
    // Initialize.
    explicit MeshIntermediateRenderer(TransformWrittenByKind);

    MeshListenerNode m_ListenerNode;
    Mesh* m_Mesh = nullptr;
    int32_t m_SubMeshIndex = 0;
};

// A mesh drawn many times for one frame from a list of matrices: one renderer whose bounds enclose
// every instance and whose instance sheet holds the matrices ("zanth_ObjectToWorldArray") beside a
// copy of the caller's block. Its node is never joined with its neighbours by the plain batch
// path and draws only through a pass's instancing layout (RenderInstancedMeshNodes): without one
// it draws nothing. From the pool "InstancedMeshIntermediateRenderer"; main thread as the others.
class InstancedMeshIntermediateRenderer final : public IntermediateRenderer, public MeshListener
{
public:
    // Null, with nothing made, for no mesh, a count of 0 or less (no bounds can enclose nothing),
    // without the pools, or when no list owns it (it is deleted then). More matrices than an array
    // holds (1023) keep the first 1023, with the sheet's warning.
    static InstancedMeshIntermediateRenderer* Create(Mesh* mesh, int32_t subMeshIndex, int32_t material,
                                                     int32_t shadowCastingMode, bool receiveShadows, int32_t layer,
                                                     IntermediateRendererList* cameraList,
                                                     const Matrix4x4f* matrices, int count,
                                                     const ShaderPropertySheet* properties);
    ~InstancedMeshIntermediateRenderer() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* object);

    // A node whose render data carries the instance sheet (one more reference); -1 without a mesh.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    int32_t GetSubMeshIndex() const { return m_SubMeshIndex; }
    Mesh* GetMesh() const { return m_Mesh; }
    ShaderPropertySheet* GetInstanceSheet() const { return m_InstanceSheet; }

    void OnMeshDestroyed(Mesh&) override { m_Mesh = nullptr; }
    void OnMeshChanged(Mesh&) override {}

private:
    InstancedMeshIntermediateRenderer();
    friend void CreateInstanceMatrixSheet(InstancedMeshIntermediateRenderer& renderer, const Matrix4x4f* matrices,
                                          int count, const ShaderPropertySheet* properties);

    MeshListenerNode m_ListenerNode;
    Mesh* m_Mesh = nullptr;
    int32_t m_SubMeshIndex = 0;
    ShaderPropertySheet* m_InstanceSheet = nullptr;
};

// The renderer's instance sheet made anew (reference count 1), room reserved for the block's
// properties and values, one property more and 64 bytes an instance; then SetInstanceMatrices.
void CreateInstanceMatrixSheet(InstancedMeshIntermediateRenderer& renderer, const Matrix4x4f* matrices, int count,
                               const ShaderPropertySheet* properties);
// Copies the block (when given) into the sheet, then sets "zanth_ObjectToWorldArray" to the matrices.
void SetInstanceMatrices(ShaderPropertySheet& sheet, const Matrix4x4f* matrices, int count,
                         const ShaderPropertySheet* properties);
// The instanced mesh node callbacks: each pair drawn with the batch's layout and the node's
// instance sheet (nothing without a layout or streams); the clean-up drops the render data's
// references and the sheet's.
void RenderInstancedMeshNodes(RenderNodeQueue& nodes, const RenderNodeBatch& batch, const uint32_t* channels);
void CleanupInstancedMeshNode(RenderNodeQueue& nodes, int nodeIndex);

// A reference-counted owner of one device buffer of a canvas's batch geometry; the last release
// deletes the buffer (through the current device) and the owner (label Geometry).
class CanvasGeometryBuffer
{
public:
    static CanvasGeometryBuffer* Create(GfxBuffer* buffer);
    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    void Release();
    int GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE); }
    GfxBuffer* GetBuffer() const { return m_Buffer; }

private:
    explicit CanvasGeometryBuffer(GfxBuffer* buffer) : m_Buffer(buffer) {}
    GfxBuffer* m_Buffer;
    int m_RefCount = 1;
};

class CanvasBatchIntermediateRenderer;

// The least form of a canvas's list of the renderers that draw its batches: it tells each of them
// when it releases its batch geometry. Main thread.
class CanvasBatchUserList
{
public:
    CanvasBatchUserList() { m_Head.prev = m_Head.next = &m_Head; }
    ~CanvasBatchUserList() { ReleaseBatchGeometry(); }
    CanvasBatchUserList(const CanvasBatchUserList&) = delete;
    CanvasBatchUserList& operator=(const CanvasBatchUserList&) = delete;

    struct Node
    {
        Node* prev = nullptr;
        Node* next = nullptr;
        CanvasBatchIntermediateRenderer* owner = nullptr;
        bool IsLinked() const { return next != nullptr; }
        void Unlink();
    };
    // Links the node at the front.
    void Link(Node& node);
    // Every user empties its batch and leaves the list.
    void ReleaseBatchGeometry();
    bool IsEmpty() const { return m_Head.next == &m_Head; }

private:
    Node m_Head;
};

// One draw call of a canvas batch: the device range and its property sheet (one reference, may be
// null).
struct CanvasSubBatch
{
    DrawBuffersRange range;
    ShaderPropertySheet* properties;
};

// What a canvas-batch render node's data word points at; it holds one reference on each buffer
// owner and on each sub-batch's sheet.
struct CanvasBatchRenderData
{
    CanvasGeometryBuffer* vertexBufferOwner;
    CanvasGeometryBuffer* indexBufferOwner;
    uint32_t vertexStride;
    VertexDeclaration* vertexDeclaration;
    int32_t subBatchCount;
    CanvasSubBatch* subBatches;
};

class CanvasBatchIntermediateRenderer : public IntermediateRenderer
{
public:
    CanvasBatchIntermediateRenderer();
    ~CanvasBatchIntermediateRenderer() override;

    // Null (no constructor run) while the pool does not exist.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* object);

    // Links into the canvas's list (when given), takes one reference on each buffer owner.
    void Initialize(CanvasBatchUserList* canvas, CanvasGeometryBuffer* vertexBufferOwner, uint32_t vertexStride,
                    VertexDeclaration* vertexDeclaration, CanvasGeometryBuffer* indexBufferOwner,
                    const Matrix4x4f& matrix, uint16_t sortValue, const AABB& localBounds, int32_t material,
                    int32_t layer, int32_t shadowCastingMode, bool receiveShadows);
    // Appends a draw call and takes one reference on the sheet (may be null).
    void AddSubBatch(const DrawBuffersRange& range, ShaderPropertySheet* properties);
    // Drops the sub-batches' sheets and both buffer owners and empties the batch.
    void ReleaseBatchData();

    // A node drawing every sub-batch with DrawCanvasBatchRenderNode; -1 without sub-batches.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    size_t GetSubBatchCount() const { return m_SubBatches.size(); }

private:
    friend class CanvasBatchUserList;
    CanvasBatchUserList::Node m_UserNode;
    CanvasGeometryBuffer* m_VertexBufferOwner = nullptr;
    CanvasGeometryBuffer* m_IndexBufferOwner = nullptr;
    uint32_t m_VertexStride = 0;
    VertexDeclaration* m_VertexDeclaration = nullptr;
    uint16_t m_SortValue = 0;
    dynamic_array<CanvasSubBatch> m_SubBatches;
};

// The canvas-batch node callbacks: one DrawBuffers call per sub-batch, each with its sheet applied
// first; the release drops what the node's batch record holds.
void DrawCanvasBatchRenderNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int subsetIndex);
void ReleaseCanvasBatchRenderNode(RenderNodeQueue& nodes, int nodeIndex);

// The renderer joins the camera's list when one is given, else the renderer scene's global list;
// false when it was deleted at once because there is no scene to own it.
bool AddIntermediateRenderer(IntermediateRenderer* renderer, IntermediateRendererList* cameraList);

// From the pool, initialised with the mesh's local bounds (a zero box without a mesh) or the given
// ones, and added as AddIntermediateRenderer adds. Null when the pools do not exist, and when there
// is no list to own it (it is deleted then).
MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, int32_t material,
                                                         int32_t layer, int32_t shadowCastingMode, bool receiveShadows,
                                                         int32_t subMeshIndex, IntermediateRendererList* cameraList);
MeshIntermediateRenderer* CreateMeshIntermediateRendererWithBounds(const Matrix4x4f& matrix, Mesh* mesh,
                                                                   const AABB& localBounds, int32_t material,
                                                                   int32_t layer, int32_t shadowCastingMode,
                                                                   bool receiveShadows, int32_t subMeshIndex,
                                                                   IntermediateRendererList* cameraList);
CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(
    CanvasBatchUserList* canvas, CanvasGeometryBuffer* vertexBufferOwner, uint32_t vertexStride,
    VertexDeclaration* vertexDeclaration, CanvasGeometryBuffer* indexBufferOwner, const Matrix4x4f& matrix,
    uint16_t sortValue, const AABB& localBounds, int32_t material, int32_t layer, int32_t shadowCastingMode,
    bool receiveShadows, IntermediateRendererList* cameraList);

// The three pools' life (the runtime initialisation table's entry, order -1; tests call them too).
void CreateIntermediateRendererPools(void* userData);
void DestroyIntermediateRendererPools(void* userData);
bool IntermediateRendererPoolsExist();
