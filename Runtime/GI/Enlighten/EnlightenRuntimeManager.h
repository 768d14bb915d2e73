#pragma once
// The runtime manager of real-time GI: it owns the kit's update manager, keeps the kit's probe sets
// equal to what the scene asks for, sends the GI settings, and runs at most one kit pass a frame.
// Main thread only; the kit's objects change through commands its worker runs in order.

#include "Runtime/GI/Enlighten/GIDataCache.h"
#include "Runtime/GI/KeyedRecordSet.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <map>
#include <string>

namespace GIKit
{
class BaseUpdateManager;
class RadProbeSet;
struct UpdateManagerWorkerProperties;
class IGpuTexture;
struct LightFalloffTable;
} // namespace GIKit
class AtlasedSystem;
struct GIAtlasRecord;
class Texture2D;
struct ColorRGBA;
struct Rectf;

// Sorted ascending, no duplicates: the pending system lists are walked in order every frame.
class Hash128Set
{
public:
    Hash128Set() : m_Keys(kMemDefault) {}
    // False when the key was there already.
    bool Insert(const Hash128& key);
    bool Contains(const Hash128& key) const;
    void Clear() { m_Keys.resize_uninitialized(0); }
    size_t size() const { return m_Keys.size(); }
    bool empty() const { return m_Keys.empty(); }
    const Hash128* begin() const { return m_Keys.begin(); }
    const Hash128* end() const { return m_Keys.end(); }

private:
    dynamic_array<Hash128> m_Keys;
};

// What the manager reads of the scene's lighting settings each frame; the defaults are the ones in
// force without lightmap settings.
struct GIRuntimeSettings
{
    bool hasLightmapSettings = false;
    bool enableRealtimeLightmaps = false;
    bool enableBakedLightmaps = true;
    // 0: the environment lights real-time GI; otherwise it is baked.
    uint32_t environmentLightingMode = 0;
    int32_t runtimeCPUUsage = 25;
    float bounceScale = 1.0f;
    float indirectOutputScale = 1.0f;
    float temporalCoherenceThreshold = 1.0f;
};
// From the lightmap settings of the current scene.
GIRuntimeSettings ReadGIRuntimeSettings();

// The GI worker threads for p processors at a CPU usage in percent: p × usage truncated, at least
// one and at most p; without settings a quarter of the processors.
int32_t ComputeGIWorkerCount(int32_t processorCount, const GIRuntimeSettings& settings);

// An emissive colour component in linear space: the sRGB curve below 1, 1 as it is, the 2.2 power
// above (HDR colours).
float GIEmissiveToLinear(float value);

// The scene's GI data folder: "GI" beside the scene, named after it without its extension.
std::string GetGIDataFolderForScenePath(const std::string& scenePath);

// The nine words of the manager's per-update settings as the manager keeps them: word 0 the send
// state, words 1 to 4 indirect scale, bounce scale, coherence threshold and a fourth value, word 8
// the byte that forces the next send.
struct GIWorkerPropertyWords
{
    int32_t state;
    float indirectOutputScale;
    float bounceScale;
    float temporalCoherenceThreshold;
    float fourth;
    float one;
    int32_t zero;
    uint8_t flags[4];
    uint8_t tail[4];

    GIWorkerPropertyWords();
    bool ResendRequested() const { return tail[1] != 0; }
    void RequestResend() { tail[1] = 1; }
    // The kit's record: the indirect scale scales both of the solution's inputs, so the output.
    void ToKit(GIKit::UpdateManagerWorkerProperties& out) const;
};
static_assert(sizeof(GIWorkerPropertyWords) == 9 * 4, "the worker properties are nine 32-bit words");

// Where a probe set's output starts among the scene's light probes.
struct GIProbeSetRange
{
    Hash128 hash;
    int32_t firstProbe;
    int32_t reserved;
};
// A light given to the kit: its GI hash (also its kit GUID) and its instance id.
struct GIRealtimeLight
{
    Hash128 hash;
    int32_t instanceID;
    int32_t reserved;
};
// The data hash and the GUID of the kit object made from it.
struct GIRegistration
{
    Hash128 dataHash;
    Hash128 guid;
};

class EnlightenRuntimeManager : public GIInterface
{
public:
    // Makes the update manager for a worker count; null when it cannot. Tests hand in a recording
    // one; the player's makes the engine's update manager on its own thread group.
    typedef GIKit::BaseUpdateManager* (*UpdateManagerFactory)(int32_t workerCount, void* userData);
    static GIKit::BaseUpdateManager* CreateDefaultUpdateManager(int32_t workerCount, void* userData);

