#include "Runtime/SceneManager/Settings/GraphicsSettings.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"

GraphicsSettings::GraphicsSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

GraphicsSettings::~GraphicsSettings()
{
}

const ClassRecord* GraphicsSettings::GetClassRecord() const
{
    return &g_GraphicsSettingsClassRecord;
}

void GraphicsSettings::InstallClassHooks()
{
    InstallCoreClassHooks(g_GraphicsSettingsClassRecord,
                          CoreClassHooks{&ObjectFactory<GraphicsSettings>, nullptr, nullptr, nullptr});
}

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings);

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return static_cast<GraphicsSettings*>(GetGlobalManager(kGraphicsSettingsSlot));
}
