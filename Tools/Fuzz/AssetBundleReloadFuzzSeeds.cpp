// Writes the starting corpus of the bundle reload fuzzer into a folder: bundles of prefabs (a root
// game object with a child, each with its transform) whose container names the root alone, the
// root and the child each as an asset of its own, or the root with its transform as a sub-asset,
// and the bundle that first showed a component outliving its game object (a transform its game
// object does not list, listed by a second asset of the same name); each with and without type
// trees and in every one of the rounds' ways.
// Usage: asset-bundle-reload-fuzz-seeds <folder>

#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/AssetBundles/Manager/Testing/StoredAssetBundle.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Fuzz/AssetBundleReloadFuzzInput.h"
#include "Tools/Fuzz/FuzzSeedFiles.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"
#include "Tools/SerializedFileWriter/StoredGameObjectForms.h"

#include <initializer_list>

namespace
{
using AssetBundleTestFixtures::StoredAssetBundle;

void InstallReloadSeedClassHooks()
{
    Transform::InstallClassHooks();
    AssetBundle::InstallClassHooks();
}

void RegisterNoFurtherClasses(TypeRegistry&)
{
}

enum ContainerKind
{
    kRootAlone,
    kRootAndChild,
    kRootWithTransform,
    kUnlistedTransform,
};

// Local ids: 1 the bundle, 2 the root and 3 its transform, 4 the child and 5 its transform.
std::vector<uint8_t> PrefabBundle(ContainerKind kind, bool typeTrees)
{
    SerializedFileWriter writer;
    writer.SetTypeTreesEnabled(typeTrees);
    StoredAssetBundle bundle;
    bundle.m_Name = "reload";
    bundle.m_AssetBundleName = "reload";
    for (int64_t localID : {2, 3, 4, 5})
        bundle.AddPreload(0, localID);
    // The unlisted transform's first entry reaches the root and its transform only.
    bundle.Add("assets/hero.prefab", 2, 0, kind == kUnlistedTransform ? 2 : 4);
    if (kind == kRootAndChild)
        bundle.Add("assets/arm.prefab", 4, 2, 2);
    if (kind == kRootWithTransform)
        bundle.Add("assets/hero.prefab", 3, 0, 4);
    if (kind == kUnlistedTransform)
        bundle.Add("assets/hero.prefab", 4, 2, 1);
    bundle.m_MainAsset.asset.m_PathID = 2;
    bundle.m_MainAsset.preloadSize = 4;
    writer.AddObject(1, g_AssetBundleClassRecord.classID, bundle);

    const struct
    {
        int64_t gameObject;
        int64_t transform;
        const char* name;
    } parts[] = {{2, 3, "Hero"}, {4, 5, "Arm"}};
    for (const auto& part : parts)
    {
        StoredGameObject gameObject;
        // The unlisted transform: the root lists nothing, the child lists the root's transform.
        if (kind != kUnlistedTransform || part.gameObject == 4)
            gameObject.components.push_back(StoredObjectReference{0, kind == kUnlistedTransform ? 3 : part.transform});
        gameObject.name = part.name;
        writer.AddObject(part.gameObject, g_GameObjectClassRecord.classID, gameObject);
    }
    StoredTransform root;
    root.gameObject.pathID = 2;
    if (kind != kUnlistedTransform)
        root.children.push_back(StoredObjectReference{0, 5});
    writer.AddObject(3, g_TransformClassRecord.classID, root);
    if (kind != kUnlistedTransform)
    {
        StoredTransform child;
        child.gameObject.pathID = 4;
        child.father.pathID = 3;
        writer.AddObject(5, g_TransformClassRecord.classID, child);
    }

    dynamic_array<uint8_t> file(kMemTempAlloc);
    if (!writer.WriteToBuffer(file))
        return {};
    return std::vector<uint8_t>(file.begin(), file.end());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: asset-bundle-reload-fuzz-seeds <folder>\n");
        return 2;
    }
    ObjectFuzz::StartUp(RegisterNoFurtherClasses, InstallReloadSeedClassHooks);
    const char* const kindNames[] = {"root-alone", "root-and-child", "root-with-transform", "unlisted-transform"};
    bool ok = true;
    for (ContainerKind kind : {kRootAlone, kRootAndChild, kRootWithTransform, kUnlistedTransform})
    {
        for (bool typeTrees : {true, false})
        {
            const std::vector<uint8_t> file = PrefabBundle(kind, typeTrees);
            ok = !file.empty() && ok;
            for (uint8_t ways = 0; ways < kAssetBundleReloadFuzzWayCount; ++ways)
                ok = FuzzSeedFiles::Write("asset-bundle-reload-fuzz-seeds", argv[1],
                                          std::string(kindNames[kind]) + (typeTrees ? "-trees-" : "-") + std::to_string(ways),
                                          ways, file) &&
                     ok;
        }
    }
    return ok ? 0 : 1;
}
