#include "Runtime/Sprites/SpriteRenderer.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Sprites/SpriteAnimationBinding.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CountedReferenceRun.h"

namespace
{
// A stored "PPtr<Sprite>": an instance id in memory, a file id and path id on disk.
struct SpriteRendererSpriteReference
{
    int32_t instanceID;
};

constexpr char kSpriteExternalAlphaKeyword[] = "ETC1_EXTERNAL_ALPHA";

// Registered once, at class initialisation.
FastPropertyName g_SpriteMainTexName;
FastPropertyName g_SpriteMainTexTexelSizeName;
FastPropertyName g_SpriteAlphaTexName;

void RegisterSpritePropertyNames()
{
    if (g_SpriteMainTexName.index == -1)
        g_SpriteMainTexName.Init("_MainTex");
    if (g_SpriteMainTexTexelSizeName.index == -1)
        g_SpriteMainTexTexelSizeName.Init("_MainTex_TexelSize");
    if (g_SpriteAlphaTexName.index == -1)
        g_SpriteAlphaTexName.Init("_AlphaTex");
}

constexpr uint32_t kSpriteTransformScaleBits = 7;
constexpr uint32_t kSpriteTransformNonUniformScale = 2;

Sprite* ResolveSprite(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_SpriteClassRecord) ? static_cast<Sprite*>(object) : nullptr;
}

// Whether every index names a vertex of the mesh and the indices form whole triangles.
bool IsSoundSpriteMesh(const SharedSpriteMeshData& mesh)
{
    if (mesh.indices.size() % 3 != 0)
        return false;
    const size_t vertexCount = mesh.vertices.size();
    for (uint16_t index : mesh.indices)
        if (index >= vertexCount)
            return false;
    return true;
}
} // namespace

