#include "Runtime/SceneManager/PreloadData.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/Persistent/GameManagerLoading.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Utilities/InlineString.h"

#include <type_traits>

namespace
{
void ReadPreloadDataAssets(const Object& preloadData, dynamic_array<int32_t>& assets)
{
    static_cast<const PreloadData&>(preloadData).GetAssets(assets);
}
} // namespace

PreloadData::PreloadData(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Assets(kMemDynamicArray), m_Dependencies(kMemDynamicArray)
{
}

PreloadData::~PreloadData() = default;

const ClassRecord* PreloadData::GetClassRecord() const
{
    return &g_PreloadDataClassRecord;
}

void PreloadData::InstallClassHooks()
{
    InstallCoreClassHooks(g_PreloadDataClassRecord, CoreClassHooks{&ObjectFactory<PreloadData>, nullptr, nullptr, nullptr});
    SetPreloadDataAssetsFunction(&ReadPreloadDataAssets);
}

void PreloadData::GetAssets(dynamic_array<int32_t>& assets) const
{
    assets.resize_uninitialized(m_Assets.size());
    for (size_t i = 0; i < m_Assets.size(); ++i)
        assets[i] = m_Assets[i].instanceID;
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same<TransferFunction, PPtrRemapper>::value)
    {
        transfer.Transfer(m_Assets, "m_Assets");
    }
    else
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Assets, "m_Assets");

        // The names are interned; the stored form goes through plain strings.
        dynamic_array<InlineString> names(kMemTempAlloc);
        if constexpr (TransferFunction::kIsReading)
        {
            transfer.Transfer(names, "m_Dependencies");
            bool wasStored = true;
            if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
                wasStored = transfer.DidReadLastField();
            if (wasStored)
            {
                m_Dependencies.clear();
                m_Dependencies.resize(names.size());
                for (size_t i = 0; i < names.size(); ++i)
                    m_Dependencies[i].Set(names[i].c_str(), kMemString);
            }
        }
        else
        {
            names.resize(m_Dependencies.size(), InlineString(kMemString));
            for (size_t i = 0; i < m_Dependencies.size(); ++i)
                names[i].assign_external(m_Dependencies[i].c_str());
            transfer.Transfer(names, "m_Dependencies");
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(PreloadData);
template void PreloadData::Transfer<PPtrRemapper>(PPtrRemapper&);

void PreloadData::SerializeRemap(PPtrRemapper& transfer)
{
    Transfer(transfer);
}
