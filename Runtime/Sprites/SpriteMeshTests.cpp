#include "Runtime/Sprites/Polygon2D.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteOutline.h"

#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
const bool g_SpriteClassesForTests = AddCoreClassHookInstallerForTests(&InstallSpritesClassHooks);

const char kUnreadable[] =
    "Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?";
} // namespace

class SpriteMeshTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
    }

    Sprite* NewSprite()
    {
        Sprite* sprite = static_cast<Sprite*>(Object::CreateByFactory(&g_SpriteClassRecord, 0, kMemBaseObject,
                                                                      kCreateAndRegister));
        m_Objects.push_back(sprite);
        return sprite;
    }

    // A readable RGBA texture, opaque where inside(x, y) holds, transparent elsewhere.
    template<class Inside>
    Texture2D* NewTexture(int width, int height, Inside inside)
    {
        Texture2D* texture = TextureTestFixtures::NewTexture2D();
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
        std::vector<ColorRGBA32> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(inside(x, y) ? ColorRGBA32(255, 255, 0, 255) : ColorRGBA32(0, 0, 0, 0));
        texture->SetAllPixels32(0, pixels.data(), static_cast<int>(pixels.size()));
        return texture;
    }

    // 64 x 64, opaque inside an 8-pixel transparent margin.
    Texture2D* NewFramedTexture()
    {
        return NewTexture(64, 64, [](int x, int y) { return x >= 8 && x < 56 && y >= 8 && y < 56; });
    }

    static std::vector<Vector3f> Positions(Sprite& sprite)
    {
        std::vector<Vector3f> positions;
        for (const SpriteVertex& vertex : sprite.GetRenderData().mesh->vertices)
            positions.push_back(vertex.pos);
        return positions;
    }

    RecordingTextureDevice device;
    std::vector<Object*> m_Objects;
};

namespace
{
void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-6f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-6f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-6f) << what;
}
} // namespace

TEST_F(SpriteMeshTest, AFreshSpriteHasItsDefaults)
{
    Sprite* sprite = NewSprite();
    EXPECT_EQ(100.0f, sprite->GetPixelsToUnits());
    const SpriteRenderData& data = sprite->GetRenderData();
    EXPECT_EQ(Vector4f(1, 0, 1, 0), data.uvTransform);
    EXPECT_TRUE(data.GetUVsDirty());
    ASSERT_NE(nullptr, data.mesh);
    EXPECT_EQ(1, data.mesh->GetRefCount());
    EXPECT_TRUE(data.mesh->vertices.empty());
    EXPECT_EQ(Vector2f(0, 0), sprite->GetPivot());
}

TEST_F(SpriteMeshTest, BoundsFollowTheRectangleOffsetAndFlips)
{
    struct Case
    {
        Vector2f spriteOffset;
        Vector2f offset;
        bool flipX;
        bool flipY;
        Vector3f centre;
    };
    const Case cases[] = {
        {Vector2f(0, 0), Vector2f(0, 0), false, false, Vector3f(0, 0, 0)},
        {Vector2f(10, 0), Vector2f(0, 0), false, false, Vector3f(-0.1f, 0, 0)},
        {Vector2f(10, 0), Vector2f(0, 0), true, false, Vector3f(0.1f, 0, 0)},
        {Vector2f(0, 5), Vector2f(0, 0), false, true, Vector3f(0, 0.05f, 0)},
        {Vector2f(0, 0), Vector2f(1, 2), false, false, Vector3f(1, 2, 0)},
    };
    Sprite* sprite = NewSprite();
    sprite->SetRect(Rectf(0, 0, 100, 50));
    for (const Case& c : cases)
    {
        sprite->SetOffset(c.spriteOffset);
        const AABB bounds = sprite->GetBounds(c.offset, c.flipX, c.flipY);
        ExpectNear(c.centre, bounds.m_Center, "centre");
        ExpectNear(Vector3f(0.5f, 0.25f, 0.1f), bounds.m_Extent, "extent");
    }
    // A negative width still gives a positive extent.
    sprite->SetRect(Rectf(0, 0, -100, 50));
    sprite->SetOffset(Vector2f(0, 0));
    EXPECT_NEAR(0.5f, sprite->GetBounds().m_Extent.x, 1e-6f);
}