    explicit EnlightenRuntimeManager(int32_t processorCount, UpdateManagerFactory factory = &CreateDefaultUpdateManager,
                                     void* factoryUserData = nullptr);
    ~EnlightenRuntimeManager() override;

    // The module interface.
    bool SetEmissive(Renderer& renderer, const ColorRGBA& colour) override;
    void LoadGIDataForScene(int32_t sceneHandle, int32_t kind) override;
    void LoadGIData(const char* folder) override { LoadGIData(std::string(folder != nullptr ? folder : "")); }
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    // The frame: nothing while real-time GI is off, before an update manager exists, or while the
    // previous pass still runs (unless synchronous).
    void Update();
    void Update(const GIRuntimeSettings& settings);
    // Rebuilds the update manager for the current worker count and registers again every probe set
    // the data store holds; lights and environment are sent anew.
    void RecreateUpdateManager(const GIRuntimeSettings& settings);
    void PushWorkerProperties(bool force, const GIRuntimeSettings& settings);
    // Removes every probe set from the kit, unloading their data when asked.
    void ClearAll(bool unloadData);

    // The current scene's GI: the lightmap settings' scene mapping names the systems and probe sets,
    // their light probes place the probe output; what is missing loads from the folder.
    void LoadGIData(const std::string& folder);
    // The folder LoadGIDataForScene loads: the scene's own path at build index -1, else the build's
    // path for its index.
    static std::string GetGIDataFolderForScene(int32_t sceneHandle);
    // Loads what is missing from the folder and makes the kit's systems and probe sets exactly the
    // listed ones, the probe sets' output placed by the ranges inside an output of probeCount probes.
    void LoadGIData(const std::string& folder, KeyedRecordSet<Hash128>& systemHashes,
                    KeyedRecordSet<Hash128>& probeSetHashes, int32_t probeCount,
                    const dynamic_array<GIProbeSetRange>& ranges, const GIRuntimeSettings& settings);

    void SetSystems(KeyedRecordSet<Hash128>& list, bool unload);
    void SetProbeSets(KeyedRecordSet<Hash128>& list, bool unload);
    // Sizes the probe output; when its storage moves or its size changes, every registered probe set
    // is taken out of the kit so that the next registration gives the kit the new address.
    void ResizeProbeOutput(int32_t probeCount);
    void SetProbeSetRanges(const dynamic_array<GIProbeSetRange>& ranges);

    // Attaches a system's output (kind 0 irradiance, 1 directional) to the atlas the scene mapping
    // places it in and answers the address of its first texel in the atlas's pixels: null when the
    // mapping does not place it, the texture has no pixels, or its output would not fit the atlas.
    // The kit never writes there: its passes write texels of the output's own, copied in between.
    void* GetAtlasTexturePointer(const Hash128& systemGuid, AtlasedSystem& system, int kind);
    // Destroys the atlas's textures once nothing writes into it.
    void ReleaseAtlas(GIAtlasRecord& record);
    void ReleaseAllAtlases();
    // Slot 0, 1 or 2 of the atlas of the registered system made from the data hash; null when none.
    Texture2D* GetSystemOutputTexture(const Hash128& dataHash, int slot);
    // One entry per atlas of the scene mapping, the textures its first system writes into: renderers
    // index the table by their system's atlas.
    void PublishDynamicLightmaps();
    bool IsSystemRegistered(const Hash128& dataHash);

    // The debug view's textures of a registered system by type: 0 and 3 irradiance, 4 directional
    // output, 1 albedo, 2 emission (half the output size), 7 the input sample points.
    bool GetGITextureSize(const Hash128& systemGuid, int type, int32_t& width, int32_t& height);
    // Changes exactly when the texture's source data changed: the GUID and type hashed with the
    // count of albedo batches (types 1, 2) or of texture uploads (3, 4, 7).
    Hash128 GetDebugTextureKey(const Hash128& systemGuid, int type) const;
    // A new texture of the system's data for the type, owned by the caller; null when the system
    // or its data is not there, or for a type without a view.
    Texture2D* CreateDebugTexture(const Hash128& systemGuid, int type);
    // The renderer's system rebuilds its materials at the next update; false when it has none.
    bool UpdateMaterialsForRenderer(int32_t rendererInstanceID) override;
    void UpdateMaterialsForAllSystems() override;
    // Every system's albedo and emission buffers and texels are made anew, and its materials drawn
    // again at the next update. The kit's systems read the buffers they were given at every pass,
    // so the worker finishes first and each registered system is handed its new buffers at once.
    void ResetRuntimeInputTextures();
    // Queues the systems of the terrain's chunks that the rectangle (in the terrain's 0 to 1 square)
    // touches; a terrain without chunks is one renderer.
    bool UpdateMaterialsForTerrain(int32_t terrainInstanceID, const Rectf& rectangle);

