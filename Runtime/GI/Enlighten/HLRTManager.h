#pragma once
// The engine's update manager over the kit's: it changes only how it is released, how it is reset
// and which system object the kit creates (always an `AtlasedSystem`). The runtime manager makes it
// when real-time GI starts and calls the kit's update-manager operations on it from one thread.

#include "Platform/GIKit/GIKit.h"

#include <atomic>
#include <cstdint>

// One output atlas the scene mapping packs systems into: three textures by instance id (slot 0 the
// irradiance, slot 1 the directional output, slot 2 the precomputed directionality), the slots whose
// pixels changed since their last upload, and its users: two per system whose outputs write into it.
// The kit's worker marks slots and drops users; the main thread uploads and releases.
struct GIAtlasRecord
{
    int32_t textures[3] = {0, 0, 0};
    std::atomic<bool> dirty[3] = {false, false, false};
    std::atomic<int32_t> userCount{1};
    std::atomic<int32_t> pinCount{0};
};

// A kit system whose output lies in an engine atlas.
class AtlasedSystem : public GIKit::CpuSystem
{
public:
    // Through the kit's allocator, as the kit releases it; null when that refuses.
    static AtlasedSystem* Create();
    // Null until the system's outputs are attached to their atlas; then where its output lies in it.
    GIAtlasRecord* m_Atlas = nullptr;
    int32_t m_AtlasX = 0;
    int32_t m_AtlasY = 0;
    void OnOutputWritten() override;

protected:
    // The kit releases the system on its worker: its two uses of the atlas end there.
    ~AtlasedSystem() override;
};

class HLRTManager : public GIKit::MultithreadCpuUpdateManager
{
public:
    // Null when the kit's allocator refuses; nothing is constructed then.
    static HLRTManager* Create(const GIKit::UpdateManagerProperties& properties);
    static HLRTManager* Construct(void* memory, const GIKit::UpdateManagerProperties& properties);

    void Release() override;
    ~HLRTManager() override {}
    void ResetQueuedAndRecordedWork() override;

protected:
    GIKit::CpuSystem* CreateSystem() override;

private:
    explicit HLRTManager(const GIKit::UpdateManagerProperties& properties) : MultithreadCpuUpdateManager(properties, nullptr) {}
};

// The one runtime manager of real-time GI, made once at start-up; null before and after.
class EnlightenRuntimeManager;
EnlightenRuntimeManager* GetEnlightenRuntimeManager();
bool HasEnlightenRuntimeManager();
// Set by the runtime manager's creation and cleared by its destruction.
void SetEnlightenRuntimeManager(EnlightenRuntimeManager* manager);
