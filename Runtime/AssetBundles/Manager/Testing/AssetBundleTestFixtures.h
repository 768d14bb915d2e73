#pragma once
// Test support for the bundle class and the registry: the object module with the persistent
// manager (SerializedFileTestSupport.h), the bundle class installed as the engine installs it, and
// the stored forms of a bundle written by hand, so that files made by the serialized-file writer
// hold bundles whose references are (file id, path id) pairs chosen by the test.

#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h"
#include "Runtime/Utilities/InlineString.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline const bool g_AssetBundleClassForTests = AddCoreClassHookInstallerForTests(&AssetBundle::InstallClassHooks);

namespace AssetBundleTestFixtures
{
struct StoredReference
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
    static const char* GetTypeName() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID", kMetaFlagHidden);
        transfer.Transfer(m_PathID, "m_PathID", kMetaFlagHidden);
    }
};

struct StoredAssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    StoredReference asset;
    static const char* GetTypeName() { return "AssetInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

template<class Value>
struct StoredPair
{
    InlineString first{kMemTest};
    Value second;
    static const char* GetTypeName() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// A "map" laid out in the given order (the writer of the engine emits map order).
template<class Value>
struct StoredMap
{
    dynamic_array<StoredPair<Value>> entries{kMemTest};
};
} // namespace AssetBundleTestFixtures

template<class Value>
struct SerializeTraits<AssetBundleTestFixtures::StoredMap<Value>>
{
    static const char* GetTypeName() { return "map"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(AssetBundleTestFixtures::StoredMap<Value>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries);
    }
};

namespace AssetBundleTestFixtures
{
// The stored bundle of versions 2 and 3 (version 2 has no m_RuntimeCompatibility).
struct StoredAssetBundle
{
    int version = 3;
    InlineString m_Name{kMemTest};
    dynamic_array<StoredReference> m_PreloadTable{kMemTest};
    StoredMap<StoredAssetInfo> m_Container;
    StoredAssetInfo m_MainAsset;
    uint32_t m_RuntimeCompatibility = 1;
    InlineString m_AssetBundleName{kMemTest};
    dynamic_array<InlineString> m_Dependencies{kMemTest};
    bool m_IsStreamedSceneAssetBundle = false;

    static const char* GetTypeName() { return "AssetBundle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_Name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        if (version >= 3)
            transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
        transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        transfer.Align();
    }

    // An entry of this file (file id 0) with its preload slice.
    void Add(const char* path, int64_t localID, int32_t preloadIndex, int32_t preloadSize)
    {
        StoredPair<StoredAssetInfo> entry;
        entry.first = path;
        entry.second.preloadIndex = preloadIndex;
        entry.second.preloadSize = preloadSize;
        entry.second.asset.m_PathID = localID;
        m_Container.entries.push_back(entry);
    }
    void AddPreload(int32_t fileID, int64_t localID) { m_PreloadTable.push_back(StoredReference{fileID, localID}); }
};

// The stored bundle of version 1: assets by path without preload slices, a bare main asset.
struct StoredAssetBundleVersion1
{
    InlineString m_Name{kMemTest};
    StoredMap<StoredReference> m_Container;
    StoredReference m_MainAsset;
    InlineString m_AssetBundleName{kMemTest};

    static const char* GetTypeName() { return "AssetBundle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
    }
};

inline AssetBundle* NewAssetBundle()
{
    return static_cast<AssetBundle*>(
        Object::CreateByFactory(&g_AssetBundleClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

// A bundle made in memory: container entries (path, asset instance id, slice) in order.
struct MemoryEntry
{
    const char* path;
    int32_t asset;
    int32_t preloadIndex;
    int32_t preloadSize;
};

inline void FillBundle(AssetBundle& bundle, std::initializer_list<MemoryEntry> entries,
                       std::initializer_list<int32_t> preloadTable = {})
{
    bundle.m_Container.clear();
    for (const MemoryEntry& entry : entries)
    {
        AssetInfo info;
        info.preloadIndex = entry.preloadIndex;
        info.preloadSize = entry.preloadSize;
        info.asset.instanceID = entry.asset;
        bundle.m_Container.insert(AssetBundle::AssetMap::value_type(LabelledString(entry.path), info));
    }
    bundle.m_PreloadTable.clear();
    for (int32_t id : preloadTable)
        bundle.m_PreloadTable.push_back(AssetBundleObjectReference{id});
    bundle.RebuildIndices();
}

// The keys of a range over the container itself.
inline std::vector<std::string> ContainerKeys(const AssetBundle::Range& range)
{
    std::vector<std::string> keys;
    for (auto it = range.first; it != range.second; ++it)
        keys.emplace_back(it->first.c_str());
    return keys;
}

// The container keys of the entries in a range, in range order; a range over a name index holds
// the names, so each entry is traced back to the container key of its (distinct) asset.
inline std::vector<std::string> KeysOf(const AssetBundle& bundle, const AssetBundle::Range& range)
{
    std::vector<std::string> keys;
    for (auto it = range.first; it != range.second; ++it)
    {
        std::string key = "<not in the container>";
        for (const auto& entry : bundle.m_Container)
        {
            if (entry.second.asset.instanceID == it->second.asset.instanceID)
                key = entry.first.c_str();
        }
        keys.push_back(key);
    }
    return keys;
}
// An uncompressed archive of the nodes (name, bytes, flags) written to the path and opened; null
// when it cannot be written or read. The caller releases the reader.
struct ArchiveNodeForTest
{
    std::string name;
    std::string bytes;
    uint32_t flags = 0;
};

inline ArchiveStorageReader* OpenArchiveForTest(const std::string& path, const std::vector<ArchiveNodeForTest>& nodes)
{
    ArchiveWriter writer;
    for (const ArchiveNodeForTest& node : nodes)
        writer.AddNode(node.name, node.flags, node.bytes);
    if (!writer.WriteToPath(path))
        return nullptr;
    ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->Initialize(path.c_str(), 0) != 0)
    {
        reader->Release();
        return nullptr;
    }
    reader->CloseFile();
    return reader;
}
} // namespace AssetBundleTestFixtures
