#include "Runtime/Web/Services/Cloud/CloudWebServicesManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Web/Services/Cloud/CloudServiceHandler.h"

#include <vector>

constinit ClassRecord g_CloudWebServicesManagerClassRecord = {
    nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace CloudWebServicesManagerDetail
{
constinit bool g_CloudWebServicesModuleRegistered = false;

void UpdateCloudWebServices()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerOrNull())
        manager->Update();
}

Object* CreateCloudWebServicesManager(MemoryLabel label, ObjectCreationMode mode)
{
    Object* manager = ObjectFactory<CloudWebServicesManager>(label, mode);
    if (manager != nullptr)
        SetPlayerLoopHook(CloudWebServicesManager::kUpdatePosition, &UpdateCloudWebServices);
    return manager;
}
} // namespace CloudWebServicesManagerDetail

using namespace CloudWebServicesManagerDetail;

CloudWebServicesManager::CloudWebServicesManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    ReleaseAllHandlers();
    m_UpdateList.clear();
}

const ClassRecord* CloudWebServicesManager::GetClassRecord() const
{
    return &g_CloudWebServicesManagerClassRecord;
}

template<class TransferFunction>
void CloudWebServicesManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(CloudWebServicesManager);

CloudServiceHandler* CloudWebServicesManager::GetServiceHandler(int32_t type)
{
    const auto found = m_Handlers.find(type);
    if (found != m_Handlers.end())
        return found->second;
    if (type != kCloudServiceAnalytics && type != kCloudServiceEditor)
        return nullptr;
    CloudServiceHandler* handler = ZANTH_NEW(CloudServiceHandler, kMemCloudService)();
    handler->SetType(type);
    m_Handlers.emplace(type, handler);
    return handler;
}

void CloudWebServicesManager::Update()
{
    for (auto node = m_UpdateList.begin(); node != m_UpdateList.end();)
    {
        if ((*node)->Update())
            node = m_UpdateList.erase(node);
        else
            ++node;
    }
}

void CloudWebServicesManager::AddToUpdateList(CloudServiceHandler* handler)
{
    m_UpdateList.push_back(handler);
}

void CloudWebServicesManager::RemoveFromUpdateList(CloudServiceHandler* handler)
{
    m_UpdateList.remove(handler);
}

void CloudWebServicesManager::EraseHandler(CloudServiceHandler* handler)
{
    const auto found = m_Handlers.find(handler->GetType());
    if (found != m_Handlers.end() && found->second == handler)
        m_Handlers.erase(found);
}

void CloudWebServicesManager::ReleaseAllHandlers()
{
    // A handler whose count reaches 0 erases itself from the map: walk a copy.
    std::vector<CloudServiceHandler*> handlers;
    for (const auto& entry : m_Handlers)
        handlers.push_back(entry.second);
    for (CloudServiceHandler* handler : handlers)
        handler->Release();
    m_Handlers.clear();
}

CloudWebServicesManager* GetCloudWebServicesManager()
{
    return static_cast<CloudWebServicesManager*>(GetGlobalManager(kCloudWebServicesManagerSlot));
}

CloudWebServicesManager* GetCloudWebServicesManagerOrNull()
{
    return static_cast<CloudWebServicesManager*>(GetGlobalManagerOrNull(kCloudWebServicesManagerSlot));
}

void RegisterCloudWebServicesClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_GlobalGameManagerClassRecord, &CreateCloudWebServicesManager,
                                              "CloudWebServicesManager", "", CloudWebServicesManager::kClassID,
                                              static_cast<int32_t>(sizeof(CloudWebServicesManager)),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_CloudWebServicesManagerClassRecord, nullptr, nullptr, nullptr});
}

void RegisterCloudWebServicesModule()
{
    if (g_CloudWebServicesModuleRegistered)
        return;
    g_CloudWebServicesModuleRegistered = true;
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(CloudWebServicesManager::kClassID) == nullptr)
        RegisterCloudWebServicesClasses(*registry);
}
