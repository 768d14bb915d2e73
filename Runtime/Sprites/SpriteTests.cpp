#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Sprites/SpriteBatching.h"
#include "Runtime/Sprites/SpriteRenderNodes.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"

#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"

#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace
{
SharedSpriteMeshData* NewTriangleMesh()
{
    SharedSpriteMeshData* mesh = SharedSpriteMeshData::Create();
    mesh->vertices.set_memory_label(kMemRenderer);
    mesh->vertices.reserve(8);
    for (int i = 0; i < 3; ++i)
        mesh->vertices.push_back({Vector3f(static_cast<float>(i), 0.0f, 0.0f), Vector2f(0.5f, 0.5f)});
    mesh->indices = {0, 1, 2};
    return mesh;
}

void ReplaceMesh(SpriteRenderData& data, SharedSpriteMeshData* mesh)
{
    if (data.mesh != nullptr)
        data.mesh->Release();
    data.mesh = mesh;
}
}

class SpriteRendererTest : public RendererTest
{
protected:
    SpriteRenderer* NewSpriteRenderer(const char* name, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        Transform* transform = TransformTestFixtures::NewTransform(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), scale);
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

TEST(SpriteRenderData, EditingASharedMeshCopiesItAndLeavesTheOtherSpriteAsItWas)
{
    SpriteRenderData first;
    ReplaceMesh(first, NewTriangleMesh());
    SpriteRenderData second(first);
    ASSERT_EQ(first.mesh, second.mesh);
    ASSERT_EQ(first.mesh->GetRefCount(), 2);

    first.UnshareMesh();
    ASSERT_NE(first.mesh, second.mesh);
    first.mesh->vertices[1].pos.x = 42.0f;
    EXPECT_EQ(second.mesh->vertices[1].pos.x, 1.0f);
    EXPECT_EQ(first.mesh->GetRefCount(), 1);
    EXPECT_EQ(second.mesh->GetRefCount(), 1);
    // The copy is exactly as large as the data and keeps the arrays' labels.
    EXPECT_EQ(first.mesh->vertices.capacity(), 3u);
    EXPECT_EQ(first.mesh->vertices.get_memory_label(), kMemRenderer);
    EXPECT_EQ(first.mesh->indices.size(), 3u);
    EXPECT_EQ(first.mesh->indices[2], 2);

    // Geometry of one owner is edited in place.
    SharedSpriteMeshData* own = first.mesh;
    first.UnshareMesh();
    EXPECT_EQ(first.mesh, own);

    // Assignment shares again and lets the replaced block go.
    second = first;
    EXPECT_EQ(second.mesh, first.mesh);
    EXPECT_EQ(first.mesh->GetRefCount(), 2);
}

TEST_F(SpriteRendererTest, DestroyingASpriteClearsEveryRenderersCacheAndEmptiesItsList)
{
    Sprite* sprite = TransformTestFixtures::NewObject<Sprite>();
    ReplaceMesh(sprite->GetRenderData(), NewTriangleMesh());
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

namespace
{
// A 100 x 50 sprite at 100 pixels per unit around its centre, with a quad of four vertices.
Sprite* NewQuadSprite()
{
    Sprite* sprite = TransformTestFixtures::NewObject<Sprite>();
    sprite->SetRect(Rectf(0, 0, 100, 50));
    sprite->SetPivot(Vector2f(0.5f, 0.5f));
    sprite->GetRenderData().GenerateQuadMesh(sprite->GetRect(), sprite->GetOffset(), 100.0f);
    return sprite;
}
} // namespace

// The texture layer's reload of every texture, and a new number of skipped mip levels with its
// reload, leave every loaded sprite's texture coordinates to be computed again.
TEST_F(SpriteRendererTest, ReloadingAllTexturesMarksEverySpritesTextureCoordinatesDirty)
{
    Sprite* first = NewQuadSprite();
    Sprite* second = NewQuadSprite();
    const auto clean = [&] {
        for (Sprite* sprite : {first, second})
            sprite->GetRenderData().uvsDirty = false;
    };
    clean();
    Texture::ReloadAllTextures(false, false, false);
    EXPECT_TRUE(first->GetRenderData().GetUVsDirty());
    EXPECT_TRUE(second->GetRenderData().GetUVsDirty());

    clean();
    const int32_t limit = Texture::GetMasterTextureLimit();
    Texture::SetMasterTextureLimit(limit + 1, false);
    EXPECT_FALSE(first->GetRenderData().GetUVsDirty()) << "nothing was uploaded again";
    Texture::SetMasterTextureLimit(limit, true);
    EXPECT_TRUE(first->GetRenderData().GetUVsDirty());
    EXPECT_TRUE(second->GetRenderData().GetUVsDirty());
    for (Sprite* sprite : {first, second})
        DestroyObjectWithRules(sprite, false);
}

TEST_F(SpriteRendererTest, ANewRendererShowsNothingUntintedUnflippedWithoutShadowsOrProbes)
{
    SpriteRenderer* renderer = NewSpriteRenderer("A");
    EXPECT_EQ(0, renderer->GetSprite());
    EXPECT_EQ(ColorRGBA(1, 1, 1, 1), renderer->GetColor());
    EXPECT_FALSE(renderer->GetFlipX());
    EXPECT_FALSE(renderer->GetFlipY());
    const RendererBlock& data = renderer->GetRendererData();
    EXPECT_EQ(0, data.castShadows);
    EXPECT_EQ(0, data.receiveShadows);
    EXPECT_EQ(0, data.lightProbeUsage);
    EXPECT_EQ(0, data.reflectionProbeUsage);
    EXPECT_EQ(nullptr, renderer->AcquireSpriteMesh());
    const AABB bounds = renderer->GetSpriteBounds();
    EXPECT_EQ(Vector3f(0, 0, 0), bounds.m_Extent);
}

TEST_F(SpriteRendererTest, SettingASpriteLinksCachesAndDirtiesOnlyWhenItChanges)
{
    Sprite* sprite = NewQuadSprite();
    SpriteRenderer* renderer = NewSpriteRenderer("A");
    renderer->RefreshTransformInfoIfDirty();
    renderer->SetSprite(sprite->GetInstanceID());
    EXPECT_EQ(sprite, renderer->GetCachedSprite());
    ASSERT_NE(nullptr, sprite->GetFirstRenderer());
    EXPECT_EQ(renderer, sprite->GetFirstRenderer()->renderer);
    EXPECT_TRUE(renderer->HasDirtyTransformInfo());
    renderer->RefreshTransformInfoIfDirty();
    renderer->SetSprite(sprite->GetInstanceID());
    EXPECT_FALSE(renderer->HasDirtyTransformInfo());

    // Flipped along x, the centred sprite keeps its box.
    renderer->SetFlipX(true);
    const AABB bounds = renderer->GetSpriteBounds();
    EXPECT_NEAR(0.0f, bounds.m_Center.x, 1e-6f);
    EXPECT_NEAR(0.5f, bounds.m_Extent.x, 1e-6f);
    EXPECT_NEAR(0.25f, bounds.m_Extent.y, 1e-6f);
    EXPECT_NEAR(0.1f, bounds.m_Extent.z, 1e-6f);

    renderer->SetSprite(0);
    EXPECT_EQ(nullptr, renderer->GetCachedSprite());
    EXPECT_EQ(nullptr, sprite->GetFirstRenderer());
    EXPECT_TRUE(renderer->HasDirtyTransformInfo());
    DestroyObjectWithRules(sprite, false);
}

TEST_F(SpriteRendererTest, AMeshIsHandedOutOnlyWhenItsIndicesFormTrianglesOfItsVertices)
{
    Sprite* sprite = NewQuadSprite();
    SpriteRenderer* renderer = NewSpriteRenderer("A");
    renderer->SetSprite(sprite->GetInstanceID());
    SharedSpriteMeshData* mesh = renderer->AcquireSpriteMesh();
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(2, mesh->GetRefCount());
    mesh->Release();

    // As a loaded file could hold them: no triangle multiple, then an index past the vertices.
    const uint16_t four[4] = {0, 1, 2, 3};
    const uint16_t pastEnd[3] = {0, 1, 4};
    const uint16_t sound[3] = {0, 1, 3};
    for (const auto& [indices, count, expectSound] :
         {std::make_tuple(four, 4u, false), std::make_tuple(pastEnd, 3u, false), std::make_tuple(sound, 3u, true)})
    {
        sprite->GetRenderData().SetIndices(indices, count);
        SharedSpriteMeshData* acquired = renderer->AcquireSpriteMesh();
        EXPECT_EQ(expectSound, acquired != nullptr) << count;
        if (acquired != nullptr)
            acquired->Release();
    }
    sprite->GetRenderData().SetVertices(nullptr, 0);
    EXPECT_EQ(nullptr, renderer->AcquireSpriteMesh());
    renderer->SetSprite(0);
    DestroyObjectWithRules(sprite, false);
}

namespace
{
const bool g_SpriteTestGraphicsSettingsClass = AddCoreClassHookInstallerForTests(&GraphicsSettings::InstallClassHooks);

Material* NewSpriteTestMaterial()
{
    Material* material = static_cast<Material*>(
        Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    material->ResetToDefaults();
    material->AfterLoad(kAfterLoadCreatedByCode);
    return material;
}

Texture2D* NewSpriteTestTexture(int width, int height)
{
    Texture2D* texture = TextureTestFixtures::NewTexture2D();
    EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
    return texture;
}

const ShaderPropertyTextureValue* FindSheetTexture(const ShaderPropertySheet& sheet, const char* name)
{
    FastPropertyName property;
    property.Init(name);
    const int index = sheet.Find(kShaderPropertyTexture, property.index);
    return index < 0 ? nullptr : reinterpret_cast<const ShaderPropertyTextureValue*>(sheet.GetValueAddress(index));
}

std::vector<float> FindSheetVector(const ShaderPropertySheet& sheet, const char* name)
{
    FastPropertyName property;
    property.Init(name);
    const int index = sheet.Find(kShaderPropertyVector, property.index);
    if (index < 0)
        return {};
    float value[4];
    sheet.GetVectorAt(index, value);
    return {value[0], value[1], value[2], value[3]};
}
} // namespace

TEST_F(SpriteRendererTest, TheResetLeavesOneMaterialTheDefaultSpriteMaterialOfTheSettings)
{
    Object* previous = GetGlobalManagerOrNull(kGraphicsSettingsSlot);
    GraphicsSettings* settings = static_cast<GraphicsSettings*>(
        Object::CreateByFactory(&g_GraphicsSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, settings);
    Material* material = NewSpriteTestMaterial();
    settings->SetSpritesDefaultMaterial(material->GetInstanceID());
    SetGlobalManager(kGraphicsSettingsSlot, settings);

    SpriteRenderer* renderer = NewSpriteRenderer("A");
    const int32_t two[] = {7, 8};
    renderer->SetMaterialArray(two, 2);
    renderer->ResetToDefaults();
    renderer->PostReset();
    ASSERT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(material->GetInstanceID(), renderer->GetMaterial(0));

    // Without settings the one slot is empty.
    SetGlobalManager(kGraphicsSettingsSlot, nullptr);
    renderer->PostReset();
    ASSERT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(0, renderer->GetMaterial(0));

    SetGlobalManager(kGraphicsSettingsSlot, previous);
    DestroyObjectWithRules(settings, false);
    DestroyObjectWithRules(material, false);
}

TEST_F(SpriteRendererTest, TheSpritesTexturesFillTheSheetAndItsAlphaTextureSetsTheKeywordOnSharedMaterials)
{
    Texture2D* texture = NewSpriteTestTexture(64, 32);
    Texture2D* alpha = NewSpriteTestTexture(64, 32);
    Material* material = NewSpriteTestMaterial();
    Sprite* withAlpha = NewQuadSprite();
    withAlpha->GetRenderData().texture = texture->GetInstanceID();
    withAlpha->GetRenderData().alphaTexture = alpha->GetInstanceID();
    // Neither texture resolves.
    Sprite* plain = NewQuadSprite();
    plain->GetRenderData().texture = 999999;
    plain->GetRenderData().alphaTexture = 999998;

    SpriteRenderer* renderer = NewSpriteRenderer("A");
    SpriteRenderer* other = NewSpriteRenderer("B");
    // An empty slot and one naming nothing are skipped.
    const int32_t materials[] = {0, 999997, material->GetInstanceID()};
    renderer->SetMaterialArray(materials, 3);
    other->SetMaterialArray(&materials[2], 1);

    renderer->SetSprite(withAlpha->GetInstanceID());
    const ShaderPropertySheet* sheet = renderer->GetCustomProperties();
    ASSERT_NE(nullptr, sheet);
    const ShaderPropertyTextureValue* mainTex = FindSheetTexture(*sheet, "_MainTex");
    ASSERT_NE(nullptr, mainTex);
    EXPECT_NE(0u, texture->GetTextureID());
    EXPECT_EQ(texture->GetTextureID(), mainTex->textureID);
    EXPECT_EQ(kTexDim2D, mainTex->textureDimension);
    EXPECT_EQ((std::vector<float>{1.0f / 64, 1.0f / 32, 64, 32}), FindSheetVector(*sheet, "_MainTex_TexelSize"));
    const ShaderPropertyTextureValue* alphaTex = FindSheetTexture(*sheet, "_AlphaTex");
    ASSERT_NE(nullptr, alphaTex);
    EXPECT_EQ(alpha->GetTextureID(), alphaTex->textureID);
    EXPECT_TRUE(material->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));
    const uint32_t hashWithAlpha = sheet->GetHash();

    // Another renderer showing a sprite without a usable alpha texture turns the keyword off on the
    // shared material, so for the first renderer too.
    other->SetSprite(plain->GetInstanceID());
    EXPECT_FALSE(material->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));

    renderer->SetSprite(plain->GetInstanceID());
    sheet = renderer->GetCustomProperties();
    EXPECT_EQ(0u, FindSheetTexture(*sheet, "_MainTex")->textureID);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), FindSheetVector(*sheet, "_MainTex_TexelSize"));
    // The previous alpha texture stays; the keyword is what turns it off.
    EXPECT_EQ(alpha->GetTextureID(), FindSheetTexture(*sheet, "_AlphaTex")->textureID);
    EXPECT_NE(hashWithAlpha, sheet->GetHash());

