#include "Runtime/Math/PlaneSetVisibility.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/SimdKernels.h"
#include "Runtime/Math/Sphere.h"
#include "Tools/Testing/FastTestRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A plane through (x, 0, 0) facing -x: the unit box at the origin touches it from behind at x = -1.
Plane FacingMinusX(float x)
{
    return Plane(-1, 0, 0, x);
}

// Planes that keep everything near the origin, for padding a set around the one that matters.
std::vector<Plane> KeepingPlanes(int count)
{
    return std::vector<Plane>(size_t(count), Plane(0, 1, 0, 100));
}

bool PackedBoxTest(const AABB& box, const std::vector<Plane>& planes)
{
    std::vector<PlaneBlock> blocks((planes.size() + 3) / 4 + 1);
    const int packed = PackPlanesForSimd(planes.data(), int(planes.size()), blocks.data());
    return TestAABBPackedPlanes(box, blocks.data(), packed);
}

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
}

TEST(PlaneSetVisibility, EveryBoxTestKeepsABoxTouchingAPlaneFromBehind)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        const char* name;
        float planeX;
        bool kept;
    };
    // n . c + d + r: -0 + x + 1, zero when the plane lies at x = -1.
    const Case cases[] = {{"touching", -1.0f, true}, {"just behind", -1.0001f, false}, {"cutting", 0.5f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Plane> planes = KeepingPlanes(6);
        planes[3] = FacingMinusX(c.planeX);
        EXPECT_EQ(IntersectAABBFrustum(box, planes.data()), c.kept);
        EXPECT_EQ(TestAABBPlanes(box, planes.data(), 6), c.kept);
        EXPECT_EQ(TestAABBPlanesMasked(box, planes.data(), 1u << 3), c.kept);
        EXPECT_EQ(TestPlanesAABB(planes.data(), 6, box), c.kept);
        EXPECT_EQ(PackedBoxTest(box, planes), c.kept);
    }
}

TEST(PlaneSetVisibility, CountsAndMasksChooseThePlanesTested)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    std::vector<Plane> planes = KeepingPlanes(40);
    EXPECT_TRUE(TestAABBPlanes(box, planes.data(), 0));
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 0, box));
    EXPECT_TRUE(TestPlanesAABB(planes.data(), -3, box));
    EXPECT_TRUE(TestAABBPlanesMasked(box, planes.data(), 0));

    // Plane 5 culls: six planes use mask 63 and see it, five planes use mask 31 and do not.
    planes[5] = FacingMinusX(-2);
    EXPECT_FALSE(TestPlanesAABB(planes.data(), 6, box));
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 5, box));
    EXPECT_TRUE(TestAABBPlanesMasked(box, planes.data(), 31));
    EXPECT_FALSE(TestAABBPlanesMasked(box, planes.data(), 63));
    EXPECT_TRUE(TestAABBPlanesMasked(box, planes.data(), ~(1u << 5) & 0xFFFFu));
    planes[5] = planes[0];

    // The highest bits of the mask and plane sets beyond 32 are tested too, and the tests end.
    const int cullers[] = {30, 31, 39};
    for (int culler : cullers)
    {
        SCOPED_TRACE(culler);
        std::vector<Plane> set = KeepingPlanes(40);
        set[size_t(culler)] = FacingMinusX(-2);
        if (culler < 32)
        {
            EXPECT_FALSE(TestAABBPlanesMasked(box, set.data(), 1u << culler));
            EXPECT_FALSE(TestAABBPlanesMasked(box, set.data(), ~0u));
            EXPECT_TRUE(TestAABBPlanesMasked(box, set.data(), ~0u >> (32 - culler)));
        }
        EXPECT_FALSE(TestPlanesAABB(set.data(), culler + 1, box));
        EXPECT_TRUE(TestPlanesAABB(set.data(), culler, box));
    }
}

