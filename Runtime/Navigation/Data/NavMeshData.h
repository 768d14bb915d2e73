#pragma once
// NavMeshData (class 238): the asset that carries one baked navigation mesh: its tile blobs, the
// parameters all of them share, the terrains and height meshes that give agents their exact
// ground height, and the off-mesh links the bake generated. A plain data object: the navigation
// runtime builds its mesh from it and uses the blobs, height meshes and heightmap records in
// place, so nothing may change them while it is loaded; only the read kinds fill them.
//
// Tiles stored in the opposite byte order are converted while they are read; a conversion that
// refuses is logged and the tile is left for the mesh's own checks, which refuse it on insertion.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh/HeightMeshData.h"
#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class NavMeshData;

// One tile slot: a blob in the tile layout of the navigation core, or empty for no tile.
struct NavMeshTileData
{
    NavMeshTileData() : m_MeshData(kMemAI) {}
    dynamic_array<uint8_t> m_MeshData;
};

// A link the bake found; becomes one off-mesh connection with flags 1 << (m_Area & 31).
struct AutoOffMeshLinkData
{
    Vector3f m_Start;
    Vector3f m_End;
    float m_Radius;
    uint16_t m_LinkType;
    uint8_t m_Area;
    uint8_t m_LinkDirection;
};

static_assert(sizeof(AutoOffMeshLinkData) == 32, "a stored link is its fields without padding");

class NavMeshData : public NamedObject
{
public:
    NavMeshData(MemoryLabel label, ObjectCreationMode mode);
    ~NavMeshData() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    // Leaves the navigation runtime first: its surfaces go and the registrations naming it.
    void PrepareForDestruction() override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    const NavMeshParams& GetNavMeshParams() const { return m_NavMeshParams; }
    const dynamic_array<NavMeshTileData>& GetNavMeshTiles() const { return m_NavMeshTiles; }
    const dynamic_array<HeightmapData>& GetHeightmaps() const { return m_Heightmaps; }
    const dynamic_array<HeightMeshData>& GetHeightMeshes() const { return m_HeightMeshes; }
    const dynamic_array<AutoOffMeshLinkData>& GetOffMeshLinks() const { return m_OffMeshLinks; }

    // For tests and fixture writers that describe an asset before writing it.
    NavMeshParams& EditNavMeshParams() { return m_NavMeshParams; }
    dynamic_array<NavMeshTileData>& EditNavMeshTiles() { return m_NavMeshTiles; }
    dynamic_array<HeightmapData>& EditHeightmaps() { return m_Heightmaps; }
    dynamic_array<HeightMeshData>& EditHeightMeshes() { return m_HeightMeshes; }
    dynamic_array<AutoOffMeshLinkData>& EditOffMeshLinks() { return m_OffMeshLinks; }

private:
    NavMeshParams m_NavMeshParams;
    dynamic_array<NavMeshTileData> m_NavMeshTiles;
    dynamic_array<HeightmapData> m_Heightmaps;
    dynamic_array<HeightMeshData> m_HeightMeshes;
    dynamic_array<AutoOffMeshLinkData> m_OffMeshLinks;
};


// Converts one blob read in the opposite byte order to native order: the header, then the sections
// (also after a refused header), logging each refusal as an error. Empty blobs are left alone.
void ConvertNavMeshTileToNativeOrder(dynamic_array<uint8_t>& blob);
