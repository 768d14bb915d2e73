#pragma once
// BillboardAsset (class 226): a flat stand-in for a distant object, its size, images (texture
// rectangles by viewing angle) and 2D outline mesh held in a counted SharedBillboardData block that
// render nodes share (writers copy it first), and its material. BillboardRenderer (class 227) draws
// one asset. MakeBillboardMaterialProperties gives a property sheet the six billboard shader values
// for a camera.
//
// These are the least forms: the data and its operations, no geometry, no batching, no stored form.
//
// Main thread; releases of the shared block may come from any thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Camera;
class Material;
class ShaderPropertySheet;
struct Matrix4x4f;

struct SharedBillboardData
{
    explicit SharedBillboardData(MemoryLabel label);
    SharedBillboardData(const SharedBillboardData& other);

    void AddRef();
    // Atomic; the last release destroys and frees the block.
    void Release();
    int32_t GetRefCount() const;

    float width;
    float height;
    float bottom;
    dynamic_array<Vector4f> imageTexCoords;
    dynamic_array<Vector2f> vertices;
    // Stored as given: an index may name no vertex, so readers test it.
    dynamic_array<uint16_t> indices;

private:
    int32_t m_RefCount;
    MemoryLabel m_MemoryLabel;
};

class BillboardAsset : public NamedObject
{
public:
    BillboardAsset(MemoryLabel label, ObjectCreationMode mode);
    ~BillboardAsset() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();

    const SharedBillboardData& GetData() const { return *m_Data; }
    // One more reference for a render node, which releases it.
    SharedBillboardData* AcquireData();

    float GetWidth() const { return m_Data->width; }
    float GetHeight() const { return m_Data->height; }
    float GetBottom() const { return m_Data->bottom; }
    void SetWidth(float width);
    void SetHeight(float height);
    void SetBottom(float bottom);
    int32_t GetImageCount() const { return static_cast<int32_t>(m_Data->imageTexCoords.size()); }
    int32_t GetVertexCount() const { return static_cast<int32_t>(m_Data->vertices.size()); }
    int32_t GetIndexCount() const { return static_cast<int32_t>(m_Data->indices.size()); }
    // The elements are copied; counts and values are not checked.
    void SetImageTexCoords(const Vector4f* texCoords, int32_t count);
    void SetVertices(const Vector2f* vertices, int32_t count);
    void SetIndices(const uint16_t* indices, int32_t count);

    Material* GetMaterial() const;
    int32_t GetMaterialID() const { return m_Material; }
    void SetMaterialID(int32_t material) { m_Material = material; }

private:
    // The block is this asset's alone afterwards.
    SharedBillboardData& WritableData();

    SharedBillboardData* m_Data;
    int32_t m_Material;
};

class BillboardRenderer : public Renderer
{
public:
    BillboardRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~BillboardRenderer() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    void UpdateLocalAABB() override;

    BillboardAsset* GetBillboard() const;
    int32_t GetBillboardID() const { return m_Billboard; }
    void SetBillboard(int32_t billboard) { m_Billboard = billboard; }

private:
    int32_t m_Billboard;
};

// The camera's tangent (its z axis crossed with up, normalised; its x axis when looking straight up
// or down), normal (up crossed with the tangent) and angle about the vertical in [0, 2 pi).
void CalculateBillboardCameraProperties(const Matrix4x4f& worldToCamera, Vector3f& tangent, Vector3f& normal,
                                        float& angle);
// "zanth_BillboardInfo", "zanth_BillboardSize" and "zanth_BillboardImageTexCoords" from the data.
void SetBillboardAssetProperties(ShaderPropertySheet& sheet, const SharedBillboardData& data);
// The sheet cleared (storage kept), the three asset values, then "zanth_BillboardTangent",
// "zanth_BillboardNormal" and "zanth_BillboardCameraParams" for the camera; the hash recomputed.
void MakeBillboardMaterialProperties(ShaderPropertySheet& sheet, Camera& camera, const SharedBillboardData& data);
