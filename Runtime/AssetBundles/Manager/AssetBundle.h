#pragma once
// AssetBundle (class 142): a loaded bundle's table of contents. It names every asset of the bundle
// by path, records which objects are loaded together with each asset (its slice of the preload
// table), names the main asset, the bundle's own name and the bundles it depends on, and says
// whether the bundle holds scenes. Four indexes, rebuilt at the end of every transfer, answer by
// name, by instance id and by stored class without loading any asset.
//
// The class has no lock: its transfers run where the persistent manager reads the object, and the
// indexes change only inside a transfer of the same object. Lookups never lower-case or convert
// stored keys; only the asked name is folded.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/InternedString.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class ArchiveStorageReader;
class ArchiveStorageReaderInterface;
struct MonoClass;

// An object reference: an instance id in memory, a "PPtr<Object>" (file id, path id) when stored.
struct AssetBundleObjectReference
{
    int32_t instanceID = 0;
};

template<>
struct SerializeTraits<AssetBundleObjectReference>
{
    static const char* GetTypeName() { return "PPtr<Object>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(AssetBundleObjectReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

// A container entry's value: the asset and its slice [preloadIndex, preloadIndex + preloadSize) of
// the preload table.
struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    AssetBundleObjectReference asset;

    static const char* GetTypeName() { return "AssetInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

template<>
struct SerializeTraits<AssetInfo>
{
    static const char* GetTypeName() { return "AssetInfo"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 20;

    template<class TransferFunction>
    static void Transfer(AssetInfo& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Ordered by the standard string comparison (unsigned bytes over the shorter length, then the
// shorter first); equal keys keep their insertion order.
template<class Value>
using AssetBundlePathMultimap =
    std::multimap<LabelledString, Value, std::less<LabelledString>,
                  StlAllocator<std::pair<const LabelledString, Value>, kMemSTL>>;

template<class Value, class Compare, class Allocator>
struct SerializeTraits<std::multimap<LabelledString, Value, Compare, Allocator>>
{
    static const char* GetTypeName() { return "map"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(std::multimap<LabelledString, Value, Compare, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
};

class AssetBundle : public NamedObject
{
public:
    typedef AssetBundlePathMultimap<AssetInfo> AssetMap;
    typedef std::pair<AssetMap::const_iterator, AssetMap::const_iterator> Range;

    AssetBundle(MemoryLabel label, ObjectCreationMode mode);
    ~AssetBundle() override;
    const ClassRecord* GetClassRecord() const override;

    // The stored form, version 3, after m_Name: "m_PreloadTable", "m_Container", "m_MainAsset",
    // "m_RuntimeCompatibility", "m_AssetBundleName", "m_Dependencies", "m_IsStreamedSceneAssetBundle".
    // Reads clear m_RuntimeCompatibility first (data without the field reads as 0); the checked read
    // also takes versions 1 and 2. Every kind ends by rebuilding the indexes.
    void SerializeWrite(StreamedBinaryWriter& transfer) override;
    void SerializeRead(StreamedBinaryReader& transfer) override;
    void SerializeReadSwapped(StreamedBinaryReaderSwapped& transfer) override;
    void SerializeTypeTree(TypeTreeGenerator& transfer) override;
    void SerializeCheckedRead(SafeBinaryReader& transfer) override;
    // Every preload-table element, container asset and the main asset.
    void SerializeRemap(PPtrRemapper& transfer) override;
    // The stored fields without the index rebuild, for the serialization slots and file writers.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The factory of class 142, installed before the core classes register.
    static void InstallClassHooks();

    // Rebuilds the two name indexes and the two instance-id maps from m_Container; the stored
    // classes come from the persistent manager in one call under its lock.
    void RebuildIndices();

    // The entries matching the name: backslashes turned into slashes and A-Z lower-cased, first as
    // an exact key, then (for a name without '/') by short name, then by file name.
    Range FindAssetRange(const char* name) const;
    Range GetAllAssetsRange() const { return Range(m_Container.begin(), m_Container.end()); }
    // Appends the preload slice of the first entry, in container order, that names the asset; false
    // when none does. A slice reaching outside the table is clipped to it (a negative one is empty),
    // logged once per bundle.
    bool CollectPreloadListForAsset(int32_t instanceID, dynamic_array<int32_t>& list) const;
    // The class the asset's serialized file stores for it; null when unknown.
    const ClassRecord* GetStoredClass(int32_t instanceID) const;

    // Assets by name and managed type (a null type takes every entry). The first fitting object,
    // or null.
    Object* LoadAsset(const char* name, MonoClass* type);
    // Every fitting object of the entries of the name; an empty name takes the whole container.
    void LoadAssetWithSubAssets(const char* name, MonoClass* type, dynamic_array<Object*>& objects);
    // The main asset, its preload slice loaded first when it is not in memory; null for none.
    Object* GetMainAsset();
    // The container keys in key order without repeats; none for a scene bundle.
    void GetAllAssetNames(std::vector<std::string>& names) const;
    // Every container key of a scene bundle in key order (repeats kept); none otherwise.
    void GetAllScenePaths(std::vector<std::string>& paths) const;

    // Stored fields.
    dynamic_array<AssetBundleObjectReference> m_PreloadTable;
    AssetMap m_Container;
    AssetInfo m_MainAsset;
    uint32_t m_RuntimeCompatibility;
    InternedString m_AssetBundleName;
    std::vector<InternedString, StlAllocator<InternedString, kMemSTL>> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle;

    // Run-time fields, set by the loader. The reader is released by the bundle's unload, never by
    // the destructor.
    ArchiveStorageReader* m_ArchiveReader;
    LabelledString m_BackingFolder;
    bool m_BackingFolderIsCacheEntry;

private:
    template<class TransferFunction>
    void TransferStoredFields(TransferFunction& transfer);
    void ReadCheckedVersion1(SafeBinaryReader& transfer);

    AssetMap m_ShortNameIndex;
    AssetMap m_FileNameIndex;
    OpenHashMap<int32_t, const AssetInfo*> m_AssetInfoByInstanceID;
    OpenHashMap<int32_t, const ClassRecord*> m_ClassByInstanceID;
    mutable bool m_ReportedBadPreloadSlice;
};

// The entries of a range that a managed type may fit, and their preload slices split by whether
// the asset is in memory; the to-load list ends sorted and free of repeats. With firstOnly the walk
// stops at the first entry that fits.
struct AssetBundleAssetSelection
{
    dynamic_array<int32_t> matching{kMemDynamicArray};
    dynamic_array<int32_t> toLoad{kMemThread};
    dynamic_array<int32_t> alreadyLoaded{kMemDynamicArray};
};
void SelectAssetBundleAssets(const AssetBundle& bundle, const AssetBundle::Range& range, MonoClass* type,
                             bool firstOnly, AssetBundleAssetSelection& selection);
// Whether the object's managed wrapper is of the type or derives from it (a null type: any object).
bool AssetBundleObjectFitsType(Object* object, MonoClass* type);
// The list in load order over the bundle's dependencies, then every non-zero id not in memory read.
void LoadPreloadObjects(AssetBundle& bundle, dynamic_array<int32_t>& instanceIDs);

// The hide flags a bundle object carries from its construction: bits 0, 2, 3, 4 and 5.
enum : uint32_t
{
    kAssetBundleHideFlags = 61,
};

// The folder under which the archive file system serves a bundle's files, from its first node: a
// name beginning with "CustomAssetBundle" or "CAB" gives that name and "/", one beginning with
// "BuildPlayer" its last component without extension and "/", any other the empty folder.
std::string GetArchiveFolderName(const char* firstNodeName);
// "archive:/" and the folder.
std::string GetArchiveMountPath(const char* firstNodeName);
// The mount path of the reader's first directory node; empty when it has none.
std::string GetArchiveMountPathOfReader(ArchiveStorageReaderInterface* reader);
