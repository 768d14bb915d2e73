// The tree prototype records: what a prefab is drawn as, its measures and its material copies.
#include "Runtime/Terrain/Trees/TreeDatabase.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/SceneCulling/LODGroup.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/TerrainObjectLookup.h"
#include "Runtime/Terrain/TerrainShaderProperties.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <limits>

namespace
{
// Hidden, never saved, never unloaded as unused.
constexpr uint32_t kPrototypeMaterialHideFlags = 61;

bool ValidateTreeMaterials(const Renderer& renderer, const GameObject& prefab);
void WarnAboutTree(const GameObject& prefab, const char* format);
void DestroyMaterialByID(int32_t& instanceID);
Matrix4x4f LocalTRS(const Renderer& renderer);
} // namespace

TreeDatabase::Prototype::Prototype()
    : prefab(0), type(kTreeTypeNone), lodGroup(0), billboardRenderer(0), mesh(0), boundsCenter(0.0f, 0.0f, 0.0f),
      boundsExtent(0.0f, 0.0f, 0.0f), scale(1.0f, 1.0f, 1.0f), inverseAlphaCutoff(kMemDynamicArray),
      materials(kMemDynamicArray), materialColors(kMemDynamicArray), imposterMaterials(kMemDynamicArray), treeHeight(1.0f),
      treeVisibleHeight(1.0f), treeWidth(1.0f), treeAspectRatio(1.0f), bendFactor(0.0f)
{
}

