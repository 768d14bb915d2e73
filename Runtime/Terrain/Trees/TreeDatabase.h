#pragma once
// TreeDatabase: the tree store of one TerrainData: the tree prototypes (a prefab and a bend factor
// each), the placed tree instances and one run-time record per prototype. Its two stored lists
// travel inside the DetailDatabase's transfer. Edits validate the instances and tell the owner's
// users (change flag 2 for instances, 8 for rebuilt prototype records).
//
// Main thread.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/TerrainReferences.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class TerrainData;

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
    // What the tree renderer draws a prototype as; records stay of type none until the prototype
    // records classify their prefabs.
    struct Prototype
    {
        int32_t prefab = 0;
        float bendFactor = 1.0f;
        int32_t type = 0;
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
