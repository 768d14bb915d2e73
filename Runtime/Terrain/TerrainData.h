#pragma once
// TerrainData (class 156): the asset a terrain is made of: heightmap, splat layers with their
// alphamaps, detail layers and trees, plus the game objects that use it. Every edit of a part ends
// in TerrainDataNotifyUsers with one change flag:
//   1 heights or heightmap size, 2 tree instances, 4 heights with the LOD refresh delayed,
//   8 rebuild everything at once, 16 detail layers, 256 about to be destroyed.
// Each user game object receives "OnTerrainChanged" with the flag.
//
// Main thread, except AfterLoadThreaded, which runs where the persistent manager reads the object.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class TypeRegistry;

enum TerrainChangedFlags : int32_t
{
    kTerrainChangedHeightmap = 1,
    kTerrainChangedTreeInstances = 2,
    kTerrainChangedDelayedHeightmapUpdate = 4,
    kTerrainChangedFlushEverythingImmediately = 8,
    kTerrainChangedRemoveDirtyDetailsImmediately = 16,
    kTerrainChangedWillBeDestroyed = 256,
};

class TerrainData : public NamedObject
{
public:
    TerrainData(MemoryLabel label, ObjectCreationMode mode);
    // The users array first, then the parts in reverse order of construction.
    ~TerrainData() override;
    const ClassRecord* GetClassRecord() const override;

    // Users hear 256 first; then the generated maps, the tree materials and the atlas go.
    void PrepareForDestruction() override;
    // Splat after-load, detail and tree prototype refresh, users told 8, physics height field.
    void AfterLoad(int32_t mode) override;
    // Right after the read, wherever it runs: the base maps and the detail atlas are generated
    // without registering anything.
    void AfterLoadThreaded() override;
    void CheckConsistency() override;

    // NamedObject's name, then the splat, detail (with the tree lists inside) and heightmap nodes.
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The class record of the module (the factory, the shutdown entry's callbacks).
    static void RegisterClass(TypeRegistry& registry);

    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    // Instance ids of the user game objects, ascending as signed values, without duplicates.
    dynamic_array<int32_t> m_Users;
};

extern ClassRecord g_TerrainDataClassRecord;

// A null user counts as instance id 0.
bool TerrainDataHasUser(const TerrainData& data, const Object* user);
void TerrainDataAddUser(TerrainData& data, const Object* user);
void TerrainDataRemoveUser(TerrainData& data, const Object* user);
// Every user game object, ascending, receives "OnTerrainChanged" with the flags, after its Terrain
// component, if any, has handled them; ids that resolve to nothing are skipped and kept. Handlers
// may add or remove users meanwhile.
void TerrainDataNotifyUsers(TerrainData& data, int flags);
// The tree instance at the index was overwritten: each user's Terrain refreshes that tree, then
// the users receive "OnTerrainChanged" with 2.
void TerrainDataNotifyTreeInstanceChanged(TerrainData& data, int index);
// The baked lightmap index of every user's Terrain; no message is sent.
void TerrainDataSetLightmapIndexOnUsers(TerrainData& data, int index);
// The shutdown entry: every loaded TerrainData destroyed at once, without 256 to their users.
void DestroyAllTerrainData();