    // No sprite: the sheet and the keyword keep their state.
    renderer->SetSprite(withAlpha->GetInstanceID());
    EXPECT_TRUE(material->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));
    renderer->SetSprite(0);
    EXPECT_EQ(texture->GetTextureID(), FindSheetTexture(*renderer->GetCustomProperties(), "_MainTex")->textureID);
    EXPECT_TRUE(material->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));

    DestroyObjectWithRules(withAlpha, false);
    DestroyObjectWithRules(plain, false);
    DestroyObjectWithRules(material, false);
    DestroyObjectWithRules(texture, false);
    DestroyObjectWithRules(alpha, false);
}

TEST_F(SpriteRendererTest, AMirroringScaleStillGivesTheNonUniformTransformType)
{
    Sprite* sprite = NewQuadSprite();
    SpriteRenderer* renderer = NewSpriteRenderer("A", Vector3f(-1, 1, 1));
    renderer->SetSprite(sprite->GetInstanceID());
    renderer->SetTransformDirty();
    renderer->UpdateTransformInfo();
    EXPECT_EQ(2u, renderer->GetRendererData().transformType & 7u);
    EXPECT_NEAR(0.5f, renderer->GetRendererData().worldAABB.m_Extent.x, 1e-6f);
    renderer->SetSprite(0);
    DestroyObjectWithRules(sprite, false);
}