    // Draws the system's renderers' albedo (and emission with real-time lightmaps) through their
    // meta passes into the system's texels and builds its kit buffers from them.
    bool RebuildSystemMaterials(const Hash128& systemGuid, bool realtimeLightmaps, bool emissionModeFlag);
    // Hands the system's current albedo and emission buffers to its kit system, to be solved again.
    bool IssueAlbedoUpdate(const Hash128& systemGuid);
    // A new emissive colour for one renderer's part of its system, sent at the next update.
    bool SetEmissive(int32_t rendererInstanceID, const ColorRGBA& colour);
    static bool SetEmissiveColour(const Hash128& instanceHash, RadiosityData* data, const ColorRGBA& colour);
    const Hash128Set& GetPendingAlbedoSystems() const { return m_PendingAlbedoSystems; }

    void RequestEnvironmentUpdate();
    // Sends the environment cube when the environment's key changed: the environment hash while
    // real-time GI owns the environment lighting, else 0, which clears the kit's environment once.
    void SendEnvironment(const GIRuntimeSettings& settings);
    const float* GetEnvironmentBuffer() const { return m_EnvironmentBuffer; }
    int32_t GetEnvironmentResolution() const { return m_EnvironmentResolution; }
    // The attenuation curve lights hand the kit, made on first use and kept for the manager's life.
    const GIKit::LightFalloffTable* GetLightFalloffTable();

    // True when every registered system has been solved since its last change and none of its
    // atlas slots waits for an upload.
    bool AreAllSystemsReady() const;
    // Runs synchronous frames until every system is ready; it also stops when a frame runs no kit
    // pass (real-time GI off, no update manager), or when only uploads remain and uploads are off.
    void UpdateUntilReady();
    void UpdateUntilReady(const GIRuntimeSettings& settings);
    // Brings the kit's lights to the scene's real-time GI lights: a light whose hash changed leaves
    // under the old hash and comes back under the new one in the same frame.
    void SyncRealtimeLights(const GIRuntimeSettings& settings);
    KeyedRecordSet<GIRealtimeLight>& GetRealtimeLights() { return m_RealtimeLights; }

    bool GetSynchronousMode() const { return m_SynchronousMode; }
    void SetSynchronousMode(bool value) { m_SynchronousMode = value; }
    bool GetForceRealtimeGI() const { return m_ForceRealtimeGI; }
    // A change rebuilds every system's materials, since emission depends on real-time GI.
    void SetForceRealtimeGI(bool value);

