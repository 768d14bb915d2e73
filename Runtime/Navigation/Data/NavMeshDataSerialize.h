#pragma once
// The stored forms of the navigation mesh asset's records for every transfer kind. Element sizes
// are the stored ones (a heightmap record stores a 64-bit path id, so it is larger on disk than in
// memory); they bound stored counts before anything is sized. Included by the sources that
// transfer these records.

#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Serialize/NamedFieldReads.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <type_traits>

// The terrain reference of a heightmap record: an instance id in memory, "PPtr<Object>" stored.
struct NavMeshTerrainReference
{
    int32_t instanceID;
};

template<>
struct SerializeTraits<NavMeshTerrainReference>
{
    static const char* GetTypeName() { return "PPtr<Object>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(NavMeshTerrainReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

template<>
struct SerializeTraits<NavMeshParams>
{
    static const char* GetTypeName() { return "NavMeshParams"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 20;

    template<class TransferFunction>
    static void Transfer(NavMeshParams& data, TransferFunction& transfer)
    {
        if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
        {
            ReadNamedFloatChecked(transfer, data.tileSize, "tileSize");
            ReadNamedFloatChecked(transfer, data.walkableHeight, "walkableHeight");
            ReadNamedFloatChecked(transfer, data.walkableRadius, "walkableRadius");
            ReadNamedFloatChecked(transfer, data.walkableClimb, "walkableClimb");
            ReadNamedFloatChecked(transfer, data.cellSize, "cellSize");
        }
        else
        {
            transfer.Transfer(data.tileSize, "tileSize");
            transfer.Transfer(data.walkableHeight, "walkableHeight");
            transfer.Transfer(data.walkableRadius, "walkableRadius");
            transfer.Transfer(data.walkableClimb, "walkableClimb");
            transfer.Transfer(data.cellSize, "cellSize");
        }
    }
};

// "m_MeshData": a "vector" of "UInt8" whose array is followed by padding to a multiple of 4; a blob
// read in the opposite byte order is converted as soon as its bytes are in.
template<>
struct SerializeTraits<NavMeshTileData>
{
    static const char* GetTypeName() { return "NavMeshTileData"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(NavMeshTileData& data, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::kGeneratesTypeTree)
        {
            transfer.BeginField("m_MeshData", "vector", &data.m_MeshData, 0);
            transfer.TransferSTLStyleArray(data.m_MeshData);
            transfer.Align();
            transfer.EndField();
        }
        else
        {
            transfer.Transfer(data.m_MeshData, "m_MeshData");
            transfer.Align();
        }
        if constexpr (TransferFunction::kIsReading)
        {
            if (transfer.ConvertsByteOrder())
                ConvertNavMeshTileToNativeOrder(data.m_MeshData);
        }
    }
};

template<>
struct SerializeTraits<HeightmapData>
{
    static const char* GetTypeName() { return "HeightmapData"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 24;

    template<class TransferFunction>
    static void Transfer(HeightmapData& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.position, "position");
        NavMeshTerrainReference reference{data.terrainData};
        transfer.Transfer(reference, "terrainData");
        data.terrainData = reference.instanceID;
    }
};

template<>
struct SerializeTraits<HeightMeshBVNode>
{
    static const char* GetTypeName() { return "HeightMeshBVNode"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr uint32_t kMinimumStoredSize = sizeof(HeightMeshBVNode);

    template<class TransferFunction>
    static void Transfer(HeightMeshBVNode& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.min, "min");
        transfer.Transfer(data.max, "max");
        transfer.Transfer(data.i, "i");
        transfer.Transfer(data.n, "n");
    }
};

template<>
struct SerializeTraits<HeightMeshData>
{
    static const char* GetTypeName() { return "HeightMeshData"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    // Three counts and the bounds.
    static constexpr uint32_t kMinimumStoredSize = 36;

    // Stored order differs from memory order: the bounds come before the nodes.
    template<class TransferFunction>
    static void Transfer(HeightMeshData& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Vertices, "m_Vertices");
        transfer.Transfer(data.m_Indices, "m_Indices");
        transfer.Transfer(data.m_Bounds, "m_Bounds");
        transfer.Transfer(data.m_Nodes, "m_Nodes");
    }
};

template<>
struct SerializeTraits<AutoOffMeshLinkData>
{
    static const char* GetTypeName() { return "AutoOffMeshLinkData"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr uint32_t kMinimumStoredSize = sizeof(AutoOffMeshLinkData);

    template<class TransferFunction>
    static void Transfer(AutoOffMeshLinkData& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Start, "m_Start");
        transfer.Transfer(data.m_End, "m_End");
        transfer.Transfer(data.m_Radius, "m_Radius");
        transfer.Transfer(data.m_LinkType, "m_LinkType");
        transfer.Transfer(data.m_Area, "m_Area");
        transfer.Transfer(data.m_LinkDirection, "m_LinkDirection");
    }
};
