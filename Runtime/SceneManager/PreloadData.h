#pragma once
// PreloadData (class 150): what must be loaded before the objects of a file can be used. Each
// shared-assets file of a scene holds one at local file id 1, and so does
// "globalgamemanagers.assets": its assets are loaded first, by the scene load operation on the
// loading thread and by the start-up loading of the global managers; the names of the asset bundles
// the file depends on are read by the asset-bundle manager.
//
// Read from its file and only read afterwards.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/InternedString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// One asset to preload: an instance id in memory, a "PPtr<Object>" (file id, path id) when stored.
struct PreloadAssetReference
{
    int32_t instanceID = 0;
};

class PreloadData : public NamedObject
{
public:
    PreloadData(MemoryLabel label, ObjectCreationMode mode);
    ~PreloadData() override;
    const ClassRecord* GetClassRecord() const override;

    // After m_Name: "m_Assets" (a "vector" of "PPtr<Object>"), then "m_Dependencies" (a "vector" of
    // "string"). Readers resize to the stored counts (checked against the bytes left by the checked
    // kinds) and take every name as an interned string with label String.
    DECLARE_OBJECT_SERIALIZE();
    // Every asset reference.
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The factory of class 150, installed before the core classes register; it also lets the
    // start-up loading of the global managers read the assets of a PreloadData.
    static void InstallClassHooks();

    // Replaces the array's contents with the assets' instance ids, in stored order.
    void GetAssets(dynamic_array<int32_t>& assets) const;

    dynamic_array<PreloadAssetReference> m_Assets;
    dynamic_array<InternedString> m_Dependencies;
};

template<>
struct SerializeTraits<PreloadAssetReference>
{
    static const char* GetTypeName() { return "PPtr<Object>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(PreloadAssetReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};
