#include "Runtime/BaseClasses/TransformHierarchyAccess.h"

namespace
{
constinit TransformHierarchyFunctions g_TransformHierarchyFunctions = {};
}

void SetTransformHierarchyFunctions(const TransformHierarchyFunctions& functions)
{
    g_TransformHierarchyFunctions = functions;
}

Component* GetParentTransform(const Component& transform)
{
    return g_TransformHierarchyFunctions.getParent != nullptr ? g_TransformHierarchyFunctions.getParent(transform)
                                                              : nullptr;
}

size_t GetChildTransformCount(const Component& transform)
{
    return g_TransformHierarchyFunctions.getChildCount != nullptr ? g_TransformHierarchyFunctions.getChildCount(transform)
                                                                  : 0;
}

Component* GetChildTransform(const Component& transform, size_t index)
{
    return g_TransformHierarchyFunctions.getChild != nullptr ? g_TransformHierarchyFunctions.getChild(transform, index)
                                                             : nullptr;
}

void RemoveTransformFromParent(Component& transform, int mode)
{
    if (g_TransformHierarchyFunctions.removeFromParent != nullptr)
        g_TransformHierarchyFunctions.removeFromParent(transform, mode);
}

void ReplaceTransformInHierarchy(Component& from, Component& to, bool copyPose)
{
    if (g_TransformHierarchyFunctions.replaceInHierarchy != nullptr)
        g_TransformHierarchyFunctions.replaceInHierarchy(from, to, copyPose);
}

void RepairLoadedTransformLinks(Component& transform)
{
    if (g_TransformHierarchyFunctions.repairLoadedLinks != nullptr)
        g_TransformHierarchyFunctions.repairLoadedLinks(transform);
}
