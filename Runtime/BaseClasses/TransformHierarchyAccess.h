#pragma once
// How the object model follows the transform hierarchy, which sits above it: game-object activation,
// the destruction rules, the game-object utilities and the one-transform rule walk parents and
// children through these. The transform classes install them with their class hooks (see
// RegisterEngineCoreClasses); until then a transform has no parent and no children, and removing or
// replacing one in its hierarchy does nothing.
//
// Installed on the main thread during start-up; called from the threads the transform's own
// functions allow.

#include <cstddef>

class Component;

struct TransformHierarchyFunctions
{
    Component* (*getParent)(const Component& transform);
    size_t (*getChildCount)(const Component& transform);
    // Null past the last child.
    Component* (*getChild)(const Component& transform, size_t index);
    // For a transform about to be destroyed: leaves its parent's child list; mode 1 also frees its
    // nodes and tells the parent.
    void (*removeFromParent)(Component& transform, int mode);
    // Hands from's place in its tree (parent, children, pose when asked) to to.
    void (*replaceInHierarchy)(Component& from, Component& to, bool copyPose);
    // For a transform just read from a file: makes its parent and child links agree, and nothing
    // else (Transform::RepairHierarchyLinks).
    void (*repairLoadedLinks)(Component& transform);
};

void SetTransformHierarchyFunctions(const TransformHierarchyFunctions& functions);

Component* GetParentTransform(const Component& transform);
size_t GetChildTransformCount(const Component& transform);
Component* GetChildTransform(const Component& transform, size_t index);
void RemoveTransformFromParent(Component& transform, int mode);
void ReplaceTransformInHierarchy(Component& from, Component& to, bool copyPose);
void RepairLoadedTransformLinks(Component& transform);