TEST_F(SpriteMeshTest, PaddingAndOuterAndInnerTextureCoordinates)
{
    Sprite* sprite = NewSprite();
    EXPECT_EQ(Vector4f(0, 0, 1, 1), sprite->GetOuterUVs());
    EXPECT_EQ(Vector4f(0, 0, 1, 1), sprite->GetInnerUVs());
    Texture2D* texture = NewFramedTexture();
    sprite->Initialize(*texture, Rectf(16, 8, 32, 48), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(0, 0, 0, 0), -1,
                       false, nullptr);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), sprite->GetPadding());
    const Vector4f outer = sprite->GetOuterUVs();
    EXPECT_EQ(Vector4f(0.25f, 0.125f, 0.75f, 0.875f), outer);
    EXPECT_EQ(outer, sprite->GetInnerUVs());
    // A border moves the inner rectangle in; a trimmed texture rectangle shows as padding.
    sprite->SetBorder(Vector4f(4, 8, 4, 8));
    EXPECT_EQ(Vector4f(20.0f / 64, 16.0f / 64, 44.0f / 64, 48.0f / 64), sprite->GetInnerUVs());
    SpriteRenderData& data = sprite->GetRenderData();
    data.textureRect = Rectf(18, 9, 28, 40);
    data.textureRectOffset = Vector2f(2, 1);
    EXPECT_EQ(Vector4f(2, 1, 2, 7), sprite->GetPadding());
}

TEST_F(SpriteMeshTest, TextureCoordinatesFollowThePackingRotation)
{
    Texture2D* texture = NewFramedTexture();
    struct Case
    {
        unsigned rotation;
        Vector2f uv;
    };
    // Position (0.16, -0.16) at 100 pixels per unit around the centre of the whole 64 x 64 texture:
    // u 0.75, v 0.25 unrotated.
    const Case cases[] = {
        {0, Vector2f(0.75f, 0.25f)}, {1, Vector2f(0.25f, 0.25f)}, {2, Vector2f(0.75f, 0.75f)},
        {3, Vector2f(0.25f, 0.75f)}, {4, Vector2f(0.25f, 0.75f)}, {7, Vector2f(9, 9)},
    };
    for (const Case& c : cases)
    {
        dynamic_array<SpriteVertex> vertices(kMemTest);
        vertices.push_back(SpriteVertex{Vector3f(0.16f, -0.16f, 0), Vector2f(9, 9)});
        CalculateSpriteUVs(vertices, *texture, Vector2f(0.5f, 0.5f), Rectf(0, 0, 64, 64),
                           Vector4f(100, 32, 100, 32), Rectf(0, 0, 64, 64), Vector2f(0, 0), c.rotation);
        EXPECT_NEAR(c.uv.x, vertices[0].uv.x, 1e-6f) << c.rotation;
        EXPECT_NEAR(c.uv.y, vertices[0].uv.y, 1e-6f) << c.rotation;
    }
}

TEST_F(SpriteMeshTest, SettingVerticesOnACopyLeavesTheOriginal)
{
    SpriteRenderData first;
    const SpriteVertex one = {Vector3f(1, 2, 0), Vector2f(0, 0)};
    first.SetVertices(&one, 1);
    SpriteRenderData copy(first);
    ASSERT_EQ(first.mesh, copy.mesh);
    const SpriteVertex two[2] = {{Vector3f(5, 5, 0), Vector2f(0, 0)}, {Vector3f(6, 6, 0), Vector2f(0, 0)}};
    copy.SetVertices(two, 2);
    EXPECT_NE(first.mesh, copy.mesh);
    ASSERT_EQ(1u, first.mesh->vertices.size());
    EXPECT_EQ(1.0f, first.mesh->vertices[0].pos.x);
    EXPECT_EQ(2u, copy.mesh->vertices.size());
    EXPECT_EQ(1, first.mesh->GetRefCount());
    EXPECT_EQ(1, copy.mesh->GetRefCount());
}

