#include "Runtime/Terrain/Trees/TreeDatabase.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Transform/Transform.h"

#include <set>
#include <type_traits>

namespace
{
int TreeOwnerID(const TerrainData* owner)
{
    return owner != nullptr ? owner->GetInstanceID() : 0;
}

void NotifyTreeOwner(TerrainData* owner, int flags)
{
    if (owner != nullptr)
        TerrainDataNotifyUsers(*owner, flags);
}

float ClampUnit(float value)
{
    if (value < 0.0f)
        return 0.0f;
    // A NaN stays NaN: the smaller of 1 and the value.
    return 1.0f < value ? 1.0f : value;
}

float NormalisedHeightAt(const TerrainData* owner, float x, float z)
{
    if (owner == nullptr)
        return 0.0f;
    const Vector3f size = HeightmapGetSize(owner->m_Heightmap);
    return HeightmapGetInterpolatedHeight(owner->m_Heightmap, x, z) / size.y;
}
} // namespace

template<class TransferFunction>
void TreePrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(prefab, "prefab");
    transfer.Transfer(bendFactor, "bendFactor");
}

template<class TransferFunction>
void TreeInstance::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(position, "position");
    transfer.Transfer(widthScale, "widthScale");
    transfer.Transfer(heightScale, "heightScale");
    transfer.Transfer(rotation, "rotation");
    transfer.Transfer(color, "color");
    transfer.Transfer(lightmapColor, "lightmapColor");
    transfer.Transfer(index, "index");
}

template<class TransferFunction>
void TreeDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_TreeInstances, "m_TreeInstances");
    transfer.Transfer(m_TreePrototypes, "m_TreePrototypes");
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
    {
        // Asked inside the DetailDatabase node, whose stored version decides.
        if (transfer.IsStoredVersionAtMost(1))
            m_NeedUpgradeScaledTreePrototypes = true;
    }
}

ZANTH_INSTANTIATE_TRANSFER(TreeDatabase);
template void TreeDatabase::Transfer<PPtrRemapper>(PPtrRemapper&);

TreeDatabase::TreeDatabase(TerrainData* owner)
    : m_Owner(owner), m_TreePrototypes(kMemTerrain), m_TreeInstances(kMemTerrain), m_Prototypes(kMemTerrain),
      m_NeedUpgradeScaledTreePrototypes(false)
{
}

void TreeDatabase::ValidateTrees()
{
    const int prototypeCount = static_cast<int>(m_TreePrototypes.size());
    std::set<int> removed;
    size_t kept = 0;
    for (size_t i = 0; i < m_TreeInstances.size(); ++i)
    {
        TreeInstance instance = m_TreeInstances[i];
        instance.position.x = ClampUnit(instance.position.x);
        instance.position.y = ClampUnit(instance.position.y);
        instance.position.z = ClampUnit(instance.position.z);
        if (instance.index >= 0 && instance.index < prototypeCount)
            m_TreeInstances[kept++] = instance;
        else
            removed.insert(instance.index);
    }
    m_TreeInstances.resize(kept);
    // Instances with a negative index are removed without a report: no prototype ever had it.
    for (int index : removed)
    {
        if (index >= 0)
            LogTerrainError(TreeOwnerID(m_Owner), TerrainMessages::kTreeRemovedInvalidPrototype, index);
    }
}

void TreeDatabase::RecalculateTreePositions()
{
    for (TreeInstance& instance : m_TreeInstances)
        instance.position.y = NormalisedHeightAt(m_Owner, instance.position.x, instance.position.z);
    ValidateTrees();
    NotifyTreeOwner(m_Owner, 2);
}

bool TreeDatabase::AddTree(const TreeInstance& instance)
{
    if (instance.index < 0 || instance.index >= static_cast<int>(m_TreePrototypes.size()))
    {
        LogTerrainError(0, TerrainMessages::kCannotAddTreeInstance, instance.index);
        return false;
    }
    m_TreeInstances.push_back(instance);
    TreeInstance& added = m_TreeInstances.back();
    added.position.y = NormalisedHeightAt(m_Owner, added.position.x, added.position.z);
    ValidateTrees();
    NotifyTreeOwner(m_Owner, 2);
    return true;
}

