#include "Runtime/AssetBundles/Manager/AssetBundle.h"

#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>
#include <type_traits>

namespace
{
const char* const kBadPreloadSliceFormat =
    "AssetBundle '%s' lists a preload range outside its preload table; the range is clipped to the table.";

// The stored form of version 1: assets without preload slices.
typedef AssetBundlePathMultimap<AssetBundleObjectReference> Version1Container;

// Whether the last field was present in the stored data; the plain kinds read every field.
template<class TransferFunction>
bool FieldWasRead(TransferFunction& transfer)
{
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
        return transfer.DidReadLastField();
    else
    {
        (void)transfer;
        return true;
    }
}

template<class Map>
void InsertKeepingOrder(Map& map, const LabelledString& key, const AssetInfo& info)
{
    // A new entry goes after every entry with an equal key.
    map.insert(map.upper_bound(key), typename Map::value_type(key, info));
}

std::string FoldAssetName(const char* name)
{
    std::string folded(name != nullptr ? name : "");
    for (char& c : folded)
    {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}
} // namespace

AssetBundle::AssetBundle(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PreloadTable(kMemDynamicArray), m_RuntimeCompatibility(1),
      m_IsStreamedSceneAssetBundle(false), m_ArchiveReader(nullptr), m_BackingFolderIsCacheEntry(false),
      m_AssetInfoByInstanceID(0, -1, kMemSTL), m_ClassByInstanceID(0, -1, kMemSTL), m_ReportedBadPreloadSlice(false)
{
    m_AssetBundleName.Clear();
    SetHideFlags(kAssetBundleHideFlags);
}

AssetBundle::~AssetBundle() = default;

const ClassRecord* AssetBundle::GetClassRecord() const
{
    return &g_AssetBundleClassRecord;
}

void AssetBundle::InstallClassHooks()
{
    InstallCoreClassHooks(g_AssetBundleClassRecord, CoreClassHooks{&ObjectFactory<AssetBundle>, nullptr, nullptr, nullptr});
}

template<class TransferFunction>
void AssetBundle::TransferStoredFields(TransferFunction& transfer)
{
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");

    // The names are interned; the stored form goes through plain strings.
    InlineString name(kMemString);
    dynamic_array<InlineString> dependencies(kMemTempAlloc);
    if constexpr (TransferFunction::kIsReading)
    {
        name.assign(m_AssetBundleName.c_str());
        transfer.Transfer(name, "m_AssetBundleName");
        if (FieldWasRead(transfer))
            m_AssetBundleName.Set(name.c_str(), kMemString);
        transfer.Transfer(dependencies, "m_Dependencies");
        if (FieldWasRead(transfer))
        {
            m_Dependencies.clear();
            m_Dependencies.resize(dependencies.size());
            for (size_t i = 0; i < dependencies.size(); ++i)
                m_Dependencies[i].Set(dependencies[i].c_str(), kMemString);
        }
    }
    else
    {
        name.assign_external(m_AssetBundleName.c_str());
        transfer.Transfer(name, "m_AssetBundleName");
        dependencies.resize(m_Dependencies.size(), InlineString(kMemString));
        for (size_t i = 0; i < m_Dependencies.size(); ++i)
            dependencies[i].assign_external(m_Dependencies[i].c_str());
        transfer.Transfer(dependencies, "m_Dependencies");
    }
    transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
    transfer.Align();
}

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(3);
    if constexpr (TransferFunction::kIsReading)
        m_RuntimeCompatibility = 0;
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
    {
        if (transfer.IsStoredVersion(1))
        {
            ReadCheckedVersion1(transfer);
            return;
        }
    }
    // Version 2 lacks m_RuntimeCompatibility, which then stays 0.
    TransferStoredFields(transfer);
}

void AssetBundle::SerializeWrite(StreamedBinaryWriter& transfer)
{
    Transfer(transfer);
    RebuildIndices();
}

void AssetBundle::SerializeRead(StreamedBinaryReader& transfer)
{
    Transfer(transfer);
    RebuildIndices();
}

void AssetBundle::SerializeReadSwapped(StreamedBinaryReaderSwapped& transfer)
{
    Transfer(transfer);
    RebuildIndices();
}

void AssetBundle::SerializeTypeTree(TypeTreeGenerator& transfer)
{
    transfer.BeginField("Base", "AssetBundle", this, 0);
    Transfer(transfer);
    transfer.EndField();
    RebuildIndices();
}

void AssetBundle::ReadCheckedVersion1(SafeBinaryReader& transfer)
{
    Version1Container stored;
    transfer.Transfer(stored, "m_Container");
    if (transfer.DidReadLastField())
    {
        m_Container.clear();
        for (const auto& entry : stored)
        {
            AssetInfo info;
            info.asset = entry.second;
            InsertKeepingOrder(m_Container, entry.first, info);
        }
    }
    AssetBundleObjectReference mainAsset = m_MainAsset.asset;
    transfer.Transfer(mainAsset, "m_MainAsset");
    if (transfer.DidReadLastField())
    {
        m_MainAsset = AssetInfo();
        m_MainAsset.asset = mainAsset;
    }
}

void AssetBundle::SerializeCheckedRead(SafeBinaryReader& transfer)
{
    if (transfer.BeginField("Base", "AssetBundle", nullptr, true) == kSafeReadNotFound)
        return;
    Transfer(transfer);
    transfer.EndField();
    RebuildIndices();
}

template void AssetBundle::Transfer<StreamedBinaryWriter>(StreamedBinaryWriter&);
template void AssetBundle::Transfer<StreamedBinaryWriterSwapped>(StreamedBinaryWriterSwapped&);

void AssetBundle::SerializeRemap(PPtrRemapper& transfer)
{
    for (AssetBundleObjectReference& reference : m_PreloadTable)
        transfer.Transfer(reference, "data");
    for (auto& entry : m_Container)
        transfer.Transfer(entry.second.asset, "asset");
    transfer.Transfer(m_MainAsset.asset, "asset");
    RebuildIndices();
}

void AssetBundle::RebuildIndices()
{
    m_ShortNameIndex.clear();
    m_FileNameIndex.clear();
    {
        OpenHashMap<int32_t, const AssetInfo*> freshInfos(0, -1, kMemSTL);
        m_AssetInfoByInstanceID.swap(freshInfos);
        OpenHashMap<int32_t, const ClassRecord*> freshClasses(0, -1, kMemSTL);
        m_ClassByInstanceID.swap(freshClasses);
    }

    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.reserve(m_Container.size());
    // The tables grow once to the size the entries need instead of doubling on the way there.
    m_AssetInfoByInstanceID.reserve(m_Container.size());
    m_ClassByInstanceID.reserve(m_Container.size());
    for (const auto& entry : m_Container)
    {
        const int32_t id = entry.second.asset.instanceID;
        ids.push_back(id);
        const char* key = entry.first.c_str();
        const char* last = GetPathLastComponent(key, entry.first.size());
        const size_t lastLength = entry.first.size() - static_cast<size_t>(last - key);
        const char* dot = static_cast<const char*>(memrchr(last, '.', lastLength));
        const size_t shortLength = dot != nullptr ? static_cast<size_t>(dot - last) : lastLength;
        // The indexes keep the order of m_Container for equal names: appending at the end of a
        // walk in container order inserts after every equal key.
        m_ShortNameIndex.emplace_hint(m_ShortNameIndex.end(), LabelledString(last, shortLength), entry.second);
        m_FileNameIndex.emplace_hint(m_FileNameIndex.end(), LabelledString(last, lastLength), entry.second);
        if (id != 0 && id != -1)
            m_AssetInfoByInstanceID.insert(id, &entry.second);
    }

    PersistentObjectManager* manager = GetPersistentObjectManager();
    if (manager == nullptr || ids.empty())
        return;
    dynamic_array<const ClassRecord*> classes(kMemTempAlloc);
    classes.reserve(ids.size());
    manager->GetStoredClassesOfInstanceIDs(ids, classes);
    for (size_t i = 0; i < ids.size() && i < classes.size(); ++i)
    {
        if (ids[i] != 0 && ids[i] != -1)
            m_ClassByInstanceID.insert(ids[i], classes[i]);
    }
}

AssetBundle::Range AssetBundle::FindAssetRange(const char* name) const
{
    const std::string folded = FoldAssetName(name);
    const LabelledString key(folded.c_str(), folded.size());
    Range range = m_Container.equal_range(key);
    if (range.first != range.second)
        return range;
    if (folded.find('/') != std::string::npos)
        return Range(m_Container.end(), m_Container.end());
    range = m_ShortNameIndex.equal_range(key);
    if (range.first != range.second)
        return range;
    return m_FileNameIndex.equal_range(key);
}

bool AssetBundle::CollectPreloadListForAsset(int32_t instanceID, dynamic_array<int32_t>& list) const
{
    if (m_AssetInfoByInstanceID.empty())
        return false;
    auto found = m_AssetInfoByInstanceID.find(instanceID);
    if (found == m_AssetInfoByInstanceID.end())
        return false;
    const AssetInfo& info = *found->second;
    // Stored data: a slice outside the table is clipped to it.
    const int64_t tableSize = static_cast<int64_t>(m_PreloadTable.size());
    int64_t first = info.preloadIndex;
    int64_t end = first + static_cast<int64_t>(info.preloadSize);
    const bool outside = info.preloadSize < 0 || first < 0 || end > tableSize;
    if (first < 0)
        first = 0;
    if (end > tableSize)
        end = tableSize;
    if (outside && !m_ReportedBadPreloadSlice)
    {
        m_ReportedBadPreloadSlice = true;
        const std::string message = FormatString(kBadPreloadSliceFormat, GetName());
        EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, GetInstanceID(), 0);
    }
    for (int64_t i = first; i < end; ++i)
    {
        if (list.size() == list.capacity())
            list.reserve(list.capacity() == 0 ? 1 : list.capacity() * 2);
        list.push_back(m_PreloadTable[static_cast<size_t>(i)].instanceID);
    }
    return true;
}

const ClassRecord* AssetBundle::GetStoredClass(int32_t instanceID) const
{
    if (m_ClassByInstanceID.empty())
        return nullptr;
    auto found = m_ClassByInstanceID.find(instanceID);
    return found != m_ClassByInstanceID.end() ? found->second : nullptr;
}

std::string GetArchiveFolderName(const char* firstNodeName)
{
    const char* name = firstNodeName != nullptr ? firstNodeName : "";
    if (strncmp(name, "CustomAssetBundle", 17) == 0 || strncmp(name, "CAB", 3) == 0)
        return std::string(name) + "/";
    if (strncmp(name, "BuildPlayer", 11) == 0)
        return StripPathExtension(GetPathLastComponent(std::string_view(name))) + "/";
    return std::string();
}

std::string GetArchiveMountPath(const char* firstNodeName)
{
    return "archive:/" + GetArchiveFolderName(firstNodeName);
}

std::string GetArchiveMountPathOfReader(ArchiveStorageReaderInterface* reader)
{
    if (reader == nullptr || reader->GetNodeCount() == 0)
        return std::string();
    return GetArchiveMountPath(reader->GetNode(0).path.c_str());
}