TEST_F(SpriteRendererTest, TheStreamEndsWithTheColourAndTheTwoFlipsPadded)
{
    SpriteRenderer* renderer = NewSpriteRenderer("A");
    renderer->SetColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    renderer->SetFlipX(true);
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    renderer->SerializeWrite(writer);
    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    ASSERT_GE(bytes.size(), 20u);
    const uint8_t* tail = bytes.data() + bytes.size() - 20;
    float colour[4];
    memcpy(colour, tail, sizeof(colour));
    EXPECT_EQ(0.25f, colour[0]);
    EXPECT_EQ(1.0f, colour[3]);
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0}), std::vector<uint8_t>(tail + 16, tail + 20));
}

namespace
{
// A fill job over the renderers in order, made by hand.
struct SpriteFillJob
{
    std::vector<SceneNode> sceneNodes;
    std::vector<int32_t> visible;
    std::vector<RenderNode> nodes;
    RenderNodeFillJobData data;

    SpriteFillJob(const std::vector<RendererBase*>& renderers, RenderNodeQueue& queue)
    {
        for (RendererBase* renderer : renderers)
        {
            SceneNode node = {};
            node.renderer = renderer;
            sceneNodes.push_back(node);
            visible.push_back(static_cast<int32_t>(visible.size()));
        }
        nodes.resize(renderers.size() + 1);
        data.nodes = nodes.data();
        data.nodeWriteIndex = 0;
        data.currentListIndex = 1;
        data.currentItemIndex = 0;
        data.endItemIndex = static_cast<int32_t>(visible.size());
        data.visibleIndices = visible.data();
        data.visibleCount = static_cast<int32_t>(visible.size());
        data.sceneNodes = sceneNodes.data();
        data.scratch = queue.GetScratch();
        data.deferred = dynamic_array<RenderNodeDeferredItem>(kMemTempJobAlloc);
    }
};

const SpriteNodeData& PayloadOf(const RenderNode& node)
{
    return *reinterpret_cast<const SpriteNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
}
} // namespace

