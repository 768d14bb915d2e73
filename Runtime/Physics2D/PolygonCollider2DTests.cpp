// The polygon collider over the real 2D solver and tessellator: holes cut by inner paths, a concave
// figure-eight, a many-sided circle cut into convex pieces that keep its area, paths that are
// dropped, and the primitives that give its default outline.

#include "Runtime/Graphics/Testing/RecordingTextureDevice.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const bool g_PolygonSpriteClassesForTests = AddCoreClassHookInstallerForTests(&InstallSpritesClassHooks);

class PolygonCollider2DTest : public Physics2DWorldTest
{
protected:
    PolygonCollider2D* MakePolygon(const std::vector<std::vector<Vector2f>>& paths)
    {
        GameObject* gameObject = Make("Polygon", "PolygonCollider2D");
        PolygonCollider2D* polygon = ComponentOf<PolygonCollider2D>(*gameObject, g_PolygonCollider2DClassRecord);
        Polygon2D& outline = polygon->GetPolygon2D();
        outline.SetPathCount(static_cast<int32_t>(paths.size()));
        for (size_t i = 0; i < paths.size(); ++i)
        {
            Polygon2DPath path(kMemDynamicArray);
            for (const Vector2f& point : paths[i])
                path.push_back(point);
            outline.SetPath(static_cast<int32_t>(i), path);
        }
        polygon->OnPathsChanged();
        return polygon;
    }
    static std::vector<Vector2f> Square(float half)
    {
        return {Vector2f(-half, -half), Vector2f(half, -half), Vector2f(half, half), Vector2f(-half, half)};
    }
    static float PieceArea(const b2PolygonShape& shape)
    {
        float twice = 0.0f;
        for (int32_t i = 0; i < shape.m_count; ++i)
        {
            const b2Vec2& a = shape.m_vertices[i];
            const b2Vec2& b = shape.m_vertices[(i + 1) % shape.m_count];
            twice += a.x * b.y - a.y * b.x;
        }
        return 0.5f * twice;
    }
};

TEST_F(PolygonCollider2DTest, AnInnerPathCutsAHole)
{
    PolygonCollider2D* ring = MakePolygon({Square(2), Square(1)});
    ASSERT_GT(ring->GetShapeCount(), 1);
    EXPECT_EQ(kCollider2DNoError, ring->GetErrorState());
    EXPECT_FALSE(ring->OverlapPoint(Vector2f(0, 0)));
    EXPECT_FALSE(ring->OverlapPoint(Vector2f(0.5f, -0.5f)));
    EXPECT_TRUE(ring->OverlapPoint(Vector2f(1.5f, 0)));
    EXPECT_TRUE(ring->OverlapPoint(Vector2f(-1.5f, 1.5f)));
    EXPECT_FALSE(ring->OverlapPoint(Vector2f(2.5f, 0)));
}

TEST_F(PolygonCollider2DTest, AHundredPointCircleBecomesConvexPiecesOfAtMostEightThatKeepItsArea)
{
    std::vector<Vector2f> circle;
    double polygonArea = 0.0;
    for (int32_t i = 0; i < 100; ++i)
    {
        const float angle = 6.2831853f * static_cast<float>(i) / 100.0f;
        circle.push_back(Vector2f(2.0f * cosf(angle), 2.0f * sinf(angle)));
    }
    for (size_t i = 0; i < circle.size(); ++i)
    {
        const Vector2f& a = circle[i];
        const Vector2f& b = circle[(i + 1) % circle.size()];
        polygonArea += 0.5 * (static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x);
    }
    PolygonCollider2D* disc = MakePolygon({circle});
    ASSERT_GT(disc->GetShapeCount(), 1);
    double pieceArea = 0.0;
    for (const b2Fixture* fixture : disc->GetFixtures())
    {
        const b2PolygonShape& piece = *static_cast<const b2PolygonShape*>(fixture->GetShape());
        EXPECT_LE(piece.m_count, 8);
        EXPECT_GT(PieceArea(piece), 0.0f);
        pieceArea += PieceArea(piece);
    }
    EXPECT_NEAR(polygonArea, pieceArea, 1e-4);
    EXPECT_TRUE(disc->OverlapPoint(Vector2f(0, 0)));
    EXPECT_TRUE(disc->OverlapPoint(Vector2f(1.9f, 0)));
}

TEST_F(PolygonCollider2DTest, AFigureEightBuildsBothLobes)
{
    // One path crossing itself at the origin.
    PolygonCollider2D* eight =
        MakePolygon({{Vector2f(-2, -1), Vector2f(2, 1), Vector2f(2, -1), Vector2f(-2, 1)}});
    ASSERT_GE(eight->GetShapeCount(), 2);
    EXPECT_TRUE(eight->OverlapPoint(Vector2f(-1.5f, 0)));
    EXPECT_TRUE(eight->OverlapPoint(Vector2f(1.5f, 0)));
    EXPECT_FALSE(eight->OverlapPoint(Vector2f(0, 0.8f)));
}

