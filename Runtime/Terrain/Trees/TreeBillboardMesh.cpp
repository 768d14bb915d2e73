#include "Runtime/Terrain/Trees/TreeBillboardMesh.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/SimdVector.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Terrain/Trees/TreeCell.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
constexpr uint32_t kBillboardMeshHideFlags = 61;
constexpr uint32_t kBillboardChannels = (1u << kVertexChannelVertex) | (1u << kVertexChannelColor) |
                                        (1u << kVertexChannelTexCoord0) | (1u << kVertexChannelTexCoord1);
constexpr const char* kCellMeshName = "tree billboard";
// The one submesh draws every vertex: its range and box are the mesh's, and its quads name only the
// vertices written for them, with no scan of the list.
constexpr uint32_t kBillboardIndexOptions = kMeshIndices16Bit | kMeshWholeMeshBounds | kMeshIndicesInRange;

// The direction from a cell towards the camera in each of the nine classes; class 4 (camera over
// the cell) keeps the list order.
constexpr float kClassDirections[9][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {0, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};

float GammaToLinearBillboard(float c);
void WriteQuadIndices(uint16_t* out, uint32_t firstVertex);

#if !ZANTH_MATH_SSE
inline void WriteCorner(TreeBillboardVertex& vertex, const Vector3f& position, const uint8_t rgba[4], float atlasU,
                        float halfSquare, float halfTree, float height)
{
    vertex.position = position;
    memcpy(vertex.color, rgba, 4);
    vertex.atlasU = atlasU;
    vertex.halfSquare = halfSquare;
    vertex.halfTree = halfTree;
    vertex.height = height;
}
#endif

// Bottom left, bottom right, top left, top right. With four-wide registers each corner is two
// stores: the position and colour half, the same for all four, and the corner's own half.
inline void WriteCorners(TreeBillboardVertex* out, const Vector3f& position, const uint8_t rgba[4], float left,
                         float right, float halfSquare, float halfTree, float bottom, float top)
{
#if ZANTH_MATH_SSE
    uint32_t colorBits;
    memcpy(&colorBits, rgba, 4);
    const __m128 xy = _mm_unpacklo_ps(_mm_set_ss(position.x), _mm_set_ss(position.y));
    const __m128 zc = _mm_unpacklo_ps(_mm_set_ss(position.z), _mm_castsi128_ps(_mm_cvtsi32_si128(int(colorBits))));
    const __m128 head = _mm_movelh_ps(xy, zc);
    _mm_storeu_ps(&out[0].position.x, head);
    _mm_storeu_ps(&out[0].atlasU, _mm_setr_ps(left, -halfSquare, -halfTree, bottom));
    _mm_storeu_ps(&out[1].position.x, head);
    _mm_storeu_ps(&out[1].atlasU, _mm_setr_ps(right, -halfSquare, halfTree, bottom));
    _mm_storeu_ps(&out[2].position.x, head);
    _mm_storeu_ps(&out[2].atlasU, _mm_setr_ps(left, halfSquare, -halfTree, top));
    _mm_storeu_ps(&out[3].position.x, head);
    _mm_storeu_ps(&out[3].atlasU, _mm_setr_ps(right, halfSquare, halfTree, top));
#else
    // Field by field, so that no corner table goes through the stack.
    WriteCorner(out[0], position, rgba, left, -halfSquare, -halfTree, bottom);
    WriteCorner(out[1], position, rgba, right, -halfSquare, halfTree, bottom);
    WriteCorner(out[2], position, rgba, left, halfSquare, -halfTree, top);
    WriteCorner(out[3], position, rgba, right, halfSquare, halfTree, top);
#endif
}

// Each byte over 255, divided once when compiling (correctly rounded, as at run time): four
// channels a tree of every batch then need no divide.
struct ByteFractions
{
    float value[256];
};

constexpr ByteFractions MakeByteFractions()
{
    ByteFractions fractions{};
    for (int i = 0; i < 256; ++i)
        fractions.value[i] = float(i) / 255.0f;
    return fractions;
}

constexpr ByteFractions kByteFractions = MakeByteFractions();

inline uint8_t ColorChannel(uint8_t color, uint8_t lightmapColor, bool toLinear)
{
    float c = kByteFractions.value[color] * kByteFractions.value[lightmapColor];
    if (toLinear)
        c = GammaToLinearBillboard(c);
    c = std::min(std::max(c, 0.0f), 1.0f);
    return static_cast<uint8_t>(c * 255.0f + 0.5f);
}

// A gamma-space channel byte, tint by lightmap colour, as the rounded integer product: the
// single-precision steps of ColorChannel give the same byte for every pair (checked below when
// compiling), and the integer form needs neither a table nor a float round trip.
constexpr uint8_t GammaChannel(uint8_t color, uint8_t lightmapColor)
{
    return static_cast<uint8_t>((uint32_t(color) * uint32_t(lightmapColor) + 127u) / 255u);
}

constexpr bool GammaChannelMatchesTheFloatSteps(int firstColor, int endColor)
{
    for (int color = firstColor; color < endColor; ++color)
    {
        for (int lightmap = 0; lightmap < 256; ++lightmap)
        {
            float c = kByteFractions.value[color] * kByteFractions.value[lightmap];
            c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
            if (static_cast<uint8_t>(c * 255.0f + 0.5f) != GammaChannel(uint8_t(color), uint8_t(lightmap)))
                return false;
        }
    }
    return true;
}
// In quarters, each within a compiler's step budget for one constant evaluation.
static_assert(GammaChannelMatchesTheFloatSteps(0, 64), "the integer channel must equal the float one");
static_assert(GammaChannelMatchesTheFloatSteps(64, 128), "the integer channel must equal the float one");
static_assert(GammaChannelMatchesTheFloatSteps(128, 192), "the integer channel must equal the float one");
static_assert(GammaChannelMatchesTheFloatSteps(192, 256), "the integer channel must equal the float one");

// What a batch needs of one prototype, worked out once per batch in the per-tree formulas' own
// order of operations (the halvings are exact), so every tree's values come out as before.
struct BillboardPrototypeShape
{
    float side;
    float treeWidth;
    float bottomFactor;
    float topFactor;
    float centreFactor;
    float treeHeight;
    float left;
    float right;
};

// The batch's box, grown by each tree: the six bounds live in two four-wide registers (x, y, z and an
// unused lane), so that the loop keeps them out of memory. Each lane takes the same steps as
// std::min(bound, value) and std::max(bound, value), so the box is the same.
struct BillboardBounds
{
#if ZANTH_MATH_SSE
    __m128 lower = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 upper = _mm_set1_ps(-std::numeric_limits<float>::infinity());

    void Add(float x, float y, float z, float halfWidth, float halfHeight)
    {
        const __m128 centre = _mm_setr_ps(x, y, z, 0.0f);
        const __m128 extent = _mm_setr_ps(halfWidth, halfHeight, halfWidth, 0.0f);
        // The value first: minps and maxps answer their second operand unless the first wins.
        lower = _mm_min_ps(_mm_sub_ps(centre, extent), lower);
        upper = _mm_max_ps(_mm_add_ps(centre, extent), upper);
    }
    MinMaxAABB Get() const
    {
        Vector3f low, high;
        math_kernels::StoreVector3(lower, low);
        math_kernels::StoreVector3(upper, high);
        return MinMaxAABB(low, high);
    }
#else
    Vector3f lower = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::infinity());
    Vector3f upper = -lower;

    void Add(float x, float y, float z, float halfWidth, float halfHeight)
    {
        lower.x = std::min(lower.x, x - halfWidth);
        lower.y = std::min(lower.y, y - halfHeight);
        lower.z = std::min(lower.z, z - halfWidth);
        upper.x = std::max(upper.x, x + halfWidth);
        upper.y = std::max(upper.y, y + halfHeight);
        upper.z = std::max(upper.z, z + halfWidth);
    }
    MinMaxAABB Get() const { return MinMaxAABB(lower, upper); }
#endif
};

