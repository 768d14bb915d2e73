// The occlusion data asset's scene table and the combined tables its entries fill.

#include "Runtime/Camera/SceneCulling/OcclusionCullingData.h"

#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"

#include <limits>
#include <vector>

namespace
{
const GUID kSceneA(0x11, 0x22, 0x33, 0x44);
const GUID kSceneB(0x55, 0x66, 0x77, 0x88);

class OcclusionCullingDataTest : public RendererTest
{
protected:
    OcclusionCullingData* NewData(std::initializer_list<OcclusionScene> scenes)
    {
        OcclusionCullingData* data = TransformTestFixtures::NewObject<OcclusionCullingData>();
        for (const OcclusionScene& scene : scenes)
            data->GetScenes().push_back(scene);
        m_Objects.push_back(data);
        return data;
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        RendererTest::TearDown();
    }
    std::vector<Object*> m_Objects;
};

std::vector<int32_t> Table(const dynamic_array<int32_t>& table)
{
    return std::vector<int32_t>(table.begin(), table.end());
}

TEST_F(OcclusionCullingDataTest, TheStaticRendererCountSumsTheScenesAndFindSceneNeedsAllFourWords)
{
    OcclusionCullingData* data = NewData({{0, 3, 0, 1, kSceneA}, {3, 2, 1, 2, kSceneB}});
    EXPECT_EQ(data->GetStaticRendererCount(), 5u);
    EXPECT_EQ(data->FindScene(kSceneA), &data->GetScenes()[0]);
    EXPECT_EQ(data->FindScene(kSceneB), &data->GetScenes()[1]);
    for (int word = 0; word < 4; ++word)
    {
        GUID changed = kSceneB;
        changed.data[word] ^= 1u;
        EXPECT_EQ(data->FindScene(changed), nullptr) << "word " << word;
    }
    EXPECT_EQ(NewData({})->GetStaticRendererCount(), 0u);
    // Stored sizes are not trusted: negatives count as none and the sum does not wrap.
    EXPECT_EQ(NewData({{0, -7, 0, 0, kSceneA}, {0, 4, 0, 0, kSceneB}})->GetStaticRendererCount(), 4u);
    const int32_t big = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(NewData({{0, big, 0, 0, kSceneA}, {0, big, 0, 0, kSceneB}})->GetStaticRendererCount(), uint32_t(big));
}

TEST(OcclusionCombinedTable, CopiesAreClippedToTheTableAndItsReachableSlots)
{
    const int32_t ids[5] = {10, 11, 12, 13, 14};
    const int64_t big = std::numeric_limits<int32_t>::max();
    struct Case
    {
        const char* name;
        int64_t first;
        int64_t count;
        size_t idCount;
        int64_t limit;
        std::vector<int32_t> expected;
    } cases[] = {
        {"inside", 1, 3, 5, 5, {0, 10, 11, 12}},
        {"count past the ids", 0, 9, 2, 5, {10, 11}},
        {"past the limit", 3, 5, 5, 5, {0, 0, 0, 10, 11}},
        {"wholly past the limit", 1000, 5, 5, 5, {}},
        {"negative start", -2, 4, 5, 5, {12, 13}},
        {"negative count", 0, -1, 5, 5, {}},
        {"no reachable slot", 0, 5, 5, 0, {}},
        {"sums past 32 bits", big, big, 5, big, {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<int32_t> table(kMemTest);
        FillCombinedTable(table, c.first, c.count, ids, c.idCount, c.limit);
        EXPECT_EQ(Table(table), c.expected) << c.name;
    }
    // A table already longer keeps its size and its other slots.
    dynamic_array<int32_t> table(4, 7, kMemTest);
    FillCombinedTable(table, 2, 1, ids, 5, 5);
    EXPECT_EQ(Table(table), (std::vector<int32_t>{7, 7, 10, 7}));
}
} // namespace
