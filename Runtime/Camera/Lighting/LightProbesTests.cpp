// The light probe asset (its stored form in every transfer kind, its notifications, probe-set
// lookups and real-time coefficients) and the tetrahedron walk over hand-made cells.
#include "Runtime/Camera/Lighting/LightProbes.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Startup/EngineCallbackLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const bool g_LightProbesClassForTests = AddCoreClassHookInstallerForTests(&LightProbes::InstallClassHooks);

int g_ProbeNotices = 0;
void CountProbeNotice()
{
    ++g_ProbeNotices;
}

Tetrahedron Cell(int32_t a, int32_t b, int32_t c, int32_t d, int32_t n0, int32_t n1, int32_t n2, int32_t n3)
{
    Tetrahedron cell;
    std::memset(&cell, 0, sizeof(cell));
    const int32_t indices[4] = {a, b, c, d};
    const int32_t neighbors[4] = {n0, n1, n2, n3};
    std::memcpy(cell.indices, indices, sizeof(indices));
    std::memcpy(cell.neighbors, neighbors, sizeof(neighbors));
    return cell;
}

void SetIdentity(Tetrahedron& cell, float scale)
{
    for (int i = 0; i < 3; ++i)
        cell.matrix.Get(i, i) = scale;
}

// Probes 0-2 on the axes and probe 3 at the origin: the inner cell's weights are the position's
// coordinates.
LightProbeData AxisProbes()
{
    LightProbeData data;
    data.m_Positions.push_back(Vector3f(1, 0, 0));
    data.m_Positions.push_back(Vector3f(0, 1, 0));
    data.m_Positions.push_back(Vector3f(0, 0, 1));
    data.m_Positions.push_back(Vector3f(0, 0, 0));
    for (int i = 0; i < 4; ++i)
        data.m_Tetrahedralization.m_HullRays.push_back(Vector3f(1, 1, 1));
    return data;
}

struct SearchResult
{
    int32_t hint;
    float w[4];
    float t;
};

SearchResult Search(const LightProbeData& data, const Vector3f& position, int32_t hint)
{
    SearchResult result{hint, {7, 7, 7, 7}, 7.0f};
    data.FindTetrahedron(position, result.hint, result.w, result.t);
    return result;
}

TEST(LightProbeSearch, InnerCellsAcceptFacesAndInvalidHintsStartAtCellZero)
{
    LightProbeData data = AxisProbes();
    data.m_Tetrahedralization.m_Tetrahedra.push_back(Cell(0, 1, 2, 3, 0, 0, 0, 0));
    SetIdentity(data.m_Tetrahedralization.m_Tetrahedra[0], 1.0f);
    for (int32_t hint : {-1, 1, 1000})
    {
        const SearchResult face = Search(data, Vector3f(0.5f, 0.5f, 0.0f), hint);
        EXPECT_EQ(0, face.hint) << hint;
        EXPECT_EQ(0.5f, face.w[0]);
        EXPECT_EQ(0.0f, face.w[2]);
        EXPECT_EQ(0.0f, face.w[3]);
        // Inner cells leave t alone.
        EXPECT_EQ(7.0f, face.t);
    }
    LightProbeData empty;
    const SearchResult none = Search(empty, Vector3f(0, 0, 0), -5);
    EXPECT_EQ(0, none.hint);
    EXPECT_EQ(7.0f, none.w[0]);
}

TEST(LightProbeSearch, AnOuterCellSendsInnerPositionsInAndSolvesOutsideOnes)
{
    LightProbeData data = AxisProbes();
    data.m_Tetrahedralization.m_Tetrahedra.push_back(Cell(0, 1, 2, 3, 1, 1, 1, 1));
    SetIdentity(data.m_Tetrahedralization.m_Tetrahedra[0], 1.0f);
    // The hull triangle wound so that the origin lies on its inner side; a quadratic cell with
    // c2 = 0, c1 = 1, c0 = -0.5: t = 0.5.
    Tetrahedron outer = Cell(0, 2, 1, -2, 1, 1, 1, 0);
    outer.matrix.Get(1, 3) = 1.0f;
    outer.matrix.Get(2, 3) = -0.5f;
    data.m_Tetrahedralization.m_Tetrahedra.push_back(outer);

    const SearchResult in = Search(data, Vector3f(0.1f, 0.2f, 0.3f), 1);
    EXPECT_EQ(0, in.hint);
    EXPECT_FLOAT_EQ(0.2f, in.w[1]);
    EXPECT_FLOAT_EQ(0.4f, in.w[3]);
    // The outer cell wrote its plane distance before the walk moved on.
    EXPECT_LT(in.t, 0.0f);

    // At t = 0.5 the triangle is (1.5, .5, .5), (.5, .5, 1.5), (.5, 1.5, .5); seen along x the
    // point (1, 1) is halfway between the second and third corner.
    const SearchResult out = Search(data, Vector3f(1, 1, 1), 1);
    EXPECT_EQ(1, out.hint);
    EXPECT_EQ(0.5f, out.t);
    EXPECT_FLOAT_EQ(0.0f, out.w[0]);
    EXPECT_FLOAT_EQ(0.5f, out.w[1]);
    EXPECT_FLOAT_EQ(0.5f, out.w[2]);
    EXPECT_EQ(0.0f, out.w[3]);
}

