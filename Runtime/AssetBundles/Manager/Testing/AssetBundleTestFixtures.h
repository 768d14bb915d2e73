#pragma once
// Test support for the bundle class and the registry: the object module with the persistent
// manager (SerializedFileTestSupport.h), the bundle class installed as the engine installs it, and
// the stored forms of a bundle written by hand (StoredAssetBundle.h).

#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/AssetBundles/Manager/Testing/StoredAssetBundle.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h"
#include "Runtime/Utilities/InlineString.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline void AddAssetBundleClassForTests()
{
    AddCoreClassHookInstallerForTests(&AssetBundle::InstallClassHooks);
}

namespace AssetBundleTestFixtures
{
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
