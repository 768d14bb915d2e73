#pragma once
// MeshRenderer (class 23): draws a static mesh with the materials of its Renderer base. It holds no
// mesh of its own in stored data: the MeshFilter of its game object pushes one in. It keeps the
// resolved mesh (and the optional mesh whose vertex streams are drawn with it), sits in both
// meshes' user lists to hear of their changes, and turns into render nodes of renderer type 1,
// from worker jobs or, when device buffers or bounds are out of date, on the main thread.
//
// Main thread, except FillRenderNodesJob, which only reads.

#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Mesh/Asset/Mesh.h"

struct RenderNodeFillJobData;
struct MeshRenderReferenceRuns;

class MeshRenderer : public Renderer
{
public:
    MeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~MeshRenderer() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    static void InitializeClass();
    static void InstallClassHooks();

    const ClassRecord* GetClassRecord() const override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    // Leaves both meshes' user lists, then the Renderer clean-up.
    void PrepareForDestruction() override;
    void AfterLoad(int32_t mode) override;
    void UpdateLocalAABB() override;
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    // The mesh's instance id while the renderer is part of a static batch; else 0.
    int32_t GetStaticBatchMeshID() const override;

    // The mesh filter's push: the reference, then UpdateCachedMesh.
    void SetCachedMesh(int32_t meshReference);
    int32_t GetCachedMeshReference() const { return m_MeshReference; }
    Mesh* GetMesh() const { return m_ResolvedMesh; }
    Mesh* GetAdditionalVertexStreams() const;
    void SetAdditionalVertexStreams(Mesh* mesh);
    Mesh* GetResolvedStreamsMesh() const { return m_ResolvedStreamsMesh; }
    // Resolves both references; another mesh leaves the static batch and dirties the bounds, a new
    // streams mesh alone touches neither.
    void UpdateCachedMesh();
    void SetTreeWindActive(bool active) { m_TreeWindActive = active; }
    bool GetTreeWindActive() const { return m_TreeWindActive; }

    // The bounds of the renderer's part of the mesh: the whole mesh, one submesh or the union of
    // the static batch's submeshes; empty at the origin without a mesh.
    static AABB CalculateLocalAABB(const Renderer& renderer, const Mesh* mesh);

    // The fill callbacks of renderer type 1.
    static void FillRenderNodesJob(RenderNodeFillJobData& job);
    static void FillRenderNodesMainThread(RenderNodeQueue& queue, RenderNodeFillJobData& job);

    // Message handlers.
    void OnMeshModified();
    void OnMeshDeleted();

private:
    // Buffers or bounds that only the main thread may bring up to date.
    bool NeedsMainThread() const;
    // False when the node's data found no page (the node is then dropped, and took no mesh
    // reference). With runs (a job fill), the mesh's references are counted into them.
    bool FinishNode(RenderNode& node, PageBlockWriter& scratch, bool batchFlags, MeshRenderReferenceRuns* runs);

    Mesh* m_ResolvedMesh;
    Mesh* m_ResolvedStreamsMesh;
    bool m_TreeWindActive;
    MeshUserNode m_MeshUserNode;
    MeshUserNode m_StreamsUserNode;
    int32_t m_MeshReference;
    int32_t m_AdditionalVertexStreams;
};

// Installs the class hooks of MeshFilter and MeshRenderer.
void InstallMeshRendererClassHooks();