TEST_F(SpriteMeshTest, AQuadSpriteAroundItsCentreOrItsCornerAndASmallTightRequest)
{
    Texture2D* texture = NewFramedTexture();
    Sprite* centred = NewSprite();
    centred->Initialize(*texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(0, 0, 0, 0), -1,
                        false, nullptr);
    const SpriteRenderData& data = centred->GetRenderData();
    EXPECT_EQ(Vector2f(0, 0), centred->GetOffset());
    EXPECT_EQ(Vector4f(100, 32, 100, 32), data.uvTransform);
    const std::vector<Vector3f> expected = {Vector3f(-0.32f, 0.32f, 0), Vector3f(0.32f, 0.32f, 0),
                                            Vector3f(-0.32f, -0.32f, 0), Vector3f(0.32f, -0.32f, 0)};
    const std::vector<Vector3f> positions = Positions(*centred);
    ASSERT_EQ(4u, positions.size());
    for (size_t i = 0; i < 4; ++i)
        ExpectNear(expected[i], positions[i], "centred");
    const std::vector<uint16_t> indices(data.mesh->indices.begin(), data.mesh->indices.end());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), indices);
    EXPECT_EQ(Rectf(0, 0, 64, 64), data.textureRect);
    EXPECT_EQ(Vector2f(0, 0), data.textureRectOffset);
    EXPECT_FALSE(centred->HasTightMesh());
    EXPECT_TRUE(data.GetUVsDirty());
    centred->AfterLoad(kAfterLoadCreatedByCode);
    EXPECT_FALSE(data.GetUVsDirty());
    EXPECT_NEAR(0.0f, data.mesh->vertices[0].uv.x, 1e-6f);
    EXPECT_NEAR(1.0f, data.mesh->vertices[0].uv.y, 1e-6f);

    Sprite* cornered = NewSprite();
    cornered->Initialize(*texture, Rectf(0, 0, 64, 64), Vector2f(0, 0), 100.0f, 0, 0, Vector4f(0, 0, 0, 0), -1, false,
                         nullptr);
    EXPECT_EQ(Vector4f(100, 0, 100, 0), cornered->GetRenderData().uvTransform);
    const std::vector<Vector3f> moved = Positions(*cornered);
    for (size_t i = 0; i < 4; ++i)
        ExpectNear(expected[i] + Vector3f(0.32f, 0.32f, 0), moved[i], "cornered");

    // Too narrow for a tight mesh: the quad, yet the tight mesh type is reported.
    Sprite* narrow = NewSprite();
    narrow->Initialize(*texture, Rectf(0, 0, 31, 64), Vector2f(0.5f, 0.5f), 100.0f, 0, 1, Vector4f(0, 0, 0, 0), -1,
                       false, nullptr);
    EXPECT_EQ(4u, narrow->GetRenderData().mesh->vertices.size());
    EXPECT_TRUE(narrow->HasTightMesh());
}

TEST_F(SpriteMeshTest, ATightMeshCoversTheOpaquePixelsInsideTheRectangle)
{
    Texture2D* texture = NewFramedTexture();
    Sprite* sprite = NewSprite();
    sprite->Initialize(*texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0, 1, Vector4f(0, 0, 0, 0), -1,
                       false, nullptr);
    ASSERT_TRUE(sprite->HasTightMesh());
    const SpriteRenderData& data = sprite->GetRenderData();
    ASSERT_FALSE(data.mesh->indices.empty());
    EXPECT_EQ(0u, data.mesh->indices.size() % 3);
    float area = 0.0f;
    for (size_t t = 0; t < data.mesh->indices.size(); t += 3)
    {
        const Vector3f& a = data.mesh->vertices[data.mesh->indices[t]].pos;
        const Vector3f& b = data.mesh->vertices[data.mesh->indices[t + 1]].pos;
        const Vector3f& c = data.mesh->vertices[data.mesh->indices[t + 2]].pos;
        // Reversed from the tessellator's counter-clockwise triangles.
        const float doubled = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        EXPECT_LE(doubled, 0.0f);
        area -= doubled * 0.5f;
    }
    for (const SpriteVertex& vertex : data.mesh->vertices)
    {
        EXPECT_LE(std::fabs(vertex.pos.x), 0.32f + 1e-6f);
        EXPECT_LE(std::fabs(vertex.pos.y), 0.32f + 1e-6f);
    }
    // At least the 48 x 48 opaque pixels, less than the whole rectangle.
    EXPECT_GE(area, 0.48f * 0.48f - 1e-4f);
    EXPECT_LT(area, 0.64f * 0.64f);
    EXPECT_LE(data.textureRect.x, 8.0f);
    EXPECT_GE(data.textureRect.x + data.textureRect.width, 56.0f);
    EXPECT_GT(data.textureRect.x, 0.0f);
    EXPECT_EQ(data.textureRectOffset, Vector2f(data.textureRect.x, data.textureRect.y));
}

