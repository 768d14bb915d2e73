#pragma once
// The SpriteRenderer component (class 212), least until the sprites subsystem lands: a renderer that
// caches the sprite it shows and sits in that sprite's renderer list. Main thread.

#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Sprites/Sprite.h"

class SpriteRenderer : public Renderer
{
public:
    SpriteRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    const ClassRecord* GetClassRecord() const override;
    void UpdateLocalAABB() override;

    // Caches the sprite and joins its renderer list, leaving the previous sprite's list.
    void SetCachedSprite(Sprite* sprite);
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    // The sprite is going away: forget it. Its list is emptied by the sprite itself.
    void ClearCachedSprite() { m_CachedSprite = nullptr; }

private:
    Sprite* m_CachedSprite = nullptr;
    SpriteRendererListNode m_SpriteNode;
};
