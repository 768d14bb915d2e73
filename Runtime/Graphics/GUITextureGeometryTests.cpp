// The GUI texture quad builder on a device whose transient geometry is plain memory: the plain quad
// and the nine-slice grid with their vertex and index tables, the pixel snapping of the rectangle
// (half up, far edges from the sums, NaN and huge edges through the checked conversion), the
// texture-space scale and borders, and a chunk that cannot be had.
#include "Runtime/Graphics/GUITextureGeometry.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Testing/ScratchGeometryDevice.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mesh/DynamicGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr uint32_t kColor = 0x80402010u;

class GUITextureGeometryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetGfxDevice();
        SetGfxDevice(&device);
        m_SavedCaps = GetTextureDeviceCaps();
        GetTextureDeviceCaps().usesOpenGLTextureCoords = false;
    }
    void TearDown() override
    {
        for (RenderTexture* texture : m_Textures)
            DestroyObjectNow(texture);
        GetTextureDeviceCaps() = m_SavedCaps;
        SetGfxDevice(m_Previous);
    }
    // A texture of that data size with texel sizes 1 / size, the height's negative unless asked.
    RenderTexture& MakeTexture(int width, int height, bool positiveTexelHeight = true)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->AfterLoad(kAfterLoadCreatedByCode);
        texture->SetFlipState(positiveTexelHeight);
        m_Textures.push_back(texture);
        return *texture;
    }
    bool Build(const Rectf& rect, const Texture& texture, const Rectf& source, float borderScale, int left, int right,
               int bottom, int top)
    {
        DynamicGeometryChunk chunk;
        return BuildGUITextureGeometry(rect, texture, source, borderScale, left, right, bottom, top, kColor, triangles,
                                       chunk);
    }

    ScratchGeometryDevice device;
    int triangles = -7;

private:
    GfxDevice* m_Previous = nullptr;
    TextureDeviceCaps m_SavedCaps;
    std::vector<RenderTexture*> m_Textures;
};

struct Expected
{
    float x, y, u, v;
};

TEST_F(GUITextureGeometryTest, NoBordersWriteOneQuadOfFourVerticesAndTwoTriangles)
{
    ASSERT_TRUE(Build(Rectf(10.0f, 20.0f, 30.0f, 40.0f), MakeTexture(64, 32), Rectf(0.25f, 0.5f, 0.5f, 0.25f), 1.0f, 0, 0, 0, 0));
    ScratchGeometry& geometry = device.Geometry();
    EXPECT_EQ(24u, geometry.stride);
    EXPECT_EQ(0, geometry.topology);
    EXPECT_EQ(4u, geometry.endVertices);
    EXPECT_EQ(6u, geometry.endIndices);
    EXPECT_EQ(2, triangles);
    // V0 at the bottom edge (y + height), V1 at the top.
    const Expected expected[4] = {{10, 60, 0.25f, 0.5f}, {40, 60, 0.75f, 0.5f}, {10, 20, 0.25f, 0.75f}, {40, 20, 0.75f, 0.75f}};
    ASSERT_EQ(4u, geometry.vertices.size());
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const GUITextureVertex& vertex = geometry.vertices[static_cast<size_t>(i)];
        EXPECT_EQ(expected[i].x, vertex.x);
        EXPECT_EQ(expected[i].y, vertex.y);
        EXPECT_EQ(0.0f, vertex.z);
        EXPECT_EQ(kColor, vertex.color);
        EXPECT_FLOAT_EQ(expected[i].u, vertex.u);
        EXPECT_FLOAT_EQ(expected[i].v, vertex.v);
    }
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 1, 2, 3}), geometry.indices);
}

TEST_F(GUITextureGeometryTest, AnyBorderWritesTheNineSliceGrid)
{
    const struct
    {
        int left, right, bottom, top;
    } cases[] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right << " " << c.bottom << " " << c.top);
        triangles = -7;
        ASSERT_TRUE(Build(Rectf(0, 0, 100, 50), MakeTexture(100, 50), Rectf(0, 0, 1, 1), 1.0f, c.left, c.right, c.bottom, c.top));
        EXPECT_EQ(16u, device.Geometry().endVertices);
        EXPECT_EQ(54u, device.Geometry().endIndices);
        EXPECT_EQ(18, triangles);
    }
    // Cells row by row, each (i, i + 4, i + 1) and (i + 1, i + 4, i + 5).
    std::vector<uint16_t> expected;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            const uint16_t i = static_cast<uint16_t>(4 * r + c);
            for (int index : {i + 0, i + 4, i + 1, i + 1, i + 4, i + 5})
                expected.push_back(static_cast<uint16_t>(index));
        }
    EXPECT_EQ(expected, device.Geometry().indices);
}