bool TreeDatabase::Prototype::Set(const TreePrototype& prototype, float givenBendFactor, bool unitScale)
{
    type = kTreeTypeNone;
    prefab = prototype.prefab.instanceID;
    GameObject* gameObject = ResolveTerrainReferenceAs<GameObject>(prefab, g_GameObjectClassRecord);
    if (gameObject == nullptr)
        return false;
    MeshFilter* filter = static_cast<MeshFilter*>(gameObject->FindComponentOfType(g_MeshFilterClassRecord));
    Renderer* renderer = static_cast<Renderer*>(gameObject->FindComponentOfType(g_RendererClassRecord));
    LODGroup* group = static_cast<LODGroup*>(gameObject->FindComponentOfType(g_LODGroupClassRecord));

    if (group != nullptr)
    {
        int32_t billboard = 0;
        const int lodCount = group->GetLODCount();
        for (int level = 0; level < lodCount; ++level)
        {
            for (const LODRenderer& entry : group->GetLOD(level).renderers)
            {
                Object* object = ResolveTerrainReference(entry.renderer, g_RendererClassRecord);
                if (object != nullptr && object->IsDerivedFrom(g_MeshRendererClassRecord))
                {
                    if (!ValidateTreeMaterials(*static_cast<Renderer*>(object), *gameObject))
                        return false;
                }
                else if (object != nullptr && object->IsDerivedFrom(g_BillboardRendererClassRecord))
                {
                    if (level != lodCount - 1)
                    {
                        WarnAboutTree(*gameObject, TerrainMessages::kTreeBillboardNotLastLOD);
                        return false;
                    }
                    billboard = object->GetInstanceID();
                }
                else
                {
                    WarnAboutTree(*gameObject, TerrainMessages::kTreeLODRendererType);
                    return false;
                }
            }
        }
        MinMaxAABB box;
        group->CalculateLocalBounds(box);
        constexpr float kInfinity = std::numeric_limits<float>::infinity();
        const bool minUntouched = box.min.x == kInfinity && box.min.y == kInfinity && box.min.z == kInfinity;
        const bool maxUntouched = box.max.x == -kInfinity && box.max.y == -kInfinity && box.max.z == -kInfinity;
        if (minUntouched || maxUntouched)
        {
            WarnAboutTree(*gameObject, TerrainMessages::kTreeBoundsUndetermined);
            return false;
        }
        boundsCenter = (box.min + box.max) * 0.5f;
        boundsExtent = (box.max - box.min) * 0.5f;
        type = kTreeTypeLODGroup;
        lodGroup = group->GetInstanceID();
        billboardRenderer = billboard;
    }
    else
    {
        Mesh* treeMesh =
            filter != nullptr ? ResolveTerrainReferenceAs<Mesh>(filter->GetMeshReference(), g_MeshClassRecord) : nullptr;
        if (treeMesh == nullptr || renderer == nullptr)
        {
            WarnAboutTree(*gameObject, TerrainMessages::kTreeNoValidMeshRenderer);
            return false;
        }
        if (!ValidateTreeMaterials(*renderer, *gameObject))
            return false;
        type = kTreeTypeMesh;
        mesh = filter->GetMeshReference();
        const size_t slots = static_cast<size_t>(renderer->GetMaterialCount());
        inverseAlphaCutoff.resize(slots, 1.0f);
        materials.resize(slots, 0);
        materialColors.resize(slots, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        imposterMaterials.resize(slots, 0);
        for (size_t slot = 0; slot < slots; ++slot)
        {
            Material* material =
                ResolveTerrainReferenceAs<Material>(renderer->GetMaterial(static_cast<int>(slot)), g_MaterialClassRecord);
            if (!SetupImposterMaterial(static_cast<int>(slot), material))
                WarnAboutTree(*gameObject, TerrainMessages::kTreeNeedsSoftOcclusionShader);
        }
        const AABB& bounds = treeMesh->GetLocalAABB();
        boundsCenter = bounds.m_Center;
        boundsExtent = bounds.m_Extent;
        const Vector3f& c = boundsCenter;
        const Vector3f& e = boundsExtent;
        treeHeight = 2.0f * e.y;
        treeVisibleHeight = c.y + e.y;
        const float reachX = std::max(std::fabs(c.x + e.x), std::fabs(c.x - e.x));
        const float reachZ = std::max(std::fabs(c.z + e.z), std::fabs(c.z - e.z));
        treeWidth = 1.9f * std::max(reachX, reachZ);
        treeAspectRatio = treeWidth / treeHeight;
        bendFactor = givenBendFactor;
    }

    scale = Vector3f(1.0f, 1.0f, 1.0f);
    if (!unitScale)
    {
        Component* transform = gameObject->GetTransformComponent();
        if (transform != nullptr)
            scale = static_cast<Transform*>(transform)->GetLossyScale();
    }
    boundsCenter = Vector3f(boundsCenter.x * scale.x, boundsCenter.y * scale.y, boundsCenter.z * scale.z);
    boundsExtent = Vector3f(boundsExtent.x * scale.x, boundsExtent.y * scale.y, boundsExtent.z * scale.z);
    return true;
}

bool TreeDatabase::Prototype::SetupImposterMaterial(int slot, Material* material)
{
    if (slot < 0 || static_cast<size_t>(slot) >= materials.size() || material == nullptr)
        return true;
    using namespace TerrainShaderProperties;
    InitializeTerrainShaderProperties();
    materialColors[slot] = material->PropertySheetLookup(color.index) ? material->GetColor(color.index) : ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    inverseAlphaCutoff[slot] = 1.0f;
    if (material->PropertySheetLookup(cutoff.index))
        inverseAlphaCutoff[slot] = 0.5f / material->GetFloat(cutoff.index);

    DestroyMaterialByID(materials[slot]);
    Material* copy = Material::CreateMaterialCopy(*material, kPrototypeMaterialHideFlags);
    materials[slot] = copy != nullptr ? copy->GetInstanceID() : 0;
    DestroyMaterialByID(imposterMaterials[slot]);
    Material* imposter = Material::CreateMaterialCopy(*material, kPrototypeMaterialHideFlags);
    imposterMaterials[slot] = imposter != nullptr ? imposter->GetInstanceID() : 0;
    if (imposter == nullptr)
        return false;

    Shader* shader = imposter->GetShaderOrErrorShader();
    Shader* billboardShader = shader != nullptr ? shader->GetDependency("BillboardShader") : nullptr;
    if (billboardShader == nullptr)
        return false;
    imposter->SetShader(billboardShader);
    const ColorRGBA& tint = materialColors[slot];
    const float tintVector[4] = {tint.r, tint.g, tint.b, tint.a};
    imposter->SetVector(color.index, tintVector);
    imposter->SetFloat(halfOverCutoff.index, inverseAlphaCutoff[slot]);
    Matrix4x4f identity;
    identity.MakeIdentity();
    imposter->SetMatrix(terrainEngineBendTree.index, identity.m_Data);
    return true;
}

void TreeDatabase::Prototype::GetInstanceMatrix(Matrix4x4f& out, const Vector3f& position, const TreeInstance& instance) const
{
    if (type != kTreeTypeLODGroup)
    {
        GetInstanceMatrixNoRotation(out, position, instance);
        return;
    }
    const float half = instance.rotation * 0.5f;
    const Quaternionf rotation(0.0f, std::sin(half), 0.0f, std::cos(half));
    out.MakeTRS(position, rotation,
                Vector3f(scale.x * instance.widthScale, scale.y * instance.heightScale, scale.z * instance.widthScale));
}

void TreeDatabase::Prototype::GetInstanceMatrixNoRotation(Matrix4x4f& out, const Vector3f& position,
                                                           const TreeInstance& instance) const
{
    out.MakeTRS(position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
                Vector3f(scale.x * instance.widthScale, scale.y * instance.heightScale, scale.z * instance.widthScale));
}

void TreeDatabase::Prototype::GetMeshesAndMatrices(dynamic_array<std::pair<Mesh*, Matrix4x4f>>& out) const
{
    Matrix4x4f identity;
    identity.MakeIdentity();
    if (type == kTreeTypeMesh)
    {
        if (Mesh* treeMesh = ResolveTerrainReferenceAs<Mesh>(mesh, g_MeshClassRecord))
            out.push_back(std::make_pair(treeMesh, identity));
        return;
    }
    if (type != kTreeTypeLODGroup)
        return;
    LODGroup* group = ResolveTerrainReferenceAs<LODGroup>(lodGroup, g_LODGroupClassRecord);
    if (group == nullptr || group->GetLODCount() == 0)
        return;
    const bool hasBillboard = ResolveTerrainReference(billboardRenderer, g_BillboardRendererClassRecord) != nullptr;
    const int level = group->GetLODCount() - (hasBillboard ? 2 : 1);
    if (level < 0)
        return;
    for (const LODRenderer& entry : group->GetLOD(level).renderers)
    {
        MeshRenderer* renderer = ResolveTerrainReferenceAs<MeshRenderer>(entry.renderer, g_MeshRendererClassRecord);
        if (renderer == nullptr)
            continue;
        Mesh* rendererMesh = ResolveTerrainReferenceAs<Mesh>(renderer->GetCachedMeshReference(), g_MeshClassRecord);
        out.push_back(std::make_pair(rendererMesh, LocalTRS(*renderer)));
    }
}

void TreeDatabase::DestroyPrototypeMaterials()
{
    for (Prototype& record : m_Prototypes)
    {
        for (int32_t& material : record.imposterMaterials)
            DestroyMaterialByID(material);
        for (int32_t& material : record.materials)
            DestroyMaterialByID(material);
    }
}

namespace
{
bool ValidateTreeMaterials(const Renderer& renderer, const GameObject& prefab)
{
    const int slots = renderer.GetMaterialCount();
    if (slots == 0)
    {
        WarnAboutTree(prefab, TerrainMessages::kTreeHasNoMaterial);
        return false;
    }
    for (int slot = 0; slot < slots; ++slot)
    {
        if (ResolveTerrainReference(renderer.GetMaterial(slot), g_MaterialClassRecord) == nullptr)
        {
            WarnAboutTree(prefab, TerrainMessages::kTreeMaterialMissing);
            return false;
        }
    }
    return true;
}

void WarnAboutTree(const GameObject& prefab, const char* format)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    LogTerrainWarning(prefab.GetInstanceID(), format, prefab.GetName());
#pragma GCC diagnostic pop
}

// Only while the id still finds a material: the player's shutdown may have destroyed it first.
void DestroyMaterialByID(int32_t& instanceID)
{
    if (instanceID == 0)
        return;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object != nullptr && object->IsDerivedFrom(g_MaterialClassRecord))
        DestroyObjectNow(object);
    instanceID = 0;
}

Matrix4x4f LocalTRS(const Renderer& renderer)
{
    Matrix4x4f matrix;
    matrix.MakeIdentity();
    GameObject* gameObject = renderer.GetGameObject();
    Component* component = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    if (component != nullptr)
    {
        const Transform& transform = *static_cast<Transform*>(component);
        matrix.MakeTRS(transform.GetLocalPosition(), transform.GetLocalRotation(), transform.GetLocalScale());
    }
    return matrix;
}
} // namespace
