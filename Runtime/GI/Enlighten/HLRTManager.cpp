#include "Runtime/GI/Enlighten/HLRTManager.h"

#include <atomic>
#include <new>

namespace
{
std::atomic<EnlightenRuntimeManager*> gEnlightenRuntimeManager{nullptr};
}

HLRTManager* HLRTManager::Create(const GIKit::UpdateManagerProperties& properties)
{
    void* memory = GIKit::GeoAlignedMalloc(sizeof(HLRTManager), 8, __FILE__, __LINE__, "HLRTManager (properties)");
    HLRTManager* manager = memory == nullptr ? nullptr : Construct(memory, properties);
    if (manager != nullptr && !manager->IsUsable())
    {
        manager->Release();
        return nullptr;
    }
    return manager;
}

HLRTManager* HLRTManager::Construct(void* memory, const GIKit::UpdateManagerProperties& properties)
{
    return new (memory) HLRTManager(properties);
}

void HLRTManager::Release()
{
    this->~HLRTManager();
    GIKit::GeoAlignedFree(this, __FILE__, __LINE__, "HLRTManager this");
}

void HLRTManager::ResetQueuedAndRecordedWork()
{
    MultithreadCpuUpdateManager::ResetQueuedAndRecordedWork();
}

GIKit::CpuSystem* HLRTManager::CreateSystem()
{
    return AtlasedSystem::Create();
}

AtlasedSystem* AtlasedSystem::Create()
{
    void* memory = GIKit::GeoAlignedMalloc(sizeof(AtlasedSystem), 8, __FILE__, __LINE__, "AtlasedSystem");
    return memory == nullptr ? nullptr : new (memory) AtlasedSystem();
}

void AtlasedSystem::OnOutputWritten()
{
    if (m_Atlas == nullptr)
        return;
    m_Atlas->dirty[0].store(true, std::memory_order_release);
    m_Atlas->dirty[1].store(true, std::memory_order_release);
}

AtlasedSystem::~AtlasedSystem()
{
    if (m_Atlas != nullptr)
        m_Atlas->userCount.fetch_sub(2, std::memory_order_acq_rel);
}

EnlightenRuntimeManager* GetEnlightenRuntimeManager()
{
    return gEnlightenRuntimeManager.load(std::memory_order_acquire);
}

bool HasEnlightenRuntimeManager()
{
    return GetEnlightenRuntimeManager() != nullptr;
}

void SetEnlightenRuntimeManager(EnlightenRuntimeManager* manager)
{
    gEnlightenRuntimeManager.store(manager, std::memory_order_release);
}
