#include "Runtime/AssetBundles/Manager/AssetBundleManifest.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>

namespace
{
// Whether the last field was present in the stored data; the plain kinds read every field.
template<class TransferFunction>
bool ManifestFieldWasRead(TransferFunction& transfer)
{
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
        return transfer.DidReadLastField();
    else
    {
        (void)transfer;
        return true;
    }
}

std::string NormalizeBundleName(const char* name)
{
    std::string normalized(name != nullptr ? name : "");
    for (char& c : normalized)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    for (char& c : normalized)
    {
        if (c == '\\')
            c = '/';
    }
    return normalized;
}

bool NameBefore(const LabelledString& a, const LabelledString& b)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    // memcmp compares as unsigned bytes.
    const int order = common > 0 ? std::memcmp(a.data(), b.data(), common) : 0;
    if (order != 0)
        return order < 0;
    return a.size() < b.size();
}
} // namespace

void SortAssetBundleNames(AssetBundleNameList& names)
{
    std::stable_sort(names.begin(), names.end(), NameBefore);
}

template<class TransferFunction>
void AssetBundleInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(AssetBundleHash, "AssetBundleHash");
    transfer.Transfer(AssetBundleDependencies, "AssetBundleDependencies");
}

template<class TransferFunction>
void AssetBundleNameEntry::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    InlineString name(kMemString);
    if constexpr (TransferFunction::kIsReading)
    {
        name.assign(second.c_str());
        transfer.Transfer(name, "second");
        if (ManifestFieldWasRead(transfer))
            second.Set(name.c_str(), kMemString);
    }
    else
    {
        name.assign_external(second.c_str());
        transfer.Transfer(name, "second");
    }
}

template<class TransferFunction>
void AssetBundleInfoEntry::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
}

AssetBundleManifest::AssetBundleManifest(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    SetHideFlags(kAssetBundleManifestHideFlags);
}

AssetBundleManifest::~AssetBundleManifest() = default;

const ClassRecord* AssetBundleManifest::GetClassRecord() const
{
    return &g_AssetBundleManifestClassRecord;
}

void AssetBundleManifest::InstallClassHooks()
{
    InstallCoreClassHooks(g_AssetBundleManifestClassRecord,
                          CoreClassHooks{&ObjectFactory<AssetBundleManifest>, nullptr, nullptr, nullptr});
}

template<class TransferFunction>
void AssetBundleManifest::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_AssetBundleNames, "AssetBundleNames");
    transfer.Transfer(m_AssetBundlesWithVariant, "AssetBundlesWithVariant");
    transfer.Transfer(m_AssetBundleInfos, "AssetBundleInfos");
}

IMPLEMENT_OBJECT_SERIALIZE(AssetBundleManifest);

int32_t AssetBundleManifest::GetBundleIndex(const char* name) const
{
    const std::string normalized = NormalizeBundleName(name);
    for (const AssetBundleNameEntry& entry : m_AssetBundleNames.entries)
    {
        if (std::strcmp(entry.second.c_str(), normalized.c_str()) == 0)
            return entry.first;
    }
    return -1;
}

void AssetBundleManifest::AppendName(int32_t index, AssetBundleNameList& names)
{
    names.emplace_back(m_AssetBundleNames.FindOrInsert(index).second.c_str());
}

void AssetBundleManifest::GetAllAssetBundles(AssetBundleNameList& names) const
{
    names.clear();
    for (const AssetBundleNameEntry& entry : m_AssetBundleNames.entries)
        names.emplace_back(entry.second.c_str());
    SortAssetBundleNames(names);
}

void AssetBundleManifest::GetAllAssetBundlesWithVariant(AssetBundleNameList& names)
{
    names.clear();
    // Appending may insert into the names table, never into the variant list.
    for (size_t i = 0; i < m_AssetBundlesWithVariant.indices.size(); ++i)
        AppendName(m_AssetBundlesWithVariant.indices[i], names);
    SortAssetBundleNames(names);
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const char* name)
{
    const int32_t index = GetBundleIndex(name);
    if (index == -1)
    {
        const std::string message = FormatString(kAssetBundleManifestUnknownNameFormat, name != nullptr ? name : "");
        EmitLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, 0, 0, 0);
        return Hash128();
    }
    return m_AssetBundleInfos.FindOrInsert(index).second.AssetBundleHash;
}

void AssetBundleManifest::GetDirectDependencies(const char* name, AssetBundleNameList& names)
{
    names.clear();
    const int32_t index = GetBundleIndex(name);
    if (index == -1)
        return;
    // Appending inserts into the names table only, so the info stays where it is.
    const dynamic_array<int32_t>& dependencies = m_AssetBundleInfos.FindOrInsert(index).second.AssetBundleDependencies.indices;
    for (size_t i = 0; i < dependencies.size(); ++i)
        AppendName(dependencies[i], names);
    SortAssetBundleNames(names);
}

void AssetBundleManifest::GetAllDependencies(const char* name, AssetBundleNameList& names)
{
    names.clear();
    const int32_t start = GetBundleIndex(name);
    if (start == -1)
        return;

    // Depth first as a recursion over each newly found index would go, on an explicit stack: a
    // stored chain of many bundles must not exhaust the thread's stack. The walk only reads, so
    // the info pointers stay valid.
    std::set<int32_t, std::less<int32_t>, StlAllocator<int32_t, kMemSTL>> found;
    struct Frame
    {
        const AssetBundleInfo* info;
        size_t next;
    };
    dynamic_array<Frame> stack(kMemSTL);
    if (const AssetBundleInfoEntry* entry = m_AssetBundleInfos.Find(start))
        stack.push_back(Frame{&entry->second, 0});
    while (!stack.empty())
    {
        Frame& top = stack.back();
        const dynamic_array<int32_t>& dependencies = top.info->AssetBundleDependencies.indices;
        if (top.next == dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        const int32_t dependency = dependencies[top.next++];
        if (!found.insert(dependency).second)
            continue;
        // Pushing may move the frames: top is not used after this.
        if (const AssetBundleInfoEntry* entry = m_AssetBundleInfos.Find(dependency))
            stack.push_back(Frame{&entry->second, 0});
    }
    found.erase(start);
    for (int32_t index : found)
        AppendName(index, names);
    SortAssetBundleNames(names);
}