// Columns and rows of a 100 x 50 texture (texel 0.01 x 0.02) on a 200 x 100 rectangle, borders
// 10, 20, 5, 15 at border scale 2: vertex 4r + c is (column c, row r).
TEST_F(GUITextureGeometryTest, GridColumnsAndRowsMoveBorderPixelsInScreenAndTexelsInTexture)
{
    ASSERT_TRUE(Build(Rectf(0, 0, 200, 100), MakeTexture(100, 50), Rectf(0, 0, 1, 1), 2.0f, 10, 20, 5, 15));
    const float columnX[4] = {0, 10, 180, 200};
    const float columnU[4] = {0.0f, 0.2f, 0.6f, 1.0f};
    const float rowY[4] = {100, 95, 15, 0};
    const float rowV[4] = {0.0f, 0.2f, 0.4f, 1.0f};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            const GUITextureVertex& vertex = device.Geometry().vertices[static_cast<size_t>(4 * r + c)];
            EXPECT_EQ(columnX[c], vertex.x);
            EXPECT_EQ(rowY[r], vertex.y);
            EXPECT_NEAR(columnU[c], vertex.u, 1e-6f);
            EXPECT_NEAR(rowV[r], vertex.v, 1e-6f);
            EXPECT_EQ(kColor, vertex.color);
        }
}

// Borders wider than the rectangle are not clamped: column 1 ends up right of column 2.
TEST_F(GUITextureGeometryTest, CrossingBordersGiveCrossingColumns)
{
    ASSERT_TRUE(Build(Rectf(0, 0, 10, 10), MakeTexture(100, 100), Rectf(0, 0, 1, 1), 1.0f, 8, 8, 0, 0));
    EXPECT_EQ(8.0f, device.Geometry().vertices[1].x);
    EXPECT_EQ(2.0f, device.Geometry().vertices[2].x);
}

TEST_F(GUITextureGeometryTest, TheRectangleSnapsHalfUpWithFarEdgesFromTheSums)
{
    const struct
    {
        float x, width;
        float left, right;
    } cases[] = {
        {0.4f, 0.4f, 0.0f, 1.0f},
        {10.5f, 1.0f, 11.0f, 12.0f},
        {-10.5f, 1.0f, -10.0f, -9.0f},
        {NAN, 5.0f, 0.0f, 0.0f},
        {1e20f, 1.0f, 2147483648.0f, 2147483648.0f},
        {-1e20f, 1.0f, -2147483648.0f, -2147483648.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        ASSERT_TRUE(Build(Rectf(c.x, 0, c.width, 1), MakeTexture(8, 8), Rectf(0, 0, 1, 1), 1.0f, 0, 0, 0, 0));
        EXPECT_EQ(c.left, device.Geometry().vertices[0].x);
        EXPECT_EQ(c.right, device.Geometry().vertices[1].x);
    }
    EXPECT_EQ(0.0f, RoundToWholePixel(NAN));
    EXPECT_EQ(0.0f, RoundToWholePixel(-0.5f));
    EXPECT_EQ(-1.0f, RoundToWholePixel(-0.51f));
}

// A whole-image source spans u 0 to 1; a flipped texture's negative texel height negates v.
TEST_F(GUITextureGeometryTest, TheTextureScaleFollowsTheTexelSizeAndItsSign)
{
    ASSERT_TRUE(Build(Rectf(0, 0, 4, 4), MakeTexture(64, 64, true), Rectf(0, 0, 1, 1), 1.0f, 0, 0, 0, 0));
    EXPECT_FLOAT_EQ(0.0f, device.Geometry().vertices[0].u);
    EXPECT_FLOAT_EQ(1.0f, device.Geometry().vertices[1].u);
    const float flippedV1 = device.Geometry().vertices[2].v;
    ASSERT_TRUE(Build(Rectf(0, 0, 4, 4), MakeTexture(64, 64, false), Rectf(0, 0, 1, 1), 1.0f, 0, 0, 0, 0));
    EXPECT_FLOAT_EQ(1.0f, std::fabs(flippedV1));
    EXPECT_FLOAT_EQ(-flippedV1, device.Geometry().vertices[2].v);
}

TEST_F(GUITextureGeometryTest, AChunkThatCannotBeHadWritesNothing)
{
    device.Geometry().refuse = true;
    for (int border : {0, 3})
    {
        triangles = -7;
        EXPECT_FALSE(Build(Rectf(0, 0, 10, 10), MakeTexture(8, 8), Rectf(0, 0, 1, 1), 1.0f, border, 0, 0, 0));
        EXPECT_EQ(-7, triangles);
    }
    EXPECT_EQ(0, device.Geometry().ends);
    SetGfxDevice(nullptr);
    EXPECT_FALSE(Build(Rectf(0, 0, 10, 10), MakeTexture(8, 8), Rectf(0, 0, 1, 1), 1.0f, 0, 0, 0, 0));
    EXPECT_EQ(-7, triangles);
}
} // namespace
