#pragma once
// The precomputed data of every GI system and probe set the loaded scenes need, loaded by hash from
// the GI data folder and kept until unwanted. Loaded hashes become "loaded" only when the runtime
// manager commits them, so a system loaded this frame is never unloaded by the same frame's sync.
// Not locked: the manager's update thread uses it, after making the kit's worker finish its queue
// whenever something is unloaded, since the kit's systems point into these records.

#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/KeyedRecordSet.h"
#include "Runtime/Utilities/Hash128.h"

#include <map>
#include <string>

class ProbeSetPositions;
namespace GIKit
{
struct RadProbeSetCore;
}


struct ProbeSetData
{
    GIKit::RadProbeSetCore* core = nullptr;
    ProbeSetPositions* positions = nullptr;
};

class GIDataCache
{
public:
    // Answers whether the manager still uses a system.
    typedef bool (*SystemInUseFunction)(const Hash128& hash, void* userData);

    GIDataCache() = default;
    // The records' contents are not released here: every system and probe set must have been
    // unloaded before.
    ~GIDataCache() = default;
    GIDataCache(const GIDataCache&) = delete;
    GIDataCache& operator=(const GIDataCache&) = delete;

    // Each answers its loader's result; a success stores the structure in the system's record,
    // made when the hash had none.
    bool LoadSystemInputWorkspace(const std::string& folder, const Hash128& hash);
    bool LoadSystemVisibility(const std::string& folder, const Hash128& hash);
    bool LoadSystemMaterialData(const std::string& folder, const Hash128& hash);
    // The system core, then its RGBX texture and ecm grid; when either of those fails the whole
    // system is unloaded again. The hash is pending only after all three loaded.
    bool LoadSystemCore(const std::string& folder, const Hash128& hash);
    bool LoadProbeSet(const std::string& folder, const Hash128& hash);

    void UnloadSystem(const Hash128& hash);
    void UnloadProbeSet(const Hash128& hash);
    // Unloads every loaded hash not wanted; loading what is missing is the manager's.
    void SyncSystems(KeyedRecordSet<Hash128>& wanted);
    void SyncProbeSets(KeyedRecordSet<Hash128>& wanted);
    void CommitPending();
    void UnloadUnusedSystems(SystemInUseFunction inUse, void* userData);
    void ReleaseAllRadiosityBuffers();

    RadiosityData* FindSystem(const Hash128& hash);
    ProbeSetData* FindProbeSet(const Hash128& hash);

    KeyedRecordSet<Hash128>& GetLoadedSystems() { return m_LoadedSystems; }
    KeyedRecordSet<Hash128>& GetPendingSystems() { return m_PendingSystems; }
    KeyedRecordSet<Hash128>& GetLoadedProbeSets() { return m_LoadedProbeSets; }
    KeyedRecordSet<Hash128>& GetPendingProbeSets() { return m_PendingProbeSets; }
    size_t GetSystemRecordCount() const { return m_Systems.size(); }
    size_t GetProbeSetRecordCount() const { return m_ProbeSets.size(); }

private:
    void ForgetSystem(std::map<Hash128, RadiosityData>::iterator it);

    KeyedRecordSet<Hash128> m_LoadedSystems;
    KeyedRecordSet<Hash128> m_PendingSystems;
    std::map<Hash128, RadiosityData> m_Systems;
    KeyedRecordSet<Hash128> m_LoadedProbeSets;
    KeyedRecordSet<Hash128> m_PendingProbeSets;
    std::map<Hash128, ProbeSetData> m_ProbeSets;
};