TEST_F(SpriteRendererTest, WorkersFillCurrentRenderersAndLeaveDirtyOnesToTheMainThread)
{
    Sprite* sprite = NewQuadSprite();
    sprite->GetRenderData().uvsDirty = false;
    SpriteRenderer* current = NewSpriteRenderer("current");
    SpriteRenderer* moved = NewSpriteRenderer("moved");
    SpriteRenderer* empty = NewSpriteRenderer("empty");
    for (SpriteRenderer* renderer : {current, moved})
        renderer->SetSprite(sprite->GetInstanceID());
    current->SetFlipY(true);
    current->SetColor(ColorRGBA(1, 0, 0, 1));
    for (SpriteRenderer* renderer : {current, moved, empty})
        renderer->RefreshTransformInfoIfDirty();
    moved->SetTransformDirty();

    RenderNodeQueue queue(kMemTest);
    SpriteFillJob job({current, moved, empty}, queue);
    SpriteRenderer::PrepareRenderNodesJob(job.data);
    ASSERT_EQ(1, job.data.nodeWriteIndex);
    ASSERT_EQ(1u, job.data.deferred.size());
    EXPECT_EQ(1, job.data.deferred[0].itemIndex);
    const RenderNode& node = job.nodes[0];
    EXPECT_EQ(1u, node.kindWords[kRenderNodeBatchFlagsKindWord]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&DrawSpriteNodeBatch), node.kindWords[kRenderNodeBatchDrawKindWord]);
    EXPECT_EQ(sprite->GetRenderData().mesh, PayloadOf(node).mesh);
    EXPECT_TRUE(PayloadOf(node).flipY);
    EXPECT_EQ(ColorRGBA(1, 0, 0, 1), PayloadOf(node).color);
    EXPECT_EQ(2, sprite->GetRenderData().mesh->GetRefCount());

    // The main thread refreshes the dirty renderer and writes its node.
    job.data.currentItemIndex = job.data.deferred[0].itemIndex;
    job.data.endItemIndex = job.data.currentItemIndex + 1;
    SpriteRenderer::PrepareRenderNodes(queue, job.data);
    EXPECT_EQ(2, job.data.nodeWriteIndex);
    EXPECT_FALSE(moved->HasDirtyTransformInfo());
    EXPECT_EQ(3, sprite->GetRenderData().mesh->GetRefCount());

    // Texture coordinates waiting for a computation also defer.
    sprite->GetRenderData().SetUVsDirty();
    SpriteFillJob later({current}, queue);
    SpriteRenderer::PrepareRenderNodesJob(later.data);
    EXPECT_EQ(0, later.data.nodeWriteIndex);
    EXPECT_EQ(1u, later.data.deferred.size());

    // A run of renderers of one sprite and one material: each node holds a reference of its own.
    sprite->GetRenderData().uvsDirty = false;
    const int before = sprite->GetRenderData().mesh->GetRefCount();
    SpriteFillJob run({current, moved, current}, queue);
    SpriteRenderer::PrepareRenderNodesJob(run.data);
    ASSERT_EQ(3, run.data.nodeWriteIndex);
    EXPECT_EQ(before + 3, sprite->GetRenderData().mesh->GetRefCount());
    // The nodes' references go back as the queue's release would give them.
    for (const SpriteFillJob* filled : {&run, &job})
        for (int n = 0; n < filled->data.nodeWriteIndex; ++n)
        {
            const RenderNode& node = filled->nodes[static_cast<size_t>(n)];
            PayloadOf(node).mesh->Release();
            if (node.block.customProperties != nullptr)
                node.block.customProperties->Release();
        }
    for (SpriteRenderer* renderer : {current, moved})
        renderer->SetSprite(0);
    DestroyObjectWithRules(sprite, false);
}

