#pragma once
// BillboardAsset (class 226): a flat stand-in for a distant object, its size, images (texture
// rectangles by viewing angle) and 2D outline mesh held in a counted SharedBillboardData block that
// render nodes and geometry jobs share (writers copy it first), its material, and the renderers
// that use it, told when it changes or goes. BillboardRenderer (class 227) draws one asset at its
// game object, turned about the vertical only through the angle it hands the shader.
//
// The billboard batcher draws billboards one at a time or, sharing an asset, many in one draw whose
// vertices geometry jobs write; BillboardRenderer's nodes (and the terrain's trees) draw through it.
//
// Main thread; the batcher on the thread that renders; releases of the shared block from any
// thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Camera;
class Material;
class RenderNodeQueue;
class ShaderPropertySheet;
class VertexLayout;
struct Matrix4x4f;
struct RenderNodeBatch;
struct RenderNodeRequest;

struct SharedBillboardData
{
    explicit SharedBillboardData(MemoryLabel label);
    // The source's label and values, count 1, arrays whose capacity equals their size.
    SharedBillboardData(const SharedBillboardData& other);

    void AddRef();
    // Atomic; the last release destroys and frees the block.
    void Release();
    int32_t GetRefCount() const;
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }

    float width;
    float height;
    float bottom;
    dynamic_array<Vector4f> imageTexCoords;
    dynamic_array<Vector2f> vertices;
    // Stored as given: an index may name no vertex, so the batcher tests them before it draws.
    dynamic_array<uint16_t> indices;

    // Whether the geometry can be drawn: vertices, at most 65535 of them, and every index below
    // their count. Checked once per data change (blocks are never written once shared).
    bool IsDrawable() const;
    // For the one writer of an unshared block.
    void ForgetChecks() { m_Drawable = 0; }

private:
    int32_t m_RefCount;
    MemoryLabel m_MemoryLabel;
    // 0 unchecked, 1 drawable, 2 not.
    mutable int32_t m_Drawable;
};

// How an asset tells the renderers that use it about itself.
class BillboardAssetListener
{
public:
    virtual void OnBillboardAssetDestroyed() = 0;
    virtual void OnBillboardAssetChanged() = 0;

protected:
    ~BillboardAssetListener() = default;
};

// A renderer's place in its asset's user list; linked while previous is non-null.
struct BillboardAssetListenerNode
{
    BillboardAssetListenerNode* previous = nullptr;
    BillboardAssetListenerNode* next = nullptr;
    BillboardAssetListener* listener = nullptr;

    bool IsLinked() const { return previous != nullptr; }
    void Unlink();
};

class BillboardAsset : public NamedObject
{
public:
    BillboardAsset(MemoryLabel label, ObjectCreationMode mode);
    ~BillboardAsset() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    // Tells the users, empties their list and drops the data.
    void PrepareForDestruction() override;
    void AfterLoad(int32_t mode) override;
    // Size 0 and no arrays; the material stays.
    void ResetToDefaults() override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    const SharedBillboardData& GetData() const { return *m_Data; }
    // One more reference for a render node or job, which releases it.
    SharedBillboardData* AcquireData();
    SharedBillboardData* AcquireRenderData() { return AcquireData(); }
    // The copy-on-write step alone.
    void UnshareData();

    float GetWidth() const { return m_Data->width; }
    float GetHeight() const { return m_Data->height; }
    float GetBottom() const { return m_Data->bottom; }
    // An equal value (NaN never is) neither copies nor notifies; else the users are told.
    void SetWidth(float width);
    void SetHeight(float height);
    void SetBottom(float bottom);
    int32_t GetImageCount() const { return static_cast<int32_t>(m_Data->imageTexCoords.size()); }
    int32_t GetVertexCount() const { return static_cast<int32_t>(m_Data->vertices.size()); }
    int32_t GetIndexCount() const { return static_cast<int32_t>(m_Data->indices.size()); }
    // The elements are copied; counts and values are not checked; nobody is told.
    void SetImageTexCoords(const Vector4f* texCoords, int32_t count);
    void SetVertices(const Vector2f* vertices, int32_t count);
    void SetIndices(const uint16_t* indices, int32_t count);
    // Centre (0, bottom + height / 2, 0), extent (width / 2, height / 2, width / 2).
    AABB GetBounds() const;

    Material* GetMaterial() const;
    int32_t GetMaterialID() const { return m_Material; }
    void SetMaterialID(int32_t material) { m_Material = material; }

    // At the head of the user list.
    void AddListener(BillboardAssetListenerNode& node);
    int CountListeners() const;

private:
    // The block is this asset's alone afterwards.
    SharedBillboardData& WritableData();
    void NotifyChanged();