    GIKit::BaseUpdateManager* GetUpdateManager() const { return m_UpdateManager; }
    GIDataCache& GetDataStore() { return m_DataStore; }
    int32_t GetWorkerCount() const { return m_WorkerCount; }
    uint64_t GetUpdateCount() const { return m_UpdateCount; }
    uint32_t GetProbeOutputChangeCount() const { return m_ProbeOutputChangeCount; }
    const GIWorkerPropertyWords& GetWorkerProperties() const { return m_WorkerProperties; }
    const Hash128& GetEnvironmentKey() const { return m_EnvironmentKey; }
    const dynamic_array<SphericalHarmonicsL2>& GetProbeOutput() const { return m_ProbeOutput; }
    KeyedRecordSet<GIRegistration>& GetRegisteredProbeSets() { return m_RegisteredProbeSets; }
    KeyedRecordSet<GIRegistration>& GetRegisteredSystems() { return m_RegisteredSystems; }
    size_t GetSystemCount() const { return m_Systems.size(); }
    const Hash128Set& GetPendingMaterialSystems() const { return m_PendingMaterialSystems; }
    const GIAtlasRecord* FindAtlas(const Hash128& atlasHash) const;
    size_t GetAtlasCount() const { return m_Atlases.size(); }
    uint32_t GetTextureUploadCount() const { return m_TextureUploadCount; }
    uint32_t GetAlbedoBatchCount() const { return m_AlbedoBatchCount; }
    void SetUploadOutputTextures(bool value) { m_UploadOutputTextures = value; }
    size_t GetProbeSetCount() const { return m_ProbeSets.size(); }
    bool HasKitIdMapping(const Hash128& guid) const { return m_KitIdToDataHash.count(guid) != 0; }

private:
    typedef void (EnlightenRuntimeManager::*ApplyChangesFunction)(const dynamic_array<Hash128>& added,
                                                                  const dynamic_array<GIRegistration>& removed);
    typedef void (GIDataCache::*UnloadFunction)(const Hash128& hash);
    // Makes a registered set the list: digests first, then the changes, then the removed data unloaded.
    void SetRegistered(KeyedRecordSet<Hash128>& list, KeyedRecordSet<GIRegistration>& registered, bool unload,
                       ApplyChangesFunction apply, UnloadFunction unloadData);
    void ApplySystemChanges(const dynamic_array<Hash128>& added, const dynamic_array<GIRegistration>& removed);
    bool AddSystem(const Hash128& dataHash, RadiosityData& data);
    GIKit::IGpuTexture* MakeOutputTexture(const Hash128& guid, AtlasedSystem& system, int kind);
    // Once no pass runs: the solved texels into their atlases, the dirty atlases uploaded, the
    // probes' new output published, unused atlases released.
    void PublishSolvedOutput();
    void CopySolvedTexels();
    void UploadDirtyAtlases();
    RadiosityData* FindSystemData(const Hash128& systemGuid);
    bool FillLitPointImage(const Hash128& systemGuid, const RadiosityData& data, uint8_t* image, int32_t texelCount);
    void ReleaseUnusedAtlases();
    void ApplyProbeSetChanges(const dynamic_array<Hash128>& added, const dynamic_array<GIRegistration>& removed);
    bool AddProbeSet(const Hash128& dataHash, const ProbeSetData& data);
    void DestroyUpdateManager();
    void QueueProbeSetEnvironment(const Hash128& guid);
    void ApplyLightChanges(const dynamic_array<GIRealtimeLight>& removed, const dynamic_array<GIRealtimeLight>& added);

    bool m_SynchronousMode;
    Hash128Set m_PendingMaterialSystems;
    Hash128Set m_PendingAlbedoSystems;
    GIDataCache m_DataStore;
    int32_t m_WorkerCount;
    GIKit::BaseUpdateManager* m_UpdateManager;
    GIWorkerPropertyWords m_WorkerProperties;
    std::map<Hash128, Hash128> m_KitIdToDataHash;
    std::map<Hash128, AtlasedSystem*> m_Systems;
    std::map<Hash128, GIAtlasRecord*> m_Atlases;
    std::map<Hash128, GIKit::RadProbeSet*> m_ProbeSets;
    // What the light probes read, and what the kit's passes write: published between passes.
    dynamic_array<SphericalHarmonicsL2> m_ProbeOutput;
    dynamic_array<SphericalHarmonicsL2> m_ProbeSolveOutput;
    // A threaded pass was queued and its output is not published yet.
    bool m_PassAwaitingPublication;
    KeyedRecordSet<GIRealtimeLight> m_RealtimeLights;
    KeyedRecordSet<GIRegistration> m_RegisteredSystems;
    KeyedRecordSet<GIRegistration> m_RegisteredProbeSets;
    KeyedRecordSet<GIProbeSetRange> m_ProbeSetRanges;
    Hash128 m_EnvironmentKey;
    int32_t m_EnvironmentResolution;
    float* m_EnvironmentBuffer;
    int32_t m_EnvironmentBufferSize;
    uint32_t m_EnvironmentGuid[4];
    bool m_ForceRealtimeGI;
    bool m_UploadOutputTextures;
    uint32_t m_AlbedoBatchCount;
    uint32_t m_TextureUploadCount;
    uint64_t m_UpdateCount;
    uint32_t m_ProbeOutputChangeCount;
    int32_t m_ProcessorCount;
    GIKit::LightFalloffTable* m_LightFalloffTable;
    UpdateManagerFactory m_Factory;
    void* m_FactoryUserData;
};

// The module: at start-up the kit's services, the one manager (the global slot, the module
// interface) and the frame at player-loop position 75; all undone at clean-up.
enum
{
    kGIUpdatePlayerLoopPosition = 75
};
void RegisterGIModule();
void CreateGIRuntimeManager();
void DestroyGIRuntimeManager();

