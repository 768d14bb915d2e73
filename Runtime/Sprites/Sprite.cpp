#include "Runtime/Sprites/Sprite.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Sprites/SpriteRenderer.h"

Sprite::Sprite(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Rect(0, 0, 0, 0), m_Offset(0, 0), m_Border(0, 0, 0, 0), m_Pivot(0, 0),
      m_PixelsToUnits(100.0f), m_Extrude(0), m_IsPolygon(false)
{
}

Sprite::~Sprite() = default;

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Sprite);

void Sprite::AfterLoad(int32_t)
{
    m_RD.UpdateUVsIfDirty(false, m_Pivot, m_Rect);
}

AABB Sprite::GetBounds(const Vector2f& offset, bool flipX, bool flipY) const
{
    const float ppu = m_PixelsToUnits;
    const float a = (m_Rect.width / ppu) * 0.5f;
    const float b = (m_Rect.height / ppu) * 0.5f;
    const float ox = m_Offset.x / ppu;
    const float oy = m_Offset.y / ppu;
    float left = -a - ox + offset.x;
    float right = a - ox + offset.x;
    float bottom = -b - oy + offset.y;
    float top = b - oy + offset.y;
    if (flipX)
    {
        const float oldLeft = left;
        left = -right;
        right = -oldLeft;
    }
    if (flipY)
    {
        const float oldBottom = bottom;
        bottom = -top;
        top = -oldBottom;
    }
    MinMaxAABB box;
    box.Encapsulate(Vector3f(left, bottom, -0.1f));
    box.Encapsulate(Vector3f(right, top, 0.1f));
    return AABB(box);
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& r = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    return Vector4f(o.x, o.y, m_Rect.width - (r.width + o.x), m_Rect.height - (o.y + r.height));
}

Vector4f Sprite::GetOuterUVs() const
{
    const Texture2D* texture = ResolveSpriteTexture(m_RD.texture);
    if (texture == nullptr)
        return Vector4f(0, 0, 1, 1);
    const Vector2f texel = texture->GetTexelSize();
    const Rectf& r = m_RD.textureRect;
    return Vector4f(r.x * texel.x, r.y * texel.y, (r.x + r.width) * texel.x, (r.y + r.height) * texel.y);
}

Vector4f Sprite::GetInnerUVs() const
{
    const Texture2D* texture = ResolveSpriteTexture(m_RD.texture);
    if (texture == nullptr)
        return Vector4f(0, 0, 1, 1);
    const Vector2f texel = texture->GetTexelSize();
    const Rectf& r = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const Vector4f padding = GetPadding();
    return Vector4f((m_Border.x + r.x - o.x) * texel.x, (m_Border.y + r.y - o.y) * texel.y,
                    (r.x + r.width - (m_Border.z - padding.z)) * texel.x,
                    (r.y + r.height - (m_Border.w - padding.w)) * texel.y);
}

void Sprite::ClearRendererCaches()
{
    for (SpriteRendererListNode* node = m_FirstRenderer; node != nullptr; node = node->next)
        node->renderer->ClearCachedSprite();
}

void InvalidateAllSpriteUVs()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    CollectObjectsOfType(&g_SpriteClassRecord, sprites, false);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->GetRenderData().SetUVsDirty();
}

void InstallSpritesClassHooks()
{
    InstallCoreClassHooks(g_SpriteClassRecord, CoreClassHooks{&ObjectFactory<Sprite>, nullptr, nullptr, nullptr});
    InstallCoreClassHooks(g_SpriteRendererClassRecord, CoreClassHooks{&ObjectFactory<SpriteRenderer>,
                                                                      &SpriteRenderer::InitializeClass, nullptr,
                                                                      &SpriteRenderer::CleanupClass});
    // Re-uploaded textures may come back at other device sizes.
    TextureReloadHooks reload = GetTextureReloadHooks();
    reload.refreshSpriteRenderData = &InvalidateAllSpriteUVs;
    SetTextureReloadHooks(reload);
}

const ClassRecord* Sprite::GetClassRecord() const
{
    return &g_SpriteClassRecord;
}

void Sprite::PrepareForDestruction()
{
    ClearRendererCaches();
    SpriteRendererListNode* node = m_FirstRenderer;
    while (node != nullptr)
    {
        SpriteRendererListNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    m_FirstRenderer = nullptr;
    m_LastRenderer = nullptr;
}

void Sprite::SerializeRemap(PPtrRemapper& transfer)
{
    NamedObject::SerializeRemap(transfer);
    RemapFunctor* functor = transfer.GetGenerateIDFunctor();
    if (functor == nullptr)
        return;
    for (int32_t* reference : {&m_RD.texture, &m_RD.alphaTexture})
    {
        const int32_t remapped = functor->GenerateInstanceID(*reference, transfer.GetMetaFlags());
        if (transfer.IsWritingBack())
            *reference = remapped;
    }
}

void Sprite::LinkRenderer(SpriteRendererListNode& node)
{
    node.previous = m_LastRenderer;
    node.next = nullptr;
    if (m_LastRenderer != nullptr)
        m_LastRenderer->next = &node;
    else
        m_FirstRenderer = &node;
    m_LastRenderer = &node;
}

void Sprite::UnlinkRenderer(SpriteRendererListNode& node)
{
    if (node.previous != nullptr)
        node.previous->next = node.next;
    else if (m_FirstRenderer == &node)
        m_FirstRenderer = node.next;
    else
        return;
    if (node.next != nullptr)
        node.next->previous = node.previous;
    else
        m_LastRenderer = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
}

void ReadTexture2DReference(StreamedBinaryReader& reader, int32_t& instanceID)
{
    reader.TransferReference(instanceID);
}

void ReadTexture2DReferenceSwapped(StreamedBinaryReaderSwapped& reader, int32_t& instanceID)
{
    reader.TransferReference(instanceID);
}
