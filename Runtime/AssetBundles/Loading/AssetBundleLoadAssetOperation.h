#pragma once
// The asynchronous asset request of a loaded bundle: it selects the entries of a name (all entries
// for an empty name) that the managed type may fit, loads their preload slices that are not in
// memory on the loading thread, in the registry's order over the bundle's dependencies, and hands
// out the objects whose managed wrappers are of the type. From construction to destruction it is
// one of the registry's pending requests, whose objects unloading of unused assets keeps once it is
// done. A request whose slices are all in memory, or whose bundle is gone, is done at once.
//
// Threads: Create, the results and the destructor on the main thread; the list preparation on the
// loading thread. The two rewrites of the request's lists (the loading thread's and a forced
// completion's) take the request's own lock, never while the registry's lock is wanted.

#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/SceneManager/ObjectLoadOperation.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/InternedString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>

class AssetBundle;
class Object;
struct MonoClass;

class AssetBundleLoadAssetOperation : public ObjectLoadOperation, public AssetBundlePendingRequest
{
public:
    // The new request, queued on the preload manager or already done; the caller holds the
    // creation reference. The bundle must not be null.
    static AssetBundleLoadAssetOperation* Create(AssetBundle& bundle, const char* name, MonoClass* type,
                                                 bool withSubAssets, MemoryLabel label);
    ~AssetBundleLoadAssetOperation() override;

    void Execute() override;

    // Both finish the loading on the calling thread first when the request is not done.
    Object* GetAsset();
    void GetAllAssets(dynamic_array<Object*>& objects);

    bool IsRequestDone() const override { return IsDone(); }
    void AppendRequestObjects(dynamic_array<int32_t>& instanceIDs) const override;

    int32_t GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID; }
    const char* GetAssetName() const { return m_AssetName.c_str(); }

private:
    explicit AssetBundleLoadAssetOperation(MemoryLabel label);
    // Replaces both lists by their closures in load order; the to-load list is answered.
    void ExpandLists(dynamic_array<int32_t>& toLoad);
    void CollectResults(dynamic_array<Object*>& objects, bool firstOnly);

    int32_t m_AssetBundleInstanceID;
    InternedString m_BundleName;
    std::string m_AssetName;
    MonoClass* m_Type;
    dynamic_array<int32_t> m_MatchingAssets;
    dynamic_array<int32_t> m_ObjectsToLoad;
    dynamic_array<int32_t> m_AlreadyLoadedObjects;
    mutable Mutex m_ListsLock;
};