// The trees of one batch and what places them.
struct BillboardTreeList
{
    const TreeInstance* instances;
    const int32_t* trees;
    size_t count;
    const BillboardPrototypeShape* shapes;
    size_t noShape;
    Vector3f size;
    Vector3f origin;
};

template<bool kLinear, bool kSwapped, bool kWithIndices>
void WriteBillboardTrees(const BillboardTreeList& list, TreeBillboardVertex* out, uint16_t* quad, BillboardBounds& bounds)
{
    BillboardBounds box = bounds;
    const Vector3f size = list.size;
    const Vector3f origin = list.origin;
    for (size_t t = 0; t < list.count; ++t, out += 4)
    {
        const TreeInstance& tree = list.instances[list.trees[t]];
        const size_t prototype = static_cast<size_t>(tree.index);
        const BillboardPrototypeShape& shape = list.shapes[prototype < list.noShape ? prototype : list.noShape];
        const float ws = tree.widthScale;
        const float hs = tree.heightScale;
        const float halfSquare = ws * shape.side * 0.5f;
        const float halfTree = ws * shape.treeWidth * 0.5f;
        const float bottom = shape.bottomFactor * hs;
        const float top = shape.topFactor * hs;
        const Vector3f position(tree.position.x * size.x + origin.x, tree.position.y * size.y + origin.y,
                                tree.position.z * size.z + origin.z);

        uint8_t rgba[4];
        if constexpr (kLinear)
        {
            rgba[0] = ColorChannel(tree.color.r, tree.lightmapColor.r, true);
            rgba[1] = ColorChannel(tree.color.g, tree.lightmapColor.g, true);
            rgba[2] = ColorChannel(tree.color.b, tree.lightmapColor.b, true);
        }
        else
        {
            rgba[0] = GammaChannel(tree.color.r, tree.lightmapColor.r);
            rgba[1] = GammaChannel(tree.color.g, tree.lightmapColor.g);
            rgba[2] = GammaChannel(tree.color.b, tree.lightmapColor.b);
        }
        rgba[3] = GammaChannel(tree.color.a, tree.lightmapColor.a);
        if constexpr (kSwapped)
            std::swap(rgba[0], rgba[2]);

        WriteCorners(out, position, rgba, shape.left, shape.right, halfSquare, halfTree, bottom, top);
        const float centreY = position.y + shape.centreFactor * hs;
        const float halfHeight = shape.treeHeight * hs / 2.0f;
        box.Add(position.x, centreY, position.z, halfTree, halfHeight);
        if constexpr (kWithIndices)
        {
            WriteQuadIndices(quad, static_cast<uint32_t>(4 * t));
            quad += 6;
        }
    }
    bounds = box;
}

