#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cstring>

namespace
{
constinit AssetBundleManager* g_AssetBundleManager = nullptr;

// Made early at runtime initialisation (order 1) and, since clean-up walks the table backwards,
// ended after the later-ordered services that may still ask it during their own clean-up.
constexpr int kAssetBundleManagerInitOrder = 1;
RuntimeInitCleanupRegistrar g_AssetBundleManagerRegistrar(&CreateAssetBundleManager, &DestroyAssetBundleManager,
                                                          kAssetBundleManagerInitOrder, nullptr);

const char* const kSceneAlreadyRegisteredFormat =
    "Scene '%s' from AssetBundle '%s' is already registered with another AssetBundle '%s'.";
const char* const kSceneFilePrefix = "BuildPlayer-";

const char* const kBundleAlreadyUnloaded = "Asset bundle was already unloaded.";
// No file name holds these characters, so no scene path can be the deleted key.
const char* const kDeletedSceneKey = "/\\?%*:|\"<>";

std::string SceneNameOfPath(const char* path)
{
    return StripPathExtension(GetPathLastComponent(std::string_view(path)));
}

void WarnLog(const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, 0, 0, 0);
}

AssetBundlePendingRequest* DeletedRequestKey()
{
    return reinterpret_cast<AssetBundlePendingRequest*>(~static_cast<uintptr_t>(0));
}

// Shared reader lock for the walk of a caller that does not hold it.
class OptionalReadLock
{
public:
    OptionalReadLock(ReadWriteLock& lock, bool held) : m_Lock(held ? nullptr : &lock)
    {
        if (m_Lock != nullptr)
            m_Lock->ReadLock();
    }
    ~OptionalReadLock()
    {
        if (m_Lock != nullptr)
            m_Lock->ReadUnlock();
    }
    OptionalReadLock(const OptionalReadLock&) = delete;
    OptionalReadLock& operator=(const OptionalReadLock&) = delete;

private:
    ReadWriteLock* m_Lock;
};

// The scene paths a bundle registers: the container keys of a scene bundle, in key order.
void CollectScenePaths(const AssetBundle& bundle, dynamic_array<LabelledString>& paths)
{
    if (!bundle.m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : bundle.m_Container)
        paths.push_back(entry.first);
}
} // namespace

AssetBundleManager::AssetBundleManager()
    : m_BundlesByName(kMemManager), m_PendingRequests(nullptr, DeletedRequestKey(), kMemManager), m_PendingCount(0),
      m_BundlesByScenePath(LabelledString(), LabelledString(kDeletedSceneKey), kMemManager),
      m_BundlesBySceneName(LabelledString(), LabelledString(kDeletedSceneKey), kMemManager)
{
}

AssetBundleManager::~AssetBundleManager() = default;

size_t AssetBundleManager::LowerBoundByName(const char* name) const
{
    size_t first = 0;
    size_t count = m_BundlesByName.size();
    while (count > 0)
    {
        const size_t step = count / 2;
        if (strcmp(m_BundlesByName[first + step].name.c_str(), name) < 0)
        {
            first += step + 1;
            count -= step + 1;
        }
        else
            count = step;
    }
    return first;
}

AssetBundle* AssetBundleManager::FindBundleByNameLocked(const char* name) const
{
    const size_t position = LowerBoundByName(name);
    if (position < m_BundlesByName.size() && strcmp(m_BundlesByName[position].name.c_str(), name) == 0)
        return m_BundlesByName[position].bundle;
    return nullptr;
}

AssetBundle* AssetBundleManager::FindBundleByName(const char* name, bool lockHeld)
{
    OptionalReadLock lock(m_Lock, lockHeld);
    return FindBundleByNameLocked(name != nullptr ? name : "");
}

void AssetBundleManager::AddAssetBundle(AssetBundle& bundle)
{
    dynamic_array<LabelledString> paths(kMemTempAlloc);
    CollectScenePaths(bundle, paths);
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    if (!bundle.m_IsStreamedSceneAssetBundle)
    {
        const char* name = bundle.m_AssetBundleName.c_str();
        const size_t position = LowerBoundByName(name);
        if (position < m_BundlesByName.size() && strcmp(m_BundlesByName[position].name.c_str(), name) == 0)
            m_BundlesByName[position].bundle = &bundle;
        else
        {
            NameEntry entry;
            entry.name = bundle.m_AssetBundleName;
            entry.bundle = &bundle;
            m_BundlesByName.insert(m_BundlesByName.begin() + position, entry);
        }
    }
    for (const LabelledString& path : paths)
    {
        auto registered = m_BundlesByScenePath.find(path);
        if (registered != m_BundlesByScenePath.end())
        {
            WarnLog(FormatString(kSceneAlreadyRegisteredFormat, path.c_str(), bundle.GetName(),
                                 registered->second->GetName()));
            continue;
        }
        m_BundlesByScenePath.insert(path, &bundle);
        const std::string name = SceneNameOfPath(path.c_str());
        const LabelledString nameKey(name.c_str(), name.size());
        if (m_BundlesBySceneName.find(nameKey) == m_BundlesBySceneName.end())
            m_BundlesBySceneName.insert(nameKey, &bundle);
    }
}