TEST(LightProbeSearch, OuterCellPolynomialsPickTheirRoot)
{
    struct Case
    {
        const char* what;
        int32_t form;
        float c2, c1, c0;
        float t;
    };
    const Case cases[] = {
        {"cubic one root", -1, 0.0f, 0.0f, -8.0f, 2.0f},
        {"cubic roots 1 2 3", -1, -6.0f, 11.0f, -6.0f, 1.0f},
        {"cubic roots -1 -2 -3: the largest", -1, 6.0f, 11.0f, 6.0f, -1.0f},
        {"quadratic", -2, 1.0f, 0.0f, -4.0f, 2.0f},
        {"quadratic, negative discriminant", -2, 1.0f, 0.0f, 1.0f, 0.0f},
        {"quadratic, degenerate", -3, 0.0f, 0.0f, 3.0f, 0.0f},
        {"quadratic, linear", -2, 0.0f, 2.0f, -3.0f, 1.5f},
    };
    for (const Case& c : cases)
    {
        LightProbeData data = AxisProbes();
        Tetrahedron outer = Cell(0, 2, 1, c.form, 0, 0, 0, 0);
        outer.matrix.Get(0, 3) = c.c2;
        outer.matrix.Get(1, 3) = c.c1;
        outer.matrix.Get(2, 3) = c.c0;
        data.m_Tetrahedralization.m_Tetrahedra.push_back(outer);
        const SearchResult result = Search(data, Vector3f(1, 1, 1), 0);
        EXPECT_NEAR(c.t, result.t, 1e-5f) << c.what;
    }
    double roots[3];
    ASSERT_EQ(3, SolveCubic(-6.0, 11.0, -6.0, roots));
    double sorted[3] = {roots[0], roots[1], roots[2]};
    std::sort(sorted, sorted + 3);
    // The angle offsets are single-precision constants: the roots are near, not exact.
    EXPECT_NEAR(1.0, sorted[0], 1e-6);
    EXPECT_NEAR(3.0, sorted[2], 1e-6);
}

TEST(LightProbeSearch, TiesGoToTheLaterCornerAndTwoCellAlternationStops)
{
    LightProbeData data = AxisProbes();
    dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    cells.push_back(Cell(0, 1, 2, 3, 1, 2, 1, 1));
    SetIdentity(cells[0], 1.0f);
    // Zero matrices: weights (0, 0, 0, 1) everywhere.
    cells.push_back(Cell(0, 1, 2, 3, 0, 0, 0, 0));
    cells.push_back(Cell(0, 1, 2, 3, 0, 0, 0, 0));
    // w0 = w1 = -1 < w2 < w3: corner 1's neighbour.
    EXPECT_EQ(2, Search(data, Vector3f(-1, -1, 0.5f), 0).hint);

    // A -> B -> A: cell 1 sends every point with positive coordinates back across corner 3.
    cells[0] = Cell(0, 1, 2, 3, 1, 1, 1, 1);
    SetIdentity(cells[0], 1.0f);
    cells[1] = Cell(0, 1, 2, 3, 0, 0, 0, 0);
    SetIdentity(cells[1], -1.0f);
    const SearchResult alternating = Search(data, Vector3f(-1, -1, -1), 0);
    EXPECT_EQ(0, alternating.hint);
    EXPECT_EQ(-1.0f, alternating.w[0]);
    EXPECT_EQ(4.0f, alternating.w[3]);
}