int TreeDatabase::RemoveTrees(const Vector2f& position, float radius, int prototypeIndex)
{
    const float radiusSquared = radius * radius;
    dynamic_array<TreeInstance> keptInstances(kMemTerrain);
    keptInstances.reserve(m_TreeInstances.size());
    for (const TreeInstance& instance : m_TreeInstances)
    {
        const float dx = instance.position.x - position.x;
        const float dz = instance.position.z - position.y;
        const bool otherPrototype = prototypeIndex != -1 && instance.index != prototypeIndex;
        if (otherPrototype || dx * dx + dz * dz > radiusSquared)
            keptInstances.push_back(instance);
    }
    const int removed = static_cast<int>(m_TreeInstances.size() - keptInstances.size());
    if (removed == 0)
        return 0;
    m_TreeInstances.swap(keptInstances);
    ValidateTrees();
    NotifyTreeOwner(m_Owner, 2);
    return removed;
}

void TreeDatabase::SetTreeInstance(int index, const TreeInstance& instance)
{
    m_TreeInstances[index] = instance;
    if (m_Owner != nullptr)
        TerrainDataNotifyTreeInstanceChanged(*m_Owner, index);
}

void TreeDatabase::UpdateTreeInstances()
{
    ValidateTrees();
    NotifyTreeOwner(m_Owner, 2);
}

void TreeDatabase::SetTreePrototypes(const dynamic_array<TreePrototype>& prototypes)
{
    m_TreePrototypes.assign(prototypes.begin(), prototypes.end());
    ValidateTrees();
    RefreshPrototypes();
}

void TreeDatabase::RefreshPrototypes()
{
    // The old records' copies are hidden objects that nothing unloads: discarding the records
    // without them would leave every refresh's copies behind.
    DestroyPrototypeMaterials();
    m_Prototypes.free_memory();
    m_Prototypes.resize(m_TreePrototypes.size());
    for (size_t i = 0; i < m_TreePrototypes.size(); ++i)
    {
        const TreePrototype& prototype = m_TreePrototypes[i];
        const int32_t prefab = prototype.prefab.instanceID;
        if (prefab == 0 || (Object::FindByInstanceID(prefab) == nullptr && ReadObjectByInstanceID(prefab) == nullptr))
        {
            LogTerrainError(TreeOwnerID(m_Owner), "%s", TerrainMessages::kTreePrefabMissing);
            continue;
        }
        m_Prototypes[i].Set(prototype, prototype.bendFactor, m_NeedUpgradeScaledTreePrototypes);
    }
    NotifyTreeOwner(m_Owner, 8);
}

void TreeDatabase::RemoveTreePrototype(int index)
{
    (void)index;
    LogTerrainError(0, "%s", TerrainMessages::kOnlyImplementedInEditor);
}

bool TreeDatabase::NeedUpgradeScaledTreePrototypes() const
{
    if (!m_NeedUpgradeScaledTreePrototypes)
        return false;
    for (const TreePrototype& prototype : m_TreePrototypes)
    {
        if (prototype.prefab.instanceID == 0)
            continue;
        Object* object = Object::FindByInstanceID(prototype.prefab.instanceID);
        if (object == nullptr || !object->IsDerivedFrom(g_GameObjectClassRecord))
            continue;
        Component* component = static_cast<GameObject*>(object)->GetTransformComponent();
        if (component == nullptr)
            continue;
        const Vector3f s = static_cast<Transform*>(component)->GetLossyScale();
        const float distance = (1.0f - s.x) * (1.0f - s.x) + (1.0f - s.y) * (1.0f - s.y) + (1.0f - s.z) * (1.0f - s.z);
        if (!(distance <= 0.00001f * 0.00001f))
            return true;
    }
    return false;
}

