#include "Runtime/Sprites/SpriteBatching.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Meshes and payloads for a batch list, released with the list.
class SpriteBatchList
{
public:
    ~SpriteBatchList()
    {
        for (SharedSpriteMeshData* mesh : m_Meshes)
            mesh->Release();
        FreeSpriteBatchJobData(job);
    }

    // A mesh of `vertices` vertices along x and `indices` indices cycling through them.
    SharedSpriteMeshData* NewMesh(uint32_t vertices, uint32_t indices)
    {
        SharedSpriteMeshData* mesh = SharedSpriteMeshData::Create();
        for (uint32_t v = 0; v < vertices; ++v)
            mesh->vertices.push_back(SpriteVertex{Vector3f(static_cast<float>(v), 0, 0), Vector2f(0, 0)});
        for (uint32_t i = 0; i < indices; ++i)
            mesh->indices.push_back(static_cast<uint16_t>(i % vertices));
        m_Meshes.push_back(mesh);
        return mesh;
    }

    void Add(SharedSpriteMeshData* mesh, uint32_t times = 1, bool flipX = false)
    {
        for (uint32_t t = 0; t < times; ++t)
            m_Payloads.push_back(SpriteNodeData{mesh, flipX, false, ColorRGBA(1, 1, 1, 1)});
    }

    // Plans every submission of the list: the chunk sprite counts of each. With sizedJobs each
    // submission gets job data with room for the chunks its remaining entries can need, as drawing
    // gives it.
    std::vector<std::vector<uint32_t>> PlanAll(std::vector<SpriteBatchSubmission>* submissions = nullptr,
                                               bool sizedJobs = false)
    {
        Entries();
        std::vector<std::vector<uint32_t>> plans;
        size_t p = 0;
        while (p < entries.size())
        {
            if (sizedJobs)
            {
                FreeSpriteBatchJobData(job);
                job = AllocateSpriteBatchJobData(SpriteBatchChunksFor(entries.size() - p));
                EXPECT_LE(job->chunkCapacity, (entries.size() - p + 63) / 64);
            }
            SpriteBatchSubmission submission;
            const size_t next = PlanSpriteBatchSubmission(entries.data(), entries.size(), p, 13, 24, *job, submission);
            EXPECT_GT(next, p);
            std::vector<uint32_t> counts;
            for (uint32_t c = 0; c < submission.chunkCount; ++c)
                counts.push_back(job->chunks[c].count);
            if (submission.chunkCount != 0)
                plans.push_back(counts);
            if (submissions != nullptr && submission.chunkCount != 0)
                submissions->push_back(submission);
            p = next;
        }
        return plans;
    }

    void Entries()
    {
        entries.clear();
        matrix.MakeIdentity();
        for (const SpriteNodeData& payload : m_Payloads)
            entries.push_back(SpriteBatchEntry{&payload, &matrix});
    }

    SpriteBatchJobData* job = AllocateSpriteBatchJobData();
    std::vector<SpriteBatchEntry> entries;
    Matrix4x4f matrix;

private:
    std::vector<SharedSpriteMeshData*> m_Meshes;
    std::vector<SpriteNodeData> m_Payloads;
};
} // namespace

TEST(SpriteBatching, SubmissionsFollowTheChunkAndIndexLimits)
{
    {
        SpriteBatchList list;
        list.Add(list.NewMesh(4, 6), 200);
        std::vector<SpriteBatchSubmission> submissions;
        EXPECT_EQ((std::vector<std::vector<uint32_t>>{{64, 64, 64, 8}}), list.PlanAll(&submissions));
        ASSERT_EQ(1u, submissions.size());
        EXPECT_EQ(800u, submissions[0].vertexCount);
        EXPECT_EQ(1200u, submissions[0].indexCount);
        EXPECT_EQ(128u * 4u, list.job->chunks[2].firstVertex);
        EXPECT_EQ(6u * 64u, list.job->chunkInfos[1].indexCount);
        EXPECT_EQ(24u, list.job->chunkInfos[3].vertexStride);
    }
    {
        // 5333 quads hold 31998 indices; the next would join the open chunk past 31999.
        SpriteBatchList list;
        list.Add(list.NewMesh(4, 6), 6000);
        std::vector<SpriteBatchSubmission> submissions;
        list.PlanAll(&submissions);
        ASSERT_EQ(2u, submissions.size());
        EXPECT_EQ(31998u, submissions[0].indexCount);
        EXPECT_EQ(6u * 667u, submissions[1].indexCount);
    }
    {
        // A sprite that opens a chunk is taken even past the index limit: 64 sprites of 498
        // indices (31872), then one of 300.
        SpriteBatchList list;
        list.Add(list.NewMesh(3, 498), 64);
        list.Add(list.NewMesh(3, 300));
        std::vector<SpriteBatchSubmission> submissions;
        EXPECT_EQ((std::vector<std::vector<uint32_t>>{{64, 1}}), list.PlanAll(&submissions));
        EXPECT_EQ(32172u, submissions[0].indexCount);
    }
    {
        // Only meshes that are null: nothing planned.
        SpriteBatchList list;
        list.Add(nullptr, 10);
        EXPECT_TRUE(list.PlanAll().empty());
    }
}

