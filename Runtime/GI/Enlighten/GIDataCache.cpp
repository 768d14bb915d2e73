#include "Runtime/GI/Enlighten/GIDataCache.h"

#include "Platform/GIKit/GIKit.h"
#include "Runtime/GI/EcmGrid.h"
#include "Runtime/GI/Enlighten/GIDataReaders.h"

#include <vector>

namespace
{
// Loads one structure and, on success, stores it in `field` of the hash's record (made when absent),
// releasing what the field held before so that a repeated load does not leak.
template<class T, class Loader, class Releaser>
bool LoadIntoRecord(std::map<Hash128, RadiosityData>& systems, const std::string& folder, const Hash128& hash,
                    T* RadiosityData::*field, Loader load, Releaser release)
{
    T* loaded = nullptr;
    if (!load(&loaded, folder, hash))
        return false;
    RadiosityData& record = systems[hash];
    if (record.*field != nullptr)
        release(record.*field);
    record.*field = loaded;
    return true;
}

void ReleaseTexture(GIKit::GeoRGBXTexture* texture)
{
    texture->Release();
}

void ReleaseProbeSetData(ProbeSetData& data)
{
    GIKit::ReleaseRadProbeSetCore(data.core);
    data.core = nullptr;
    ProbeSetPositions::Destroy(data.positions);
    data.positions = nullptr;
}
} // namespace

bool GIDataCache::LoadSystemInputWorkspace(const std::string& folder, const Hash128& hash)
{
    return LoadIntoRecord(m_Systems, folder, hash, &RadiosityData::inputWorkspace, &LoadInputWorkspace,
                          &GIKit::ReleaseInputWorkspace);
}

bool GIDataCache::LoadSystemVisibility(const std::string& folder, const Hash128& hash)
{
    return LoadIntoRecord(m_Systems, folder, hash, &RadiosityData::visibilityData, &LoadVisibilityData,
                          &GIKit::ReleaseVisibilityData);
}

bool GIDataCache::LoadSystemMaterialData(const std::string& folder, const Hash128& hash)
{
    return LoadIntoRecord(m_Systems, folder, hash, &RadiosityData::materialData,
                          &LoadClusterAlbedoWorkspaceMaterialData, &GIKit::ReleaseMaterialData);
}

bool GIDataCache::LoadSystemCore(const std::string& folder, const Hash128& hash)
{
    if (!LoadIntoRecord(m_Systems, folder, hash, &RadiosityData::systemCore, &LoadRadSystemCore,
                        &GIKit::ReleaseRadSystemCore))
        return false;
    if (!LoadIntoRecord(m_Systems, folder, hash, &RadiosityData::rgbxTexture, &LoadRGBXTexture, &ReleaseTexture) ||
        !LoadIntoRecord(m_Systems, folder, hash, &RadiosityData::ecmGrid, &LoadEcmGrid, &EcmGrid::Destroy))
    {
        UnloadSystem(hash);
        return false;
    }
    m_PendingSystems.Append(hash);
    return true;
}

bool GIDataCache::LoadProbeSet(const std::string& folder, const Hash128& hash)
{
    GIKit::RadProbeSetCore* core = nullptr;
    if (!LoadRadProbeSetCore(&core, folder, hash))
        return false;
    ProbeSetData& record = m_ProbeSets[hash];
    GIKit::ReleaseRadProbeSetCore(record.core);
    record.core = core;
    ProbeSetPositions* positions = nullptr;
    if (!LoadProbeSetPositions(&positions, folder, hash))
    {
        UnloadProbeSet(hash);
        return false;
    }
    ProbeSetPositions::Destroy(record.positions);
    record.positions = positions;
    m_PendingProbeSets.Append(hash);
    return true;
}

void GIDataCache::ForgetSystem(std::map<Hash128, RadiosityData>::iterator it)
{
    it->second.Release();
    m_Systems.erase(it);
}

void GIDataCache::UnloadSystem(const Hash128& hash)
{
    std::map<Hash128, RadiosityData>::iterator it = m_Systems.find(hash);
    if (it != m_Systems.end())
        ForgetSystem(it);
    m_LoadedSystems.Remove(hash);
    m_PendingSystems.Remove(hash);
}

void GIDataCache::UnloadProbeSet(const Hash128& hash)
{
    std::map<Hash128, ProbeSetData>::iterator it = m_ProbeSets.find(hash);
    if (it != m_ProbeSets.end())
    {
        ReleaseProbeSetData(it->second);
        m_ProbeSets.erase(it);
    }
    m_LoadedProbeSets.Remove(hash);
    m_PendingProbeSets.Remove(hash);
}

void GIDataCache::SyncSystems(KeyedRecordSet<Hash128>& wanted)
{
    if (wanted.GetDigest() == m_LoadedSystems.GetDigest())
        return;
    dynamic_array<Hash128> unwanted(kMemGI), missing(kMemGI);
    KeyedRecordSet<Hash128>::Difference(m_LoadedSystems, wanted, unwanted, missing);
    for (const Hash128& hash : unwanted)
        UnloadSystem(hash);
}

void GIDataCache::SyncProbeSets(KeyedRecordSet<Hash128>& wanted)
{
    if (wanted.GetDigest() == m_LoadedProbeSets.GetDigest())
        return;
    dynamic_array<Hash128> unwanted(kMemGI), missing(kMemGI);
    KeyedRecordSet<Hash128>::Difference(m_LoadedProbeSets, wanted, unwanted, missing);
    for (const Hash128& hash : unwanted)
        UnloadProbeSet(hash);
}

void GIDataCache::CommitPending()
{
    m_LoadedSystems.TakeAll(m_PendingSystems);
    m_LoadedProbeSets.TakeAll(m_PendingProbeSets);
}

void GIDataCache::UnloadUnusedSystems(SystemInUseFunction inUse, void* userData)
{
    dynamic_array<Hash128> unused(kMemGI);
    for (const std::pair<const Hash128, RadiosityData>& entry : m_Systems)
        if (inUse == nullptr || !inUse(entry.first, userData))
            unused.push_back(entry.first);
    for (const Hash128& hash : unused)
        UnloadSystem(hash);
}

void GIDataCache::ReleaseAllRadiosityBuffers()
{
    for (std::pair<const Hash128, RadiosityData>& entry : m_Systems)
        entry.second.ReleaseBuffers();
}

RadiosityData* GIDataCache::FindSystem(const Hash128& hash)
{
    std::map<Hash128, RadiosityData>::iterator it = m_Systems.find(hash);
    return it == m_Systems.end() ? nullptr : &it->second;
}

ProbeSetData* GIDataCache::FindProbeSet(const Hash128& hash)
{
    std::map<Hash128, ProbeSetData>::iterator it = m_ProbeSets.find(hash);
    return it == m_ProbeSets.end() ? nullptr : &it->second;
}
