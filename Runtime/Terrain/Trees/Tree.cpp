#include "Runtime/Terrain/Trees/Tree.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageInterest.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/SceneCulling/LODGroup.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Effects/Billboard.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/TerrainObjectLookup.h"
#include "Runtime/Terrain/TerrainReferences.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/Transform/Transform.h"

#include <cstring>
#include <limits>

ClassRecord g_TreeClassRecord;

namespace
{
constexpr int32_t kTreeClassID = 193;
constexpr float kNoWindUpdate = -1.0f;

constinit FastPropertyName g_WindName;
constinit FastPropertyName g_WindQualityName;
constinit bool g_TreeWindNamesReady = false;

void InitTreeWindNames()
{
    if (g_TreeWindNamesReady)
        return;
    g_TreeWindNamesReady = true;
    g_WindName.Init("_Wind");
    g_WindQualityName.Init("_WindQuality");
}

void HandleWillRenderObject(Object* receiver, int, MessageData*)
{
    static_cast<Tree*>(receiver)->OnWillRenderObject();
}

Renderer* FirstRendererOf(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Renderer*>(gameObject->FindComponentOfType(g_RendererClassRecord)) : nullptr;
}

Tree* TreeOf(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Tree*>(gameObject->FindComponentOfType(g_TreeClassRecord)) : nullptr;
}

// "_WindEnabled", the first value of a wind sheet.
bool WindEnabledIn(const ShaderPropertySheet& sheet)
{
    return sheet.GetKindEnd(kShaderPropertyFloat) > sheet.GetKindBegin(kShaderPropertyFloat) &&
           sheet.GetFloatAt(sheet.GetKindBegin(kShaderPropertyFloat)) == 1.0f;
}

void SetWindWord(Renderer& billboard, const WindInstanceState& state)
{
    uint32_t word;
    static_assert(sizeof(word) == sizeof(state.values[1]), "the wind word carries the first clock's bits");
    std::memcpy(&word, &state.values[1], sizeof(word));
    static_cast<BillboardRenderer&>(billboard).SetWindWord(word);
}

// Calls visit with every renderer of the group, level by level, in the group's order.
template<class Visit>
void ForEachGroupRenderer(const LODGroup& group, Visit visit)
{
    for (int level = 0; level < group.GetLODCount(); ++level)
    {
        for (const LODRenderer& entry : group.GetLOD(level).renderers)
        {
            Renderer* renderer = ResolveTerrainReferenceAs<Renderer>(entry.renderer, g_RendererClassRecord);
            if (renderer != nullptr && !visit(*renderer))
                return;
        }
    }
}

// The first plain mesh renderer of the group on a tree with the asset: the group's wind owner.
Tree* FindGroupOwner(const LODGroup& group, int32_t asset)
{
    Tree* owner = nullptr;
    ForEachGroupRenderer(group, [&](Renderer& renderer) {
        if (renderer.GetClassRecord() != &g_MeshRendererClassRecord)
            return true;
        Tree* tree = TreeOf(renderer.GetGameObject());
        if (tree != nullptr && tree->m_SpeedTreeWindAsset == asset)
        {
            owner = tree;
            return false;
        }
        return true;
    });
    return owner;
}

// The box around every renderer of the group on a tree with the asset; the renderer's own box
// when there is none.
AABB GroupWindBounds(const LODGroup* group, int32_t asset, Renderer& renderer)
{
    if (group != nullptr)
    {
        const float inf = std::numeric_limits<float>::infinity();
        Vector3f low(inf, inf, inf);
        Vector3f high(-inf, -inf, -inf);
        ForEachGroupRenderer(*group, [&](Renderer& member) {
            const Tree* tree = TreeOf(member.GetGameObject());
            if (tree != nullptr && tree->m_SpeedTreeWindAsset == asset)
            {
                const AABB& box = member.GetWorldAABB();
                low = Vector3f(std::min(low.x, box.m_Center.x - box.m_Extent.x), std::min(low.y, box.m_Center.y - box.m_Extent.y),
                               std::min(low.z, box.m_Center.z - box.m_Extent.z));
                high = Vector3f(std::max(high.x, box.m_Center.x + box.m_Extent.x), std::max(high.y, box.m_Center.y + box.m_Extent.y),
                                std::max(high.z, box.m_Center.z + box.m_Extent.z));
            }
            return true;
        });
        const bool lowMoved = low.x != inf || low.y != inf || low.z != inf;
        const bool highMoved = high.x != -inf || high.y != -inf || high.z != -inf;
        if (lowMoved && highMoved)
            return AABB((low + high) * 0.5f, (high - low) * 0.5f);
    }
    return renderer.GetWorldAABB();
}
} // namespace