void AssetBundleManager::RemoveAssetBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return;
    dynamic_array<LabelledString> paths(kMemTempAlloc);
    CollectScenePaths(*bundle, paths);
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    if (!bundle->m_IsStreamedSceneAssetBundle)
    {
        const char* name = bundle->m_AssetBundleName.c_str();
        const size_t position = LowerBoundByName(name);
        if (position < m_BundlesByName.size() && strcmp(m_BundlesByName[position].name.c_str(), name) == 0)
            m_BundlesByName.erase(m_BundlesByName.begin() + position);
    }
    for (const LabelledString& path : paths)
    {
        auto byPath = m_BundlesByScenePath.find(path);
        if (byPath != m_BundlesByScenePath.end() && byPath->second == bundle)
            m_BundlesByScenePath.erase(byPath);
        const std::string name = SceneNameOfPath(path.c_str());
        auto byName = m_BundlesBySceneName.find(LabelledString(name.c_str(), name.size()));
        if (byName != m_BundlesBySceneName.end() && byName->second == bundle)
            m_BundlesBySceneName.erase(byName);
    }
}

AssetBundle* AssetBundleManager::FindSceneBundle(const char* scene, std::string& fullScenePath) const
{
    if (strchr(scene, '/') != nullptr)
    {
        const size_t length = strlen(scene);
        const bool complete = length > 6 && BeginsWithCaseInsensitive(scene, "Assets/") &&
                              EndsWithCaseInsensitive(scene, length, ".zanth", 6);
        const std::string path = complete ? std::string(scene) : BuildSettings::MakeSceneAssetPath(scene).c_str();
        auto found = m_BundlesByScenePath.find(LabelledString(path.c_str(), path.size()));
        if (found == m_BundlesByScenePath.end())
            return nullptr;
        fullScenePath = found->first.c_str();
        return found->second;
    }
    auto found = m_BundlesBySceneName.find(LabelledString(scene));
    if (found == m_BundlesBySceneName.end())
        return nullptr;
    // The first key of the bundle's container, in key order, whose name matches ignoring case.
    for (const auto& entry : found->second->m_Container)
    {
        if (StrICmp(SceneNameOfPath(entry.first.c_str()).c_str(), scene) == 0)
        {
            fullScenePath = entry.first.c_str();
            break;
        }
    }
    return found->second;
}

bool AssetBundleManager::GetSceneFileInBundle(const char* scene, std::string& fullScenePath, std::string& filePath)
{
    const char* text = scene != nullptr ? scene : "";
    std::string mountPath;
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        AssetBundle* found = FindSceneBundle(text, fullScenePath);
        if (found == nullptr)
            return false;
        mountPath = GetArchiveMountPathOfReader(found->m_ArchiveReader);
        if (mountPath.empty())
            return false;
    }
    filePath = JoinPath(mountPath, kSceneFilePrefix + SceneNameOfPath(text));
    return true;
}

AssetBundle* AssetBundleManager::FindBundleContainingObject(int32_t instanceID, AssetBundle* current,
                                                            const AssetBundleDependencyNames& dependencies,
                                                            dynamic_array<int32_t>& preloadList, bool lockHeld)
{
    if (current != nullptr && current->CollectPreloadListForAsset(instanceID, preloadList))
        return current;
    OptionalReadLock lock(m_Lock, lockHeld);
    for (const InternedString& name : dependencies)
    {
        AssetBundle* dependency = FindBundleByNameLocked(name.c_str());
        if (dependency != nullptr && dependency->CollectPreloadListForAsset(instanceID, preloadList))
            return dependency;
    }
    return nullptr;
}

