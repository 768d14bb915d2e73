#include "Runtime/SceneManager/Resources/ResourceManager.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
ResourcesLoadWait g_ResourcesLoadWait = nullptr;

// Paths this long are lowered on the stack; longer ones take a temporary string.
constexpr size_t kStackPathLength = 256;

// Bytewise as unsigned values, the shorter first when one begins the other.
int ComparePaths(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    const int bytes = common != 0 ? memcmp(a.data(), b.data(), common) : 0;
    if (bytes != 0)
        return bytes;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::string_view PathOf(const ResourceManagerEntry& entry)
{
    return std::string_view(entry.path.c_str(), entry.path.size());
}

struct EntryPathLess
{
    bool operator()(const ResourceManagerEntry& a, const ResourceManagerEntry& b) const
    {
        return ComparePaths(PathOf(a), PathOf(b)) < 0;
    }
    bool operator()(const ResourceManagerEntry& a, std::string_view b) const { return ComparePaths(PathOf(a), b) < 0; }
    bool operator()(std::string_view a, const ResourceManagerEntry& b) const { return ComparePaths(a, PathOf(b)) < 0; }
};

void LowerASCII(const char* source, size_t length, char* destination)
{
    for (size_t i = 0; i < length; ++i)
    {
        const char c = source[i];
        destination[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
}

// The stored container, under the type name "map".
struct StoredContainer
{
    dynamic_array<ResourceManagerEntry>& entries;

    static const char* GetTypeName() { return "map"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(entries);
    }
};

Object* FindResourceInMemory(int32_t instanceID)
{
    InstanceIDMap* map = GetInstanceIDMap();
    return map != nullptr && instanceID != 0 ? map->Find(instanceID) : nullptr;
}

// Into memory when it is not there; a failure is no error.
void ResolveInstanceID(int32_t instanceID)
{
    if (FindResourceInMemory(instanceID) == nullptr)
        ReadObjectByInstanceID(instanceID);
}

// The class of an id without loading it: the object's own when it is in memory, else the class
// stored for it.
const ClassRecord* ClassOfInstanceIDWithoutLoading(int32_t instanceID)
{
    if (Object* object = FindResourceInMemory(instanceID))
        return object->GetClassRecord();
    PersistentObjectManager* manager = GetPersistentObjectManager();
    return manager != nullptr ? manager->GetStoredClassOfInstanceID(instanceID) : nullptr;
}

// A set of instance ids, the set's two reserved keys (0 and -1) included: stored data can name
// any id.
class InstanceIDsSeen
{
public:
    InstanceIDsSeen() : m_Set(kMemTempAlloc), m_HasZero(false), m_HasMinusOne(false) {}

    bool Contains(int32_t instanceID) const
    {
        if (instanceID == 0)
            return m_HasZero;
        if (instanceID == -1)
            return m_HasMinusOne;
        return m_Set.find(instanceID) != m_Set.end();
    }
    void Insert(int32_t instanceID)
    {
        if (instanceID == 0)
            m_HasZero = true;
        else if (instanceID == -1)
            m_HasMinusOne = true;
        else
            m_Set.insert(instanceID);
    }

private:
    InstanceIDSet m_Set;
    bool m_HasZero;
    bool m_HasMinusOne;
};

// Where a walk stands in one row.
struct WalkFrame
{
    const ResourceManager_Dependency* row;
    size_t next;
};
}

ResourceManager::ResourceManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Container(kMemResource), m_DependentAssets(kMemResource)
{
}

ResourceManager::~ResourceManager()
{
}

const ClassRecord* ResourceManager::GetClassRecord() const
{
    return &g_ResourceManagerClassRecord;
}

void ResourceManager::InstallClassHooks()
{
    InstallCoreClassHooks(g_ResourceManagerClassRecord,
                          CoreClassHooks{&ObjectFactory<ResourceManager>, nullptr, nullptr, nullptr});
}

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    // The base stores nothing; its routine exists for the stored kinds only.
    if constexpr (!std::is_same<TransferFunction, PPtrRemapper>::value)
        GlobalGameManager::Transfer(transfer);

    if constexpr (TransferFunction::kIsReading)
    {
        // The stored entries replace the container; a container that is not stored stays.
        dynamic_array<ResourceManagerEntry> read(kMemResource);
        StoredContainer stored = {read};
        transfer.Transfer(stored, "m_Container");
        bool wasStored = true;
        if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
            wasStored = transfer.DidReadLastField();
        if (wasStored)
        {
            std::stable_sort(read.begin(), read.end(), EntryPathLess());
            m_Container.swap(read);
        }
    }
    else
    {
        StoredContainer stored = {m_Container};
        transfer.Transfer(stored, "m_Container");
    }

    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if constexpr (TransferFunction::kIsReading)
    {
        std::sort(m_DependentAssets.begin(), m_DependentAssets.end(),
                  [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b) {
                      return a.m_Object.instanceID < b.m_Object.instanceID;
                  });
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ResourceManager);
template void ResourceManager::Transfer<PPtrRemapper>(PPtrRemapper&);

void ResourceManager::SerializeRemap(PPtrRemapper& transfer)
{
    Transfer(transfer);
}

ResourceManager::range ResourceManager::GetPathRange(std::string_view path) const
{
    char stackCopy[kStackPathLength];
    InlineString heapCopy(kMemTempAlloc);
    char* lowered = stackCopy;
    if (path.size() > kStackPathLength)
    {
        heapCopy.assign(path.data(), path.size());
        lowered = heapCopy.data();
    }
    LowerASCII(path.data(), path.size(), lowered);
    const std::string_view key(lowered, path.size());
    // One binary search, then a walk over the equal entries: a path holds few of them, and the
    // caller visits each anyway, where a second search would cost as much as the first.
    const_iterator first = std::lower_bound(m_Container.begin(), m_Container.end(), key, EntryPathLess());
    const_iterator last = first;
    while (last != m_Container.end() && ComparePaths(PathOf(*last), key) == 0)
        ++last;
    return range(first, last);
}

ResourceManager::range ResourceManager::GetAll() const
{
    return range(m_Container.begin(), m_Container.end());
}

const ResourceManager_Dependency* ResourceManager::FindRow(int32_t instanceID) const
{
    const ResourceManager_Dependency* found = std::lower_bound(
        m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
        [](const ResourceManager_Dependency& row, int32_t id) { return row.m_Object.instanceID < id; });
    if (found != m_DependentAssets.end() && found->m_Object.instanceID == instanceID)
        return found;
    return nullptr;
}

void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    LoadDependencies(instanceID, true);
    LoadDependencies(instanceID, false);
}

void ResourceManager::LoadDependencies(int32_t root, bool scriptsOnly)
{
    const ResourceManager_Dependency* rootRow = FindRow(root);
    if (rootRow == nullptr)
        return;
    InstanceIDsSeen visited;
    visited.Insert(root);
    // The frames stand for the calls a recursive walk would have open, in the same order: each
    // dependency is resolved, then its own row is walked before the next dependency.
    dynamic_array<WalkFrame> stack(kMemTempAlloc);
    stack.push_back(WalkFrame{rootRow, 0});
    while (!stack.empty())
    {
        WalkFrame& frame = stack.back();
        if (frame.next == frame.row->m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        const int32_t dependency = frame.row->m_Dependencies[frame.next++].instanceID;
        if (!scriptsOnly)
            ResolveInstanceID(dependency);
        else if (ClassOfInstanceIDWithoutLoading(dependency) == &g_MonoScriptClassRecord)
            ResolveInstanceID(dependency);
        if (visited.Contains(dependency))
            continue;
        if (const ResourceManager_Dependency* row = FindRow(dependency))
        {
            visited.Insert(dependency);
            stack.push_back(WalkFrame{row, 0});
        }
    }
}

void ResourceManager::CollectPreloadList(int32_t instanceID, dynamic_array<int32_t>& list) const
{
    // Membership of the whole list counts, what it held before the call included.
    InstanceIDsSeen listed;
    for (int32_t listedID : list)
        listed.Insert(listedID);
    if (listed.Contains(instanceID))
        return;
    list.push_back(instanceID);
    listed.Insert(instanceID);
    dynamic_array<WalkFrame> stack(kMemTempAlloc);
    if (const ResourceManager_Dependency* row = FindRow(instanceID))
        stack.push_back(WalkFrame{row, 0});
    while (!stack.empty())
    {
        WalkFrame& frame = stack.back();
        if (frame.next == frame.row->m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        const int32_t dependency = frame.row->m_Dependencies[frame.next++].instanceID;
        if (listed.Contains(dependency))
            continue;
        list.push_back(dependency);
        listed.Insert(dependency);
        if (const ResourceManager_Dependency* row = FindRow(dependency))
            stack.push_back(WalkFrame{row, 0});
    }
}

void ResourceManager::ClearDependencyInfo()
{
    m_DependentAssets.clear();
}

ResourceManager& GetResourceManager()
{
    return *static_cast<ResourceManager*>(GetGlobalManager(kResourceManagerSlot));
}

ResourceManager* GetResourceManagerPtr()
{
    // An object of another class in the slot is no ResourceManager.
    Object* manager = GetGlobalManagerOrNull(kResourceManagerSlot);
    return manager != nullptr && manager->IsDerivedFrom(g_ResourceManagerClassRecord)
               ? static_cast<ResourceManager*>(manager)
               : nullptr;
}

void SetResourcesLoadWait(ResourcesLoadWait wait)
{
    g_ResourcesLoadWait = wait;
}

void WaitBeforeResourcesAnswer()
{
    if (g_ResourcesLoadWait != nullptr)
        g_ResourcesLoadWait();
}
