#pragma once
// Test support for the resource tests: the object module with the persistent object manager and the
// file layer (SerializedFileTestSupport.h), the ResourceManager's factory as the engine installs it,
// stand-ins for the asset classes whose modules are not built (a MonoScript, a Font, a Material and
// a Texture2D that can be read from files, and classes derived from them), a log of the objects
// read from files in read order, and writers of files of such objects.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/SceneManager/Resources/ResourceManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ResourcesTestFixtures
{
enum : int32_t
{
    // The class id the font module will register; no class of this player has it yet.
    kFontClassID = 128,
    kResourceAssetClassID = 90701,
    kDerivedScriptClassID = 90702,
    kDerivedFontClassID = 90703,
    kMaterialStandInClassID = 90704,
    kTextureStandInClassID = 90705,
};

inline ClassRecord g_ResourceAssetClassRecord = {};
inline ClassRecord g_DerivedScriptClassRecord = {};
inline ClassRecord g_FontStandInClassRecord = {};
inline ClassRecord g_DerivedFontClassRecord = {};
inline ClassRecord g_MaterialStandInClassRecord = {};
inline ClassRecord g_TextureStandInClassRecord = {};

// The instance ids of the objects read from files, in read order.
inline std::vector<int32_t>& ReadLog()
{
    static std::vector<int32_t> log;
    return log;
}

// An asset whose stored form is one int, of the class the record names.
template<ClassRecord* kRecord>
class LoggedAsset : public NamedObject
{
public:
    LoggedAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return kRecord; }

    void SerializeWrite(StreamedBinaryWriter& transfer) override { Transfer(transfer); }
    void SerializeRead(StreamedBinaryReader& transfer) override
    {
        ReadLog().push_back(GetInstanceID());
        Transfer(transfer);
    }
    void SerializeReadSwapped(StreamedBinaryReaderSwapped& transfer) override
    {
        ReadLog().push_back(GetInstanceID());
        Transfer(transfer);
    }
    void SerializeTypeTree(TypeTreeGenerator& transfer) override
    {
        transfer.BeginField("Base", "LoggedAsset", this, 0);
        Transfer(transfer);
        transfer.EndField();
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
    }

    int32_t value = 0;
};

// The stored form of every logged asset.
struct StoredLoggedAsset
{
    int32_t value = 0;

    static const char* GetTypeName() { return "LoggedAsset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
    }
};

typedef LoggedAsset<&g_MonoScriptClassRecord> TestMonoScript;

inline void InstallResourcesTestClassHooks()
{
    ResourceManager::InstallClassHooks();
    // Scripts are read from files here as the scripting module will read them.
    InstallCoreClassHooks(g_MonoScriptClassRecord, CoreClassHooks{&ObjectFactory<TestMonoScript>, nullptr, nullptr, nullptr});
}

inline void RegisterLoggedClass(TypeRegistry& registry, ClassRecord& record, const ClassRecord& base,
                                ClassRecord::Factory factory, const char* name, int32_t classID)
{
    RegisterClass(registry, ClassRegistration{&base, factory, name, "", classID, 32, kClassRecordUnnumbered, 0, false,
                                              false, false, false, false, &record, nullptr, nullptr, nullptr});
}

inline void RegisterResourcesTestClasses(TypeRegistry& registry)
{
    if (registry.FindByID(kResourceAssetClassID) != nullptr)
        return;
    RegisterLoggedClass(registry, g_ResourceAssetClassRecord, g_NamedObjectClassRecord,
                        &ObjectFactory<LoggedAsset<&g_ResourceAssetClassRecord>>, "ResourceTestAsset",
                        kResourceAssetClassID);
    RegisterLoggedClass(registry, g_DerivedScriptClassRecord, g_MonoScriptClassRecord,
                        &ObjectFactory<LoggedAsset<&g_DerivedScriptClassRecord>>, "DerivedTestScript",
                        kDerivedScriptClassID);
    RegisterLoggedClass(registry, g_FontStandInClassRecord, g_NamedObjectClassRecord,
                        &ObjectFactory<LoggedAsset<&g_FontStandInClassRecord>>, "Font", kFontClassID);
    RegisterLoggedClass(registry, g_DerivedFontClassRecord, g_FontStandInClassRecord,
                        &ObjectFactory<LoggedAsset<&g_DerivedFontClassRecord>>, "DerivedTestFont",
                        kDerivedFontClassID);
    RegisterLoggedClass(registry, g_MaterialStandInClassRecord, g_MaterialClassRecord,
                        &ObjectFactory<LoggedAsset<&g_MaterialStandInClassRecord>>, "TestMaterial",
                        kMaterialStandInClassID);
    RegisterLoggedClass(registry, g_TextureStandInClassRecord, g_Texture2DClassRecord,
                        &ObjectFactory<LoggedAsset<&g_TextureStandInClassRecord>>, "TestTexture2D",
                        kTextureStandInClassID);
}

inline void AddResourcesTestClasses()
{
    AddCoreClassHookInstallerForTests(&InstallResourcesTestClassHooks);
    ObjectTestFixtures::AddTestClassRegistration(&RegisterResourcesTestClasses);
}

// One object of a file: its local id, stored class id and value.
struct StoredAssetEntry
{
    int64_t localID;
    int32_t classID;
    int32_t value;
};

// A file of logged assets, without stored layouts (read plainly).
inline bool WriteAssetFile(const std::string& path, const std::vector<StoredAssetEntry>& objects)
{
    SerializedFileWriter writer;
    writer.SetTypeTreesEnabled(false);
    for (const StoredAssetEntry& entry : objects)
    {
        StoredLoggedAsset stored;
        stored.value = entry.value;
        writer.AddObject(entry.localID, entry.classID, stored);
    }
    return writer.WriteToPath(path.c_str());
}

inline int32_t InstanceIDOf(const std::string& path, int64_t localID)
{
    return GetPersistentObjectManager()->InstanceIDFromPathAndFileID(path, localID);
}

template<class T>
T* NewManager(const ClassRecord& record)
{
    return static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
}

// The stored form of a resource manager, with the content given directly; references travel as
// instance ids (no file references).
struct StoredResourceContainer
{
    dynamic_array<ResourceManagerEntry>& entries;

    static const char* GetTypeName() { return "map"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(entries);
    }
};

struct StoredResourceManager
{
    dynamic_array<ResourceManagerEntry> container{kMemTest};
    dynamic_array<ResourceManager_Dependency> rows{kMemTest};

    static const char* GetTypeName() { return "ResourceManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        StoredResourceContainer stored = {container};
        transfer.Transfer(stored, "m_Container");
        transfer.Transfer(rows, "m_DependentAssets");
    }

    StoredResourceManager& Entry(const char* path, int32_t instanceID)
    {
        ResourceManagerEntry entry;
        entry.path = path;
        entry.object.instanceID = instanceID;
        container.push_back(entry);
        return *this;
    }
    StoredResourceManager& Row(int32_t object, std::initializer_list<int32_t> dependencies)
    {
        ResourceManager_Dependency row;
        row.m_Object.instanceID = object;
        for (int32_t dependency : dependencies)
            row.m_Dependencies.push_back(ResourceReference{dependency});
        rows.push_back(row);
        return *this;
    }
};

// The manager read from the stored form, as the global managers are read (no file references).
inline bool ReadResourceManager(StoredResourceManager& stored, ResourceManager& manager)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    if (!WriteValueToVector(stored, bytes, 0))
        return false;
    return ReadSerializedDataFromVector(
        &manager, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
        bytes, 0, kMemTest);
}
}
