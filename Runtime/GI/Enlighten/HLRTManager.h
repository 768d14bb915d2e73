#pragma once
// The engine's update manager over the kit's: it changes only how it is released, how it is reset
// and which system object the kit creates (always an `AtlasedSystem`). The runtime manager makes it
// when real-time GI starts and calls the kit's update-manager operations on it from one thread.

#include "Platform/GIKit/GIKit.h"

#include <cstdint>

// A kit system that knows where its output lies in the engine's atlas. The runtime manager fills
// the placement when it hands the system its output textures.
class AtlasedSystem : public GIKit::CpuSystem
{
public:
    AtlasedSystem() : m_AtlasIndex(-1), m_AtlasOffsetX(0), m_AtlasOffsetY(0) {}
    int32_t m_AtlasIndex;
    int32_t m_AtlasOffsetX;
    int32_t m_AtlasOffsetY;

protected:
    ~AtlasedSystem() override {}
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
