#pragma once
// Test support: the stored forms of a bundle written by hand, so that files made by the
// serialized-file writer hold bundles whose references are (file id, path id) pairs chosen by the
// caller. Free of GoogleTest: the bundle benchmarks write their files with it too.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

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
} // namespace AssetBundleTestFixtures