TEST_F(SpriteRendererTest, ASingleNodeIsNeverBatchedAndTwoMaterialsWarnInstead)
{
    Sprite* sprite = NewQuadSprite();
    SpriteRenderer* renderer = NewSpriteRenderer("Hero");
    RenderNodeQueue queue(kMemTest);
    RenderNodeRequest request = {renderer, 0.0f, queue.AddNode(), &queue.GetScratch()};
    EXPECT_EQ(-1, renderer->AddAsRenderNode(queue, request)) << "no sprite";

    renderer->SetSprite(sprite->GetInstanceID());
    renderer->SetMaterialCount(1);
    const int index = renderer->AddAsRenderNode(queue, request);
    ASSERT_GE(index, 0);
    EXPECT_EQ(0u, queue.GetNode(index).kindWords[kRenderNodeBatchFlagsKindWord]);
    EXPECT_EQ(sprite->GetRenderData().mesh, PayloadOf(queue.GetNode(index)).mesh);

    renderer->SetMaterialCount(2);
    LogCapture log;
    request.nodeIndex = queue.AddNode();
    EXPECT_EQ(-1, renderer->AddAsRenderNode(queue, request));
    EXPECT_EQ(1, log.Count("Hero has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset "
                           "the SpriteRenderer's material list."));
    queue.ReleaseNodes();
    EXPECT_EQ(1, sprite->GetRenderData().mesh->GetRefCount());

    // The per-type preparation asks nothing of the count: one batchable node holding both
    // materials, which the render loop draws once each.
    Material* first = NewSpriteTestMaterial();
    Material* second = NewSpriteTestMaterial();
    const int32_t both[] = {first->GetInstanceID(), second->GetInstanceID()};
    renderer->SetMaterialArray(both, 2);
    renderer->RefreshTransformInfoIfDirty();
    RenderNodeQueue typeQueue(kMemTest);
    SpriteFillJob job({renderer}, typeQueue);
    SpriteRenderer::PrepareRenderNodes(typeQueue, job.data);
    ASSERT_EQ(1, job.data.nodeWriteIndex);
    const RenderNode& node = job.nodes[0];
    EXPECT_EQ(1u, node.kindWords[kRenderNodeBatchFlagsKindWord]);
    ASSERT_EQ(2, node.materialCount);
    ASSERT_NE(nullptr, node.materials[0].sharedMaterialData);
    ASSERT_NE(nullptr, node.materials[1].sharedMaterialData);
    EXPECT_EQ(first->GetSharedMaterialData(), node.materials[0].sharedMaterialData);
    EXPECT_EQ(second->GetSharedMaterialData(), node.materials[1].sharedMaterialData);
    for (int m = 0; m < node.materialCount; ++m)
        node.materials[m].sharedMaterialData->Release();
    PayloadOf(node).mesh->Release();
    if (node.block.customProperties != nullptr)
        node.block.customProperties->Release();
    renderer->SetSprite(0);
    DestroyObjectWithRules(sprite, false);
    DestroyObjectWithRules(first, false);
    DestroyObjectWithRules(second, false);
}