Tree::Tree(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_SpeedTreeWindAsset(0), lastWindUpdateTime(kNoWindUpdate), localWind(nullptr)
{
    ResetWindInstanceState(windState);
}

Tree::~Tree() = default;

const ClassRecord* Tree::GetClassRecord() const
{
    return &g_TreeClassRecord;
}

void Tree::RegisterClass(TypeRegistry& registry)
{
    if (registry.FindByID(kTreeClassID) != nullptr)
        return;
    ::RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<Tree>, "Tree", "", kTreeClassID,
                                                static_cast<int32_t>(sizeof(Tree)), kClassRecordUnnumbered, 0, false, true,
                                                false, false, false, &g_TreeClassRecord, &Tree::RegisterMessages, nullptr,
                                                nullptr});
}

void Tree::RegisterMessages()
{
    GetMessageTable().RegisterCallback(g_TreeClassRecord, kOnWillRenderObject, &HandleWillRenderObject, nullptr);
}

template<class TransferFunction>
void Tree::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    SpeedTreeWindAssetReference asset;
    asset.instanceID = m_SpeedTreeWindAsset;
    transfer.Transfer(asset, "m_SpeedTreeWindAsset");
    if constexpr (TransferFunction::kIsReading)
        m_SpeedTreeWindAsset = asset.instanceID;
}

IMPLEMENT_OBJECT_SERIALIZE(Tree);

void Tree::SerializeRemap(PPtrRemapper& transfer)
{
    Component::SerializeRemap(transfer);
    SpeedTreeWindAssetReference asset;
    asset.instanceID = m_SpeedTreeWindAsset;
    transfer.Transfer(asset, "m_SpeedTreeWindAsset");
    if (transfer.IsWritingBack())
        m_SpeedTreeWindAsset = asset.instanceID;
}

uint32_t Tree::GetMessageInterest() const
{
    return kInterestWillRenderObject;
}

SpeedTreeWindAsset* Tree::GetSpeedTreeWindAsset() const
{
    return ResolveTerrainReferenceAs<SpeedTreeWindAsset>(m_SpeedTreeWindAsset, g_SpeedTreeWindAssetClassRecord);
}

bool Tree::OnWillRenderObject()
{
    Renderer* renderer = FirstRendererOf(GetGameObject());
    if (renderer == nullptr)
        return false;
    bool enabled = false;
    if (SpeedTreeWindAsset* asset = GetSpeedTreeWindAsset())
        enabled = UpdateSpeedTreeWind(*asset);
    else
    {
        InitTreeWindNames();
        Vector4f wind = SumWindZoneForces(GetWindZoneList(), renderer->GetWorldAABB());
        ShaderPropertySheet& sheet = renderer->GetOrCreateCustomProperties();
        sheet.Clear(true);
        if (wind.x != 0.0f || wind.y != 0.0f || wind.z != 0.0f || wind.w != 0.0f)
        {
            // The tree's shader bends in its own space: a tree turned with the wind sees the same vector.
            const Transform* transform = static_cast<const Transform*>(GetGameObject()->GetTransformComponent());
            if (transform != nullptr)
            {
                const Vector3f local = transform->InverseTransformDirection(Vector3f(wind.x, wind.y, wind.z));
                wind = Vector4f(local.x, local.y, local.z, wind.w);
            }
        }
        const float value[4] = {wind.x, wind.y, wind.z, wind.w};
        sheet.SetVector(g_WindName.index, value);
        sheet.ComputeHash();
    }
    if (renderer->IsDerivedFrom(g_MeshRendererClassRecord))
        static_cast<MeshRenderer*>(renderer)->SetTreeWindActive(enabled);
    return enabled;
}