TEST(LightProbeSearch, MalformedIndicesEndTheWalkWithZeroWeights)
{
    struct Case
    {
        const char* what;
        Tetrahedron cell;
        size_t rays;
    };
    const Case cases[] = {
        {"neighbour past the cells", Cell(0, 1, 2, 3, 99, 99, 99, 99), 4},
        {"negative neighbour", Cell(0, 1, 2, 3, -7, -7, -7, -7), 4},
        {"inner corner past the probes", Cell(0, 1, 99, 3, 0, 0, 0, 0), 4},
        {"negative inner corner", Cell(0, -4, 2, 3, 0, 0, 0, 0), 4},
        {"outer corner without a hull ray", Cell(0, 2, 1, -1, 0, 0, 0, 0), 2},
        {"outer corner past the probes", Cell(0, 2, 1000, -2, 0, 0, 0, 0), 4},
    };
    for (const Case& c : cases)
    {
        LightProbeData data = AxisProbes();
        data.m_Tetrahedralization.m_HullRays.resize_uninitialized(c.rays);
        data.m_Tetrahedralization.m_Tetrahedra.push_back(c.cell);
        SetIdentity(data.m_Tetrahedralization.m_Tetrahedra[0], 1.0f);
        const SearchResult result = Search(data, Vector3f(-1, -2, -3), 0);
        EXPECT_EQ(0, result.hint) << c.what;
        for (float w : result.w)
            EXPECT_EQ(0.0f, w) << c.what;
    }
}

TEST(LightProbeSearch, TheSamplingContextWalksFromTheHint)
{
    LightProbeData data = AxisProbes();
    data.m_Tetrahedralization.m_Tetrahedra.push_back(Cell(0, 1, 2, 3, 0, 0, 0, 0));
    SetIdentity(data.m_Tetrahedralization.m_Tetrahedra[0], 1.0f);
    LightProbeContext context;
    FillRenderNodeLighting(context, nullptr, nullptr);
    context.probeData = &data;
    LightProbeSamplingCoordinates out;
    ASSERT_TRUE(FindLightProbeSamplingCoordinates(context, Vector3f(0.25f, 0.25f, 0.25f), -1, out));
    EXPECT_EQ(0, out.cellIndex);
    EXPECT_FLOAT_EQ(0.25f, out.weights[3]);
}

// ---- The asset ----

class LightProbesTest : public LightingTestFixtures::LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        g_ProbeNotices = 0;
        GetEngineCallbackLists().lightProbesChanged.Register(&CountProbeNotice);
    }
    void TearDown() override
    {
        GetEngineCallbackLists().lightProbesChanged.Unregister(&CountProbeNotice);
        LightingTest::TearDown();
    }
    LightProbes* NewProbes() { return static_cast<LightProbes*>(NewObjectOf(g_LightProbesClassRecord)); }

    // Two probes, one inner and one outer cell, two probe sets, one map entry, distinct values.
    LightProbes* FilledProbes()
    {
        LightProbes* probes = NewProbes();
        LightProbeData data = AxisProbes();
        Tetrahedron inner = Cell(0, 1, 2, 3, 1, 1, 1, 1);
        Tetrahedron outer = Cell(0, 2, 1, -2, 0, 0, 0, 0);
        for (int i = 0; i < 12; ++i)
        {
            inner.matrix.m_Data[i] = 0.5f + i;
            outer.matrix.m_Data[i] = -0.25f * i;
        }
        data.m_Tetrahedralization.m_Tetrahedra.push_back(inner);
        data.m_Tetrahedralization.m_Tetrahedra.push_back(outer);
        data.m_ProbeSets.push_back(ProbeSetIndex{Hash128(9, 1), 0, 2});
        data.m_ProbeSets.push_back(ProbeSetIndex{Hash128(3, 2), 2, 2});
        data.m_NonTetrahedralizedProbeSetIndexMap.push_back(std::make_pair(Hash128(5, 5), 1));
        probes->SetData(data);
        SphericalHarmonicsL2 coefficients[4];
        for (int p = 0; p < 4; ++p)
            for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
                coefficients[p].sh[k] = p * 100.0f + k;
        probes->SetBakedCoefficients(coefficients, 4);
        LightProbeOcclusion occlusion[4] = {{1, 0.5f}, {2, 0.25f}, {-1, 0.0f}, {7, 1.0f}};
        probes->SetBakedOcclusion(occlusion, 4);
        g_ProbeNotices = 0;
        return probes;
    }
    static void ExpectSameData(const LightProbes& a, const LightProbes& b, const char* what)
    {
        const LightProbeData& x = a.GetData();
        const LightProbeData& y = b.GetData();
        ASSERT_EQ(x.m_Tetrahedralization.m_Tetrahedra.size(), y.m_Tetrahedralization.m_Tetrahedra.size()) << what;
        EXPECT_EQ(0, std::memcmp(x.m_Tetrahedralization.m_Tetrahedra.data(), y.m_Tetrahedralization.m_Tetrahedra.data(),
                                 x.m_Tetrahedralization.m_Tetrahedra.size() * sizeof(Tetrahedron)))
            << what;
        ASSERT_EQ(x.m_Positions.size(), y.m_Positions.size()) << what;
        EXPECT_EQ(x.m_Positions[1].y, y.m_Positions[1].y) << what;
        EXPECT_EQ(x.m_Tetrahedralization.m_HullRays.size(), y.m_Tetrahedralization.m_HullRays.size()) << what;
        ASSERT_EQ(2u, y.m_ProbeSets.size()) << what;
        EXPECT_TRUE(y.m_ProbeSets[1].m_Hash == Hash128(3, 2)) << what;
        EXPECT_EQ(2, y.m_ProbeSets[1].m_Offset) << what;
        ASSERT_EQ(1u, y.m_NonTetrahedralizedProbeSetIndexMap.size()) << what;
        EXPECT_EQ(1, y.m_NonTetrahedralizedProbeSetIndexMap[0].second) << what;
        ASSERT_EQ(4u, b.GetBakedCoefficients().size()) << what;
        EXPECT_EQ(326.0f, b.GetBakedCoefficients()[3].sh[26]) << what;
        ASSERT_EQ(4u, b.GetBakedLightOcclusion().size()) << what;
        EXPECT_EQ(2, b.GetBakedLightOcclusion()[1].m_BakedLightIndex) << what;
        EXPECT_EQ(0.25f, b.GetBakedLightOcclusion()[1].m_Occlusion) << what;
    }
};

