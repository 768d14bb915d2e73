#pragma once
// AssetBundleManifest (class 290): the description of a whole set of asset bundles that the build
// writes beside them: every bundle's name, its 128-bit hash, the bundles it depends on and which
// bundles are variants. The engine never consults it; scripts load it like any asset and ask it
// for names, hashes and dependencies.
//
// The three tables are linked only by bundle indices. The two index tables are kept in ascending
// index order as stored (reads do not sort) and searched by binary search. Queries that take the
// entry of an index insert a default entry when there is none, and the entry stays; only the walk
// of all dependencies reads without inserting.
//
// No lock and no thread check: a query may insert, so queries must not overlap with each other or
// any other use of the same manifest. Transfers run where the persistent manager reads objects.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/InternedString.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <vector>

// Bundle indices stored as a "set" (in stored order, duplicates kept).
struct AssetBundleIndexSet
{
    dynamic_array<int32_t> indices{kMemDynamicArray};
};

template<>
struct SerializeTraits<AssetBundleIndexSet>
{
    static const char* GetTypeName() { return "set"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(AssetBundleIndexSet& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.indices);
    }
};

struct AssetBundleInfo
{
    Hash128 AssetBundleHash;
    AssetBundleIndexSet AssetBundleDependencies;

    static const char* GetTypeName() { return "AssetBundleInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A table entry: the bundle index ("first") and its value ("second").
struct AssetBundleNameEntry
{
    int32_t first = 0;
    InternedString second;

    static const char* GetTypeName() { return "pair"; }
    // The name goes through a plain string; a read sets it with label String.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct AssetBundleInfoEntry
{
    int32_t first = 0;
    AssetBundleInfo second;

    static const char* GetTypeName() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<>
struct SerializeTraits<AssetBundleNameEntry>
{
    static const char* GetTypeName() { return "pair"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    // Index and name length.
    static constexpr uint32_t kMinimumStoredSize = 8;

    template<class TransferFunction>
    static void Transfer(AssetBundleNameEntry& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

template<>
struct SerializeTraits<AssetBundleInfoEntry>
{
    static const char* GetTypeName() { return "pair"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    // Index, hash and dependency count.
    static constexpr uint32_t kMinimumStoredSize = 24;

    template<class TransferFunction>
    static void Transfer(AssetBundleInfoEntry& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// A table from bundle index to value: entries in ascending index order (as stored), found by
// binary search for the first entry whose index is not less than the sought one.
template<class Entry>
struct AssetBundleIndexTable
{
    dynamic_array<Entry> entries{kMemDynamicArray};

    // The entry of the index, or null.
    Entry* Find(int32_t index)
    {
        Entry* position = LowerBound(index);
        return position != entries.end() && position->first == index ? position : nullptr;
    }
    // The entry of the index; a default one is inserted at its sorted place when there is none.
    Entry& FindOrInsert(int32_t index)
    {
        Entry* position = LowerBound(index);
        if (position != entries.end() && position->first == index)
            return *position;
        Entry fresh;
        fresh.first = index;
        return *entries.insert(position, std::move(fresh));
    }

private:
    Entry* LowerBound(int32_t index)
    {
        Entry* low = entries.begin();
        size_t count = entries.size();
        while (count > 0)
        {
            size_t half = count / 2;
            if (low[half].first < index)
            {
                low += half + 1;
                count -= half + 1;
            }
            else
                count = half;
        }
        return low;
    }
};

template<class Entry>
struct SerializeTraits<AssetBundleIndexTable<Entry>>
{
    static const char* GetTypeName() { return "map"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(AssetBundleIndexTable<Entry>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries);
    }
};

// The name lists the queries fill, on label String.
typedef std::vector<LabelledString, StlAllocator<LabelledString, kMemString>> AssetBundleNameList;

class AssetBundleManifest : public NamedObject
{
public:
    AssetBundleManifest(MemoryLabel label, ObjectCreationMode mode);
    ~AssetBundleManifest() override;
    const ClassRecord* GetClassRecord() const override;

    // The stored form after m_Name: "AssetBundleNames", "AssetBundlesWithVariant",
    // "AssetBundleInfos" (the declaration order differs).
    DECLARE_OBJECT_SERIALIZE();

    // The factory of class 290, installed before the core classes register.
    static void InstallClassHooks();

    // The index of the first entry (in index order) whose stored name equals the name with A-Z
    // lower-cased and backslashes turned into slashes; -1 when none does.
    int32_t GetBundleIndex(const char* name) const;
    // Every list query empties the list first and sorts it by unsigned bytes, shorter first.
    void GetAllAssetBundles(AssetBundleNameList& names) const;
    void GetAllAssetBundlesWithVariant(AssetBundleNameList& names);
    // All zero for an unknown name (warned with the name as given).
    Hash128 GetAssetBundleHash(const char* name);
    void GetDirectDependencies(const char* name, AssetBundleNameList& names);
    // Every bundle reachable over dependencies, the bundle itself excepted.
    void GetAllDependencies(const char* name, AssetBundleNameList& names);

    // Stored fields.
    AssetBundleIndexTable<AssetBundleInfoEntry> m_AssetBundleInfos;
    AssetBundleIndexTable<AssetBundleNameEntry> m_AssetBundleNames;
    AssetBundleIndexSet m_AssetBundlesWithVariant;

private:
    void AppendName(int32_t index, AssetBundleNameList& names);
};

// The warning of a hash query for a name the manifest lacks.
inline constexpr const char kAssetBundleManifestUnknownNameFormat[] =
    "AssetBundle with name \"%s\" doesn't exist in the AssetBundleManifest.";

// The hide flags a manifest carries from its construction.
enum : uint32_t
{
    kAssetBundleManifestHideFlags = 61,
};

// Sorts by the bytes of the common length as unsigned values, then the shorter first.
void SortAssetBundleNames(AssetBundleNameList& names);
