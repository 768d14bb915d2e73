#include "Runtime/Navigation/Data/NavMeshData.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Navigation/Data/NavMeshDataSerialize.h"
#include "Runtime/Navigation/Data/NavMeshTerrainSampling.h"
#include "Runtime/Navigation/NavMesh/NavMeshTileData.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/NavigationRuntime.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

namespace
{
void LogNavMeshDataError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}
} // namespace

NavMeshData::NavMeshData(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_NavMeshTiles(kMemAI), m_Heightmaps(kMemDynamicArray), m_HeightMeshes(kMemAI),
      m_OffMeshLinks(kMemAI)
{
}

NavMeshData::~NavMeshData() = default;

const ClassRecord* NavMeshData::GetClassRecord() const
{
    return &g_NavMeshDataClassRecord;
}

void NavMeshData::InstallClassHooks()
{
    InstallCoreClassHooks(g_NavMeshDataClassRecord, CoreClassHooks{&ObjectFactory<NavMeshData>, &InstallNavMeshTerrainSampler, nullptr,
                                                                       &RemoveNavMeshTerrainSampler});
}

void NavMeshData::PrepareForDestruction()
{
    if (NavigationRuntime* runtime = GetNavigationRuntime())
        runtime->RemoveNavMeshData(this);
}

template<class TransferFunction>
void NavMeshData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_NavMeshTiles, "m_NavMeshTiles");
    transfer.Transfer(m_NavMeshParams, "m_NavMeshParams");
    transfer.Transfer(m_Heightmaps, "m_Heightmaps");
    transfer.Transfer(m_HeightMeshes, "m_HeightMeshes");
    transfer.Transfer(m_OffMeshLinks, "m_OffMeshLinks");
}

IMPLEMENT_OBJECT_SERIALIZE(NavMeshData);

// The terrain references are the asset's only references; the tile bytes are never walked.
void NavMeshData::SerializeRemap(PPtrRemapper& transfer)
{
    NamedObject::SerializeRemap(transfer);
    for (HeightmapData& heightmap : m_Heightmaps)
        transfer.TransferReference(heightmap.terrainData);
}

void ConvertNavMeshTileToNativeOrder(dynamic_array<uint8_t>& blob)
{
    if (blob.empty())
        return;
    if (!dtNavMeshHeaderSwapEndian(blob.data(), blob.size()))
        LogNavMeshDataError(kNavMeshHeaderSwapFailedMessage);
    if (!dtNavMeshDataSwapEndian(blob.data(), blob.size()))
        LogNavMeshDataError(kNavMeshDataSwapFailedMessage);
}
