#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

SpeedTreeWindAsset::SpeedTreeWindAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

SpeedTreeWindAsset::~SpeedTreeWindAsset() = default;

const ClassRecord* SpeedTreeWindAsset::GetClassRecord() const
{
    return &g_SpeedTreeWindAssetClassRecord;
}

void SpeedTreeWindAsset::AfterLoad(int32_t mode)
{
    NamedObject::AfterLoad(mode);
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->AddWind(&m_Wind);
}

void SpeedTreeWindAsset::PrepareForDestruction()
{
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->RemoveWind(&m_Wind);
    NamedObject::PrepareForDestruction();
}

void SpeedTreeWindAsset::InstallClassHooks()
{
    InstallCoreClassHooks(g_SpeedTreeWindAssetClassRecord, CoreClassHooks{&ObjectFactory<SpeedTreeWindAsset>, nullptr, nullptr, nullptr});
}

template<class TransferFunction>
void SpeedTreeWindAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Wind, "m_Wind");
}

IMPLEMENT_OBJECT_SERIALIZE(SpeedTreeWindAsset);