TEST(PlaneSetVisibility, PackingFillsBlocksOfFourRepeatingTheLastPlane)
{
    std::vector<Plane> planes;
    for (int i = 0; i < 6; ++i)
        planes.push_back(Plane(float(i), float(10 + i), float(20 + i), float(30 + i)));
    struct Case
    {
        int count;
        int packed;
    };
    const Case cases[] = {{1, 4}, {4, 4}, {5, 8}, {6, 8}, {0, 0}, {-1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        PlaneBlock blocks[3];
        std::memset(blocks, 0x7F, sizeof(blocks));
        EXPECT_EQ(PackPlanesForSimd(planes.data(), c.count, blocks), c.packed);
        for (int slot = 0; slot < c.packed; ++slot)
        {
            const Plane& expected = planes[size_t(std::min(slot, c.count - 1))];
            const PlaneBlock& block = blocks[slot / 4];
            EXPECT_EQ(block.normalX[slot % 4], expected.normal.x) << slot;
            EXPECT_EQ(block.normalY[slot % 4], expected.normal.y) << slot;
            EXPECT_EQ(block.normalZ[slot % 4], expected.normal.z) << slot;
            EXPECT_EQ(block.distance[slot % 4], expected.distance) << slot;
        }
        // Nothing past the packed blocks is written.
        EXPECT_EQ(Bits(blocks[c.packed / 4].normalX[0]), 0x7F7F7F7Fu);
    }
}

TEST(PlaneSetVisibility, SphereExactlyItsRadiusBehindIsKept)
{
    std::vector<Plane> planes = KeepingPlanes(5);
    planes[4] = FacingMinusX(-3);
    PlaneBlock blocks[2];
    const int packed = PackPlanesForSimd(planes.data(), 5, blocks);
    // The plane keeps x <= -3: a centre at x = 1 lies 4 behind it.
    EXPECT_TRUE(TestSpherePackedPlanes(Sphere(Vector3f(1, 0, 0), 4), blocks, packed));
    EXPECT_FALSE(TestSpherePackedPlanes(Sphere(Vector3f(1, 0, 0), 3.999f), blocks, packed));
    EXPECT_TRUE(TestSpherePackedPlanes(Sphere(Vector3f(-5, 0, 0), 0), blocks, packed));
    EXPECT_TRUE(TestSpherePackedPlanes(Sphere(Vector3f(50, 0, 0), 1), blocks, 0));
}

TEST(PlaneSetVisibility, DistanceOutsidePlanesIsTheSmallestDistanceBehind)
{
    const Plane planes[3] = {Plane(1, 0, 0, 0), Plane(0, 1, 0, 0), Plane(0, 0, 1, 10)};
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(1, 1, 1), planes, 3), 0.0f);
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(-2, -5, 0), planes, 3), 2.0f);
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(-5, -2, 0), planes, 3), 2.0f);
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(-5, 0, 0), planes, 3), 5.0f);
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(-5, 0, 0), planes, 0), 0.0f);
}

TEST(PlaneSetVisibility, TransformedBoxSphereNeverCountsTouching)
{
    const AABB unit(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Matrix4x4f uniform;
    uniform.MakeTRS(Vector3f(5, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    const int uniformKind = uniform.ClassifyScale(kEpsilon);
    ASSERT_EQ(uniformKind, kUniformScaleTransform);
    // The scaled box reaches x = 7; a unit sphere at 8 touches its face from outside.
    EXPECT_FALSE(IntersectTransformedAABBSphere(unit, uniform, uniformKind, Sphere(Vector3f(8, 0, 0), 1)));
    EXPECT_TRUE(IntersectTransformedAABBSphere(unit, uniform, uniformKind, Sphere(Vector3f(7.999f, 0, 0), 1)));
    EXPECT_FALSE(IntersectTransformedAABBSphere(unit, Matrix4x4f::kIdentity, kNoScaleTransform, Sphere(Vector3f(0, 2, 0), 1)));
    EXPECT_TRUE(IntersectTransformedAABBSphere(unit, Matrix4x4f::kIdentity, kNoScaleTransform, Sphere(Vector3f(0, 1.9f, 0), 1)));

    Matrix4x4f stretched;
    stretched.MakeScale(Vector3f(2, 1, 1));
    ASSERT_EQ(stretched.ClassifyScale(kEpsilon), kNonUniformScaleTransform);
    EXPECT_FALSE(IntersectTransformedAABBSphere(unit, stretched, kNonUniformScaleTransform, Sphere(Vector3f(3, 0, 0), 1)));
    EXPECT_TRUE(IntersectTransformedAABBSphere(unit, stretched, kNonUniformScaleTransform, Sphere(Vector3f(2.9f, 0, 0), 1)));
    // Beyond a corner the distance is the diagonal one: (1, 1) past the corner is sqrt(2) away.
    EXPECT_FALSE(IntersectTransformedAABBSphere(unit, stretched, kNonUniformScaleTransform, Sphere(Vector3f(3, 2, 0), 1.4f)));
    EXPECT_TRUE(IntersectTransformedAABBSphere(unit, stretched, kNonUniformScaleTransform, Sphere(Vector3f(3, 2, 0), 1.5f)));
    // A sphere around the box's centre is accepted at once.
    EXPECT_TRUE(IntersectTransformedAABBSphere(AABB(Vector3f(1, 0, 0), Vector3f(100, 100, 100)), stretched,
                                               kNonUniformScaleTransform, Sphere(Vector3f(2, 0, 0), 0.5f)));

    // Sheared: y leans along x. The faces spanned by y and z face (1, -1, 0) / sqrt 2, and the box
    // reaches 1 / sqrt 2 along that normal; a sphere at (2, 0, 0) lies sqrt 2 - 1 / sqrt 2 from it.
    Matrix4x4f sheared = Matrix4x4f::kIdentity;
    sheared.Get(0, 1) = 1;
    const float gap = std::sqrt(2.0f) - std::sqrt(0.5f);
    EXPECT_FALSE(IntersectTransformedAABBSphere(unit, sheared, kNonUniformScaleTransform, Sphere(Vector3f(2, 0, 0), gap - 0.01f)));
    EXPECT_TRUE(IntersectTransformedAABBSphere(unit, sheared, kNonUniformScaleTransform, Sphere(Vector3f(2, 0, 0), gap + 0.01f)));
}

TEST(PlaneSetVisibility, PlanesFromTheIdentityAreTheUnitCube)
{
    // A seventh plane behind the six stays as it was: the six are all that is written.
    Plane planes[7];
    planes[6] = Plane(0.25f, 0.5f, 0.75f, 9.0f);
    PlanesFromMatrix(Matrix4x4f::kIdentity, planes);
    EXPECT_EQ(Vector3f(0.25f, 0.5f, 0.75f), planes[6].normal);
    EXPECT_EQ(9.0f, planes[6].distance);
    const Plane expected[6] = {Plane(1, 0, 0, 1), Plane(-1, 0, 0, 1), Plane(0, 1, 0, 1),
                               Plane(0, -1, 0, 1), Plane(0, 0, 1, 1), Plane(0, 0, -1, 1)};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(planes[i].normal, expected[i].normal) << i;
        EXPECT_EQ(planes[i].distance, expected[i].distance) << i;
    }

    // A perspective's planes are unit length and keep what the frustum holds.
    Matrix4x4f projection;
    projection.MakePerspective(60, 1.5f, 0.3f, 1000);
    PlanesFromMatrix(projection, planes);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(Magnitude(planes[i].normal), 1.0f, 1e-6f) << i;
    EXPECT_NEAR(planes[4].GetDistanceToPoint(Vector3f(0, 0, -0.3f)), 0.0f, 1e-4f);
    EXPECT_NEAR(planes[5].GetDistanceToPoint(Vector3f(0, 0, -1000)), 0.0f, 0.5f);
    EXPECT_TRUE(TestAABBPlanes(AABB(Vector3f(0, 0, -10), Vector3f(1, 1, 1)), planes, 6));
    EXPECT_FALSE(TestAABBPlanes(AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)), planes, 6));
}

