#pragma once
// The lists one camera's cull works on: the scene lists (a range of scene nodes with their boxes)
// and the visible index lists (indices relative to the start of their scene list). Five of each per
// camera, always in this order: static renderers of the occlusion data, dynamic renderers, the
// global intermediate renderers, the camera's own intermediate renderers, terrain renderables.

#include <cstdint>

struct AABB;
struct SceneNode;

enum
{
    kSceneListStatic = 0,
    kSceneListDynamic = 1,
    kSceneListGlobalIntermediate = 2,
    kSceneListCameraIntermediate = 3,
    kSceneListTerrain = 4,
    kSceneListCount = 5,
};

struct IndexList
{
    int32_t* indices;
    int32_t count;
    int32_t capacity;

    // Storage for capacity indices (label TempJobAlloc, 16-byte aligned), count 0.
    void Allocate(int32_t capacity);
    void Free();
};

struct SceneList
{
    const AABB* bounds;
    const SceneNode* nodes;
    int32_t count;
};