TEST_F(LightProbesTest, EveryTransferKindKeepsTheDataAndAnnouncesIt)
{
    LightProbes* source = FilledProbes();
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        g_ProbeNotices = 0;
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        EXPECT_EQ(1, g_ProbeNotices) << "write";
        LightProbes* target = NewProbes();
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*target, swapped, bytes, kMemTest));
        EXPECT_EQ(2, g_ProbeNotices) << "read";
        ExpectSameData(*source, *target, swapped ? "swapped" : "native");
    }

    TypeTree tree(kMemTest);
    g_ProbeNotices = 0;
    GenerateTypeTree(*source, tree, 0);
    EXPECT_EQ(1, g_ProbeNotices) << "type tree";
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("LightProbes", root.Type());
    TypeTreeIterator sh = root.FindChildByPath("m_BakedCoefficients").FirstChild().FirstChild().NextSibling();
    EXPECT_STREQ("SphericalHarmonicsL2", sh.Type());
    EXPECT_STREQ("sh[ 0]", sh.FirstChild().Name());
    EXPECT_FALSE(sh.FindChildByPath("sh[10]").IsNull());
    TypeTreeIterator occlusion =
        root.FindChildByPath("m_BakedLightOcclusion").FirstChild().FirstChild().NextSibling();
    EXPECT_STREQ("staticvector", occlusion.FindChildByPath("m_BakedLightIndex").Type());
    TypeTreeIterator data = root.FindChildByPath("m_Data");
    EXPECT_STREQ("map", data.FindChildByPath("m_NonTetrahedralizedProbeSetIndexMap").Type());
    TypeTreeIterator cell = data.FindChildByPath("m_Tetrahedralization.m_Tetrahedra").FirstChild().FirstChild().NextSibling();
    EXPECT_STREQ("indices[0]", cell.FirstChild().Name());
    EXPECT_STREQ("Matrix3x4f", cell.FindChildByPath("matrix").Type());
    EXPECT_STREQ("e01", cell.FindChildByPath("matrix").FirstChild().NextSibling().Name());

    // The checked read of the same bytes under the generated tree.
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*source, false, bytes));
    LightProbes* checked = NewProbes();
    MemoryCacheReader cache(bytes);
    g_ProbeNotices = 0;
    EXPECT_TRUE(SafeReadObject(*checked, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), 0));
    EXPECT_EQ(1, g_ProbeNotices) << "checked read";
    ExpectSameData(*source, *checked, "checked");

}

TEST_F(LightProbesTest, AStoredStaticVectorKeepsItsFirstElementOrTheDefault)
{
    // Name, five empty data arrays, no coefficients, then one occlusion entry whose index is
    // stored twice and whose occlusion not at all.
    ByteWriter data;
    for (int i = 0; i < 7; ++i)
        data.Put<int32_t>(0);
    data.Put<int32_t>(1);
    data.Put<int32_t>(2).Put<int32_t>(7).Put<int32_t>(8);
    data.Put<int32_t>(0);
    StoredObject stored;
    data.Into(stored);
    dynamic_array<uint8_t> bytes(stored.stream.begin() + stored.start, stored.stream.begin() + stored.start + stored.size,
                                 kMemTest);
    LightProbes* probes = NewProbes();
    EXPECT_EQ(bytes.size(), ReadInByteOrder(*probes, false, bytes, kMemTest));
    ASSERT_EQ(1u, probes->GetBakedLightOcclusion().size());
    EXPECT_EQ(7, probes->GetBakedLightOcclusion()[0].m_BakedLightIndex);
    EXPECT_EQ(1.0f, probes->GetBakedLightOcclusion()[0].m_Occlusion);
}

