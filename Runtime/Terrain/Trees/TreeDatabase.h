#pragma once
// TreeDatabase: the tree store of one TerrainData: the tree prototypes (a prefab and a bend factor
// each), the placed tree instances and one run-time record per prototype. Its two stored lists
// travel inside the DetailDatabase's transfer. Edits validate the instances and tell the owner's
// users (change flag 2 for instances, 8 for rebuilt prototype records).
//
// Main thread.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/TerrainReferences.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <utility>

class Material;
class Mesh;
class TerrainData;

enum TreePrototypeType
{
    kTreeTypeNone = 0,
    kTreeTypeMesh = 1,
    kTreeTypeLODGroup = 2
};

struct TreePrototype
{
    GameObjectReference prefab;
    float bendFactor = 1.0f;

    static const char* GetTypeName() { return "TreePrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Ten 32-bit words; the last is the tree renderer's and is not stored.
struct TreeInstance
{
    // Normalised terrain coordinates: x and z across width and length, y of the terrain height.
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    float widthScale = 0.0f;
    float heightScale = 0.0f;
    // Radians about +y.
    float rotation = 0.0f;
    ColorRGBA32 color = ColorRGBA32(0, 0, 0, 0);
    ColorRGBA32 lightmapColor = ColorRGBA32(0, 0, 0, 0);
    int32_t index = 0;
    float cameraDistanceSqr = 0.0f;

    static const char* GetTypeName() { return "TreeInstance"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(TreeInstance) == 10 * sizeof(uint32_t), "the scripting layer copies instances as ten words");

class TreeDatabase
{
public:
    // What the tree renderer draws a prototype as, worked out from its prefab once per refresh: a
    // mesh tree (a MeshFilter and a renderer; drawn as a mesh near and a billboard far) or an LOD
    // tree (a LODGroup, which wins over everything else). A record of type none draws nothing. The
    // material copies are the record's own (hide flags 61): copying a record copies the references,
    // and DestroyPrototypeMaterials destroys them.
    struct Prototype
    {
        Prototype();

        // Validates the prefab and fills the record; false (type none, one warning logged with the
        // prefab as context) when the prefab cannot be drawn as a tree. unitScale ignores the
        // prefab's scale, for data stored before prototypes were scaled.
        bool Set(const TreePrototype& prototype, float bendFactor, bool unitScale);
        // The copies of slot i: a drawing copy and one on the shader's "BillboardShader"
        // dependency. False when that dependency is missing (the copies are made all the same);
        // true and nothing done for a slot outside the arrays.
        bool SetupImposterMaterial(int slot, Material* material);
        // Position, the record's scale times the instance's width and height scales, and for LOD
        // trees the instance's rotation about +y.
        void GetInstanceMatrix(Matrix4x4f& out, const Vector3f& position, const TreeInstance& instance) const;
        void GetInstanceMatrixNoRotation(Matrix4x4f& out, const Vector3f& position, const TreeInstance& instance) const;
        // Appends the prototype's meshes with their matrices in the prefab's space: a mesh tree's
        // mesh, or the mesh renderers of an LOD tree's last mesh level (the one before its
        // billboard level when it has one). A mesh may be null where a renderer's does not resolve.
        void GetMeshesAndMatrices(dynamic_array<std::pair<Mesh*, Matrix4x4f>>& out) const;

        int32_t prefab;
        int32_t type;
        int32_t lodGroup;
        int32_t billboardRenderer;
        int32_t mesh;
        // Local bounds times scale; undefined while the type is none.
        Vector3f boundsCenter;
        Vector3f boundsExtent;
        Vector3f scale;
        // One entry per material slot of a mesh tree's renderer, in slot order; the materials as
        // instance ids (0 for none), so that a record outliving its copies never follows a pointer.
        dynamic_array<float> inverseAlphaCutoff;
        dynamic_array<int32_t> materials;
        dynamic_array<ColorRGBA> materialColors;
        dynamic_array<int32_t> imposterMaterials;
        // Sizes of the unscaled bounds of a mesh tree, for its billboards and imposters.
        float treeHeight;
        float treeVisibleHeight;
        float treeWidth;
        float treeAspectRatio;
        float bendFactor;
    };

    explicit TreeDatabase(TerrainData* owner);

    // Clamps positions to [0, 1], removes instances of prototypes that do not exist and reports
    // each removed index once, smallest first.
    void ValidateTrees();
    // y of every instance from the heightmap; validates; notifies with 2.
    void RecalculateTreePositions();
    // False (logged, nothing changed) for an index outside the prototypes.
    bool AddTree(const TreeInstance& instance);
    // The instances of the prototype (any for -1) within radius of (x, z); their number.
    int RemoveTrees(const Vector2f& position, float radius, int prototypeIndex);
    // The caller keeps the index inside the instances.
    void SetTreeInstance(int index, const TreeInstance& instance);
    void UpdateTreeInstances();
    void SetTreePrototypes(const dynamic_array<TreePrototype>& prototypes);
    // Rebuilds the records; notifies with 8.
    void RefreshPrototypes();
    // Only logs: the player cannot remove prototypes.
    void RemoveTreePrototype(int index);
    bool NeedUpgradeScaledTreePrototypes() const;
    // Every record's imposter materials, then its material copies.
    void DestroyPrototypeMaterials();

    const dynamic_array<Prototype>& GetPrototypeRecords() const { return m_Prototypes; }

    // "m_TreeInstances", then "m_TreePrototypes", inside the enclosing DetailDatabase node: a stored
    // node of version 1 or older sets the scaled-prototype upgrade flag.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TerrainData* m_Owner;
    dynamic_array<TreePrototype> m_TreePrototypes;
    dynamic_array<TreeInstance> m_TreeInstances;
    dynamic_array<Prototype> m_Prototypes;
    bool m_NeedUpgradeScaledTreePrototypes;
};