BillboardPrototypeShape MakeShape(const TreeDatabase::Prototype& record, const Rectf& rect)
{
    BillboardPrototypeShape shape;
    shape.side = std::max(record.treeHeight, record.treeWidth);
    const float pad = (shape.side - record.treeHeight) / 2.0f;
    shape.treeWidth = record.treeWidth;
    shape.bottomFactor = -((record.treeHeight - record.treeVisibleHeight) + pad);
    shape.topFactor = record.treeVisibleHeight + pad;
    shape.centreFactor = record.treeVisibleHeight - record.treeHeight / 2.0f;
    shape.treeHeight = record.treeHeight;
    shape.left = rect.x;
    shape.right = rect.x + rect.width;
    return shape;
}
} // namespace

Mesh* CreateTreeBillboardMesh()
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (mesh == nullptr)
        return nullptr;
    mesh->ResetToDefaults();
    mesh->AfterLoad(kAfterLoadCreatedByCode);
    return mesh;
}

uint8_t TreeBillboardColorChannel(uint8_t color, uint8_t lightmapColor, bool linear, bool alpha)
{
    return ColorChannel(color, lightmapColor, linear && !alpha);
}

void BuildTreeBillboardMesh(const TreeBillboardSource& source, Mesh& mesh, const int32_t* trees, size_t count, bool withIndices)
{
    count = std::min(count, kMaxTreesPerBillboardMesh);
    const uint32_t vertexCount = static_cast<uint32_t>(4 * count);
    mesh.ResizeVertices(vertexCount, kBillboardChannels);
    // The device's byte order; the mark tells the writer below which one that is.
    mesh.ApplyColorSwizzle(false);
    const bool swapped = (mesh.GetFlags() & kMeshColorsSwizzled) != 0;

    const dynamic_array<TreeInstance>& instances = source.database->m_TreeInstances;
    const dynamic_array<TreeDatabase::Prototype>& records = source.database->GetPrototypeRecords();
    static const TreeDatabase::Prototype kNoRecord;
    // One shape a prototype, and a last one for trees of a prototype that does not exist.
    dynamic_array<BillboardPrototypeShape> shapes(kMemTempAlloc);
    shapes.resize_uninitialized(records.size() + 1);
    for (size_t p = 0; p <= records.size(); ++p)
    {
        const Rectf rect = p < source.atlasRectCount && p < records.size() ? source.atlasRects[p] : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        shapes[p] = MakeShape(p < records.size() ? records[p] : kNoRecord, rect);
    }
    // Written in place; a layout other than the billboard one (never made here) goes through a copy.
    dynamic_array<TreeBillboardVertex> scratch(kMemTempAlloc);
    TreeBillboardVertex* first = reinterpret_cast<TreeBillboardVertex*>(mesh.GetWritableVertexStream(0, sizeof(TreeBillboardVertex)));
    if (first == nullptr && vertexCount > 0)
    {
        scratch.resize_uninitialized(vertexCount);
        first = scratch.data();
    }
    const bool linear = source.linearColorSpace;
    const Vector3f size = source.terrainSize;
    const Vector3f origin = source.terrainPosition;
    const size_t noShape = records.size();
    BillboardBounds box;
    // Written in the same pass as the vertices, while the tree is at hand; never read before set.
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    if (withIndices)
        indices.resize_uninitialized(6 * count);
    const BillboardTreeList list{instances.data(), trees, count, shapes.data(), noShape, size, origin};
    // One loop for each colour space, byte order and index choice, so that the loop tests none of
    // them and keeps its registers for the trees.
    using Writer = void (*)(const BillboardTreeList&, TreeBillboardVertex*, uint16_t*, BillboardBounds&);
    static constexpr Writer kWriters[2][2][2] = {
        {{&WriteBillboardTrees<false, false, false>, &WriteBillboardTrees<false, false, true>},
         {&WriteBillboardTrees<false, true, false>, &WriteBillboardTrees<false, true, true>}},
        {{&WriteBillboardTrees<true, false, false>, &WriteBillboardTrees<true, false, true>},
         {&WriteBillboardTrees<true, true, false>, &WriteBillboardTrees<true, true, true>}}};
    kWriters[linear][swapped][withIndices](list, first, indices.data(), box);
    MinMaxAABB bounds;
    if (count > 0)
        bounds = box.Get();
    if (!scratch.empty())
        mesh.SetVertexDataRange(scratch.data(), sizeof(TreeBillboardVertex), vertexCount, 0, 0);
    mesh.SetBounds(bounds.IsValid() ? AABB(bounds) : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)));
    mesh.MarkDataDirty(kBillboardChannels, withIndices);
    if (!withIndices)
        return;
    if (mesh.GetSubMeshCount() != 1)
        mesh.SetSubMeshCount(1, false);
    mesh.SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kTopologyTriangles, kBillboardIndexOptions);
}