template<>
struct SerializeTraits<SpriteRendererSpriteReference>
{
    static const char* GetTypeName() { return "PPtr<Sprite>"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(SpriteRendererSpriteReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

SpriteRenderer::SpriteRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeSprite), m_Color(1.0f, 1.0f, 1.0f, 1.0f)
{
    m_SpriteNode.renderer = this;
    m_RendererData.castShadows = 0;
    m_RendererData.receiveShadows = 0;
    m_RendererData.lightProbeUsage = 0;
    m_RendererData.reflectionProbeUsage = 0;
}

SpriteRenderer::~SpriteRenderer()
{
    SetCachedSprite(nullptr);
}

const ClassRecord* SpriteRenderer::GetClassRecord() const
{
    return &g_SpriteRendererClassRecord;
}

template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    SpriteRendererSpriteReference sprite = {m_Sprite};
    transfer.Transfer(sprite, "m_Sprite");
    if constexpr (TransferFunction::kIsReading)
        m_Sprite = sprite.instanceID;
    transfer.Transfer(m_Color, "m_Color");
    transfer.Align();
    transfer.Transfer(m_FlipX, "m_FlipX");
    transfer.Transfer(m_FlipY, "m_FlipY");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer);

void SetSpriteTextureProperties(ShaderPropertySheet& sheet, const SpriteRenderData& data)
{
    RegisterSpritePropertyNames();
    uint32_t textureID = 0;
    float texelSize[4] = {0, 0, 0, 0};
    if (const Texture2D* texture = ResolveSpriteTexture(data.texture))
    {
        textureID = texture->GetTextureID();
        const Vector2f texel = texture->GetTexelSize();
        texelSize[0] = texel.x;
        texelSize[1] = texel.y;
        texelSize[2] = static_cast<float>(texture->GetDataWidth());
        texelSize[3] = static_cast<float>(texture->GetDataHeight());
    }
    sheet.ReserveProperties(4);
    sheet.SetTextureWithDimension(g_SpriteMainTexName.index, textureID, kTexDim2D, 0);
    sheet.SetVector(g_SpriteMainTexTexelSizeName.index, texelSize);
    if (data.alphaTexture != 0)
        if (const Texture2D* alpha = ResolveSpriteTexture(data.alphaTexture))
            sheet.SetTextureWithDimension(g_SpriteAlphaTexName.index, alpha->GetTextureID(), kTexDim2D, 0);
}

void SpriteRenderer::UpdateSpriteMaterialState()
{
    const Sprite* sprite = ResolveSprite(m_Sprite);
    if (sprite == nullptr)
        return;
    const SpriteRenderData& data = sprite->GetRenderData();
    ShaderPropertySheet& sheet = GetOrCreateCustomProperties();
    SetSpriteTextureProperties(sheet, data);
    sheet.ComputeHash();
    const bool externalAlpha = ResolveSpriteTexture(data.alphaTexture) != nullptr;
    for (int index = 0; index < GetMaterialCount(); ++index)
    {
        const int32_t materialID = GetMaterial(index);
        if (materialID == 0)
            continue;
        Object* object = Object::FindByInstanceID(materialID);
        if (object == nullptr)
            object = ReadObjectByInstanceID(materialID);
        if (object == nullptr || !object->IsDerivedFrom(g_MaterialClassRecord))
            continue;
        Material* material = static_cast<Material*>(object);
        if (externalAlpha)
            material->EnableKeyword(kSpriteExternalAlphaKeyword);
        else
            material->DisableKeyword(kSpriteExternalAlphaKeyword);
    }
}

void SpriteRenderer::ResetMaterials()
{
    SetMaterialCount(1);
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    SetMaterialAt(settings != nullptr ? settings->GetSpritesDefaultMaterial(0) : 0, 0);
}

void SpriteRenderer::SerializeRemap(PPtrRemapper& transfer)
{
    Renderer::SerializeRemap(transfer);
    transfer.TransferReference(m_Sprite);
}

void SpriteRenderer::PrepareForDestruction()
{
    if (m_CachedSprite != nullptr)
        m_CachedSprite->UnlinkRenderer(m_SpriteNode);
    RemoveFromLODGroup();
}

void SpriteRenderer::AfterLoad(int32_t mode)
{
    Renderer::AfterLoad(mode);
    MarkBoundsDirty();
    UpdateSpriteMaterialState();
    RefreshCachedSprite();
}

void SpriteRenderer::UpdateTransformInfo()
{
    if (m_TransformDirty)
    {
        if (Transform* transform = GetRenderTransform())
        {
            transform->CopyLocalToWorldMatrix(m_RendererData.worldMatrix);
            m_RendererData.transformType =
                (static_cast<uint32_t>(transform->GetCombinedScaleFlags()) & ~kSpriteTransformScaleBits) |
                kSpriteTransformNonUniformScale;
        }
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    TransformBounds(m_RendererData.localAABB, m_RendererData.worldMatrix, m_RendererData.worldAABB);
}

void SpriteRenderer::UpdateLocalAABB()
{
    m_RendererData.localAABB = GetSpriteBounds();
}

void SpriteRenderer::SetSprite(int32_t spriteID)
{
    if (spriteID == m_Sprite)
        return;
    m_Sprite = spriteID;
    MarkBoundsDirty();
    UpdateSpriteMaterialState();
    RefreshCachedSprite();
}

void SpriteRenderer::RefreshCachedSprite()
{
    Sprite* sprite = ResolveSprite(m_Sprite);
    if (sprite == m_CachedSprite)
        return;
    SetCachedSprite(sprite);
    SetTransformDirty();
    MarkBoundsDirty();
}

void SpriteRenderer::SetCachedSprite(Sprite* sprite)
{
    // A sprite that was destroyed has already emptied its list and cleared the cache.
    if (m_CachedSprite != nullptr)
        m_CachedSprite->UnlinkRenderer(m_SpriteNode);
    m_CachedSprite = sprite;
    if (sprite != nullptr)
        sprite->LinkRenderer(m_SpriteNode);
}

AABB SpriteRenderer::GetSpriteBounds() const
{
    const Sprite* sprite = ResolveSprite(m_Sprite);
    if (sprite == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return sprite->GetBounds(Vector2f(0, 0), m_FlipX, m_FlipY);
}

SharedSpriteMeshData* SpriteRenderer::AcquireSpriteMesh(CountedReferenceTakeRun<SharedSpriteMeshData>* run)
{
    if (m_CachedSprite == nullptr)
        return nullptr;
    SpriteRenderData& data = m_CachedSprite->GetRenderData();
    if (data.mesh == nullptr)
        data.mesh = SharedSpriteMeshData::Create();
    SharedSpriteMeshData* mesh = data.mesh;
    if (mesh == nullptr || mesh->vertices.empty() || mesh->indices.empty())
        return nullptr;
    // A loaded mesh is not checked on load: an index past its vertices would read past the array.
    if (mesh != m_CheckedMesh || mesh->GetChangeCount() != m_CheckedMeshChanges)
    {
        m_CheckedMesh = mesh;
        m_CheckedMeshChanges = mesh->GetChangeCount();
        m_CheckedMeshSound = IsSoundSpriteMesh(*mesh);
    }
    if (!m_CheckedMeshSound)
        return nullptr;
    if (run != nullptr)
        return run->Take(mesh);
    mesh->AddRef();
    return mesh;
}
