#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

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

std::string SceneNameOfPath(const char* path)
{
    return StripPathExtension(GetPathLastComponent(std::string_view(path)));
}

template<class Entries>
auto FindKey(Entries& entries, const char* key) -> decltype(entries.begin())
{
    for (auto it = entries.begin(); it != entries.end(); ++it)
    {
        // Case-sensitive, byte for byte, as the keys were registered.
        if (strcmp(it->key.c_str(), key) == 0)
            return it;
    }
    return entries.end();
}

template<class Entries>
void EraseEntriesOf(Entries& entries, const Object* bundle)
{
    for (auto it = entries.begin(); it != entries.end();)
        it = it->bundle == bundle ? entries.erase(it) : it + 1;
}
}

void AssetBundleManager::AddAssetBundle(const Object& bundle, const AssetBundleScenes& scenes)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (const InlineString& path : scenes.scenePaths)
    {
        if (const SceneEntry* registered = FindKey(m_BundlesByScenePath, path.c_str());
            registered != m_BundlesByScenePath.end())
        {
            const std::string message = FormatString(kSceneAlreadyRegisteredFormat, path.c_str(), bundle.GetName(),
                                                     registered->bundle->GetName());
            EmitLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, 0, 0, 0);
            continue;
        }
        SceneEntry entry;
        entry.key = InlineString(path.c_str(), kMemManager);
        entry.bundle = &bundle;
        entry.mountPath = InlineString(scenes.firstNodeMountPath.c_str(), kMemManager);
        m_BundlesByScenePath.push_back(entry);
        const std::string name = SceneNameOfPath(path.c_str());
        if (FindKey(m_BundlesBySceneName, name.c_str()) == m_BundlesBySceneName.end())
        {
            entry.key = InlineString(name.c_str(), kMemManager);
            m_BundlesBySceneName.push_back(entry);
        }
    }
}

void AssetBundleManager::RemoveAssetBundle(const Object* bundle)
{
    if (bundle == nullptr)
        return;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    // Only this bundle's insertions point to it, so erasing by pointer removes its paths and the
    // names it was the first to register, and leaves the names another bundle holds.
    EraseEntriesOf(m_BundlesByScenePath, bundle);
    EraseEntriesOf(m_BundlesBySceneName, bundle);
}

const AssetBundleManager::SceneEntry* AssetBundleManager::FindSceneBundle(const char* scene,
                                                                          std::string& fullScenePath) const
{
    if (strchr(scene, '/') != nullptr)
    {
        const size_t length = strlen(scene);
        const bool complete = length > 6 && BeginsWithCaseInsensitive(scene, "Assets/") &&
                              EndsWithCaseInsensitive(scene, length, ".zanth", 6);
        const std::string path = complete ? std::string(scene) : BuildSettings::MakeSceneAssetPath(scene).c_str();
        const SceneEntry* found = FindKey(m_BundlesByScenePath, path.c_str());
        if (found == m_BundlesByScenePath.end())
            return nullptr;
        fullScenePath = found->key.c_str();
        return found;
    }
    const SceneEntry* found = FindKey(m_BundlesBySceneName, scene);
    if (found == m_BundlesBySceneName.end())
        return nullptr;
    // The first of the bundle's scene paths, in key order, whose name matches ignoring case.
    const SceneEntry* first = nullptr;
    for (const SceneEntry& entry : m_BundlesByScenePath)
    {
        if (entry.bundle == found->bundle && StrICmp(SceneNameOfPath(entry.key.c_str()).c_str(), scene) == 0 &&
            (first == nullptr || strcmp(entry.key.c_str(), first->key.c_str()) < 0))
            first = &entry;
    }
    if (first != nullptr)
        fullScenePath = first->key.c_str();
    return found;
}

bool AssetBundleManager::GetSceneFileInBundle(const char* scene, std::string& fullScenePath, std::string& filePath)
{
    const char* text = scene != nullptr ? scene : "";
    std::string mountPath;
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        const SceneEntry* found = FindSceneBundle(text, fullScenePath);
        if (found == nullptr || found->mountPath.empty())
            return false;
        mountPath = found->mountPath.c_str();
    }
    filePath = JoinPath(mountPath, kSceneFilePrefix + SceneNameOfPath(text));
    return true;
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