TEST_F(SpriteMeshTest, OverrideGeometryRefusesBadGeometryInCheckOrderAndAcceptsTheRectanglesCorner)
{
    Texture2D* texture = NewFramedTexture();
    Sprite* sprite = NewSprite();
    sprite->Initialize(*texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0, 1, Vector4f(0, 0, 0, 0), -1,
                       false, nullptr);
    const size_t vertexCount = sprite->GetRenderData().mesh->vertices.size();
    std::vector<Vector2f> many(65536, Vector2f(1, 1));
    const std::vector<Vector2f> three = {Vector2f(0, 0), Vector2f(64, 0), Vector2f(64, 64)};
    const std::vector<Vector2f> outside = {Vector2f(0, 0), Vector2f(64.001f, 0), Vector2f(64, 64)};
    const std::vector<uint16_t> triangle = {0, 1, 2};
    const std::vector<uint16_t> four = {0, 1, 2, 0};
    const std::vector<uint16_t> pastEnd = {0, 1, 3};
    struct Case
    {
        const std::vector<Vector2f>* vertices;
        const std::vector<uint16_t>* indices;
        std::string message;
    };
    const Case cases[] = {
        {&many, &four, "Vertex array is too large. A sprite mesh may not have more than 65535 vertices."},
        {&outside, &four,
         "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3."},
        {&outside, &pastEnd,
         "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 3."},
        {&outside, &triangle, "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (64.000000, 64.000000)."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(sprite->OverrideGeometry(c.vertices->data(), static_cast<unsigned>(c.vertices->size()),
                                              c.indices->data(), static_cast<unsigned>(c.indices->size())));
        ASSERT_EQ(1u, log.Entries().size()) << c.message;
        EXPECT_EQ(c.message, log.Entries()[0].message);
        EXPECT_EQ(sprite->GetInstanceID(), log.Entries()[0].instanceID);
        EXPECT_EQ(vertexCount, sprite->GetRenderData().mesh->vertices.size());
    }
    LogCapture log;
    ASSERT_TRUE(sprite->OverrideGeometry(three.data(), 3, triangle.data(), 3));
    EXPECT_TRUE(log.Entries().empty());
    const std::vector<Vector3f> positions = Positions(*sprite);
    ASSERT_EQ(3u, positions.size());
    ExpectNear(Vector3f(0.32f, 0.32f, 0), positions[2], "corner");
    // The texture resolves, so the texture coordinates are computed at once.
    EXPECT_NEAR(1.0f, sprite->GetRenderData().mesh->vertices[2].uv.x, 1e-6f);
    EXPECT_EQ(3u, sprite->GetRenderData().mesh->indices.size());
}

TEST_F(SpriteMeshTest, OverrideGeometryAroundAnOffCentrePivotKeepsTheTexturesCornerAtTheRectanglesCorner)
{
    // A pivot away from the centre gives an offset on both axes, of opposite signs, so a sign
    // slip on either moves the texture coordinates.
    Texture2D* texture = NewFramedTexture();
    Sprite* sprite = NewSprite();
    sprite->Initialize(*texture, Rectf(0, 0, 64, 64), Vector2f(0.25f, 0.75f), 100.0f, 0, 0, Vector4f(0, 0, 0, 0), -1,
                       false, nullptr);
    const std::vector<Vector2f> corners = {Vector2f(0, 0), Vector2f(64, 0), Vector2f(64, 64)};
    const std::vector<uint16_t> triangle = {0, 1, 2};
    ASSERT_TRUE(sprite->OverrideGeometry(corners.data(), 3, triangle.data(), 3));
    const SpriteRenderData& data = sprite->GetRenderData();
    EXPECT_EQ(Vector4f(100, 16, 100, 48), data.uvTransform);
    const std::vector<Vector3f> positions = Positions(*sprite);
    ASSERT_EQ(3u, positions.size());
    ExpectNear(Vector3f(-0.16f, -0.48f, 0), positions[0], "origin");
    ExpectNear(Vector3f(0.48f, 0.16f, 0), positions[2], "far corner");
    const Vector2f expectedUVs[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1)};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(expectedUVs[i].x, data.mesh->vertices[i].uv.x, 1e-6f) << i;
        EXPECT_NEAR(expectedUVs[i].y, data.mesh->vertices[i].uv.y, 1e-6f) << i;
    }
}