// Job data with room for only the chunks the remaining entries can need plans the same submissions
// as the full block: at the chunk limit (8129 three-index sprites), the index limit and the ends
// of chunks.
TEST(SpriteBatching, JobDataSizedByTheRemainingEntriesPlansAsTheFullBlock)
{
    const struct
    {
        uint32_t sprites;
        uint32_t indices;
    } cases[] = {{1, 6}, {63, 6}, {64, 6}, {65, 6}, {200, 6}, {6000, 6}, {8129, 3}, {8130, 3}, {16500, 3}};
    for (const auto& c : cases)
    {
        SpriteBatchList list;
        list.Add(list.NewMesh(3, c.indices), c.sprites);
        std::vector<SpriteBatchSubmission> full;
        std::vector<SpriteBatchSubmission> sized;
        // The full block first: the sized plans leave the list's job data sized for their last.
        const std::vector<std::vector<uint32_t>> fullPlans = list.PlanAll(&full);
        EXPECT_EQ(fullPlans, list.PlanAll(&sized, true)) << c.sprites;
        ASSERT_EQ(full.size(), sized.size()) << c.sprites;
        for (size_t i = 0; i < full.size(); ++i)
            EXPECT_EQ(full[i].indexCount, sized[i].indexCount) << c.sprites << " " << i;
    }
    EXPECT_EQ(1u, SpriteBatchChunksFor(0));
    EXPECT_EQ(2u, SpriteBatchChunksFor(65));
    EXPECT_EQ(128u, SpriteBatchChunksFor(100000));
}

TEST(SpriteBatching, ASubmissionNeverNumbersMoreVerticesThanSixteenBitIndicesAddress)
{
    // 64 quads (256 vertices), then one large sprite: 65280 more make exactly the 65536 that 16-bit
    // indices address, which still share one numbering; one vertex more, or 65535, start the next.
    const struct
    {
        uint32_t largeVertices;
        std::vector<std::vector<uint32_t>> plans;
        std::vector<uint32_t> vertexCounts;
    } cases[] = {
        {65280, {{64, 1}}, {65536}},
        {65281, {{64}, {1}}, {256, 65281}},
        {65535, {{64}, {1}}, {256, 65535}},
    };
    for (const auto& c : cases)
    {
        SpriteBatchList list;
        list.Add(list.NewMesh(4, 6), 64);
        list.Add(list.NewMesh(c.largeVertices, 3));
        std::vector<SpriteBatchSubmission> submissions;
        EXPECT_EQ(c.plans, list.PlanAll(&submissions)) << c.largeVertices;
        std::vector<uint32_t> vertexCounts;
        for (const SpriteBatchSubmission& submission : submissions)
            vertexCounts.push_back(submission.vertexCount);
        EXPECT_EQ(c.vertexCounts, vertexCounts) << c.largeVertices;
    }
}

TEST(SpriteBatching, ChunkJobsWriteWorldPositionsWithTheFlipsAndOneVertexNumbering)
{
    SpriteBatchList list;
    SharedSpriteMeshData* quad = list.NewMesh(4, 6);
    list.Add(quad);
    list.Add(quad, 1, true);
    list.Entries();
    list.matrix.MakeIdentity();
    list.matrix.Translate(Vector3f(10, 0, 0));
    SpriteBatchSubmission submission;
    ASSERT_EQ(2u, PlanSpriteBatchSubmission(list.entries.data(), 2, 0, 13, 24, *list.job, submission));
    ASSERT_EQ(1u, submission.chunkCount);
    std::vector<uint8_t> vertices(submission.vertexCount * 24);
    std::vector<uint16_t> indices(submission.indexCount);
    list.job->chunkInfos[0].vertices = vertices.data();
    list.job->chunkInfos[0].indices = indices.data();
    SpriteBatchGeometryJob(list.job, 0);
    auto x = [&](size_t vertex) {
        float value;
        memcpy(&value, vertices.data() + vertex * 24, sizeof(value));
        return value;
    };
    // Vertex 3 of the mesh is at x 3: 13 unflipped, 7 flipped.
    EXPECT_EQ(13.0f, x(3));
    EXPECT_EQ(7.0f, x(7));
    EXPECT_EQ(4u, indices[6]);
    EXPECT_EQ(3u, indices[3]);
    uint8_t colour[4];
    memcpy(colour, vertices.data() + 12, sizeof(colour));
    EXPECT_EQ(255, colour[0]);
    EXPECT_EQ(255, colour[3]);

    // Without destinations the job writes nothing.
    list.job->chunkInfos[0].vertices = nullptr;
    SpriteBatchGeometryJob(list.job, 0);
}

TEST(SpriteBatching, VertexColoursAreClampedRoundedAndOrderedAsTheDeviceAsks)
{
    struct Case
    {
        ColorRGBA color;
        bool linear;
        bool blueFirst;
        uint8_t bytes[4];
    };
    const Case cases[] = {
        {ColorRGBA(1, 0.5f, 0, 1), false, false, {255, 128, 0, 255}},
        {ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f), true, false, {55, 55, 55, 128}},
        {ColorRGBA(2, -1, 0.5f, 1), false, false, {255, 0, 128, 255}},
        {ColorRGBA(1, 0.5f, 0, 1), false, true, {0, 128, 255, 255}},
    };
    for (const Case& c : cases)
    {
        const uint32_t packed = PackSpriteVertexColor(c.color, c.linear, c.blueFirst);
        uint8_t bytes[4];
        memcpy(bytes, &packed, sizeof(bytes));
        EXPECT_EQ(0, memcmp(bytes, c.bytes, 4)) << int(bytes[0]) << " " << int(bytes[1]) << " " << int(bytes[2]) << " "
                                                << int(bytes[3]);
    }
}
