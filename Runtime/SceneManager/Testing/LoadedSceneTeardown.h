#pragma once
// Test support for tests that load scenes through the preload manager: waits for the loads, then
// destroys every root game object (each root takes its children), the scenes' managers and the
// scenes themselves, and clears the loaded list. The scene manager itself stays.

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"

inline void DestroyLoadedScenes(RuntimeSceneManager& scenes)
{
    if (PreloadManager* preload = GetPreloadManagerIfExists())
        preload->WaitForAllOperations();
    DestroyPreloadManager();
    // Ids, not pointers: a root's destruction takes its children with it.
    dynamic_array<int32_t> gameObjects(kMemTempAlloc);
    CollectInstanceIDsOfType(&g_GameObjectClassRecord, gameObjects, true);
    for (int32_t instanceID : gameObjects)
    {
        Object* object = GetInstanceIDMap()->Find(instanceID);
        if (object == nullptr)
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        Component* transform = gameObject->GetTransformComponent();
        if (transform == nullptr || static_cast<Transform*>(transform)->GetParent() == nullptr)
            DestroyObjectWithRules(gameObject, false);
    }
    for (RuntimeScene* scene : scenes.GetLoadedScenes())
    {
        scenes.DestroySceneManagers(*scene);
        scene->ClearRoots();
        scene->Release();
    }
    scenes.GetLoadedScenes().clear();
}
