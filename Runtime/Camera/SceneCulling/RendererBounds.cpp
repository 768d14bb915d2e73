#include "Runtime/Camera/SceneCulling/RendererBounds.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const AABB kZeroBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

Renderer* FindFirstRenderer(GameObject& gameObject)
{
    return static_cast<Renderer*>(gameObject.FindComponentOfType(g_RendererClassRecord));
}

// Only an extent of three exact zeros is empty; a NaN component is not.
bool IsEmptyExtent(const Vector3f& extent)
{
    return extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f;
}
}

AABB GetRendererWorldAABB(GameObject& gameObject)
{
    AABB box;
    TryGetRendererWorldAABB(gameObject, box);
    return box;
}

bool TryGetRendererWorldAABB(GameObject& gameObject, AABB& out)
{
    out = kZeroBox;
    Renderer* renderer = FindFirstRenderer(gameObject);
    if (renderer == nullptr)
        return false;
    const AABB& box = renderer->GetWorldAABB();
    if (IsEmptyExtent(box.m_Extent))
        return false;
    out = box;
    return true;
}

bool GetRendererLocalAABB(GameObject& gameObject, AABB& out)
{
    out = kZeroBox;
    Renderer* renderer = FindFirstRenderer(gameObject);
    if (renderer == nullptr)
        return false;
    renderer->RefreshTransformInfoIfDirty();
    const AABB& local = renderer->GetRendererData().localAABB;
    if (IsEmptyExtent(local.m_Extent))
        return false;
    Matrix4x4f product;
    MultiplyMatrices4x4(renderer->GetWorldToLocalMatrix(), renderer->GetRendererData().worldMatrix, product);
    TransformBounds(local, product, out);
    return true;
}

bool GetRendererLocalBounds(GameObject* gameObject, AABB& out)
{
    out = kZeroBox;
    if (gameObject == nullptr)
        return false;
    Renderer* renderer = FindFirstRenderer(*gameObject);
    if (renderer == nullptr)
        return false;
    const AABB& world = renderer->GetWorldAABB();
    if (IsEmptyExtent(world.m_Extent))
        return false;
    TransformBounds(world, renderer->GetWorldToLocalMatrix(), out);
    return true;
}

bool GetRendererBoundsCorners(GameObject& gameObject, Vector3f corners[8])
{
    Renderer* renderer = FindFirstRenderer(gameObject);
    if (renderer == nullptr)
        return false;
    if (renderer->IsDerivedFrom(g_SkinnedMeshRendererClassRecord))
    {
        const AABB& box = renderer->GetWorldAABB();
        GetAABBCorners(box, corners);
        return !IsEmptyExtent(box.m_Extent);
    }
    const AABB& box = renderer->GetLocalAABB();
    GetAABBCorners(box, corners);
    renderer->GetLocalToWorldMatrix().TransformPoints(corners, corners, 8);
    return !IsEmptyExtent(box.m_Extent);
}