void AssetBundleManager::CollectDependencies(AssetBundle* bundle, const AssetBundleDependencyNames& dependencies,
                                             const dynamic_array<int32_t>& instanceIDs, VisitedSet& visited,
                                             bool lockHeld)
{
    dynamic_array<int32_t> pending(kMemTempAlloc);
    for (int32_t instanceID : instanceIDs)
    {
        if (instanceID == 0 || !visited.insert(instanceID).second)
            continue;
        if (Object::FindByInstanceIDLocked(instanceID, true) != nullptr)
            continue;
        AssetBundle* found = FindBundleContainingObject(instanceID, bundle, dependencies, pending, lockHeld);
        // A slice of the current bundle waits in the pending list for the next recursion.
        if (found != nullptr && found != bundle)
        {
            CollectDependencies(found, found->m_Dependencies, pending, visited, lockHeld);
            pending.clear();
        }
    }
}

void AssetBundleManager::CollectPreloadObjects(AssetBundle* bundle, const AssetBundleDependencyNames& dependencies,
                                               dynamic_array<int32_t>& instanceIDs, bool lockHeld)
{
    if (instanceIDs.empty())
        return;
    if (!dependencies.empty())
    {
        VisitedSet visited(0, -1, kMemTempAlloc);
        CollectDependencies(bundle, dependencies, instanceIDs, visited, lockHeld);
        instanceIDs.clear();
        for (int32_t instanceID : visited)
            instanceIDs.push_back(instanceID);
    }

    PersistentObjectManager* manager = GetPersistentObjectManager();
    if (manager == nullptr)
        return;
    dynamic_array<const ClassRecord*> classes(kMemTempAlloc);
    dynamic_array<std::pair<int32_t, int64_t>> locations(kMemTempAlloc);
    manager->GetStoredClassesOfInstanceIDs(instanceIDs, classes, locations);
    struct Key
    {
        bool notScript;
        int32_t fileIndex;
        int64_t localID;
        int32_t instanceID;
    };
    dynamic_array<Key> keys(kMemTempAlloc);
    keys.reserve(instanceIDs.size());
    for (size_t i = 0; i < instanceIDs.size(); ++i)
    {
        const bool script = classes[i] != nullptr && classes[i]->IsDerivedFrom(g_MonoScriptClassRecord);
        keys.push_back(Key{!script, locations[i].first, locations[i].second, instanceIDs[i]});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.notScript != b.notScript)
            return !a.notScript;
        if (a.fileIndex != b.fileIndex)
            return a.fileIndex < b.fileIndex;
        return a.localID < b.localID;
    });
    for (size_t i = 0; i < keys.size(); ++i)
        instanceIDs[i] = keys[i].instanceID;
}

void AssetBundleManager::ExpandRequestObjects(int32_t bundleInstanceID, dynamic_array<int32_t>& instanceIDs)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    Object* object = bundleInstanceID != 0 ? Object::FindByInstanceIDLocked(bundleInstanceID, true) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(g_AssetBundleClassRecord))
    {
        WarnLog(kBundleAlreadyUnloaded);
        return;
    }
    AssetBundle* bundle = static_cast<AssetBundle*>(object);
    CollectPreloadObjects(bundle, bundle->m_Dependencies, instanceIDs, true);
}

void AssetBundleManager::AddPendingRequest(AssetBundlePendingRequest* request)
{
    if (request == nullptr)
        return;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    m_PendingRequests.insert(request);
    m_PendingCount.store(m_PendingRequests.size(), std::memory_order_release);
}

void AssetBundleManager::RemovePendingRequest(AssetBundlePendingRequest* request)
{
    if (request == nullptr)
        return;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    m_PendingRequests.erase(request);
    m_PendingCount.store(m_PendingRequests.size(), std::memory_order_release);
}

void AssetBundleManager::GetObjectsHeldByRequests(dynamic_array<int32_t>& instanceIDs)
{
    if (m_PendingCount.load(std::memory_order_acquire) == 0)
        return;
    dynamic_array<int32_t> held(kMemTempAlloc);
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        for (AssetBundlePendingRequest* request : m_PendingRequests)
        {
            if (request->IsRequestDone())
                request->AppendRequestObjects(held);
        }
    }
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    for (int32_t instanceID : held)
        instanceIDs.push_back(instanceID);
}

AssetBundleManager& GetAssetBundleManager()
{
    return *g_AssetBundleManager;
}

AssetBundleManager* GetAssetBundleManagerIfExists()
{
    return g_AssetBundleManager;
}

void CreateAssetBundleManager(void*)
{
    if (g_AssetBundleManager == nullptr)
        g_AssetBundleManager = ZANTH_NEW(AssetBundleManager, kMemManager)();
}

void DestroyAssetBundleManager(void*)
{
    if (g_AssetBundleManager == nullptr)
        return;
    ZANTH_DELETE(g_AssetBundleManager, kMemManager);
    g_AssetBundleManager = nullptr;
}