TEST_F(SpriteMeshTest, OutlinesOfOverhangingTransparentAndUnreadableRectangles)
{
    Texture2D* texture = NewFramedTexture();
    const int32_t id = texture->GetInstanceID();
    struct Case
    {
        Rectf rect;
        bool traced;
    };
    // One pixel past the far sides is cut to the texture; two fail.
    for (const Case& c : {Case{Rectf(0, 0, 65, 65), true}, Case{Rectf(0, 0, 66, 64), false},
                          Case{Rectf(-1, 0, 32, 32), false}})
    {
        SpriteOutlinePaths paths(kMemTest);
        Rectf tight(-1, -1, -1, -1);
        GenerateSpriteOutline(id, 100.0f, c.rect, Vector2f(0, 0), 1.0f, 0, true, 0, 1, false, &paths, nullptr, nullptr,
                              &tight, nullptr);
        EXPECT_EQ(c.traced, paths.size() == 1u) << c.rect.width;
        EXPECT_EQ(c.traced, tight.width > 0.0f) << c.rect.width;
    }

    // Extrude 0 grows like 1; 100 like 32.
    auto outline = [&](uint32_t extrude) {
        SpriteOutlinePaths paths(kMemTest);
        GenerateSpriteOutline(id, 100.0f, Rectf(0, 0, 64, 64), Vector2f(0, 0), 1.0f, 0, true, extrude, 1, false, &paths,
                              nullptr, nullptr, nullptr, nullptr);
        std::vector<float> flat;
        for (const dynamic_array<Vector2f>& path : paths)
            for (const Vector2f& point : path)
                flat.insert(flat.end(), {point.x, point.y});
        return flat;
    };
    EXPECT_EQ(outline(0), outline(1));
    EXPECT_EQ(outline(100), outline(32));
    EXPECT_NE(outline(1), outline(2));

    // Fully transparent: no outlines, the mesh arrays as they were, the whole block as the tight rect.
    Texture2D* clear = NewTexture(40, 40, [](int, int) { return false; });
    SpriteOutlinePaths paths(kMemTest);
    paths.resize(2, dynamic_array<Vector2f>(kMemDynamicArray));
    dynamic_array<SpriteVertex> vertices(kMemTest);
    dynamic_array<uint16_t> indices(kMemTest);
    vertices.push_back(SpriteVertex{Vector3f(1, 1, 1), Vector2f(0, 0)});
    indices.push_back(0);
    Rectf tight(0, 0, 0, 0);
    GenerateSpriteOutline(clear->GetInstanceID(), 100.0f, Rectf(0, 0, 40, 40), Vector2f(0, 0), -1.0f, 0, true, 0, 1,
                          false, &paths, &vertices, &indices, &tight, nullptr);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(1u, vertices.size());
    EXPECT_EQ(1u, indices.size());
    EXPECT_EQ(Rectf(0, 0, 40, 40), tight);

    // Pixels that cannot be read say so.
    Texture2D* unreadable = NewFramedTexture();
    unreadable->SetIsReadable(false);
    unreadable->UploadTexture();
    ASSERT_EQ(nullptr, unreadable->GetTexData());
    Sprite* sprite = NewSprite();
    sprite->Initialize(*unreadable, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0, 1, Vector4f(0, 0, 0, 0), -1,
                       false, nullptr);
    EXPECT_EQ(4u, sprite->GetRenderData().mesh->vertices.size());
    LogCapture log;
    SpriteOutlinePaths traced(kMemTest);
    sprite->GenerateOutline(1.0f, 0, true, traced, 0);
    EXPECT_EQ(1, log.Count(kUnreadable));
    EXPECT_TRUE(traced.empty());
}

