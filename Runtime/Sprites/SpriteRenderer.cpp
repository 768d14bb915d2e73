#include "Runtime/Sprites/SpriteRenderer.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"

SpriteRenderer::SpriteRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeSprite)
{
    m_SpriteNode.renderer = this;
}

SpriteRenderer::~SpriteRenderer()
{
    SetCachedSprite(nullptr);
}

const ClassRecord* SpriteRenderer::GetClassRecord() const
{
    return &g_SpriteRendererClassRecord;
}

void SpriteRenderer::UpdateLocalAABB()
{
    m_RendererData.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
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