// Seeded boxes, spheres, points and plane sets, half of them on a coarse grid so that touching
// and zero cases come up often: the four-wide kernels give the scalar twins' bits.
TEST(PlaneSetVisibility, FourWideKernelsMatchTheirScalarTwinsToTheBit)
{
    FastTestRandom random(20261217);
    PlaneBlock blocks[3];
    Plane planes[9];
    int disagreements = 0;
    for (int trial = 0; trial < 1000000; ++trial)
    {
        const bool grid = (trial & 1) != 0;
        const auto next = [&]() { return grid ? float(random.Between(-4, 4)) : random.Between(-8.0f, 8.0f); };
        const AABB box(Vector3f(next(), next(), next()), Vector3f(Abs(next()), Abs(next()), Abs(next())));
        const Sphere sphere(Vector3f(next(), next(), next()), Abs(next()));
        const int planeCount = 1 + trial % 9;
        for (int i = 0; i < planeCount; ++i)
            planes[i] = Plane(next() * 0.25f, next() * 0.25f, next() * 0.25f, next());
        const int packed = PackPlanesForSimd(planes, planeCount, blocks);

        const bool boxSimd = math_kernels::TestAABBPackedPlanesSimd(box, blocks, packed);
        const bool boxScalar = math_kernels::TestAABBPackedPlanesScalar(box, blocks, packed);
        const bool sphereSimd = math_kernels::TestSpherePackedPlanesSimd(sphere, blocks, packed);
        const bool sphereScalar = math_kernels::TestSpherePackedPlanesScalar(sphere, blocks, packed);
        const float distanceSimd = math_kernels::PointAABBSqrDistanceSimd(sphere.m_Center, box);
        const float distanceScalar = math_kernels::PointAABBSqrDistanceScalar(sphere.m_Center, box);
        // Packing only repeats planes, so the packed answer is the plain one.
        const bool plain = TestAABBPlanes(box, planes, planeCount);

        Matrix4x4f m;
        for (float& element : m.m_Data)
            element = next() * 0.5f;
        AABB boundsSimd;
        AABB boundsScalar;
        math_kernels::TransformBoundsSimd(box, m, boundsSimd);
        math_kernels::TransformBoundsScalar(box, m, boundsScalar);
        MinMaxAABB pointsSimd;
        MinMaxAABB pointsScalar;
        const Vector3f points[3] = {box.m_Center, box.m_Extent, sphere.m_Center};
        math_kernels::TransformedPointsBoundsSimd(m, points, 3, pointsSimd);
        math_kernels::TransformedPointsBoundsScalar(m, points, 3, pointsScalar);

        const bool same = boxSimd == boxScalar && sphereSimd == sphereScalar && boxScalar == plain &&
                          Bits(distanceSimd) == Bits(distanceScalar) &&
                          std::memcmp(&boundsSimd, &boundsScalar, sizeof(AABB)) == 0 &&
                          std::memcmp(&pointsSimd, &pointsScalar, sizeof(MinMaxAABB)) == 0;
        if (!same && ++disagreements <= 5)
            ADD_FAILURE() << "trial " << trial << " disagrees";
    }
    EXPECT_EQ(disagreements, 0);
}
