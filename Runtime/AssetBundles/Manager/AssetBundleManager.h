#pragma once
// The one registry of loaded asset bundles. Today it answers which loaded bundle holds a scene and
// under which file; the bundle-name, preload and pending-request questions join it with the bundle
// class itself. Every access takes the reader-writer lock, because the loading thread asks while the
// main thread adds and removes bundles. The registry holds plain pointers and no references.

#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <string>

class Object;

// What the registry reads of a bundle: its scene paths (the container keys of a scene bundle, in
// container order; none for other bundles) and the archive mount path of its first directory node
// (empty when its archive has no node).
struct AssetBundleScenes
{
    dynamic_array<InlineString> scenePaths{kMemTempAlloc};
    InlineString firstNodeMountPath;
};

class AssetBundleManager
{
public:
    AssetBundleManager() = default;
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    // A scene path already registered keeps its first bundle (warned); the bundle's other scenes
    // are still registered. The first bundle to register a scene name keeps it.
    void AddAssetBundle(const Object& bundle, const AssetBundleScenes& scenes);
    // Drops every entry that points to this bundle; null does nothing.
    void RemoveAssetBundle(const Object* bundle);

    // True when a loaded bundle holds the scene (bare name or path) and has a directory node. The
    // full path is the registered scene path; the file is the first node's mount path joined with
    // "BuildPlayer-" and the argument's last component without extension.
    bool GetSceneFileInBundle(const char* scene, std::string& fullScenePath, std::string& filePath);

private:
    struct SceneEntry
    {
        InlineString key{kMemManager};
        const Object* bundle = nullptr;
        // The bundle's first node, kept with each of its scenes so that a lookup needs no bundle.
        InlineString mountPath{kMemManager};
    };

    // Reader lock held; null when no bundle holds the scene.
    const SceneEntry* FindSceneBundle(const char* scene, std::string& fullScenePath) const;

    dynamic_array<SceneEntry> m_BundlesByScenePath{kMemManager};
    dynamic_array<SceneEntry> m_BundlesBySceneName{kMemManager};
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
