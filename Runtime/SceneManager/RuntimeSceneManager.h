#pragma once
// The runtime scenes: each loaded scene keeps the list of its root transforms, and the scene manager
// knows the loaded scenes and the active one. Only what the transforms need lives here so far; the
// scene subsystem extends it (loading, unloading, scene handles) when it lands.
//
// Main thread only.

#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>

class RuntimeScene
{
public:
    // An empty root list: the head links to itself.
    RuntimeScene() { m_RootTransforms.previous = m_RootTransforms.next = &m_RootTransforms; m_RootTransforms.owner = nullptr; }
    RuntimeScene(const RuntimeScene&) = delete;
    RuntimeScene& operator=(const RuntimeScene&) = delete;

    // Links the transform at the end of the root list and makes this its scene; nothing when it is
    // linked already (in this scene or another).
    static void AddRootTransform(RuntimeScene& scene, Transform& transform)
    {
        TransformRootListNode& node = transform.sceneRootLink;
        if (node.IsLinked())
            return;
        TransformRootListNode* last = scene.m_RootTransforms.previous;
        node.previous = last;
        node.next = &scene.m_RootTransforms;
        last->next = &node;
        scene.m_RootTransforms.previous = &node;
        transform.owningScene = &scene;
    }
    // Unlinks the transform from its scene's root list when linked; the owning scene is cleared in
    // every case.
    static void RemoveRootTransform(Transform& transform, int mode = 0)
    {
        (void)mode;
        transform.sceneRootLink.Unlink();
        transform.owningScene = nullptr;
    }

    size_t GetRootCount() const
    {
        size_t count = 0;
        for (const TransformRootListNode* node = m_RootTransforms.next; node != &m_RootTransforms; node = node->next)
            ++count;
        return count;
    }
    // The index-th root in list order; null past the end.
    Transform* GetRoot(size_t index) const
    {
        for (const TransformRootListNode* node = m_RootTransforms.next; node != &m_RootTransforms; node = node->next)
        {
            if (index-- == 0)
                return node->owner;
        }
        return nullptr;
    }

private:
    TransformRootListNode m_RootTransforms;
};

class RuntimeSceneManager
{
public:
    RuntimeSceneManager() : m_LoadedScenes(kMemDefault), m_ActiveScene(nullptr) {}

    // The scene set as active, else the last loaded scene, else null.
    RuntimeScene* GetActiveScene() const
    {
        if (m_ActiveScene != nullptr)
            return m_ActiveScene;
        return m_LoadedScenes.empty() ? nullptr : m_LoadedScenes.back();
    }
    void SetActiveScene(RuntimeScene* scene) { m_ActiveScene = scene; }
    // The loaded scenes in load order.
    dynamic_array<RuntimeScene*>& GetLoadedScenes() { return m_LoadedScenes; }
    const dynamic_array<RuntimeScene*>& GetLoadedScenes() const { return m_LoadedScenes; }

private:
    dynamic_array<RuntimeScene*> m_LoadedScenes;
    RuntimeScene* m_ActiveScene;
};

// Null while no scene manager exists. Setting one also connects the transforms to its scenes
// (TransformSceneRoots.h); clearing it disconnects them.
RuntimeSceneManager* GetRuntimeSceneManager();
void SetRuntimeSceneManager(RuntimeSceneManager* manager);
