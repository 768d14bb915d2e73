#include "Runtime/Terrain/Trees/TreeCell.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Terrain/Trees/TreeBillboardMesh.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

#include <cmath>

namespace
{
float SignedDistance(const TreeCell& cell, const Vector3f& point);
int DirectionClass(const TreeCell& cell, const Vector3f& camera);
float HorizontalDistanceSqrToBox(const TreeCell& cell, const Vector3f& camera);
AABB TreeWorldBox(const TreeBillboardSource& source, const TreeInstance& instance);
} // namespace

TreeCell::TreeCell()
    : instances(kMemTerrain), boundsMin(Vector3f::kInfinity), boundsMax(-Vector3f::kInfinity.x, -Vector3f::kInfinity.y, -Vector3f::kInfinity.z),
      billboardMeshes(kMemTerrain), builtDirection(0), wantedDirection(0), state(0), planeNormal(0.0f, 0.0f, 0.0f),
      planeDistance(0.0f), first(nullptr), second(nullptr)
{
}

TreeCell::~TreeCell()
{
    DestroyTreeBillboardMeshes(billboardMeshes);
}

Vector3f TreeWorldPosition(const TreeBillboardSource& source, const TreeInstance& instance)
{
    const Vector3f& p = instance.position;
    const Vector3f& size = source.terrainSize;
    return Vector3f(p.x * size.x, p.y * size.y, p.z * size.z) + source.terrainPosition;
}

TreeCell* TreeCell::Build(const TreeBillboardSource& source)
{
    if (source.database == nullptr)
        return nullptr;
    const dynamic_array<TreeInstance>& trees = source.database->m_TreeInstances;
    const dynamic_array<TreeDatabase::Prototype>& records = source.database->GetPrototypeRecords();
    dynamic_array<int32_t> meshTrees(kMemTerrain);
    for (size_t i = 0; i < trees.size(); ++i)
    {
        const size_t prototype = static_cast<size_t>(trees[i].index);
        if (prototype < records.size() && records[prototype].type == kTreeTypeMesh)
            meshTrees.push_back(static_cast<int32_t>(i));
    }
    if (meshTrees.empty())
        return nullptr;
    TreeCell* root = new TreeCell();
    root->instances.swap(meshTrees);
    Split(*root, source);
    return root;
}

void TreeCell::Split(TreeCell& cell, const TreeBillboardSource& source)
{
    const MinMaxAABB bounds = ComputeBounds(source, cell.instances);
    cell.boundsMin = bounds.min;
    cell.boundsMax = bounds.max;
    if (cell.instances.size() <= kSplitThreshold)
        return;
    const dynamic_array<TreeInstance>& trees = source.database->m_TreeInstances;
    MinMaxAABB positions;
    for (int32_t index : cell.instances)
        positions.Encapsulate(TreeWorldPosition(source, trees[index]));
    const float hx = (positions.max.x - positions.min.x) / 2.0f;
    const float hz = (positions.max.z - positions.min.z) / 2.0f;
    // Trees on one spot cannot be told apart by any plane: an oversized leaf.
    if (std::fabs(hx) <= 0.000001f && std::fabs(hz) <= 0.000001f)
        return;
    const Vector3f normal = hx > hz ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(0.0f, 0.0f, 1.0f);
    const Vector3f centre = (positions.min + positions.max) * 0.5f;
    const float distance = -Dot(centre, normal);
    dynamic_array<int32_t> front(kMemTerrain);
    dynamic_array<int32_t> back(kMemTerrain);
    for (int32_t index : cell.instances)
    {
        if (Dot(normal, TreeWorldPosition(source, trees[index])) + distance > 0.0f)
            front.push_back(index);
        else
            back.push_back(index);
    }
    if (front.empty() || back.empty())
        return;
    cell.planeNormal = normal;
    cell.planeDistance = distance;
    cell.instances.free_memory();
    cell.first = new TreeCell();
    cell.first->instances.swap(front);
    cell.second = new TreeCell();
    cell.second->instances.swap(back);
    Split(*cell.first, source);
    Split(*cell.second, source);
}

bool TreeCell::Insert(TreeCell& cell, const TreeBillboardSource& source)
{
    const dynamic_array<TreeInstance>& trees = source.database->m_TreeInstances;
    if (trees.empty())
        return false;
    const int32_t index = static_cast<int32_t>(trees.size() - 1);
    const TreeInstance& tree = trees[index];
    MinMaxAABB bounds(cell.boundsMin, cell.boundsMax);
    EncapsulateInstance(source, bounds, tree);
    cell.boundsMin = bounds.min;
    cell.boundsMax = bounds.max;
    if (!cell.IsLeaf())
    {
        TreeCell& next = SignedDistance(cell, TreeWorldPosition(source, tree)) > 0.0f ? *cell.first : *cell.second;
        return Insert(next, source);
    }
    // The batch no longer holds every tree of the leaf: rebuilt when next seen.
    cell.builtDirection = -1;
    if (cell.state != 0)
    {
        DestroyTreeBillboardMeshes(cell.billboardMeshes);
        cell.state = 0;
    }
    if (cell.instances.empty())
    {
        cell.instances.push_back(index);
        const MinMaxAABB own = ComputeBounds(source, cell.instances);
        cell.boundsMin = own.min;
        cell.boundsMax = own.max;
        return true;
    }
    if (cell.instances.size() >= kMaxInsertedLeafSize)
        return false;
    cell.instances.push_back(index);
    return true;
}