    SharedBillboardData* m_Data;
    int32_t m_Material;
    BillboardAssetListenerNode m_Users;
};

// The custom data of a billboard render node.
struct BillboardRenderData
{
    SharedBillboardData* data;
    float widthScale;
    float heightScale;
    float rotation;
    uint32_t fourthValue;
    int32_t rendererID;
};

// One billboard of a batch.
struct BillboardInstance
{
    SharedBillboardData* data;
    Vector3f position;
    float widthScale;
    float heightScale;
    float rotation;
    uint32_t fourthValue;
};

// The billboard vertex: the origin, one outline vertex, then width scale, height scale, angle and
// the fourth value.
struct BillboardVertex
{
    Vector3f position;
    Vector2f outline;
    float widthScale;
    float heightScale;
    float rotation;
    uint32_t fourthValue;
};

class BillboardRenderer : public Renderer, public BillboardAssetListener
{
public:
    BillboardRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~BillboardRenderer() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    void PrepareForDestruction() override;
    void AfterLoad(int32_t mode) override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    void UpdateLocalAABB() override;
    // Position and scale (depth scaled as width) but never rotation; the turn about the vertical
    // goes to the angle.
    void UpdateTransformInfo() override;
    int GetMaterialCount() const override;
    int32_t GetMaterial(int index) const override;
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    void OnBillboardAssetDestroyed() override;
    void OnBillboardAssetChanged() override;

    BillboardAsset* GetBillboard() const { return m_CachedAsset; }
    int32_t GetBillboardID() const { return m_Billboard; }
    // A different id is stored and resolved; an equal one does nothing.
    void SetBillboard(int32_t billboard);
    void RefreshBillboardAsset();

    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }
    float GetRotation() const { return m_Rotation; }
    bool IsListening() const { return m_ListenerNode.IsLinked(); }
    // The 32-bit wind word the billboard shader reads as the fourth value: the bits of the first
    // wind clock of the tree that owns its wind, 0 without wind.
    uint32_t GetWindWord() const { return m_FourthValue; }
    void SetWindWord(uint32_t word) { m_FourthValue = word; }

private:
    BillboardAssetListenerNode m_ListenerNode;
    int32_t m_Billboard;
    BillboardAsset* m_CachedAsset;
    float m_WidthScale;
    float m_HeightScale;
    float m_Rotation;
    uint32_t m_FourthValue;
};

// The batcher's process-wide state: the vertex layout (36 bytes) and its stride.
class BillboardBatchManager
{
public:
    BillboardBatchManager();
    VertexLayout* GetVertexLayout() const { return m_Layout; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }

    // The sheet cleared (storage kept), the asset values, then the camera values.
    void MakeMaterialProperties(ShaderPropertySheet& sheet, Camera& camera, const SharedBillboardData& data);
    // One billboard at the device's world matrix; nothing for a non-positive scale.
    void RenderBillboard(const BillboardRenderData& data, const uint32_t* channels);
    // The listed billboard nodes, those sharing an asset in one draw per 65535 vertices.
    void RenderBillboardBatch(RenderNodeQueue& nodes, const RenderNodeBatch& batch, const uint32_t* channels);

private:
    VertexLayout* m_Layout;
    uint32_t m_ChannelMask;
};

// Made at runtime initialisation (order 1), freed at clean-up; null outside.
BillboardBatchManager* GetBillboardBatchManager();
void InitializeBillboardBatchManager();
void CleanupBillboardBatchManager();

// The request's node drawing the asset through the billboard callbacks (flag word 1), its render
// data holding one reference on the asset's data; -1 when no node was filled.
int AddBillboardRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request, BillboardAsset& asset, float widthScale,
                           float heightScale, float rotation, uint32_t fourthValue, int32_t rendererID);

// The node callbacks.
void RenderBillboardNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int subsetIndex);
void RenderBillboardNodes(RenderNodeQueue& nodes, const RenderNodeBatch& batch, const uint32_t* channels);
void ReleaseBillboardNode(RenderNodeQueue& nodes, int nodeIndex);

// Indices first (the asset's, offset by base + n x vertex count per instance), then the vertices of
// instances [first, end).
void FillBillboardGeometry(BillboardVertex* vertices, uint16_t* indices, const SharedBillboardData& data,
                           const BillboardInstance* instances, uint32_t first, uint32_t end, uint32_t baseVertex);

// "zanth_BillboardInfo", "zanth_BillboardSize" and "zanth_BillboardImageTexCoords" from the data.
void SetBillboardAssetProperties(ShaderPropertySheet& sheet, const SharedBillboardData& data);
// GetBillboardBatchManager's MakeMaterialProperties, also before the manager exists.
void MakeBillboardMaterialProperties(ShaderPropertySheet& sheet, Camera& camera, const SharedBillboardData& data);
