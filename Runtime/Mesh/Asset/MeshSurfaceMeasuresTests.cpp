// The texture-area estimators over whole meshes: ratios of surface to texture area, the placing
// matrix and texture scale, slivers, and the fallbacks without usable triangles.
#include "Runtime/Mesh/Asset/MeshSurfaceMeasures.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A w x h quad in the z = 0 plane mapped to the whole unit texture square, plus the extra
// triangles given (each vertex with its texture coordinate).
void MakeMappedQuad(Mesh& mesh, float w, float h, const std::vector<Vector3f>& extraPositions = {},
                    const std::vector<Vector2f>& extraUVs = {})
{
    std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(w, 0, 0), Vector3f(w, h, 0), Vector3f(0, h, 0)};
    std::vector<Vector2f> uvs = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    std::vector<uint32_t> triangles = {0, 1, 2, 0, 2, 3};
    for (size_t i = 0; i < extraPositions.size(); ++i)
    {
        triangles.push_back(static_cast<uint32_t>(positions.size()));
        positions.push_back(extraPositions[i]);
        uvs.push_back(extraUVs[i]);
    }
    mesh.SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
    mesh.SetUVs(0, &uvs[0].x, 2, static_cast<uint32_t>(uvs.size()));
    ASSERT_TRUE(mesh.SetTriangles32(triangles.data(), static_cast<uint32_t>(triangles.size()), 0, kTopologyTriangles, true));
}

TEST(UVAreaRatio, AQuadGivesItsAreaPerUnitTextureArea)
{
    struct Case
    {
        float w, h, expected;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{2, 3, 6}, Case{0.5f, 0.25f, 0.125f}})
    {
        NewMesh made;
        MakeMappedQuad(*made, c.w, c.h);
        EXPECT_FLOAT_EQ(c.expected, EstimateUVAreaRatio(*made, 0)) << c.w << " x " << c.h;
    }
}

TEST(UVAreaRatio, TheMatrixAndTheTextureScaleEnterTheRatio)
{
    NewMesh made;
    MakeMappedQuad(*made, 1, 1);
    Matrix4x4f scale;
    scale.MakeScale(Vector3f(2, 2, 1));
    EXPECT_FLOAT_EQ(4.0f, EstimateTransformedUVAreaRatio(&scale, *made, Vector2f(1, 1), 1e-9f, 0));
    EXPECT_FLOAT_EQ(4.0f, EstimateTransformedUVAreaRatio(nullptr, *made, Vector2f(0.5f, 0.5f), 1e-9f, 0));
    EXPECT_FLOAT_EQ(8.0f, EstimateTransformedUVAreaRatio(&scale, *made, Vector2f(1, 0.5f), 1e-9f, 0));
    EXPECT_FLOAT_EQ(1.0f, EstimateTransformedUVAreaRatio(nullptr, *made, Vector2f(1, 1), 1e-9f, 0));
}

TEST(UVAreaRatio, WithoutUsableTrianglesTheFallbackIsTheVolumeScaleOrOne)
{
    NewMesh empty;
    Matrix4x4f scale;
    scale.MakeScale(Vector3f(2, 2, 2));
    EXPECT_EQ(1.0f, EstimateUVAreaRatio(*empty, 0));
    EXPECT_FLOAT_EQ(64.0f, EstimateTransformedUVAreaRatio(&scale, *empty, Vector2f(1, 1), 1e-9f, 0));

    NewMesh tinyUVs;
    MakeMappedQuad(*tinyUVs, 3, 3);
    EXPECT_FLOAT_EQ(64.0f, EstimateTransformedUVAreaRatio(&scale, *tinyUVs, Vector2f(1, 1), 1.0f, 0))
        << "texture areas below the minimum are ignored";
}

// With areas that spread (a deviation below the mean of at least 0.1), triangles smaller than the
// mean less that deviation are left out. Areas 8, 8, 2 and 0.5: mean 4.625, deviation below it
// sqrt((2.625^2 + 4.125^2) / 2) = 3.457, so the bar is 1.168. The small triangle's ratio of 400
// would dominate; without it the ratios 16, 16 and 4 give their mean 12 plus 4 above it.
TEST(UVAreaRatio, TrianglesFarBelowTheMeanAreaAreLeftOut)
{
    NewMesh made;
    MakeMappedQuad(*made, 4, 4,
                   {Vector3f(20, 0, 0), Vector3f(22, 0, 0), Vector3f(20, 2, 0), Vector3f(30, 0, 0), Vector3f(31, 0, 0),
                    Vector3f(30, 1, 0)},
                   {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(0, 0), Vector2f(0.05f, 0), Vector2f(0, 0.05f)});
    EXPECT_FLOAT_EQ(16.0f, EstimateUVAreaRatio(*made, 0));
}

TEST(UVAreaRatio, SliversAreIgnored)
{
    NewMesh made;
    // Area 0.5 like the quad's triangles, an angle of about 0.6 degrees, and a texture area of 0.005.
    MakeMappedQuad(*made, 1, 1, {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(10, 0.1f, 0)},
                   {Vector2f(0, 0), Vector2f(0.1f, 0), Vector2f(0.1f, 0.1f)});
    EXPECT_FLOAT_EQ(1.0f, EstimateUVAreaRatio(*made, 0));
}
} // namespace