TEST_F(LightProbesTest, ChangesNotifyExceptOcclusionAndSetDataOfItsOwnDataClears)
{
    LightProbes* probes = FilledProbes();
    LightProbeOcclusion occlusion[1] = {{3, 0.5f}};
    probes->SetBakedOcclusion(occlusion, 1);
    probes->ResetBakedOcclusion();
    EXPECT_EQ(0, g_ProbeNotices);
    probes->ClearBakedCoefficients();
    EXPECT_EQ(1, g_ProbeNotices);
    SphericalHarmonicsL2 one;
    one.SetZero();
    one.sh[0] = 1.0f;
    probes->SetBakedCoefficients(&one, 1);
    EXPECT_EQ(2, g_ProbeNotices);
    EXPECT_EQ(1u, probes->GetBakedCoefficients().size());

    probes->SetData(probes->GetData());
    EXPECT_EQ(3, g_ProbeNotices);
    EXPECT_EQ(2u, probes->GetData().m_Tetrahedralization.m_Tetrahedra.size());
    ASSERT_EQ(4u, probes->GetBakedCoefficients().size());
    for (const SphericalHarmonicsL2& coefficients : probes->GetBakedCoefficients())
        EXPECT_EQ(0.0f, coefficients.sh[0]);
    ASSERT_EQ(4u, probes->GetBakedLightOcclusion().size());
    EXPECT_EQ(-2, probes->GetBakedLightOcclusion()[0].m_BakedLightIndex);
    EXPECT_EQ(1.0f, probes->GetBakedLightOcclusion()[0].m_Occlusion);
}

TEST_F(LightProbesTest, ProbeSetLookupsNeedTheTableAndBadMapValuesFindNothing)
{
    LightProbes* probes = FilledProbes();
    EXPECT_EQ(-1, probes->GetProbeSetOffset(Hash128(3, 2)));
    probes->RebuildProbeSetTable();
    EXPECT_EQ(2, probes->GetProbeSetOffset(Hash128(3, 2)));
    EXPECT_EQ(0, probes->GetProbeSetOffset(Hash128(9, 1)));
    EXPECT_EQ(-1, probes->GetProbeSetOffset(Hash128(3, 3)));
    EXPECT_EQ(std::make_pair(2, 2), probes->GetNonTetrahedralizedProbeSet(Hash128(5, 5)));
    EXPECT_EQ(std::make_pair(-1, 0), probes->GetNonTetrahedralizedProbeSet(Hash128(5, 6)));
    probes->m_Data.m_NonTetrahedralizedProbeSetIndexMap[0].second = 2;
    EXPECT_EQ(std::make_pair(-1, 0), probes->GetNonTetrahedralizedProbeSet(Hash128(5, 5)));
    probes->m_Data.m_NonTetrahedralizedProbeSetIndexMap[0].second = -1;
    EXPECT_EQ(std::make_pair(-1, 0), probes->GetNonTetrahedralizedProbeSet(Hash128(5, 5)));
}

TEST_F(LightProbesTest, RealtimeCoefficientsMustMatchTheProbeCount)
{
    LightProbes* fresh = NewProbes();
    fresh->SetRealtimeCoefficients(nullptr);
    EXPECT_EQ(1, g_ProbeNotices);

    LightProbes* probes = FilledProbes();
    dynamic_array<SphericalHarmonicsL2> right(kMemTest);
    right.resize_uninitialized(4);
    dynamic_array<SphericalHarmonicsL2> wrong(kMemTest);
    wrong.resize_uninitialized(3);
    probes->SetRealtimeCoefficients(&right);
    EXPECT_EQ(1, g_ProbeNotices);
    EXPECT_EQ(&right, probes->GetRealtimeCoefficients());
    probes->SetRealtimeCoefficients(&wrong);
    probes->SetRealtimeCoefficients(nullptr);
    EXPECT_EQ(1, g_ProbeNotices);
    EXPECT_EQ(&right, probes->GetRealtimeCoefficients());
}
} // namespace