void BuildTreeBillboardMeshes(const TreeBillboardSource& source, dynamic_array<Mesh*>& meshes, const int32_t* trees,
                              size_t count, bool withIndices, const char* name)
{
    const size_t wanted = (count + kMaxTreesPerBillboardMesh - 1) / kMaxTreesPerBillboardMesh;
    while (meshes.size() > wanted)
    {
        DestroyObjectNow(meshes.back());
        meshes.pop_back();
    }
    while (meshes.size() < wanted)
    {
        Mesh* mesh = CreateTreeBillboardMesh();
        if (mesh == nullptr)
            return;
        mesh->SetHideFlags(kBillboardMeshHideFlags);
        if (name != nullptr)
            mesh->SetName(name);
        else
            mesh->MarkDynamic();
        meshes.push_back(mesh);
    }
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        const size_t first = m * kMaxTreesPerBillboardMesh;
        BuildTreeBillboardMesh(source, *meshes[m], trees + first, std::min(kMaxTreesPerBillboardMesh, count - first), withIndices);
    }
}

void SortTreeBillboardQuads(const TreeBillboardSource& source, TreeCell& cell, int directionClass)
{
    const dynamic_array<TreeInstance>& instances = source.database->m_TreeInstances;
    const bool keepListOrder = directionClass < 0 || directionClass > 8 || directionClass == 4;
    const float dx = keepListOrder ? 0.0f : kClassDirections[directionClass][0];
    const float dz = keepListOrder ? 0.0f : kClassDirections[directionClass][1];
    struct QuadKey
    {
        float key;
        uint32_t tree;
    };
    dynamic_array<QuadKey> keys(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    for (size_t m = 0; m < cell.billboardMeshes.size(); ++m)
    {
        const size_t first = m * kMaxTreesPerBillboardMesh;
        const size_t count = std::min(kMaxTreesPerBillboardMesh, cell.instances.size() - first);
        keys.resize_uninitialized(count);
        for (size_t t = 0; t < count; ++t)
        {
            // Normalised positions sort alike: the direction has no vertical part.
            const Vector3f& p = instances[cell.instances[first + t]].position;
            keys[t] = QuadKey{keepListOrder ? 0.0f : p.x * dx + p.z * dz, static_cast<uint32_t>(t)};
        }
        if (!keepListOrder)
            std::sort(keys.begin(), keys.end(), [](const QuadKey& a, const QuadKey& b) { return a.key < b.key; });
        indices.resize_uninitialized(6 * count);
        for (size_t k = 0; k < count; ++k)
            WriteQuadIndices(indices.data() + 6 * k, 4 * keys[k].tree);
        Mesh& mesh = *cell.billboardMeshes[m];
        if (mesh.GetSubMeshCount() != 1)
            mesh.SetSubMeshCount(1, false);
        mesh.SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kTopologyTriangles, kBillboardIndexOptions);
    }
}

