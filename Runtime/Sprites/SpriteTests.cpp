#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteRenderer.h"

#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"

#include <gtest/gtest.h>

namespace
{
SpriteSharedGeometry* NewTriangleGeometry()
{
    SpriteSharedGeometry* geometry = SpriteSharedGeometry::Create();
    geometry->m_Vertices.set_memory_label(kMemRenderer);
    geometry->m_Vertices.reserve(8);
    for (int i = 0; i < 3; ++i)
        geometry->m_Vertices.push_back({Vector3f(static_cast<float>(i), 0.0f, 0.0f), Vector2f(0.5f, 0.5f)});
    geometry->m_Indices = {0, 1, 2};
    return geometry;
}
}

class SpriteRendererTest : public RendererTest
{
protected:
    SpriteRenderer* NewSpriteRenderer(const char* name)
    {
        Transform* transform = TransformTestFixtures::NewTransform(Vector3f(0, 0, 0));
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, name, true);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        SpriteRenderer* renderer = TransformTestFixtures::NewObject<SpriteRenderer>();
        gameObject->AppendComponentPair(*renderer);
        renderer->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        return renderer;
    }
};

namespace
{
struct RecordingFunctor : RemapFunctor
{
    std::vector<std::pair<int32_t, uint32_t>> seen;
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        seen.emplace_back(instanceID, metaFlags);
        return instanceID + 100;
    }
};
}

TEST(SpriteRenderData, EditingSharedGeometryCopiesItAndLeavesTheOtherSpriteAsItWas)
{
    SpriteRenderData first, second;
    first.geometry = NewTriangleGeometry();
    second.geometry = first.geometry;
    first.geometry->AddRef();
    ASSERT_EQ(first.geometry->GetRefCount(), 2);

    first.UnshareGeometry();
    ASSERT_NE(first.geometry, second.geometry);
    first.geometry->m_Vertices[1].position.x = 42.0f;
    EXPECT_EQ(second.geometry->m_Vertices[1].position.x, 1.0f);
    EXPECT_EQ(first.geometry->GetRefCount(), 1);
    EXPECT_EQ(second.geometry->GetRefCount(), 1);
    // The copy is exactly as large as the data and keeps the arrays' labels.
    EXPECT_EQ(first.geometry->m_Vertices.capacity(), 3u);
    EXPECT_EQ(first.geometry->m_Vertices.get_memory_label(), kMemRenderer);
    EXPECT_EQ(first.geometry->m_Indices.size(), 3u);
    EXPECT_EQ(first.geometry->m_Indices[2], 2);

    // Geometry of one owner is edited in place.
    SpriteSharedGeometry* own = first.geometry;
    first.UnshareGeometry();
    EXPECT_EQ(first.geometry, own);

    first.geometry->Release();
    second.geometry->Release();
}

TEST_F(SpriteRendererTest, DestroyingASpriteClearsEveryRenderersCacheAndEmptiesItsList)
{
    Sprite* sprite = TransformTestFixtures::NewObject<Sprite>();
    sprite->GetRenderData().geometry = NewTriangleGeometry();
    SpriteRenderer* a = NewSpriteRenderer("A");
    SpriteRenderer* b = NewSpriteRenderer("B");
    a->SetCachedSprite(sprite);
    b->SetCachedSprite(sprite);
    ASSERT_EQ(sprite->GetFirstRenderer()->renderer, a);
    ASSERT_EQ(sprite->GetFirstRenderer()->next->renderer, b);

    DestroyObjectWithRules(sprite, false);
    EXPECT_EQ(a->GetCachedSprite(), nullptr);
    EXPECT_EQ(b->GetCachedSprite(), nullptr);
    // The renderers outlive the sprite and are destroyed by the fixture without touching it.
}

TEST_F(SpriteRendererTest, ARendererMovingToAnotherSpriteLeavesTheFirstList)
{
    Sprite* first = TransformTestFixtures::NewObject<Sprite>();
    Sprite* second = TransformTestFixtures::NewObject<Sprite>();
    SpriteRenderer* a = NewSpriteRenderer("A");
    SpriteRenderer* b = NewSpriteRenderer("B");
    a->SetCachedSprite(first);
    b->SetCachedSprite(first);
    a->SetCachedSprite(second);
    ASSERT_NE(first->GetFirstRenderer(), nullptr);
    EXPECT_EQ(first->GetFirstRenderer()->renderer, b);
    EXPECT_EQ(first->GetFirstRenderer()->next, nullptr);
    EXPECT_EQ(second->GetFirstRenderer()->renderer, a);
    first->PrepareForDestruction();
    EXPECT_EQ(first->GetFirstRenderer(), nullptr);
    EXPECT_EQ(b->GetCachedSprite(), nullptr);
    EXPECT_EQ(a->GetCachedSprite(), second);
    a->SetCachedSprite(nullptr);
    EXPECT_EQ(second->GetFirstRenderer(), nullptr);
    DestroyObjectWithRules(first, false);
    DestroyObjectWithRules(second, false);
}

TEST(Sprite, RemapOffersTextureThenAlphaTextureAndWritesBackOnlyWhenAsked)
{
    Sprite* sprite = TransformTestFixtures::NewObject<Sprite>();
    sprite->GetRenderData().texture = 7;
    sprite->GetRenderData().alphaTexture = 9;
    for (bool writeBack : {false, true})
    {
        RecordingFunctor functor;
        PPtrRemapper remapper(0, writeBack);
        remapper.SetGenerateIDFunctor(&functor);
        remapper.PushMetaFlags(4);
        sprite->SerializeRemap(remapper);
        ASSERT_EQ(functor.seen.size(), 2u);
        EXPECT_EQ(functor.seen[0], std::make_pair(7, 4u));
        EXPECT_EQ(functor.seen[1], std::make_pair(9, 4u));
    }
    EXPECT_EQ(sprite->GetRenderData().texture, 107);
    EXPECT_EQ(sprite->GetRenderData().alphaTexture, 109);
    DestroyObjectWithRules(sprite, false);
}

TEST(Sprite, AReferenceReadOutsideAFileIsTheFirstFourBytesAndTakesTwelve)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    bytes = {0x2A, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0x11};
    {
        MemoryCacheReader cache(bytes);
        StreamedBinaryReader reader(0, kMemTest);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        int32_t id = 0;
        ReadTexture2DReference(reader, id);
        EXPECT_EQ(id, 0x2A);
        EXPECT_EQ(reader.GetCachedReader().GetPosition(), 12u);
        reader.GetCachedReader().End();
    }
    {
        MemoryCacheReader cache(bytes);
        StreamedBinaryReaderSwapped reader(0, kMemTest);
        reader.GetCachedReader().InitRead(cache, 4, 12);
        int32_t id = 0;
        ReadTexture2DReferenceSwapped(reader, id);
        EXPECT_EQ(id, 0x01020304);
        EXPECT_EQ(reader.GetCachedReader().GetPosition(), 16u);
        reader.GetCachedReader().End();
    }
}
