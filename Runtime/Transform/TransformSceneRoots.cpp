#include "Runtime/Transform/TransformSceneRoots.h"

#include "Runtime/Transform/Transform.h"

namespace
{
constinit TransformSceneFunctions g_TransformSceneFunctions = {};
}

void SetTransformSceneFunctions(const TransformSceneFunctions& functions)
{
    g_TransformSceneFunctions = functions;
}

void AddSceneRootTransform(RuntimeScene& scene, Transform& transform)
{
    if (g_TransformSceneFunctions.addRootTransform != nullptr)
        g_TransformSceneFunctions.addRootTransform(scene, transform);
}

void RemoveSceneRootTransform(Transform& transform, int mode)
{
    if (g_TransformSceneFunctions.removeRootTransform != nullptr)
    {
        g_TransformSceneFunctions.removeRootTransform(transform, mode);
        return;
    }
    transform.sceneRootLink.Unlink();
    transform.owningScene = nullptr;
}

RuntimeScene* GetActiveSceneOfTransforms()
{
    return g_TransformSceneFunctions.getActiveScene != nullptr ? g_TransformSceneFunctions.getActiveScene() : nullptr;
}

RuntimeScene* GetSceneForLoadedRootTransforms()
{
    return g_TransformSceneFunctions.getSceneForLoadedRoots != nullptr ? g_TransformSceneFunctions.getSceneForLoadedRoots()
                                                                       : nullptr;
}

RuntimeScene* GetIntegratingSceneOfTransforms()
{
    return g_TransformSceneFunctions.getIntegratingScene != nullptr ? g_TransformSceneFunctions.getIntegratingScene()
                                                                    : nullptr;
}