TEST_F(SpriteMeshTest, OutlinePathsAreInUnitsAroundThePivotAndAPolygonSpriteGivesItsMeshBoundary)
{
    Texture2D* texture = NewFramedTexture();
    Sprite* sprite = NewSprite();
    sprite->Initialize(*texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(0, 0, 0, 0), -1,
                       false, nullptr);
    SpriteOutlinePaths paths(kMemTest);
    sprite->GenerateOutline(1.0f, 0, false, paths, 0);
    ASSERT_EQ(1u, paths.size());
    for (const Vector2f& point : paths[0])
    {
        EXPECT_LE(std::fabs(point.x), 0.32f);
        EXPECT_GE(std::fabs(point.x), 0.2f);
    }

    Sprite* polygon = NewSprite();
    polygon->SetIsPolygon(true);
    polygon->GetRenderData().mesh->Release();
    polygon->GetRenderData().mesh = nullptr;
    SpriteOutlinePaths fromMesh(kMemTest);
    fromMesh.resize(3, dynamic_array<Vector2f>(kMemDynamicArray));
    polygon->GenerateOutline(1.0f, 0, false, fromMesh, 0);
    ASSERT_EQ(1u, fromMesh.size());
    EXPECT_TRUE(fromMesh[0].empty());
    ASSERT_NE(nullptr, polygon->GetRenderData().mesh);
    EXPECT_EQ(1, polygon->GetRenderData().mesh->GetRefCount());

    // Two triangles of a square: the outline is its four corners, chained.
    const SpriteVertex corners[4] = {{Vector3f(0, 0, 0), Vector2f(0, 0)}, {Vector3f(1, 0, 0), Vector2f(0, 0)},
                                     {Vector3f(1, 1, 0), Vector2f(0, 0)}, {Vector3f(0, 1, 0), Vector2f(0, 0)}};
    const uint16_t square[6] = {0, 1, 2, 0, 2, 3};
    polygon->GetRenderData().SetVertices(corners, 4);
    polygon->GetRenderData().SetIndices(square, 6);
    polygon->GenerateOutline(1.0f, 0, false, fromMesh, 0);
    ASSERT_EQ(1u, fromMesh.size());
    ASSERT_EQ(4u, fromMesh[0].size());
    for (size_t i = 0; i < 4; ++i)
    {
        const Vector2f& a = fromMesh[0][i];
        const Vector2f& b = fromMesh[0][(i + 1) % 4];
        // Neighbours differ along exactly one axis: the square's edges, never its diagonal.
        EXPECT_EQ(1.0f, std::fabs(a.x - b.x) + std::fabs(a.y - b.y)) << i;
    }
}

TEST_F(SpriteMeshTest, TheStoredFormRoundTripsWithoutTextureCoordinatesAndRefusesCountsPastTheData)
{
    Texture2D* texture = NewFramedTexture();
    Sprite* sprite = NewSprite();
    sprite->Initialize(*texture, Rectf(0, 0, 64, 64), Vector2f(0.25f, 0.5f), 50.0f, 3, 0, Vector4f(1, 2, 3, 4), -1,
                       false, nullptr);
    sprite->AfterLoad(kAfterLoadCreatedByCode);
    for (bool swapped : {false, true})
    {
        const dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*sprite, swapped);
        // The name (4 bytes of length), 57 bytes of sprite fields padded to 60, two references of
        // 12, 4 vertices of 12 after their count, 6 indices of 2 after theirs, and 44 bytes more.
        EXPECT_EQ(4u + 60u + 24u + 4u + 48u + 4u + 12u + 44u, bytes.size()) << swapped;
        Sprite* read = NewSprite();
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*read, bytes, swapped));
        EXPECT_EQ(sprite->GetRect(), read->GetRect());
        EXPECT_EQ(sprite->GetPivot(), read->GetPivot());
        EXPECT_EQ(sprite->GetOffset(), read->GetOffset());
        EXPECT_EQ(sprite->GetBorder(), read->GetBorder());
        EXPECT_EQ(50.0f, read->GetPixelsToUnits());
        EXPECT_EQ(3u, read->GetExtrude());
        const SpriteRenderData& data = read->GetRenderData();
        EXPECT_EQ(texture->GetInstanceID(), data.texture);
        EXPECT_EQ(sprite->GetRenderData().uvTransform, data.uvTransform);
        EXPECT_EQ(sprite->GetRenderData().textureRect, data.textureRect);
        ASSERT_EQ(4u, data.mesh->vertices.size());
        ASSERT_EQ(6u, data.mesh->indices.size());
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(sprite->GetRenderData().mesh->vertices[i].pos, data.mesh->vertices[i].pos);
            // Texture coordinates are not stored: they wait for the next computation.
            EXPECT_EQ(Vector2f(0, 0), data.mesh->vertices[i].uv);
        }
        EXPECT_TRUE(data.GetUVsDirty());
    }

    // A vertex count that the remaining bytes cannot hold reads no vertices.
    dynamic_array<uint8_t> damaged = TextureTestFixtures::WriteStreamed(*sprite, false);
    const size_t countAt = 4 + 60 + 24;
    ASSERT_EQ(4u, damaged[countAt]);
    damaged[countAt + 3] = 0x10;
    Sprite* read = NewSprite();
    TextureTestFixtures::ReadStreamed(*read, damaged, false);
    EXPECT_TRUE(read->GetRenderData().mesh->vertices.empty());
}

