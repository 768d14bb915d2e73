#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include "Runtime/Transform/TransformSceneRoots.h"

namespace
{
constinit RuntimeSceneManager* g_RuntimeSceneManager = nullptr;

void AddRootOfScene(RuntimeScene& scene, Transform& transform)
{
    RuntimeScene::AddRootTransform(scene, transform);
}

void RemoveRootOfScene(Transform& transform, int mode)
{
    RuntimeScene::RemoveRootTransform(transform, mode);
}

RuntimeScene* ActiveSceneOfManager()
{
    return g_RuntimeSceneManager != nullptr ? g_RuntimeSceneManager->GetActiveScene() : nullptr;
}

RuntimeScene* SceneForLoadedRoots()
{
    if (g_RuntimeSceneManager == nullptr)
        return nullptr;
    const dynamic_array<RuntimeScene*>& loaded = g_RuntimeSceneManager->GetLoadedScenes();
    return !loaded.empty() && loaded.back() != nullptr ? loaded.back() : g_RuntimeSceneManager->GetActiveScene();
}
} // namespace

RuntimeSceneManager* GetRuntimeSceneManager()
{
    return g_RuntimeSceneManager;
}

void SetRuntimeSceneManager(RuntimeSceneManager* manager)
{
    g_RuntimeSceneManager = manager;
    if (manager != nullptr)
        SetTransformSceneFunctions({&AddRootOfScene, &RemoveRootOfScene, &ActiveSceneOfManager, &SceneForLoadedRoots});
    else
        SetTransformSceneFunctions({});
}