void AddTreeBillboardCell(const TreeBillboardSource& source, TreeCell& cell, dynamic_array<TreeCell*>& visibleCells)
{
    if (cell.state == 0)
    {
        DestroyTreeBillboardMeshes(cell.billboardMeshes);
        BuildTreeBillboardMeshes(source, cell.billboardMeshes, cell.instances.data(), cell.instances.size(), false, kCellMeshName);
        cell.builtDirection = -1;
    }
    cell.state = 1;
    if (visibleCells.capacity() == 0)
        visibleCells.reserve(1);
    else if (visibleCells.size() == visibleCells.capacity())
        visibleCells.reserve(2 * visibleCells.capacity());
    visibleCells.push_back(&cell);
}

void DestroyTreeBillboardMeshes(dynamic_array<Mesh*>& meshes)
{
    for (Mesh* mesh : meshes)
        DestroyObjectNow(mesh);
    meshes.clear();
}

namespace
{
float GammaToLinearBillboard(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c > 1.0f)
        return std::pow(c, 2.2f);
    return 1.0f;
}

void WriteQuadIndices(uint16_t* out, uint32_t firstVertex)
{
    const uint16_t v = static_cast<uint16_t>(firstVertex);
    out[0] = v;
    out[1] = static_cast<uint16_t>(v + 1);
    out[2] = static_cast<uint16_t>(v + 2);
    out[3] = static_cast<uint16_t>(v + 2);
    out[4] = static_cast<uint16_t>(v + 1);
    out[5] = static_cast<uint16_t>(v + 3);
}
} // namespace