TEST_F(SpriteMeshTest, AFirstVersionStoredVertexFillsItsTextureCoordinateAndMissingFieldsKeepTheirValues)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "Sprite");
    const int data = tree.Add(0, "m_RD", "SpriteRenderData", -1);
    for (const char* name : {"texture", "alphaTexture"})
    {
        const int reference = tree.Add(data, name, "PPtr<Texture2D>", 12);
        tree.Add(reference, "m_FileID", "int", 4);
        tree.Add(reference, "m_PathID", "SInt64", 8);
    }
    const int vertices = tree.AddArray(data, "vertices", "vector", "SpriteVertex", -1);
    const int vertex = vertices + 3;
    stored.tree.GetNode(vertex).m_Version = 1;
    const int pos = tree.Add(vertex, "pos", "Vector3f", 12, kMetaFlagVectorValue);
    for (const char* lane : {"x", "y", "z"})
        tree.Add(pos, lane, "float", 4);
    const int uv = tree.Add(vertex, "uv", "Vector2f", 8, kMetaFlagVectorValue);
    for (const char* lane : {"x", "y"})
        tree.Add(uv, lane, "float", 4);
    ByteWriter bytes;
    bytes.Put<int32_t>(0).Put<int64_t>(0).Put<int32_t>(0).Put<int64_t>(0);
    bytes.Put<int32_t>(1).Put(1.0f).Put(2.0f).Put(0.0f).Put(0.25f).Put(0.75f);
    bytes.Into(stored);

    Sprite* sprite = NewSprite();
    sprite->SetPivot(Vector2f(0.5f, 0.25f));
    dynamic_array<uint8_t> stream(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(stream);
    ASSERT_TRUE(SafeReadObject(*sprite, stored.tree.Root(), cache, stored.start, stored.size, 0));
    const SpriteRenderData& read = sprite->GetRenderData();
    ASSERT_EQ(1u, read.mesh->vertices.size());
    EXPECT_EQ(Vector3f(1, 2, 0), read.mesh->vertices[0].pos);
    EXPECT_EQ(Vector2f(0.25f, 0.75f), read.mesh->vertices[0].uv);
    EXPECT_EQ(Vector2f(0.5f, 0.25f), sprite->GetPivot());
    EXPECT_EQ(100.0f, sprite->GetPixelsToUnits());
}

TEST_F(SpriteMeshTest, APolygonFromASpriteTakesItsOutlineMovedByTheOffset)
{
    Texture2D* texture = NewFramedTexture();
    Sprite* sprite = NewSprite();
    sprite->Initialize(*texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(0, 0, 0, 0), -1,
                       false, nullptr);
    SpriteOutlinePaths outline(kMemTest);
    sprite->GenerateOutline(1.0f, 0, true, outline, 0);
    Polygon2D polygon;
    polygon.GenerateFromSprite(*sprite, Vector2f(1, 2), 1.0f, 0, true);
    ASSERT_EQ(static_cast<int32_t>(outline.size()), polygon.GetPathCount());
    ASSERT_EQ(1u, outline.size());
    ASSERT_EQ(outline[0].size(), polygon.GetPath(0).size());
    for (size_t i = 0; i < outline[0].size(); ++i)
        EXPECT_EQ(Vector2f(outline[0][i].x + 1, outline[0][i].y + 2), polygon.GetPath(0)[i]);
}