MinMaxAABB TreeCell::ComputeBounds(const TreeBillboardSource& source, const dynamic_array<int32_t>& instances)
{
    if (instances.empty())
        return MinMaxAABB(source.terrainPosition, source.terrainPosition);
    MinMaxAABB box;
    const dynamic_array<TreeInstance>& trees = source.database->m_TreeInstances;
    for (int32_t index : instances)
        EncapsulateInstance(source, box, trees[index]);
    return box;
}

void TreeCell::EncapsulateInstance(const TreeBillboardSource& source, MinMaxAABB& box, const TreeInstance& instance)
{
    const AABB tree = TreeWorldBox(source, instance);
    box.Encapsulate(MinMaxAABB(tree));
}

void TreeCell::Destroy(TreeCell* cell)
{
    if (cell == nullptr)
        return;
    Destroy(cell->first);
    Destroy(cell->second);
    delete cell;
}

void TreeCell::DestroyBillboardMeshes()
{
    DestroyTreeBillboardMeshes(billboardMeshes);
    builtDirection = -1;
    state = 0;
}

void CullTreeCells(const TreeBillboardSource& source, TreeCell* cell, const TreeCullParameters& parameters, TreeCullLists& out)
{
    if (cell == nullptr)
        return;
    const Vector3f& camera = parameters.cameraPosition;
    const float cellDistanceSqr = HorizontalDistanceSqrToBox(*cell, camera);
    if (cellDistanceSqr > parameters.maxSqr)
        return;
    if (!cell->IsLeaf())
    {
        // The child on the camera's side last: cells come out far to near.
        const bool cameraInFront = SignedDistance(*cell, camera) > 0.0f;
        CullTreeCells(source, cameraInFront ? cell->second : cell->first, parameters, out);
        CullTreeCells(source, cameraInFront ? cell->first : cell->second, parameters, out);
        return;
    }
    if (cellDistanceSqr > parameters.billboardSqr)
    {
        const Vector3f centre = (cell->boundsMin + cell->boundsMax) * 0.5f;
        const Vector3f extent = (cell->boundsMax - cell->boundsMin) * 0.5f;
        if (!IntersectAABBFrustum(AABB(centre, extent), parameters.frustum))
            return;
        cell->wantedDirection = DirectionClass(*cell, camera);
        AddTreeBillboardCell(source, *cell, out.visibleCells);
        if (cell->wantedDirection != cell->builtDirection)
        {
            cell->builtDirection = cell->wantedDirection;
            SortTreeBillboardQuads(source, *cell, cell->wantedDirection);
        }
        return;
    }
    dynamic_array<TreeInstance>& trees = source.database->m_TreeInstances;
    for (int32_t index : cell->instances)
    {
        TreeInstance& tree = trees[index];
        const Vector3f position = TreeWorldPosition(source, tree);
        const float dx = position.x - camera.x;
        const float dz = position.z - camera.z;
        const float distance = dx * dx + dz * dz;
        tree.cameraDistanceSqr = distance;
        if (distance >= parameters.maxSqr)
            continue;
        if (distance < parameters.billboardSqr)
            out.meshTrees.push_back(index);
        else if (IntersectAABBFrustum(TreeWorldBox(source, tree), parameters.frustum))
            out.nearBillboards.push_back(index);
        else
            out.meshTrees.push_back(index);
    }
}

namespace
{
float SignedDistance(const TreeCell& cell, const Vector3f& point)
{
    return Dot(cell.planeNormal, point) + cell.planeDistance;
}

int DirectionClass(const TreeCell& cell, const Vector3f& camera)
{
    int column = 1;
    if (camera.x <= cell.boundsMin.x)
        column = 0;
    else if (camera.x > cell.boundsMax.x)
        column = 2;
    int row = 1;
    if (camera.z > cell.boundsMax.z)
        row = 0;
    else if (camera.z <= cell.boundsMin.z)
        row = 2;
    return column + 3 * row;
}

float HorizontalDistanceSqrToBox(const TreeCell& cell, const Vector3f& camera)
{
    const float dx = camera.x < cell.boundsMin.x ? cell.boundsMin.x - camera.x : (camera.x > cell.boundsMax.x ? camera.x - cell.boundsMax.x : 0.0f);
    const float dz = camera.z < cell.boundsMin.z ? cell.boundsMin.z - camera.z : (camera.z > cell.boundsMax.z ? camera.z - cell.boundsMax.z : 0.0f);
    return dx * dx + dz * dz;
}

AABB TreeWorldBox(const TreeBillboardSource& source, const TreeInstance& instance)
{
    const dynamic_array<TreeDatabase::Prototype>& records = source.database->GetPrototypeRecords();
    const size_t prototype = static_cast<size_t>(instance.index);
    const Vector3f position = TreeWorldPosition(source, instance);
    if (prototype >= records.size())
        return AABB(position, Vector3f(0.0f, 0.0f, 0.0f));
    const TreeDatabase::Prototype& record = records[prototype];
    const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
    const Vector3f centre(record.boundsCenter.x * scale.x, record.boundsCenter.y * scale.y, record.boundsCenter.z * scale.z);
    const Vector3f extent(record.boundsExtent.x * scale.x, record.boundsExtent.y * scale.y, record.boundsExtent.z * scale.z);
    return AABB(position + centre, extent);
}
} // namespace
