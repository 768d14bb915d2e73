#pragma once
// What a sprite draws from: its texture and alpha texture, the part of the texture its pixels lie
// in, the packing and mesh settings, the mapping from mesh positions to texture pixels, and the mesh
// itself, held in a counted block that copies of the render data share. A copy shares the block; an
// edit first makes it exclusive (a private copy when shared), so that a frame being drawn never
// sees a half-made change. Texture coordinates are computed lazily, once per change.
//
// Main thread, except the block's reference count, which render nodes and jobs change from any
// thread.

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/BatchVertices.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class Sprite;
class Texture2D;

// One sprite mesh, shared by the render data copies that hold it. Allocated with memory label
// Sprites (16-byte alignment) with a count of 1; the release that drops the count to 0 destroys and
// frees it.
class SharedSpriteMeshData
{
public:
    SharedSpriteMeshData();
    // Frees the index array, then the vertex array.
    virtual ~SharedSpriteMeshData();
    SharedSpriteMeshData(const SharedSpriteMeshData&) = delete;
    SharedSpriteMeshData& operator=(const SharedSpriteMeshData&) = delete;

    // An empty block; null when no memory could be had.
    static SharedSpriteMeshData* Create();
    // A new block with copies of both arrays, each under the source array's label; null when no
    // memory could be had.
    SharedSpriteMeshData* Clone() const;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The references of a run of holders in one step.
    void AddReferences(int count) { m_RefCount.fetch_add(count, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    // Counts the times a writer took the block for an edit, so that readers can tell a changed mesh
    // from the one they checked.
    uint32_t GetChangeCount() const { return m_ChangeCount; }
    void MarkChanged() { ++m_ChangeCount; }

    // Both with memory label DynamicArray; three indices form one triangle.
    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices;

private:
    std::atomic<int32_t> m_RefCount;
    uint32_t m_ChangeCount = 0;
};

// settingsRaw: bit 0 packed, bit 1 packing mode (1 whole rectangle, 0 tight), bits 2-5 packing
// rotation, bit 6 tight mesh requested; the other bits are carried but not interpreted.
enum : uint32_t
{
    kSpritePackedBit = 1u << 0,
    kSpritePackingModeBit = 1u << 1,
    kSpritePackingRotationShift = 2,
    kSpritePackingRotationMask = 15u << kSpritePackingRotationShift,
    kSpriteTightMeshBit = 1u << 6,
};

// Packing rotations; any other value leaves texture coordinates untouched.
enum SpritePackingRotation : uint32_t
{
    kSpritePackingRotationNone = 0,
    kSpritePackingRotationFlipHorizontal = 1,
    kSpritePackingRotationFlipVertical = 2,
    kSpritePackingRotationRotate180 = 3,
    kSpritePackingRotationSwapAxes = 4,
};

struct SpriteRenderData
{
    // Creates the empty mesh block (count 1) and sets the UV-dirty flag.
    SpriteRenderData();
    // Takes every field, the UV-dirty flag too, and shares the mesh block.
    SpriteRenderData(const SpriteRenderData& other);
    SpriteRenderData& operator=(const SpriteRenderData& other);
    ~SpriteRenderData();

    static const char* GetTypeName() { return "SpriteRenderData"; }
    // "texture", "alphaTexture", "vertices" (positions only), "indices" (aligned), "textureRect",
    // "textureRectOffset", "settingsRaw", "uvTransform". Reading makes the mesh exclusive first and
    // keeps the texture coordinates of the vertices it overwrites; the UV-dirty flag is not touched.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The block with one more reference, created when there is none; the caller releases it. Null
    // only when no block could be had.
    SharedSpriteMeshData* AcquireMesh();
    // Makes the block this render data's alone (CloneMesh when shared); nothing without a block.
    void UnshareMesh();
    // Replaces the block by a private copy, releasing the shared one.
    void CloneMesh();
    // The block, exclusive, created when absent, and marked changed; null only when no memory could
    // be had.
    SharedSpriteMeshData* WritableMesh();
    // The mesh arrays become copies of the given elements.
    void SetVertices(const SpriteVertex* source, unsigned count);
    void SetIndices(const uint16_t* source, unsigned count);

    // Recomputes every vertex's texture coordinate from the texture, which must resolve, and clears
    // the UV-dirty flag. Callers pass the sprite's own pivot and rectangle.
    void UpdateUVs(const Vector2f& pivot, const Rectf& rect);
    // UpdateUVs when the flag or force is set and the texture resolves; otherwise nothing.
    void UpdateUVsIfDirty(bool force, const Vector2f& pivot, const Rectf& rect);
    bool GetUVsDirty() const { return uvsDirty; }
    void SetUVsDirty() { uvsDirty = true; }

    // The mesh builders (see SpriteMeshBuilding.cpp).
    // The full rectangle: four vertices around the pivot and indices 0, 1, 2, 2, 1, 3; uvTransform
    // follows. textureRect and the UV-dirty flag are the caller's.
    void GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits);
    // The tight mesh traced from this render data's texture (alpha tolerance 0, holes kept,
    // shrink-wrapping simplification), or built from the given outlines when asked.
    void GenerateTightMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits, float detail,
                           unsigned extrude, Rectf* tightRect, bool useGivenOutlines,
                           dynamic_array<dynamic_array<Vector2f>>* outlines);
    // Positions from pixels measured from the lower-left corner of the sprite's rectangle; then the
    // texture coordinates when the texture resolves.
    void SetVerticesFromPixels(const Vector2f* points, unsigned count, const Sprite& sprite);

    bool IsPacked() const { return (settingsRaw & kSpritePackedBit) != 0; }
    // 1 packed as a whole rectangle, 0 packed tightly.
    uint32_t GetPackingMode() const { return (settingsRaw & kSpritePackingModeBit) != 0 ? 1u : 0u; }
    uint32_t GetPackingRotation() const
    {
        return (settingsRaw & kSpritePackingRotationMask) >> kSpritePackingRotationShift;
    }
    // Packed tightly: textureRect and textureRectOffset do not hold.
    bool IsPackedTightly() const { return IsPacked() && GetPackingMode() == 0; }
    bool HasTightMeshType() const { return (settingsRaw & kSpriteTightMeshBit) != 0; }

    // Instance ids of Texture2D objects: the texture drawn from (the atlas when packed) and the one
    // holding its alpha when kept apart; 0 for none.
    int32_t texture;
    int32_t alphaTexture;
    // The part of the texture holding the sprite's pixels, and its lower-left corner relative to
    // the sprite rectangle's (non-zero when transparent margins were trimmed).
    Rectf textureRect;
    Vector2f textureRectOffset;
    uint32_t settingsRaw;
    // A mesh position (x, y) in units maps to texture pixels (x * .x + .y, y * .z + .w).
    Vector4f uvTransform;
    bool uvsDirty;
    SharedSpriteMeshData* mesh;
};

// Writes the uv of every vertex: the mesh position through uvTransform over the texture's device
// size, mirrored inside the texture rectangle or with its axes swapped by the packing rotation (0-4;
// other values write nothing).
void CalculateSpriteUVs(dynamic_array<SpriteVertex>& vertices, const Texture2D& texture, const Vector2f& pivot,
                        const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect,
                        const Vector2f& textureRectOffset, unsigned rotation);

// The texture an instance id names: the instance-id map, else a load; null for 0, for an id that
// does not load, or for an object that is no Texture2D.
Texture2D* ResolveSpriteTexture(int32_t instanceID);