TEST_F(PolygonCollider2DTest, UnusablePathsLeaveNoShape)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<Vector2f>> paths;
    };
    const Case cases[] = {
        {"no path", {}},
        {"a first path of two points before a valid square", {{Vector2f(0, 0), Vector2f(1, 0)}, Square(1)}},
        {"a point beyond the reach", {{Vector2f(0, 0), Vector2f(1e7f, 0), Vector2f(0, 1)}}},
        {"every point welded into one", {{Vector2f(0, 0), Vector2f(0.001f, 0), Vector2f(0, 0.001f)}}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        PolygonCollider2D* polygon = MakePolygon(test.paths);
        EXPECT_EQ(0, polygon->GetShapeCount());
        EXPECT_EQ(kCollider2DNoShape, polygon->GetErrorState());
        TearDown();
        SetUp();
    }
    // A huge path is dropped alone: the other still collides.
    PolygonCollider2D* polygon = MakePolygon({Square(1), {Vector2f(0, 0), Vector2f(1e7f, 0), Vector2f(0, 1)}});
    EXPECT_EQ(1, polygon->GetShapeCount());
    EXPECT_EQ(kCollider2DNoError, polygon->GetErrorState());
}

TEST_F(PolygonCollider2DTest, TheDefaultOutlineIsAPentagonAndPrimitivesStartAtTheTop)
{
    GameObject* gameObject = Make("Pentagon", "PolygonCollider2D");
    PolygonCollider2D* polygon = ComponentOf<PolygonCollider2D>(*gameObject, g_PolygonCollider2DClassRecord);
    ASSERT_EQ(1, polygon->GetPolygon2D().GetPathCount());
    const Polygon2DPath& pentagon = polygon->GetPolygon2D().GetPath(0);
    ASSERT_EQ(5u, pentagon.size());
    EXPECT_NEAR(0.0f, pentagon[0].x, 1e-6f);
    EXPECT_NEAR(1.0f, pentagon[0].y, 1e-6f);
    EXPECT_GT(polygon->GetShapeCount(), 0);

    polygon->CreatePrimitive(4, Vector2f(1, 2), Vector2f(0, 0), true);
    const Polygon2DPath& diamond = polygon->GetPolygon2D().GetPath(0);
    const Vector2f expected[4] = {Vector2f(0, 2), Vector2f(1, 0), Vector2f(0, -2), Vector2f(-1, 0)};
    ASSERT_EQ(4u, diamond.size());
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i].x, diamond[i].x, 1e-5f) << i;
        EXPECT_NEAR(expected[i].y, diamond[i].y, 1e-5f) << i;
    }
    EXPECT_TRUE(polygon->OverlapPoint(Vector2f(0, 1.5f)));
    EXPECT_FALSE(polygon->OverlapPoint(Vector2f(0.9f, 1.5f)));

    // A polygon without a path leaves the outline alone.
    Polygon2D empty;
    empty.SetPathCount(0);
    const int32_t shapeCount = polygon->GetShapeCount();
    polygon->ApplyPolygon2D(empty);
    const Polygon2DPath& kept = polygon->GetPolygon2D().GetPath(0);
    ASSERT_EQ(4u, kept.size());
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i].x, kept[i].x, 1e-5f) << i;
        EXPECT_NEAR(expected[i].y, kept[i].y, 1e-5f) << i;
    }
    EXPECT_EQ(shapeCount, polygon->GetShapeCount());
}
// Added by code beside a sprite, the polygon takes the sprite's traced outline: here the opaque
// square of 32 pixels at 100 pixels a unit around the centre pivot, not the pentagon of the box.
TEST_F(PolygonCollider2DTest, AddedBesideASpriteItTakesTheSpritesOutline)
{
    RecordingTextureDevice device;
    Texture2D* texture = TextureTestFixtures::NewTexture2D();
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, -1, 0));
    std::vector<ColorRGBA32> pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            pixels.push_back(x >= 16 && x < 48 && y >= 16 && y < 48 ? ColorRGBA32(255, 255, 255, 255) : ColorRGBA32(0, 0, 0, 0));
    texture->SetAllPixels32(0, pixels.data(), static_cast<int>(pixels.size()));
    Sprite* sprite =
        static_cast<Sprite*>(Object::CreateByFactory(&g_SpriteClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    sprite->Initialize(*texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(0, 0, 0, 0), -1, false,
                       nullptr);

    GameObject* gameObject = MakeAt("Sprite", Vector3f(0, 0, 0), "SpriteRenderer");
    ComponentOf<SpriteRenderer>(*gameObject, g_SpriteRendererClassRecord)->SetSprite(sprite->GetInstanceID());
    ASSERT_NE(nullptr, AddComponentByName(*gameObject, "PolygonCollider2D", nullptr));
    PolygonCollider2D* polygon = ComponentOf<PolygonCollider2D>(*gameObject, g_PolygonCollider2DClassRecord);
    const Polygon2D& outline = polygon->GetPolygon2D();
    ASSERT_EQ(1, outline.GetPathCount());
    float low[2] = {1e9f, 1e9f}, high[2] = {-1e9f, -1e9f};
    for (const Vector2f& point : outline.GetPath(0))
    {
        low[0] = fminf(low[0], point.x);
        low[1] = fminf(low[1], point.y);
        high[0] = fmaxf(high[0], point.x);
        high[1] = fmaxf(high[1], point.y);
    }
    for (int axis = 0; axis < 2; ++axis)
    {
        // The square's 32 pixels and the tracer's growth of 2 on each side; the renderer's pentagon
        // would reach 0.32 up.
        EXPECT_NEAR(-0.18f, low[axis], 1e-5f);
        EXPECT_NEAR(0.18f, high[axis], 1e-5f);
    }
    ASSERT_FALSE(polygon->GetFixtures().empty());

    DestroyObjectWithRules(gameObject, true);
    m_Objects.erase(m_Objects.begin());
    DestroyObjectNow(sprite);
    DestroyObjectNow(texture);
}
} // namespace
