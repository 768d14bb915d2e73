#pragma once
// The scenes sit above transforms: each loaded scene keeps the list of its root transforms, linked
// through the transforms' own `sceneRootLink`. The scene manager installs how a root joins and
// leaves a scene's list and which scenes take new roots; until then no transform is in a scene.
//
// Main thread only.

class RuntimeScene;
class Transform;

struct TransformSceneFunctions
{
    // Links the transform at the end of the scene's root list and makes the scene its own; nothing
    // when it is linked already.
    void (*addRootTransform)(RuntimeScene& scene, Transform& transform);
    // Unlinks the transform from its scene's root list when linked; its scene is cleared in every
    // case.
    void (*removeRootTransform)(Transform& transform, int mode);
    // The scene set as active, else the last loaded one, else null.
    RuntimeScene* (*getActiveScene)();
    // The scene that takes the roots of a hierarchy built after loading: the last loaded scene, else
    // the active one.
    RuntimeScene* (*getSceneForLoadedRoots)();
    // The scene whose load is being completed (the innermost when one completion forces another),
    // else null: the roots read from its file are its own, whichever scene was created last.
    RuntimeScene* (*getIntegratingScene)();
};

void SetTransformSceneFunctions(const TransformSceneFunctions& functions);

void AddSceneRootTransform(RuntimeScene& scene, Transform& transform);
void RemoveSceneRootTransform(Transform& transform, int mode);
RuntimeScene* GetActiveSceneOfTransforms();
RuntimeScene* GetSceneForLoadedRootTransforms();
RuntimeScene* GetIntegratingSceneOfTransforms();
