#pragma once
// The one registry of loaded asset bundles. It answers which loaded bundle carries a bundle name (to
// follow dependencies), which holds a scene and under which file, which objects must be loaded and
// in which order to deliver a bundle's assets with their dependencies, and which objects the
// pending asset requests still hold. Every access takes the reader-writer lock, because asset
// requests ask from the loading thread while the main thread adds and removes bundles; operations
// called with the lock already held say so by a flag (the lock is neither recursive nor
// upgradable). The registry holds plain pointers and no references.

#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/InternedString.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class AssetBundle;

// What the registry needs of an asynchronous asset request: whether it is done, and the objects
// of both its lists (to load and already loaded). The request adds itself at construction and
// removes itself at destruction.
class AssetBundlePendingRequest
{
public:
    virtual bool IsRequestDone() const = 0;
    virtual void AppendRequestObjects(dynamic_array<int32_t>& instanceIDs) const = 0;

protected:
    ~AssetBundlePendingRequest() = default;
};

// String keys of the scene registries: the hash starts at 5381 and takes (hash * 33) ^ byte, the
// byte read as signed; keys compare byte for byte.
struct AssetBundleSceneKeyHash
{
    uint32_t operator()(const LabelledString& key) const
    {
        uint32_t hash = 5381;
        for (char c : key)
            hash = (hash * 33) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        return hash;
    }
};

typedef std::vector<InternedString, StlAllocator<InternedString, kMemSTL>> AssetBundleDependencyNames;

class AssetBundleManager
{
public:
    AssetBundleManager();
    ~AssetBundleManager();
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    // Files a non-scene bundle under its bundle name (a later bundle of the name replaces the
    // earlier) and a scene bundle's scene paths and names: a path already registered keeps its
    // first bundle (warned), the first bundle to register a scene name keeps it.
    void AddAssetBundle(AssetBundle& bundle);
    // Drops the bundle's name entry (whichever bundle it points to) and the scene entries that
    // point to it; null does nothing.
    void RemoveAssetBundle(AssetBundle* bundle);

    // True when a loaded bundle holds the scene (bare name or path) and its archive reader has a
    // directory node. The full path is the registered scene path; the file is the first node's
    // mount path joined with "BuildPlayer-" and the argument's last component without extension.
    bool GetSceneFileInBundle(const char* scene, std::string& fullScenePath, std::string& filePath);

    // The bundle registered under the name (non-scene bundles); null when none. Takes the lock
    // unless it is held.
    AssetBundle* FindBundleByName(const char* name, bool lockHeld = false);

    // The current bundle when it lists the id as an asset, else the first of the dependency bundles
    // that does; the found bundle's preload slice of the asset is appended to the list.
    AssetBundle* FindBundleContainingObject(int32_t instanceID, AssetBundle* current,
                                            const AssetBundleDependencyNames& dependencies,
                                            dynamic_array<int32_t>& preloadList, bool lockHeld);
    // Replaces the list by the objects to load in load order: with dependencies, the closure over
    // the bundles that hold the objects; then scripts first, then by file and local id.
    void CollectPreloadObjects(AssetBundle* bundle, const AssetBundleDependencyNames& dependencies,
                               dynamic_array<int32_t>& instanceIDs, bool lockHeld);
    // CollectPreloadObjects for the bundle of the instance id, under the reader lock; a bundle no
    // longer in memory is warned about and the list left alone.
    void ExpandRequestObjects(int32_t bundleInstanceID, dynamic_array<int32_t>& instanceIDs);

    void AddPendingRequest(AssetBundlePendingRequest* request);
    void RemovePendingRequest(AssetBundlePendingRequest* request);
    // Appends, ascending and without repeats, the objects of every done pending request; nothing
    // (and no lock) when none is pending.
    void GetObjectsHeldByRequests(dynamic_array<int32_t>& instanceIDs);

    ReadWriteLock& GetLock() { return m_Lock; }

private:
    struct NameEntry
    {
        InternedString name;
        AssetBundle* bundle;
    };
    typedef OpenHashMap<LabelledString, AssetBundle*, AssetBundleSceneKeyHash> SceneMap;
    typedef OpenHashSet<int32_t> VisitedSet;

    // Reader lock held; null when no bundle holds the scene.
    AssetBundle* FindSceneBundle(const char* scene, std::string& fullScenePath) const;
    size_t LowerBoundByName(const char* name) const;
    AssetBundle* FindBundleByNameLocked(const char* name) const;
    void CollectDependencies(AssetBundle* bundle, const AssetBundleDependencyNames& dependencies,
                             const dynamic_array<int32_t>& instanceIDs, VisitedSet& visited, bool lockHeld);

    dynamic_array<NameEntry> m_BundlesByName;
    OpenHashSet<AssetBundlePendingRequest*> m_PendingRequests;
    std::atomic<size_t> m_PendingCount;
    SceneMap m_BundlesByScenePath;
    SceneMap m_BundlesBySceneName;
    ReadWriteLock m_Lock;
};

// The instance lives from runtime initialisation to runtime clean-up (the start-up table runs
// CreateAssetBundleManager and DestroyAssetBundleManager, order 1); outside that span there is none,
// so code that may run then asks GetAssetBundleManagerIfExists. GetAssetBundleManager needs it to exist.
AssetBundleManager& GetAssetBundleManager();
AssetBundleManager* GetAssetBundleManagerIfExists();
// Both ignore the argument (the start-up table's user data); creating twice keeps the first instance.
void CreateAssetBundleManager(void* unused = nullptr);
void DestroyAssetBundleManager(void* unused = nullptr);