bool Tree::UpdateSpeedTreeWind(SpeedTreeWindAsset& asset)
{
    Renderer& renderer = *FirstRendererOf(GetGameObject());
    const bool billboard = renderer.GetClassRecord() == &g_BillboardRendererClassRecord;
    if (renderer.GetMaterialCount() < 1 || !MaterialTakesWind(renderer.GetMaterial(0)))
    {
        lastWindUpdateTime = kNoWindUpdate;
        renderer.ClearPropertyBlock();
        return false;
    }

    LODGroup* group = renderer.GetLODGroup();
    Tree* owner = this;
    if (group != nullptr)
    {
        if (Tree* first = FindGroupOwner(*group, m_SpeedTreeWindAsset))
            owner = first;
    }
    Renderer* ownerRenderer = owner == this ? &renderer : FirstRendererOf(owner->GetGameObject());
    if (ownerRenderer == nullptr)
        return false;

    const TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
    if (owner->lastWindUpdateTime != now)
    {
        const AABB bounds = GroupWindBounds(group, m_SpeedTreeWindAsset, renderer);
        SpeedTreeWindManager* manager = GetSpeedTreeWindManager();
        SpeedTreeWind* wind =
            manager != nullptr ? manager->GetWindForTree(&owner->windState, &owner->localWind, &bounds, &asset) : nullptr;
        ShaderPropertySheet& sheet = ownerRenderer->GetOrCreateCustomProperties();
        const bool reduced = billboard && owner == this;
        SetupWindProperties(sheet, reduced);
        FillWindProperties(sheet, reduced, wind, &owner->windState);
        owner->lastWindUpdateTime = now;
    }

    const ShaderPropertySheet* shared = ownerRenderer->GetCustomProperties();
    if (shared == nullptr)
        return false;
    if (owner != this)
    {
        if (renderer.GetClassRecord() != &g_MeshRendererClassRecord)
        {
            if (billboard)
            {
                ShaderPropertySheet& own = renderer.GetOrCreateCustomProperties();
                CopyReducedWindProperties(own, *shared);
                own.ComputeHash();
                SetWindWord(renderer, owner->windState);
            }
            return WindEnabledIn(*shared);
        }
        ShaderPropertySheet& own = renderer.GetOrCreateCustomProperties();
        if (&own != shared && own.GetHash() != shared->GetHash())
            own.CopyFrom(*shared);
    }
    if (billboard)
        SetWindWord(renderer, owner->windState);
    return WindEnabledIn(*shared);
}

void Tree::WillDestroyComponent()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr)
    {
        if (Component* mesh = gameObject->FindComponentOfType(g_MeshRendererClassRecord))
        {
            static_cast<MeshRenderer*>(mesh)->ClearPropertyBlock();
            static_cast<MeshRenderer*>(mesh)->SetTreeWindActive(false);
        }
    }
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->ReleaseLocalWind(localWind);
    localWind = nullptr;
}

bool MaterialTakesWind(int32_t materialID)
{
    const Material* material = ResolveTerrainReferenceAs<Material>(materialID, g_MaterialClassRecord);
    if (material == nullptr)
        return false;
    InitTreeWindNames();
    const float* quality = material->GetSavedProperties().m_Floats.Find(g_WindQualityName.index);
    return quality != nullptr && *quality != 0.0f;
}

bool FindTreeWindAsset(const GameObject& gameObject, int32_t& windAsset)
{
    const Tree* tree = TreeOf(&gameObject);
    if (tree == nullptr)
        return false;
    windAsset = tree->m_SpeedTreeWindAsset;
    return true;
}
