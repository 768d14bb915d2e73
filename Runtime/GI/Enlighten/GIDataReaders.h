#pragma once
// The readers of the eight GI data kinds and their loaders. Every stored count and length is checked
// against the bytes left in the file before anything is allocated; what the kit's structures hold
// inside their blocks is checked by the kit when a system or probe set is allocated from them.

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <string>

class GIFileStream;
struct EcmGrid;

// Each answers a new structure owned by the caller (released with the kit's Release functions), or
// null. Kit-structure readers report a wrong magic, and the three that ask the stream a short read,
// through the kit's log.
void* ReadVisibilityData(GIFileStream& stream);
GIKit::ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(GIFileStream& stream);
GIKit::InputWorkspace* ReadInputWorkspace(GIFileStream& stream);
GIKit::RadSystemCore* ReadRadSystemCore(GIFileStream& stream);
GIKit::RadProbeSetCore* ReadRadProbeSetCore(GIFileStream& stream);

// The probe positions of a probe set: four floats each, storage aligned to 16.
class ProbeSetPositions
{
public:
    static ProbeSetPositions* Create();
    static void Destroy(ProbeSetPositions* positions);
    bool Read(GIFileStream& stream);
    bool Write(GIKit::IGeoStream& stream) const;
    Hash128 GetHash() const;
    uint32_t GetCount() const { return m_Count; }
    const float* GetPositions() const { return m_Positions; }

private:
    ProbeSetPositions() : m_Positions(nullptr), m_Count(0), m_Capacity(0) {}
    float* m_Positions;
    uint32_t m_Count;
    uint32_t m_Capacity;
};

// The loaders: true when the file opened and read, the new object then stored through `out`; false
// otherwise, with `out` untouched when the file did not open and null when its reading failed.
bool LoadVisibilityData(void** out, const std::string& folder, const Hash128& hash);
bool LoadClusterAlbedoWorkspaceMaterialData(GIKit::ClusterAlbedoWorkspaceMaterialData** out, const std::string& folder,
                                            const Hash128& hash);
bool LoadProbeSetPositions(ProbeSetPositions** out, const std::string& folder, const Hash128& hash);
bool LoadEcmGrid(EcmGrid** out, const std::string& folder, const Hash128& hash);
bool LoadRGBXTexture(GIKit::GeoRGBXTexture** out, const std::string& folder, const Hash128& hash);
bool LoadRadSystemCore(GIKit::RadSystemCore** out, const std::string& folder, const Hash128& hash);
bool LoadInputWorkspace(GIKit::InputWorkspace** out, const std::string& folder, const Hash128& hash);
bool LoadRadProbeSetCore(GIKit::RadProbeSetCore** out, const std::string& folder, const Hash128& hash);
